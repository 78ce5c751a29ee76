// Painting of cells and blocks: painting order, page breaks while printing, background
// colour, hidden overflow, content, borders and list markers.
#include <QColor>
#include <algorithm>

#include "html/model/borders.h"
#include "html/model/cells.h"
#include "html/model/colorreduce.h"
#include "html/model/htmlsubs.h"
#include "html/model/imagecache.h"
#include "html/model/sectionlist.h"

namespace {

// ColorToRGB's result is read with red in the low byte, green in the next and blue in the third;
// for example 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF.
QColor QColorOf(TColor C) {
  const TColor c = ColorToRGB(C);
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

constexpr int kMarkerMargin = 50;  // markers this far outside the painted area are skipped

// The edges of a block's boxes in window coordinates.
struct TBoxEdges {
  // BL is the outer left margin edge. The Box fields are the border box's edges and the Pad fields
  // the padding box's, each Pad edge one border width inside its Box edge.
  int BL, BoxLeft, PadLeft, BoxRight, PadRight;
  int BoxTop, PadTop, BoxBottom, PadBottom;
};

// For floats, X + Indent - LeftWidths() gives the margin edge at the float's place, and other
// blocks start at X. Vertical edges subtract YOff to give window coordinates. A float's bottom
// margin is added and then taken off again, so its border box ends at DrawBot. For example, a
// static block with ContentBot 200, bottom margin 10, bottom border 2 and YOff 50 gets
// marginBottom 150, BoxBottom 140 and PadBottom 138.
TBoxEdges BlockEdges(const TBlock& B, int X, int Y, int YOff) {
  const TMarginArray& M = B.MargArray;
  TBoxEdges e{};
  const bool floating = B.FloatLR == ALeft || B.FloatLR == ARight;
  e.BL = floating ? X + B.Indent - B.LeftWidths() : X;
  e.BoxLeft = e.BL + M[MarginLeft];
  e.PadLeft = e.BoxLeft + M[BorderLeftWidth];
  e.BoxRight = e.BL + B.LeftWidths() + B.NewWidth + M[PaddingRight] + M[BorderRightWidth];
  e.PadRight = e.BoxRight - M[BorderRightWidth];
  e.BoxTop = Y + B.ClearAddon + M[MarginTop] - YOff;
  e.PadTop = e.BoxTop + M[BorderTopWidth];
  int marginBottom;
  if (B.Positioning == posRelative)
    marginBottom = B.ContentBot + B.TopP - YOff;
  else if (floating)
    marginBottom = B.DrawBot + M[MarginBottom] - YOff;
  else
    marginBottom = B.ContentBot - YOff;
  e.BoxBottom = marginBottom - M[MarginBottom];
  e.PadBottom = e.BoxBottom - M[BorderBottomWidth];
  return e;
}

// Restores the canvas clip afterwards.
class TClipScope {
 public:
  // The clip region is put back before the on/off flag because setting a region switches clipping
  // on. Restoring the flag afterwards returns a canvas that had no clip to having none.
  explicit TClipScope(QPainter& C) : FC(C), FHad(C.hasClipping()), FRegion(C.clipRegion()) {}
  ~TClipScope() {
    FC.setClipRegion(FRegion);
    FC.setClipping(FHad);
  }
  TClipScope(const TClipScope&) = delete;
  TClipScope& operator=(const TClipScope&) = delete;

 private:
  QPainter& FC;
  bool FHad;
  QRegion FRegion;
};

}  // namespace

// ---- Cells ----------------------------------------------------------------------------------

int TCellBasic::Draw(QPainter* Canvas, const QRect& ARect, int ClipWidth, int X, int Y, int XRef, int YRef) {
  // Items place themselves vertically from their own stored positions, since Draw1 takes no Y. The
  // result is what the last item returns, or Y for an empty cell.
  int result = Y;
  for (int i = 0; i < Count(); ++i) result = Items(i)->Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
  return result;
}

// The indent manager is reset to the band [X, X + Width] so that float bands from layout line up
// with where the cell is drawn. DrawYY keeps the y it was drawn at.
int TCell::Draw(QPainter* Canvas, const QRect& ARect, int ClipWidth, int X, int Y, int XRef, int YRef) {
  IMgr->Reset(X, X + IMgr->Width);
  IMgr->ClipWidth = ClipWidth;
  DrawYY = Y;
  return TCellBasic::Draw(Canvas, ARect, ClipWidth, X, Y, XRef, YRef);
}

// ---- Blocks ---------------------------------------------------------------------------------

void TBlock::DrawSort() {
  // Rebuilds DrawList in painting order: negative z-indexes ascending, then zero in document
  // order, then positive ascending. Ties keep document order because of the <= tests. N counts the
  // negatives and P the negatives plus zeros, so P is where the positives begin. Trace for z 2,
  // -1, 0, -3, 1: [2], [-1,2], [-1,0,2], [-3,-1,0,2], [-3,-1,0,1,2].
  DrawList->Clear();
  int N = 0, P = 0;
  auto z = [this](int i) { return static_cast<TSectionBase*>(DrawList->Get(i))->ZIndex; };
  for (int i = 0; i < MyCell->Count(); ++i) {
    TSectionBase* e = MyCell->Items(i);
    e->SetMyBlock(this);
    const int Z = e->ZIndex;
    if (Z < 0) {
      int at = 0;
      while (at < N && z(at) <= Z) ++at;
      DrawList->Insert(at, e);
      ++N;
      ++P;
    } else if (Z == 0) {
      DrawList->Insert(P, e);
      ++P;
    } else {
      int at = P;
      while (at < DrawList->Count() && z(at) <= Z) ++at;
      DrawList->Insert(at, e);
    }
  }
}

namespace {

// Switches the canvas's clipping off for its life when asked to.
class TClipOffScope {
 public:
  // When Off is false the painter is left untouched and the destructor does nothing. Otherwise its
  // state is saved and restored around the scope.
  TClipOffScope(QPainter* Canvas, bool Off) : FCanvas(Off ? Canvas : nullptr) {
    if (!FCanvas) return;
    FCanvas->save();
    FCanvas->setClipping(false);
  }
  ~TClipOffScope() {
    if (FCanvas) FCanvas->restore();
  }
  TClipOffScope(const TClipOffScope&) = delete;
  TClipOffScope& operator=(const TClipOffScope&) = delete;

 private:
  QPainter* FCanvas;
};

}  // namespace

// Returns YDraw + SectionHeight as the y after this block whether or not it paints. A block with
// display none returns 0.
int TBlock::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int XRef, int YRef) {
  // 1. - 2.
  if (GetDisplay() == pdNone) return 0;
  TSectionList* root = Root();
  const int Y = YDraw;
  const int YOff = root ? root->YOff : 0;
  const int YW = Y - YOff;
  const int result = YDraw + SectionHeight;
  // SkipDraw is a one-shot flag set by a break-before further down. The next block that reaches
  // this point clears it and paints nothing.
  if (root && root->SkipDraw) {
    root->SkipDraw = false;
    return result;
  }
  // 3. Page breaks while printing.
  if (root && root->Printing && Positioning != posAbsolute) {
    const int pageHeight = ARect.height();
    const int MT = MargArray[MarginTop];
    if (BreakBefore && !root->FirstPageItem) {
      if (Y + MT > ARect.top() + YOff) {
        root->PageBottom = std::min(root->PageBottom, Y + MT);
        root->SkipDraw = true;
        return result;
      }
    } else if (KeepIntact) {
      if (ARect.top() < YW && Y + DrawHeight > root->PageBottom && DrawHeight - MT < pageHeight) {
        root->PageBottom = std::min(root->PageBottom, Y + MT);
        return result;
      }
    } else if (BreakAfter) {
      if (ARect.top() + YOff < result && root->PageBottom > result) root->PageBottom = result;
    }
  }
  // 4. - 5.
  if (Visibility == viHidden) return result;
  if (!Canvas) return result;
  // A positioned block inside a table is not held by its cell's clip.
  TClipOffScope unclipped(Canvas, Positioning != posStatic && root && root->TableNestLevel > 0);
  // Relative blocks are shifted from their flow position by LeftP and TopP. Absolute blocks are
  // placed from the reference point XRef, YRef.
  if (Positioning == posRelative)
    DrawBlock(Canvas, ARect, IMgr, X + LeftP, Y + TopP, XRef, YRef);
  else if (Positioning == posAbsolute)
    DrawBlock(Canvas, ARect, IMgr, XRef + LeftP, YRef + TopP, XRef, YRef);
  else
    DrawBlock(Canvas, ARect, IMgr, X, Y, XRef, YRef);
  return result;
}

void TBlock::DrawBlock(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int Y, int XRef, int YRef) {
  TSectionList* root = Root();
  const int YOff = root ? root->YOff : 0;
  const TMarginArray& M = MargArray;
  // 1. - 3. Edges and the visible slice.
  const TBoxEdges e = BlockEdges(*this, X, Y, YOff);
  const int areaBottom = ARect.top() + ARect.height();
  // The slice starts at the padding top but no higher than 2 pixels above the area, and ends at
  // whichever comes first, the padding bottom or the area bottom. visHeight is zero or negative
  // when nothing of the padding box is on the area.
  const int visTop = std::max(e.PadTop, ARect.top() - 2);
  const int visHeight = std::min(e.PadBottom - visTop, areaBottom - visTop);
  // 5. - 6. Background colour.
  MyRect = QRect(e.BoxLeft, e.BoxTop, e.BoxRight - e.BoxLeft, e.BoxBottom - e.BoxTop);
  // Colour and picture are painted only when the border box overlaps the area vertically. When
  // printing, the colour needs PrintTableBackground.
  if (areaBottom >= e.BoxTop && e.BoxBottom >= ARect.top()) {
    const TColor bg = static_cast<TColor>(M[BackgroundColor]);
    if (bg != clNone && (!root || !root->Printing || root->PrintTableBackground) && visHeight > 0)
      Canvas->fillRect(QRect(e.PadLeft, visTop, e.PadRight - e.PadLeft, visHeight), QColorOf(bg | PaletteColorFlag));
    // The background picture over the colour, under the content.
    if (visHeight > 0)
      Background.Paint(root, *Canvas, QRect(e.PadLeft, e.PadTop, e.PadRight - e.PadLeft, e.PadBottom - e.PadTop),
                       QRect(e.PadLeft, visTop, e.PadRight - e.PadLeft, visHeight));
  }
  // 7. - 9. The content, clipped when the overflow is hidden.
  {
    // The clip scope exists only for hidden overflow and restores the previous clip when the
    // content is done. The clip is the padding box minus the paddings, intersected with any clip
    // already set.
    std::unique_ptr<TClipScope> clip;
    if (HideOverflow) {
      clip = std::make_unique<TClipScope>(*Canvas);
      const QRect content(e.PadLeft + M[PaddingLeft], e.PadTop + M[PaddingTop],
                          e.PadRight - M[PaddingRight] - e.PadLeft - M[PaddingLeft],
                          e.PadBottom - M[PaddingBottom] - e.PadTop - M[PaddingTop]);
      Canvas->setClipRect(content, Canvas->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    // The cell's own indent manager is preferred. CurrentID names this block while its content
    // draws and is put back afterwards.
    TIndentManager* M2 = MyCell->IMgr ? MyCell->IMgr : IMgr;
    TObject* saved = M2 ? M2->CurrentID : nullptr;
    if (M2) M2->CurrentID = this;
    const int X2 = X + Indent;
    // Positioned blocks pass the left and top of their content box (padding box for absolute) as
    // the reference for descendants. Static blocks pass on the reference they were given.
    if (Positioning == posRelative)
      DrawTheList(Canvas, ARect, NewWidth, X2, e.BL + M[MarginLeft] + M[BorderLeftWidth] + M[PaddingLeft],
                  Y + M[MarginTop] + M[BorderTopWidth] + M[PaddingTop]);
    else if (Positioning == posAbsolute)
      DrawTheList(Canvas, ARect, NewWidth, X2, e.BL + M[MarginLeft] + M[BorderLeftWidth],
                  Y + M[MarginTop] + M[BorderTopWidth]);
    else
      DrawTheList(Canvas, ARect, NewWidth, X2, XRef, YRef);
    if (M2) M2->CurrentID = saved;
  }
  // 10. Border.
  const QRect border(e.BoxLeft, e.BoxTop, e.BoxRight - e.BoxLeft, e.BoxBottom - e.BoxTop);
  const QRect padding(e.PadLeft, e.PadTop, e.PadRight - e.PadLeft, e.PadBottom - e.PadTop);
  // The border box differs from the padding box only when some border width is non-zero, so
  // borderless blocks skip border drawing.
  if (border != padding) DrawBlockBorder(Canvas, border, padding);
}

// An absolute block with its own manager is realigned to the reference manager's left edge before
// drawing, and the current owner is kept across the reset. ClipWidth receives the block's content
// width.
void TBlock::DrawTheList(QPainter* Canvas, const QRect& ARect, int ClipWidth, int X, int XRef, int YRef) {
  TIndentManager* M = MyCell->IMgr;
  if (Positioning == posAbsolute && OwnIMgr && RefIMgr) {
    TObject* id = OwnIMgr->CurrentID;
    OwnIMgr->Reset(RefIMgr->LfEdge, RefIMgr->LfEdge + OwnIMgr->Width);
    OwnIMgr->CurrentID = id;
  }
  if (M) M->ClipWidth = ClipWidth;
  for (int i = 0; i < DrawList->Count(); ++i)
    static_cast<TSectionBase*>(DrawList->Get(i))->Draw1(Canvas, ARect, M, X, XRef, YRef);
}

// A block with BorderStyle bssNone draws no border. Any other style draws every side with its own
// colour and style.
void TBlock::DrawBlockBorder(QPainter* Canvas, const QRect& BorderRect, const QRect& PaddingRect) {
  if (BorderStyle == bssNone) return;
  PaintBlockBorder(Canvas, BorderRect, PaddingRect, BorderSideColors());
}

// The side order is left, top, right, bottom, the same order PaintBlockBorder builds the styles
// in.
TBorderColors TBlock::BorderSideColors() const {
  const TMarginArray& M = MargArray;
  return {static_cast<TColor>(M[BorderLeftColor]), static_cast<TColor>(M[BorderTopColor]),
          static_cast<TColor>(M[BorderRightColor]), static_cast<TColor>(M[BorderBottomColor])};
}

void TBlock::PaintBlockBorder(QPainter* Canvas, const QRect& BorderRect, const QRect& PaddingRect,
                              const TBorderColors& Colors) {
  const TMarginArray& M = MargArray;
  const TBorderStyles styles = {
      static_cast<BorderStyleType>(M[BorderLeftStyle]), static_cast<BorderStyleType>(M[BorderTopStyle]),
      static_cast<BorderStyleType>(M[BorderRightStyle]), static_cast<BorderStyleType>(M[BorderBottomStyle])};
  TSectionList* root = Root();
  // The block's background colour and the printing flag are passed on with the per-side colours
  // and styles.
  DrawCssBorder(*Canvas, BorderRect, PaddingRect, Colors, styles, static_cast<TColor>(M[BackgroundColor]),
                root && root->Printing);
}

// The body ignores X, XRef and YRef. Its content starts at the manager's left edge plus left
// margin, border and padding, with the reference at that edge and y 0. The body paints no colour,
// border or page breaks here.
int TBodyBlock::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int XRef, int YRef) {
  const int result = YDraw + SectionHeight;
  if (GetDisplay() == pdNone || !Canvas) return result;
  TObject* saved = IMgr->CurrentID;
  IMgr->CurrentID = this;
  DrawTheList(Canvas, ARect, NewWidth,
              IMgr->LfEdge + MargArray[MarginLeft] + MargArray[BorderLeftWidth] + MargArray[PaddingLeft], IMgr->LfEdge,
              0);
  IMgr->CurrentID = saved;
  return result;
}

// ---- List markers ---------------------------------------------------------------------------

int TBlockLI::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int XRef, int YRef) {
  // The block is painted before the marker, so the marker lies on top. FirstLineHt is 0 unless
  // layout recorded a first line, in which case no marker is drawn.
  const int result = TBlock::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
  if (FirstLineHt <= 0 || !Canvas || Visibility == viHidden || GetDisplay() == pdNone) return result;
  TSectionList* root = Root();
  const int YB = FirstLineHt - (root ? root->YOff : 0);
  // YB is the first line's y in window coordinates. Markers more than kMarkerMargin outside the
  // area are skipped.
  if (YB < ARect.top() - kMarkerMargin || YB > ARect.top() + ARect.height() + kMarkerMargin) return result;
  int X1 = X + Indent;
  if (Positioning == posRelative) X1 += LeftP;
  // A picture marker stands on the baseline, 16 pixels left of the content.
  if (Image && Image->Image && Image->Image != DelayedImageBitmap() && root && root->ShowImages) {
    Image->DoDraw(Canvas, X1 - 16, YB - Image->ObjHeight, Image->Image, Image->Mask);
    return result;
  }
  // None and Definition lists get no marker.
  if (FListType == None || FListType == Definition) return result;
  const QColor color = QColorOf(ListFont ? ListFont->Color : 0);
  Canvas->save();
  Canvas->setPen(color);
  Canvas->setBrush(color);
  // Glyphs are placed relative to X1 and the baseline. The circle is a 7-pixel outline ending 9
  // pixels left of X1, and the disc and square are 5-pixel marks ending 10 pixels left of X1. Text
  // markers end 10 pixels left of X1, so a text 20 wide with X1 100 runs from 70 to 90.
  switch (FListStyleType) {
    case lbCircle:
      Canvas->setBrush(Qt::NoBrush);
      Canvas->drawEllipse(QRect(X1 - 16, YB - 7, 7, 7));
      break;
    case lbDisc:
      Canvas->drawEllipse(QRect(X1 - 15, YB - 6, 5, 5));
      break;
    case lbSquare:
      Canvas->fillRect(QRect(X1 - 15, YB - 6, 5, 5), color);
      break;
    default: {
      const UString text = ListMarkerText(FListStyleType, FListNumb);
      if (text.empty() || !ListFont) break;
      ListFont->AssignToCanvas(*Canvas);
      const int w = TextWidthOf(*Canvas, text.c_str(), static_cast<int>(text.size()));
      Canvas->drawText(QPoint(X1 - w - 10, YB), QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
      break;
    }
  }
  Canvas->restore();
  return result;
}
