// Text elements: content model, position lists, layout into chunks, glyph outlines and anchoring.
#include "svg/document/vqsvgtext.h"

#include <QChar>

#include <algorithm>
#include <cmath>
#include <functional>

#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgtextglyphs.h"
#include "svg/document/vqsvgutils.h"
#include "svg/document/vqsvgxmlutils.h"

namespace {

// Bit masks for testing the font's style sets; each flag is shifted to its enum value's bit.
constexpr TFontStyles kUnderline = 1 << fsUnderline;
constexpr TFontStyles kStrikeOut = 1 << fsStrikeOut;
constexpr TExtendedFontStyles kOverline = 1 << fsOverline;

UString NumberFormatOf(const TSVGElement* e) {
  // The number format comes from the owning document when the owner is one; otherwise the fixed
  // fallback applies.
  if (const auto* doc = dynamic_cast<const TSVGDocument*>(e->GetOwner())) return doc->GetFormatStr();
  return u"0.###";
}

// Every code unit up to the space character, controls included, counts as white, as does any
// character that Qt classes as space.
bool IsWhite(char16_t ch) { return ch <= u' ' || QChar(ch).isSpace(); }
char16_t Upper(char16_t ch) { return QChar(ch).toUpper().unicode(); }
char16_t Lower(char16_t ch) { return QChar(ch).toLower().unicode(); }

// The size is capped at SVGMaxTextFontSize; measuring and glyph building both go through this cap.
float FontSizeOf(TSVGFont* font) { return std::min(font->GetSize(), SVGMaxTextFontSize); }

// Whether the font's own kerning applies between a character of `a` and the next one, of `b`:
// within an element with automatic kerning, and across elements that set their text alike, as
// one run would.
bool KernsWith(TSVGCustomText* a, TSVGCustomText* b) {
  if (!a->Kerning()->GetAutomatic()) return false;
  if (a == b) return true;
  if (!b->Kerning()->GetAutomatic()) return false;
  TSVGFont* fa = a->Font();
  TSVGFont* fb = b->Font();
  // Elements count as alike when font name, style, capped size and variant all match. Manual
  // kerning on `a` rules out kerning even within one element.
  return fa->GetName() == fb->GetName() && fa->GetStyle() == fb->GetStyle() &&
         FontSizeOf(fa) == FontSizeOf(fb) && fa->GetFontVariant() == fb->GetFontVariant();
}

// A word's first letter or digit upper case, the rest lower case; `title` says whether the
// next letter starts a word and carries over from one character to the next.
char16_t TitleCase(char16_t ch, bool& title) {
  // Any blank, line breaks included, makes the next letter or digit start a word.
  if (IsWhite(ch)) {
    title = true;
    return ch;
  }
  // For example, "hello WORLD 2x" becomes "Hello World 2x": the digit 2 takes the word's
  // upper-case slot, so the x is lowered.
  if (title && QChar(ch).isLetterOrNumber()) {
    title = false;
    return Upper(ch);
  }
  return Lower(ch);
}

// The text as its font variant displays it (small capitals stay as they are).
UString ApplyVariant(const UString& text, TSVGFontVariant variant) {
  UString s = text;
  // title starts true, so the text's first letter or digit starts a word.
  bool title = true;
  for (char16_t& ch : s) {
    switch (variant) {
      case fvUpperCase:
        ch = Upper(ch);
        break;
      case fvLowerCase:
        ch = Lower(ch);
        break;
      case fvTitleCase:
        ch = TitleCase(ch, title);
        break;
      default:
        break;
    }
  }
  return s;
}

// Adds the outline of a stroke of `thickness` along every line segment of `lines` (flat ends).
void AddWidenedLines(TVQGPPath& lines, float thickness, TVQGPPath& target) {
  // Each segment becomes a rectangle reaching h to either side of it. A point of kind 0 starts a
  // figure, so no rectangle joins one figure's end to the next figure's start. For example,
  // segment (0,0)-(10,0) with thickness 2 gives the normal (0,1) and the corners (0,1), (10,1),
  // (10,-1), (0,-1).
  const TVQGPPathData data = lines.GetPathData();
  const float h = thickness / 2;
  for (std::size_t i = 1; i < data.Points.size(); ++i) {
    if (PathPointKindType(data.Kinds[i]) == 0) continue;  // a figure start
    const TPointF a = data.Points[i - 1], b = data.Points[i];
    const float dx = b.X - a.X, dy = b.Y - a.Y, len = std::hypot(dx, dy);
    // A zero-length segment is skipped; its direction would divide by zero.
    if (len <= 0) continue;
    const float nx = -dy / len * h, ny = dx / len * h;
    target.AddPolygon({{a.X + nx, a.Y + ny}, {b.X + nx, b.Y + ny}, {b.X - nx, b.Y - ny}, {a.X - nx, a.Y - ny}});
  }
}

// A rectangle is empty only when neither its width nor its height is positive, so a flat
// horizontal line is not empty. The negated tests also treat NaN extents as not positive.
bool IsEmptyRect(const TRectF& r) { return !(r.Right - r.Left > 0) && !(r.Bottom - r.Top > 0); }

TRectF Union(const TRectF& a, const TRectF& b) {
  // A plain min/max union; callers keep an `any` flag so that a zero default rectangle is never
  // included.
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

}  // namespace

// Registers a factory for each of the four text element types, keyed by element type and class
// name.
void RegisterSVGTextClasses() {
  RegisterSVGElementClass(etText, u"TSVGText", [](TSVGElement* o) { return new TSVGText(o); });
  RegisterSVGElementClass(etTSpan, u"TSVGTextSpan", [](TSVGElement* o) { return new TSVGTextSpan(o); });
  RegisterSVGElementClass(etTextPath, u"TSVGTextPath", [](TSVGElement* o) { return new TSVGTextPath(o); });
  RegisterSVGElementClass(etTRef, u"TSVGTextRef", [](TSVGElement* o) { return new TSVGTextRef(o); });
}

// Filled when the program starts; the document refers to this flag so that the unit is linked.
extern const bool SVGTextClassesRegistered;
// The lambda runs during static initialization, so the classes are registered before any document
// code runs, with no explicit call.
const bool SVGTextClassesRegistered = [] {
  RegisterSVGTextClasses();
  return true;
}();

// ---- custom text: construction and state -----------------------------------------------------------------

TSVGCustomText::TSVGCustomText(TSVGElement* aOwner)
    : TSVGGraphicElement(aOwner),
      FXLengths(std::make_unique<TSVGLengths>()),
      FYLengths(std::make_unique<TSVGLengths>()),
      FDX(std::make_unique<TSVGLengths>()),
      FDY(std::make_unique<TSVGLengths>()) {}

// The unique_ptrs own the four position lists and free them with the element.
TSVGCustomText::~TSVGCustomText() = default;

// Horizontal lists resolve their lengths along x (laX), vertical lists along y (laY).
TSVGLength* TSVGCustomText::CreateHorzLength() { return CreateLength(laX); }
TSVGLength* TSVGCustomText::CreateVertLength() { return CreateLength(laY); }

void TSVGCustomText::Clear() {
  FText.clear();
  // A width and height of -1 mean "not measured"; MeasureText and PrepareTextDrawing test for this
  // value.
  FTextWidth = FTextHeight = -1;
  FXLengths->Clear();
  FYLengths->Clear();
  FDX->Clear();
  FDY->Clear();
  FRotate.clear();
  TSVGGraphicElement::Clear();
}

void TSVGCustomText::Reset() {
  TSVGGraphicElement::Reset();
  // Reset keeps the text and the lists but drops the measured size.
  FTextWidth = FTextHeight = -1;
}

void TSVGCustomText::AssignProperties(const TSVGElement* source) {
  // The text fields are copied only from another text element; the base properties are always
  // copied.
  if (const auto* t = dynamic_cast<const TSVGCustomText*>(source)) {
    FText = t->GetText();
    FTextWidth = t->FTextWidth;
    FTextHeight = t->FTextHeight;
    // Each copy is made by this element's factory, so it resolves along the right axis for this
    // element. Its change handler is detached during Assign, so copying raises no notifications,
    // and is then put back.
    auto cloneList = [this](const TSVGLengths* from, TSVGLengths* to, bool horizontal) {
      to->Clear();
      for (int i = 0; i < from->Count(); ++i) {
        TSVGLength* l = horizontal ? CreateHorzLength() : CreateVertLength();
        TNotifyEvent change = std::move(l->OnChange);
        l->OnChange = nullptr;
        l->Assign(from->Items(i));
        l->OnChange = std::move(change);
        to->Add(l);
      }
    };
    cloneList(t->FXLengths.get(), FXLengths.get(), true);
    cloneList(t->FYLengths.get(), FYLengths.get(), false);
    cloneList(t->FDX.get(), FDX.get(), true);
    cloneList(t->FDY.get(), FDY.get(), false);
    FRotate = t->FRotate;
  }
  TSVGGraphicElement::AssignProperties(source);
}

void TSVGCustomText::SetText(const UString& value) {
  // Setting equal text does nothing; otherwise the size is invalidated and DoChange marks every
  // text ancestor for a new layout.
  if (value == GetText()) return;
  FText = value;
  FTextWidth = FTextHeight = -1;
  DoChange(this);
}

// The element's own text followed by that of every text descendant, depth first; children that are
// not text elements are skipped.
UString TSVGCustomText::LineText() const {
  UString s = GetText();
  for (int i = 0; i < ItemCount(); ++i)
    if (const auto* child = dynamic_cast<const TSVGCustomText*>(Item(i))) s += child->LineText();
  return s;
}

TSVGCustomText* TSVGCustomText::TextParent() const { return dynamic_cast<TSVGCustomText*>(GetParent()); }

TSVGCustomText* TSVGCustomText::RootText() {
  TSVGCustomText* e = this;
  while (TSVGCustomText* p = e->TextParent()) e = p;
  return e;
}

void TSVGCustomText::PaintChanged(TObject* sender) {
  TSVGGraphicElement::PaintChanged(sender);
  // The measured size is dropped only when the paint change touched the font.
  if (FontChanged()) FTextWidth = FTextHeight = -1;
}

void TSVGCustomText::DoChange(TSVGElement* sender) {
  // The root text holds the layout of the whole subtree: any change inside lays it out again.
  for (TSVGCustomText* p = TextParent(); p; p = p->TextParent()) p->FShapeCacheChanged = true;
  TSVGGraphicElement::DoChange(sender);
}

// ---- position lists ----------------------------------------------------------------------------------

void TSVGCustomText::ParseList(TSVGLengths* list, const UString& text, bool horizontal) {
  // The factory creates each parsed length along this list's axis.
  const TSVGLengthFactory factory = [this, horizontal](TObject*) {
    return horizontal ? CreateHorzLength() : CreateVertLength();
  };
  list->Clear();
  try {
    ParseLengths(text, list, 1, 0, factory, this);
  } catch (const Exception&) {
    list->Clear();  // an unreadable list is left out, not the document
  }
}

void TSVGCustomText::SetXLengths(const TSVGLengths* value) {
  // The new value is written out with six decimals and parsed back, so the lengths in the list are
  // created by this element's factory. Digits beyond the sixth decimal are lost. The other list
  // setters work the same way.
  ParseList(FXLengths.get(), FormatSVGLengths(value, u"0.######", u" "), true);
  DoChange(this);
}
void TSVGCustomText::SetYLengths(const TSVGLengths* value) {
  ParseList(FYLengths.get(), FormatSVGLengths(value, u"0.######", u" "), false);
  DoChange(this);
}
void TSVGCustomText::SetDX(const TSVGLengths* value) {
  ParseList(FDX.get(), FormatSVGLengths(value, u"0.######", u" "), true);
  DoChange(this);
}
void TSVGCustomText::SetDY(const TSVGLengths* value) {
  ParseList(FDY.get(), FormatSVGLengths(value, u"0.######", u" "), false);
  DoChange(this);
}
void TSVGCustomText::SetRotate(const std::vector<float>& value) {
  FRotate = value;
  DoChange(this);
}

// These strings use the document's number format, so their precision follows the document's
// setting.
UString TSVGCustomText::GetXStr() const { return FormatSVGLengths(FXLengths.get(), NumberFormatOf(this), u" "); }
UString TSVGCustomText::GetYStr() const { return FormatSVGLengths(FYLengths.get(), NumberFormatOf(this), u" "); }
UString TSVGCustomText::GetDXStr() const { return FormatSVGLengths(FDX.get(), NumberFormatOf(this), u" "); }
UString TSVGCustomText::GetDYStr() const { return FormatSVGLengths(FDY.get(), NumberFormatOf(this), u" "); }
UString TSVGCustomText::GetRotateStr() const { return FormatSVGNumbers(FRotate, NumberFormatOf(this), u" "); }

void TSVGCustomText::SetXStr(const UString& value) {
  ParseList(FXLengths.get(), value, true);
  DoChange(this);
}
void TSVGCustomText::SetYStr(const UString& value) {
  ParseList(FYLengths.get(), value, false);
  DoChange(this);
}
void TSVGCustomText::SetDXStr(const UString& value) {
  ParseList(FDX.get(), value, true);
  DoChange(this);
}
void TSVGCustomText::SetDYStr(const UString& value) {
  ParseList(FDY.get(), value, false);
  DoChange(this);
}
void TSVGCustomText::SetRotateStr(const UString& value) {
  try {
    // An unreadable rotate list leaves the list empty, and the characters then take their rotation
    // from the text parent.
    FRotate = ParseNumberList(value, {});
  } catch (const Exception&) {
    FRotate.clear();
  }
  DoChange(this);
}

float TSVGCustomText::GetX() const {
  // With an x list, the position is its first entry; otherwise it is the base element's x.
  return FXLengths->Count() > 0 ? GetCharX(0) : TSVGGraphicElement::GetX();
}
float TSVGCustomText::GetY() const {
  return FYLengths->Count() > 0 ? GetCharY(0) : TSVGGraphicElement::GetY();
}

void TSVGCustomText::SetX(float value) {
  // An unchanged value returns before any list is touched, so no notification is raised.
  if (value == GetX()) return;
  if (FXLengths->Count() > 0) {
    FXLengths->Items(0)->SetPixels(value);
  } else {
    // The new length's handler is detached while its raw value is set, so creating it raises
    // nothing. Afterwards its changes go to LengthChanged.
    TSVGLength* l = CreateHorzLength();
    l->OnChange = nullptr;
    l->SetRaw(value);
    l->OnChange = [this](TObject*) { LengthChanged(); };
    FXLengths->Add(l);
  }
  DoChange(this);
}

void TSVGCustomText::SetY(float value) {
  if (value == GetY()) return;
  if (FYLengths->Count() > 0) {
    FYLengths->Items(0)->SetPixels(value);
  } else {
    TSVGLength* l = CreateVertLength();
    l->OnChange = nullptr;
    l->SetRaw(value);
    l->OnChange = [this](TObject*) { LengthChanged(); };
    FYLengths->Add(l);
  }
  DoChange(this);
}

// ---- character accessors --------------------------------------------------------------------------------

float TSVGCustomText::LengthValue(const TSVGLengths* list, int i, bool) const { return list->Items(i)->GetPixels(); }

// Past the end of its own list, a character asks its text parent, offset by the parent's
// FCurrentTextIndex, which during layout counts the parent's characters before this child. For
// example, a parent "ab" with x="1 2 3 4" and a child "cd": the child's character 0 maps to the
// parent's index 2 and gets x 3.
float TSVGCustomText::GetCharX(int i) const {
  if (i < FXLengths->Count()) return LengthValue(FXLengths.get(), i, true);
  if (const TSVGCustomText* p = TextParent()) return p->GetCharX(i + p->FCurrentTextIndex);
  return 0;
}
float TSVGCustomText::GetCharY(int i) const {
  if (i < FYLengths->Count()) return LengthValue(FYLengths.get(), i, false);
  if (const TSVGCustomText* p = TextParent()) return p->GetCharY(i + p->FCurrentTextIndex);
  return 0;
}
float TSVGCustomText::GetCharDX(int i) const {
  if (i < FDX->Count()) return LengthValue(FDX.get(), i, true);
  if (const TSVGCustomText* p = TextParent()) return p->GetCharDX(i + p->FCurrentTextIndex);
  return 0;
}
float TSVGCustomText::GetCharDY(int i) const {
  if (i < FDY->Count()) return LengthValue(FDY.get(), i, false);
  if (const TSVGCustomText* p = TextParent()) return p->GetCharDY(i + p->FCurrentTextIndex);
  return 0;
}
float TSVGCustomText::GetCharRotate(int i) const {
  // Characters beyond the end of a non-empty rotate list repeat its last value; rotate="10 20"
  // gives character 5 a rotation of 20. Only an empty list defers to the parent.
  if (!FRotate.empty()) return i < static_cast<int>(FRotate.size()) ? FRotate[static_cast<std::size_t>(i)] : FRotate.back();
  if (const TSVGCustomText* p = TextParent()) return p->GetCharRotate(i + p->FCurrentTextIndex);
  return 0;
}
// Reports whether an absolute x applies to the character, either from this element's own list or
// from an ancestor's; LayoutText starts a new chunk at such a character.
bool TSVGCustomText::HasCharX(int i) const {
  if (i < FXLengths->Count()) return true;
  if (const TSVGCustomText* p = TextParent()) return p->HasCharX(i + p->FCurrentTextIndex);
  return false;
}
bool TSVGCustomText::HasCharY(int i) const {
  if (i < FYLengths->Count()) return true;
  if (const TSVGCustomText* p = TextParent()) return p->HasCharY(i + p->FCurrentTextIndex);
  return false;
}

// ---- layout state --------------------------------------------------------------------------------------

TPointF TSVGCustomText::GetCurrentTextPosition() const {
  // An explicitly set position wins, then the parent's. At the root, the first x and y entries are
  // used, with 0 for a missing one.
  if (FCurrentTextPositionSpecified) return FCurrentTextPosition;
  if (const TSVGCustomText* p = TextParent()) return p->GetCurrentTextPosition();
  return {FXLengths->Count() > 0 ? FXLengths->Items(0)->GetPixels() : 0,
          FYLengths->Count() > 0 ? FYLengths->Items(0)->GetPixels() : 0};
}

void TSVGCustomText::SetCurrentTextPosition(TPointF p) {
  // The position is stored on this element and on every text ancestor, so the parent and later
  // siblings go on from it.
  for (TSVGCustomText* e = this; e; e = e->TextParent()) {
    e->FCurrentTextPosition = p;
    e->FCurrentTextPositionSpecified = true;
  }
}

// Each ancestor receives n plus the old indices of all ancestors up to and including itself; each
// old index is read before that ancestor is overwritten.
void TSVGCustomText::SetCurrentTextIndex(int n) {
  for (TSVGCustomText* e = this; e;) {
    TSVGCustomText* p = e->TextParent();
    e->FCurrentTextIndex = n;
    if (!p) break;
    n += p->FCurrentTextIndex;
    e = p;
  }
}

TSVGWritingMode TSVGCustomText::GetEffectiveWritingMode() const {
  // Both right-to-left modes give wmRightLeft, wmNone and both left-to-right modes give
  // wmLeftRight, and every other mode gives wmTopBottom.
  switch (GetWritingMode()) {
    case wmRightLeft_TopBottom:
    case wmRightLeft:
      return wmRightLeft;
    case wmNone:
    case wmLeftRight_TopBottom:
    case wmLeftRight:
      return wmLeftRight;
    default:
      return wmTopBottom;
  }
}

TSVGTextAlign TSVGCustomText::GetEffectiveTextAlign() const {
  const TSVGTextAlign a = GetTextAlign();
  // Under right-to-left direction, leading and trailing swap; centre alignment is unchanged.
  if (GetDirection() != dirRightToLeft) return a;
  if (a == staLeading) return staTrailing;
  if (a == staTrailing) return staLeading;
  return a;
}

// ---- layout into chunks ---------------------------------------------------------------------------------

namespace {

// Characters still to be laid out for the text being built (shared by its whole subtree).
thread_local int LayoutBudget = SVGMaxTextChars;

}  // namespace

void TSVGCustomText::LayoutText(TSVGTextChunks& chunks) {
  const UString text = GetText();
  // LayoutBudget caps the characters laid out for the whole subtree; once it is spent, further
  // text is dropped. For example, with a budget of 5, a text of 8 lays out 5 characters, and later
  // children lay out none.
  const int n = std::min(static_cast<int>(text.size()), std::max(LayoutBudget, 0));
  LayoutBudget -= n;
  const bool vertical = GetEffectiveWritingMode() == wmTopBottom;
  // A new chunk starts at each character with an absolute position along the inline axis: y for
  // vertical text, x otherwise.
  auto startsChunk = [&](int i) { return vertical ? HasCharY(i) : HasCharX(i); };
  // Drawn as strings, a change of face or size in a child starts a chunk of its own.
  bool ownFont = false;
  if (UseFillText())
    if (TSVGCustomText* p = TextParent()) {
      TSVGFont* own = Font();
      TSVGFont* parent = p->Font();
      // The font name and the uncapped size are compared; style and variant changes do not start a
      // chunk.
      ownFont = own->GetName() != parent->GetName() || own->GetSize() != parent->GetSize();
    }
  auto charChunk = [&](int i) {
    return TSVGCharChunk::Create(GetCharX(i), GetCharY(i), GetCharDX(i), GetCharDY(i), GetCharRotate(i),
                                 HasCharX(i), HasCharY(i), IsCharOffPath(i), this);
  };
  for (int i = 0; i < n; ++i) {
    // A chunk also starts at the first character of the whole layout.
    if (chunks.empty() || startsChunk(i) || (i == 0 && ownFont)) chunks.push_back(TSVGTextChunk::Create(UString()));
    TSVGTextChunk& chunk = chunks.back();
    chunk.Text += text[static_cast<std::size_t>(i)];
    chunk.Chars.push_back(charChunk(i));
  }
  // The children's characters continue after the own ones in the parent's position lists.
  FCurrentTextIndex = static_cast<int>(text.size());
  // Children are laid out after this element's own characters, appending to the same chunk list.
  LayoutChildren(chunks);
}

void TSVGCustomText::LayoutChildren(TSVGTextChunks& chunks) {
  for (int i = 0; i < ItemCount(); ++i) {
    auto* child = dynamic_cast<TSVGCustomText*>(Item(i));
    if (!child) continue;
    // The child's index is reset so that its own LayoutText counts it afresh.
    child->FCurrentTextIndex = 0;
    child->LayoutText(chunks);
    // The child's index now counts every character of its subtree.
    FCurrentTextIndex += child->FCurrentTextIndex;
  }
}

void TSVGCustomText::ClearTextShapes() {
  // Clears the stale flag, the outlines and the index in every text element of the subtree.
  FShapeCacheChanged = false;
  FShape->Clear();
  FCurrentTextIndex = 0;
  for (int i = 0; i < ItemCount(); ++i)
    if (auto* child = dynamic_cast<TSVGCustomText*>(Item(i))) child->ClearTextShapes();
}

void TSVGCustomText::ResetTextIndexes() {
  // Resets the index throughout the subtree and leaves the outlines untouched.
  FCurrentTextIndex = 0;
  for (int i = 0; i < ItemCount(); ++i)
    if (auto* child = dynamic_cast<TSVGCustomText*>(Item(i))) child->ResetTextIndexes();
}

// ---- glyph placement ------------------------------------------------------------------------------------

int TSVGCustomText::GetGlyphOrientation(char16_t ch) const {
  const TSVGWritingMode mode = GetWritingMode();
  // A writing mode ordered after wmTopBottom gives orientation 0. In vertical text the vertical
  // setting maps to codes 1 to 4, and auto chooses 1 for code units 255 and up and 2 below. In
  // horizontal text, the horizontal setting's enum value is the code.
  if (mode > wmTopBottom) return 0;
  if (GetEffectiveWritingMode() == wmTopBottom) {
    switch (GetGlyphOrientationVertical()) {
      case ov0Deg:
        return 1;
      case ov90Deg:
        return 2;
      case ov180Deg:
        return 3;
      case ov270Deg:
        return 4;
      default:
        return ch >= 255 ? 1 : 2;
    }
  }
  return static_cast<int>(GetGlyphOrientationHorizontal());
}

TMatrix TSVGCustomText::GetGlyphMatrix(char16_t ch, TPointF centre, float rotate) const {
  TMatrix m = IdentityMatrix;
  const int orientation = GetGlyphOrientation(ch);
  // Codes 2 and 4 turn the glyph about its centre by fixed angles; the other codes leave it
  // unturned.
  if (orientation == 2) m = RotateMatrixAround(centre, 1.5707964f);
  if (orientation == 4) m = RotateMatrixAround(centre, 4.712389f);
  // The per-character rotate is given in degrees, converted to radians and combined with the
  // orientation turn.
  if (rotate != 0) m = MatrixMultiply(RotateMatrixAround(centre, rotate * static_cast<float>(M_PI) / 180), m);
  return m;
}

const TSVGStylePropertyAutoLength* TSVGCustomText::SpacingFor(char16_t ch) const {
  // Only U+0020 takes word spacing; every other character, other blanks included, takes letter
  // spacing.
  return ch == u' ' ? WordSpacing() : LetterSpacing();
}

TPointF TSVGCustomText::NextTextPosition(TPointF old, TSizeF size, const TSVGStylePropertyAutoLength* spacing,
                                         char16_t ch) const {
  TPointF r = old;
  const TSVGStylePropertyAutoLength* kerning = Kerning();
  const int orientation = GetGlyphOrientation(ch);
  const bool vertical = GetEffectiveWritingMode() == wmTopBottom;
  float advance = 0;
  // A manual kerning value replaces the glyph's own advance. Automatic kerning uses the width or
  // the height, depending on the orientation code and the writing mode.
  if (!kerning->GetAutomatic()) {
    advance = kerning->GetValue();
  } else if (!vertical) {
    if (orientation == 0 || orientation == 1 || orientation == 3) advance = size.cx;
    if (orientation == 2 || orientation == 4) advance = size.cy;
  } else {
    advance = orientation == 2 || orientation == 4 ? size.cx : size.cy;
  }
  // For example, horizontal text with automatic kerning, orientation 0, size (8,12) and letter
  // spacing 2 advances 10 along x.
  if (spacing && !spacing->GetAutomatic()) advance += spacing->GetValue();
  // A non-finite advance becomes 0, so an unusable spacing or size cannot carry the pen to
  // infinity or NaN.
  if (!std::isfinite(advance)) advance = 0;
  (vertical ? r.Y : r.X) += advance;
  return r;
}

TPointF TSVGCustomText::GetBaselineShiftOffset(TSVGCustomText* element, char16_t) {
  TSVGFont* font = element->Font();
  const float size = FontSizeOf(font);
  // The outline of a glyph has its baseline at the font's ascent below its top.
  TPointF offset{0, SVGFontAscent(font, size)};
  const bool vertical = GetEffectiveWritingMode() == wmTopBottom;
  const TSVGBaselineShiftLength* shift = element->BaselineShift();
  // In vertical text, the shift is measured against the width of "*" instead of the font size.
  const float star = vertical ? SVGTextWidth(font, size, u"*") : 0;
  float amount = 0;  // upwards (horizontal) or to the right (vertical)
  float vAmount = 0;
  switch (shift->GetShift()) {
    case bsSubscript:
      // For example, at size 20 a subscript gives -8 and a superscript +8, so a superscript sits 8
      // units higher. A percentage shift multiplies its raw fraction by the size.
      amount = -0.4f * size;
      vAmount = -0.4f * star;
      break;
    case bsSuperscript:
      amount = 0.4f * size;
      vAmount = 0.4f * star;
      break;
    case bsPercentage:
      amount = shift->GetRaw() * size;
      vAmount = shift->GetRaw() * star;
      break;
    case bsLength:
      amount = shift->GetValue();
      vAmount = amount;
      break;
    default:
      break;
  }
  // A non-finite shift cancels both amounts, leaving only the ascent.
  if (!std::isfinite(amount)) amount = vAmount = 0;
  if (vertical)
    offset.X -= vAmount;
  else
    offset.Y += amount;
  return offset;
}

TPointF TSVGCustomText::GetDecorationOffset(TPointF p) {
  TSVGFont* font = Font();
  const float size = FontSizeOf(font);
  const bool vertical = GetEffectiveWritingMode() == wmTopBottom;
  float d = 0;  // towards the top (horizontal), to the right (vertical)
  if (font->GetStyle() & kStrikeOut) d += size / 3;
  if (font->GetStyle() & kUnderline) d -= 0.06f * size;
  if (font->GetExtendStyles() & kOverline) d += 0.85f * size;
  if (vertical)
    p.X += d;
  else
    p.Y -= d;
  return p;
}

void TSVGCustomText::AlignTextPath(TSVGCustomText* anchor, TVQGPPath* path, TPointF chunkOffset,
                                   const TRectF& bounds) {
  const bool vertical = GetEffectiveWritingMode() == wmTopBottom;
  const TSVGTextAlign align = anchor->GetEffectiveTextAlign();
  // A start anchor keeps the first glyph's origin at the chunk's position; middle and end put the
  // centre or the end of the chunk's ink there.
  float d = 0;
  if (align != staLeading) {
    const float extent = vertical ? bounds.Height() : bounds.Width();
    // chunkOffset is the first glyph's ink start relative to the pen. For example, a horizontal
    // middle anchor with ink width 100 and chunkOffset.X 2 gives d = -2 - 50 = -52, moving the
    // outlines 52 to the left.
    d = -(vertical ? chunkOffset.Y : chunkOffset.X) - (align == staCenter ? extent / 2 : extent);
  }
  // A start anchor yields d = 0 and leaves both the path and the position as they are.
  if (d == 0) return;
  TPointF p = GetCurrentTextPosition();
  if (vertical) {
    path->Translate(0, d);
    p.Y += d;
  } else {
    path->Translate(d, 0);
    p.X += d;
  }
  // The current position moves with the outlines, so the following text continues after the
  // shifted chunk.
  SetCurrentTextPosition(p);
}

// ---- measuring --------------------------------------------------------------------------------------------

TSizeF TSVGCustomText::MeasureOwnText() {
  TSVGFont* font = Font();
  const float size = FontSizeOf(font);
  // The variant is applied before measuring, so upper-case variants measure wider letters.
  const UString text = ApplyVariant(GetText(), font->GetFontVariant());
  // Empty text, or a size that is zero, negative or NaN, measures as zero. The height is ascent
  // plus descent.
  if (text.empty() || !(size > 0)) return {0, 0};
  return {SVGTextWidth(font, size, text), SVGFontAscent(font, size) + SVGFontDescent(font, size)};
}

TSizeF TSVGCustomText::MeasureText() {
  // The cached own size is used when it exists; otherwise the text is measured now without
  // caching. Children add their widths and contribute their tallest height.
  TSizeF s = FTextWidth != -1 ? TSizeF{FTextWidth, FTextHeight} : MeasureOwnText();
  for (int i = 0; i < ItemCount(); ++i)
    if (auto* child = dynamic_cast<TSVGCustomText*>(Item(i))) {
      const TSizeF c = child->MeasureText();
      s.cx += c.cx;
      s.cy = std::max(s.cy, c.cy);
    }
  return s;
}

// ---- drawing ----------------------------------------------------------------------------------------------

void TSVGCustomText::PrepareTextDrawing() {
  // The own size is measured once and kept until text, font or reset invalidate it.
  if (FTextWidth == -1) {
    const TSizeF s = MeasureOwnText();
    FTextWidth = s.cx;
    FTextHeight = s.cy;
  }
  // The position is cleared first, so it is derived afresh from the lists or the parent and then
  // pinned on this element and its ancestors.
  FCurrentTextPositionSpecified = false;
  SetCurrentTextPosition(GetCurrentTextPosition());
  SetCurrentTextIndex(0);
  // Only the root builds outlines, and only when its layout is stale. Afterwards the outline
  // bounds replace the estimated size whenever any outline exists.
  if (FShapeCacheChanged && !TextParent()) {
    BuildTextPaths();
    const TRectF b = FShape->GetBounds();
    if (FShape->Count() > 0) {
      FTextWidth = b.Width();
      FTextHeight = b.Height();
    }
  }
}

TVQGPPath* TSVGCustomText::GetShape() {
  if (FShapeCacheChanged) {
    TSVGCustomText* root = RootText();
    // Any text element's shape request lays out the whole text from its root, because the layout
    // of one span depends on all the characters before it.
    if (root->FShapeCacheChanged) {
      // Laid out from the root's start position, as drawing does.
      root->FCurrentTextPositionSpecified = false;
      root->SetCurrentTextPosition(root->GetCurrentTextPosition());
      root->SetCurrentTextIndex(0);
      root->BuildTextPaths();
    }
    // An element still flagged after the root's rebuild is given an empty shape.
    if (FShapeCacheChanged) FShape->Clear();
  }
  return TSVGGraphicElement::GetShape();
}

void TSVGCustomText::DrawContent(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  PrepareTextDrawing();
  // Without fill-text mode, the outlines built by BuildTextPaths are drawn by the base class.
  if (!UseFillText()) {
    TSVGGraphicElement::DrawContent(aMatrix, canvas, aRect);
    return;
  }
  // The indices and the budget are reset so that each draw lays the text out from scratch.
  ResetTextIndexes();
  TSVGTextChunks chunks;
  LayoutBudget = SVGMaxTextChars;
  LayoutText(chunks);
  DrawInChunks(aMatrix, canvas, chunks, aRect);
}

bool TSVGCustomText::ShouldDrawTextAllAtOnce() const {
  // Drawing a whole run at once needs at most one entry in each position list, no rotations,
  // horizontal writing with auto vertical orientation, and a variant other than small caps or
  // title case. Every text ancestor must meet the same conditions.
  if (GetOptions().test(soNoOptimizeFillSimpleText)) return false;
  if (FXLengths->Count() > 1 || FYLengths->Count() > 1 || FDX->Count() > 1 || FDY->Count() > 1 || !FRotate.empty())
    return false;
  if (GetGlyphOrientationVertical() != ovAuto || GetEffectiveWritingMode() == wmTopBottom) return false;
  const TSVGFontVariant variant = const_cast<TSVGCustomText*>(this)->Font()->GetFontVariant();
  if (variant == fvSmallCaps || variant == fvTitleCase) return false;
  if (const TSVGCustomText* p = TextParent()) return p->ShouldDrawTextAllAtOnce();
  return true;
}

void TSVGCustomText::DrawInChunks(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGTextChunks& chunks,
                                  const TRectF& aRect) {
  if (!ShouldDraw()) return;
  // The element's own matrix is combined with the incoming one; children receive the combined
  // matrix.
  const TMatrix m = MatrixMultiply(FMatrix, aMatrix);
  // Children are drawn even when BeginDraw refuses this element. EndDraw always follows, on errors
  // too.
  const bool allowed = BeginDraw(m, canvas, aRect);
  try {
    if (allowed && GetVisible()) DrawTextChunks(m, canvas, chunks, aRect);
    DrawChildChunks(m, canvas, chunks, aRect);
  } catch (...) {
    EndDraw(m, canvas, aRect);
    throw;
  }
  EndDraw(m, canvas, aRect);
}

void TSVGCustomText::DrawChildChunks(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGTextChunks& chunks,
                                     const TRectF& aRect) {
  for (int i = 0; i < ItemCount(); ++i)
    if (auto* child = dynamic_cast<TSVGCustomText*>(Item(i))) {
      // A child continues from where its parent's characters ended.
      child->FCurrentTextPositionSpecified = false;
      // Each child draws only its own characters out of the shared chunk list.
      child->DrawInChunks(aMatrix, canvas, chunks, aRect);
    }
}

namespace {

// Fills the outlines with the canvas brush; text in this mode is filled, not stroked.
void FillOutlines(TVQGPPath& outlines, const TMatrix& m, TVQGPCanvas* canvas, float opacity) {
  // Empty outlines or a brush of kind none draw nothing. The non-zero rule keeps overlapping glyph
  // contours filled.
  if (outlines.Count() == 0 || canvas->GetBrush()->GetKind() == bkNone) return;
  outlines.SetFillMode(fmNonZero);
  outlines.ApplyMatrix(m);
  canvas->FillPath(&outlines, opacity);
}

}  // namespace

void TSVGCustomText::DrawTextChunks(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGTextChunks& chunks,
                                    const TRectF&) {
  // The opacity is the element's absolute opacity multiplied by the brush's.
  const float opacity = GetAbsoluteOpacity() * Brush()->GetOpacity();
  TSVGFont* font = Font();
  const float fullSize = FontSizeOf(font);
  TPointF p = GetCurrentTextPosition();
  if (ShouldDrawTextAllAtOnce()) {
    // The first character of this element starts the string; the rest of its run follows.
    for (const TSVGTextChunk& chunk : chunks)
      for (std::size_t k = 0; k < chunk.Chars.size(); ++k) {
        const TSVGCharChunk& c = chunk.Chars[k];
        if (c.Element != this) continue;
        if (c.XIsSpecified) p.X = c.X;
        if (c.YIsSpecified) p.Y = c.Y;
        const TPointF offset = GetBaselineShiftOffset(this, chunk.Text[k]);
        UString run;
        std::size_t end = k;
        // The run covers this element's consecutive characters in that chunk, starting at its
        // first one.
        for (; end < chunk.Chars.size() && chunk.Chars[end].Element == this; ++end) run += chunk.Text[end];
        run = ApplyVariant(run, font->GetFontVariant());
        TVQGPPath outlines;
        float x = 0;
        for (std::size_t j = 0; j < run.size(); ++j) {
          TVQGPPath glyph;
          if (SVGAddGlyphOutline(glyph, font, fullSize, run[j])) {
            glyph.Translate(x, 0);
            outlines.Append(glyph, false);
          }
          x += SVGTextWidth(font, fullSize, UString(1, run[j]));
          // The glyph advances are summed, adding the font's pair kerning between neighbours when
          // kerning is automatic.
          if (j + 1 < run.size() && Kerning()->GetAutomatic()) x += SVGPairKerning(font, fullSize, run[j], run[j + 1]);
        }
        // the next element of the chunk goes on where this run ends, kerned as within one run
        float next = x;
        // The next element goes on from the run's end, plus the pair kerning between the run's
        // last character and its own first displayed character when the two elements set text
        // alike.
        if (end < chunk.Chars.size() && !run.empty() && KernsWith(this, chunk.Chars[end].Element))
          next += SVGPairKerning(font, fullSize, run.back(),
                                 ApplyVariant(UString(1, chunk.Text[end]), font->GetFontVariant())[0]);
        const TSVGTextAlign align = GetEffectiveTextAlign();
        // For example, a run 40 wide with a middle anchor is drawn 20 to the left of the pen.
        const float shift = align == staCenter ? x / 2 : align == staTrailing ? x : 0;
        const TPointF at{p.X + c.DX - shift, p.Y + c.DY};
        // Subtracting the baseline offset puts the glyph's baseline on the pen position.
        FillOutlines(outlines, MatrixMultiply(CreateTranslationMatrix(at.X - offset.X, at.Y - offset.Y), aMatrix),
                     canvas, opacity);
        // The pen advances by the unshifted run width from the unshifted start.
        SetCurrentTextPosition({p.X + c.DX + next, p.Y + c.DY});
        return;
      }
    return;
  }
  // The title-case state carries from character to character of this element.
  bool title = true;
  for (const TSVGTextChunk& chunk : chunks)
    for (std::size_t k = 0; k < chunk.Chars.size(); ++k) {
      const TSVGCharChunk& c = chunk.Chars[k];
      if (c.Element != this) continue;
      const char16_t source = chunk.Text[k];
      float size = fullSize;
      char16_t ch = source;
      bool small = false;
      switch (font->GetFontVariant()) {
        case fvSmallCaps:
          // Small caps raise only lower-case letters and draw them at 0.66 of the size; other
          // characters keep the full size.
          if (QChar(ch).isLower()) {
            ch = Upper(ch);
            size *= 0.66f;
            small = true;
          }
          break;
        case fvTitleCase:
          ch = TitleCase(ch, title);
          break;
        default:
          // The other variants are applied one character at a time.
          ch = ApplyVariant(UString(1, ch), font->GetFontVariant())[0];
          break;
      }
      // Absolute positions replace the pen coordinate, and dx and dy then add to it.
      if (c.XIsSpecified) p.X = c.X;
      if (c.YIsSpecified) p.Y = c.Y;
      p.X += c.DX;
      p.Y += c.DY;
      // A clipped character draws no glyph but still advances the pen.
      if (!c.IsClipped) {
        TPointF offset = GetBaselineShiftOffset(this, ch);
        if (small) offset.Y *= 0.66f;
        TVQGPPath glyph;
        if (SVGAddGlyphOutline(glyph, font, size, ch)) {
          const int orientation = GetGlyphOrientation(ch);
          // The turned orientations, codes 2 and 4, are placed at the pen minus the offset; all
          // others are placed at the pen.
          const TPointF to = orientation == 2 || orientation == 4 ? TPointF{p.X - offset.X, p.Y - offset.Y} : p;
          TMatrix m = MatrixMultiply(GetGlyphMatrix(ch, offset, c.Rotate), CreateTranslationMatrix(-offset.X, -offset.Y));
          m = MatrixMultiply(m, CreateTranslationMatrix(to.X, to.Y));
          FillOutlines(glyph, MatrixMultiply(m, aMatrix), canvas, opacity);
        }
      }
      // the next element's characters go on from here, as within one run
      p = NextTextPosition(p, SVGMeasureChar(font, size, source == u' ' ? u'-' : ch), SpacingFor(source), source);
      SetCurrentTextPosition(p);
    }
}

bool TSVGCustomText::DrawShape(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  return TSVGGraphicElement::DrawShape(aMatrix, canvas, aRect);
}

// ---- XML --------------------------------------------------------------------------------------------------

int TSVGCustomText::AddChildFromXML(const TSVGXMLNode* node) {
  const xmldom::TXMLNodeType kind = node->NodeType();
  if (kind == xmldom::TXMLNodeType::ntText || kind == xmldom::TXMLNodeType::ntCData) {
    // The first run of character data is the element's own text; every later run becomes an
    // anonymous span after the children read so far.
    bool spans = false;  // a run after a span must stay behind it
    // spans becomes true as soon as any text child has been read.
    for (int i = 0; i < ItemCount() && !spans; ++i) spans = dynamic_cast<TSVGCustomText*>(Item(i)) != nullptr;
    // The first character data becomes the element's own text, with white space collapsed, unless
    // a text child already precedes it.
    if (FText.empty() && !spans) {
      FText = CollapseWhiteSpace(node->Text());
      return -1;
    }
    // When spans are not allowed as children, later character data is dropped.
    if (!ChildSVGTypes().test(etTSpan)) return -1;
    // AddItem takes ownership of the span. If it throws, the span is deleted here before
    // rethrowing; the same holds for the element children below.
    auto* span = new TSVGTextSpan(GetOwner());
    try {
      return AddItem(span);
    } catch (...) {
      delete span;
      throw;
    }
  }
  if (node->IsElement()) {
    const TSVGElementType type = SVGTypeOfName(node->LocalName());
    // Only tspan, textPath and tref elements are created here, and only when allowed as children;
    // any other node goes to the base class.
    if ((type == etTSpan || type == etTextPath || type == etTRef) && ChildSVGTypes().test(type)) {
      const TSVGElementClassInfo& info = SVGElementClass(type);
      // A type registered without a factory is skipped.
      if (!info.Create) return -1;
      TSVGElement* child = info.Create(GetOwner());
      try {
        return AddItem(child);
      } catch (...) {
        delete child;
        throw;
      }
    }
  }
  return TSVGGraphicElement::AddChildFromXML(node);
}

void TSVGCustomText::ReadAttributes(const TSVGXMLNode* node) {
  TSVGGraphicElement::ReadAttributes(node);
  // The own text is cleared, so an element gets its text from its child nodes. A character-data
  // node takes its text directly.
  FText.clear();
  if (!node->IsElement()) FText = CollapseWhiteSpace(node->Text());
  FTextWidth = FTextHeight = -1;
  const TSVGXMLAttributeSource src(node);
  // A missing attribute, or a node that is not an element, leaves the list empty.
  auto read = [&](const UString& name, TSVGLengths* list, bool horizontal) {
    UString value;
    if (node->IsElement() && node->GetAttribute(name, value))
      ParseList(list, value, horizontal);
    else
      list->Clear();
  };
  read(u"x", FXLengths.get(), true);
  read(u"y", FYLengths.get(), false);
  read(u"dx", FDX.get(), true);
  read(u"dy", FDY.get(), false);
  UString rotate;
  FRotate.clear();
  if (node->IsElement() && node->GetAttribute(u"rotate", rotate)) {
    try {
      FRotate = ParseNumberList(rotate, {});
    } catch (const Exception&) {
      FRotate.clear();
    }
  }
}

namespace {

// Collapses white space across the runs of a text element in the order they are laid out (own
// text, then the spans): a blank that follows a blank or the element's start goes, and so does
// the blank at its end. `lastBlank` carries the state from run to run; `lastRun` the run that
// ended last with text.
void CollapseRuns(TSVGCustomText* text, bool& lastBlank, UString*& lastRun, UString& own,
                  const std::function<UString&(TSVGCustomText*)>& ownOf) {
  UString& run = own;
  while (!run.empty() && lastBlank && run.front() == u' ') run.erase(0, 1);
  if (!run.empty()) {
    lastBlank = run.back() == u' ';
    lastRun = &run;
  }
  for (int i = 0; i < text->ItemCount(); ++i)
    if (auto* span = dynamic_cast<TSVGCustomText*>(text->Item(i)); span && !dynamic_cast<TSVGTextRef*>(span))
      CollapseRuns(span, lastBlank, lastRun, ownOf(span), ownOf);
}

}  // namespace

void TSVGCustomText::DoParsedNode() {
  // Only the outermost text element collapses, once its whole subtree is parsed. lastBlank starts
  // true, so the element's leading blanks go as well.
  if (!TextParent()) {
    // The whole element is parsed: collapse across its runs.
    bool lastBlank = true;
    UString* lastRun = nullptr;
    CollapseRuns(this, lastBlank, lastRun, FText, [](TSVGCustomText* t) -> UString& { return t->FText; });
    // The blank at the very end is removed from the last run that has text.
    if (lastRun && !lastRun->empty() && lastRun->back() == u' ') lastRun->pop_back();
  }
  TSVGGraphicElement::DoParsedNode();
}

void TSVGCustomText::WriteAttributes(TSVGXMLNode* node) {
  TSVGGraphicElement::WriteAttributes(node);
  const bool compact = GetOptions().test(soCompactExport);
  auto writeList = [&](const UString& name, const TSVGLengths* list) {
    // Compact export leaves out a list that is empty or holds a single zero; otherwise the list is
    // always written.
    if (list->Count() >= 2 || (list->Count() == 1 && list->Items(0)->GetRaw() != 0) || !compact)
      WriteAttribute(node, name, FormatSVGLengths(list, NumberFormatOf(this), u" "), list->Count() == 0, true);
  };
  writeList(u"x", FXLengths.get());
  writeList(u"y", FYLengths.get());
  writeList(u"dx", FDX.get());
  writeList(u"dy", FDY.get());
  if (FRotate.size() >= 2 || (FRotate.size() == 1 && FRotate[0] != 0) || !compact)
    WriteAttribute(node, u"rotate", GetRotateStr(), FRotate.empty(), true);
  const UString text = GetText();
  // The own text is written as a text node after the attributes.
  if (!text.empty()) node->AddTextNode(text);
}

// ---- text --------------------------------------------------------------------------------------------------

TSVGElementTypes TSVGText::ChildSVGTypes() const {
  return SVGElementTypes({etTSpan, etTextPath, etTRef, etDesc, etTitle, etMetadata});
}

int TSVGText::AddChildFromXML(const TSVGXMLNode* node) { return TSVGCustomText::AddChildFromXML(node); }

void TSVGText::BuildTextPaths() {
  // Outlines are cleared first. In fill-text mode nothing more is built, because drawing then lays
  // out its chunks itself.
  ClearTextShapes();
  if (GetOptions().test(soUseFillText)) return;
  TSVGTextChunks chunks;
  // The budget is refilled so that the whole text is laid out again.
  LayoutBudget = SVGMaxTextChars;
  LayoutText(chunks);
  CreateChunkPaths(chunks);
}

namespace {

// The working state of building the glyph outlines of one text.
struct TGlyphBuilder {
  TSVGText* Root;
  // Title lives in the builder, so title case carries across elements and chunks of the whole
  // text.
  bool Title = true;
  // One decoration path per owning element, created on first use and reused for every chunk.
  std::map<TSVGCustomText*, std::unique_ptr<TVQGPPath>> Decorations{};
  std::map<TSVGCustomText*, TSVGCustomText*> DecorationOwners{};  // owner -> owner (kept for sizes)

  // The character as the element's font variant shows it; `small` for a small-caps lower-case letter.
  char16_t Displayed(char16_t ch, TSVGFontVariant variant, bool& small) {
    small = false;
    switch (variant) {
      case fvSmallCaps:
        if (QChar(ch).isLower()) {
          small = true;
          return Upper(ch);
        }
        return ch;
      case fvUpperCase:
        return Upper(ch);
      case fvLowerCase:
        return Lower(ch);
      case fvTitleCase:
        if (IsWhite(ch)) {
          Title = true;
          return ch;
        }
        if (Title && QChar(ch).isLetterOrNumber()) {
          Title = false;
          return Upper(ch);
        }
        return Lower(ch);
      default:
        return ch;
    }
  }

  // The element whose decoration a character of `e` draws with, or nil without decoration.
  static TSVGCustomText* DecorationOwner(TSVGCustomText* e) {
    TSVGFont* font = e->Font();
    // A character without underline, strike-out or overline draws no decoration.
    if (!(font->GetStyle() & (kUnderline | kStrikeOut)) && !(font->GetExtendStyles() & kOverline)) return nullptr;
    TSVGCustomText* owner = e;
    while (owner->IsStylePropertyInherited(ipTextDecoration) && owner->TextParent()) owner = owner->TextParent();
    return owner;
  }
};

}  // namespace

namespace {

// One character of a chunk while its glyph is built.
struct TGlyphStep {
  const TSVGCharChunk& C;
  TSVGCustomText* E;
  TSVGFont* Font;
  char16_t Source;      // as written
  char16_t Ch = 0;      // as displayed
  float Size = 0;
  bool Small = false;   // a small-caps lower-case letter
  TPointF Offset{};     // the glyph's anchor point inside its outline
};

// The outlines of one chunk, element run by element run.
struct TChunkBuilder {
  TGlyphBuilder& B;
  TSVGText* Root;
  bool Vertical;
  // P refers to the caller's pen, so each chunk goes on from where the previous one ended.
  TPointF& P;
  TSVGGlyphPathDictionary Paths{};
  std::unique_ptr<TVQGPPath> Run = std::make_unique<TVQGPPath>();
  bool First = true;
  TPointF ChunkOffset{0, 0};

  TPointF DecorationPoint(TSVGCustomText* owner, const TGlyphStep& g) const {
    // In vertical text the point is first moved back by the glyph's anchor offset.
    return owner->GetDecorationOffset(Vertical ? TPointF{P.X - g.Offset.X, P.Y - g.Offset.Y} : P);
  }

  TVQGPPath* DecorationPath(TSVGCustomText* owner) {
    if (!owner) return nullptr;
    // The owner's path is created the first time the owner is seen.
    auto& slot = B.Decorations[owner];
    if (!slot) slot = std::make_unique<TVQGPPath>();
    return slot.get();
  }

  void MoveToCharPosition(const TSVGCharChunk& c) {
    if (c.XIsSpecified) P.X = c.X;
    if (c.YIsSpecified) P.Y = c.Y;
    P.X += c.DX;
    P.Y += c.DY;
  }

  void AddDecorationPoint(TSVGCustomText* owner, TVQGPPath* deco, const TGlyphStep& g) {
    const TPointF dp = DecorationPoint(owner, g);
    const TSVGCharChunk& c = g.C;
    // The first point is both a move and a line to itself, so a figure exists from the first
    // character on. An absolute position, or a shift across the line, breaks the line with a new
    // figure; otherwise the line extends.
    if (deco->Count() == 0) {
      deco->MoveTo(dp);
      deco->LineTo(dp);
    } else if (c.XIsSpecified || c.YIsSpecified || (Vertical ? c.DX != 0 : c.DY != 0)) {
      deco->MoveTo(dp);
    } else {
      deco->LineTo(dp);
    }
  }

  // The glyph rotated about its anchor point, which then goes to the pen position.
  void PlaceGlyph(TVQGPPath& glyph, const TGlyphStep& g) {
    // Blanks and other empty glyphs are skipped, so ChunkOffset comes from the first glyph that
    // has ink.
    if (glyph.Count() == 0 || IsEmptyRect(glyph.GetBounds())) return;
    const int orientation = g.E->GetGlyphOrientation(g.Ch);
    const TPointF to = orientation == 2 || orientation == 4 ? TPointF{P.X - g.Offset.X, P.Y - g.Offset.Y} : P;
    TMatrix m = MatrixMultiply(g.E->GetGlyphMatrix(g.Ch, g.Offset, g.C.Rotate),
                               CreateTranslationMatrix(-g.Offset.X, -g.Offset.Y));
    m = MatrixMultiply(m, CreateTranslationMatrix(to.X, to.Y));
    // The transform is skipped when it is practically the identity.
    if (!MatrixEqual(m, IdentityMatrix, 0.00001f)) glyph.ApplyMatrix(m);
    Run->Append(glyph, false);
    if (First) {
      const TRectF gb = glyph.GetBounds();
      // ChunkOffset is the top-left of the first glyph's ink relative to the pen. The anchor
      // alignment subtracts it.
      ChunkOffset = {gb.Left - P.X, gb.Top - P.Y};
      First = false;
    }
  }

  // A blank advances by the size of "-"; with automatic kerning the font's own kerning to the
  // next character applies, also across runs set alike.
  void Advance(const TGlyphStep& g, const TSVGTextChunk& chunk, std::size_t k) {
    TSizeF s = SVGMeasureChar(g.Font, g.Size, g.Source == u' ' ? u'-' : g.Ch);
    // Pair kerning applies only in horizontal text, not to small caps, and uses the next character
    // as written.
    if (k + 1 < chunk.Chars.size() && KernsWith(g.E, chunk.Chars[k + 1].Element) && !Vertical && !g.Small)
      s.cx += SVGPairKerning(g.Font, g.Size, g.Ch, chunk.Text[k + 1]);
    P = g.E->NextTextPosition(P, s, g.E->SpacingFor(g.Source), g.Source);
    // The root and its own position follow the pen.
    Root->SetCurrentTextPosition(P);
  }

  // The run's outlines go to its element; the next run goes on where this one ends.
  void EndRun(const TGlyphStep& g, TSVGCustomText* owner, TVQGPPath* deco) {
    // The decoration line is drawn through to the pen position after the run.
    if (deco) deco->LineTo(DecorationPoint(owner, g));
    // The run's outlines join the element's path for this chunk.
    auto& slot = Paths[g.E];
    if (!slot) slot = std::make_unique<TVQGPPath>();
    slot->Append(*Run, false);
    Run = std::make_unique<TVQGPPath>();
  }

  // Decoration lines become filled outlines of their owner (or of the root).
  void AddDecorationOutlines() {
    for (auto& [owner, deco] : B.Decorations) {
      // A path with fewer than two points is skipped. The line width is 0.04 of the owner's capped
      // font size.
      if (deco->Count() < 2) continue;
      TVQGPPath widened;
      AddWidenedLines(*deco, 0.04f * FontSizeOf(owner->Font()), widened);
      auto it = Paths.find(owner);
      // Widened lines go to the owner's path when the owner has glyphs in this chunk, and
      // otherwise straight into the root's shape.
      if (it != Paths.end())
        it->second->Append(widened, false);
      else
        Root->Shape()->Append(widened, false);
      // Each path is cleared so the next chunk starts a fresh line; the map keeps its entries.
      deco->Clear();
    }
  }

  void Build(const TSVGTextChunk& chunk) {
    for (std::size_t k = 0; k < chunk.Chars.size(); ++k) {
      TGlyphStep g{chunk.Chars[k], chunk.Chars[k].Element, chunk.Chars[k].Element->Font(), chunk.Text[k]};
      TSVGCustomText* owner = TGlyphBuilder::DecorationOwner(g.E);
      TVQGPPath* deco = DecorationPath(owner);
      g.Size = FontSizeOf(g.Font);
      g.Ch = B.Displayed(g.Source, g.Font->GetFontVariant(), g.Small);
      if (g.Small) g.Size *= 0.66f;
      TVQGPPath glyph;
      if (!g.C.IsClipped) SVGAddGlyphOutline(glyph, g.Font, g.Size, g.Ch);
      // The baseline offset is taken for the displayed character and scaled down for small caps.
      g.Offset = g.E->GetBaselineShiftOffset(g.E, g.Ch);
      if (g.Small) g.Offset.Y *= 0.66f;
      MoveToCharPosition(g.C);
      if (deco) AddDecorationPoint(owner, deco, g);
      PlaceGlyph(glyph, g);
      Advance(g, chunk, k);
      // A run ends at the chunk's end or where the next character belongs to another element.
      if (k + 1 == chunk.Chars.size() || chunk.Chars[k + 1].Element != g.E) EndRun(g, owner, deco);
    }
    // The decoration lines are turned into outlines once the whole chunk is built.
    AddDecorationOutlines();
  }
};

}  // namespace

void TSVGText::CreateChunkPaths(const TSVGTextChunks& chunks) {
  // Without chunks, the shapes stay empty.
  if (chunks.empty()) return;
  TGlyphBuilder b{this};
  const bool vertical = GetEffectiveWritingMode() == wmTopBottom;
  TPointF p = GetCurrentTextPosition();
  for (const TSVGTextChunk& chunk : chunks) {
    // Each chunk gets its own builder, while the pen p carries over from chunk to chunk.
    TChunkBuilder builder{b, this, vertical, p};
    builder.Build(chunk);
    // Alignment runs before the outlines are appended to the elements' shapes.
    AlignTextPaths(builder.Paths, builder.ChunkOffset);
    for (auto& [e, path] : builder.Paths)
      if (path->Count() > 0) e->Shape()->Append(*path, false);
  }
}

void TSVGText::AlignTextPaths(TSVGGlyphPathDictionary& paths, TPointF chunkOffset) {
  TRectF u{};
  bool any = false;
  // The union covers the ink of every non-empty path in the chunk.
  for (auto& [e, path] : paths) {
    if (path->Count() == 0) continue;
    const TRectF r = path->GetBounds();
    u = any ? Union(u, r) : r;
    any = true;
  }
  // Each element applies its own anchor and writing mode against the chunk's shared union and
  // first-glyph offset.
  for (auto& [e, path] : paths) e->AlignTextPath(e, path.get(), chunkOffset, u);
}

TRectF TSVGCustomText::GetLocalBoundsRect() const {
  // The outlines, once built, are the text's real extent (anchors move them off the position).
  if (!FShapeCacheChanged && FShape->Count() > 0) return FShape->GetBounds();
  // Fallback estimate: the measured size sits above the first position. Unmeasured text is size
  // times 1.1 high and size wide per character; for example "abc" at size 10 from (5,20) gives {5,
  // 9, 35, 20}.
  const float x = GetCharX(0), y = GetCharY(0);
  if (FTextWidth != -1) return {x, y - FTextHeight, x + FTextWidth, y};
  const float size = FFont->GetSize();
  const float length = static_cast<float>(GetText().size());
  return {x, y - size * 1.1f, x + length * size, y};
}

namespace {

// Unites the bounds of the outlines of the element and of every text descendant.
void UniteTextShapes(const TSVGCustomText* e, TRectF& bounds, bool& any) {
  // The own outlines join the union, followed by those of every text descendant, recursively.
  if (e->Shape()->Count() > 0) {
    const TRectF r = e->Shape()->GetBounds();
    bounds = any ? Union(bounds, r) : r;
    any = true;
  }
  for (int i = 0; i < e->ItemCount(); ++i)
    if (const auto* child = dynamic_cast<const TSVGCustomText*>(e->Item(i))) UniteTextShapes(child, bounds, any);
}

}  // namespace

TRectF TSVGText::GetLocalBoundsRect() const {
  // A stale layout falls back to the estimate. Otherwise the union of all built outlines is used,
  // or the estimate when there are none.
  if (FShapeCacheChanged) return TSVGCustomText::GetLocalBoundsRect();
  TRectF b{};
  bool any = false;
  UniteTextShapes(this, b, any);
  return any ? b : TSVGCustomText::GetLocalBoundsRect();
}

TSVGElement* TSVGText::PathHitTest(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGFindOptions& options,
                                   TVQGPPath* path, const TRectF& aRect, TPointF pt) {
  TMatrix m = aMatrix;
  // Under a non-scaling stroke, the matrix's two scale entries are set to 1 before the hit test;
  // its other entries are kept.
  if (GetVectorEffect() == veNonScalingStroke) m.m11 = m.m22 = 1;
  return TSVGGraphicElement::PathHitTest(m, canvas, options, path, aRect, pt);
}
