// The program's editable table: a grid of text cells with fixed header rows and columns,
// an in-place cell editor, and one validator per column (0..100). Rows can be switched
// inactive (drawn crossed out), the grid grows by itself when the user moves past its last
// row, refuses duplicate rows on request, sorts by a column, drags rows to other grids, and
// can park its content in a snapshot (TEditGridItems).
#pragma once

#include <QWidget>
#include <array>
#include <bitset>
#include <functional>
#include <memory>
#include <vector>

#include "components/eingabekomponenten.h"
#include "platform/classes.h"
#include "platform/ustring.h"

class QFontMetrics;

class QMenu;
class QScrollBar;
class TEditGrid;

// The value of a row's activity slot (object of its fixed cell) that marks it inactive.
inline TObject* InactiveRowMark() { return reinterpret_cast<TObject*>(static_cast<std::uintptr_t>(1)); }

// A cell coordinate (column, row).
struct TGridCoord {
  int X = -1;
  int Y = -1;
  bool operator==(const TGridCoord&) const = default;
};

// Options of the grid.
enum TGridOption {
  goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected,
  goRowSizing, goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect,
  goAlwaysShowEditor, goThumbTracking, goFixedRowClick, goFixedColClick,
};
using TGridOptions = std::bitset<17>;

enum TGridAddKontextMenuTime { gkmtFirst, gkmtLast };

// ---- Snapshot --------------------------------------------------------------------------------

// The content of a grid parked outside it: texts and objects per cell. Owns its objects
// while detached; attached to a grid it is empty and only remembers the grid.
class TEditGridItems {
 public:
  TEditGridItems() = default;
  ~TEditGridItems();
  TEditGridItems(const TEditGridItems&) = delete;
  TEditGridItems& operator=(const TEditGridItems&) = delete;

  // A new snapshot with all texts of Source and the objects of column 0 only.
  static std::unique_ptr<TEditGridItems> Copy(TEditGridItems& Source);

  TEditGrid* Grid() const { return FGrid; }
  UString Cells(int ACol, int ARow) const;
  void SetCells(int ACol, int ARow, const UString& Value);
  TObject* Objects(int ACol, int ARow) const;
  void SetObjects(int ACol, int ARow, TObject* Value);
  int ColCount() const { return MaxCol + 1; }
  int RowCount() const { return static_cast<int>(ItemRows.size()); }
  // Frees every object (not the inactive mark) and empties the snapshot.
  void Clear();

 private:
  friend class TEditGrid;
  struct TItem {
    UString Text;
    TObject* Object = nullptr;
  };
  std::vector<std::unique_ptr<std::vector<TItem>>> ItemRows;
  int MaxCol = 0;
  TEditGrid* FGrid = nullptr;
  std::vector<TItem>& RowFor(int ACol, int ARow);
};

// ---- Drag object of a row drag --------------------------------------------------------------

class TGridDragObject : public TFormatDragObject {
 public:
  // ARow -1 drags all data rows.
  TGridDragObject(TEditGrid* AGrid, int ARow);
  TEditGrid* Grid = nullptr;
  int Row = -1;
};

// ---- Cell editor -----------------------------------------------------------------------------

class TEditGridField : public QLineEdit {
 public:
  explicit TEditGridField(TEditGrid* grid);
  TValidator* Validator() const { return FValidator; }
  void SetValidator(TValidator* v);
  TOpenerButton* Opener = nullptr;
  bool Drag = false;
  TEditGrid* Grid() const { return FGrid; }
  // Starts a drag of the text when (ACol, ARow) is still the current cell.
  void StartDragFor(int ACol, int ARow);
  bool DragOverObject(TFormatDragObject* obj);
  void DragDropObject(TFormatDragObject* obj);

 protected:
  void keyPressEvent(QKeyEvent*) override;
  bool event(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void dragEnterEvent(QDragEnterEvent*) override;
  void dragMoveEvent(QDragMoveEvent*) override;
  void dropEvent(QDropEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  friend class TEditGrid;
  void AfterCharacter(const QString& before, bool emptyChar);
  void StartTextDrag();
  TEditGrid* FGrid;
  TValidator* FValidator = nullptr;
  bool Loading = false;
};

// ---- Grid ------------------------------------------------------------------------------------

class TEditGrid : public QWidget {
 public:
  explicit TEditGrid(QWidget* parent = nullptr);
  ~TEditGrid() override;

  // ---- the string grid underneath ----
  int ColCount() const { return FColCount; }
  void SetColCount(int v);
  int RowCount() const { return FRowCount; }
  void SetRowCount(int v);
  int FixedCols() const { return FFixedCols; }
  void SetFixedCols(int v);
  int FixedRows() const { return FFixedRows; }
  void SetFixedRows(int v);
  int Col() const { return FCol; }
  int Row() const { return FRow; }
  void SetCol(int c) { FocusCell(c, FRow, true); }
  void SetRow(int r) { FocusCell(FCol, r, true); }
  // Makes (ACol, ARow) current when SelectCell allows it; true when it did.
  bool FocusCell(int ACol, int ARow, bool MoveAnchor);
  UString Cells(int ACol, int ARow) const;
  void SetCells(int ACol, int ARow, const UString& Value);  // plain write, no validation
  TObject* Objects(int ACol, int ARow) const;
  void SetObjects(int ACol, int ARow, TObject* Value);
  int ColWidths(int ACol) const;
  void SetColWidths(int ACol, int Value);
  int RowHeights(int ARow) const;
  void SetRowHeights(int ARow, int Value);
  int DefaultColWidth = 64;
  int DefaultRowHeight = 24;
  void SetColAlignment(int ACol, Qt::Alignment a);
  TGridOptions Options;
  int TopRow() const { return FTopRow; }
  void SetTopRow(int r);
  int LeftCol() const { return FLeftCol; }
  void SetLeftCol(int c);
  QRect Selection() const { return FSelection; }
  QRect CellRect(int ACol, int ARow) const;
  TGridCoord MouseCoord(int X, int Y) const;
  TEditGridField* InplaceEditor() const { return FEditor; }
  bool EditorVisible() const;
  void ShowEditor();
  void HideEditor();
  void InvalidateEditor();  // reloads the editor from the current cell
  void DeleteRow(int ARow);
  void MoveRow(int FromIndex, int ToIndex);
  // The toolkit's select-cell event: may refuse a cell.
  std::function<bool(int ACol, int ARow)> OnSelectCell;
  // The toolkit's draw-cell event.
  std::function<void(QPainter& p, int ACol, int ARow, const QRect& r)> OnDrawCell;
  // The font of a cell's text: the grid's font, changed here (bold, say). Unset: the grid's.
  std::function<void(int ACol, int ARow, QFont& font)> OnCellFont;
  // A text that does not fit its cell ends in "…" and shows whole as the cell's tooltip; off,
  // it is cut at the cell's edge.
  bool ElideCells = false;
  QFont CellFont(int ACol, int ARow) const;
  // The cell's text as drawn.
  QString CellTextShown(int ACol, int ARow) const;
  // The text cut on the right to iWidth pixels of fm, with a closing "…"; whole when it fits.
  static QString ElidedText(const QString& sText, const QFontMetrics& fm, int iWidth);

  // ---- validators ----
  TValidator* GetValidator(int ACol) const;
  void SetValidator(int ACol, TValidator* Valid);  // the grid owns Valid

  bool AllowAutoRows() const { return FAllowAutoRows; }
  void SetAllowAutoRows(bool v) { FAllowAutoRows = v; }
  bool AllowDeactivate() const { return FAllowDeactivate; }
  void SetAllowDeactivate(bool v) { FAllowDeactivate = v; update(); }
  bool AllowDuplicates() const { return FAllowDuplicates; }
  void SetAllowDuplicates(bool v) { FAllowDuplicates = v; }
  bool AllowSort() const { return FAllowSort; }
  void SetAllowSort(bool v) { FAllowSort = v; }
  bool AllowSortSingleClick() const { return FAllowSortSingleClick; }
  void SetAllowSortSingleClick(bool v);
  bool Modified = false;
  UString DragGridName;
  void* DataTag = nullptr;
  bool BlockStartDrag = false;
  bool oOwnObjects = true;
  int KontextMenuAktRow() const { return AktRow; }
  bool RowActive(int ARow) const { return Objects(0, ARow) != InactiveRowMark(); }
  void SetRowActive(int ARow, bool active) { SetObjects(0, ARow, active ? nullptr : InactiveRowMark()); }

  TEditGridItems* EditGridItems() const { return FEditGridItems; }
  void SetEditGridItems(TEditGridItems* value);
  void KillEditGridItems() { FEditGridItems = nullptr; }

  // ---- events ----
  std::function<void(TEditGrid* Sender, int ARow, TGridDragObject* DragObject)> OnAfterRowDrop;
  std::function<void(QObject* Sender, int ACol, int ARow)> OnAfterCellDrop;
  std::function<void(TEditGrid* Sender, int OldRow, int NewRow)> OnRowInserted;
  std::function<void(QObject* Sender, int ACol, int ARow)> OnKeyEditField;
  std::function<void(QObject* Sender, int ACol, int ARow)> OnLeaveEditField;
  std::function<void(TEditGrid* Sender, int ARow)> OnClearRow;
  std::function<void(TEditGrid* Sender)> OnClearAll;
  std::function<void(TEditGrid* Sender, int ARow, bool& oCanAdd)> OnCanAddRow;
  std::function<void(TEditGrid* Sender, int ARow, bool& oCanResize)> OnCanResizeRow;
  std::function<void(TEditGrid* Sender, int ACol, bool& oCanResize)> OnCanResizeCol;
  std::function<void(TEditGrid* Sender, bool oEnding, int ARow, int iOldSize, int iNewSize, bool& oCanResize)> OnRowResizing;
  std::function<void(TEditGrid* Sender, bool oEnding, int ACol, int iOldSize, int iNewSize, bool& oCanResize)> OnColResizing;
  std::function<void(TEditGrid* Sender, int ARow)> OnRowResized;
  std::function<void(TEditGrid* Sender, int ACol)> OnColResized;
  std::function<void(TEditGrid* Sender)> OnSortBegin;
  std::function<void(TEditGrid* Sender)> OnSortEnd;
  std::function<void(TEditGrid* Sender, int ACol, int ARow1, int ARow2, int& Compare)> OnSortCompare;
  std::function<void(TEditGrid* Sender, int ARow, bool State)> OnActiveStateChanged;
  std::function<void(TEditGrid* Sender, const QRect& OldSel, const QRect& NewSel)> OnSelectionMoved;
  std::function<void(TEditGrid* Sender, QMenu* Menu, TGridAddKontextMenuTime CallTime)> OnAddKontextMenu;

  // ---- editing ----
  UString GetActualCellText(int ACol, int ARow) const;
  void SetActualCellText(int ACol, int ARow, const UString& Text);
  // Leaving the grid: the editor's text is checked; when accepted the editor is hidden.
  void GridExit();
  // Validates the editor's text; false when it was refused and the editor must stay.
  bool CheckEditorText(bool IfVisible, bool oSetAlways);
  // Stores a text into a cell (validating it unless the user is typing there).
  void StoreCellText(int ACol, int ARow, const UString& Value);
  void ClearAll();
  void ClearFull();
  void FocusFirstRow();
  void SyncEdit();
  void GridUpdated();
  void ShowEditorIfEditable();
  virtual bool IsDuplicateRow(int ARow1, int ARow2);
  bool AddAutoRow();
  TValidErrorProcess LastValidCheck = errOK;
  TGridCoord EditPosition;

  // ---- interaction ----
  void PreparePopupShow(const QPoint& globalPos);
  QMenu* KontextMenu() const { return obKontextMenu; }
  void Popup(int PopupTag);
  void Sort(int Column, bool oAscend);
  void ToggleRowActive();
  void SetAllRowsActive(bool active);
  void DeleteInactiveRows();
  void InsertRowBefore();
  void InsertRowAfter();
  void DeleteContextRow();
  void ClearContextRow();
  void ConfirmClearAll();
  // The grid's key handling (the cell editor forwards its function and navigation keys).
  bool GridKeyDown(int Key, TShiftState Shift);
  // Drag and drop of TFormatDragObject / TGridDragObject at a point of the grid.
  bool DragOverObject(TFormatDragObject* obj, const QPoint& pos);
  void DragDropObject(TFormatDragObject* obj, const QPoint& pos);
  // Sets the context cell (column, row, whether it is the editor's cell).
  void SetContextCell(int ACol, int ARow, bool isEdit) {
    AktCol = ACol;
    AktRow = ARow;
    oAktIsEdit = isEdit;
  }

  int SortColumn = -1;
  bool oAscending = true;

 protected:
  // Confirmation with a yes/no box captioned "Eingabetabelle".
  virtual bool Confirm(const UString& Text);
  // Shows the built menu; overridable so that it can be driven without a user.
  virtual void ShowKontextMenu(QMenu* menu, const QPoint& globalPos);
  virtual void MoveToNextControl(bool forward);
  virtual void InitKontextMenu();
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool event(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void dragEnterEvent(QDragEnterEvent*) override;
  void dragMoveEvent(QDragMoveEvent*) override;
  void dropEvent(QDropEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  friend class TEditGridField;
  struct TCell {
    UString Text;
    TObject* Object = nullptr;
  };
  TCell& CellAt(int ACol, int ARow);
  const TCell* CellPtr(int ACol, int ARow) const;
  bool SelectCell(int ACol, int ARow);
  void SizeChanged(int OldColCount, int OldRowCount);
  void EditorLoad();
  void EditorPlace();
  void FreeCellObjects();
  void SelectFirstCell();
  int FirstSelectableCol(int ARow);
  bool StepHorizontal(int& c, int& r, int d, bool wrap);
  bool StepVertical(int& c, int& r, int d);
  void MoveToCell(int c, int r);
  void ResetContext() { SetContextCell(-1, -1, false); }
  int CompareRows(int A, int B);
  void QuickSort(int L, int R);
  void ExchangeRows(int A, int B);
  void RowDrop(TGridDragObject* obj, const QPoint& pos);
  void CellDrop(TFormatDragObject* obj, const QPoint& pos);
  void StartRowDrag();
  void OpenerAction(TShiftState shift);
  void ScrollIntoView(int ACol, int ARow);
  void ApplyEditorColors(TValidator* v);
  int SizingBoundaryAt(const QPoint& p, bool& isCol) const;

  std::vector<std::vector<TCell>> FData;  // [row][col], never shrinks
  std::vector<int> FColWidths, FRowHeights;
  std::vector<Qt::Alignment> FColAlign;
  int FColCount = 5, FRowCount = 5, FFixedCols = 1, FFixedRows = 1;
  int FCol = 1, FRow = 1, FTopRow = 1, FLeftCol = 1;
  QRect FSelection{1, 1, 1, 1};
  TEditGridField* FEditor = nullptr;
  bool FEditorShown = false;
  TGridCoord FEditorCell;  // the cell the editor was loaded from
  void UpdateText();
  bool CanEditShow() const;

  std::array<TValidator*, 101> Validatoren{};
  bool FAllowAutoRows = true;
  bool FAllowDeactivate = true;
  bool FAllowDuplicates = true;
  bool FAllowSort = false;
  bool FAllowSortSingleClick = false;
  TEditGridItems* FEditGridItems = nullptr;
  QMenu* obKontextMenu = nullptr;

  int AktRow = -1, AktCol = -1;
  bool oAktIsEdit = false;
  bool oForcedSetEdit = false;
  bool oNoValidate = false;
  bool Drag = false;
  int DragIndex = -1;
  bool DragField = false;
  TGridCoord DragCell;
  int iDefColCount, iDefRowCount;
  bool oClearOnNewSize = false;
  int iLastRowSizing = -1, iLastColSizing = -1, iLastSizingPos = -1, iLastSizingOfs = -1;
  bool FSizingEnded = false;
  bool FDestroying = false;
  QScrollBar* FVertBar = nullptr;
  QScrollBar* FHorzBar = nullptr;
  bool FInScrollUpdate = false;
  void UpdateScrollBars();
};
