// The value layer of the style model: the variant kept per CSS property, the property
// indices, the enumerations layout reads, colour parsing (names, system colours, "#rgb",
// rgb()), lengths with units in pixels and the conversion of an element's box properties
// into integer arrays.
#pragma once

#include <array>
#include <cstdint>
#include <variant>

#include "platform/ustring.h"

// 0x00BBGGRR; 0xFF0000nn is system colour nn; clNone (0x1FFFFFFF) is no colour.
using TColor = std::uint32_t;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBlack = 0x00000000;

// Sentinels kept in integer style values; never lengths.
constexpr int UnsetValue = -12345678;
constexpr int AutoValue = -12348765;
constexpr int ParagraphMarginValue = -12348766;

// One property value: unassigned, integer, floating point or text. Colours are kept as
// their 32-bit pattern in a signed integer, as the style values have always held them.
class TPropValue {
 public:
  TPropValue() = default;
  TPropValue(int v) : v_(static_cast<std::int64_t>(v)) {}
  TPropValue(std::int64_t v) : v_(v) {}
  TPropValue(double v) : v_(v) {}
  TPropValue(const UString& v) : v_(v) {}
  TPropValue(const char16_t* v) : v_(UString(v)) {}
  static TPropValue FromColor(TColor c) { return TPropValue(static_cast<int>(static_cast<std::int32_t>(c))); }

  bool IsUnassigned() const { return std::holds_alternative<std::monostate>(v_); }
  bool IsInteger() const { return std::holds_alternative<std::int64_t>(v_); }
  bool IsFloat() const { return std::holds_alternative<double>(v_); }
  bool IsNumeric() const { return IsInteger() || IsFloat(); }
  bool IsText() const { return std::holds_alternative<UString>(v_); }
  // The integer (0 when the value is no integer).
  std::int64_t Int() const { return IsInteger() ? std::get<std::int64_t>(v_) : 0; }
  // The text (empty when the value is no text).
  const UString& Text() const;
  // Conversions as a variant does them: a float rounds, a text converts (0 when it cannot),
  // unassigned gives 0.
  int AsInteger() const;
  double AsFloat() const;
  TColor AsColor() const { return static_cast<TColor>(static_cast<std::int32_t>(AsInteger())); }
  bool IsIntValue(int v) const { return IsInteger() && Int() == v; }
  bool IsTextValue(const UString& s) const { return IsText() && Text() == s; }
  void Clear() { v_ = std::monostate{}; }

  bool operator==(const TPropValue& o) const { return v_ == o.v_; }

 private:
  std::variant<std::monostate, std::int64_t, double, UString> v_;
};

enum PropIndices {
  FontFamily, FontSize, FontStyle, FontWeight, TextAlign, TextDecoration, LetterSpacing,
  BorderStyle, Color, BackgroundColor, BorderColor,
  MarginTop, MarginRight, MarginBottom, MarginLeft,
  PaddingTop, PaddingRight, PaddingBottom, PaddingLeft,
  BorderTopWidth, BorderRightWidth, BorderBottomWidth, BorderLeftWidth,
  BorderTopColor, BorderRightColor, BorderBottomColor, BorderLeftColor,
  BorderTopStyle, BorderRightStyle, BorderBottomStyle, BorderLeftStyle,
  Width, Height, TopPos, BottomPos, RightPos, LeftPos,
  Visibility, LineHeight, BackgroundImage, BackgroundPosition, BackgroundRepeat,
  BackgroundAttachment, VerticalAlign, Position, ZIndex, ListStyleType, ListStyleImage,
  Float, Clear, TextIndent, PageBreakBefore, PageBreakAfter, PageBreakInside, TextTransform,
  WordWrap, FontVariant, BorderCollapse, OverFlow, piDisplay, piEmptyCells
};
constexpr int PropIndexCount = 61;

// The box range of the properties: BackgroundColor .. LeftPos, indexed by PropIndices.
template <class T>
struct TBoxArray {
  static constexpr int First = BackgroundColor;
  static constexpr int Last = LeftPos;
  std::array<T, Last - First + 1> Items{};
  T& operator[](int I) { return Items[static_cast<std::size_t>(I - First)]; }
  const T& operator[](int I) const { return Items[static_cast<std::size_t>(I - First)]; }
};
using TVMarginArray = TBoxArray<TPropValue>;
using TMarginArray = TBoxArray<int>;

enum TPropDisplay { pdUnassigned, pdBlock, pdInline, pdInlineBlock, pdListItem, pdRunIn, pdNone };
enum AlignmentType { ANone, ATop, AMiddle, ABaseline, ABottom, ALeft, ARight, AJustify, ASub, ASuper };
enum ClearAttrType { clrNone, clLeft, clRight, clAll };
enum PositionType { posStatic, posAbsolute, posRelative };
enum VisibilityType { viInherit, viHidden, viVisible };
enum TextTransformType { txNone, txUpper, txLower, txCaps };
enum BorderStyleType { bssNone, bssSolid, bssInset, bssOutset, bssGroove, bssRidge, bssDashed, bssDotted, bssDouble };
enum ListBulletType {
  lbBlank, lbCircle, lbDecimal, lbDisc, lbLowerAlpha, lbLowerRoman, lbNone, lbSquare, lbUpperAlpha, lbUpperRoman
};

enum TPositionType { pTop, pCenter, pBottom, pLeft, pRight, PPercent, pDim };
struct PositionRec {
  TPositionType PosType = pDim;
  int Value = 0;
  bool RepeatD = false;
  bool Fixed = false;
};
// Entry 1 horizontal, entry 2 vertical (index 0 unused).
using PtPositionRec = std::array<PositionRec, 3>;

// The screen's logical pixels per inch (96 without a GUI application).
int StylePixelsPerInch();

// Colour from a CSS or attribute text: names (case ignored), system colours, "#rgb",
// "#rrggbb" (the "#" may be missing unless NeedPound), rgb(). A hexadecimal colour carries
// PaletteColorFlag. Repeated texts are answered from a one-entry cache.
bool ParseCssColor(const UString& S, bool NeedPound, TColor& Color);
// The text after "rgb": "(r, g, b)" with integers or percentages.
bool ParseRgbFunction(const UString& S, TColor& Color);
// A leading number and the unit after it; False when the text does not start with one.
bool SplitNumberAndUnit(const UString& S, Extended& Number, UString& Units);
int LengthToPixels(const UString& S, bool Relative, int Base, int EmSize, int ExSize, int Default);
int LengthVariantToPixels(const TPropValue& V, bool Relative, int Base, int EmSize, int ExSize, int Default);
bool IsUnsetIntVariant(const TPropValue& V);
int VertMarginVariantToPixels(const TPropValue& V, int Base, int EmSize, int ExSize, bool& AutoMargin);
void VertMarginsToPixels(const TVMarginArray& VM, int Base, int EmSize, int ExSize, bool& TopAuto,
                         bool& BottomAuto, TMarginArray& M);
void MarginVariantsToPixels(const TVMarginArray& VM, int ContainingWidth, int ContainingHeight, int EmSize,
                            int ExSize, int DefaultBorderWidth, int& AutoCount, TMarginArray& M);
// Paddings of a table cell: a percentage comes out negative, -1 is "not given".
void CellPaddingVariantsToPixels(const TVMarginArray& VM, int EmSize, int ExSize, TMarginArray& M);
void ObjectMarginVariantsToPixels(const TVMarginArray& VM, int ContainingWidth, int EmSize, int ExSize,
                                  TMarginArray& M);
BorderStyleType BorderStyleFromString(const UString& S);
ListBulletType ListBulletTypeFromString(const UString& S);
AlignmentType AlignmentFromString(const UString& S);
// The address inside a "url(" form, empty when there is none.
UString ExtractUrl(const TPropValue& V);
