// The pattern paint server.
#include "svg/document/vqsvgpattern.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgutils.h"
#include "svg/document/vqsvgxmlutils.h"

namespace {

// Upper bounds of a tile bitmap: its side and its pixel count.
constexpr float kMaxTileSide = 2048;
constexpr float kMaxTilePixels = 4.0f * 1024 * 1024;

UString NumberFormatOf(const TSVGElement* e) {
  if (const auto* doc = dynamic_cast<const TSVGDocument*>(e->GetOwner())) return doc->GetFormatStr();
  return u"0.###";
}

float Width(const TRectF& r) { return r.Right - r.Left; }
float Height(const TRectF& r) { return r.Bottom - r.Top; }

// A tile coordinate: in bounding-box units a fraction of the box (percentages as well); in user
// space a user-space value, percentages of the viewport's size `extent`.
float TileCoordinate(const TSVGLength* l, bool boxUnits, float extent) {
  if (!l->GetIsPercent()) return l->GetPixels();
  return boxUnits ? l->GetRaw() : l->GetRaw() * extent;
}

// The size of a tile bitmap for a tile of tw x th pattern units drawn at sx x sy pixels per unit.
bool TileBitmapSize(float tw, float th, float sx, float sy, float& w, float& h) {
  w = std::clamp(std::ceil(tw * sx), 1.0f, kMaxTileSide);
  h = std::clamp(std::ceil(th * sy), 1.0f, kMaxTileSide);
  if (!std::isfinite(w) || !std::isfinite(h)) return false;
  if (w * h > kMaxTilePixels) {
    const float shrink = std::sqrt(kMaxTilePixels / (w * h));
    w = std::max(1.0f, std::floor(w * shrink));
    h = std::max(1.0f, std::floor(h * shrink));
  }
  return true;
}

}  // namespace

void RegisterSVGPatternClasses() {
  RegisterSVGElementClass(etPattern, u"TSVGPattern", [](TSVGElement* o) { return new TSVGPattern(o); });
}

extern const bool SVGPatternClassesRegistered;
const bool SVGPatternClassesRegistered = [] {
  RegisterSVGPatternClasses();
  return true;
}();

TSVGPattern* PatternNamed(const TSVGElement* element, const UString& id) {
  if (id.empty() || !element->GetOwner()) return nullptr;
  TSVGElementTable* table = element->GetOwner()->GetAllItems();
  TSVGElement* found = nullptr;
  if (!table || !table->TryGetValue(id, found)) return nullptr;
  return dynamic_cast<TSVGPattern*>(found);
}

TSVGPattern::TSVGPattern(TSVGElement* aOwner) : TSVGCustomViewBox(aOwner) {}

void TSVGPattern::SetUnits(TSVGCoordinateSystemUnit value) {
  if (value == FUnits) return;
  FUnits = value;
  DoChange(this);
}

void TSVGPattern::SetContentUnits(TSVGCoordinateSystemUnit value) {
  if (value == FContentUnits) return;
  FContentUnits = value;
  DoChange(this);
}

void TSVGPattern::SetReference(const UString& value) {
  if (value == FReference) return;
  FReference = value;
  DoChange(this);
}

void TSVGPattern::SetPatternMatrix(const TMatrix& value) {
  FPatternMatrix = value;
  DoChange(this);
}

UString TSVGPattern::GetPatternTransformMatrix() const { return MatrixToSVGTransform(FPatternMatrix); }

void TSVGPattern::SetPatternTransformMatrix(const UString& value) {
  TMatrix m = IdentityMatrix;
  ParseTransform(value, m);
  SetPatternMatrix(m);
}

void TSVGPattern::Clear() {
  TSVGCustomViewBox::Clear();
  FReference.clear();
  FContentUnits = csuUserSpaceOnUse;
  FUnits = csuObjectBoundingBox;
  FPatternMatrix = IdentityMatrix;
}

void TSVGPattern::AssignProperties(const TSVGElement* source) {
  TSVGCustomViewBox::AssignProperties(source);
  if (const auto* p = dynamic_cast<const TSVGPattern*>(source)) {
    FUnits = p->FUnits;
    FContentUnits = p->FContentUnits;
    FPatternMatrix = p->FPatternMatrix;
    SetReference(p->FReference);
  }
}

void TSVGPattern::ReadAttributes(const TSVGXMLNode* node) {
  TSVGCustomViewBox::ReadAttributes(node);
  FMatrix = IdentityMatrix;  // a pattern is placed by patternTransform only
  FPatternMatrix = IdentityMatrix;
  const UString transform = ReadAttributeText(node, u"patternTransform");
  if (!transform.empty()) {
    try {
      ParseTransform(transform, FPatternMatrix);
    } catch (const Exception&) {
      FPatternMatrix = IdentityMatrix;  // an unreadable transform is left out, not the document
    }
  }
  ReadReference(node, u"href", FReference, FReference, u"xlink");
  FContentUnits = ParseCoordinateSystemUnit(ReadAttributeText(node, u"patternContentUnits"), FContentUnits);
  FUnits = ParseCoordinateSystemUnit(ReadAttributeText(node, u"patternUnits"), FUnits);
}

void TSVGPattern::WriteAttributes(TSVGXMLNode* node) {
  TSVGCustomViewBox::WriteAttributes(node);
  const bool compact = GetOptions().test(soCompactExport);
  const UString format = NumberFormatOf(this);
  const std::pair<const char16_t*, const TSVGLength*> geometry[] = {
      {u"x", FX.get()}, {u"y", FY.get()}, {u"width", FWidth.get()}, {u"height", FHeight.get()}};
  for (const auto& [name, length] : geometry)
    WriteAttribute(node, name, FormatSVGLengthValue(length, format, 100, 0), compact && length->GetRaw() == 0, true);
  WriteAttribute(node, u"xlink:href", u"#" + FReference, FReference.empty(), true);
  if (!MatrixEqual(FPatternMatrix, IdentityMatrix, 0.00001f))
    WriteAttribute(node, u"patternTransform", MatrixToSVGTransform(FPatternMatrix));
  WriteAttribute(node, u"patternUnits", UString(SVGCoordinateSystemUnitNames[FUnits]), FUnits == csuNone, true);
  WriteAttribute(node, u"patternContentUnits", UString(SVGCoordinateSystemUnitNames[FContentUnits]),
                 FContentUnits == csuNone, true);
}

TSVGPattern* TSVGPattern::ContentSource() {
  // A chain of references is followed to the first pattern with children; a pattern met twice ends it.
  std::vector<TSVGPattern*> visited;
  TSVGPattern* p = this;
  while (p->ItemCount() == 0 && !p->FReference.empty() && p->GetOwner()) {
    visited.push_back(p);
    TSVGElement* found = nullptr;
    TSVGElementTable* table = p->GetOwner()->GetAllItems();
    if (!table || !table->TryGetValue(p->FReference, found)) break;
    auto* next = dynamic_cast<TSVGPattern*>(found);
    if (!next || std::find(visited.begin(), visited.end(), next) != visited.end()) break;
    p = next;
  }
  return p;
}

TRectF TSVGPattern::TileRect(const TRectF& B, const TRectF& V) const {
  const bool box = FUnits != csuUserSpaceOnUse;
  const float x = TileCoordinate(FX.get(), box, Width(V)), y = TileCoordinate(FY.get(), box, Height(V));
  const float w = TileCoordinate(FWidth.get(), box, Width(V)), h = TileCoordinate(FHeight.get(), box, Height(V));
  if (!box) return {x, y, x + w, y + h};
  const float bw = Width(B), bh = Height(B);
  return {B.Left + x * bw, B.Top + y * bh, B.Left + (x + w) * bw, B.Top + (y + h) * bh};
}

void TSVGPattern::ApplyToBrush(TVQGPBrush* brush, const TMatrix& aMatrix, const TRectF& boundingRect,
                               const TRectF& viewportRect) {
  // 1. the tile and the resolution it is drawn at: the pattern space's scale on the device
  const TRectF tile = TileRect(boundingRect, viewportRect);
  const float tw = Width(tile), th = Height(tile);
  const TMatrix space = MatrixMultiply(FPatternMatrix, aMatrix);
  float w = 1, h = 1;
  auto* doc = dynamic_cast<TSVGDocument*>(GetOwner());
  const bool drawable = tw > 0 && th > 0 && !FDrawing && (!doc || doc->RootDocument()->CountPaintExpansion()) &&
                        TileBitmapSize(tw, th, std::hypot(space.m11, space.m12), std::hypot(space.m21, space.m22), w, h);
  auto* bitmap = new TVQGPBitmap;
  IVQGPImage image(bitmap);
  bitmap->SetSize(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
  const float kx = drawable ? w / tw : 1, ky = drawable ? h / th : 1;  // bitmap pixels per pattern unit
  // 2. the content into the tile: through the view box, else in user space or in bounding-box units
  if (drawable) {
    TMatrix content = IdentityMatrix;
    if (FViewBox->Specified()) {
      float sx = 1, sy = 1, tx = 0, ty = 0;
      GetViewBoxTransform(FViewBox.get(), {0, 0, tw, th}, FAspectRatio.get(), sx, sy, tx, ty);
      content = ViewBoxMatrix(FViewBox.get(), sx, sy, tx, ty);
    } else if (FContentUnits == csuObjectBoundingBox) {
      content = CreateScaleMatrix(Width(boundingRect), Height(boundingRect));
    }
    content = MatrixMultiply(content, CreateScaleMatrix(kx, ky));
    TVQGPCanvas canvas(bitmap);
    canvas.Clear(0);
    TSVGPattern* source = ContentSource();
    FDrawing = true;
    try {
      source->DrawChildren(content, &canvas, TRectF{0, 0, w, h});
    } catch (...) {
      FDrawing = false;
      throw;
    }
    FDrawing = false;
  }
  // 3. the brush repeats the tile: bitmap pixels to pattern units, to the tile's corner, to the drawing
  brush->SetBitmap(image);
  brush->SetKind(bkBitmap);
  brush->SetWrapMode(wmTile);
  brush->SetMatrix(MatrixMultiply(
      MatrixMultiply(CreateScaleMatrix(1 / kx, 1 / ky), CreateTranslationMatrix(tile.Left, tile.Top)), space));
}
