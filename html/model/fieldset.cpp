// The fieldset block and its legend.
#include "html/model/fieldset.h"

#include <algorithm>

#include "html/model/sectionlist.h"

namespace {

// A property counts as unset when it is unassigned, equals UnsetValue or holds empty text; only
// then does the fieldset default below replace it, so author styles win.
bool Unset(const TPropValue& V) {
  return V.IsUnassigned() || V.IsIntValue(UnsetValue) || (V.IsText() && V.Text().empty());
}

// The frame colour given to every side without a border colour of its own.
constexpr TColor kFrameColor = 0xB2ACA5;

}  // namespace

TFieldsetBlock::TFieldsetBlock(TSectionList* Master, TProperties& Prop, TCellBasic* AnOwnerCell,
                               TAttributeList* Attributes)
    : TBlock(Master, Attributes, AnOwnerCell, Prop), FLegend(std::make_unique<TBlockCell>(Master)) {
  BorderStyle = bssSolid;
  // side is added to the Top index of each property, so the four sides of each property must be
  // consecutive entries of MargArrayO.
  for (int side = 0; side < 4; ++side) {
    if (Unset(MargArrayO[BorderTopStyle + side])) MargArrayO[BorderTopStyle + side] = static_cast<int>(bssSolid);
    if (Unset(MargArrayO[BorderTopColor + side])) MargArrayO[BorderTopColor + side] = TPropValue::FromColor(kFrameColor);
    if (Unset(MargArrayO[BorderTopWidth + side])) MargArrayO[BorderTopWidth + side] = 1;
    if (Unset(MargArrayO[PaddingTop + side])) MargArrayO[PaddingTop + side] = 10;
  }
  // The legend starts empty; the block is its owner from the start.
  FLegend->Owner = this;
}

TFieldsetBlock::TFieldsetBlock(TSectionList* Master, const TFieldsetBlock& T)
    : TBlock(Master, T), FLegend(std::make_unique<TBlockCell>(Master)) {
  // The owner is set before CopyElements, and the legend's content is built under the new Master.
  FLegend->Owner = this;
  FLegend->CopyElements(Master, *T.FLegend);
}

std::unique_ptr<TSectionBase> TFieldsetBlock::CreateCopy(TSectionBaseList* AMasterList) const {
  // The copy constructor is private, so CreateCopy is the only way to copy a fieldset; the list is
  // taken to be a TSectionList.
  return std::unique_ptr<TSectionBase>(new TFieldsetBlock(static_cast<TSectionList*>(AMasterList), *this));
}

void TFieldsetBlock::ConvertMargins(int BaseWidth, int BaseHeight, int& AutoCount) {
  TBlock::ConvertMargins(BaseWidth, BaseHeight, AutoCount);
  // MarginTop is converted again from its specified value, replacing what TBlock computed, before
  // the legend's share is added.
  MargArray[MarginTop] = LengthVariantToPixels(MargArrayO[MarginTop], true, BaseWidth, EmSize, ExSize, 10);
  // Example: legend CellHeight 30, margin 0, border 1 and padding 10 give X = 19: the margin gains
  // 10 and the padding 9, so the border runs near the legend's middle. A legend no taller than
  // these adds nothing.
  const int X = FLegend->CellHeight - (MargArray[MarginTop] + MargArray[BorderTopWidth] + MargArray[PaddingTop]);
  if (X > 0) {
    MargArray[MarginTop] += X - X / 2;
    MargArray[PaddingTop] += X / 2;
  }
}

void TFieldsetBlock::ContentMinMaxWidth(QPainter* Canvas, int& Min, int& Max) {
  int LMin = 0, LMax = 0;
  FLegend->MinMaxWidth(Canvas, LMin, LMax);
  TBlock::ContentMinMaxWidth(Canvas, Min, Max);
  // Neither width is allowed below the legend's, so the block is never narrower than its legend.
  Min = std::max(Min, LMin);
  Max = std::max(Max, LMax);
}

int TFieldsetBlock::DrawLogic(QPainter* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight, int BlHt,
                              TIndentManager* IMgr, int& MaxWidth, int& Curs) {
  if (GetDisplay() == pdNone) {
    SectionHeight = DrawHeight = ContentBot = DrawBot = 0;
    MaxWidth = 0;
    return 0;
  }
  int autoCount = 0;
  MarginVariantsToPixels(MargArrayO, AWidth, AHeight, EmSize, ExSize, GetBorderWidth(), autoCount, MargArray);
  // Negative margins count as 0 here, so they never widen the content.
  const int L = std::max(0, MargArray[MarginLeft]) + MargArray[BorderLeftWidth] + MargArray[PaddingLeft];
  const int R = std::max(0, MargArray[MarginRight]) + MargArray[BorderRightWidth] + MargArray[PaddingRight];
  NewWidth = AWidth - L - R;
  // The legend, laid out against the block's own edges.
  {
    TIndentManager* M = IMgr;
    // The manager's CurrentID is saved and restored, and the edges registered for the legend are
    // freed again, so later layout sees the manager as it was.
    TObject* saved = M ? M->CurrentID : nullptr;
    int li = -1, ri = -1;
    if (M) {
      M->CurrentID = this;
      li = M->SetLeftIndent(X + L, Y);
      ri = M->SetRightIndent(X + L + NewWidth, Y);
    }
    FLegend->IMgr = M;
    // The legend's height bound is the block's own Height when it is at least 1 px, else AHeight,
    // else BlHt.
    const int H = MargArray[Height] >= 1 ? MargArray[Height] : (AHeight >= 1 ? AHeight : BlHt);
    int scrollWidth = 0;
    FLegend->DoLogicX(Canvas, X + L, Y, XRef, YRef, NewWidth, H, BlHt, scrollWidth, Curs);
    if (M) {
      M->FreeLeftIndentRec(li);
      M->FreeRightIndentRec(ri);
      M->CurrentID = saved;
    }
  }
  return TBlock::DrawLogic(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr, MaxWidth, Curs);
}

int TFieldsetBlock::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int XRef, int YRef) {
  if (GetDisplay() == pdNone) return 0;
  TSectionList* root = Root();
  const int YOff = root ? root->YOff : 0;
  const int left = X + MargArray[MarginLeft] + MargArray[BorderLeftWidth] + MargArray[PaddingLeft] - 2;
  // R is the legend's screen rectangle: from 2 px left of the content edge, TextWidth + 4 wide and
  // CellHeight tall, with YDraw moved by the root's YOff.
  const QRect R(QPoint(left, YDraw - YOff), QPoint(left + FLegend->TextWidth + 4 - 1, YDraw - YOff + FLegend->CellHeight - 1));
  // Without a canvas only the block is drawn; the legend is skipped.
  if (!Canvas) return TBlock::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
  FLegend->Draw(Canvas, ARect, NewWidth, R.left() + 2, YDraw, XRef, YRef);
  // The frame and the background leave the legend's place free.
  Canvas->save();
  // Without clipping, a very large rectangle stands for the whole canvas. The save and restore
  // bring back the painter's own clip after the block is drawn.
  const QRegion all = Canvas->hasClipping() ? Canvas->clipRegion() : QRegion(QRect(-100000, -100000, 200000, 200000));
  Canvas->setClipRegion(all.subtracted(QRegion(R)));
  const int result = TBlock::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
  Canvas->restore();
  return result;
}
