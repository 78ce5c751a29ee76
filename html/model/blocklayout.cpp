// Layout of cells and blocks: widths from specified widths, auto margins and content widths;
// placement against floats; vertical extents.
#include <algorithm>

#include "html/model/cells.h"
#include "html/model/imagecache.h"
#include "html/model/sectionlist.h"
#include "html/model/textsection.h"

namespace {

// AutoValue marks entries of the margin array that were given as auto.
bool IsAuto(int V) { return V == AutoValue; }

// Auto entries count as 0 in width sums.
int ZeroIfAuto(int V) { return IsAuto(V) ? 0 : V; }

// Returns how far below Y the block must move to pass the float bottoms given by GetClearY. For
// example, CL 120, CR 80 and Y 100 give 19 to the left, 0 to the right, and 19 when clearing both.
// Any clear value other than the two sides takes the larger.
int ClearOffset(ClearAttrType Clear, TIndentManager* IMgr, int Y) {
  if (Clear == clrNone || !IMgr) return 0;
  int CL = 0, CR = 0;
  IMgr->GetClearY(CL, CR);
  const int l = std::max(0, CL - Y - 1);
  const int r = std::max(0, CR - Y - 1);
  return Clear == clLeft ? l : Clear == clRight ? r : std::max(l, r);
}

// Saves the indent manager's CurrentID and puts it back.
class TCurrentIDScope {
 public:
  // M must not be null, since the constructor reads and writes its CurrentID.
  TCurrentIDScope(TIndentManager* M, TObject* ID) : FM(M), FSaved(M->CurrentID) { M->CurrentID = ID; }
  ~TCurrentIDScope() { FM->CurrentID = FSaved; }
  TCurrentIDScope(const TCurrentIDScope&) = delete;
  TCurrentIDScope& operator=(const TCurrentIDScope&) = delete;

 private:
  TIndentManager* FM;
  TObject* FSaved;
};

}  // namespace

// ---- Cells ----------------------------------------------------------------------------------

int TCellBasic::DoLogic(QPainter* Canvas, int Y, int Width, int AHeight, int BlHt, int& ScrollWidth, int& Curs) {
  // Items are stacked from Y, each at Y plus the heights before it. The result is the total
  // height. ScrollWidth is the widest item and Len is the cursor positions consumed.
  YValue = Y;
  StartCurs = Curs;
  ScrollWidth = 0;
  int H = 0;
  for (int i = 0; i < Count(); ++i) {
    int maxWidth = 0;
    H += Items(i)->DrawLogic(Canvas, 0, Y + H, 0, 0, Width, AHeight, BlHt, IMgr, maxWidth, Curs);
    ScrollWidth = std::max(ScrollWidth, maxWidth);
  }
  Len = Curs - StartCurs;
  return H;
}

// A cell's minimum and maximum are each the largest over its items, or 0 for an empty cell.
void TCellBasic::MinMaxWidth(QPainter* Canvas, int& Min, int& Max) {
  Min = Max = 0;
  for (int i = 0; i < Count(); ++i) {
    int mn = 0, mx = 0;
    Items(i)->MinMaxWidth(Canvas, mn, mx);
    Min = std::max(Min, mn);
    Max = std::max(Max, mx);
  }
}

// The manager is cleared and bounded to [0, Width] with indents at Y for the content's duration,
// then freed. The height reaches at least the bottom of floating images: content 100 with an image
// ending at Y + 150 gives 150.
int TCell::DoLogic(QPainter* Canvas, int Y, int Width, int AHeight, int BlHt, int& ScrollWidth, int& Curs) {
  IMgr->Clear();
  IMgr->Reset(0, Width);
  IMgr->Width = Width;
  int result;
  {
    TCurrentIDScope id(IMgr, static_cast<TObject*>(MasterList));
    const int L = IMgr->SetLeftIndent(0, Y);
    const int R = IMgr->SetRightIndent(Width, Y);
    result = TCellBasic::DoLogic(Canvas, Y, Width, AHeight, BlHt, ScrollWidth, Curs);
    IMgr->FreeLeftIndentRec(L);
    IMgr->FreeRightIndentRec(R);
  }
  return std::max(result, IMgr->ImageBottom() - YValue);
}

// Like DoLogic but also gathers extents. tcDrawTop starts very large so the first item's DrawTop
// replaces it. Absolutely positioned blocks do not extend tcContentBot. A block with hidden
// overflow reports exactly Width as its scroll width.
int TBlockCell::DoLogicX(QPainter* Canvas, int X, int Y, int XRef, int YRef, int Width, int AHeight, int BlHt,
                         int& ScrollWidth, int& Curs) {
  YValue = Y;
  StartCurs = Curs;
  ScrollWidth = TextWidth = tcContentBot = tcDrawBot = 0;
  tcDrawTop = 990000;
  int H = 0;
  for (int i = 0; i < Count(); ++i) {
    TSectionBase* e = Items(i);
    int maxWidth = 0;
    H += e->DrawLogic(Canvas, X, Y + H, XRef, YRef, Width, AHeight, BlHt, IMgr, maxWidth, Curs);
    ScrollWidth = Owner && Owner->HideOverflow ? Width : std::max(ScrollWidth, maxWidth);
    if (auto* s = dynamic_cast<TSection*>(e)) TextWidth = std::max(TextWidth, s->TextWidth);
    auto* b = dynamic_cast<TBlock*>(e);
    if (!(b && b->Positioning == posAbsolute)) tcContentBot = std::max(tcContentBot, e->ContentBot);
    tcDrawTop = std::min(tcDrawTop, e->DrawTop);
    tcDrawBot = std::max(tcDrawBot, e->DrawBot);
  }
  Len = Curs - StartCurs;
  CellHeight = H;
  return H;
}

// ---- Blocks ---------------------------------------------------------------------------------

void TBlock::ConvertMargins(int BaseWidth, int BaseHeight, int& AutoCount) {
  // All margins are converted to pixels, but the top and bottom margins keep the values they held
  // before the call.
  const int top = MargArray[MarginTop];
  const int bottom = MargArray[MarginBottom];
  MarginVariantsToPixels(MargArrayO, BaseWidth, BaseHeight, EmSize, ExSize, GetBorderWidth(), AutoCount, MargArray);
  MargArray[MarginTop] = top;
  MargArray[MarginBottom] = bottom;
}

void TBlock::ContentMinMaxWidth(QPainter* Canvas, int& Min, int& Max) { MyCell->MinMaxWidth(Canvas, Min, Max); }

// Hidden and absolutely positioned blocks add nothing. Hidden overflow is switched off for good
// when the width is auto or 20 or less. Example: margins 10+10, borders 1+1 and paddings 4+4 make
// sides 30. With auto width and content 100 to 300, Min is 130 and Max is 330. With width 200,
// both are 230.
void TBlock::MinMaxWidth(QPainter* Canvas, int& Min, int& Max) {
  Min = Max = 0;
  if (GetDisplay() == pdNone || Positioning == posAbsolute) return;
  int autoCount = 0;
  ConvertMargins(0, 400, autoCount);
  const int width = MargArray[Width];
  if (HideOverflow && (IsAuto(width) || width <= 20)) HideOverflow = false;
  int cMin = 0, cMax = 0;
  if (HideOverflow)
    cMin = cMax = width;
  else
    ContentMinMaxWidth(Canvas, cMin, cMax);
  const int ml = ZeroIfAuto(MargArray[MarginLeft]);
  const int mr = ZeroIfAuto(MargArray[MarginRight]);
  const int w = ZeroIfAuto(width);
  const int sides = ml + MargArray[BorderLeftWidth] + MargArray[PaddingLeft] + mr + MargArray[BorderRightWidth] +
                    MargArray[PaddingRight];
  Min = sides + std::max(w, cMin);
  Max = w >= 1 ? Min : sides + std::max(w, cMax);
}

// Resolves width and horizontal margins by how many of them conversion reported as auto. fill uses
// the width left after non-auto margins and border plus padding: floats shrink to their widest
// content, others take at least the content minimum, and absolute blocks also subtract LeftP. A
// block with hidden overflow keeps its given width even below the content minimum. Margins still
// auto at the end become 0.
int TBlock::FindWidth(QPainter* Canvas, int AWidth, int AHeight, int AutoCount) {
  int MinW = 0, MaxW = 0;
  ContentMinMaxWidth(Canvas, MinW, MaxW);
  int& W = MargArray[Width];
  int& ML = MargArray[MarginLeft];
  int& MR = MargArray[MarginRight];
  if (HideOverflow && (IsAuto(W) || W <= 20)) HideOverflow = false;
  const bool Fixed = HideOverflow;
  const bool floating = FloatLR == ALeft || FloatLR == ARight;
  auto fill = [&] {
    const int avail = AWidth - ZeroIfAuto(ML) - ZeroIfAuto(MR) - BorderPadding();
    if (Positioning == posAbsolute)
      W = std::max(MinW, avail - (IsAuto(LeftP) ? 0 : LeftP));
    else if (!floating)
      W = std::max(MinW, avail);
    else
      W = std::min(MaxW, avail);
  };
  auto floor = [&] {
    if (!Fixed) W = std::max(W, MinW);
  };
  switch (AutoCount) {
    case 0:
      floor();
      // For example, AWidth 500, W 300 and border plus padding 20 leave 180: a centred block gets
      // 90 on each side, a right-aligned one 180 on the left.
      if ((Justify == Centered || Justify == Right) && Positioning == posStatic && !floating && ML == 0 && MR == 0) {
        const int rest = std::max(0, AWidth - W - BorderPadding());
        if (Justify == Centered)
          ML = MR = rest / 2;
        else
          ML = rest;
      }
      break;
    case 1:
      if (IsAuto(W)) {
        fill();
      } else {
        floor();
        if (!IsAuto(MR))
          ML = std::max(0, AWidth - BorderPadding() - MR - W);
        else if (!floating)
          MR = std::max(0, AWidth - BorderPadding() - ML - W);
        else
          MR = 0;
      }
      break;
    // With auto width, the auto margin becomes 0 and the width fills. With both margins auto, they
    // split the rest equally and centre the block.
    case 2:
      if (IsAuto(W)) {
        if (IsAuto(ML))
          ML = 0;
        else
          MR = 0;
        fill();
      } else {
        floor();
        ML = MR = std::max(0, AWidth - W - BorderPadding()) / 2;
      }
      break;
    default:
      ML = MR = 0;
      fill();
      break;
  }
  ML = ZeroIfAuto(ML);
  MR = ZeroIfAuto(MR);
  return W;
}

// Returns the height taken in the flow, which is 0 for floats and absolutely positioned blocks.
// Their own extents are still stored in SectionHeight, DrawBot and related fields for painting.
int TBlock::DrawLogic(QPainter* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight, int BlHt,
                      TIndentManager* IMgr, int& MaxWidth, int& Curs) {
  // 1. Not displayed.
  if (GetDisplay() == pdNone) {
    SectionHeight = DrawHeight = ContentBot = DrawBot = 0;
    MaxWidth = 0;
    return 0;
  }
  // 2. - 3. Clearing and margins.
  YDraw = Y;
  ClearAddon = ClearOffset(ClearAttr, IMgr, Y);
  StartCurs = Curs;
  MaxWidth = AWidth;
  int autoCount = 0;
  ConvertMargins(AWidth, AHeight, autoCount);
  // 4. Positioned offsets.
  TopP = MargArray[TopPos];
  LeftP = MargArray[LeftPos];
  // An auto left offset is derived from a given right offset only when nothing is auto. For
  // example, 600 - 20 (right) - 200 (width) - 10 - 10 gives LeftP 360. X and Y are then taken from
  // the reference point, not the flow.
  if (Positioning == posAbsolute) {
    if (IsAuto(TopP)) TopP = 0;
    if (IsAuto(LeftP)) {
      if (IsAuto(MargArray[RightPos]) || autoCount > 0)
        LeftP = 0;
      else
        LeftP = AWidth - MargArray[RightPos] - MargArray[Width] - LeftWidths() - RightWidths();
    }
    X = LeftP;
    Y = YRef + TopP;
  } else if (Positioning == posRelative) {
    if (IsAuto(TopP)) TopP = 0;
    if (IsAuto(LeftP)) LeftP = 0;
  }
  // 5. - 6. Width and indent manager.
  NewWidth = FindWidth(Canvas, AWidth, AHeight, autoCount);
  TIndentManager* M = IMgr;
  // An absolute block lays out its content against its own float bands of width NewWidth. RefIMgr
  // keeps the outer manager for drawing.
  if (Positioning == posAbsolute && OwnIMgr) {
    RefIMgr = IMgr;
    M = OwnIMgr.get();
    M->Clear();
    M->Reset(0, NewWidth);
    M->Width = NewWidth;
  }
  // DrawBlock and DrawTheList later use this manager.
  MyCell->IMgr = M;
  TCurrentIDScope id(M, this);
  // 7. Horizontal placement.
  int Y2 = Y + ClearAddon;
  // A left float's x comes from the first place at or below Y2 where the manager finds room for
  // NewWidth.
  if (FloatLR == ALeft)
    Indent = LeftWidths() + M->GetNextLeftXY(Y2, X, NewWidth, AWidth, 0) - X;
  else if (FloatLR == ARight)  // flush with the nearer of the area's right edge and the floats there
    Indent = std::max(0, std::min(X + AWidth, M->RightSide(Y2)) - X - RightWidths() - NewWidth);
  else
    Indent = LeftWidths();
  // 8. Content box.
  const int MT = MargArray[MarginTop];
  // A negative top margin pulls DrawTop above the flow position.
  DrawTop = MT <= 0 ? Y2 + MT : Y2;
  ContentTop = Y2 + MT + MargArray[PaddingTop] + MargArray[BorderTopWidth];
  X += Indent;
  // These indents hold the content inside [X, X + NewWidth] until they are freed after the extents
  // are known.
  const int LIndex = M->SetLeftIndent(X, ContentTop);
  const int RIndex = M->SetRightIndent(X + NewWidth, ContentTop);
  ContentLeft = X;
  // 9. Heights for the content.
  const int height = MargArray[Height];
  const int AHeight2 = height;
  // Content percentages use the block's own height if it is set, else the available height, else
  // the inherited BlHt.
  const int BlHt2 = height >= 1 ? height : AHeight >= 1 ? AHeight : BlHt;
  // 10. The content.
  int scrollWidth = 0;
  int contentBot;
  if (Positioning == posAbsolute) {
    MyCell->DoLogicX(Canvas, X, ContentTop, XRef + LeftP + MargArray[MarginLeft] + MargArray[BorderLeftWidth],
                     YRef + TopP + MT + MargArray[BorderTopWidth], NewWidth, AHeight2, BlHt2, scrollWidth, Curs);
    MaxWidth = scrollWidth + LeftWidths() + RightWidths() + LeftP - MargArray[MarginRight] - (X - Indent);
    // The content bottom reaches at least the content top plus any specified height.
    contentBot = std::max({MyCell->tcContentBot, ContentTop, ContentTop + std::max(height, 0)});
  } else if (Positioning == posRelative) {
    const int YRef2 = ContentTop + TopP;
    MyCell->DoLogicX(Canvas, X, YRef2, XRef, YRef2, NewWidth, AHeight2, BlHt2, scrollWidth, Curs);
    MaxWidth = scrollWidth + LeftWidths() + RightWidths() + LeftP - MargArray[MarginRight] - (X - Indent);
    // Relative content is laid out shifted by TopP, so the shift is taken back out and the flow
    // sees the unshifted extent.
    contentBot = std::max({MyCell->tcContentBot - TopP, ContentTop, ContentTop + std::max(height, 0)});
  } else {
    MyCell->DoLogicX(Canvas, X, ContentTop, XRef, YRef, NewWidth, AHeight2, BlHt2, scrollWidth, Curs);
    MaxWidth = scrollWidth + RightWidths() + Indent;
    contentBot = std::max({MyCell->tcContentBot, ContentTop, ContentTop + std::max(height, 0)});
  }
  // With hidden overflow and a height above 3, the content box is exactly that height, even when
  // the content is taller.
  if (HideOverflow && height > 3) contentBot = ContentTop + height;
  ClientContentBot = contentBot;
  if (Positioning == posAbsolute) ClientContentBot = std::max(ClientContentBot, M->ImageBottom());
  // 11. Extents.
  Len = Curs - StartCurs;
  // ContentBot is the bottom of the margin box. DrawBot is the bottom of the border box, stretched
  // to anything painted lower.
  ContentBot = ClientContentBot + MargArray[PaddingBottom] + MargArray[BorderBottomWidth] + MargArray[MarginBottom];
  DrawBot = std::max(MyCell->tcDrawBot, ClientContentBot) + MargArray[PaddingBottom] + MargArray[BorderBottomWidth];
  int result = ContentBot - Y;
  // 12. The background picture.
  Background.Layout(Root(), Canvas);
  // 13. - 14. Floats and absolute blocks take no room in the flow.
  SectionHeight = result;
  M->FreeLeftIndentRec(LIndex);
  M->FreeRightIndentRec(RIndex);
  // Floats record their band in the outer manager so that later content flows around them. A left
  // float's band reaches to its right margin edge. Absolute blocks take no drawing height either.
  if (FloatLR == ALeft || FloatLR == ARight || Positioning == posAbsolute) {
    DrawHeight = Positioning == posAbsolute ? 0 : SectionHeight;
    if (FloatLR == ALeft)
      IMgr->UpdateBlock(DrawTop, X + NewWidth + RightWidths(), DrawBot - DrawTop, ALeft);
    else if (FloatLR == ARight)  // the band ends at the float's left margin edge
      IMgr->UpdateBlock(DrawTop, IMgr->RightSide(DrawTop) - (X - LeftWidths()), DrawBot - DrawTop, ARight);
    SectionHeight = 0;
    result = 0;
  } else {
    // An in-flow block's drawing height also covers floats that reach below it.
    DrawHeight = std::max(IMgr->ImageBottom() - Y, SectionHeight);
  }
  // 15. Painting order.
  if (DrawList->Count() == 0) DrawSort();
  return result;
}

// The body ignores X, XRef and YRef. It spans the manager's full width, with auto margins as 0 and
// the content reference at 0, 0.
int TBodyBlock::DrawLogic(QPainter* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight, int BlHt,
                          TIndentManager* IMgr, int& MaxWidth, int& Curs) {
  // 1. - 2.
  YDraw = Y;
  StartCurs = Curs;
  int autoCount = 0;
  ConvertMargins(AWidth, AHeight, autoCount);
  MargArray[MarginLeft] = ZeroIfAuto(MargArray[MarginLeft]);
  MargArray[MarginRight] = ZeroIfAuto(MargArray[MarginRight]);
  NewWidth = IMgr->Width - LeftWidths() - RightWidths();
  DrawTop = MargArray[MarginTop];
  MyCell->IMgr = IMgr;
  TCurrentIDScope id(IMgr, this);
  const int L = IMgr->SetLeftIndent(LeftWidths(), Y);
  const int R = IMgr->SetRightIndent(LeftWidths() + NewWidth, Y);
  // 3. The content.
  ContentTop = Y + MargArray[MarginTop] + MargArray[PaddingTop] + MargArray[BorderTopWidth];
  ContentLeft = LeftWidths();
  int scrollWidth = 0;
  MyCell->DoLogicX(Canvas, LeftWidths(), ContentTop, 0, 0, NewWidth,
                   AHeight - MargArray[MarginTop] - MargArray[MarginBottom], BlHt, scrollWidth, Curs);
  Len = Curs - StartCurs;
  // 4. Extents.
  const int B = std::max(ContentTop, MyCell->tcContentBot);
  ContentBot = B + MargArray[PaddingBottom] + MargArray[BorderBottomWidth] + MargArray[MarginBottom];
  DrawBot = std::max(B, MyCell->tcDrawBot) + MargArray[PaddingBottom] + MargArray[BorderBottomWidth];
  MyCell->tcDrawTop = 0;
  MyCell->tcContentBot = 999000;
  // 5. - 6.
  SectionHeight = DrawBot + MargArray[MarginBottom] - Y;
  IMgr->FreeLeftIndentRec(L);
  IMgr->FreeRightIndentRec(R);
  DrawHeight = std::max(IMgr->ImageBottom() - Y, SectionHeight);
  // The reported width is never less than the manager's width.
  MaxWidth = std::max(IMgr->Width, std::max(NewWidth, scrollWidth) + MargArray[MarginLeft] + MargArray[MarginRight]);
  if (DrawList->Count() == 0) DrawSort();
  return SectionHeight;
}

// A broken picture marker is discarded so that a glyph is used instead. While the block lays out,
// FirstLineHtPtr points at FirstLineHt so its content can record the first line. The scope clears
// the pointer on every exit, and FirstLineHt starts at 0 so that Draw1 skips the marker unless a
// line was recorded.
int TBlockLI::DrawLogic(QPainter* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight, int BlHt,
                        TIndentManager* IMgr, int& MaxWidth, int& Curs) {
  TSectionList* root = Root();
  struct TResetPtr {
    TSectionList* R;
    ~TResetPtr() {
      if (R) R->FirstLineHtPtr = nullptr;
    }
  } reset{root};
  if (Image && root && root->ShowImages) {
    Image->DrawLogic(root, Canvas, nullptr, 100, 0);
    if (Image->Image == BrokenImageBitmap()) Image.reset();
  }
  if (root) root->FirstLineHtPtr = &FirstLineHt;
  FirstLineHt = 0;
  return TBlock::DrawLogic(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr, MaxWidth, Curs);
}
