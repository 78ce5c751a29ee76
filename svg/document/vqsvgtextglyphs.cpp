// Glyph outlines and character metrics from QRawFont at a fixed reference size, scaled.
#include "svg/document/vqsvgtextglyphs.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QRawFont>
#include <QString>

#include <cmath>
#include <map>
#include <algorithm>
#include <tuple>

#include "platform/gui/fontalias.h"
#include "svg/document/vqsvgtext.h"

namespace {

// Outlines and advances are read at this pixel size and scaled to the wanted size.
constexpr double kReferenceSize = 2048;

// Faces per thread: a raw font is not shared between threads.
const QRawFont* FaceOf(TSVGFont* font) {
  if (!font || !(font->GetSize() > 0)) return nullptr;
  font->FontFamily();  // resolves the name to an available family
  const UString family = FontFamilyForQt(font->GetName());
  const bool bold = font->GetStyle() & (1 << fsBold);
  const bool italic = font->GetStyle() & (1 << fsItalic);
  thread_local std::map<std::tuple<UString, bool, bool>, QRawFont> faces;
  const auto key = std::make_tuple(family, bold, italic);
  auto it = faces.find(key);
  if (it == faces.end()) {
    QFont f(QString::fromUtf16(family.data(), static_cast<qsizetype>(family.size())));
    f.setPixelSize(static_cast<int>(kReferenceSize));
    f.setBold(bold);
    f.setItalic(italic);
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    it = faces.emplace(key, QRawFont::fromFont(f)).first;
  }
  return it->second.isValid() ? &it->second : nullptr;
}

double Scale(float size) { return std::min(size, SVGMaxTextFontSize) / kReferenceSize; }

quint32 GlyphOf(const QRawFont& raw, char16_t ch) {
  const QChar c(ch);
  const QList<quint32> glyphs = raw.glyphIndexesForString(QString(&c, 1));
  return glyphs.isEmpty() ? 0 : glyphs.first();
}

double Advance(const QRawFont& raw, quint32 glyph) {
  const QList<QPointF> advances = raw.advancesForGlyphIndexes(QList<quint32>{glyph}, QRawFont::SeparateAdvances);
  return advances.isEmpty() ? 0 : advances.first().x();
}

}  // namespace

TSizeF SVGMeasureChar(TSVGFont* font, float size, char16_t ch) {
  const QRawFont* raw = FaceOf(font);
  if (!raw || !(size > 0)) return {};
  const double s = Scale(size);
  const double w = Advance(*raw, GlyphOf(*raw, ch == u' ' ? u'-' : ch));
  return {static_cast<float>(w * s), static_cast<float>((raw->ascent() + raw->descent()) * s)};
}

float SVGTextWidth(TSVGFont* font, float size, const UString& text) {
  const QRawFont* raw = FaceOf(font);
  if (!raw || !(size > 0)) return 0;
  double w = 0;
  for (char16_t ch : text) w += Advance(*raw, GlyphOf(*raw, ch));
  return static_cast<float>(w * Scale(size));
}

float SVGPairKerning(TSVGFont* font, float size, char16_t first, char16_t second) {
  if (!font || !(size > 0) || first == u' ' || second == u' ') return 0;
  font->FontFamily();
  const UString family = FontFamilyForQt(font->GetName());
  const bool bold = font->GetStyle() & (1 << fsBold);
  const bool italic = font->GetStyle() & (1 << fsItalic);
  thread_local std::map<std::tuple<UString, bool, bool, char16_t, char16_t>, double> pairs;
  const auto key = std::make_tuple(family, bold, italic, first, second);
  auto it = pairs.find(key);
  if (it == pairs.end()) {
    QFont f(QString::fromUtf16(family.data(), static_cast<qsizetype>(family.size())));
    f.setPixelSize(static_cast<int>(kReferenceSize));
    f.setBold(bold);
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF fm(f);
    const QChar a(first), b(second);
    const QString pair = QString(a) + QString(b);
    const double kern = fm.horizontalAdvance(pair) - fm.horizontalAdvance(QString(a)) - fm.horizontalAdvance(QString(b));
    it = pairs.emplace(key, kern).first;
  }
  return static_cast<float>(it->second * Scale(size));
}

float SVGFontAscent(TSVGFont* font, float size) {
  const QRawFont* raw = FaceOf(font);
  return raw && size > 0 ? static_cast<float>(raw->ascent() * Scale(size)) : 0;
}

float SVGFontDescent(TSVGFont* font, float size) {
  const QRawFont* raw = FaceOf(font);
  return raw && size > 0 ? static_cast<float>(raw->descent() * Scale(size)) : 0;
}

bool SVGAddGlyphOutline(TVQGPPath& path, TSVGFont* font, float size, char16_t ch) {
  const QRawFont* raw = FaceOf(font);
  if (!raw || !(size > 0) || ch == u' ') return false;
  const QPainterPath q = raw->pathForGlyph(GlyphOf(*raw, ch));
  if (q.isEmpty()) return false;
  const double s = Scale(size);
  const double baseline = raw->ascent() * s;
  auto pt = [&](const QPainterPath::Element& e) {
    return TPointF{static_cast<float>(e.x * s), static_cast<float>(e.y * s + baseline)};
  };
  path.BeginUpdate();
  bool open = false;
  for (int i = 0; i < q.elementCount(); ++i) {
    const QPainterPath::Element& e = q.elementAt(i);
    if (e.isMoveTo()) {
      if (open) path.ClosePath();
      path.MoveTo(pt(e));
      open = true;
    } else if (e.isLineTo()) {
      path.LineTo(pt(e));
    } else if (e.isCurveTo() && i + 2 < q.elementCount()) {
      path.CurveTo(pt(e), pt(q.elementAt(i + 1)), pt(q.elementAt(i + 2)));
      i += 2;
    }
  }
  if (open) path.ClosePath();
  path.EndUpdate();
  return true;
}
