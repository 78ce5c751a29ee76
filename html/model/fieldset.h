// The block of a <fieldset>: a solid grey frame with padding by default, and the content of
// its <legend> drawn across the top border.
//
// GUI thread only.
#pragma once

#include <memory>

#include "html/model/cells.h"

class TFieldsetBlock : public TBlock {
 public:
  TFieldsetBlock(TSectionList* Master, TProperties& Prop, TCellBasic* AnOwnerCell, TAttributeList* Attributes);
  std::unique_ptr<TSectionBase> CreateCopy(TSectionBaseList* AMasterList) const override;

  int Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int XRef, int YRef) override;
  int DrawLogic(QPainter* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight, int BlHt,
                TIndentManager* IMgr, int& MaxWidth, int& Curs) override;
  // The legend's height is split around the top border: the frame runs through the legend.
  void ConvertMargins(int BaseWidth, int BaseHeight, int& AutoCount) override;
  void ContentMinMaxWidth(QPainter* Canvas, int& Min, int& Max) override;

  TBlockCell* Legend() const { return FLegend.get(); }

 private:
  TFieldsetBlock(TSectionList* Master, const TFieldsetBlock& T);
  std::unique_ptr<TBlockCell> FLegend;
};
