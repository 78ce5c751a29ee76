// Reads CSS text into the style model: whole style sheets (the content of <style> or a
// linked sheet) into a style list, and style attributes into one record. Shorthands
// ("margin", "padding", "border-width", "border-color", "border-style", "border",
// "border-top" ... "border-left", "font", "background", "list-style") are expanded into
// their longhand properties. Selectors of element names, classes, ids, pseudo-classes,
// descendants and ">" children are understood; at-rule blocks are read only when their
// header mentions "screen". Malformed CSS never raises.
//
// One parse runs at a time (GUI thread).
#pragma once

#include <functional>

#include "html/model/stylelist.h"
#include "platform/ustring.h"

// The next character of the source, 0 at its end.
using TGetCharFunc = std::function<char16_t()>;

// Parses until the end of the source or, when Linked is False, until a "<" (the end tag of
// <style>). On entry Ch is the caller's current character; on exit it is the parser's,
// with a lower-case letter in upper case. APath is the base of relative "url(" addresses
// of a linked sheet (a folder or a URL), empty for <style> content.
void ParseStyleSheet(TStyleList& Styles, char16_t& Ch, const TGetCharFunc& GetChar, bool Linked,
                     const UString& APath);
// The declarations of a style attribute into Prop (the text is lower-cased first).
void ParseStyleAttribute(const UString& Text, TProperties& Prop);
// One simple selector with its parts in order: element, classes, id, pseudo-classes,
// each group ascending, repeated parts once (a.x:hover#y -> a.x#y:hover).
UString SortSelectorParts(const UString& S);
