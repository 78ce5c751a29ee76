// Fonts of the style model: font descriptions of a style record, the four fonts of a link,
// the measured font of a text run, font-size keywords and steps, and picking the first
// installed face of a font-family list.
#pragma once

#include <QFont>
#include <QPainter>

#include <array>

#include "html/model/stylevalues.h"
#include "platform/ustring.h"

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;
using TFontCharset = Byte;

constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2;

class ThtFontInfo {
 public:
  UString iName;
  double iSize = 0;
  TFontStyles iStyle = 0;
  TColor iColor = 0;
  TColor ibgColor = clNone;
  TFontCharset iCharSet = 0;
  TPropValue iCharExtra;  // letter spacing as the style holds it

  void Assign(const ThtFontInfo& Source) { *this = Source; }
};

// The fonts of a link: 0 normal, 1 visited, 2 hovered, 3 visited and hovered.
class TFontInfoArray {
 public:
  std::array<ThtFontInfo, 4> Ar;
  void Assign(const TFontInfoArray& Source) {
    for (int i = 0; i < 4; ++i) Ar[static_cast<std::size_t>(i)].Assign(Source.Ar[static_cast<std::size_t>(i)]);
  }
};

// A font with its colour, character set and measured metrics.
class TMyFont : public QFont {
 public:
  TColor Color = 0;
  TFontCharset Charset = DEFAULT_CHARSET;
  TColor bgColor = clNone;
  int tmHeight = 0;
  int tmDescent = 0;
  int tmExternalLeading = 0;
  int tmAveCharWidth = 0;
  int tmMaxCharWidth = 0;
  int tmCharset = 0;
  int CharExtra = 0;

  void Assign(const TMyFont& Source) { *this = Source; }
  // Selects the font into the painter with CharExtra pixels of extra letter spacing.
  void AssignToCanvas(QPainter& Canvas) const;
};

// Sizes in points of the HTML size steps 1 to 7 (index 0 unused).
extern std::array<double, 8> FontSizeTable;
extern std::array<double, 8> PreFontSizeTable;
// The viewer's default font size in points.
extern double DefaultPointSize;

// Both size tables for a default font size (entry k = base[k] x size / 12).
void ScaleFontSizeTables(double Size);
// Points for a font-size text against the parent's size.
double FontSizeToPoints(const UString& S, double ParentSize);
// One step up (+1) or down (-1) the size table from Size, keeping its proportion.
double StepFontSize(int Direction, double Size);
// Takes the next face off the front of a comma-separated list; generic names map to faces.
UString NextFontName(UString& List);
// The first installed face of the list, or empty; the search stops at an empty entry.
UString PickInstalledFontName(const UString& List);
