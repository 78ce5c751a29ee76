// The help page rewritten for paper before its print preview: smaller headings and text,
// framed preformatted text, images at most 600 pixels wide and the print style sheet.
#pragma once
#include "platform/ustring.h"

// Preformatted blocks become framed paragraphs that keep their line breaks; images wider than
// 600 pixels shrink to 600 in proportion. Works line by line.
void PrepareHtmlForPrint(UString& sSource);

// The whole rewrite of a page's source for the print preview, PrepareHtmlForPrint included.
UString PrintSourceOf(const UString& Source);
