// The help viewer's icons as SVG texts (UTF-8), black with white parts, for the program's
// SVG icon lists.
#pragma once

namespace hilfeicons {

// The main window's tool bar: panes, back, forward, find, print preview, open a help file;
// nullptr-terminated.
const char* const* MainIcons();
// The print preview in this order: first, previous, next and last page, fit page, fit width,
// grid, zoom tool, hand tool; nullptr-terminated. The last two also make the tools' cursors.
const char* const* PreviewIcons();

}  // namespace hilfeicons
