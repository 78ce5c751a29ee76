// The rule of an <hr> and the forced page break of a <page>: two sections of their own in
// the element tree. The rule's block decides its width and alignment; the rule itself takes
// its thickness, colour and shading from the tag and its style, and paints a sunken groove,
// a black outline (NOSHADE) or a solid bar (a colour). A page break only matters while
// printing, where it ends the page at its place.
//
// GUI thread only.
#pragma once

#include <QPainter>
#include <QRect>

#include <memory>

#include "html/model/cells.h"
#include "html/model/htmlbase.h"
#include "html/model/styleprops.h"
#include "html/model/stylevalues.h"
#include "html/model/textsection.h"

class TIndentManager;

class THorzLine : public TSectionSubsBase {
 public:
  // Reads the tag's attributes and writes the rule's width, height and colour into the
  // element's style record Prop where the style did not set them. L may be nil.
  THorzLine(TSectionList* AMasterList, TAttributeList* L, TProperties& Prop);
  std::unique_ptr<TSectionBase> CreateCopy(TSectionBaseList* AMasterList) const override;
  // An empty line in the document's clipboard text.
  void CopyToClipboard() override;
  int DrawLogic(QPainter* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight, int BlHt,
                TIndentManager* IMgr, int& MaxWidth, int& Curs) override;
  int Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int XRef, int YRef) override;

  int VSize = 2;          // thickness in pixels
  TColor Color = clNone;  // none gives the shaded look
  JustifyType Align = Centered;
  bool NoShade = false;
  int Width = 0;   // drawn width, from the layout
  int Indent = 0;  // left edge, from the layout

 private:
  THorzLine(TSectionList* AMasterList, const THorzLine& T);
};

// The block around a rule: it gives the rule its width and places it by the rule's alignment.
class THRBlock : public TBlock {
 public:
  THRBlock(TSectionList* Master, TAttributeList* Attributes, TCellBasic* AnOwnerCell, TProperties& Prop)
      : TBlock(Master, Attributes, AnOwnerCell, Prop) {}
  std::unique_ptr<TSectionBase> CreateCopy(TSectionBaseList* AMasterList) const override;
  int FindWidth(QPainter* Canvas, int AWidth, int AHeight, int AutoCount) override;

  JustifyType Align = Centered;
  THorzLine* MyHRule = nullptr;  // the rule inside; not kept by a printing copy

 private:
  THRBlock(TSectionList* Master, const THRBlock& T) : TBlock(Master, T), Align(T.Align) {}
};

class TPage : public TSectionSubsBase {
 public:
  using TSectionSubsBase::TSectionSubsBase;
  std::unique_ptr<TSectionBase> CreateCopy(TSectionBaseList* AMasterList) const override;
  // While printing, a break inside the page (more than 5 pixels below its top) ends it there.
  int Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int XRef, int YRef) override;
};
