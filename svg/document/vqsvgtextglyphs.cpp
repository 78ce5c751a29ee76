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
#include <memory>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "platform/gui/fontalias.h"
#include "svg/document/vqsvgtext.h"

namespace {

// Outlines and advances are read at this pixel size and scaled to the wanted size.
constexpr double kReferenceSize = 2048;

// Index stays 0 when the font has no glyph for the character. Advance and Outline are in pixels at
// kReferenceSize.
struct TGlyph {
  quint32 Index = 0;
  double Advance = 0;
  QPainterPath Outline;
};

// One face with the glyphs and kerning pairs asked for so far.
struct TFace {
  // Built from an unkerned copy of Font; it supplies glyph indexes, advances and outlines.
  QRawFont Raw;
  // Keeps kerning on, so SVGPairKerning can shape pairs with it through QFontMetricsF.
  QFont Font;
  std::unordered_map<char16_t, TGlyph> Glyphs;
  // Kerning per ordered character pair, in reference-size pixels, computed once and cached.
  std::map<std::pair<char16_t, char16_t>, double> Kerning;

  // Looks the character up on first request and caches it. An unmapped character caches glyph
  // index 0, with that glyph's advance and outline.
  const TGlyph& Glyph(char16_t ch) {
    auto it = Glyphs.find(ch);
    if (it != Glyphs.end()) return it->second;
    TGlyph g;
    const QChar c(ch);
    const QList<quint32> indexes = Raw.glyphIndexesForString(QString(&c, 1));
    g.Index = indexes.isEmpty() ? 0 : indexes.first();
    const QList<QPointF> advances = Raw.advancesForGlyphIndexes(QList<quint32>{g.Index}, QRawFont::SeparateAdvances);
    g.Advance = advances.isEmpty() ? 0 : advances.first().x();
    g.Outline = Raw.pathForGlyph(g.Index);
    return Glyphs.emplace(ch, std::move(g)).first->second;
  }
};

// Faces per thread: a raw font is not shared between threads.
TFace* FaceOf(TSVGFont* font) {
  // A missing font or a size that is not greater than 0 (NaN included) gives nullptr.
  if (!font || !(font->GetSize() > 0)) return nullptr;
  font->FontFamily();  // resolves the name to an available family
  // Most calls ask for the face of the previous call.
  struct TLast {
    UString name;
    TFontStyles style = 0;
    TFace* face = nullptr;
  };
  thread_local TLast last;
  // The fast path compares the unresolved name and the style bits. The face map below is keyed by
  // resolved family plus bold and italic only.
  if (last.face && last.style == font->GetStyle() && last.name == font->GetName()) return last.face;
  const UString family = FontFamilyForQt(font->GetName());
  const bool bold = font->GetStyle() & (1 << fsBold);
  const bool italic = font->GetStyle() & (1 << fsItalic);
  // Faces live for the life of the thread and are never evicted.
  thread_local std::map<std::tuple<UString, bool, bool>, std::unique_ptr<TFace>> faces;
  const auto key = std::make_tuple(family, bold, italic);
  auto it = faces.find(key);
  if (it == faces.end()) {
    auto face = std::make_unique<TFace>();
    QFont& f = face->Font;
    f = QFont(QString::fromUtf16(family.data(), static_cast<qsizetype>(family.size())));
    f.setPixelSize(static_cast<int>(kReferenceSize));
    f.setBold(bold);
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    QFont unkerned = f;
    unkerned.setKerning(false);
    face->Raw = QRawFont::fromFont(unkerned);
    it = faces.emplace(key, std::move(face)).first;
  }
  // An invalid face stays in the map but is never stored in last, so each later call repeats the
  // map lookup and returns nullptr again.
  if (!it->second->Raw.isValid()) return nullptr;
  last = {font->GetName(), font->GetStyle(), it->second.get()};
  return it->second.get();
}

// The size is clamped to SVGMaxTextFontSize before scaling. For example, size 16 gives 16 / 2048 =
// 0.0078125.
double Scale(float size) { return std::min(size, SVGMaxTextFontSize) / kReferenceSize; }

}  // namespace

TSizeF SVGMeasureChar(TSVGFont* font, float size, char16_t ch) {
  TFace* face = FaceOf(font);
  if (!face || !(size > 0)) return {};
  const double s = Scale(size);
  // A blank takes the advance of '-' rather than its own.
  const double w = face->Glyph(ch == u' ' ? u'-' : ch).Advance;
  // The height is ascent plus descent, scaled like the width.
  return {static_cast<float>(w * s), static_cast<float>((face->Raw.ascent() + face->Raw.descent()) * s)};
}

float SVGTextWidth(TSVGFont* font, float size, const UString& text) {
  TFace* face = FaceOf(font);
  if (!face || !(size > 0)) return 0;
  double w = 0;
  for (char16_t ch : text) w += face->Glyph(ch).Advance;
  return static_cast<float>(w * Scale(size));
}

float SVGPairKerning(TSVGFont* font, float size, char16_t first, char16_t second) {
  // Pairs with a blank on either side are never kerned.
  if (!(size > 0) || first == u' ' || second == u' ') return 0;
  TFace* face = FaceOf(font);
  if (!face) return 0;
  const auto key = std::make_pair(first, second);
  auto it = face->Kerning.find(key);
  if (it == face->Kerning.end()) {
    // The shaped width of the pair against the widths of its characters alone.
    const QFontMetricsF fm(face->Font);
    const QChar a(first), b(second);
    // Example: if "AV" shapes to 2400 and A and V alone to 1400 and 1300, the kern is -300
    // reference pixels. At size 16 that is -2.34.
    const double kern = fm.horizontalAdvance(QString(a) + QString(b)) - fm.horizontalAdvance(QString(a)) -
                        fm.horizontalAdvance(QString(b));
    it = face->Kerning.emplace(key, kern).first;
  }
  return static_cast<float>(it->second * Scale(size));
}

float SVGFontAscent(TSVGFont* font, float size) {
  TFace* face = FaceOf(font);
  return face && size > 0 ? static_cast<float>(face->Raw.ascent() * Scale(size)) : 0;
}

float SVGFontDescent(TSVGFont* font, float size) {
  TFace* face = FaceOf(font);
  return face && size > 0 ? static_cast<float>(face->Raw.descent() * Scale(size)) : 0;
}

bool SVGAddGlyphOutline(TVQGPPath& path, TSVGFont* font, float size, char16_t ch) {
  TFace* face = FaceOf(font);
  if (!face || !(size > 0) || ch == u' ') return false;
  const QPainterPath& q = face->Glyph(ch).Outline;
  if (q.isEmpty()) return false;
  const double s = Scale(size);
  // Glyph paths have their origin on the baseline. Adding the scaled ascent puts the top of the
  // character cell at y = 0.
  const double baseline = face->Raw.ascent() * s;
  auto pt = [&](const QPainterPath::Element& e) {
    return TPointF{static_cast<float>(e.x * s), static_cast<float>(e.y * s + baseline)};
  };
  path.BeginUpdate();
  bool open = false;
  // A curveTo element is followed by two data elements, and all three are used together. A curve
  // without both data elements is skipped.
  for (int i = 0; i < q.elementCount(); ++i) {
    const QPainterPath::Element& e = q.elementAt(i);
    if (e.isMoveTo()) {
      // Each new moveTo closes the previous subpath, so every contour ends closed.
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
