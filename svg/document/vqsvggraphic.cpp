/*
 * Implements the graphic element base of the SVG tree. It holds the style state (brush, pen, font,
 * lengths and many enumerated properties), fills it from XML attributes and style declarations,
 * and resolves inherited values through the graphic parent chain. Each inheritable property has a
 * flag in FInherits: getters defer to the parent while the flag is set, and setters or parsers
 * clear it when an own value is stored. PaintChanged raises the brush, pen and font changed flags,
 * and GetBrush, GetPen and GetFont pull parent values and paint servers only while those flags are
 * set. ResetValues and Clear return the fields to their defaults.
 */
#include "svg/document/vqsvggraphic.h"

#include "svg/document/vqsvggradient.h"
#include "svg/document/vqsvgpattern.h"

#include <cmath>

#include <algorithm>

#include "platform/exceptions.h"
#include "platform/rtl.h"
#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgutils.h"

namespace {

// Bit masks that let font styles be merged part by part: the italic bit alone, and the underline
// and strike-out bits together.
constexpr TFontStyles kItalic = 1 << fsItalic;
constexpr TFontStyles kDecoration = (1 << fsUnderline) | (1 << fsStrikeOut);

// Case-insensitive prefix test; a text shorter than the prefix never matches.
bool StartsNoCase(const UString& text, UStringView prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), UString(prefix));
}

// A paint-server or element reference: "url(#id)", "uri(#id)" or "#id" (but not a hex colour).
// True when the text was such a reference; id receives the name.
bool ParseReference(const UString& text, UString& id) {
  // Both five-character openings are skipped and the closing parenthesis is dropped: "url(#grad)"
  // gives "grad", and "url(#)" gives an empty id. Without a closing parenthesis the text is no
  // reference.
  if ((StartsNoCase(text, u"url(#") || StartsNoCase(text, u"uri(#")) && text.back() == u')') {
    id = text.substr(5, text.size() - 6);
    return true;
  }
  // A text that starts with "#" is a reference only when IsHexColorText rejects it; an accepted
  // one stays a colour.
  if (!text.empty() && text[0] == u'#' && !IsHexColorText(text)) {
    id = text.substr(1);
    return true;
  }
  return false;
}

// A reference property: the id of a reference, else any other non-empty text as it stands.
void ApplyReference(const UString& raw, UString& field, bool& inherit) {
  const UString t = Trim(raw);
  // The flag is set by "inherit", kept by empty text and cleared by any other text: a set flag
  // with "" stays set, with "url(#m)" it is cleared.
  inherit = t == u"inherit" || (inherit && t.empty());
  if (inherit || t.empty()) return;
  UString id;
  // A reference stores just its id; any other text, such as "none", is stored whole.
  field = ParseReference(t, id) ? id : t;
}

// Suspends the change event of a paint object for one scope.
class TSuspendChange {
 public:
  // Members initialise in declaration order, so FEvent binds first and FSaved then takes the
  // handler; clearing the event means changes made while the guard lives raise no notification.
  explicit TSuspendChange(TNotifyEvent& event) : FEvent(event), FSaved(std::move(event)) { FEvent = nullptr; }
  // Moves the saved handler back, replacing anything assigned to the event in the meantime.
  ~TSuspendChange() { FEvent = std::move(FSaved); }
  TSuspendChange(const TSuspendChange&) = delete;
  TSuspendChange& operator=(const TSuspendChange&) = delete;

 private:
  // A reference to the suspended event, so the guard must not outlive the paint object that owns
  // it.
  TNotifyEvent& FEvent;
  TNotifyEvent FSaved;
};

// Fallback unit factors used when no TSVGDocument supplies its own; GetUnitFactors scales their
// font entries per element.
const TSVGUnitFactors kDefaultUnitFactors = {1, 1, 96.0f / 72, 96.0f / 72 * 12, 96.0f / 2.54f / 10, 96.0f / 2.54f, 96,
                                             1, 1, 1};

}  // namespace

// The set every element's FInherits starts from, in the constructor and in ResetValues. Properties
// missing here, such as opacity, display, filter and clip-path, start as own values.
TSVGStyleProperties SVGDefaultInheritedProperties() {
  return SVGStyleProperties({ipNone,
                             ipClipRule,
                             ipColor,
                             ipColorInterpolation,
                             ipColorRendering,
                             ipCursor,
                             ipDirection,
                             ipFill,
                             ipFillOpacity,
                             ipFillRule,
                             ipFont,
                             ipFontFamily,
                             ipFontSize,
                             ipFontStyle,
                             ipFontVariant,
                             ipFontWeight,
                             ipGlyphOrientationHorizontal,
                             ipGlyphOrientationVertical,
                             ipKerning,
                             ipLetterSpacing,
                             ipMarker,
                             ipMarkerEnd,
                             ipMarkerMid,
                             ipMarkerStart,
                             ipPointerEvents,
                             ipShapeRendering,
                             ipStroke,
                             ipStrokeDasharray,
                             ipStrokeDashOffset,
                             ipStrokeLinecap,
                             ipStrokeLineJoin,
                             ipStrokeMiterLimit,
                             ipStrokeOpacity,
                             ipStrokeWidth,
                             ipTextAnchor,
                             ipTextDecoration,
                             ipTextRendering,
                             ipVisibility,
                             ipWordSpacing,
                             ipWritingMode});
}

// Every property bit except ipNone; this is the starting value of FAttributes.
static TSVGStyleProperties AllStyleProperties() {
  TSVGStyleProperties set;
  set.set();
  set.reset(ipNone);
  return set;
}

// ---- construction --------------------------------------------------------------------------------------

TSVGGraphicElement::TSVGGraphicElement(TSVGElement* aOwner)
    : TSVGElement(aOwner),
      FStyle(std::make_unique<TSVGStyle>()),
      FPreferredStyles(std::make_unique<TSVGStylePropertiesSet>()),
      FInherits(std::make_unique<TSVGStylePropertiesSet>()),
      FBackgroundRect(std::make_unique<TVQObjectVQRect>()),
      FShape(std::make_unique<TVQGPPath>()) {
  InitPaints();
  // Style lengths keep their inherit flag in FInherits and inherit from the parent's matching
  // length, found through GetParentStyleLength.
  FLetterSpacing.reset(CreateAutoLength(ipLetterSpacing));
  FKerning.reset(CreateAutoLength(ipKerning));
  FWordSpacing.reset(CreateAutoLength(ipWordSpacing));
  FBaselineShift.reset(CreateStyleLength(ipBaselineShift));
  // Width uses the x axis and height the y axis, so a percentage width is a share of the viewport
  // width.
  FX.reset(CreateLength(laX));
  FY.reset(CreateLength(laY));
  FWidth.reset(CreateLength(laX));
  FHeight.reset(CreateLength(laY));
  // The handlers are attached only after these initial values are set, so construction cannot
  // reach PaintChanged or LengthChanged.
  FInherits->SetValue(SVGDefaultInheritedProperties());
  FAttributes = AllStyleProperties();
  FStyle->OnChange = [this](TObject* s) { PaintChanged(s); };
  FInherits->OnChange = [this](TObject* s) { PaintChanged(s); };
  // Changes to the preferred styles count as length changes, not paint changes.
  FPreferredStyles->OnChange = [this](TObject*) { LengthChanged(); };
}

TSVGGraphicElement::~TSVGGraphicElement() {
  // Setting the destroying state first makes PaintChanged stop before DoChange and the walk to
  // children if removing a child triggers it.
  FElementState.set(esDestroying);
  // The children go first, while the values they may ask their parent for still exist.
  ClearItems();
  // The handlers are cut before the members go, because their lambdas capture this.
  FStyle->OnChange = nullptr;
  FInherits->OnChange = nullptr;
  FPreferredStyles->OnChange = nullptr;
  FBrush->OnChange = nullptr;
  FPen->OnChange = nullptr;
  FFont->OnChange = nullptr;
}

void TSVGGraphicElement::InitPaints() {
  // Fill starts solid black and stroke starts as none, with miter limit 4, flat caps and miter
  // joins.
  FBrush = std::make_unique<TSVGBrush>(nullptr, bkSolid, 0xFF000000);
  FPen = std::make_unique<TSVGPen>(nullptr, bkNone, 0xFF000000);
  FFont = std::make_unique<TSVGFont>(nullptr);
  FBrush->SetKind(bkSolid);
  FBrush->SetColor(0xFF000000);
  FPen->SetKind(bkNone);
  FPen->SetColor(0xFF000000);
  FPen->SetStartCap(lcFlat);
  FPen->SetEndCap(lcFlat);
  FPen->SetDashCap(dcFlat);
  FPen->SetMiterLimit(4);
  FPen->SetJoin(sjMiter);
  // All three paints ask FInherits whether a property is inherited, so one flag set governs the
  // brush, pen and font alike.
  auto inherited = [this](TObject*, TSVGStyleProperty p, bool& result) { result = FInherits->GetProperty(p); };
  FBrush->OnIsInherited = inherited;
  FPen->OnIsInherited = inherited;
  FFont->OnIsInherited = inherited;
  // Only the pen is given unit factors from this element.
  FPen->OnUnitFactors = [this](TObject*, TSVGUnitFactors& f) { f = GetUnitFactors(); };
  FBrush->OnChange = [this](TObject* s) { PaintChanged(s); };
  FPen->OnChange = [this](TObject* s) { PaintChanged(s); };
  FFont->OnChange = [this](TObject* s) { PaintChanged(s); };
}

// The caller takes ownership; the constructor puts each result into a unique_ptr. The axis
// captured here picks which viewport side the length's percentages resolve against.
TSVGLength* TSVGGraphicElement::CreateLength(TSVGLengthAxis axis) {
  auto* length = new TSVGLength();
  length->OnChange = [this](TObject*) { LengthChanged(); };
  length->OnUnitFactors = [this, axis](TObject*, TSVGUnitFactors& f) { f = GetAxisUnitFactors(axis); };
  return length;
}

// Returns the parent's length object for baseline shift, kerning, letter spacing or word spacing,
// which is what a style length inherits from; null without a graphic parent or for any other
// property.
TSVGStylePropertyLength* TSVGGraphicElement::GetParentStyleLength(TSVGStyleProperty property) const {
  const TSVGGraphicElement* parent = GetGraphicParent();
  if (!parent) return nullptr;
  switch (property) {
    case ipBaselineShift:
      return parent->FBaselineShift.get();
    case ipKerning:
      return parent->FKerning.get();
    case ipLetterSpacing:
      return parent->FLetterSpacing.get();
    case ipWordSpacing:
      return parent->FWordSpacing.get();
    default:
      return nullptr;
  }
}

// Connects a style length to its element: change notification, unit factors, its inherit flag and
// the parent length to inherit from. The callbacks are captured by value in the lambdas.
template <class L>
static void WireStyleLength(TSVGGraphicElement* self, L* length, TSVGStylePropertiesSet* inherits,
                            std::function<TSVGStylePropertyLength*(TSVGStyleProperty)> parent,
                            std::function<void()> changed, std::function<TSVGUnitFactors()> factors) {
  length->OnChange = [changed](TObject*) { changed(); };
  length->OnUnitFactors = [factors](TObject*, TSVGUnitFactors& f) { f = factors(); };
  // The inherit flag lives in the shared set, not in the length, so reading or writing it through
  // the length is the same as through FInherits.
  length->OnGetInherited = [inherits](TSVGStylePropertyLength* s, bool& r) {
    r = inherits->GetProperty(s->StyleProperty());
  };
  length->OnSetInherited = [inherits](TSVGStylePropertyLength* s, bool v) {
    inherits->SetProperty(s->StyleProperty(), v);
  };
  length->OnGetParent = [parent](TSVGStylePropertyLength* s, TSVGStylePropertyLength*& p) {
    p = parent(s->StyleProperty());
  };
  (void)self;
}

TSVGStylePropertyAutoLength* TSVGGraphicElement::CreateAutoLength(TSVGStyleProperty property) {
  auto* length = new TSVGStylePropertyAutoLength(property);
  WireStyleLength(
      this, length, FInherits.get(), [this](TSVGStyleProperty p) { return GetParentStyleLength(p); },
      [this] { LengthChanged(); }, [this] { return GetUnitFactors(); });
  return length;
}

// Same wiring as CreateAutoLength; only the length class differs.
TSVGBaselineShiftLength* TSVGGraphicElement::CreateStyleLength(TSVGStyleProperty property) {
  auto* length = new TSVGBaselineShiftLength(property);
  WireStyleLength(
      this, length, FInherits.get(), [this](TSVGStyleProperty p) { return GetParentStyleLength(p); },
      [this] { LengthChanged(); }, [this] { return GetUnitFactors(); });
  return length;
}

// ---- lifecycle -----------------------------------------------------------------------------------------

void TSVGGraphicElement::ResetValues() {
  // Returns every own value to its default without touching the children; Clear calls it inside an
  // update.
  FStyle->StyleValues().Clear();
  FClipPath = nullptr;
  FX->Clear();
  FY->Clear();
  FWidth->Clear();
  FHeight->Clear();
  FAttributes = AllStyleProperties();
  FMatrix = IdentityMatrix;
  FOpacity = 1;
  FVisible = true;
  FDisplayed = true;
  FColor = 0xFF000000;  // currentColor without any color property paints black
  FBrush->Clear();
  FPen->Clear();
  FPen->SetKind(bkNone);
  FPen->SetColor(0xFF000000);
  FFont->Clear();
  FVectorEffect = veNone;
  FTextAlign = staLeading;
  FColorInterpolation = sciSRGB;
  FColorRendering = clrnAuto;
  FTextRendering = txrnAuto;
  FShapeRendering = srnAuto;
  FGlyphOrientationHorizontal = oh0Deg;
  FGlyphOrientationVertical = ovAuto;
  FWritingMode = wmLeftRight_TopBottom;
  FDirection = dirLeftToRight;
  FAlignmentBaseline = abAuto;
  FDominantBaseline = dbAuto;
  FLetterSpacing->Clear();
  FKerning->Clear();
  FWordSpacing->Clear();
  FBaselineShift->Clear();
  // After the style lengths, whose Clear writes their own flags.
  FInherits->SetValue(SVGDefaultInheritedProperties());
  FCursor = crDefault;
  FPointerEvents = peVisiblePainted;
  FClipRule = frNonZero;
  FFillRule = frNonZero;
  FOverflow = true;
  FEnableBackground = false;
  // An empty background rectangle.
  FBackgroundRect->SetBoundsRect(TRectF{});
  FClipRect = TRectF{};
  FClipURI.clear();
  FFilterURI.clear();
  FMarkerStartURI.clear();
  FMarkerMidURI.clear();
  FMarkerEndURI.clear();
  // Clip and shape caches are flagged stale for their next use.
  MarkPaints();
  FClippingChanged = FShapeCacheChanged = true;
}

void TSVGGraphicElement::Clear() {
  // The update bracket makes the base Clear and the reset one change; the catch closes it before
  // rethrowing.
  BeginUpdate();
  try {
    TSVGElement::Clear();
    ResetValues();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TSVGGraphicElement::Reset() {
  TSVGElement::Reset();
  MarkPaints();
  FClippingChanged = FShapeCacheChanged = true;
}

void TSVGGraphicElement::SetParent(TSVGElement* value) {
  // Making an element its own parent throws before anything changes.
  if (value == this) throw EInvalidOperation(u"An svg element cannot have itself as its parent");
  if (value == GetParent()) return;
  TSVGElement::SetParent(value);
  // A new parent changes what every inherited value resolves to, so Reset follows; setting the
  // same parent again returns before it.
  Reset();
}

void TSVGGraphicElement::DoChange(TSVGElement* sender) {
  // Any change marks the cached shape stale before the base notifies.
  FShapeCacheChanged = true;
  TSVGElement::DoChange(sender);
}

void TSVGGraphicElement::PaintChanged(TObject* sender) {
  // Each paint object raises only its own changed flag; a change in FInherits calls MarkPaints
  // instead.
  if (sender == FInherits.get()) {
    MarkPaints();
  } else if (sender && sender == FBrush.get()) {
    FBrushChanged = true;
  } else if (sender && sender == FPen.get()) {
    FPenChanged = true;
  } else if (sender && sender == FFont.get()) {
    FFontChanged = true;
  }
  // During destruction only the flags are updated: no DoChange and no walk to the children.
  if (FElementState.test(esDestroying)) return;
  DoChange(this);
  // Children receive this element's sender, which matches none of their own objects, so they set
  // no flag; they only run DoChange and pass the call on down.
  for (int i = 0; i < ItemCount(); ++i)
    if (auto* child = dynamic_cast<TSVGGraphicElement*>(Item(i))) child->PaintChanged(sender);
}

void TSVGGraphicElement::EnabledChanged() {
  MarkPaints();
  TSVGElement::EnabledChanged();
}

TSVGGraphicElement* TSVGGraphicElement::GetGraphicParent() const {
  return dynamic_cast<TSVGGraphicElement*>(GetParent());
}

// ---- unit factors --------------------------------------------------------------------------------------

TSVGUnitFactors TSVGGraphicElement::GetUnitFactors() {
  // Starts from the document's factors when the owner, or this element when it has no owner, is a
  // TSVGDocument, else from the defaults. The font-size entry is then scaled by the font size and
  // the x-height entry by half of it: size 16 gives factors of 16 and 8.
  TSVGUnitFactors f = kDefaultUnitFactors;
  if (const auto* doc = dynamic_cast<const TSVGDocument*>(GetOwner() ? GetOwner() : this)) f = doc->UnitFactors();
  const float size = GetFont()->GetSize();
  f[suFontSize] *= size;
  f[suFontXHeight] *= size / 2;
  return f;
}

TSVGUnitFactors TSVGGraphicElement::GetAxisUnitFactors(TSVGLengthAxis axis) {
  TSVGUnitFactors f = GetUnitFactors();
  const TSizeF v = GetViewportSize();
  switch (axis) {
    case laX:
      f[suPercent] = v.cx;
      break;
    case laY:
      f[suPercent] = v.cy;
      break;
    default:
      // Any other axis uses the root mean square of width and height: a 300 by 400 viewport gives
      // sqrt((90000 + 160000) / 2), about 353.6.
      f[suPercent] = std::sqrt((v.cx * v.cx + v.cy * v.cy) / 2);
  }
  return f;
}

// Unlike GetViewportSize this starts at the element itself; it returns the nearest element with
// its own viewport, or null when none has one.
TSVGGraphicElement* TSVGGraphicElement::GetNearestViewBox() {
  TSizeF size;
  if (GetOwnViewportSize(size)) return this;
  TSVGGraphicElement* parent = GetGraphicParent();
  return parent ? parent->GetNearestViewBox() : nullptr;
}

// Only ancestors are asked, never this element.
TSizeF TSVGGraphicElement::GetViewportSize() {
  // Bounded walk: a parent chain never loops, but a broken one must not hang the drawing.
  int depth = 0;
  for (TSVGGraphicElement* p = GetGraphicParent(); p && depth < 100000; p = p->GetGraphicParent(), ++depth) {
    TSizeF size;
    // The first ancestor with its own viewport wins.
    if (p->GetOwnViewportSize(size)) return size;
  }
  // With no ancestor viewport a 100 by 100 size is assumed, so 50% then resolves to 50.
  return {100, 100};
}

// ---- reading -------------------------------------------------------------------------------------------

void TSVGGraphicElement::ReadAttributes(const TSVGXMLNode* node) {
  // The style declarations are loaded before the font size is parsed, and the font size is set
  // before x, y, width and height are read, so font-relative units in those lengths can see the
  // new size through their unit factors.
  TSVGElement::ReadAttributes(node);
  FStyle->LoadFromXML(node);
  UString styleText;
  TSVGStylePropertiesSet named;
  // Only the properties named in the style attribute become preferred styles; without a style
  // attribute the set keeps its initial value.
  if (node->GetAttribute(u"style", styleText)) named.SetValue(FStyle->AddStyle(styleText));
  FStyleAttributeText = styleText;
  FXMLAttributes.clear();
  // All raw attributes are kept for GetXMLAttribute, replacing those of any earlier read.
  for (const auto& a : node->Attributes()) FXMLAttributes.emplace_back(a.Name, a.Value);
  // While FParentPreferredStyles is set, GetPreferredStyles returns an ancestor's set, so the
  // assignment goes there.
  GetPreferredStyles()->Assign(&named);

  bool inherit = FInherits->GetProperty(ipFontSize);
  const TSVGGraphicElement* parent = GetGraphicParent();
  // Relative font sizes are based on the parent's resolved size, or on the element's own size when
  // it has no graphic parent.
  const float base = parent ? const_cast<TSVGGraphicElement*>(parent)->GetFont()->GetSize() : FFont->GetSize();
  const float size = ParseFontSize(FStyle->GetStyleProp(ipFontSize), inherit, GetUnitFactors(), base, FFont->GetSize());
  FFont->SetSize(size);
  // ParseFontSize may change the inherit flag through its reference argument; the result is
  // written back here.
  FInherits->SetProperty(ipFontSize, inherit);

  const TSVGXMLAttributeSource src(node);
  ReadLength(src, u"x", FX.get(), 1, 0);
  ReadLength(src, u"y", FY.get(), 1, 0);
  ReadLength(src, u"width", FWidth.get(), 1, 0);
  ReadLength(src, u"height", FHeight.get(), 1, 0);
  UString transform;
  // Reset before parsing, so a missing transform attribute leaves the identity.
  FMatrix = IdentityMatrix;
  if (node->GetAttribute(u"transform", transform)) {
    try {
      ParseTransform(transform, FMatrix);
    } catch (const Exception&) {
      FMatrix = IdentityMatrix;  // an unreadable transform is left out, not the document
    }
  }
}

bool TSVGGraphicElement::GetXMLAttribute(const UString& name, UString& value) const {
  // Linear search in attribute order; the first exact name match wins and value is untouched when
  // nothing matches.
  for (const auto& [n, v] : FXMLAttributes)
    if (n == name) {
      value = v;
      return true;
    }
  return false;
}

namespace {

// An opacity: a number, or a percentage of 1.
float ParseOpacityValue(const UString& text, bool& inherit, float def) {
  if (!text.empty() && text.back() == u'%') {
    // The default goes in multiplied by 100, so when ParseNumberValue falls back to it the
    // division by 100 returns def unchanged; "50%" gives 0.5.
    const float v = ParseNumberValue(text.substr(0, text.size() - 1), inherit, def * 100);
    return v / 100;
  }
  return ParseNumberValue(text, inherit, def);
}

}  // namespace

// ---- applying declarations -----------------------------------------------------------------------------

void TSVGGraphicElement::ApplyStyle(const TSVGStyle* aStyle) {
  // A null style is ignored. The factors are taken once here, so font-relative lengths in this
  // call use the font size from before its own font-size step.
  if (!aStyle) return;
  const TSVGUnitFactors factors = GetUnitFactors();
  auto text = [aStyle](TSVGStyleProperty p) { return Trim(aStyle->GetStyleProp(p)); };
  // Runs one property step: the flag read, updated by the parser, written back. A value that
  // cannot be read drops that property only; the element keeps what it had.
  auto step = [this](TSVGStyleProperty p, auto&& parse) {
    // The flag goes through the parser by reference; after a throw the write-back is skipped and
    // the flag stays as it was read.
    bool flag = FInherits->GetProperty(p);
    try {
      parse(flag);
    } catch (const Exception&) {
      return;
    }
    FInherits->SetProperty(p, flag);
  };
  // Empty text and "inherit" are not values; for them a step updates only the flag and keeps the
  // field.
  auto isValue = [](const UString& t) { return !t.empty() && t != u"inherit"; };

  // 1. paint-server references
  UString brushId = FBrush->GetURI(), penId = FPen->GetURI();
  {
    const UString color = text(ipColor), fill = text(ipFill), stroke = text(ipStroke);
    UString id;
    // A reference in color sets both ids, and fill or stroke then override it: color "url(#a)"
    // with fill "url(#b)" gives brush b and pen a. Without any reference the current ids stay.
    if (ParseReference(color, id)) brushId = id;
    if (ParseReference(fill, id)) brushId = id;
    if (ParseReference(color, id)) penId = id;
    if (ParseReference(stroke, id)) penId = id;
  }

  // 2. visibility, then display
  step(ipVisibility, [&](bool& f) { FVisible = ParseVisibility(text(ipVisibility), FVisible, f); });
  // FDisplayed is an own value; GetVisible returns false whenever it is false, whatever the
  // inheritance.
  step(ipDisplay, [&](bool& f) { FDisplayed = ParseDisplay(text(ipDisplay), FDisplayed, f); });

  // 3.
  step(ipAlignmentBaseline,
       [&](bool& f) { FAlignmentBaseline = ParseAlignmentBaseline(text(ipAlignmentBaseline), FAlignmentBaseline, f); });
  // Runs outside step: its parser is handed the length and sets the flag through the length's own
  // callbacks.
  ParseBaselineShift(text(ipBaselineShift), FBaselineShift.get());
  step(ipDominantBaseline,
       [&](bool& f) { FDominantBaseline = ParseDominantBaseline(text(ipDominantBaseline), FDominantBaseline, f); });
  step(ipEnableBackground, [&](bool& f) {
    // The background rectangle is read out, updated by the parser and written back.
    TRectF rect = FBackgroundRect->GetBoundsRect();
    FEnableBackground = ParseEnableBackground(text(ipEnableBackground), FEnableBackground, rect, factors, f);
    FBackgroundRect->SetBoundsRect(rect);
  });
  // Filter, clip-path and the markers go through ApplyReference, which stores only the id of a
  // reference.
  step(ipFilter, [&](bool& f) { ApplyReference(text(ipFilter), FFilterURI, f); });
  step(ipColorInterpolation, [&](bool& f) {
    FColorInterpolation = ParseColorInterpolation(text(ipColorInterpolation), FColorInterpolation, f);
  });
  step(ipColorRendering,
       [&](bool& f) { FColorRendering = ParseColorRendering(text(ipColorRendering), FColorRendering, f); });
  step(ipShapeRendering,
       [&](bool& f) { FShapeRendering = ParseShapeRendering(text(ipShapeRendering), FShapeRendering, f); });
  step(ipTextRendering,
       [&](bool& f) { FTextRendering = ParseTextRendering(text(ipTextRendering), FTextRendering, f); });

  // 4. color
  step(ipColor, [&](bool& f) {
    const UString t = text(ipColor);
    // currentColor resolves against the effective colour, which may be the parent's.
    const TVQGPColor current = GetColor();
    bool none = false;
    const TVQGPColor c = ParseColor(t, FColor, none, current, f);
    // "none" stores 0 and any other value stores the parsed colour; empty or "inherit" leaves
    // FColor as it was.
    if (isValue(t)) FColor = t == u"none" ? 0 : c;
  });

  // 5. and 6. fill and stroke
  auto paint = [&](auto* obj, TSVGStyleProperty p, const UString& id) {
    // Shared fill and stroke step. A reference clears the inherit flag and keeps the old colour;
    // then, for any real value, the kind becomes solid, or none for "none", and the URI comes from
    // the id worked out earlier. So fill "url(#g)" leaves a solid brush with URI "g", which
    // GetBrush later turns into a gradient.
    step(p, [&](bool& f) {
      const UString t = text(p);
      bool none = obj->GetKind() == bkNone;
      UString ref;
      TVQGPColor c = obj->GetColor();
      // A paint-server reference is no colour: the colour stays (a "#id" would not parse as one).
      if (ParseReference(t, ref))
        f = false;
      else
        c = ParseColor(t, obj->GetColor(), none, GetColor(), f);
      if (!isValue(t)) return;
      none = t == u"none";
      obj->SetColor(c);
      obj->SetKind(none ? bkNone : bkSolid);
      obj->SetURI(id);
    });
  };
  paint(FBrush.get(), ipFill, brushId);
  paint(FPen.get(), ipStroke, penId);

  // 7.
  step(ipFillOpacity,
       [&](bool& f) { FBrush->SetOpacity(ParseOpacityValue(text(ipFillOpacity), f, FBrush->GetOpacity())); });
  step(ipFillRule, [&](bool& f) { FFillRule = ParseFillRule(text(ipFillRule), FFillRule, f); });
  step(ipStrokeLinecap, [&](bool& f) {
    const UString t = text(ipStrokeLinecap);
    // One linecap sets both ends; the dash cap is round only for a round cap and flat for any
    // other.
    const TVQGPLineCap cap = ParseLineCap(t, FPen->GetEndCap(), f);
    if (!isValue(t)) return;
    FPen->SetEndCap(cap);
    FPen->SetStartCap(cap);
    FPen->SetDashCap(cap == lcRound ? dcRound : dcFlat);
  });
  // Miter limit keeps the pen's current value as the parser's default.
  step(ipStrokeMiterLimit,
       [&](bool& f) { FPen->SetMiterLimit(ParseNumberValue(text(ipStrokeMiterLimit), f, FPen->GetMiterLimit())); });
  step(ipStrokeLineJoin, [&](bool& f) { FPen->SetJoin(ParseLineJoin(text(ipStrokeLineJoin), FPen->GetJoin(), f)); });
  step(ipStrokeWidth, [&](bool& f) {
    const UString t = text(ipStrokeWidth);
    TSVGUnit unit = suNone;
    // The unit found is kept beside the width, and suPercent also sets the percent flag.
    const float w = ParseStylePixels(t, f, unit, 1, 0, factors, FPen->GetThickness());
    if (!isValue(t)) return;
    FPen->SetThicknessPreferredUnit(unit);
    FPen->SetThicknessIsPercent(unit == suPercent);
    FPen->SetThickness(w);
  });

  // 8. dash offset and dash array, each with its own flag
  ParseStrokeDash(text(ipStrokeDasharray), text(ipStrokeDashOffset), FPen.get(), GetAxisUnitFactors(laDiagonal),
                  FInherits.get());

  // 9.
  step(ipStrokeOpacity,
       [&](bool& f) { FPen->SetOpacity(ParseOpacityValue(text(ipStrokeOpacity), f, FPen->GetOpacity())); });
  step(ipVectorEffect, [&](bool& f) { FVectorEffect = ParseVectorEffect(text(ipVectorEffect), FVectorEffect, f); });
  // Element opacity is not in the default inherited set, so it starts as an own value, separate
  // from fill and stroke opacity.
  step(ipOpacity, [&](bool& f) { FOpacity = ParseOpacityValue(text(ipOpacity), f, FOpacity); });

  // 10. font
  step(ipFontFamily, [&](bool& f) {
    const UString t = text(ipFontFamily);
    TStringList families;
    families.Assign(*FFont->GetFamilies());
    ParseFontFamily(t, &families, f);
    // Families are parsed into a copy and set only for a real value, so empty or "inherit" leaves
    // the font's list.
    if (isValue(t)) FFont->SetFamilies(&families);
  });
  step(ipFontSize, [&](bool& f) {
    const TSVGGraphicElement* parent = GetGraphicParent();
    const float base = parent ? const_cast<TSVGGraphicElement*>(parent)->GetFont()->GetSize() : FFont->GetSize();
    // The parent's resolved size is the base for relative sizes, as in ReadAttributes.
    FFont->SetSize(ParseFontSize(text(ipFontSize), f, factors, base, FFont->GetSize()));
  });
  step(ipFontStyle, [&](bool& f) {
    const TFontStyles s = ParseFontStyle(text(ipFontStyle), FFont->GetStyle(), f);
    // Only the italic bit is taken from the parsed style; the other style bits stay.
    FFont->SetStyle(static_cast<TFontStyles>((FFont->GetStyle() & ~kItalic) | (s & kItalic)));
  });
  step(ipFontVariant,
       [&](bool& f) { FFont->SetFontVariant(ParseFontVariant(text(ipFontVariant), FFont->GetFontVariant(), f)); });
  step(ipFontWeight, [&](bool& f) { FFont->SetWeight(ParseFontWeight(text(ipFontWeight), FFont->GetWeight(), f)); });
  step(ipTextAnchor, [&](bool& f) { FTextAlign = ParseTextAnchor(text(ipTextAnchor), FTextAlign, f); });
  // The parser writes the decoration straight into the font.
  step(ipTextDecoration, [&](bool& f) { ParseTextDecoration(text(ipTextDecoration), FFont.get(), f); });

  // 11. spacing lengths keep their flags themselves
  ParseNormalLength(text(ipLetterSpacing), FLetterSpacing.get());
  // The spacing lengths run outside step, as their parsers handle the flag through the length's
  // inherit callbacks.
  ParseAutoLength(text(ipKerning), FKerning.get());
  ParseNormalLength(text(ipWordSpacing), FWordSpacing.get());

  // 12.
  step(ipDirection, [&](bool& f) { FDirection = ParseDirection(text(ipDirection), FDirection, f); });
  step(ipGlyphOrientationHorizontal, [&](bool& f) {
    FGlyphOrientationHorizontal =
        ParseGlyphOrientationHorizontal(text(ipGlyphOrientationHorizontal), FGlyphOrientationHorizontal, f);
  });
  step(ipGlyphOrientationVertical, [&](bool& f) {
    FGlyphOrientationVertical =
        ParseGlyphOrientationVertical(text(ipGlyphOrientationVertical), FGlyphOrientationVertical, f);
  });
  step(ipWritingMode, [&](bool& f) { FWritingMode = ParseWritingMode(text(ipWritingMode), FWritingMode, f); });
  step(ipCursor, [&](bool& f) { FCursor = ParseCursor(text(ipCursor), FCursor, f); });
  step(ipPointerEvents,
       [&](bool& f) { FPointerEvents = ParsePointerEvents(text(ipPointerEvents), FPointerEvents, f); });

  // 13. clipping
  step(ipClipPath, [&](bool& f) { ApplyReference(text(ipClipPath), FClipURI, f); });
  step(ipClipRule, [&](bool& f) { FClipRule = ParseFillRule(text(ipClipRule), FClipRule, f); });
  step(ipClip, [&](bool& f) { FClipRect = ParseClipRect(text(ipClip), f, factors, FClipRect); });
  step(ipOverflow, [&](bool& f) { FOverflow = ParseOverflow(text(ipOverflow), FOverflow, f); });
  // Clipping is flagged for a rebuild whether or not any clip property was present.
  FClippingChanged = true;

  // 14. markers: the shorthand wins over the three longhands
  const UString marker = text(ipMarker);
  // Any non-empty shorthand, even "none" or "inherit", stands for all three: marker "url(#m)"
  // gives start, mid and end "m".
  const bool shorthand = !marker.empty();
  step(ipMarkerStart, [&](bool& f) { ApplyReference(shorthand ? marker : text(ipMarkerStart), FMarkerStartURI, f); });
  step(ipMarkerMid, [&](bool& f) { ApplyReference(shorthand ? marker : text(ipMarkerMid), FMarkerMidURI, f); });
  step(ipMarkerEnd, [&](bool& f) { ApplyReference(shorthand ? marker : text(ipMarkerEnd), FMarkerEndURI, f); });
}

// ---- resolution ----------------------------------------------------------------------------------------

TSVGBrush* TSVGGraphicElement::GetResolvedBrush() {
  // While reading, or when nothing changed, the stored brush comes back unresolved; otherwise it
  // is resolved with an identity matrix and empty bounds.
  if (!FBrushChanged || FElementState.test(esReading)) return FBrush.get();
  return GetBrush(IdentityMatrix, TRectF{}, TRectF{});
}

TSVGPen* TSVGGraphicElement::GetResolvedPen() {
  if (!FPenChanged || FElementState.test(esReading)) return FPen.get();
  return GetPen(IdentityMatrix, TRectF{});
}

TSVGBrush* TSVGGraphicElement::GetBrush(const TMatrix& aMatrix, const TRectF& boundingRect,
                                        const TRectF& viewportRect) {
  // Resolution runs only while FBrushChanged is set, with the change event suspended, so copying
  // parent values does not call PaintChanged back into this element.
  if (!FBrushChanged) return FBrush.get();
  TSuspendChange suspend(FBrush->OnChange);
  if (TSVGGraphicElement* parent = GetGraphicParent()) {
    // The parent brush is resolved, recursively up the chain, only when fill or fill-opacity is
    // inherited; colour, kind and URI move together with fill.
    if (FInherits->GetProperty(ipFill) || FInherits->GetProperty(ipFillOpacity)) {
      TSVGBrush* pb = parent->GetBrush(aMatrix, boundingRect, viewportRect);
      if (FInherits->GetProperty(ipFill)) {
        FBrush->SetColor(pb->GetColor());
        FBrush->SetKind(pb->GetKind());
        FBrush->SetURI(pb->GetURI());
      }
      if (FInherits->GetProperty(ipFillOpacity)) FBrush->SetOpacity(pb->GetOpacity());
    }
  }
  // Paint server: a gradient named by the brush id paints in place of the colour. It is fitted to
  // this drawing's matrix and bounds, so the brush is resolved again for the next one.
  bool served = false;
  if (FBrush->GetKind() != bkNone) {
    if (TSVGCustomGradient* server = PaintServer(FBrush->GetURI())) {
      std::unique_ptr<TVQGPGradient> g = server->GetGradient(aMatrix, boundingRect, viewportRect);
      FBrush->SetGradient(g.get());
      FBrush->SetKind(bkGradient);
      served = true;
    } else if (TSVGPattern* pattern = PatternNamed(this, FBrush->GetURI())) {
      pattern->ApplyToBrush(FBrush.get(), aMatrix, boundingRect, viewportRect);
      served = true;
    }
  }
  // The flag stays set only when a server was applied, so a plain colour is resolved once and a
  // gradient or pattern again on every call.
  FBrushChanged = served;
  return FBrush.get();
}

TSVGPen* TSVGGraphicElement::GetPen(const TMatrix& aMatrix, const TRectF& aRect) {
  if (!FPenChanged) return FPen.get();
  TSuspendChange suspend(FPen->OnChange);
  if (TSVGGraphicElement* parent = GetGraphicParent()) {
    const TSVGStyleProperties& inh = FInherits->GetValue();
    // Any of the eight stroke flags triggers a single lookup of the parent's pen.
    const bool any = inh[ipStroke] || inh[ipStrokeWidth] || inh[ipStrokeOpacity] || inh[ipStrokeLinecap] ||
                     inh[ipStrokeMiterLimit] || inh[ipStrokeLineJoin] || inh[ipStrokeDashOffset] ||
                     inh[ipStrokeDasharray];
    if (any) {
      // GetResolvedPen resolves the parent with an identity matrix and empty bounds, not with
      // aMatrix, and returns it unresolved while reading.
      TSVGPen* pp = parent->GetResolvedPen();
      if (inh[ipStroke]) {
        FPen->SetColor(pp->GetColor());
        FPen->SetKind(pp->GetKind());
        FPen->SetURI(pp->GetURI());
      }
      if (inh[ipStrokeWidth]) {
        FPen->SetThicknessIsPercent(pp->GetThicknessIsPercent());
        FPen->SetThicknessPreferredUnit(pp->GetThicknessPreferredUnit());
        FPen->SetThickness(pp->GetThickness());
      }
      if (inh[ipStrokeOpacity]) FPen->SetOpacity(pp->GetOpacity());
      if (inh[ipStrokeLinecap]) {
        FPen->SetEndCap(pp->GetEndCap());
        FPen->SetDashCap(pp->GetDashCap());
        FPen->SetStartCap(pp->GetStartCap());
      }
      if (inh[ipStrokeMiterLimit]) FPen->SetMiterLimit(pp->GetMiterLimit());
      if (inh[ipStrokeLineJoin]) FPen->SetJoin(pp->GetJoin());
      if (inh[ipStrokeDashOffset]) FPen->SetSVGDashOffset(pp->GetSVGDashOffset());
      // A dash array is copied only when the parent's dash is custom, together with its dash
      // offset, apart from the SVG dash offset above.
      if (inh[ipStrokeDasharray] && pp->GetDash() == sdCustom)
        FPen->SetCustomDash(pp->TVQGPPen::GetDashArray(), pp->GetDashOffset());
    }
  }
  bool served = false;
  if (FPen->GetKind() != bkNone) {
    if (TSVGCustomGradient* server = PaintServer(FPen->GetURI())) {
      const TSizeF viewport = GetViewportSize();
      // Pen servers are fitted to a rectangle from the origin to the ancestor viewport size.
      std::unique_ptr<TVQGPGradient> g = server->GetGradient(aMatrix, aRect, TRectF{0, 0, viewport.cx, viewport.cy});
      FPen->GetBrush()->SetGradient(g.get());
      FPen->GetBrush()->SetKind(bkGradient);
      // A gradient sets both the pen's brush kind and the pen kind; a pattern below sets the pen
      // kind to bitmap and leaves the brush to ApplyToBrush.
      FPen->SetKind(bkGradient);
      served = true;
    } else if (TSVGPattern* pattern = PatternNamed(this, FPen->GetURI())) {
      const TSizeF viewport = GetViewportSize();
      pattern->ApplyToBrush(FPen->GetBrush(), aMatrix, aRect, TRectF{0, 0, viewport.cx, viewport.cy});
      FPen->SetKind(bkBitmap);
      served = true;
    }
  }
  FPenChanged = served;
  return FPen.get();
}

TSVGFont* TSVGGraphicElement::GetFont() {
  // With no graphic parent the flag is left set; otherwise one pass copies the inherited parts and
  // clears it, since fonts use no paint servers.
  if (!FFontChanged || FElementState.test(esReading)) return FFont.get();
  TSVGGraphicElement* parent = GetGraphicParent();
  if (!parent) return FFont.get();
  {
    TSuspendChange suspend(FFont->OnChange);
    TSVGFont* pf = parent->GetFont();
    const TSVGStyleProperties& inh = FInherits->GetValue();
    if (inh[ipFontFamily]) FFont->SetName(pf->GetName());
    if (inh[ipFontSize]) FFont->SetSize(pf->GetSize());
    if (inh[ipFontWeight]) FFont->SetWeight(pf->GetWeight());
    if (inh[ipFontStyle])
      FFont->SetStyle(static_cast<TFontStyles>((FFont->GetStyle() & ~kItalic) | (pf->GetStyle() & kItalic)));
    if (inh[ipFontVariant]) FFont->SetFontVariant(pf->GetFontVariant());
    if (inh[ipTextDecoration]) {
      // Text decoration replaces the underline and strike-out bits and the extended styles
      // together.
      FFont->SetStyle(static_cast<TFontStyles>((FFont->GetStyle() & ~kDecoration) | (pf->GetStyle() & kDecoration)));
      FFont->SetExtendStyles(pf->GetExtendStyles());
    }
  }
  FFontChanged = false;
  return FFont.get();
}

// ---- properties with inheritance -----------------------------------------------------------------------

#define SVG_INHERITED_GETTER(Type, Name, Field, Prop)                              \
  Type TSVGGraphicElement::Get##Name() const {                                     \
    if (FInherits->GetProperty(Prop))                                              \
      if (const TSVGGraphicElement* p = GetGraphicParent()) return p->Get##Name(); \
    return Field;                                                                  \
  }

// Each generated getter follows the parent chain while its flag is set, so the value comes from
// the nearest ancestor whose flag is clear, or from the topmost graphic element's own field.
SVG_INHERITED_GETTER(TVQGPColor, Color, FColor, ipColor)
SVG_INHERITED_GETTER(TSVGColorInterpolation, ColorInterpolation, FColorInterpolation, ipColorInterpolation)
SVG_INHERITED_GETTER(TSVGColorRendering, ColorRendering, FColorRendering, ipColorRendering)
SVG_INHERITED_GETTER(std::int16_t, Cursor, FCursor, ipCursor)
SVG_INHERITED_GETTER(TSVGFillRule, ClipRule, FClipRule, ipClipRule)
SVG_INHERITED_GETTER(TSVGFillRule, FillRule, FFillRule, ipFillRule)
SVG_INHERITED_GETTER(UString, FilterURI, FFilterURI, ipFilter)
SVG_INHERITED_GETTER(TSVGAlignmentBaseline, AlignmentBaseline, FAlignmentBaseline, ipAlignmentBaseline)
SVG_INHERITED_GETTER(TSVGDominantBaseline, DominantBaseline, FDominantBaseline, ipDominantBaseline)
SVG_INHERITED_GETTER(TSVGDirection, Direction, FDirection, ipDirection)
SVG_INHERITED_GETTER(TSVGGlyphOrientationHorizontal, GlyphOrientationHorizontal, FGlyphOrientationHorizontal,
                     ipGlyphOrientationHorizontal)
SVG_INHERITED_GETTER(TSVGGlyphOrientationVertical, GlyphOrientationVertical, FGlyphOrientationVertical,
                     ipGlyphOrientationVertical)
SVG_INHERITED_GETTER(TSVGWritingMode, WritingMode, FWritingMode, ipWritingMode)
SVG_INHERITED_GETTER(UString, MarkerStartURI, FMarkerStartURI, ipMarkerStart)
SVG_INHERITED_GETTER(UString, MarkerMidURI, FMarkerMidURI, ipMarkerMid)
SVG_INHERITED_GETTER(UString, MarkerEndURI, FMarkerEndURI, ipMarkerEnd)
SVG_INHERITED_GETTER(float, Opacity, FOpacity, ipOpacity)
SVG_INHERITED_GETTER(TSVGPointerEvents, PointerEvents, FPointerEvents, ipPointerEvents)
SVG_INHERITED_GETTER(TSVGShapeRendering, ShapeRendering, FShapeRendering, ipShapeRendering)
SVG_INHERITED_GETTER(TSVGTextAlign, TextAlign, FTextAlign, ipTextAnchor)
SVG_INHERITED_GETTER(TSVGTextRendering, TextRendering, FTextRendering, ipTextRendering)
SVG_INHERITED_GETTER(TSVGVectorEffect, VectorEffect, FVectorEffect, ipVectorEffect)
SVG_INHERITED_GETTER(bool, EnableBackground, FEnableBackground, ipEnableBackground)
SVG_INHERITED_GETTER(bool, Overflow, FOverflow, ipOverflow)

#undef SVG_INHERITED_GETTER

// The common setter rule: store when the value differs from the own field, or when the property is
// inherited and the value differs from the effective one; then the flag is cleared (unless keepFlag).
#define SVG_INHERITED_SETTER(Type, Name, Field, Prop, KeepFlag, Extra)    \
  void TSVGGraphicElement::Set##Name(Type value) {                        \
    const bool inherited = FInherits->GetProperty(Prop);                  \
    if (!(value != Field || (inherited && value != Get##Name()))) return; \
    Field = value;                                                        \
    if (!(KeepFlag)) FInherits->SetProperty(Prop, false);                 \
    Extra;                                                                \
    DoChange(this);                                                       \
  }

SVG_INHERITED_SETTER(TVQGPColor, Color, FColor, ipColor, false, )
SVG_INHERITED_SETTER(TSVGColorInterpolation, ColorInterpolation, FColorInterpolation, ipColorInterpolation, false, )
SVG_INHERITED_SETTER(TSVGColorRendering, ColorRendering, FColorRendering, ipColorRendering, false, )
SVG_INHERITED_SETTER(TSVGFillRule, ClipRule, FClipRule, ipClipRule, false, FClippingChanged = true)
SVG_INHERITED_SETTER(TSVGFillRule, FillRule, FFillRule, ipFillRule, true, )
SVG_INHERITED_SETTER(const UString&, FilterURI, FFilterURI, ipFilter, false, )
SVG_INHERITED_SETTER(TSVGAlignmentBaseline, AlignmentBaseline, FAlignmentBaseline, ipAlignmentBaseline, false, )
SVG_INHERITED_SETTER(TSVGDominantBaseline, DominantBaseline, FDominantBaseline, ipDominantBaseline, false, )
SVG_INHERITED_SETTER(TSVGDirection, Direction, FDirection, ipDirection, false, )
SVG_INHERITED_SETTER(TSVGGlyphOrientationHorizontal, GlyphOrientationHorizontal, FGlyphOrientationHorizontal,
                     ipGlyphOrientationHorizontal, false, )
SVG_INHERITED_SETTER(TSVGGlyphOrientationVertical, GlyphOrientationVertical, FGlyphOrientationVertical,
                     ipGlyphOrientationVertical, false, )
SVG_INHERITED_SETTER(TSVGWritingMode, WritingMode, FWritingMode, ipWritingMode, false, )
SVG_INHERITED_SETTER(const UString&, MarkerStartURI, FMarkerStartURI, ipMarkerStart, false, )
SVG_INHERITED_SETTER(const UString&, MarkerMidURI, FMarkerMidURI, ipMarkerMid, false, )
SVG_INHERITED_SETTER(const UString&, MarkerEndURI, FMarkerEndURI, ipMarkerEnd, false, )
SVG_INHERITED_SETTER(TSVGShapeRendering, ShapeRendering, FShapeRendering, ipShapeRendering, false, )
SVG_INHERITED_SETTER(TSVGTextAlign, TextAlign, FTextAlign, ipTextAnchor, false, )
SVG_INHERITED_SETTER(TSVGTextRendering, TextRendering, FTextRendering, ipTextRendering, false, )
SVG_INHERITED_SETTER(TSVGVectorEffect, VectorEffect, FVectorEffect, ipVectorEffect, true, )
SVG_INHERITED_SETTER(bool, EnableBackground, FEnableBackground, ipEnableBackground, false, )
SVG_INHERITED_SETTER(bool, Overflow, FOverflow, ipOverflow, false, FClippingChanged = true)

#undef SVG_INHERITED_SETTER

void TSVGGraphicElement::SetOpacity(float value) {
  // The value is clamped first: 1.5 is stored as 1. Unlike most setters the inherit flag is left
  // unchanged.
  value = std::clamp(value, 0.0f, 1.0f);
  if (value == FOpacity && !(FInherits->GetProperty(ipOpacity) && value != GetOpacity())) return;
  FOpacity = value;
  DoChange(this);
}

void TSVGGraphicElement::SetCursor(std::int16_t value) {
  // Compares with the effective value, so setting a value equal to the inherited one does nothing
  // and the flag stays set.
  if (value == GetCursor()) return;
  FCursor = value;
  FInherits->SetProperty(ipCursor, false);
  DoChange(this);
}

void TSVGGraphicElement::SetPointerEvents(TSVGPointerEvents value) {
  if (value == GetPointerEvents()) return;
  FPointerEvents = value;
  FInherits->SetProperty(ipPointerEvents, false);
  DoChange(this);
}

void TSVGGraphicElement::SetClipURI(const UString& value) {
  // While the property is inherited even the same value is stored, which clears the flag.
  const bool inherited = FInherits->GetProperty(ipClipPath);
  if (value == FClipURI && !inherited) return;
  FClipURI = value;
  FInherits->SetProperty(ipClipPath, false);
  FClippingChanged = true;
  DoChange(this);
}

bool TSVGGraphicElement::GetVisible() const {
  // A display of none hides the element whatever the inheritance; an inherited visibility asks the
  // parent's GetVisible, so the parent's display counts too.
  if (!FDisplayed) return false;
  if (FInherits->GetProperty(ipVisibility))
    if (const TSVGGraphicElement* p = GetGraphicParent()) return p->GetVisible();
  return FVisible;
}

void TSVGGraphicElement::SetVisible(bool value) {
  // Stores when the own value differs, or when it is inherited and differs from the effective one;
  // either way the flag is cleared.
  if (value == FVisible && !(FInherits->GetProperty(ipVisibility) && value != GetVisible())) return;
  FVisible = value;
  FInherits->SetProperty(ipVisibility, false);
  DoChange(this);
}

TSVGCustomGradient* TSVGGraphicElement::PaintServer(const UString& id) const {
  // An empty id, no owner, no match, a match that is no gradient or a match that is this element
  // all give null; patterns are looked up separately by PatternNamed.
  if (id.empty() || !GetOwner()) return nullptr;
  TSVGElementTable* table = GetOwner()->GetAllItems();
  TSVGElement* found = nullptr;
  if (!table || !table->TryGetValue(id, found)) return nullptr;
  auto* server = dynamic_cast<TSVGCustomGradient*>(found);
  return server == this ? nullptr : server;
}

TSVGElement* TSVGGraphicElement::GetClipURIElement() const {
  // An inherited clip path is the parent's element; otherwise FClipURI is looked up and kept only
  // if it names a clipPath element.
  if (FInherits->GetProperty(ipClipPath))
    if (const TSVGGraphicElement* p = GetGraphicParent()) return p->GetClipURIElement();
  if (FClipURI.empty()) return nullptr;
  // The root document holds the table itself.
  TSVGElementTable* table = GetOwner() ? GetOwner()->GetAllItems() : const_cast<TSVGGraphicElement*>(this)->GetAllItems();
  TSVGElement* found = nullptr;
  if (!table || !table->TryGetValue(FClipURI, found) || !found) return nullptr;
  return found->GetSVGType() == etClipPath ? found : nullptr;
}

float TSVGGraphicElement::GetAbsoluteOpacity() const {
  const TSVGGraphicElement* p = GetGraphicParent();
  // Inside an opacity layer the element's own opacity counts as 1; ancestors multiply in, so 0.5
  // under 0.5 gives 0.25.
  const float own = FInOpacityLayer ? 1 : GetOpacity();
  return p ? own * p->GetAbsoluteOpacity() : own;
}

TSVGStylePropertiesSet* TSVGGraphicElement::GetPreferredStyles() const {
  // Follows the parent while FParentPreferredStyles is set; SetPreferredStyles copies a set in and
  // stops following.
  if (FParentPreferredStyles)
    if (const TSVGGraphicElement* p = GetGraphicParent()) return p->GetPreferredStyles();
  return FPreferredStyles.get();
}

void TSVGGraphicElement::SetPreferredStyles(const TSVGStylePropertiesSet* value) {
  FPreferredStyles->Assign(value);
  FParentPreferredStyles = false;
}

void TSVGGraphicElement::SetMatrix(const TMatrix& value) {
  // Replaces the matrix as given and notifies; SetTransformMatrix parses text into it instead.
  FMatrix = value;
  DoChange(this);
}

// Turns the matrix back into transform text.
UString TSVGGraphicElement::GetTransformMatrix() const { return MatrixToSVGTransform(FMatrix); }

void TSVGGraphicElement::SetTransformMatrix(const UString& value) {
  // The parse goes into a local, so a throw leaves FMatrix untouched and, unlike in
  // ReadAttributes, reaches the caller.
  TMatrix m = IdentityMatrix;
  ParseTransform(value, m);
  FMatrix = m;
  DoChange(this);
}
