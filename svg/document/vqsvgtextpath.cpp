// Text on a path: the referenced path, the placement of characters along it and their clipping.
#include <QChar>

#include <algorithm>
#include <cmath>

#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgshapes.h"
#include "svg/document/vqsvgtext.h"
#include "svg/document/vqsvgtextglyphs.h"
#include "svg/document/vqsvgutils.h"
#include "svg/document/vqsvgxmlutils.h"

namespace {

// Direction from r to q in degrees, with y pointing down. For example, r (0,0) and q (1,1) give
// 45.
float PointAngle(TPointF r, TPointF q) {
  return static_cast<float>(std::atan2(double(q.Y) - r.Y, double(q.X) - r.X) * 180 / M_PI);
}

// The owning document's number format, or "0.###" outside a document.
UString NumberFormatOf(const TSVGElement* e) {
  if (const auto* doc = dynamic_cast<const TSVGDocument*>(e->GetOwner())) return doc->GetFormatStr();
  return u"0.###";
}

TSVGElement* LookUpElement(const TSVGElement* e, const UString& id) {
  if (id.empty() || !e->GetOwner()) return nullptr;
  TSVGElementTable* table = e->GetOwner()->GetAllItems();
  TSVGElement* found = nullptr;
  if (!table || !table->TryGetValue(id, found)) return nullptr;
  return found;
}

// The character as the font variant shows it and the size it is measured at.
char16_t DisplayedChar(char16_t ch, TSVGFontVariant variant, bool& title, float& size) {
  switch (variant) {
    case fvSmallCaps:
      if (QChar(ch).isLower()) {
        size *= 0.66f;
        return QChar(ch).toUpper().unicode();
      }
      return ch;
    case fvUpperCase:
      return QChar(ch).toUpper().unicode();
    case fvLowerCase:
      return QChar(ch).toLower().unicode();
    case fvTitleCase:
      if (ch <= u' ' || QChar(ch).isSpace()) {
        title = true;
        return ch;
      }
      if (title && QChar(ch).isLetterOrNumber()) {
        title = false;
        return QChar(ch).toUpper().unicode();
      }
      return QChar(ch).toLower().unicode();
    default:
      return ch;
  }
}

}  // namespace

// The start offset is a horizontal length. Any change to the path data reports a change of this
// element.
TSVGTextPath::TSVGTextPath(TSVGElement* aOwner)
    : TSVGCustomTextContentChild(aOwner), FPath(std::make_unique<TVQPathData>()) {
  FStartOffset.reset(CreateLength(laX));
  FPath->OnChanged = [this](TObject*) { DoChange(this); };
}

// Clearing OnChanged keeps FPath, which is destroyed after this body, from calling back into this
// object.
TSVGTextPath::~TSVGTextPath() {
  if (auto* r = dynamic_cast<TSVGGraphicElement*>(LookUpElement(this, FReference))) r->RemoveChangeNotification(this);
  FPath->OnChanged = nullptr;
}

TSVGElementTypes TSVGTextPath::ChildSVGTypes() const {
  return SVGElementTypes({etTSpan, etTRef, etDesc, etTitle, etMetadata});
}

// ---- attributes and path ----------------------------------------------------------------------------------

void TSVGTextPath::SetMethod(TSVGTextPathMethod value) {
  if (value == FMethod) return;
  FMethod = value;
  DoChange(this);
}

void TSVGTextPath::SetSpacing(TSVGTextPathSpacing value) {
  if (value == FSpacing) return;
  FSpacing = value;
  DoChange(this);
}

// The path is refreshed from the referenced element lazily, only when it has been marked stale.
TVQPathData* TSVGTextPath::Path() {
  if (FUpdatePath) UpdatePath();
  return FPath.get();
}

// Only a reference that resolves to a path lets a pending refresh in Path() replace this data.
void TSVGTextPath::SetPath(const TVQPathData* value) { FPath->Assign(value); }

// Works like the tref reference, and also marks the path stale so the next Path() reloads it.
void TSVGTextPath::SetReference(const UString& value) {
  if (value == FReference) return;
  if (auto* old = dynamic_cast<TSVGGraphicElement*>(LookUpElement(this, FReference))) old->RemoveChangeNotification(this);
  FReference = value;
  if (auto* r = dynamic_cast<TSVGGraphicElement*>(LookUpElement(this, FReference))) r->ChangeNotification(this);
  FUpdatePath = true;
  DoChange(this);
}

// Only a path element counts; a reference to any other shape gives nullptr.
TSVGPath* TSVGTextPath::GetPathElement() const { return dynamic_cast<TSVGPath*>(LookUpElement(this, FReference)); }

// The flag is cleared first, so an unresolved reference keeps the previous path data. The
// element's transform is baked into the copy. OnChanged is held aside so the refresh reports no
// change of its own.
void TSVGTextPath::UpdatePath() {
  FUpdatePath = false;
  TSVGPath* element = GetPathElement();
  if (!element) return;
  TNotifyEvent changed = std::move(FPath->OnChanged);
  FPath->OnChanged = nullptr;
  FPath->Assign(element->Data());
  FPath->ApplyMatrix(element->GetMatrix());
  FPath->OnChanged = std::move(changed);
}

// When the sender is being destroyed, the id is dropped so later lookups and unregistering no
// longer reach it.
void TSVGTextPath::ReferenceChanged(TSVGElement* sender) {
  FUpdatePath = true;
  if (sender && sender->FElementState.test(esDestroying)) FReference.clear();
  DoChange(this);
}

// A percentage is the raw value times the path length; raw 0.5 on a 200 px path gives 100. FLength
// must already be set. A non-finite result becomes 0.
float TSVGTextPath::StartOffsetPixels() const {
  const float v = FStartOffset->GetIsPercent() ? FStartOffset->GetRaw() * static_cast<float>(FLength)
                                               : FStartOffset->GetPixels();
  return std::isfinite(v) ? v : 0;
}

// ---- own characters -----------------------------------------------------------------------------------------

bool TSVGTextPath::WalkTo(TPointF& r, TPointF& q) {
  auto inside = [this] {
    return FPolygonIndex < static_cast<int>(FPolygons.size()) &&
           FPointIndex < static_cast<int>(FPolygons[static_cast<std::size_t>(FPolygonIndex)].size());
  };
  auto next = [this] {
    ++FPointIndex;
    if (FPointIndex >= static_cast<int>(FPolygons[static_cast<std::size_t>(FPolygonIndex)].size())) {
      ++FPolygonIndex;
      FPointIndex = 0;
    }
  };
  auto distance = [this](int poly, int point) {
    return FDistances[static_cast<std::size_t>(poly)][static_cast<std::size_t>(point)];
  };
  // Empty polygons are stepped over.
  while (FPolygonIndex < static_cast<int>(FPolygons.size()) && !inside()) {
    ++FPolygonIndex;
    FPointIndex = 0;
  }
  while (inside() && !(distance(FPolygonIndex, FPointIndex) >= FCharDistance)) {
    next();
    while (FPolygonIndex < static_cast<int>(FPolygons.size()) && !inside()) {
      ++FPolygonIndex;
      FPointIndex = 0;
    }
  }
  // Past the end of the path, q and r lie one pixel apart on the x axis at FLength, giving an
  // angle of 0, and the result is false.
  if (!inside()) {
    q = {static_cast<float>(FLength) + 1, 0};
    r = {static_cast<float>(FLength), 0};
    return false;
  }
  const TVQPoints& poly = FPolygons[static_cast<std::size_t>(FPolygonIndex)];
  const TPointF walk = poly[static_cast<std::size_t>(FPointIndex)];
  const float dWalk = distance(FPolygonIndex, FPointIndex);
  // The point before the walk position: in the same polygon, else the end of an earlier one.
  int bp = FPolygonIndex, bi = FPointIndex - 1;
  while (bi < 0 && bp > 0) {
    --bp;
    bi = static_cast<int>(FPolygons[static_cast<std::size_t>(bp)].size()) - 1;
  }
  // r is the next point mirrored through the walk point. With walk (0,0) and next (10,0), r is
  // (-10,0), so r→q follows the first segment.
  if (bi < 0) {
    // At the very first point: the direction of the first segment.
    q = walk;
    const TPointF ahead = poly.size() > 1 ? poly[1] : TPointF{walk.X + 1, walk.Y};
    r = {walk.X - (ahead.X - walk.X), walk.Y - (ahead.Y - walk.Y)};
    return true;
  }
  r = FPolygons[static_cast<std::size_t>(bp)][static_cast<std::size_t>(bi)];
  const float dBefore = distance(bp, bi);
  // Otherwise q is interpolated on the segment. With dBefore 10, dWalk 20 and a distance of 15, t
  // = 0.5, the midpoint. A zero-length segment takes the walk point so nothing is divided by zero.
  if (std::fabs(dWalk - FCharDistance) < 0.0001f || dWalk - dBefore <= 0) {
    q = walk;
  } else {
    const float t = (FCharDistance - dBefore) / (dWalk - dBefore);
    q = {r.X + (walk.X - r.X) * t, r.Y + (walk.Y - r.Y) * t};
  }
  return true;
}

// Rebuilds the positions, rotations and distances of the element's own characters. The path is
// flattened at tolerance 0.25 and each character is placed by the centre of its advance.
void TSVGTextPath::LayoutOnPath() {
  FXLengths->Clear();
  FYLengths->Clear();
  FRotate.clear();
  FCharDistances.clear();
  FPolygons.clear();
  FDistances.clear();
  FLength = 0;
  TVQPathData flat;
  flat.Assign(Path());
  flat.Flatten(0.25f);
  FDistances = flat.Distances();
  // FLength stays 0 and the lists stay empty, so IsCharOffPath reports every character and
  // PlaceCharOnPath clips them.
  if (FDistances.empty()) return;  // no usable path: the characters are clipped
  FPolygons = flat.ToPolygons();
  FLength = flat.GetLength();

  const float start = StartOffsetPixels();
  // Trailing alignment moves the start back by the full text width and centre alignment by half.
  // Start 100 with width 60 centres from 70.
  switch (GetTextAlign()) {
    case staTrailing:
      FCharDistance = start - MeasureText().cx;
      break;
    case staCenter:
      FCharDistance = start - MeasureText().cx / 2;
      break;
    default:
      FCharDistance = start;
      break;
  }
  TSVGFont* font = Font();
  // The cursor is reset because FCharDistance was just set anew.
  RestartWalk();
  bool title = true;
  const UString text = GetText();
  const int n = std::min(static_cast<int>(text.size()), SVGMaxTextChars);
  for (int i = 0; i < n; ++i) {
    const char16_t source = text[static_cast<std::size_t>(i)];
    // The size is taken fresh per character, because small caps may shrink it.
    float size = std::min(font->GetSize(), SVGMaxTextFontSize);
    const char16_t ch = DisplayedChar(source, font->GetFontVariant(), title, size);
    const TSizeF s = SVGMeasureChar(font, size, ch);
    // With width 10 at distance 0, the centre is walked to at 5. Afterwards the half width is
    // removed and the full advance added.
    FCharDistance += s.cx / 2;
    TPointF r, q;
    // The result is ignored here. A character past the end keeps a point beyond the path, and
    // IsCharOffPath flags it through FCharDistances.
    WalkTo(r, q);
    // OnChange is detached while the computed value is set, so layout does not call LengthChanged.
    // It is reattached so later edits do.
    auto add = [this](TSVGLengths* list, float v, bool horizontal) {
      TSVGLength* l = horizontal ? CreateHorzLength() : CreateVertLength();
      l->OnChange = nullptr;
      l->SetRaw(v);
      l->OnChange = [this](TObject*) { LengthChanged(); };
      list->Add(l);
    };
    add(FXLengths.get(), q.X, true);
    add(FYLengths.get(), q.Y, false);
    FCharDistances.push_back(FCharDistance);
    FRotate.push_back(PointAngle(r, q));
    // The advance, spacing included, is measured from the origin for the source character.
    const TPointF next = NextTextPosition({0, 0}, s, SpacingFor(source), source);
    FCharDistance = FCharDistance - s.cx / 2 + next.X;
  }
}

// The own characters are laid out first, so their positions are current when the base layout runs.
void TSVGTextPath::LayoutText(TSVGTextChunks& chunks) {
  LayoutOnPath();
  TSVGCustomTextContentChild::LayoutText(chunks);
}

// ---- characters of the content children ------------------------------------------------------------------

void TSVGTextPath::LayoutChildren(TSVGTextChunks& chunks) {
  // The last chunk and its character count are saved before the children append characters. With
  // one chunk of 5 characters, placing starts at index 5 of chunk 0 and covers every later chunk
  // whole.
  const int lastChunk = static_cast<int>(chunks.size()) - 1;
  const int lastCount = lastChunk >= 0 ? static_cast<int>(chunks.back().Chars.size()) : 0;
  TSVGCustomTextContentChild::LayoutChildren(chunks);
  for (int c = std::max(lastChunk, 0); c < static_cast<int>(chunks.size()); ++c) {
    // The perpendicular offset restarts at each chunk, while FCharDistance carries on from the
    // characters before.
    float offset = 0;
    TSVGTextChunk& chunk = chunks[static_cast<std::size_t>(c)];
    for (int k = c == lastChunk ? lastCount : 0; k < static_cast<int>(chunk.Chars.size()); ++k)
      offset = PlaceCharOnPath(offset, k, chunk);
  }
}

// offset collects DY as a shift perpendicular to the path. An absolute X sets the path distance to
// X + DX, and DX alone moves it. Both restart the walk, because the distance may go back.
float TSVGTextPath::PlaceCharOnPath(float offset, int k, TSVGTextChunk& chunk) {
  TSVGCharChunk& c = chunk.Chars[static_cast<std::size_t>(k)];
  if (FDistances.empty()) {
    c.IsClipped = true;  // no usable path
    return offset;
  }
  offset += c.DY;
  if (c.XIsSpecified) {
    FCharDistance = c.X + c.DX;
    RestartWalk();
  } else if (c.DX != 0) {
    FCharDistance += c.DX;
    RestartWalk();
  }
  const char16_t ch = chunk.Text[static_cast<std::size_t>(k)];
  // Measured with this textPath's font, not with the child's.
  const TSizeF s = SVGMeasureChar(Font(), std::min(Font()->GetSize(), SVGMaxTextFontSize), ch);
  FCharDistance += s.cx / 2;
  // A character whose centre falls outside 0..FLength is clipped.
  if (FCharDistance >= 0 && FCharDistance <= FLength) {
    TPointF r, q;
    if (!WalkTo(r, q)) return offset;
    const float a = PointAngle(r, q);
    // The shift is perpendicular to the path at angle + 90. At angle 0, an offset of 5 moves the
    // point by (0, 5).
    if (std::fabs(offset) >= 0.0001f) {
      const double rad = (a + 90) * M_PI / 180;
      q.X += static_cast<float>(offset * std::cos(rad));
      q.Y += static_cast<float>(offset * std::sin(rad));
    }
    // The character becomes an absolute position rotated by the path angle. DX and DY are zeroed
    // because they have been used.
    c = TSVGCharChunk::Create(q.X, q.Y, 0, 0, a, true, true, false, c.Element);
  } else {
    c.IsClipped = true;
  }
  // The advance uses the spacing of the character's own element, or of this one.
  TSVGCustomText* e = c.Element ? c.Element : this;
  const TPointF next = e->NextTextPosition({0, 0}, s, e->SpacingFor(ch), ch);
  FCharDistance = FCharDistance - s.cx / 2 + next.X;
  return offset;
}

// ---- accessors --------------------------------------------------------------------------------------------

float TSVGTextPath::GetCharX(int i) const { return i < FXLengths->Count() ? FXLengths->Items(i)->GetPixels() : 0; }
float TSVGTextPath::GetCharY(int i) const { return i < FYLengths->Count() ? FYLengths->Items(i)->GetPixels() : 0; }
float TSVGTextPath::GetCharRotate(int i) const {
  return i < static_cast<int>(FRotate.size()) ? FRotate[static_cast<std::size_t>(i)] : 0;
}
bool TSVGTextPath::HasCharX(int i) const { return i < FXLengths->Count(); }
bool TSVGTextPath::HasCharY(int i) const { return i < FYLengths->Count(); }
// A NaN or negative distance also counts as off the path.
bool TSVGTextPath::IsCharOffPath(int i) const {
  if (i >= static_cast<int>(FCharDistances.size())) return true;
  const float d = FCharDistances[static_cast<std::size_t>(i)];
  return !(d >= 0 && d <= FLength);
}

// The offset is half the advance and the ascent, so the character's centre and baseline land on
// its path point. The shift is then added: with size 20, superscript adds 8 and subscript -8. A
// percentage adds raw × size, and a length adds its value. A non-finite amount is ignored.
TPointF TSVGTextPath::GetBaselineShiftOffset(TSVGCustomText* element, char16_t ch) {
  TSVGFont* font = element->Font();
  const float size = std::min(font->GetSize(), SVGMaxTextFontSize);
  const TSizeF s = SVGMeasureChar(font, size, ch);
  TPointF offset{s.cx / 2, SVGFontAscent(font, size)};
  const TSVGBaselineShiftLength* shift = element->BaselineShift();
  float amount = 0;
  switch (shift->GetShift()) {
    case bsSubscript:
      amount = -0.4f * size;
      break;
    case bsSuperscript:
      amount = 0.4f * size;
      break;
    case bsPercentage:
      amount = shift->GetRaw() * size;
      break;
    case bsLength:
      amount = shift->GetValue();
      break;
    default:
      break;
  }
  if (std::isfinite(amount)) offset.Y += amount;
  return offset;
}

// ---- XML and state --------------------------------------------------------------------------------------

void TSVGTextPath::ReadAttributes(const TSVGXMLNode* node) {
  // The reference is set without registering for notifications, and the path is marked stale. A
  // startOffset that fails to read falls back to a cleared value. An unknown method or spacing
  // keeps the previous setting.
  TSVGCustomTextContentChild::ReadAttributes(node);
  if (!node->IsElement()) return;
  UString reference;
  ReadReference(node, u"href", UString(), reference, u"xlink");
  FReference = reference;
  FUpdatePath = true;
  FStartOffset->Clear();
  const TSVGXMLAttributeSource src(node);
  try {
    ReadLength(src, u"startOffset", FStartOffset.get(), 1, 0);
  } catch (const Exception&) {
    FStartOffset->Clear();
  }
  UString value;
  if (node->GetAttribute(u"method", value)) {
    if (value == u"align") FMethod = tpmAlign;
    if (value == u"stretch") FMethod = tpmStretch;
  }
  if (node->GetAttribute(u"spacing", value)) {
    if (value == u"exact") FSpacing = tpsExact;
    if (value == u"auto") FSpacing = tpsAuto;
  }
}

void TSVGTextPath::WriteAttributes(TSVGXMLNode* node) {
  TSVGCustomTextContentChild::WriteAttributes(node);
  if (!FReference.empty()) WriteAttribute(node, u"xlink:href", u"#" + FReference);
  // startOffset is left out only when it is 0 under compact export. Method and spacing are always
  // written.
  if (FStartOffset->GetRaw() != 0 || !GetOptions().test(soCompactExport))
    WriteAttribute(node, u"startOffset", FormatSVGLengthValue(FStartOffset.get(), NumberFormatOf(this), 100, 0));
  WriteAttribute(node, u"method", FMethod == tpmStretch ? u"stretch" : u"align");
  WriteAttribute(node, u"spacing", FSpacing == tpsAuto ? u"auto" : u"exact");
}

// SetReference runs before the path copy and marks the path stale, so a resolvable reference still
// wins at the next Path(). The copy itself runs with OnChanged held aside.
void TSVGTextPath::AssignProperties(const TSVGElement* source) {
  TSVGCustomTextContentChild::AssignProperties(source);
  const auto* t = dynamic_cast<const TSVGTextPath*>(source);
  if (!t) return;
  FCharDistances = t->FCharDistances;
  FStartOffset->Assign(t->FStartOffset.get());
  FMethod = t->FMethod;
  FSpacing = t->FSpacing;
  FLength = t->FLength;
  SetReference(t->FReference);
  TNotifyEvent changed = std::move(FPath->OnChanged);
  FPath->OnChanged = nullptr;
  FPath->Assign(t->FPath.get());
  FPath->OnChanged = std::move(changed);
}

// The reference goes through SetReference so this element is unregistered from the old target.
// Method and spacing return to align and exact.
void TSVGTextPath::Clear() {
  TSVGCustomTextContentChild::Clear();
  SetReference(UString());
  FStartOffset->Clear();
  FCharDistances.clear();
  FMethod = tpmAlign;
  FSpacing = tpsExact;
}
