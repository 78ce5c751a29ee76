// Tables: the table element with its rows and cells, the grid of spans, column widths, row
// heights, cell placement and painting; and the blocks that carry a table in the flow.
//
// Model and widths: html/model/tables.cpp; layout, painting and queries:
// html/model/tablelayout.cpp. GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "html/model/cells.h"
#include "html/model/bgtiles.h"
#include "html/model/sectionlist.h"

class THtmlTable;

// A table's default bevel colours: the system's button highlight and shadow.
constexpr TColor kTableBevelLight = static_cast<TColor>(0xFF000014);
constexpr TColor kTableBevelDark = static_cast<TColor>(0xFF000010);

// The content of a table cell.
class TCellObjCell : public TCell {
 public:
  explicit TCellObjCell(TSectionList* Master) : TCell(Master) {}
  guResultType GetURL(QPainter* Canvas, int X, int Y, std::unique_ptr<TUrlTarget>& UrlTarg,
                      TFormControlObj*& FormControl, UString& ATitle) override;

  QRect MyRect;
  UString Title, Url, Target;
};

// One column record of <col>/<colgroup>.
struct TColObj {
  int colWidth = 0;  // pixels, or tenths of a percent
  bool colAsPercent = false;
  UString colAlign;
  AlignmentType colVAlign = ANone;
};

enum TRowType { THead, TBody, TFoot };

// One table cell; ColSpan 0 marks a dummy entry of the grid.
class TCellObj : public TObject {
 public:
  TCellObj(TSectionList* Master, AlignmentType AVAlign, TAttributeList* Attr, TProperties* Prop);
  TCellObj(TSectionList* AMasterList, const TCellObj& T);
  // Unset paddings take the table's, a bordered table gives unstyled cells 1-pixel borders.
  // RowImage (the row's background url, with its position RowPRec) becomes the cell's
  // background when the cell has none of its own.
  void ApplyTableDefaults(int TablePadding, bool Bordered, const UString& RowImage = UString(),
                          const PtPositionRec& RowPRec = PtPositionRec{});

  int ColSpan = 1, RowSpan = 1;
  int Wd = 0, Ht = 0;
  int VSize = 0;
  int SpecHt = 0, SpecHtPercent = 0;
  int YIndent = 0;
  AlignmentType VAlign = ATop;
  int WidthAttr = 0;
  bool AsPercent = false;
  int EmSize = 0, ExSize = 0;
  int PadTop = -1, PadRight = -1, PadBottom = -1, PadLeft = -1;
  int BrdTop = 0, BrdRight = 0, BrdBottom = 0, BrdLeft = 0;
  int HzSpace = 0, VrSpace = 0;
  BorderStyleType BorderStyle = bssNone;
  bool ShowEmptyCells = false;
  std::unique_ptr<TCellObjCell> Cell;
  TMarginArray MargArray{};
  TVMarginArray MargArrayO{};
  bool BreakBefore = false, BreakAfter = false, KeepIntact = false;
  TBackgroundImage Background;  // the cell's or its row's background picture

  // ---- Layout and painting (html/model/tablelayout.cpp) ----
  void LayoutCell(QPainter* Canvas, int Y, int CellSpacing, int& Curs);
  void PaintCell(QPainter* Canvas, const QRect& ARect, int CellSpacing, int Y, int X);
};

// One table row: an owning list of cells; entries may be nil.
class TCellList : public TFreeList {
 public:
  TCellList(TAttributeList* Attr, TProperties* Prop);
  TCellList(TSectionList* AMasterList, const TCellList& T);
  void Add(TCellObj* CellObj);
  void InitializeRow();
  TCellObj* getCellObj(int Index) const { return static_cast<TCellObj*>(Get(Index)); }

  int DrawLogic1(QPainter* Canvas, const std::vector<int>& Widths, int Span, int CellSpacing, int AHeight, int Rows,
                 int& Desired, bool& Specified, bool& More);
  void DrawLogic2(QPainter* Canvas, int Y, int CellSpacing, int& Curs);
  int Draw(QPainter* Canvas, TSectionList* Master, const QRect& ARect, const std::vector<int>& Widths, int X, int Y,
           int YOffset, int CellSpacing);

  int RowHeight = 0;
  int SpecRowHeight = 0, SpecRowHeightPercent = 0;
  int RowSpanHeight = 0;
  bool BkGnd = false;
  TColor BkColor = clNone;
  UString BkImage;     // the row's background picture, handed to its cells
  PtPositionRec APRec{};
  bool BreakBefore = false, BreakAfter = false, KeepIntact = false;
  TRowType RowType = TBody;
};

// The rows of a table, owned.
class TRowList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  void Add(TCellList* Row) { FItems.emplace_back(Row); }
  TCellList* Get(int I) const { return FItems.at(static_cast<std::size_t>(I)).get(); }

 private:
  std::vector<std::unique_ptr<TCellList>> FItems;
};

// A table: rows of cells, laid out as a grid.
class THtmlTable : public TSectionSubsBase {
 public:
  THtmlTable(TSectionList* Master, TAttributeList* Attr, TProperties& Prop);
  THtmlTable(TSectionBaseList* AMasterList, const THtmlTable& T);
  std::unique_ptr<TSectionBase> CreateCopy(TSectionBaseList* AMasterList) const override;

  void DoColumns(int Width, bool AsPercent, AlignmentType VAlign, const UString& Align);
  // Turns row and column spans into a rectangular grid of entries; runs once.
  void AddDummyCells();
  TCellList* Row(int I) const { return Rows.Get(I); }

  // ---- Column widths ----
  void MinMaxWidth(QPainter* Canvas, int& Min, int& Max) override;
  void GetMinMaxAbs(QPainter* Canvas, int& TotalMin, int& TotalMax);
  void GetWidthsAbs(QPainter* Canvas, int TablWidth, bool Specified);
  void GetWidths(QPainter* Canvas, int& TotalMin, int& TotalMax, int TheWidth);
  void TableSpecifiedAndWillFit(int TheWidth);
  void TableNotSpecifiedAndWillFit(int TotalMin, int TotalMax, int TheWidth);
  // Chooses the method and fills Widths for a table TheWidth wide (cell spacing excluded).
  void FindColumnWidths(QPainter* Canvas, int TheWidth, bool Specified);

  // ---- Layout, painting and queries (html/model/tablelayout.cpp) ----
  int DrawLogic(QPainter* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight, int BlHt,
                TIndentManager* IMgr, int& MaxWidth, int& Curs) override;
  void ComputeRowHeights(QPainter* Canvas, int AHeight);
  int Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int XRef, int YRef) override;
  // Paints every row from document Y on at window X.
  void PaintRows(QPainter* Canvas, const QRect& ARect, int Y, int X);
  // Paints the part of a table with header or footer rows that belongs on the printed page, and
  // tells the printing loop through the viewer's table-part record what to print next.
  void PaintRowsPrinted(QPainter* Canvas, const QRect& ARect, int Y, int X);
  guResultType GetURL(QPainter* Canvas, int X, int Y, std::unique_ptr<TUrlTarget>& UrlTarg,
                      TFormControlObj*& FormControl, UString& ATitle) override;
  bool PtInObject(int X, int Y, TObject*& Obj, int& IX, int& IY) override;
  int FindCursor(QPainter* Canvas, int X, int Y, int& XR, int& YR, int& CaretHt, bool& Intext) override;
  bool CursorToXY(QPainter* Canvas, int Cursor, int& X, int& Y) override;
  bool GetChAtPos(int Pos, char16_t& Ch, TObject*& Obj) override;
  int FindString(int From, const UString& ToFind, bool MatchCase) override;
  int FindStringR(int From, const UString& ToFind, bool MatchCase) override;
  int FindSourcePos(int DocPos) override;
  int FindDocPos(int SourcePos, bool Prev) override;
  void CopyToClipboard() override;
  void AddSectionsToList() override;

  TSectionList* Master() const { return static_cast<TSectionList*>(MasterList); }

  // The printing state of a table printed in parts; only the printing copy has one.
  std::shared_ptr<TTablePartRec> TablePartRec;
  int HeaderHeight = 0, HeaderRowCount = 0, FootHeight = 0, FootStartRow = -1, FootOffset = 0;
  int BodyBreak = 0;  // the page bottom at which the body was cut while printing
  bool HeadOrFoot = false;
  TRowList Rows;
  bool ListsProcessed = false;
  int BorderWidth = 0;
  bool Float = false;
  int NumCols = 0;
  int TableWidth = 0;
  int tblWidthAttr = 0;
  bool UseAbsolute = false;
  int TableHeight = 0;
  int CellPadding = 1;
  int CellSpacing = 2;
  TColor BorderColor = clNone;
  TColor BorderColorLight = kTableBevelLight;
  TColor BorderColorDark = kTableBevelDark;
  int DrawX = 0, DrawY = 0;
  bool BkGnd = false;
  TColor BkColor = clNone;
  std::vector<TColObj> ColInfo;
  bool HasColInfo = false;
  std::vector<int> Widths, MaxWidths, MinWidths, Heights, Percents;

 private:
  TSectionBaseList* MasterList;
  // Each cell's content extent (with its spacing) for the span stages of the measurement.
  template <class F>
  void ForEachSpanStage(QPainter* Canvas, F&& Visit);
};

// The block around a table: its cell holds only the table.
class TTableBlock : public TBlock {
 public:
  TTableBlock(TSectionList* Master, TProperties& Prop, TCellBasic* AnOwnerCell, THtmlTable* ATable,
              TAttributeList* TableAttr, int TableLevel);
  std::unique_ptr<TSectionBase> CreateCopy(TSectionBaseList* AMasterList) const override;
  void MinMaxWidth(QPainter* Canvas, int& Min, int& Max) override;
  int FindWidth(QPainter* Canvas, int AWidth, int AHeight, int AutoCount) override;
  int GetBorderWidth() override;
  // The width of the table block inside a caption wrapper AWidth wide whose margins take
  // ExtMarg; margins are 0 there. Border and padding included.
  int FindWidth1(QPainter* Canvas, int AWidth, int ExtMarg);

  THtmlTable* Table = nullptr;  // element 0 of MyCell
  int WidthAttr = 0;
  bool AsPercent = false;
  bool HasCaption = false;
  bool TableBorder = false;  // some side of the table box has a border style

  int Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int XRef, int YRef) override;
  // The table's default bevel colours become those that show on the canvas's background.
  void DrawBlockBorder(QPainter* Canvas, const QRect& BorderRect, const QRect& PaddingRect) override;

 private:
  TTableBlock(TSectionList* Master, const TTableBlock& T);
};

// A table block with its caption: the wrapper has no box of its own; it floats, is aligned and
// is as wide as the wider of the table and the caption's minimum.
class TTableAndCaptionBlock : public TBlock {
 public:
  TTableAndCaptionBlock(TSectionList* Master, TProperties& Prop, TCellBasic* AnOwnerCell, TAttributeList* Attributes,
                        TTableBlock* ATableBlock);
  std::unique_ptr<TSectionBase> CreateCopy(TSectionBaseList* AMasterList) const override;
  int FindDocPos(int SourcePos, bool Prev) override;
  void MinMaxWidth(QPainter* Canvas, int& Min, int& Max) override;
  int FindWidth(QPainter* Canvas, int AWidth, int AHeight, int AutoCount) override;

  TBlock* GetCaptionBlock() const { return FCaptionBlock; }
  void SetCaptionBlock(TBlock* Value);
  // A table without a caption: its id names the table block again.
  void CancelUsage();

  bool TopCaption = true;
  TTableBlock* TableBlock = nullptr;
  UString TableID;

 private:
  TTableAndCaptionBlock(TSectionList* Master, const TTableAndCaptionBlock& T);
  TBlock* FCaptionBlock = nullptr;
};

// The largest colspan and rowspan a cell keeps.
constexpr int kMaxColSpan = 1000;
constexpr int kMaxRowSpan = 65534;
// The most entries (cells and span dummies) a table's grid takes beyond four per cell of its
// own; past it, spans are dropped. Every dummy is a whole cell object, so a table of a few
// cells with huge spans stays at some tens of MB.
constexpr int kMaxGridEntries = 10000;
// Tables nested deeper than this are read as content of their surroundings.
constexpr int kMaxTableDepth = 10;
