/*
 * Keeps one element's CSS property values in a fixed array indexed by the property enum. A
 * parallel Originals flag marks the values the element was given itself rather than inherited. A
 * record is filled from its parent by Inherit, from text by AddPropertyByName and
 * AssignPropertyValue, and by Assign, where the first value for a property wins; Update later
 * refreshes only the slots that are not original. The getters turn stored text or integers into
 * layout values with defaults. The record also carries character set, code page, em and ex sizes
 * and link-state font information, which inheritance passes along.
 */
#include "html/model/styleprops.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl.h"

// Positions must match the property index enum: PropNameToIndex returns a position as the index,
// and the parser reaches the four sides of a box property by adding 0 to 3 to the top side's
// index.
const std::array<const char16_t*, PropIndexCount> CssPropertyNames = {
    u"font-family", u"font-size", u"font-style", u"font-weight", u"text-align", u"text-decoration",
    u"letter-spacing", u"border-style", u"color", u"background-color", u"border-color",
    u"margin-top", u"margin-right", u"margin-bottom", u"margin-left",
    u"padding-top", u"padding-right", u"padding-bottom", u"padding-left",
    u"border-top-width", u"border-right-width", u"border-bottom-width", u"border-left-width",
    u"border-top-color", u"border-right-color", u"border-bottom-color", u"border-left-color",
    u"border-top-style", u"border-right-style", u"border-bottom-style", u"border-left-style",
    u"width", u"height", u"top", u"bottom", u"right", u"left",
    u"visibility", u"line-height", u"background-image", u"background-position", u"background-repeat",
    u"background-attachment", u"vertical-align", u"position", u"z-index", u"list-style-type",
    u"list-style-image", u"float", u"clear", u"text-indent", u"page-break-before", u"page-break-after",
    u"page-break-inside", u"text-transform", u"word-wrap", u"font-variant", u"border-collapse",
    u"overflow", u"display", u"empty-cells"};

// A linear search over exact lower-case names, returning -1 for any unknown name.
int PropNameToIndex(const UString& Name) {
  for (int i = 0; i < PropIndexCount; ++i)
    if (Name == CssPropertyNames[static_cast<std::size_t>(i)]) return i;
  return -1;
}

namespace {

// Each constructed record takes the next value of this counter as its ID.
int gPropertiesCounter = 0;

enum InheritKind { ihCopy, ihUnset, ihOwn };

// MarginTop to LeftPos covers margins, paddings, the four side widths, colors and styles, and
// width through left; a child resets these to UnsetValue. For the own kind the child keeps what it
// already holds, and every other property copies the parent's value.
InheritKind InheritKindOf(int i) {
  if (i >= MarginTop && i <= LeftPos) return ihUnset;
  switch (i) {
    case BorderStyle: case BackgroundColor: case BorderColor: case BackgroundImage:
    case BackgroundPosition: case BackgroundRepeat: case BackgroundAttachment: case Position:
    case Float: case Clear: case PageBreakBefore: case PageBreakAfter: case PageBreakInside:
    case BorderCollapse: case OverFlow: case piDisplay:
      return ihOwn;
    default:
      return ihCopy;
  }
}

// Character sets and their code pages; the last pair (the parser's ISO 8859-2 set) is not
// searched when a measured set is looked up.
constexpr int kCharSetCodePages[20][2] = {
    {0, 1252}, {1, 0},    {2, 0},    {77, 2},    {128, 932}, {129, 949}, {130, 1361},
    {134, 936}, {136, 950}, {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
    {186, 1257}, {204, 1251}, {222, 874}, {238, 1250}, {255, 1}, {31, 28592}};

// The character set a font of the default face gets for a requested set: the default set
// resolves to the system's ANSI set; every other set is available as asked.
TFontCharset MeasuredCharSet(TFontCharset cs) { return cs == DEFAULT_CHARSET ? 0 : cs; }

const UString& TextOf(const TPropValue& v) { return v.Text(); }

}  // namespace

TProperties::TProperties() : TProperties(nullptr) {}

// Box properties start as UnsetValue, which HasBorder and GetVMarginArray treat as not given, and
// z-index starts at 0.
TProperties::TProperties(TPropStack* APropStack) : PropStack(APropStack), ID(gPropertiesCounter++) {
  for (int i = MarginTop; i <= LeftPos; ++i) Props[static_cast<std::size_t>(i)] = TPropValue(UnsetValue);
  Props[ZIndex] = TPropValue(0);
}

TProperties::~TProperties() = default;

// Copies values only; Originals, character set and fonts stay as they were.
void TProperties::Copy(const TProperties& Source) { Props = Source.Props; }

// Takes the values, character set and default font name, and tags the record "default"; Originals
// are not copied.
void TProperties::CopyDefault(const TProperties& Source) {
  Props = Source.Props;
  AssignCharSet(Source.CharSet);
  DefFontname = Source.DefFontname;
  PropTag = u"default";
}

// Copies nothing when the source has no link fonts; otherwise the array is created on first use.
void TProperties::CopyLinkFonts(const TProperties& Source) {
  if (!Source.FIArray) return;
  if (!FIArray) FIArray = std::make_unique<TFontInfoArray>();
  FIArray->Assign(*Source.FIArray);
}

// What arrives depends on the parent's tag. A span passes everything but the border style. A table
// section passes values and Originals alike, so its declarations count as the child's own. Any
// other parent passes values according to InheritKindOf. Fonts, character set, code page, title
// and link state always follow the parent, and ExSize is half of EmSize, so 16 gives 8.
void TProperties::Inherit(const UString& Tag, const TProperties& Source) {
  const UString& parent = Source.PropTag;
  if (parent == u"span") {
    for (int i = 0; i < PropIndexCount; ++i)
      if (i != BorderStyle) Props[static_cast<std::size_t>(i)] = Source.Props[static_cast<std::size_t>(i)];
  } else if (parent == u"thead" || parent == u"tbody" || parent == u"tfoot") {
    Props = Source.Props;
    Originals = Source.Originals;
  } else {
    for (int i = 0; i < PropIndexCount; ++i) {
      switch (InheritKindOf(i)) {
        case ihCopy: Props[static_cast<std::size_t>(i)] = Source.Props[static_cast<std::size_t>(i)]; break;
        case ihUnset: Props[static_cast<std::size_t>(i)] = TPropValue(UnsetValue); break;
        case ihOwn: break;
      }
    }
    // A table under such a parent starts with normal word wrapping instead of its inherited value.
    if (Tag == u"table") Props[WordWrap] = TPropValue(u"normal");
  }
  DefFontname = Source.DefFontname;
  FontBG = Source.FontBG;
  CharSet = Source.CharSet;
  CodePage = Source.CodePage;
  PropTitle = Source.PropTitle;
  InLink = Source.InLink;
  if (InLink) CopyLinkFonts(Source);
  EmSize = Source.EmSize;
  ExSize = EmSize / 2;
}

// Only slots the element did not set itself are taken from Source. The cached font is dropped so
// it is rebuilt from the new values. Link fonts follow Source inside a link; otherwise they are
// discarded, unless this record is itself for the link pseudo-class.
void TProperties::Update(const TProperties& Source, TStyleList* Styles, int I) {
  for (int i = 0; i < PropIndexCount; ++i)
    if (!Originals[static_cast<std::size_t>(i)]) Props[static_cast<std::size_t>(i)] = Source.Props[static_cast<std::size_t>(i)];
  TheFont.reset();
  if (FIArray) {
    if (Source.InLink) {
      CopyLinkFonts(Source);
    } else if (PropPseudo == u"link") {
      // A link of its own keeps its link-state fonts; the cascade computes them.
    } else {
      FIArray.reset();
      InLink = false;
    }
  }
}

// Once Originals is set for an index, later calls for it are ignored, so the value assigned first
// is the one kept. Inside a link, family, size and color are also pushed into every link-state
// font entry.
void TProperties::Assign(const TPropValue& Item, int Index) {
  if (Index < 0 || Index >= PropIndexCount || Originals[static_cast<std::size_t>(Index)]) return;
  Props[static_cast<std::size_t>(Index)] = Item;
  Originals[static_cast<std::size_t>(Index)] = true;
  if (InLink && FIArray) {
    for (ThtFontInfo& f : FIArray->Ar) {
      if (Index == FontFamily)
        f.iName = Item.Text();
      else if (Index == FontSize)
        f.iSize = Item.AsFloat();
      else if (Index == Color)
        f.iColor = Item.AsColor();
    }
  }
}

void TProperties::AddPropertyByName(const UString& PropName, const UString& PropValue) {
  const int index = PropNameToIndex(PropName);
  if (index >= 0) AssignPropertyValue(index, PropValue);
}

// Writes the value without marking it original. Colors are parsed here: an unreadable color
// becomes black, an unreadable background becomes clNone, and unreadable border colors leave the
// old value. Border-style and border-color also set all four sides, and a side style other than
// "none" also becomes the overall border style.
void TProperties::AssignPropertyValue(int Index, const UString& Value) {
  TColor c = 0;
  switch (Index) {
    case BorderStyle:
      Props[BorderStyle] = TPropValue(Value);
      for (int i = BorderTopStyle; i <= BorderLeftStyle; ++i) Props[static_cast<std::size_t>(i)] = TPropValue(Value);
      break;
    case Color:
      Props[Color] = TPropValue::FromColor(ParseCssColor(Value, false, c) ? c : clBlack);
      break;
    case BackgroundColor:
      Props[BackgroundColor] = TPropValue::FromColor(ParseCssColor(Value, false, c) ? c : clNone);
      break;
    case BorderColor:
      if (ParseCssColor(Value, false, c)) {
        Props[BorderColor] = TPropValue::FromColor(c);
        for (int i = BorderTopColor; i <= BorderLeftColor; ++i) Props[static_cast<std::size_t>(i)] = TPropValue::FromColor(c);
      }
      break;
    case BorderTopColor: case BorderRightColor: case BorderBottomColor: case BorderLeftColor:
      if (ParseCssColor(Value, false, c)) Props[static_cast<std::size_t>(Index)] = TPropValue::FromColor(c);
      break;
    case BorderTopStyle: case BorderRightStyle: case BorderBottomStyle: case BorderLeftStyle:
      Props[static_cast<std::size_t>(Index)] = TPropValue(Value);
      if (Value != u"none") Props[BorderStyle] = TPropValue(Value);
      break;
    // Stored as integers, 2 for visible and 1 for hidden, which GetVisibility tests; any other
    // word leaves the old value.
    case Visibility:
      if (Value == u"visible")
        Props[Visibility] = TPropValue(2);
      else if (Value == u"hidden")
        Props[Visibility] = TPropValue(1);
      break;
    case TextTransform:
      // Stored as 1 for uppercase, 2 for lowercase and 0 for anything else; GetTextTransform reads
      // these back.
      Props[TextTransform] = TPropValue(Value == u"uppercase" ? 1 : Value == u"lowercase" ? 2 : 0);
      break;
    case WordWrap:
      // Any word other than break-word is stored as normal.
      Props[WordWrap] = TPropValue(Value == u"break-word" ? Value : UString(u"normal"));
      break;
    case FontVariant:
      if (Value == u"small-caps" || Value == u"normal") Props[FontVariant] = TPropValue(Value);
      break;
    default:
      if (Index >= 0 && Index < PropIndexCount) Props[static_cast<std::size_t>(Index)] = TPropValue(Value);
      break;
  }
}

// Set 31 maps straight to 238 with code page 28592. Any other set stores DEFAULT_CHARSET as asked,
// or else its measured set. The code page comes from the first 19 table pairs, so 204 gives 1251,
// and a set not in the table leaves the code page unchanged. The chosen set is copied into every
// link font entry.
void TProperties::AssignCharSet(TFontCharset CS) {
  if (CS == 31) {
    CharSet = 238;
    CodePage = 28592;
  } else {
    const TFontCharset measured = MeasuredCharSet(CS);
    CharSet = CS == DEFAULT_CHARSET ? DEFAULT_CHARSET : measured;
    for (int i = 0; i < 19; ++i)
      if (kCharSetCodePages[i][0] == measured) {
        CodePage = kCharSetCodePages[i][1];
        break;
      }
  }
  if (FIArray)
    for (ThtFontInfo& f : FIArray->Ar) f.iCharSet = CharSet;
}

void TProperties::AssignUTF8() {
  CodePage = 65001;
  CharSet = 0;
}

// Only a background the element set itself, stored as a parsed color, updates FontBG.
void TProperties::SetFontBG() {
  if (Props[BackgroundColor].IsInteger() && Originals[BackgroundColor]) FontBG = Props[BackgroundColor].AsColor();
}

void TProperties::GetFontInfo(TFontInfoArray& AFI) const {
  if (FIArray) AFI.Assign(*FIArray);
}

// ---- Getters ------------------------------------------------------------------------------

TPropDisplay TProperties::GetDisplay() const {
  // Only text values map to a display type; a missing value or an unknown keyword gives
  // pdUnassigned.
  const UString& s = TextOf(Props[piDisplay]);
  if (!Props[piDisplay].IsText()) return pdUnassigned;
  if (s == u"block") return pdBlock;
  if (s == u"inline") return pdInline;
  if (s == u"inline-block") return pdInlineBlock;
  if (s == u"list-item") return pdListItem;
  if (s == u"run-in") return pdRunIn;
  if (s == u"none") return pdNone;
  return pdUnassigned;
}

// Returns false and leaves Align untouched when float is not left, right or none.
bool TProperties::GetFloat(AlignmentType& Align) const {
  const TPropValue& v = Props[Float];
  if (v.IsTextValue(u"left")) Align = ALeft;
  else if (v.IsTextValue(u"right")) Align = ARight;
  else if (v.IsTextValue(u"none")) Align = ANone;
  else return false;
  return true;
}

// Each read consumes the value, leaving empty text, so a second call returns false.
bool TProperties::GetClear(ClearAttrType& Clr) {
  TPropValue& v = Props[Clear];
  if (!v.IsText()) return false;
  bool result = true;
  const UString s = v.Text();
  if (s == u"left") Clr = clLeft;
  else if (s == u"right") Clr = clRight;
  else if (s == u"both") Clr = clAll;
  else if (s == u"none") Clr = clrNone;
  else result = false;
  v = TPropValue(UString());
  return result;
}

// text-top is treated like top; any other word returns false and leaves Align untouched.
bool TProperties::GetVertAlign(AlignmentType& Align) const {
  const TPropValue& v = Props[VerticalAlign];
  if (!v.IsText()) return false;
  const UString& s = v.Text();
  if (s == u"top" || s == u"text-top") Align = ATop;
  else if (s == u"middle") Align = AMiddle;
  else if (s == u"baseline") Align = ABaseline;
  else if (s == u"bottom") Align = ABottom;
  else if (s == u"sub") Align = ASub;
  else if (s == u"super") Align = ASuper;
  else return false;
  return true;
}

PositionType TProperties::GetPosition() const {
  if (Props[Position].IsTextValue(u"absolute")) return posAbsolute;
  if (Props[Position].IsTextValue(u"relative")) return posRelative;
  return posStatic;
}

VisibilityType TProperties::GetVisibility() const { return Props[Visibility].IsIntValue(1) ? viHidden : viVisible; }

// An integer is used directly; text is converted, with 0 when it is not a number.
int TProperties::GetZIndex() const {
  const TPropValue& v = Props[ZIndex];
  if (v.IsInteger()) return static_cast<int>(v.Int());
  if (v.IsText()) return StrToIntDef(v.Text(), 0);
  return 0;
}

ListBulletType TProperties::GetListStyleType() const {
  return Props[ListStyleType].IsText() ? ListBulletTypeFromString(Props[ListStyleType].Text()) : lbBlank;
}

UString TProperties::GetListStyleImage() const { return ExtractUrl(Props[ListStyleImage]); }

// "none" returns true with an empty Image; a value with no readable address returns false.
bool TProperties::GetBackgroundImage(UString& Image) const {
  const TPropValue& v = Props[BackgroundImage];
  Image.clear();
  if (!v.IsText()) return false;
  if (v.Text() == u"none") return true;
  Image = ExtractUrl(v);
  return !Image.empty();
}

// P[1] holds the horizontal position and P[2] the vertical. Words fill slots in order, but left or
// right always lands in P[1] and top or bottom in P[2]. In "10px left" the first value is copied
// to P[2] when "left" arrives second, and a leading "top" resets the slot so the next word fills
// P[1]. A single word centres the other axis, so "top" gives P[1] centre and P[2] top.
void TProperties::GetBackgroundPos(int AEmSize, int AExSize, PtPositionRec& P) const {
  P[1] = PositionRec{};
  P[2] = PositionRec{};
  const TPropValue& v = Props[BackgroundPosition];
  if (v.IsText()) {
    const UString s = Trim(v.Text());
    UString words[2];
    int count = 1;
    const std::size_t blank = s.find(u' ');
    if (blank == UString::npos) {
      words[0] = s;
    } else {
      words[0] = s.substr(0, blank);
      words[1] = Trim(s.substr(blank + 1));
      count = 2;
    }
    int slot = 1;
    bool vertical = false;  // the last word was "top" or "bottom"
    for (int k = 0; k < count; ++k) {
      const UString& w = words[k];
      PositionRec& cur = P[static_cast<std::size_t>(std::clamp(slot, 1, 2))];
      cur.PosType = pDim;
      vertical = false;
      bool measure = false;
      if (w == u"center") {
        cur.PosType = pCenter;
      } else if (w.find(u'%') != UString::npos) {
        cur.PosType = PPercent;
        measure = true;
      } else if (w == u"left" || w == u"right") {
        if (slot == 2) P[2] = P[1];
        P[1].PosType = w == u"left" ? pLeft : pRight;
      } else if (w == u"top" || w == u"bottom") {
        P[2].PosType = w == u"top" ? pTop : pBottom;
        vertical = true;
        if (k == 0) slot = 0;  // the next word fills slot 1
      } else {
        measure = true;
      }
      if (measure) cur.Value = LengthToPixels(w, false, 100, AEmSize, AExSize, 0);
      ++slot;
    }
    if (count == 1) {
      if (vertical)
        P[1].PosType = pCenter;
      else
        P[2].PosType = pCenter;
    }
  }
  // Both axes repeat by default; repeat-x turns off vertical repetition and repeat-y turns off
  // horizontal.
  P[1].RepeatD = P[2].RepeatD = true;
  const TPropValue& rep = Props[BackgroundRepeat];
  if (rep.IsTextValue(u"no-repeat")) P[1].RepeatD = P[2].RepeatD = false;
  else if (rep.IsTextValue(u"repeat-x")) P[2].RepeatD = false;
  else if (rep.IsTextValue(u"repeat-y")) P[1].RepeatD = false;
  P[1].Fixed = P[2].Fixed = Props[BackgroundAttachment].IsTextValue(u"fixed");
}

// Counts only a color the element set itself and that parsed to a color value; inherited or text
// values give clNone.
TColor TProperties::GetBackgroundColor() const {
  return Props[BackgroundColor].IsInteger() && Originals[BackgroundColor] ? Props[BackgroundColor].AsColor() : clNone;
}

TColor TProperties::GetOriginalForegroundColor() const {
  return Props[Color].IsInteger() && Originals[Color] ? Props[Color].AsColor() : clNone;
}

BorderStyleType TProperties::GetBorderStyle() const {
  return Props[BorderStyle].IsText() ? BorderStyleFromString(Props[BorderStyle].Text()) : bssNone;
}

bool TProperties::BorderStyleNotBlank() const { return Props[BorderStyle].IsText(); }

// True as soon as one side width holds anything other than unassigned or UnsetValue, so a width
// given as "0" still counts.
bool TProperties::HasBorder() const {
  for (int i = BorderTopWidth; i <= BorderLeftWidth; ++i) {
    const TPropValue& v = Props[static_cast<std::size_t>(i)];
    if (!v.IsUnassigned() && !v.IsIntValue(UnsetValue)) return true;
  }
  return false;
}

bool TProperties::Collapse() const { return Props[BorderCollapse].IsTextValue(u"collapse"); }
bool TProperties::ShowEmptyCells() const { return Props[piEmptyCells].IsTextValue(u"show"); }
bool TProperties::IsOverflowHidden() const { return Props[OverFlow].IsTextValue(u"hidden"); }

void TProperties::GetPageBreaks(bool& Before, bool& After, bool& Intact) const {
  Before = Props[PageBreakBefore].IsTextValue(u"always");
  After = Props[PageBreakAfter].IsTextValue(u"always");
  Intact = Props[PageBreakInside].IsTextValue(u"avoid");
}

// An integer outside txNone..txCaps falls back to txNone.
TextTransformType TProperties::GetTextTransform() const {
  if (!Props[TextTransform].IsInteger()) return txNone;
  const auto v = Props[TextTransform].Int();
  return v >= txNone && v <= txCaps ? static_cast<TextTransformType>(v) : txNone;
}

UString TProperties::GetFontVariant() const {
  return Props[FontVariant].IsText() ? Props[FontVariant].Text() : UString(u"normal");
}

// A bare number scales NewHeight: "1.5" with 20 gives 30, or -1 when the product does not fit an
// int. Anything else is a length measured against EmSize, and the result is -1 when no line height
// is set.
int TProperties::GetLineHeight(int NewHeight) const {
  const TPropValue& v = Props[LineHeight];
  if (!v.IsText()) return -1;
  Extended number = 0;
  UString unit;
  if (SplitNumberAndUnit(v.Text(), number, unit) && unit.empty()) {
    const Extended h = NewHeight * number;
    return std::fabs(h) < 2147483647.0L ? static_cast<int>(Round(h)) : -1;
  }
  return LengthToPixels(v.Text(), true, EmSize, EmSize, ExSize, -1);
}

// A percentage sets PC and returns its number measured against 100; other lengths are measured
// against the em size.
int TProperties::GetTextIndent(bool& PC) const {
  PC = false;
  const TPropValue& v = Props[TextIndent];
  if (!v.IsText()) return 0;
  if (v.Text().find(u'%') != UString::npos) {
    PC = true;
    return LengthToPixels(v.Text(), true, 100, 0, 0, 0);
  }
  return LengthToPixels(v.Text(), false, 0, EmSize, EmSize, 0);
}

// Copies BackgroundColor through LeftPos into the same indices of MArray. A side border style
// given as text becomes its BorderStyleType number, an integer other than UnsetValue is kept, and
// anything else clears the slot.
void TProperties::GetVMarginArray(TVMarginArray& MArray) const {
  for (int i = BackgroundColor; i <= LeftPos; ++i) {
    const TPropValue& v = Props[static_cast<std::size_t>(i)];
    if (i >= BorderTopStyle && i <= BorderLeftStyle) {
      if (v.IsText())
        MArray[i] = TPropValue(static_cast<int>(BorderStyleFromString(v.Text())));
      else if (v.IsInteger() && v.Int() != UnsetValue)
        MArray[i] = v;
      else
        MArray[i].Clear();
    } else {
      MArray[i] = v;
    }
  }
}
