// The outward side of a graphic element's presentation properties: writing them back as
// presentation attributes or "style" entries, copying them from another element, and exporting
// them into a style.
#include <cmath>

#include "platform/rtl.h"
#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvggraphic.h"
#include "svg/document/vqsvgutils.h"
#include "svg/document/vqsvgxmlutils.h"

namespace {

// Single-bit masks for a TFontStyles set: each shifts 1 to the enum's position, so `style &
// kItalicStyle` is non-zero exactly when italic is in the set.
constexpr TFontStyles kItalicStyle = 1 << fsItalic;
constexpr TFontStyles kUnderlineStyle = 1 << fsUnderline;
constexpr TFontStyles kStrikeOutStyle = 1 << fsStrikeOut;

template <std::size_t N>
UString Keyword(const std::array<SVGText, N>& names, int index) {
  // An index outside the table, such as -1 or N, gives an empty string instead of reading past the
  // array.
  if (index < 0 || static_cast<std::size_t>(index) >= N) return UString();
  return UString(names[static_cast<std::size_t>(index)]);
}

UString FormatNumber(const UString& format, float value) {
  // Every number written from this file goes through the settings returned by
  // GraphicsFormatSettings, with the format string chosen by the caller.
  return FormatFloat(format, value, GraphicsFormatSettings());
}

// The number format of the element's owner document ("0.###" without one).
UString NumberFormatOf(const TSVGElement* element) {
  // The owner is tried first; an element with no document owner that is itself a document uses its
  // own format.
  if (const auto* doc = dynamic_cast<const TSVGDocument*>(element->GetOwner())) return doc->GetFormatStr();
  if (const auto* doc = dynamic_cast<const TSVGDocument*>(element)) return doc->GetFormatStr();
  return u"0.###";
}

// A length with its unit; a pixel value is divided back into its preferred unit.
UString PixelsInUnit(float pixels, TSVGUnit unit, const TSVGUnitFactors& factors, const UString& format) {
  // Pixels, percent, no unit and a zero factor, which would divide by zero, all keep the bare
  // pixel number. Otherwise the pixels are divided back, e.g. 24 px in a unit whose factor is 1.5
  // is written as 16 of that unit.
  if (unit == suNone || unit == suPixels || unit == suPercent || !(factors[unit] != 0))
    return FormatNumber(format, pixels);
  return FormatSVGLength(unit, format, pixels / factors[unit]);
}

UString SpacingText(const TSVGStylePropertyAutoLength* length, const UString& format) {
  // Spacing is written as a plain length value with scale 1 and offset 0; callers skip automatic
  // values before calling.
  return FormatSVGLengthValue(length, format, 1, 0);
}

UString BaselineShiftText(const TSVGBaselineShiftLength* length, const UString& format) {
  const TSVGBaselineShift shift = length->GetShift();
  // Only the percentage and length shifts carry a number; every other shift is a keyword taken
  // from the names table at the shift's index.
  if (shift == bsPercentage || shift == bsLength) return FormatSVGLengthValue(length, format, 1, 0);
  return Keyword(SVGBaselineShiftNames, shift);
}

UString TextDecorationText(const TSVGFont* font) {
  const TFontStyles style = font->GetStyle();
  const TExtendedFontStyles extended = font->GetExtendStyles();
  // Only one decoration is produced, tested in this order: underline, line-through, overline,
  // blink. A font that is both underlined and overlined writes "underline".
  if (style & kUnderlineStyle) return u"underline";
  if (style & kStrikeOutStyle) return u"line-through";
  if (extended & (1 << fsOverline)) return u"overline";
  if (extended & (1 << fsBlink)) return u"blink";
  return u"none";
}

UString ClipText(const TRectF& offsets, const UString& format) {
  // All four offsets zero means no clip. Otherwise the CSS rect order top, right, bottom, left is
  // used, not the field order of TRectF.
  if (offsets.Left == 0 && offsets.Top == 0 && offsets.Right == 0 && offsets.Bottom == 0) return u"auto";
  return u"rect(" + FormatNumber(format, offsets.Top) + u" " + FormatNumber(format, offsets.Right) + u" " +
         FormatNumber(format, offsets.Bottom) + u" " + FormatNumber(format, offsets.Left) + u")";
}

// Writes the properties of one element in the writer's order, each through WriteStyleProperty.
class TPresentationWriter {
 public:
  TPresentationWriter(TSVGGraphicElement* element, TSVGXMLNode* node)
      : FElement(element), FNode(node), FPreferred(element->GetPreferredStyles()->GetValue()) {}

  // Offers the property when its text differs from the initial one, or when writing it keeps
  // the element from taking a value it did not have.
  void Put(TSVGStyleProperty p, const UString& value) {
    // A property is skipped only when both hold: its text equals the initial value and writing it
    // would stop no inheritance.
    if (!FElement->DiffersFromInitialValue(p, value) && !StopsInheritance(p)) return;
    Write(p, value);
  }
  // Offers the property whatever its text.
  void Write(TSVGStyleProperty p, const UString& value) {
    // The initial text, whether the property prefers a "style" entry and whether it is flagged
    // inherited are handed to WriteStyleProperty, which decides the final form.
    WriteStyleProperty(FNode, p, value, UString(SVGStylePropertyInitialValues[p]), FPreferred.test(p),
                       FElement->IsStylePropertyInherited(p), true);
  }

 private:
  // An own value of a default-inheriting property stops the inheritance even when it is the
  // initial one; "inherit" of any other property takes the parent's value.
  bool StopsInheritance(TSVGStyleProperty p) const {
    const bool flagged = FElement->IsStylePropertyInherited(p);
    // A default-inheriting property with an own value under a graphic parent must be written even
    // at its initial value, or a reader would take the parent's value. A root element has no
    // parent to inherit from, so nothing is written for it.
    if (InheritedStyleProperties.test(p)) return !flagged && FElement->GetGraphicParent();
    // For a property that does not inherit by default, the inherited flag is what must reach the
    // output, so that a reader takes the parent's value.
    return flagged;
  }
  TSVGGraphicElement* FElement;
  TSVGXMLNode* FNode;
  TSVGStyleProperties FPreferred;
};

}  // namespace

// ---- writing -------------------------------------------------------------------------------------------

bool TSVGGraphicElement::DiffersFromInitialValue(TSVGStyleProperty property, const UString& text) const {
  // The comparison is on the text, so "1" and "1.0" count as different.
  return text != UString(SVGStylePropertyInitialValues[property]);
}

void TSVGGraphicElement::WritePaintProperty(TSVGXMLNode* node, TSVGStyleProperty property, const UString& id,
                                            TVQGPColor color, TVQGPBrushKind kind) {
  // The brush kind bkNone writes "none" even when a URI is set; otherwise a URI takes precedence
  // over the colour.
  UString value;
  if (kind == bkNone)
    value = u"none";
  else if (!id.empty())
    value = u"url(#" + id + u")";
  else
    value = ColorToSVGText(color);
  // This goes straight to WriteStyleProperty, so fill and stroke are offered even at their initial
  // values, unlike the properties that pass through Put.
  WriteStyleProperty(node, property, value, UString(SVGStylePropertyInitialValues[property]),
                     GetPreferredStyles()->GetProperty(property), FInherits->GetProperty(property), true);
}

void TSVGGraphicElement::WriteAttributes(TSVGXMLNode* node) {
  // The base attributes are written first. The presentation properties then follow in the fixed
  // order below, and that order is the order in which they appear in the output.
  TSVGElement::WriteAttributes(node);
  const UString fmt = NumberFormatOf(this);
  // The format and unit factors are looked up once and shared by every length written below.
  const TSVGUnitFactors factors = GetUnitFactors();
  TPresentationWriter w(this, node);

  // Display follows the display property and visibility the visibility property: an element
  // hidden by visibility keeps drawing its visible children, one not displayed draws nothing.
  w.Put(ipVisibility, FVisible ? u"visible" : u"hidden");
  w.Put(ipDisplay, FDisplayed ? u"inline" : u"none");
  w.Put(ipAlignmentBaseline, Keyword(SVGAlignmentBaselineNames, FAlignmentBaseline));
  w.Put(ipBaselineShift, BaselineShiftText(FBaselineShift.get(), fmt));
  w.Put(ipDominantBaseline, Keyword(SVGDominantBaselineNames, FDominantBaseline));
  // The boolean picks entry 0 or 1 of the keyword table.
  w.Put(ipEnableBackground, Keyword(SVGEnableBackgroundNames, FEnableBackground ? 1 : 0));
  // References are written as url(#id), which every reader of SVG understands.
  if (!FFilterURI.empty()) w.Put(ipFilter, u"url(#" + FFilterURI + u")");
  w.Put(ipColorInterpolation, Keyword(SVGColorInterpolationNames, FColorInterpolation));
  w.Put(ipColorRendering, Keyword(SVGColorRenderingNames, FColorRendering));
  w.Put(ipShapeRendering, Keyword(SVGShapeRenderingNames, FShapeRendering));
  w.Put(ipTextRendering, Keyword(SVGTextRenderingNames, FTextRendering));
  // Automatic spacing is never written; only an explicit length reaches Put.
  if (!FKerning->GetAutomatic()) w.Put(ipKerning, SpacingText(FKerning.get(), fmt));
  if (!FLetterSpacing->GetAutomatic()) w.Put(ipLetterSpacing, SpacingText(FLetterSpacing.get(), fmt));
  if (!FWordSpacing->GetAutomatic()) w.Put(ipWordSpacing, SpacingText(FWordSpacing.get(), fmt));
  w.Put(ipWritingMode, Keyword(SVGWritingModeNames, FWritingMode));
  w.Put(ipGlyphOrientationHorizontal, Keyword(SVGGlyphOrientationHorizontalNames, FGlyphOrientationHorizontal));
  w.Put(ipGlyphOrientationVertical, Keyword(SVGGlyphOrientationVerticalNames, FGlyphOrientationVertical));
  w.Put(ipDirection, Keyword(SVGDirectionNames, FDirection));

  WritePaintProperty(node, ipFill, FBrush->GetURI(), FBrush->GetColor(), FBrush->GetKind());
  WritePaintProperty(node, ipStroke, FPen->GetURI(), FPen->GetColor(), FPen->GetKind());
  w.Put(ipFillOpacity, FormatNumber(fmt, FBrush->GetOpacity()));
  w.Put(ipFillRule, Keyword(SVGFillRuleNames, FFillRule));
  w.Put(ipStrokeLinecap, LineCapToText(FPen->GetEndCap()));
  w.Put(ipStrokeMiterLimit, FormatNumber(fmt, FPen->GetMiterLimit()));
  w.Put(ipStrokeDashOffset, FormatSVGLengthValue(FPen->GetSVGDashOffset(), fmt, 1, 0));
  w.Put(ipStrokeDasharray, FPen->GetDashArray());
  // The join text is filled through an out parameter and starts as "miter".
  UString join = u"miter";
  LineJoinToText(FPen->GetJoin(), join);
  w.Put(ipStrokeLineJoin, join);
  // The stroke width is written in the pen's preferred unit. For the unit handling, see
  // PixelsInUnit.
  w.Put(ipStrokeWidth, PixelsInUnit(FPen->GetThickness(), FPen->GetThicknessPreferredUnit(), factors, fmt));
  w.Put(ipStrokeOpacity, FormatNumber(fmt, FPen->GetOpacity()));
  w.Put(ipVectorEffect, Keyword(SVGVectorEffectNames, FVectorEffect));
  w.Put(ipOpacity, FormatNumber(fmt, FOpacity));

  w.Put(ipFontFamily, FFont->GetName());
  w.Put(ipFontSize, PixelsInUnit(FFont->GetSize(), FFont->GetSizePreferredUnit(), factors, fmt));
  w.Put(ipFontStyle, (FFont->GetStyle() & kItalicStyle) ? u"italic" : u"normal");
  w.Put(ipFontWeight, Keyword(SVGFontWeightNames, FFont->GetWeight()));
  w.Put(ipFontVariant, Keyword(SVGFontVariantNames, FFont->GetFontVariant()));
  w.Put(ipTextAnchor, Keyword(SVGTextAnchorNames, TextAlignToAnchorIndex(FTextAlign)));
  w.Put(ipTextDecoration, TextDecorationText(FFont.get()));

  w.Put(ipCursor, Keyword(SVGCursorNames, CursorToCursorIndex(FCursor)));
  w.Put(ipPointerEvents, Keyword(SVGPointerEventsNames, FPointerEvents));
  // A clip path is written only while its id names an element of the document.
  TSVGElement* clip = nullptr;
  // Each link of the lookup is checked for null. An id that is not found, or that maps to a null
  // element, writes no clip-path.
  if (!FClipURI.empty() && GetOwner() && GetOwner()->GetAllItems() &&
      GetOwner()->GetAllItems()->TryGetValue(FClipURI, clip) && clip)
    w.Put(ipClipPath, u"url(#" + FClipURI + u")");
  w.Put(ipClipRule, Keyword(SVGFillRuleNames, FClipRule));
  w.Put(ipClip, ClipText(FClipRect, fmt));
  w.Put(ipOverflow, Keyword(SVGOverflowNames, FOverflow ? 1 : 0));
  if (!FMarkerStartURI.empty()) w.Put(ipMarkerStart, u"url(#" + FMarkerStartURI + u")");
  if (!FMarkerMidURI.empty()) w.Put(ipMarkerMid, u"url(#" + FMarkerMidURI + u")");
  if (!FMarkerEndURI.empty()) w.Put(ipMarkerEnd, u"url(#" + FMarkerEndURI + u")");

  // A matrix within 0.00001 of identity writes no transform attribute.
  if (!MatrixEqual(FMatrix, IdentityMatrix, 0.00001f)) WriteAttribute(node, u"transform", GetTransformMatrix());
}

// ---- copying -------------------------------------------------------------------------------------------

void TSVGGraphicElement::AssignProperties(const TSVGElement* source) {
  // A source that is not a graphic element skips straight to the base assignment at the end.
  const auto* src = dynamic_cast<const TSVGGraphicElement*>(source);
  if (src) {
    // The resolved pen, brush and font getters are called on a non-const pointer, which is why
    // constness is cast away.
    auto* s = const_cast<TSVGGraphicElement*>(src);
    // The effective values of the properties, taken through their accessors.
    FColor = src->GetColor();
    FColorInterpolation = src->GetColorInterpolation();
    FColorRendering = src->GetColorRendering();
    FCursor = src->GetCursor();
    FClipRule = src->GetClipRule();
    FFillRule = src->GetFillRule();
    FFilterURI = src->GetFilterURI();
    FAlignmentBaseline = src->GetAlignmentBaseline();
    FDominantBaseline = src->GetDominantBaseline();
    FDirection = src->GetDirection();
    FGlyphOrientationHorizontal = src->GetGlyphOrientationHorizontal();
    FGlyphOrientationVertical = src->GetGlyphOrientationVertical();
    FWritingMode = src->GetWritingMode();
    FMarkerStartURI = src->GetMarkerStartURI();
    FMarkerMidURI = src->GetMarkerMidURI();
    FMarkerEndURI = src->GetMarkerEndURI();
    FOpacity = src->GetOpacity();
    // The opacity unit and the visible and displayed flags are read from the fields, not through
    // accessors.
    FOpacityPreferredUnit = src->FOpacityPreferredUnit;
    FPointerEvents = src->GetPointerEvents();
    FShapeRendering = src->GetShapeRendering();
    FTextAlign = src->GetTextAlign();
    FTextRendering = src->GetTextRendering();
    FVectorEffect = src->GetVectorEffect();
    FEnableBackground = src->GetEnableBackground();
    FOverflow = src->GetOverflow();
    FVisible = src->FVisible;
    FDisplayed = src->FDisplayed;
    // Own values.
    FStyle->Assign(src->FStyle.get());
    FStyleAttributeText = src->FStyleAttributeText;
    FXMLAttributes = src->FXMLAttributes;
    FMatrix = src->FMatrix;
    FClipURI = src->FClipURI;
    FClipRect = src->FClipRect;
    FX->Assign(src->FX.get());
    FY->Assign(src->FY.get());
    FWidth->Assign(src->FWidth.get());
    FHeight->Assign(src->FHeight.get());
    FBaselineShift->Assign(src->FBaselineShift.get());
    FLetterSpacing->Assign(src->FLetterSpacing.get());
    FKerning->Assign(src->FKerning.get());
    FWordSpacing->Assign(src->FWordSpacing.get());
    FBackgroundRect->SetBoundsRect(src->FBackgroundRect->GetBoundsRect());
    FParentPreferredStyles = src->FParentPreferredStyles;
    FPreferredStyles->Assign(src->GetPreferredStyles());
    // The pen and brush are copied from the source's resolved objects, not from its own fields.
    FPen->Assign(s->GetResolvedPen());
    FFont->Assign(s->GetFont());
    FBrush->Assign(s->GetResolvedBrush());
    // After the lengths, whose assignment writes their own flags.
    FInherits->Assign(src->FInherits.get());
    // The clip path and shape are dropped, and the paint and clipping caches are marked changed,
    // so the next use rebuilds them from the copied properties.
    FClipPath = nullptr;
    FShape->Clear();
    MarkPaints();
    FClippingChanged = FShapeCacheChanged = true;
  }
  // The base class assignment runs last, after every graphic property has been copied.
  TSVGElement::AssignProperties(source);
}

// ---- export into a style -------------------------------------------------------------------------------

void TSVGGraphicElement::AssignTo(TObject* dest) const {
  // A destination that is not a style is handed to the base class.
  auto* style = dynamic_cast<TSVGStyle*>(dest);
  if (!style) {
    TSVGElement::AssignTo(dest);
    return;
  }
  auto* self = const_cast<TSVGGraphicElement*>(this);
  const TSVGBrush* brush = self->GetResolvedBrush();
  const TSVGPen* pen = self->GetResolvedPen();
  const TSVGFont* font = self->GetFont();
  // A fixed format is used here, not the document's format that WriteAttributes uses.
  const UString fmt = u"0.###";
  auto set = [&](TSVGStyleProperty p, const UString& value) {
    // Properties flagged inherited are skipped, so the style receives only this element's own
    // values.
    if (!FInherits->GetProperty(p)) style->SetStyleProp(p, value);
  };
  auto number = [&](float v) { return FormatNumber(fmt, v); };
  auto url = [](const UString& id) { return u"url(#" + id + u")"; };
  // An automatic length writes the keyword given by the caller; any other length writes its pixel
  // number.
  auto spacing = [&](TSVGStyleProperty p, const TSVGStylePropertyAutoLength* l, const UString& automatic) {
    set(p, l->GetAutomatic() ? automatic : number(l->GetPixels()));
  };

  set(ipAlignmentBaseline, Keyword(SVGAlignmentBaselineNames, GetAlignmentBaseline()));
  set(ipDominantBaseline, Keyword(SVGDominantBaselineNames, GetDominantBaseline()));
  set(ipColorInterpolation, Keyword(SVGColorInterpolationNames, GetColorInterpolation()));
  set(ipColorRendering, Keyword(SVGColorRenderingNames, GetColorRendering()));
  set(ipDirection, Keyword(SVGDirectionNames, GetDirection()));
  set(ipPointerEvents, Keyword(SVGPointerEventsNames, GetPointerEvents()));
  set(ipShapeRendering, Keyword(SVGShapeRenderingNames, GetShapeRendering()));
  set(ipFontVariant, Keyword(SVGFontVariantNames, font->GetFontVariant()));
  set(ipFontWeight, Keyword(SVGFontWeightNames, font->GetWeight()));
  set(ipWritingMode, Keyword(SVGWritingModeNames, GetWritingMode()));
  set(ipGlyphOrientationHorizontal, Keyword(SVGGlyphOrientationHorizontalNames, GetGlyphOrientationHorizontal()));
  set(ipGlyphOrientationVertical, Keyword(SVGGlyphOrientationVerticalNames, GetGlyphOrientationVertical()));
  switch (FBaselineShift->GetShift()) {
    case bsPercentage:
      set(ipBaselineShift, number(FBaselineShift->GetRaw() * 100) + u"%");
      break;
    case bsLength:
      set(ipBaselineShift, number(FBaselineShift->GetPixels()));
      break;
    default:
      set(ipBaselineShift, Keyword(SVGBaselineShiftNames, FBaselineShift->GetShift()));
  }
  const TRectF clip = GetClipRectOffsets();
  set(ipClip, u"rect(" + number(clip.Top) + u" " + number(clip.Right) + u" " + number(clip.Bottom) + u" " +
                  number(clip.Left) + u")");
  // A clip URI is exported whenever it is non-empty; no lookup in the document is done here,
  // unlike WriteAttributes.
  if (!GetClipURI().empty()) set(ipClipPath, url(GetClipURI()));
  set(ipClipRule, Keyword(SVGFillRuleNames, GetClipRule()));
  set(ipFillRule, Keyword(SVGFillRuleNames, GetFillRule()));
  set(ipColor, ColorToSVGText(brush->GetColor()));
  set(ipCursor, Keyword(SVGCursorNames, CursorToCursorIndex(GetCursor())));
  set(ipDisplay, FDisplayed ? u"inline" : u"none");
  set(ipOverflow, GetOverflow() ? u"visible" : u"hidden");
  set(ipEnableBackground, GetEnableBackground() ? u"new" : u"accumulate");
  set(ipFill, brush->GetURI().empty() ? ColorToSVGText(brush->GetColor()) : url(brush->GetURI()));
  set(ipStroke, pen->GetURI().empty() ? ColorToSVGText(pen->GetColor()) : url(pen->GetURI()));
  set(ipFillOpacity, number(brush->GetOpacity()));
  set(ipStrokeOpacity, number(pen->GetOpacity()));
  set(ipStrokeDashOffset, number(pen->GetSVGDashOffset()->GetPixels()));
  set(ipStrokeMiterLimit, number(pen->GetMiterLimit()));
  set(ipStrokeWidth, pen->GetThicknessIsPercent() ? number(pen->GetThickness()) + u"%" : number(pen->GetThickness()));
  if (!GetFilterURI().empty()) set(ipFilter, url(GetFilterURI()));
  if (!GetMarkerStartURI().empty()) set(ipMarkerStart, url(GetMarkerStartURI()));
  if (!GetMarkerMidURI().empty()) set(ipMarkerMid, url(GetMarkerMidURI()));
  if (!GetMarkerEndURI().empty()) set(ipMarkerEnd, url(GetMarkerEndURI()));
  set(ipFontFamily, font->FamiliesToString());
  set(ipFontSize, [&] {
    const float size = font->GetSize();
    const int keyword = FontSizeToKeyword(size);
    if (keyword > 0) return Keyword(SVGFontSizeNames, keyword);
    if (const TSVGGraphicElement* parent = GetGraphicParent()) {
      const float parentSize = const_cast<TSVGGraphicElement*>(parent)->GetFont()->GetSize();
      if (size == parentSize * 1.2f) return UString(u"larger");
      if (size == parentSize / 1.2f) return UString(u"smaller");
    }
    return number(size);
  }());
  // Only italic is exported; a normal style sets nothing.
  if (font->GetStyle() & kItalicStyle) set(ipFontStyle, u"italic");
  spacing(ipKerning, FKerning.get(), u"auto");
  spacing(ipLetterSpacing, FLetterSpacing.get(), u"normal");
  spacing(ipWordSpacing, FWordSpacing.get(), u"normal");
  // Opacity is exported only when the fill and stroke opacities are equal, e.g. 0.5 and 0.5 gives
  // "0.5", while 0.5 and 1 sets nothing.
  if (brush->GetOpacity() == pen->GetOpacity()) set(ipOpacity, number(brush->GetOpacity()));
  if (pen->GetDash() == sdCustom) {
    UString dashes;
    // The qualified call reaches the numeric dash array of TVQGPPen rather than the text form used
    // by WriteAttributes. The values are joined by commas, e.g. {4, 2} gives "4,2".
    for (float v : pen->TVQGPPen::GetDashArray()) dashes += (dashes.empty() ? u"" : u",") + number(v);
    set(ipStrokeDasharray, dashes);
  }
  set(ipStrokeLinecap, LineCapToText(pen->GetEndCap()));
  UString join = u"miter";
  LineJoinToText(pen->GetJoin(), join);
  set(ipStrokeLineJoin, join);
  set(ipTextAnchor, Keyword(SVGTextAnchorNames, TextAlignToAnchorIndex(GetTextAlign())));
  // The order here is overline, blink, underline, line-through, which is the reverse of
  // TextDecorationText, and "none" is never set.
  if (font->GetExtendStyles() & (1 << fsOverline))
    set(ipTextDecoration, u"overline");
  else if (font->GetExtendStyles() & (1 << fsBlink))
    set(ipTextDecoration, u"blink");
  else if (font->GetStyle() & kUnderlineStyle)
    set(ipTextDecoration, u"underline");
  else if (font->GetStyle() & kStrikeOutStyle)
    set(ipTextDecoration, u"line-through");
}
