// The program's icons as SVG texts (UTF-8).
#pragma once

namespace svgicons {

// The button icons of the main window in the order they are added to its image list
// (image index 2 x position; the dimmed copy follows); nullptr-terminated.
const char* const* ButtonIcons();
// The four state discs of the entry list: yellow, green, red, blue; nullptr-terminated.
const char* const* StateIcons();
extern const char* const sWarnung;  // the message box's warning sign
extern const char* const sLogo;     // the program logo of the about box, 755 x 283

}  // namespace svgicons
