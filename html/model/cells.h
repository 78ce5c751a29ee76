// Cells and blocks: the containers of the layout tree. A cell is an ordered list of layout
// elements laid out one below the other; a block is a CSS box (margins, borders, padding,
// background, float, clear, positioning) around one content cell. The document root is
// itself a cell.
//
// Layout: html/model/blocklayout.cpp; painting and list markers: html/model/blockdraw.cpp.
// GUI thread only.
#pragma once

#include <QFont>
#include <QPainter>
#include <QRect>
#include <memory>

#include "html/model/bgtiles.h"
#include "html/model/borders.h"
#include "html/model/floatindent.h"
#include "html/model/imageobj.h"
#include "html/model/htmlbase.h"
#include "html/model/styleprops.h"
#include "html/model/stylevalues.h"
#include "platform/classes.h"
#include "platform/ustring.h"

class TSectionList;
class TBlock;

// An owning list of layout elements.
class TCellBasic : public TSectionBaseList {
 public:
  explicit TCellBasic(TSectionList* Master) : MasterList(Master) {}
  // The elements of T2 copied for a printing copy of the document.
  void CopyElements(TSectionList* AMasterList, const TCellBasic& T2);

  // Appends Item (nil is ignored). A text section is finished first; one that is still empty
  // is freed instead, unless preformatted, a named anchor or a clear.
  void Add(TSectionBase* Item, int TagIndex);
  // The last block's default bottom margin is dropped; True when there was one.
  bool CheckLastBottomMargin();

  // Lays the elements out one below the other from Y in a column Width wide.
  virtual int DoLogic(QPainter* Canvas, int Y, int Width, int AHeight, int BlHt, int& ScrollWidth, int& Curs);
  virtual void MinMaxWidth(QPainter* Canvas, int& Min, int& Max);
  // Paints every element; returns the last one's result (Y for an empty cell).
  virtual int Draw(QPainter* Canvas, const QRect& ARect, int ClipWidth, int X, int Y, int XRef, int YRef);
  virtual guResultType GetURL(QPainter* Canvas, int X, int Y, std::unique_ptr<TUrlTarget>& UrlTarg,
                              TFormControlObj*& FormControl, UString& ATitle);
  bool PtInObject(int X, int Y, TObject*& Obj, int& IX, int& IY);
  int FindCursor(QPainter* Canvas, int X, int Y, int& XR, int& YR, int& CaretHt, bool& Intext);
  int FindString(int From, const UString& ToFind, bool MatchCase);
  int FindStringR(int From, const UString& ToFind, bool MatchCase);
  int FindSourcePos(int DocPos);
  bool GetChAtPos(int Pos, char16_t& Ch, TObject*& Obj);
  void AddSectionsToList();
  void CopyToClipboard();

  TSectionList* MasterList;
  int YValue = 0;
  TIndentManager* IMgr = nullptr;  // owned by a TCell and by an absolutely positioned block
  int StartCurs = 0;
  int Len = 0;
  bool BkGnd = false;
  TColor BkColor = clNone;
  int tcContentBot = 0, tcDrawTop = 0, tcDrawBot = 0;
  UString OwnersTag;
  TBlock* Owner = nullptr;
};

// A cell with an indent manager of its own.
class TCell : public TCellBasic {
 public:
  explicit TCell(TSectionList* Master);
  ~TCell() override;
  int DoLogic(QPainter* Canvas, int Y, int Width, int AHeight, int BlHt, int& ScrollWidth, int& Curs) override;
  int Draw(QPainter* Canvas, const QRect& ARect, int ClipWidth, int X, int Y, int XRef, int YRef) override;

  int DrawYY = 0;

 protected:
  std::unique_ptr<TIndentManager> OwnIMgr;
};

// The content of a block.
class TBlockCell : public TCellBasic {
 public:
  using TCellBasic::TCellBasic;
  int DoLogicX(QPainter* Canvas, int X, int Y, int XRef, int YRef, int Width, int AHeight, int BlHt, int& ScrollWidth,
               int& Curs);
  int CellHeight = 0;
  int TextWidth = 0;
};

// A CSS box around one content cell.
class TBlock : public TBlockBase {
 public:
  TBlock(TSectionList* Master, TAttributeList* Attributes, TCellBasic* AnOwnerCell, TProperties& Prop);
  ~TBlock() override;
  std::unique_ptr<TSectionBase> CreateCopy(TSectionBaseList* AMasterList) const override;

  // ---- Queries ----
  bool CursorToXY(QPainter* Canvas, int Cursor, int& X, int& Y) override;
  int FindCursor(QPainter* Canvas, int X, int Y, int& XR, int& YR, int& CaretHt, bool& Intext) override;
  int FindDocPos(int SourcePos, bool Prev) override;
  int FindSourcePos(int DocPos) override;
  int FindString(int From, const UString& ToFind, bool MatchCase) override;
  int FindStringR(int From, const UString& ToFind, bool MatchCase) override;
  bool GetChAtPos(int Pos, char16_t& Ch, TObject*& Obj) override;
  guResultType GetURL(QPainter* Canvas, int X, int Y, std::unique_ptr<TUrlTarget>& UrlTarg,
                      TFormControlObj*& FormControl, UString& ATitle) override;
  bool PtInObject(int X, int Y, TObject*& Obj, int& IX, int& IY) override;
  void AddSectionsToList() override;
  void CopyToClipboard() override;

  // ---- Layout (html/model/blocklayout.cpp) ----
  void MinMaxWidth(QPainter* Canvas, int& Min, int& Max) override;
  int DrawLogic(QPainter* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight, int BlHt,
                TIndentManager* IMgr, int& MaxWidth, int& Curs) override;
  virtual void ConvertMargins(int BaseWidth, int BaseHeight, int& AutoCount);
  virtual int GetBorderWidth() { return 1; }
  virtual void ContentMinMaxWidth(QPainter* Canvas, int& Min, int& Max);
  virtual int FindWidth(QPainter* Canvas, int AWidth, int AHeight, int AutoCount);
  // The vertical margins against what precedes the block in its cell.
  void CollapseMargins();

  // ---- Painting (html/model/blockdraw.cpp) ----
  int Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int XRef, int YRef) override;
  virtual void DrawBlockBorder(QPainter* Canvas, const QRect& BorderRect, const QRect& PaddingRect);
  // The border's side colours left, top, right, bottom as the style gives them.
  TBorderColors BorderSideColors() const;
  // The CSS border between the two boxes in the given side colours.
  void PaintBlockBorder(QPainter* Canvas, const QRect& BorderRect, const QRect& PaddingRect,
                        const TBorderColors& Colors);
  void DrawBlock(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int Y, int XRef, int YRef);
  void DrawTheList(QPainter* Canvas, const QRect& ARect, int ClipWidth, int X, int XRef, int YRef);
  // The content elements in painting order (ascending z-index, document order among equals).
  void DrawSort();

  int LeftWidths() const { return MargArray[MarginLeft] + MargArray[PaddingLeft] + MargArray[BorderLeftWidth]; }
  int RightWidths() const { return MargArray[MarginRight] + MargArray[PaddingRight] + MargArray[BorderRightWidth]; }
  int BorderPadding() const {
    return MargArray[PaddingLeft] + MargArray[BorderLeftWidth] + MargArray[PaddingRight] + MargArray[BorderRightWidth];
  }
  TSectionList* Root() const;

  TMarginArray MargArray{};
  std::unique_ptr<TBlockCell> MyCell;
  int EmSize = 0, ExSize = 0;
  int FGColor = 0;
  BorderStyleType BorderStyle = bssNone;
  AlignmentType FloatLR = ANone;
  ClearAttrType ClearAttr = clrNone;
  bool IsListBlock = false;
  PtPositionRec PRec{};
  TBackgroundImage Background;  // the block's background picture (none for the body)
  PositionType Positioning = posStatic;
  VisibilityType Visibility = viInherit;
  bool BottomAuto = false;
  bool BreakBefore = false, BreakAfter = false, KeepIntact = false;
  bool HideOverflow = false;
  JustifyType Justify = Left;
  TVMarginArray MargArrayO{};
  TCellBasic* OwnerCell = nullptr;
  UString TagClass;
  int NewWidth = 0;
  int ClearAddon = 0;
  int Indent = 0;
  int TopP = 0, LeftP = 0;
  std::unique_ptr<TList> DrawList;  // not owning
  int ClientContentBot = 0;
  UString BlockTitle;
  QRect MyRect;
  TIndentManager* RefIMgr = nullptr;

 protected:
  TBlock(TSectionList* Master, const TBlock& T);
  std::unique_ptr<TIndentManager> OwnIMgr;  // an absolutely positioned block's own
};

// The block of the body: always static, its background belongs to the document.
class TBodyBlock : public TBlock {
 public:
  TBodyBlock(TSectionList* Master, TAttributeList* Attributes, TCellBasic* AnOwnerCell, TProperties& Prop);
  std::unique_ptr<TSectionBase> CreateCopy(TSectionBaseList* AMasterList) const override;
  int DrawLogic(QPainter* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight, int BlHt,
                TIndentManager* IMgr, int& MaxWidth, int& Curs) override;
  int Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int XRef, int YRef) override;
  guResultType GetURL(QPainter* Canvas, int X, int Y, std::unique_ptr<TUrlTarget>& UrlTarg,
                      TFormControlObj*& FormControl, UString& ATitle) override;

 private:
  using TBlock::TBlock;
};

enum ListTypeType { None, Ordered, Unordered, Definition, liAlone };

// A list item with its marker.
class TBlockLI : public TBlock {
 public:
  // Sy: the list element the item belongs to; Level: its nesting depth; IndexType: the type
  // attribute's first character.
  TBlockLI(TSectionList* Master, TAttributeList* Attributes, int Level, int ListNumb, char16_t IndexType, bool Plain,
           Symb Sy, TCellBasic* AnOwnerCell, TProperties& Prop);
  std::unique_ptr<TSectionBase> CreateCopy(TSectionBaseList* AMasterList) const override;
  int DrawLogic(QPainter* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight, int BlHt,
                TIndentManager* IMgr, int& MaxWidth, int& Curs) override;
  int Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int XRef, int YRef) override;

  ListTypeType FListType = None;
  int FListNumb = 0;
  ListBulletType FListStyleType = lbDisc;
  std::unique_ptr<TMyFont> ListFont;
  std::unique_ptr<TImageObj> Image;  // the list-style-image marker
  int FirstLineHt = 0;

 private:
  TBlockLI(TSectionList* Master, const TBlockLI& T);
};

// The text of a list marker: "3.", "c.", "iv."; empty for the drawn and the absent markers.
UString ListMarkerText(ListBulletType Style, int Number);
