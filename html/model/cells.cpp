// Cells and blocks: structure, construction from the computed style, margin collapsing,
// printing copies and the forwarding of queries.
#include "html/model/cells.h"

#include <algorithm>

#include "html/model/colorreduce.h"
#include "html/model/htmlsubs.h"
#include "html/model/sectionlist.h"
#include "html/model/textsection.h"
#include "platform/rtl.h"

namespace {

// True only for a TBlock whose Positioning is posAbsolute. CollapseMargins uses it to pass over
// such blocks when it looks for the element that precedes a new block.
bool IsAbsoluteBlock(TSectionBase* E) {
  auto* b = dynamic_cast<TBlock*>(E);
  return b && b->Positioning == posAbsolute;
}

// A block whose display is pdNone answers every query below with its "nothing" value: -1, false or
// 0.
bool Hidden(const TSectionBase& E) { return E.GetDisplay() == pdNone; }

// When S is shorter than Prefix the compare cannot return 0, so the result is false. The callers
// test TagClass, for example "ul.menu" against "ul.".
bool StartsWith(const UString& S, const UString& Prefix) { return S.compare(0, Prefix.size(), Prefix) == 0; }

}  // namespace

// ---- TCellBasic -----------------------------------------------------------------------------

void TCellBasic::CopyElements(TSectionList* AMasterList, const TCellBasic& T2) {
  // Each copy is appended through TList::Add, not through this class's Add, so copied sections are
  // neither processed again nor dropped for being empty. An element whose CreateCopy returns null
  // is left out, and the list takes ownership of each copy by release.
  OwnersTag = T2.OwnersTag;
  for (int i = 0; i < T2.Count(); ++i) {
    std::unique_ptr<TSectionBase> copy = T2.Items(i)->CreateCopy(AMasterList);
    if (!copy) continue;
    copy->SetParent(AMasterList);
    TList::Add(static_cast<TObject*>(copy.release()));
  }
}

void TCellBasic::Add(TSectionBase* Item, int TagIndex) {
  if (!Item) return;
  if (auto* section = dynamic_cast<TSection*>(Item)) {
    // A section that still has its position buffer but no SIndexList has not been finished yet;
    // ProcessText does that with the parser's TagIndex before the emptiness test can mean
    // anything.
    if (section->XPAllocated && section->SIndexList == nullptr) section->ProcessText(TagIndex);
    // A section that never got a character is dropped as well as one that lost them all.
    if (!dynamic_cast<TPreFormated*>(section) && section->Len == 0 && !section->AnchorName &&
        section->ClearAttr == clrNone) {
      // A dropped section is freed here and never gets a parent.
      section->CheckFree();
      delete section;
      return;
    }
  }
  // Only kept items reach this point; the parent is this cell's MasterList, whatever list created
  // the item.
  TList::Add(static_cast<TObject*>(Item));
  Item->SetParent(MasterList);
}

// Walks back from the last element. Items that are not blocks, and absolutely positioned blocks,
// are passed over, so trailing text does not stop the search. Example: the cell [p with
// BottomAuto, text] zeroes p's bottom margin and returns true.
bool TCellBasic::CheckLastBottomMargin() {
  for (int i = Count() - 1; i >= 0; --i) {
    auto* block = dynamic_cast<TBlock*>(Items(i));
    if (!block || block->Positioning == posAbsolute) continue;
    // A list item answers for the last block inside its own content cell, recursively.
    if (auto* li = dynamic_cast<TBlockLI*>(block)) return li->MyCell->CheckLastBottomMargin();
    // The first qualifying block decides the result: a non-automatic bottom margin is left alone
    // and gives false.
    if (!block->BottomAuto) return false;
    block->MargArray[MarginBottom] = 0;
    return true;
  }
  return false;
}

// Only elements whose DrawTop..DrawBot range contains Y are asked, in document order; the first
// non-zero result is returned.
guResultType TCellBasic::GetURL(QPainter* Canvas, int X, int Y, std::unique_ptr<TUrlTarget>& UrlTarg,
                                TFormControlObj*& FormControl, UString& ATitle) {
  for (int i = 0; i < Count(); ++i) {
    TSectionBase* e = Items(i);
    if (e->DrawTop <= Y && Y < e->DrawBot) {
      const guResultType r = e->GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle);
      if (r != 0) return r;
    }
  }
  return 0;
}

bool TCellBasic::PtInObject(int X, int Y, TObject*& Obj, int& IX, int& IY) {
  for (int i = 0; i < Count(); ++i) {
    TSectionBase* e = Items(i);
    if (e->DrawTop <= Y && Y < e->DrawBot && e->PtInObject(X, Y, Obj, IX, IY)) return true;
  }
  return false;
}

// Unlike GetURL, every element is asked with no Y filter; the first non-negative position wins.
int TCellBasic::FindCursor(QPainter* Canvas, int X, int Y, int& XR, int& YR, int& CaretHt, bool& Intext) {
  for (int i = 0; i < Count(); ++i) {
    const int r = Items(i)->FindCursor(Canvas, X, Y, XR, YR, CaretHt, Intext);
    if (r >= 0) return r;
  }
  return -1;
}

int TCellBasic::FindString(int From, const UString& ToFind, bool MatchCase) {
  for (int i = 0; i < Count(); ++i) {
    const int r = Items(i)->FindString(From, ToFind, MatchCase);
    if (r >= 0) return r;
  }
  return -1;
}

int TCellBasic::FindStringR(int From, const UString& ToFind, bool MatchCase) {
  // Walks from the last element, so the backward search meets the latest match first.
  for (int i = Count() - 1; i >= 0; --i) {
    const int r = Items(i)->FindStringR(From, ToFind, MatchCase);
    if (r >= 0) return r;
  }
  return -1;
}

int TCellBasic::FindSourcePos(int DocPos) {
  for (int i = 0; i < Count(); ++i) {
    const int r = Items(i)->FindSourcePos(DocPos);
    if (r >= 0) return r;
  }
  return -1;
}

bool TCellBasic::GetChAtPos(int Pos, char16_t& Ch, TObject*& Obj) {
  // Pos is accepted at both ends of the cell's range, StartCurs and StartCurs + Len included.
  if (Pos < StartCurs || Pos > StartCurs + Len) return false;
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->GetChAtPos(Pos, Ch, Obj)) return true;
  return false;
}

void TCellBasic::AddSectionsToList() {
  for (int i = 0; i < Count(); ++i) Items(i)->AddSectionsToList();
}

void TCellBasic::CopyToClipboard() {
  // Nothing is copied without a master list or with an empty selection (SelB >= SelE).
  if (!MasterList || MasterList->SelB >= MasterList->SelE) return;
  for (int i = 0; i < Count(); ++i) {
    TSectionBase* e = Items(i);
    // Elements are in cursor order, so the first one starting at or after SelE ends the walk.
    if (e->StartCurs >= MasterList->SelE) break;
    // An element is copied only when it ends after SelB. With SelB 10, an element at StartCurs 5
    // with Len 5 ends at 10 and is skipped.
    if (MasterList->SelB < e->StartCurs + e->Len) e->CopyToClipboard();
  }
}

// ---- TCell ----------------------------------------------------------------------------------

TCell::TCell(TSectionList* Master) : TCellBasic(Master), OwnIMgr(std::make_unique<TIndentManager>()) {
  // The cell owns its indent manager through OwnIMgr; IMgr is the raw pointer the layout reads.
  IMgr = OwnIMgr.get();
}

// The explicit Clear runs in the body, before the member OwnIMgr is destroyed; the base class
// would clear only after that.
TCell::~TCell() {
  // The elements may still reach the manager while they go.
  TSectionBaseList::Clear();
}

// ---- TBlock: construction -------------------------------------------------------------------

TSectionList* TBlock::Root() const { return static_cast<TSectionList*>(GetParentSectionList()); }

// The steps depend on order: the em size is measured before it is used for the background
// position, and CollapseMargins runs only after Positioning and FloatLR are final.
TBlock::TBlock(TSectionList* Master, TAttributeList* Attributes, TCellBasic* AnOwnerCell, TProperties& Prop)
    : TBlockBase(Master, Prop.GetDisplay()),
      MyCell(std::make_unique<TBlockCell>(Master)),
      OwnerCell(AnOwnerCell),
      DrawList(std::make_unique<TList>()) {
  // 1. - 2. Content and box values.
  MyCell->OwnersTag = Prop.PropTag;
  MyCell->Owner = this;
  // MargArrayO keeps the unconverted style values; CollapseMargins turns the vertical ones into
  // pixels in MargArray.
  Prop.GetVMarginArray(MargArrayO);
  // 3. Float, clear, border, colours.
  ClearAttrType clr;
  // Clear and float overwrite the defaults only when the style assigns them.
  if (Prop.GetClear(clr)) ClearAttr = clr;
  AlignmentType flt = ANone;
  if (Prop.GetFloat(flt)) FloatLR = flt;
  BorderStyle = Prop.GetBorderStyle();
  // An unassigned colour gives FGColor 0.
  FGColor = Prop.Props[Color].IsUnassigned() ? 0 : static_cast<int>(Prop.Props[Color].AsInteger());
  // EmSize and ExSize are read only after MeasureEmSize has filled them in.
  Prop.MeasureEmSize();
  EmSize = Prop.EmSize;
  ExSize = Prop.ExSize;
  BlockTitle = Prop.PropTitle;
  // 4. Background picture.
  UString image;
  // A background picture is created only for a non-empty image name.
  if (Prop.GetBackgroundImage(image) && !image.empty()) {
    Prop.GetBackgroundPos(EmSize, ExSize, PRec);
    Background.Create(Master, image, PRec);
  }
  // 5. Positioning, visibility, page breaks.
  Positioning = Prop.GetPosition();
  // An absolutely positioned block never floats, whatever the style's float value.
  if (Positioning == posAbsolute) FloatLR = ANone;
  Visibility = Prop.GetVisibility();
  Prop.GetPageBreaks(BreakBefore, BreakAfter, KeepIntact);
  // 6. Stacking order.
  if (Positioning != posStatic) {
    // The style's z-index is scaled by ten: z-index 2 becomes 20.
    ZIndex = 10 * Prop.GetZIndex();
    if (Positioning == posAbsolute) {
      // An absolute block with z-index 0 is raised to 1. Its content also gets an indent manager
      // of its own, so floats inside it are tracked apart from the surrounding cell.
      if (ZIndex == 0) ZIndex = 1;
      OwnIMgr = std::make_unique<TIndentManager>();
      MyCell->IMgr = OwnIMgr.get();
    }
  }
  // Floats still at 0 get 1 as well. DrawSort paints in ascending z-index, so they come after
  // static content at 0.
  if ((FloatLR == ALeft || FloatLR == ARight) && ZIndex == 0) ZIndex = 1;
  // 7. - 11.
  TagClass = Prop.PropTag + u"." + Prop.PropClass;
  // While the constructor runs the block is not yet in OwnerCell, so that cell's last element is
  // the predecessor CollapseMargins looks for.
  CollapseMargins();
  if (Attributes && Master && Master->IDNameList) {
    const UString id = Attributes->GetTheID();
    if (!id.empty()) Master->IDNameList->AddObject(id, this);
  }
  HideOverflow = Prop.IsOverflowHidden();
  // Only a text value counts, compared in lower case. Anything other than "right" or "center",
  // "justify" included, gives Left.
  const UString align = Prop.Props[TextAlign].IsText() ? LowerCase(Prop.Props[TextAlign].Text()) : UString();
  Justify = align == u"right" ? Right : align == u"center" ? Centered : Left;
}

TBlock::TBlock(TSectionList* Master, const TBlock& T)
    : TBlockBase(Master, T),
      MargArray(T.MargArray),
      MyCell(std::make_unique<TBlockCell>(Master)),
      EmSize(T.EmSize),
      ExSize(T.ExSize),
      FGColor(T.FGColor),
      BorderStyle(T.BorderStyle),
      FloatLR(T.FloatLR),
      ClearAttr(T.ClearAttr),
      IsListBlock(T.IsListBlock),
      PRec(T.PRec),
      Positioning(T.Positioning),
      Visibility(T.Visibility),
      BottomAuto(T.BottomAuto),
      BreakBefore(T.BreakBefore),
      BreakAfter(T.BreakAfter),
      KeepIntact(T.KeepIntact),
      HideOverflow(T.HideOverflow),
      Justify(T.Justify),
      MargArrayO(T.MargArrayO),
      TagClass(T.TagClass),
      DrawList(std::make_unique<TList>()) {
  // The copy gets a fresh content cell filled with copies of T's elements for the new master, and
  // Owner points at the copy.
  MyCell->CopyElements(Master, *T.MyCell);
  MyCell->Owner = this;
  Background.CopyFrom(Master, T.Background);
  // OwnIMgr is not copied, so an absolute copy builds its own manager, as the first constructor
  // does.
  if (Positioning == posAbsolute) {
    OwnIMgr = std::make_unique<TIndentManager>();
    MyCell->IMgr = OwnIMgr.get();
  }
}

TBlock::~TBlock() {
  MyCell->Clear();  // its elements go while the own indent manager still exists
}

std::unique_ptr<TSectionBase> TBlock::CreateCopy(TSectionBaseList* AMasterList) const {
  // Called by CopyElements when a printing copy of the document is made.
  return std::unique_ptr<TSectionBase>(new TBlock(static_cast<TSectionList*>(AMasterList), *this));
}

void TBlock::CollapseMargins() {
  // 1. The vertical margins; the paragraph default counts as automatic.
  bool TopAuto = false;
  // TopAuto and BottomAuto report which vertical margins were automatic; BottomAuto is kept for
  // CheckLastBottomMargin.
  VertMarginsToPixels(MargArrayO, 400, EmSize, ExSize, TopAuto, BottomAuto, MargArray);
  // 2. - 3. Positioned and floating blocks keep theirs.
  if (Positioning == posAbsolute) {
    // An absolute block only drops an automatic top margin; it never collapses with a neighbour.
    if (TopAuto) MargArray[MarginTop] = 0;
    return;
  }
  // Floats, and blocks without an owner cell, keep their margins as converted.
  if (FloatLR == ALeft || FloatLR == ARight || !OwnerCell) return;
  // 4. The predecessor, passing over absolutely positioned blocks.
  TSectionBase* prev = nullptr;
  for (int i = OwnerCell->Count() - 1; i >= 0; --i)
    if (!IsAbsoluteBlock(OwnerCell->Items(i))) {
      prev = OwnerCell->Items(i);
      break;
    }
  // 5. First in its cell.
  if (!prev) {
    // With no predecessor, an automatic top margin becomes 0. In the default or body cell, the
    // owner block's top margin is taken off instead, never going below 0: 20 against 8 gives 12,
    // and 5 against 8 gives 0.
    if (TopAuto) {
      MargArray[MarginTop] = 0;
    } else if ((OwnerCell->OwnersTag == u"default" || OwnerCell->OwnersTag == u"body") && OwnerCell->Owner) {
      MargArray[MarginTop] = std::max(0, MargArray[MarginTop] - OwnerCell->Owner->MargArray[MarginTop]);
    }
    return;
  }
  // 7. After a block its bottom margin and this top margin collapse.
  if (auto* pb = dynamic_cast<TBlock*>(prev)) {
    // The predecessor's bottom margin moves into this top margin and is then zeroed, so the gap is
    // counted once. Both non-negative gives the larger (10 and 20 give 20); both negative gives
    // the more negative (-5 and -8 give -8); mixed signs give the sum (10 and -4 give 6).
    const int bottom = pb->MargArray[MarginBottom];
    const int top = MargArray[MarginTop];
    pb->MargArray[MarginBottom] = 0;
    if (bottom >= 0 && top >= 0)
      MargArray[MarginTop] = std::max(bottom, top);
    else if (bottom < 0 && top < 0)
      MargArray[MarginTop] = std::min(bottom, top);
    else
      MargArray[MarginTop] = bottom + top;
    return;
  }
  // 8. A nested list right after text in a list item.
  if (OwnerCell->OwnersTag == u"li" && TopAuto && (StartsWith(TagClass, u"ul.") || StartsWith(TagClass, u"ol.")))
    MargArray[MarginTop] = 0;
}

// ---- TBlock: queries ------------------------------------------------------------------------

bool TBlock::CursorToXY(QPainter* Canvas, int Cursor, int& X, int& Y) {
  // Every query on a block is cut off while it is hidden and otherwise goes to its content cell or
  // its DrawList.
  return !Hidden(*this) && MyCell->CursorToXY(Canvas, Cursor, X, Y);
}

int TBlock::FindCursor(QPainter* Canvas, int X, int Y, int& XR, int& YR, int& CaretHt, bool& Intext) {
  if (Hidden(*this)) return -1;
  // DrawList is in painting order, so walking from its end asks the element painted last, the one
  // on top, first.
  for (int i = DrawList->Count() - 1; i >= 0; --i) {
    auto* e = static_cast<TSectionBase*>(DrawList->Get(i));
    if (e->DrawTop <= Y && Y < e->DrawBot) {
      const int r = e->FindCursor(Canvas, X, Y, XR, YR, CaretHt, Intext);
      if (r >= 0) return r;
    }
  }
  return -1;
}

int TBlock::FindDocPos(int SourcePos, bool Prev) { return Hidden(*this) ? -1 : MyCell->FindDocPos(SourcePos, Prev); }
int TBlock::FindSourcePos(int DocPos) { return Hidden(*this) ? -1 : MyCell->FindSourcePos(DocPos); }
int TBlock::FindString(int From, const UString& ToFind, bool MatchCase) {
  return Hidden(*this) ? -1 : MyCell->FindString(From, ToFind, MatchCase);
}
int TBlock::FindStringR(int From, const UString& ToFind, bool MatchCase) {
  return Hidden(*this) ? -1 : MyCell->FindStringR(From, ToFind, MatchCase);
}
bool TBlock::GetChAtPos(int Pos, char16_t& Ch, TObject*& Obj) {
  return !Hidden(*this) && MyCell->GetChAtPos(Pos, Ch, Obj);
}

guResultType TBlock::GetURL(QPainter* Canvas, int X, int Y, std::unique_ptr<TUrlTarget>& UrlTarg,
                            TFormControlObj*& FormControl, UString& ATitle) {
  if (Hidden(*this)) return 0;
  TSectionList* root = Root();
  // The point's Y is shifted by the root's YOff before the MyRect test. The title is set before
  // the content is asked, so a nested block's title replaces it and the innermost one wins.
  if (!BlockTitle.empty() && MyRect.contains(X, Y - (root ? root->YOff : 0))) ATitle = BlockTitle;
  return MyCell->GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle);
}

bool TBlock::PtInObject(int X, int Y, TObject*& Obj, int& IX, int& IY) {
  if (Hidden(*this)) return false;
  for (int i = DrawList->Count() - 1; i >= 0; --i) {
    auto* e = static_cast<TSectionBase*>(DrawList->Get(i));
    if (e->DrawTop <= Y && Y < e->DrawBot && e->PtInObject(X, Y, Obj, IX, IY)) return true;
  }
  return false;
}

void TBlock::AddSectionsToList() { MyCell->AddSectionsToList(); }

void TBlock::CopyToClipboard() {
  if (Hidden(*this)) return;
  MyCell->CopyToClipboard();
  TSectionList* root = Root();
  // After a paragraph's content a line break is added, but only when the selection continues past
  // the paragraph's end.
  if (root && root->CB && StartsWith(TagClass, u"p.") && StartCurs + Len < root->SelE) root->CB->AddTextCR(nullptr, 0);
}

// ---- TBodyBlock -----------------------------------------------------------------------------

TBodyBlock::TBodyBlock(TSectionList* Master, TAttributeList* Attributes, TCellBasic* AnOwnerCell, TProperties& Prop)
    : TBlock(Master, Attributes, AnOwnerCell, Prop) {
  // The picture the block constructor may have created is dropped; the body's picture goes to the
  // document below.
  Background.Drop();  // the body's picture belongs to the document
  // The body stays static even when the style positions it.
  Positioning = posStatic;
  // The position is computed with em and ex sizes of 0.
  Prop.GetBackgroundPos(0, 0, PRec);
  UString image;
  if (Master && Prop.GetBackgroundImage(image) && !image.empty()) Master->SetBackgroundBitmap(image, PRec);
  const TColor bg = Prop.GetBackgroundColor();
  // PaletteColorFlag, non-zero only on screens of 8 bits or fewer, is or-ed into the document's
  // background colour.
  if (Master && bg != clNone) Master->SetBackground(bg | PaletteColorFlag);
}

std::unique_ptr<TSectionBase> TBodyBlock::CreateCopy(TSectionBaseList* AMasterList) const {
  return std::unique_ptr<TSectionBase>(new TBodyBlock(static_cast<TSectionList*>(AMasterList), *this));
}

guResultType TBodyBlock::GetURL(QPainter* Canvas, int X, int Y, std::unique_ptr<TUrlTarget>& UrlTarg,
                                TFormControlObj*& FormControl, UString& ATitle) {
  if (Hidden(*this)) return 0;
  // Unlike TBlock::GetURL, the body sets its title for any point, with no MyRect test.
  if (!BlockTitle.empty()) ATitle = BlockTitle;
  return MyCell->GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle);
}

// ---- TBlockLI -------------------------------------------------------------------------------

TBlockLI::TBlockLI(TSectionList* Master, TAttributeList* Attributes, int Level, int ListNumb, char16_t IndexType,
                   bool Plain, Symb Sy, TCellBasic* AnOwnerCell, TProperties& Prop)
    : TBlock(Master, Attributes, AnOwnerCell, Prop) {
  // The list element decides the type. For OL, the type attribute's first character picks A, I, a
  // or i; any other character, or none, gives decimal.
  switch (Sy) {
    case OLSy:
      FListType = Ordered;
      FListStyleType = IndexType == u'A'   ? lbUpperAlpha
                       : IndexType == u'I' ? lbUpperRoman
                       : IndexType == u'a' ? lbLowerAlpha
                       : IndexType == u'i' ? lbLowerRoman
                                           : lbDecimal;
      break;
    case ULSy:
    case DirSy:
    case MenuSy: {
      FListType = Unordered;
      static constexpr ListBulletType kByLevel[3] = {lbSquare, lbDisc, lbCircle};
      // The bullet cycles with nesting depth: level 0 square, 1 disc, 2 circle, 3 square again.
      // The double modulo keeps negative levels in range, so -1 gives circle.
      FListStyleType = Plain ? lbNone : kByLevel[((Level % 3) + 3) % 3];
      break;
    }
    case DLSy:
      // A definition list keeps the default lbDisc style.
      FListType = Definition;
      break;
    default: {
      FListType = liAlone;
      FListStyleType = lbDisc;
      // An item outside a list gets a disc and a left margin of 16 when its own is unassigned,
      // UnsetValue or 0.
      const TPropValue& ml = MargArrayO[MarginLeft];
      if (ml.IsUnassigned() || (ml.IsInteger() && (ml.Int() == UnsetValue || ml.Int() == 0)))
        MargArrayO[MarginLeft] = TPropValue(std::int64_t{16});
      break;
    }
  }
  FListNumb = ListNumb;
  // A list-style-type from the style overrides the choice above unless it is lbBlank.
  if (const ListBulletType styled = Prop.GetListStyleType(); styled != lbBlank) FListStyleType = styled;
  ListFont = Prop.GetFont();
  if (const UString url = Prop.GetListStyleImage(); !url.empty()) Image = TImageObj::SimpleCreate(Master, url);
}

TBlockLI::TBlockLI(TSectionList* Master, const TBlockLI& T)
    : TBlock(Master, T), FListType(T.FListType), FListNumb(T.FListNumb), FListStyleType(T.FListStyleType) {
  // The copy always gets a font of its own; a default one when T has none.
  ListFont = std::make_unique<TMyFont>();
  if (T.ListFont) ListFont->Assign(*T.ListFont);
  if (T.Image) Image = TImageObj::CreateCopy(Master, *T.Image);
}

std::unique_ptr<TSectionBase> TBlockLI::CreateCopy(TSectionBaseList* AMasterList) const {
  return std::unique_ptr<TSectionBase>(new TBlockLI(static_cast<TSectionList*>(AMasterList), *this));
}

UString ListMarkerText(ListBulletType Style, int Number) {
  static const char16_t* const kRoman[20] = {u"i",    u"ii",  u"iii",  u"iv",    u"v",   u"vi",   u"vii",
                                             u"viii", u"ix",  u"x",    u"xi",    u"xii", u"xiii", u"xiv",
                                             u"xv",   u"xvi", u"xvii", u"xviii", u"xix", u"xx"};
  switch (Style) {
    case lbDecimal:
      return IntToStr(Number) + u".";
    case lbLowerAlpha:
    case lbUpperAlpha: {
      // Letters are clamped to a..z: 0 gives "a." and 27 gives "z.".
      const int k = std::clamp(Number - 1, 0, 25);
      return UString(1, static_cast<char16_t>((Style == lbLowerAlpha ? u'a' : u'A') + k)) + u".";
    }
    case lbLowerRoman:
    case lbUpperRoman: {
      // For example 0 gives "0." and -2 gives "-2.".
      if (Number < 1) return IntToStr(Number) + u".";  // no numeral below one
      // Numerals stop at twenty: 25 gives "xx.".
      UString r = kRoman[std::min(Number, 20) - 1];
      if (Style == lbUpperRoman) r = UpperCase(r);
      return r + u".";
    }
    default:
      return UString();
  }
}
