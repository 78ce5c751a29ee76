// Font families, fonts, string formats, and drawing and measuring text.
#include "platform/gdiplus/gpflatinternal.h"

#include "platform/gui/fontalias.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <algorithm>
#include <cmath>

using namespace gpimpl;

namespace {

// Builds the font at 2048 pixels so QRawFont's pixel metrics have enough resolution. Metric
// divides by pixelSize to get back to design units, and LineSpacingRatio to get a per-em ratio.
// EnsureApp runs before any font is built.
QRawFont RawFont(const GpFontFamily& family, int style) {
  EnsureApp();
  QFont f = MakeQFont(family, style, 0);
  f.setPixelSize(2048);
  return QRawFont::fromFont(f);
}

// Reads, through QFontInfo, the family Qt resolves for a generic name plus style hint. If that is
// empty, the first family in the database is used, so FontFamilyNotFound comes only when no family
// is listed at all.
GpStatus GenericFamily(QFont::StyleHint hint, GpFontFamily** family) {
  if (!family) return InvalidParameter;
  EnsureApp();
  QFont f;
  f.setStyleHint(hint);
  if (hint == QFont::Monospace) f.setFamily(QStringLiteral("monospace"));
  if (hint == QFont::Serif) f.setFamily(QStringLiteral("serif"));
  if (hint == QFont::SansSerif) f.setFamily(QStringLiteral("sans-serif"));
  QString name = QFontInfo(f).family();
  if (name.isEmpty()) {
    const QStringList all = QFontDatabase::families();
    if (all.isEmpty()) return FontFamilyNotFound;
    name = all.first();
  }
  *family = new GpFontFamily{name};
  return Ok;
}

// Maps align and lineAlign values 0, 1 and 2 to left/centre/right and top/centre/bottom; a null
// format means left and top. Word wrap is on unless bit 0x1000 of flags is set.
int TextFlags(const GpStringFormat* f) {
  int flags = 0;
  const int align = f ? f->align : 0, line = f ? f->lineAlign : 0;
  flags |= align == 1 ? Qt::AlignHCenter : align == 2 ? Qt::AlignRight : Qt::AlignLeft;
  flags |= line == 1 ? Qt::AlignVCenter : line == 2 ? Qt::AlignBottom : Qt::AlignTop;
  if (!f || !(f->flags & 0x1000)) flags |= Qt::TextWordWrap;
  return flags;
}

// A layout rectangle of zero width or height lays the text out around its point.
QRectF LayoutRect(const GpRectF& r, const GpStringFormat* f, int& flags) {
  // A missing dimension becomes 1e6 pixels, positioned so the alignment centres on the point. For
  // example, centred text at X = 100 gets a rectangle from 100 - 5e5 to 100 + 5e5, so it is
  // centred on 100.
  constexpr double big = 1e6;
  double x = r.X, y = r.Y, w = r.Width, h = r.Height;
  const int align = f ? f->align : 0, line = f ? f->lineAlign : 0;
  if (w <= 0) {
    // Without a width, lines break only at newlines.
    flags &= ~Qt::TextWordWrap;
    x = align == 1 ? r.X - big / 2 : align == 2 ? r.X - big : r.X;
    w = big;
  }
  if (h <= 0) {
    y = line == 1 ? r.Y - big / 2 : line == 2 ? r.Y - big : r.Y;
    h = big;
  }
  return QRectF(x, y, w, h);
}

// The em size, times the unit factor at 96 dpi, times the page scale when g is given. DrawString
// and MeasureString pass nullptr, so the page scale is not applied there.
float FontPixels(const GpFont& font, const GpGraphics* g) {
  return font.emSize * UnitFactor(font.unit, 96.f) * (g ? g->s.pageScale : 1.f);
}

}  // namespace

namespace gpimpl {

// The family name goes through the alias table first. Pixel size 1 is set first, so the font has a
// pixel size even when pixelSize is 0 or less, which RawFont relies on before overriding it.
// Rounding gives 10.4 → 10 and 0.3 → 1. Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out.
QFont MakeQFont(const GpFontFamily& family, int style, float pixelSize) {
  const UString face = FontFamilyForQt(family.name.toStdU16String());
  QFont f(QString::fromUtf16(face.data(), static_cast<qsizetype>(face.size())));
  f.setPixelSize(1);
  if (pixelSize > 0) {
    // QFont takes integer pixel sizes; scale by a painter transform for fractions.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
  }
  f.setBold(style & 1);
  f.setItalic(style & 2);
  f.setUnderline(style & 4);
  f.setStrikeOut(style & 8);
  return f;
}

}  // namespace gpimpl

// ---------------------------------------------------------------------------------------
// Fonts

GpStatus GdipGetGenericFontFamilySerif(GpFontFamily** family) { return GenericFamily(QFont::Serif, family); }
GpStatus GdipGetGenericFontFamilySansSerif(GpFontFamily** family) { return GenericFamily(QFont::SansSerif, family); }
GpStatus GdipGetGenericFontFamilyMonospace(GpFontFamily** family) { return GenericFamily(QFont::Monospace, family); }
GpStatus GdipCreateFontFamilyFromName(const char16_t* name, void* collection, GpFontFamily** family) {
  if (!name || !family) return InvalidParameter;
  EnsureApp();
  // Windows faces count as installed through the alias table.
  const UString installed = FontInstalledName(name);
  if (installed.empty()) return FontFamilyNotFound;
  *family = new GpFontFamily{QString::fromUtf16(installed.data(), static_cast<qsizetype>(installed.size()))};
  return Ok;
}
GpStatus GdipCloneFontFamily(const GpFontFamily* family, GpFontFamily** clone) {
  if (!family || !clone) return InvalidParameter;
  *clone = new GpFontFamily(*family);
  return Ok;
}
GpStatus GdipDeleteFontFamily(GpFontFamily* family) {
  delete family;
  return Ok;
}
GpStatus GdipGetFamilyName(const GpFontFamily* family, char16_t name[32], int language) {
  if (!family || !name) return InvalidParameter;
  // The buffer is zeroed first and at most 31 units are copied, so the name always ends in a zero.
  std::fill(name, name + 32, u'\0');
  const QString n = family->name.left(31);
  for (int i = 0; i < n.size(); ++i) name[i] = n.at(i).unicode();
  return Ok;
}
GpStatus GdipCreateFont(const GpFontFamily* family, float emSize, int style, GpUnit unit, GpFont** font) {
  // !(emSize > 0) also rejects NaN.
  if (!family || !font || !(emSize > 0) || unit == UnitDisplay) return InvalidParameter;
  *font = new GpFont{*family, emSize, style, unit};
  return Ok;
}
GpStatus GdipDeleteFont(GpFont* font) {
  delete font;
  return Ok;
}
static float LineSpacingRatio(const GpFontFamily& family, int style) {
  const QRawFont raw = RawFont(family, style);
  if (!raw.isValid() || raw.unitsPerEm() <= 0) return 1.2f;
  // Ascent plus descent plus leading, relative to the pixel size. An invalid font falls back to
  // 1.2.
  return static_cast<float>((raw.ascent() + raw.descent() + raw.leading()) / raw.pixelSize());
}
GpStatus GdipGetFontHeight(const GpFont* font, const GpGraphics* g, float* height) {
  if (!font || !height) return InvalidParameter;
  *height = font->emSize * UnitFactor(font->unit, 96.f) * LineSpacingRatio(font->family, font->style);
  return Ok;
}
GpStatus GdipGetFontHeightGivenDPI(const GpFont* font, float dpi, float* height) {
  if (!font || !height) return InvalidParameter;
  *height = font->emSize * UnitFactor(font->unit, dpi) * LineSpacingRatio(font->family, font->style);
  return Ok;
}
static GpStatus Metric(const GpFontFamily* family, int style, std::uint16_t* value, int which) {
  if (!family || !value) return InvalidParameter;
  const QRawFont raw = RawFont(*family, style);
  if (!raw.isValid()) return FontStyleNotFound;
  // Converts pixel metrics at 2048 px into design units. With 1000 units per em, an ascent of 1843
  // px becomes 1843 × 1000 / 2048 ≈ 900.
  const double scale = raw.unitsPerEm() / raw.pixelSize();
  double v = 0;
  switch (which) {
    case 0:
      v = raw.ascent() * scale;
      break;
    case 1:
      v = raw.descent() * scale;
      break;
    case 2:
      v = raw.unitsPerEm();
      break;
    default:
      v = (raw.ascent() + raw.descent() + raw.leading()) * scale;
      break;
  }
  *value = static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
  return Ok;
}
// which selects ascent (0), descent (1), em height (2) or line spacing (3); any other value also
// gives line spacing.
GpStatus GdipGetCellAscent(const GpFontFamily* f, int style, std::uint16_t* v) { return Metric(f, style, v, 0); }
GpStatus GdipGetCellDescent(const GpFontFamily* f, int style, std::uint16_t* v) { return Metric(f, style, v, 1); }
GpStatus GdipGetEmHeight(const GpFontFamily* f, int style, std::uint16_t* v) { return Metric(f, style, v, 2); }
GpStatus GdipGetLineSpacing(const GpFontFamily* f, int style, std::uint16_t* v) { return Metric(f, style, v, 3); }

// ---------------------------------------------------------------------------------------
// String formats

GpStatus GdipStringFormatGetGenericDefault(GpStringFormat** format) {
  if (!format) return InvalidParameter;
  *format = new GpStringFormat;
  return Ok;
}
GpStatus GdipStringFormatGetGenericTypographic(GpStringFormat** format) {
  if (!format) return InvalidParameter;
  *format = new GpStringFormat;
  (*format)->trimming = 0;
  (*format)->flags = 0x4 | 0x400 | 0x4000;
  return Ok;
}
GpStatus GdipDeleteStringFormat(GpStringFormat* format) {
  delete format;
  return Ok;
}
GpStatus GdipSetStringFormatAlign(GpStringFormat* f, int v) {
  if (!f || v < 0 || v > 2) return InvalidParameter;
  f->align = v;
  return Ok;
}
GpStatus GdipSetStringFormatLineAlign(GpStringFormat* f, int v) {
  if (!f || v < 0 || v > 2) return InvalidParameter;
  f->lineAlign = v;
  return Ok;
}
GpStatus GdipSetStringFormatTrimming(GpStringFormat* f, int v) {
  if (!f || v < 0 || v > 5) return InvalidParameter;
  f->trimming = v;
  return Ok;
}
GpStatus GdipSetStringFormatHotkeyPrefix(GpStringFormat* f, int v) {
  if (!f || v < 0 || v > 2) return InvalidParameter;
  f->hotkey = v;
  return Ok;
}
GpStatus GdipSetStringFormatFlags(GpStringFormat* f, int v) {
  if (!f) return InvalidParameter;
  f->flags = v;
  return Ok;
}
GpStatus GdipSetStringFormatDigitSubstitution(GpStringFormat* f, std::uint16_t language, int method) {
  if (!f) return InvalidParameter;
  f->language = language;
  f->digitMethod = method;
  return Ok;
}
GpStatus GdipSetStringFormatTabStops(GpStringFormat* f, float firstOffset, int count, const float* stops) {
  if (!f || count < 0 || (count > 0 && !stops)) return InvalidParameter;
  f->firstTab = firstOffset;
  f->tabs.assign(stops, stops + count);
  return Ok;
}
GpStatus GdipSetStringFormatMeasurableCharacterRanges(GpStringFormat* f, int count, const std::int32_t* ranges) {
  if (!f || count < 0 || count > 32 || (count > 0 && !ranges)) return InvalidParameter;
  // ranges holds pairs of integers, 2 × count values, for at most 32 ranges.
  f->ranges.assign(ranges, ranges + 2 * count);
  return Ok;
}

// Lays the text out at QFont's integer pixel size and adds each line's glyph outlines. It then
// scales about the box's top-left by emSize / pixelSize to restore a fractional size; for example,
// emSize 10.4 builds a 10 px font, scaled by 1.04. emSize is used as pixels with no unit
// conversion. The outlines are appended and the next segment starts a new figure.
GpStatus GdipAddPathString(GpPath* path, const char16_t* text, int length, const GpFontFamily* family, int style,
                           float emSize, const GpRectF* layout, const GpStringFormat* format) {
  if (!path || !text || !family || !layout) return InvalidParameter;
  EnsureApp();
  const QFont font = MakeQFont(*family, style, emSize);
  const QFontMetricsF fm(font);
  int flags = TextFlags(format);
  const QRectF rect = LayoutRect(*layout, format, flags);
  const QString s = QStr(text, length);
  const QRectF box = fm.boundingRect(rect, flags, s);
  QPainterPath q;
  // One line per text line, at the box's left edge (alignment per line is approximated
  // by the whole box).
  const QStringList lines = s.split(QLatin1Char('\n'));
  // The first baseline sits one ascent below the box top, and each later line moves down by
  // lineSpacing. Only '\n' splits lines here, so wrapping that boundingRect computed does not
  // break the outline's lines.
  double y = box.top() + fm.ascent();
  for (const QString& line : lines) {
    double x = box.left();
    const double w = fm.horizontalAdvance(line);
    const int a = format ? format->align : 0;
    if (a == 1) x = box.center().x() - w / 2;
    if (a == 2) x = box.right() - w;
    q.addText(QPointF(x, y), font, line);
    y += fm.lineSpacing();
  }
  // max(1, ...) keeps a zero pixel size from dividing by zero.
  const double scale = emSize / std::max(1, font.pixelSize());
  if (scale != 1) q = QTransform().translate(box.left(), box.top()).scale(scale, scale).translate(-box.left(), -box.top()).map(q);
  GpPath tmp;
  FromQt(q, tmp);
  path->pts.insert(path->pts.end(), tmp.pts.begin(), tmp.pts.end());
  path->types.insert(path->types.end(), tmp.types.begin(), tmp.types.end());
  path->newFigure = true;
  return Ok;
}
GpStatus GdipDrawString(GpGraphics* g, const char16_t* text, int length, const GpFont* font, const GpRectF* layout,
                        const GpStringFormat* format, const GpBrush* brush) {
  if (!text || !font || !layout || !brush) return InvalidParameter;
  const QString s = QStr(text, length);
  // Paint handles a null g. The text is drawn with a width-1 pen made from the main brush.
  return Paint(g, [&](QPainter& p) {
    const QFont f = MakeQFont(font->family, font->style, FontPixels(*font, nullptr));
    p.setFont(f);
    QBrush back, main;
    QtBrushes(*brush, back, main);
    p.setPen(QPen(main, 1));
    int flags = TextFlags(format);
    const QRectF r = LayoutRect(*layout, format, flags);
    // The text is clipped to the layout unless bit 0x4000 is set or the layout has no width or
    // height.
    if (!(format && (format->flags & 0x4000)) && layout->Width > 0 && layout->Height > 0)
      p.setClipRect(QRectF(layout->X, layout->Y, layout->Width, layout->Height), Qt::IntersectClip);
    p.drawText(r, flags, s);
  });
}
GpStatus GdipMeasureString(GpGraphics* g, const char16_t* text, int length, const GpFont* font,
                           const GpRectF* layout, const GpStringFormat* format, GpRectF* box) {
  if (!g || !text || !font || !layout || !box) return InvalidParameter;
  EnsureApp();
  const QFont f = MakeQFont(font->family, font->style, FontPixels(*font, nullptr));
  const QFontMetricsF fm(f);
  int flags = TextFlags(format);
  const QRectF r = LayoutRect(*layout, format, flags);
  const QString s = QStr(text, length);
  // An empty string gives a zero-sized box at the layout rectangle's top-left.
  QRectF b = s.isEmpty() ? QRectF(r.topLeft(), QSizeF(0, 0)) : fm.boundingRect(r, flags, s);
  // For left-aligned text without a width, the box's left edge is pinned to the layout's X.
  if (layout->Width <= 0 && (format ? format->align : 0) == 0) b.moveLeft(layout->X);
  *box = {static_cast<float>(b.x()), static_cast<float>(b.y()), static_cast<float>(b.width()),
          static_cast<float>(b.height())};
  return Ok;
}
