// The cascade: the style of each element computed while the parser walks the page. The
// parser keeps a THtmlPropStack of the open elements; a new element's record inherits from
// the record below it and is then combined with the document's style list: rules under
// exact simple keys in an order of growing specificity, then descendant rules matched
// against the records below on the stack, then the element's style attribute, and last a
// relative font size is resolved. Later applications overwrite earlier ones. Links get
// four fonts, one per link state.
//
// GUI thread only; the cascade runs inside the parse.
#pragma once

#include <functional>

#include "html/model/stylelist.h"
#include "platform/ustring.h"

class TSectionList;

// The records of the open elements of the document being built. Index 0 holds the bottom
// record of the document (made from the "default" rule with CopyDefault); records above
// it belong to the open elements, innermost on top.
class THtmlPropStack : public TPropStack {
 public:
  // A new record for an element: inherits from the top record, goes on top and is
  // combined with Styles (ParentIndexInPropStack = the index of the record below it).
  // AProps is the record parsed from the style attribute, or nullptr.
  void PushNewProp(const UString& Tag, const UString& AClass, const UString& AnID, const UString& APseudo,
                   const UString& ATitle, TProperties* AProps);
  // Deletes the top record; the bottom record is never popped.
  void PopProp();
  // Closes the nearest open element named Tag, out of order when need be: the records
  // above it are re-inherited from the records now below them.
  void PopAProp(const UString& Tag);

  TSectionList* MasterList = nullptr;  // the document being built
  int SIndex = 0;                      // the parser's current source index
  TStyleList* Styles = nullptr;        // the document root's style list
  // The document root's ProcessInlines (source index, record, start): called with Start
  // False when an element with a border style is closed, so its inline box ends.
  std::function<void(int, TProperties*, bool)> ProcessInlines;
};

// The cascade for one freshly inherited record. AProp is the record parsed from the style
// attribute or nullptr; ParentIndexInPropStack is the stack index where the matching of
// ancestors starts. With Pseudo "link" the record gets its four link-state fonts and
// becomes InLink.
void Combine(TProperties& Prop, TStyleList* Styles, const UString& Tag, const UString& AClass, const UString& AnID,
             const UString& Pseudo, const UString& ATitle, TProperties* AProp, int ParentIndexInPropStack);

// The four link-state fonts (0 link, 1 visited, 2 hovered, 3 visited and hovered) of
// Prop, which is the record at index I of its stack.
void CalcLinkFontInfo(TProperties& Prop, TStyleList* Styles, int I);

// Applies a rule body to Prop: every assigned value is copied and marked as the element's
// own; box values that are UnsetValue are skipped. Inside a link the font values also go
// into the four link-state fonts.
void MergeRuleProperties(TProperties& Prop, const TProperties& Rule);

// True when every class of Classes ("a.b") is among the classes of PropClass ("a.b.c").
bool ClassesContained(const UString& Classes, const UString& PropClass);
