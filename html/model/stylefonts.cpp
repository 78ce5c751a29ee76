/*
 * Turns style values into fonts. CSS font-size texts become points measured against the HTML size
 * tables, and font-family lists are walked face by face until an installed face is found. A style
 * record's values become a Qt font with measured metrics. ScaleFontSizeTables rescales both size
 * tables from fixed bases, so StepFontSize and the size keywords follow the viewer's default size.
 * TProperties::GetFont builds its font once and keeps it in TheFont together with EmSize and
 * ExSize, then hands out copies; MeasureEmSize relies on this to fill the em and ex sizes.
 */
#include "html/model/stylefonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>

#include <cmath>
#include <map>

#include "html/model/styleprops.h"
#include "platform/gui/fontalias.h"
#include "platform/rtl.h"

std::array<double, 8> FontSizeTable = {0, 8, 10, 12, 14, 18, 24, 36};
std::array<double, 8> PreFontSizeTable = {0, 7, 8, 10, 12, 15, 20, 30};
double DefaultPointSize = 12;

namespace {

// Fixed bases that every rescale starts from, so repeated ScaleFontSizeTables calls do not
// compound.
constexpr double kFontSizeBase[8] = {0, 8, 10, 12, 14, 18, 24, 36};
constexpr double kPreFontSizeBase[8] = {0, 7, 8, 10, 12, 15, 20, 30};

struct Generic {
  const char16_t* name;
  const char16_t* face;
};
// Names are matched without regard to case and before quotes are stripped, so a quoted generic
// name is kept as a face name.
constexpr Generic kGenericFamilyMap[] = {{u"serif", u"Times New Roman"},
                                         {u"monospace", u"Courier New"},
                                         {u"sans-serif", u"Arial"},
                                         {u"cursive", u"Lucida Handwriting"},
                                         {u"Helvetica", u"Arial"}};

bool IsSymbolFamily(const QString& family) {
  // The font database is only asked under a QGuiApplication; otherwise no family counts as symbol.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
  const auto systems = QFontDatabase::writingSystems(family);
  // Symbol only when it is the family's sole writing system; a font that also covers Latin does
  // not count.
  return systems.size() == 1 && systems.front() == QFontDatabase::Symbol;
}

}  // namespace

void TMyFont::AssignToCanvas(QPainter& Canvas) const {
  QFont f = *this;
  // The letter spacing is part of the comparison below, so a change in CharExtra alone still
  // selects the font again.
  f.setLetterSpacing(QFont::AbsoluteSpacing, CharExtra);
  if (Canvas.font() == f) return;  // selecting a font is far dearer than comparing it
  Canvas.setFont(f);
}

void ScaleFontSizeTables(double Size) {
  // Example: Size 15 gives step 1 = 8 x 15 / 12 = 10 and step 3 = 12 x 15 / 12 = 15.
  for (int k = 1; k <= 7; ++k) {
    FontSizeTable[static_cast<std::size_t>(k)] = kFontSizeBase[k] * Size / 12;
    PreFontSizeTable[static_cast<std::size_t>(k)] = kPreFontSizeBase[k] * Size / 12;
  }
}

double StepFontSize(int Direction, double Size) {
  const auto& t = FontSizeTable;
  // b starts at step 4 and walks toward Size until it reaches the nearest step; a tie goes to the
  // lower step. Example with the unscaled table: 13 lies 1 from 12 and 1 from 14, so b = 3, and
  // one step up gives 13 x 14 / 12, about 15.17.
  int b = 4;
  if (Size < t[4]) {
    while (b > 1 && Size < t[static_cast<std::size_t>(b)]) --b;
    // t[b] <= Size < t[b + 1], or Size below the first entry
    if (Size >= t[static_cast<std::size_t>(b)] && b < 7 &&
        t[static_cast<std::size_t>(b + 1)] - Size < Size - t[static_cast<std::size_t>(b)])
      ++b;
  } else if (Size > t[4]) {
    while (b < 7 && Size > t[static_cast<std::size_t>(b)]) ++b;
    // t[b - 1] < Size <= t[b], or Size above the last entry
    if (Size <= t[static_cast<std::size_t>(b)] && Size - t[static_cast<std::size_t>(b - 1)] <= t[static_cast<std::size_t>(b)] - Size)
      --b;
  }
  // Past either end, the ratio of the two outermost steps is used: 8 pt one step down gives 8 x 8
  // / 10 = 6.4, and a size at step 7 one step up is multiplied by 36 / 24.
  int d = b + Direction;
  if (d < 1) {
    d = 1;
    b = 2;
  } else if (d > 7) {
    d = 7;
    b = 6;
  }
  return Size * t[static_cast<std::size_t>(d)] / t[static_cast<std::size_t>(b)];
}

double FontSizeToPoints(const UString& S, double ParentSize) {
  Extended v = 0;
  UString unit;
  // 'px' and a bare number go through the style's pixels per inch, so 16px at 96 ppi is 12 pt. em,
  // ex and % scale ParentSize, with an ex taken as half an em.
  if (SplitNumberAndUnit(S, v, unit)) {
    const double ppi = StylePixelsPerInch();
    const double x = static_cast<double>(v);
    if (unit == u"in") return x * 72;
    if (unit == u"cm") return static_cast<double>(v * 72 * (1.0L / 2.54L));
    if (unit == u"mm") return static_cast<double>(v * 72 * (1.0L / 25.4L));
    if (unit == u"pt") return x;
    if (unit == u"px" || unit.empty()) return x * 72 / ppi;
    if (unit == u"pc") return x * 12;
    if (unit == u"em") return ParentSize * x;
    if (unit == u"ex") return ParentSize * x * 0.5;
    if (unit == u"%") return ParentSize * x * 0.01;
    // An unknown unit falls back to the default size, not to the parent's size.
    return DefaultPointSize;
  }
  if (S == u"smaller") return StepFontSize(-1, ParentSize);
  if (S == u"larger") return StepFontSize(1, ParentSize);
  // The seven keywords map to steps 1 to 7, so medium is step 4 (14 pt unscaled) and not
  // DefaultPointSize.
  static const char16_t* const kSizes[] = {u"xx-small", u"x-small", u"small", u"medium",
                                           u"large",    u"x-large", u"xx-large"};
  for (int k = 0; k < 7; ++k)
    if (S == kSizes[k]) return FontSizeTable[static_cast<std::size_t>(k + 1)];
  return DefaultPointSize;
}

// List loses the face and its comma; with no comma left, List is emptied, and an empty List gives
// an empty name.
UString NextFontName(UString& List) {
  UString name;
  const std::size_t comma = List.find(u',');
  if (comma == UString::npos) {
    name = Trim(List);
    List.clear();
  } else {
    name = Trim(List.substr(0, comma));
    List.erase(0, comma + 1);
  }
  for (const Generic& g : kGenericFamilyMap)
    if (SameText(name, g.name)) {
      name = g.face;
      break;
    }
  // One trailing quote and one leading quote are removed independently of each other.
  if (!name.empty() && (name.back() == u'"' || name.back() == u'\'')) name.pop_back();
  if (!name.empty() && (name.front() == u'"' || name.front() == u'\'')) name.erase(0, 1);
  return name;
}

UString PickInstalledFontName(const UString& List) {
  // Every element asks with the few lists of its page: the answers are kept.
  static std::map<UString, UString> answers;
  if (const auto it = answers.find(List); it != answers.end()) return it->second;
  UString result;
  UString rest = List;
  for (;;) {
    const UString face = NextFontName(rest);
    // An empty entry, as in "Foo,,Arial", ends the search just as the end of the list does.
    if (face.empty()) break;
    const UString installed = FontInstalledName(face);
    if (!installed.empty()) {
      result = installed;
      break;
    }
  }
  // Empty answers are cached too; at 256 entries the whole cache is dropped rather than single
  // entries.
  if (answers.size() >= 256) answers.clear();
  answers.emplace(List, result);
  return result;
}

void TProperties::GetSingleFontInfo(ThtFontInfo& Font) const {
  Font.ibgColor = FontBG;
  Font.iColor = Props[Color].AsColor();
  Font.iStyle = 0;
  const TPropValue& weight = Props[FontWeight];
  // Bold comes from weight text that contains bold (so also bolder) or reads as a number of at
  // least 600, or from a numeric value of at least 600.
  if ((weight.IsText() && (weight.Text().find(u"bold") != UString::npos || StrToIntDef(weight.Text(), 0) >= 600)) ||
      (weight.IsNumeric() && weight.AsInteger() >= 600))
    Font.iStyle |= fsBold;
  if (Props[FontStyle].IsTextValue(u"italic") || Props[FontStyle].IsTextValue(u"oblique")) Font.iStyle |= fsItalic;
  // Only one decoration is kept, and underline is checked first.
  if (Props[TextDecoration].IsTextValue(u"underline"))
    Font.iStyle |= fsUnderline;
  else if (Props[TextDecoration].IsTextValue(u"line-through"))
    Font.iStyle |= fsStrikeOut;
  Font.iSize = Props[FontSize].AsFloat();
  Font.iCharSet = CharSet;
  Font.iCharExtra = Props[LetterSpacing];
  Font.iName = PickInstalledFontName(Props[FontFamily].Text());
  // When no face of the list is installed, the record's default font name is used.
  if (Font.iName.empty()) Font.iName = DefFontname;
}

void TProperties::MeasureEmSize() {
  // Building the font is what sets EmSize and ExSize; the copy that GetFont returns is dropped at
  // once.
  if (!TheFont) GetFont();
}

std::unique_ptr<TMyFont> TProperties::GetFont() {
  if (!TheFont) {
    ThtFontInfo info;
    GetSingleFontInfo(info);
    auto font = std::make_unique<TMyFont>();
    const UString family = FontFamilyForQt(info.iName);
    font->setFamily(QString::fromUtf16(family.data(), static_cast<qsizetype>(family.size())));
    // Points to pixels: 12 pt at 96 ppi gives 16 px. The rounded value is held between 1 and
    // 100000.
    const Extended pixels = StylePixelsPerInch() * static_cast<Extended>(info.iSize) / 72;
    font->setPixelSize(std::max(1, static_cast<int>(std::min<std::int64_t>(Round(pixels), 100000))));
    font->setBold((info.iStyle & fsBold) != 0);
    font->setItalic((info.iStyle & fsItalic) != 0);
    font->setUnderline((info.iStyle & fsUnderline) != 0);
    font->setStrikeOut((info.iStyle & fsStrikeOut) != 0);
    font->bgColor = info.ibgColor;
    font->Color = info.iColor;
    // A symbol face keeps the symbol set whatever the style asked for.
    font->Charset = IsSymbolFamily(font->family()) ? SYMBOL_CHARSET : info.iCharSet;

    const QFontMetrics metrics(*font);
    // The em is the pixel size, not the measured line height, and the ex is half of it.
    EmSize = font->pixelSize();
    ExSize = EmSize / 2;
    font->tmHeight = metrics.height();
    font->tmDescent = metrics.descent();
    font->tmExternalLeading = metrics.leading();
    font->tmMaxCharWidth = metrics.maxWidth();
    font->tmAveCharWidth = metrics.averageCharWidth();
    font->tmCharset = font->Charset;

    const TPropValue& extra = info.iCharExtra;
    // Letter spacing: an integer counts as pixels, normal as none, and other text as a length
    // against this font's em and ex.
    if (extra.IsInteger())
      font->CharExtra = static_cast<int>(extra.Int());
    else if (extra.IsTextValue(u"normal"))
      font->CharExtra = 0;
    else if (extra.IsText())
      font->CharExtra = LengthToPixels(extra.Text(), false, EmSize, EmSize, ExSize, 0);
    else
      font->CharExtra = 0;
    TheFont = std::move(font);
  }
  // Each call returns a fresh copy, so callers can change or free theirs without touching the
  // cached font.
  return std::make_unique<TMyFont>(*TheFont);
}
