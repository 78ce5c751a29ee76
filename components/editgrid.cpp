// The edit grid's cells and layout: the snapshot of its items, the string grid underneath
// (cells, sizes, scrolling, focus cell) and sorting.
#include "components/editgrid.h"

#include <QMenu>
#include <QScrollBar>
#include <QStyle>

#include "components/editgridnovalidate.h"

// ---- Snapshot --------------------------------------------------------------------------------

TEditGridItems::~TEditGridItems() {
  // KillEditGridItems is asked to detach the grid; exceptions are swallowed because a destructor
  // must not throw.
  try {
    if (FGrid != nullptr) FGrid->KillEditGridItems();
  } catch (...) {
  }
  FGrid = nullptr;
  Clear();
}

// Grows storage on demand. For (3, 5) on an empty snapshot: ItemRows gets 6 entries with rows 0–4
// left null, row 5 gets 4 items, and MaxCol becomes at least 3.
std::vector<TEditGridItems::TItem>& TEditGridItems::RowFor(int ACol, int ARow) {
  while (static_cast<int>(ItemRows.size()) <= ARow) ItemRows.push_back(nullptr);
  auto& row = ItemRows[ARow];
  if (!row) row = std::make_unique<std::vector<TItem>>();
  if (static_cast<int>(row->size()) <= ACol) row->resize(ACol + 1);
  MaxCol = std::max(MaxCol, ACol);
  return *row;
}

UString TEditGridItems::Cells(int ACol, int ARow) const {
  // Reads never allocate: out-of-range coordinates and null rows yield an empty text.
  if (ARow < 0 || ARow >= RowCount() || ACol < 0 || !ItemRows[ARow] || ACol >= static_cast<int>(ItemRows[ARow]->size()))
    return {};
  return (*ItemRows[ARow])[ACol].Text;
}

void TEditGridItems::SetCells(int ACol, int ARow, const UString& Value) {
  // Negative coordinates are ignored, so RowFor only ever sees non-negative indexes.
  if (ACol < 0 || ARow < 0) return;
  RowFor(ACol, ARow)[ACol].Text = Value;
}

TObject* TEditGridItems::Objects(int ACol, int ARow) const {
  if (ARow < 0 || ARow >= RowCount() || ACol < 0 || !ItemRows[ARow] || ACol >= static_cast<int>(ItemRows[ARow]->size()))
    return nullptr;
  return (*ItemRows[ARow])[ACol].Object;
}

void TEditGridItems::SetObjects(int ACol, int ARow, TObject* Value) {
  if (ACol < 0 || ARow < 0) return;
  RowFor(ACol, ARow)[ACol].Object = Value;
}

void TEditGridItems::Clear() {
  for (auto& row : ItemRows) {
    if (!row) continue;
    // The snapshot owns every cell object except InactiveRowMark, a shared marker that must never
    // be deleted.
    for (TItem& it : *row)
      if (it.Object != nullptr && it.Object != InactiveRowMark()) delete it.Object;
  }
  ItemRows.clear();
  MaxCol = 0;
}

// The copy gets the texts plus only the InactiveRowMark in column 0; other objects are not shared,
// so clearing either snapshot cannot delete the other's objects.
std::unique_ptr<TEditGridItems> TEditGridItems::Copy(TEditGridItems& Source) {
  auto result = std::make_unique<TEditGridItems>();
  TEditGrid* grid = Source.FGrid;
  // While copying, the source's grid is detached: an attached snapshot is empty, its
  // content lives in the grid; detaching parks it in the snapshot.
  if (grid != nullptr) grid->SetEditGridItems(nullptr);
  for (int r = 0; r < Source.RowCount(); ++r)
    for (int c = 0; c < Source.ColCount(); ++c) {
      // Only items the source actually stores are copied, so the result does not gain items for
      // gaps in the source.
      if (Source.ItemRows[r] && c < static_cast<int>(Source.ItemRows[r]->size())) result->SetCells(c, r, Source.Cells(c, r));
      if (c == 0 && Source.Objects(0, r) != nullptr) {
        // Column 0 carries the activity mark; nothing else is shared.
        if (Source.Objects(0, r) == InactiveRowMark()) result->SetObjects(0, r, InactiveRowMark());
      }
    }
  // Reattaching hands the content back to the grid.
  if (grid != nullptr) grid->SetEditGridItems(&Source);
  return result;
}

// ---- Grid: the string grid underneath -------------------------------------------------------

TEditGrid::TEditGrid(QWidget* parent) : QWidget(parent) {
  Options[goFixedVertLine] = Options[goFixedHorzLine] = Options[goVertLine] = Options[goHorzLine] = true;
  Options[goDrawFocusSelected] = Options[goColSizing] = Options[goRowMoving] = Options[goEditing] = true;
  Options[goTabs] = Options[goAlwaysShowEditor] = Options[goThumbTracking] = true;
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  setMouseTracking(true);
  // A size of -1 means the default. The initial counts are kept so that SizeChanged can tell the
  // first shrink from the initial size apart from later ones.
  FColWidths.assign(FColCount, -1);
  FRowHeights.assign(FRowCount, -1);
  iDefColCount = FColCount;
  iDefRowCount = FRowCount;
  FVertBar = new QScrollBar(Qt::Vertical, this);
  FHorzBar = new QScrollBar(Qt::Horizontal, this);
  FVertBar->hide();
  FHorzBar->hide();
  FVertBar->setFocusPolicy(Qt::NoFocus);
  FHorzBar->setFocusPolicy(Qt::NoFocus);
  // FInScrollUpdate blocks the feedback loop: UpdateScrollBars's setValue emits valueChanged,
  // which would otherwise call SetTopRow and UpdateScrollBars again.
  connect(FVertBar, &QScrollBar::valueChanged, this, [this](int v) {
    if (!FInScrollUpdate) SetTopRow(v);
  });
  connect(FHorzBar, &QScrollBar::valueChanged, this, [this](int v) {
    if (!FInScrollUpdate) SetLeftCol(v);
  });
  InitKontextMenu();
}

void TEditGrid::UpdateScrollBars() {
  if (FVertBar == nullptr || FInScrollUpdate) return;
  FInScrollUpdate = true;
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // The last first row (column) with which the rest still fills the view.
  auto lastFirst = [](int count, int fixed, int avail, auto size) {
    int used = 0;
    for (int i = 0; i < fixed; ++i) used += size(i) + 1;
    int first = count - 1;
    int total = used;
    for (int i = count - 1; i >= fixed; --i) {
      total += size(i) + 1;
      if (total > avail) break;
      first = i;
    }
    return std::max(first, fixed);
  };
  bool needV = false, needH = false;
  // Two passes, because a horizontal bar takes height and can make a vertical bar necessary, and a
  // vertical bar takes width likewise; the second pass uses the first pass's answers.
  for (int pass = 0; pass < 2; ++pass) {
    const int availH = height() - (needH ? bar : 0);
    const int availW = width() - (needV ? bar : 0);
    needV = lastFirst(FRowCount, FFixedRows, availH, [this](int i) { return RowHeights(i); }) > FFixedRows;
    needH = lastFirst(FColCount, FFixedCols, availW, [this](int i) { return ColWidths(i); }) > FFixedCols;
  }
  const int availH = height() - (needH ? bar : 0);
  const int availW = width() - (needV ? bar : 0);
  const int maxTop = lastFirst(FRowCount, FFixedRows, availH, [this](int i) { return RowHeights(i); });
  const int maxLeft = lastFirst(FColCount, FFixedCols, availW, [this](int i) { return ColWidths(i); });
  FVertBar->setVisible(needV);
  FHorzBar->setVisible(needH);
  FVertBar->setGeometry(width() - bar, 0, bar, availH);
  FHorzBar->setGeometry(0, height() - bar, availW, bar);
  FVertBar->setRange(FFixedRows, std::max(FFixedRows, maxTop));
  FHorzBar->setRange(FFixedCols, std::max(FFixedCols, maxLeft));
  // The page step is the number of rows visible at the bottom scroll position (4 in the example
  // above); the horizontal bar keeps its default page step.
  FVertBar->setPageStep(std::max(1, maxTop > FFixedRows ? (FRowCount - maxTop) : 1));
  // These calls run while FInScrollUpdate is set, so they do not re-enter SetTopRow or SetLeftCol.
  FVertBar->setValue(FTopRow);
  FHorzBar->setValue(FLeftCol);
  FInScrollUpdate = false;
}

void TEditGrid::SetLeftCol(int c) {
  FLeftCol = std::clamp(c, FFixedCols, std::max(FFixedCols, FColCount - 1));
  if (FEditorShown) EditorPlace();
  UpdateScrollBars();
  update();
}

TEditGrid::~TEditGrid() {
  FDestroying = true;
  // Validation is switched off for the whole teardown, and the editor cell is cleared so that no
  // cell counts as being edited.
  oNoValidate = true;
  if (FEditor != nullptr) {
    FEditorCell = {};
    FEditor->hide();
  }
  if (FEditGridItems != nullptr) {
    try {
      FEditGridItems->Clear();
      // Breaking the snapshot's back pointer keeps its destructor from calling KillEditGridItems
      // on this dying grid.
      FEditGridItems->FGrid = nullptr;
    } catch (...) {
    }
    FEditGridItems = nullptr;
  }
  FreeCellObjects();
  for (TValidator*& v : Validatoren) {
    if (v != nullptr) {
      // Each validator is unhooked from this grid before it is deleted.
      v->SetNutzer(nullptr);
      delete v;
      v = nullptr;
    }
  }
}

void TEditGrid::InitKontextMenu() {
  obKontextMenu = new QMenu(this);
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

TEditGrid::TCell& TEditGrid::CellAt(int ACol, int ARow) {
  // Writes grow FData as needed, even past ColCount/RowCount; CellPtr never grows and returns null
  // outside the stored cells.
  if (static_cast<int>(FData.size()) <= ARow) FData.resize(ARow + 1);
  auto& row = FData[ARow];
  if (static_cast<int>(row.size()) <= ACol) row.resize(ACol + 1);
  return row[ACol];
}

const TEditGrid::TCell* TEditGrid::CellPtr(int ACol, int ARow) const {
  if (ARow < 0 || ACol < 0 || ARow >= static_cast<int>(FData.size())) return nullptr;
  const auto& row = FData[ARow];
  if (ACol >= static_cast<int>(row.size())) return nullptr;
  return &row[ACol];
}

UString TEditGrid::Cells(int ACol, int ARow) const {
  const TCell* c = CellPtr(ACol, ARow);
  return c != nullptr ? c->Text : UString();
}

void TEditGrid::SetCells(int ACol, int ARow, const UString& Value) {
  if (ACol < 0 || ARow < 0) return;
  CellAt(ACol, ARow).Text = Value;
  update();
}

TObject* TEditGrid::Objects(int ACol, int ARow) const {
  const TCell* c = CellPtr(ACol, ARow);
  return c != nullptr ? c->Object : nullptr;
}

void TEditGrid::SetObjects(int ACol, int ARow, TObject* Value) {
  if (ACol < 0 || ARow < 0) return;
  CellAt(ACol, ARow).Object = Value;
  update();
}

int TEditGrid::ColWidths(int ACol) const {
  if (ACol < 0 || ACol >= static_cast<int>(FColWidths.size())) return DefaultColWidth;
  // Sizes that are out of range or stored as -1 fall back to the defaults.
  return FColWidths[ACol] < 0 ? DefaultColWidth : FColWidths[ACol];
}

void TEditGrid::SetColWidths(int ACol, int Value) {
  if (ACol < 0 || ACol >= FColCount) return;
  FColWidths[ACol] = Value;
  if (FEditorShown) EditorPlace();
  UpdateScrollBars();
  update();
}

int TEditGrid::RowHeights(int ARow) const {
  if (ARow < 0 || ARow >= static_cast<int>(FRowHeights.size())) return DefaultRowHeight;
  return FRowHeights[ARow] < 0 ? DefaultRowHeight : FRowHeights[ARow];
}

void TEditGrid::SetRowHeights(int ARow, int Value) {
  if (ARow < 0 || ARow >= FRowCount) return;
  FRowHeights[ARow] = Value;
  if (FEditorShown) EditorPlace();
  UpdateScrollBars();
  update();
}

void TEditGrid::SetColAlignment(int ACol, Qt::Alignment a) {
  if (ACol < 0) return;
  // Newly covered columns are filled with AlignLeft.
  if (static_cast<int>(FColAlign.size()) <= ACol) FColAlign.resize(ACol + 1, Qt::AlignLeft);
  FColAlign[ACol] = a;
  update();
}

void TEditGrid::SetColCount(int v) {
  // There is always at least one column, and FFixedCols stays below the count. SetColCount(0)
  // gives 1 column with 0 fixed.
  v = std::max(v, 1);
  if (v == FColCount) return;
  const int old = FColCount;
  FColCount = v;
  FColWidths.resize(v, -1);
  if (FFixedCols >= v) FFixedCols = v - 1;
  SizeChanged(old, FRowCount);
}

void TEditGrid::SetRowCount(int v) {
  v = std::max(v, 1);
  if (v == FRowCount) return;
  const int old = FRowCount;
  FRowCount = v;
  FRowHeights.resize(v, -1);
  if (FFixedRows >= v) FFixedRows = v - 1;
  SizeChanged(FColCount, old);
}

void TEditGrid::SetFixedCols(int v) {
  // The clamp keeps at least one non-fixed column. The focus cell and the left column are moved
  // out of the fixed area, and the selection collapses to the focus cell.
  FFixedCols = std::clamp(v, 0, FColCount - 1);
  if (FCol < FFixedCols) FCol = FFixedCols;
  FLeftCol = std::max(FLeftCol, FFixedCols);
  FSelection = QRect(FCol, FRow, 1, 1);
  if (FEditorShown) EditorPlace();
  update();
}

void TEditGrid::SetFixedRows(int v) {
  FFixedRows = std::clamp(v, 0, FRowCount - 1);
  if (FRow < FFixedRows) FRow = FFixedRows;
  FTopRow = std::max(FTopRow, FFixedRows);
  FSelection = QRect(FCol, FRow, 1, 1);
  if (FEditorShown) EditorPlace();
  update();
}

void TEditGrid::SizeChanged(int OldColCount, int OldRowCount) {
  if (FDestroying) return;
  if (FCol >= FColCount) {
    int c = FColCount - 1;
    while (c > FFixedCols && ColWidths(c) <= 0) --c;
    FCol = c;
  }
  if (FRow >= FRowCount) {
    int r = FRowCount - 1;
    while (r > FFixedRows && RowHeights(r) <= 0) --r;
    FRow = r;
  }
  // Shrinking does not trim FData. The flag latches on the first shrink that does not start from
  // the initial counts, and every later shrink counts because the initial counts are forgotten
  // below. Once latched, growing clears the reused cells, so old texts do not reappear.
  if ((FColCount < OldColCount && OldColCount != iDefColCount) || (FRowCount < OldRowCount && OldRowCount != iDefRowCount))
    oClearOnNewSize = true;
  iDefColCount = -1;
  iDefRowCount = -1;
  if (oClearOnNewSize) {
    // First the new rows in all columns, then the new columns in the old rows only, so the overlap
    // is not visited twice.
    for (int r = OldRowCount; r < FRowCount; ++r)
      for (int c = 0; c < FColCount; ++c)
        if (CellPtr(c, r) != nullptr) CellAt(c, r) = TCell{};
    for (int c = OldColCount; c < FColCount; ++c)
      for (int r = 0; r < std::min(OldRowCount, FRowCount); ++r)
        if (CellPtr(c, r) != nullptr) CellAt(c, r) = TCell{};
  }
  FTopRow = std::clamp(FTopRow, FFixedRows, std::max(FFixedRows, FRowCount - 1));
  FLeftCol = std::clamp(FLeftCol, FFixedCols, std::max(FFixedCols, FColCount - 1));
  FSelection = QRect(FCol, FRow, 1, 1);
  // An editor cell outside the new size is reset, and the editor reloads when it no longer sits on
  // the focus cell.
  if (FEditorShown) {
    if (FEditorCell.X >= FColCount || FEditorCell.Y >= FRowCount) FEditorCell = {};
    if (!(FEditorCell == TGridCoord{FCol, FRow})) EditorLoad();
    EditorPlace();
  }
  UpdateScrollBars();
  update();
}

void TEditGrid::MoveRow(int FromIndex, int ToIndex) {
  if (FromIndex == ToIndex || FromIndex < 0 || ToIndex < 0) return;
  const int need = std::max(FromIndex, ToIndex) + 1;
  if (static_cast<int>(FData.size()) < need) FData.resize(need);
  if (static_cast<int>(FRowHeights.size()) < need) FRowHeights.resize(need, -1);
  // Rotation moves one row and shifts the rows between by one. From 1 to 3 turns rows 0,1,2,3 into
  // 0,2,3,1. Heights move in step and are then cut back to RowCount; FData is not trimmed.
  if (FromIndex < ToIndex) {
    std::rotate(FData.begin() + FromIndex, FData.begin() + FromIndex + 1, FData.begin() + ToIndex + 1);
    std::rotate(FRowHeights.begin() + FromIndex, FRowHeights.begin() + FromIndex + 1, FRowHeights.begin() + ToIndex + 1);
  } else {
    std::rotate(FData.begin() + ToIndex, FData.begin() + FromIndex, FData.begin() + FromIndex + 1);
    std::rotate(FRowHeights.begin() + ToIndex, FRowHeights.begin() + FromIndex, FRowHeights.begin() + FromIndex + 1);
  }
  FRowHeights.resize(FRowCount, -1);
  if (FEditorShown) {
    InvalidateEditor();
  }
  update();
}

void TEditGrid::DeleteRow(int ARow) {
  if (ARow < 0 || ARow >= FRowCount || FRowCount <= 1) return;
  // The row is rotated to the end and the count drops by one. Its cells stay in FData, and
  // SizeChanged decides whether a later growth clears them.
  MoveRow(ARow, FRowCount - 1);
  SetRowCount(FRowCount - 1);
}

void TEditGrid::SetTopRow(int r) {
  FTopRow = std::clamp(r, FFixedRows, std::max(FFixedRows, FRowCount - 1));
  if (FEditorShown) EditorPlace();
  UpdateScrollBars();
  update();
}

QRect TEditGrid::CellRect(int ACol, int ARow) const {
  if (ACol < 0 || ARow < 0 || ACol >= FColCount || ARow >= FRowCount) return {};
  // Fixed cells sit at the start. A scrolled cell's offset continues from FLeftCol/FTopRow, and
  // cells scrolled off the front give an empty rect. With 1 fixed column of width 64 and FLeftCol
  // 3, column 4 starts at x = 65 + 65 = 130.
  auto pos = [](int index, int fixed, int first, auto size) -> int {
    int p = 0;
    for (int i = 0; i < fixed && i < index; ++i) p += size(i) + 1;
    if (index < fixed) return p;
    if (index < first) return -1;
    for (int i = first; i < index; ++i) p += size(i) + 1;
    return p;
  };
  const int x = pos(ACol, FFixedCols, FLeftCol, [this](int i) { return ColWidths(i); });
  const int y = pos(ARow, FFixedRows, FTopRow, [this](int i) { return RowHeights(i); });
  if (x < 0 || y < 0) return {};
  return QRect(x, y, ColWidths(ACol), RowHeights(ARow));
}

TGridCoord TEditGrid::MouseCoord(int X, int Y) const {
  // Scrolled-off cells are skipped the same way CellRect skips them; a point past the last cell
  // gives -1.
  auto find = [](int v, int count, int fixed, int first, auto size) -> int {
    int p = 0;
    for (int i = 0; i < count; ++i) {
      if (i >= fixed && i < first) continue;
      const int s = size(i) + 1;
      if (v >= p && v < p + s) return i;
      p += s;
    }
    return -1;
  };
  return {find(X, FColCount, FFixedCols, FLeftCol, [this](int i) { return ColWidths(i); }),
          find(Y, FRowCount, FFixedRows, FTopRow, [this](int i) { return RowHeights(i); })};
}

void TEditGrid::ScrollIntoView(int ACol, int ARow) {
  // isVisibleTo is used so the bar test works before the grid itself is shown.
  const int availH = height() - (FHorzBar != nullptr && FHorzBar->isVisibleTo(this) ? FHorzBar->height() : 0);
  const int availW = width() - (FVertBar != nullptr && FVertBar->isVisibleTo(this) ? FVertBar->width() : 0);
  if (ARow >= FFixedRows) {
    if (ARow < FTopRow) FTopRow = ARow;
    while (FTopRow < ARow) {
      int h = 0;
      for (int i = 0; i < FFixedRows; ++i) h += RowHeights(i) + 1;
      for (int i = FTopRow; i <= ARow; ++i) h += RowHeights(i) + 1;
      // Scrolling advances one row at a time until the fixed rows plus FTopRow..ARow fit; a view
      // with no height yet stops at once.
      if (h <= availH || availH <= 0) break;
      ++FTopRow;
    }
  }
  if (ACol >= FFixedCols) {
    if (ACol < FLeftCol) FLeftCol = ACol;
    while (FLeftCol < ACol) {
      int w = 0;
      for (int i = 0; i < FFixedCols; ++i) w += ColWidths(i) + 1;
      for (int i = FLeftCol; i <= ACol; ++i) w += ColWidths(i) + 1;
      if (w <= availW || availW <= 0) break;
      ++FLeftCol;
    }
  }
  UpdateScrollBars();
}

bool TEditGrid::FocusCell(int ACol, int ARow, bool MoveAnchor) {
  if (ACol < 0 || ARow < 0 || ACol >= FColCount || ARow >= FRowCount) return false;
  // SelectCell can veto the move, leaving the focus unchanged.
  if (!SelectCell(ACol, ARow)) return false;
  const QRect old = FSelection;
  FCol = ACol;
  FRow = ARow;
  FSelection = QRect(ACol, ARow, 1, 1);
  ScrollIntoView(ACol, ARow);
  if (FEditorShown && !(FEditorCell == TGridCoord{FCol, FRow})) {
    UpdateText();
    // UpdateText runs first; the editor state is tested again before the new cell is loaded into
    // the editor.
    if (FEditorShown && !(FEditorCell == TGridCoord{FCol, FRow})) {
      EditorLoad();
      EditorPlace();
    }
  } else if (FEditorShown) {
    EditorPlace();
  }
  // OnSelectionMoved fires only when the selection actually changed.
  if (OnSelectionMoved && old != FSelection) OnSelectionMoved(this, old, FSelection);
  update();
  return true;
}

// ---- Grid: sorting ---------------------------------------------------------------------------

void TEditGrid::SetAllowSortSingleClick(bool v) {
  FAllowSortSingleClick = v;
  if (v) Options[goFixedRowClick] = true;
}

int TEditGrid::CompareRows(int A, int B) {
  // The shorter text comes first, then the lexical order applies, so "9" sorts before "10" and "b"
  // before "ab". OnSortCompare receives cmp before the direction is applied.
  const UString a = GetActualCellText(SortColumn, A);
  const UString b = GetActualCellText(SortColumn, B);
  int cmp = 0;
  if (a.size() != b.size())
    cmp = a.size() < b.size() ? -1 : 1;
  else
    cmp = a < b ? -1 : (a == b ? 0 : 1);
  if (OnSortCompare) OnSortCompare(this, SortColumn, A, B, cmp);
  return oAscending ? cmp : -cmp;
}

void TEditGrid::ExchangeRows(int A, int B) {
  TNoValidate nv(oNoValidate);
  const int need = std::max(A, B) + 1;
  if (static_cast<int>(FData.size()) < need) FData.resize(need);
  // Only cell contents are swapped; row heights stay with their positions.
  std::swap(FData[A], FData[B]);
}

void TEditGrid::QuickSort(int L, int R) {
  int first = L;
  for (;;) {
    int i = first, j = R;
    const int mid = (first + R) / 2;
    // Median-of-three pivot. For first=5, mid=9, R=7: a<0 and c>0 with b<0, so R (7) is chosen.
    const int a = CompareRows(first, mid), b = CompareRows(first, R), c = CompareRows(mid, R);
    int pivot;
    if (a < 0 && c > 0)
      pivot = b > 0 ? first : R;
    else if ((a < 0 && c < 0) || (a > 0 && c > 0))
      pivot = mid;
    else
      pivot = b > 0 ? R : first;
    do {
      while (CompareRows(i, pivot) < 0) ++i;
      while (CompareRows(j, pivot) > 0) --j;
      if (i < j) {
        ExchangeRows(i, j);
        // The pivot is a row index, so it follows its row when that row is swapped away.
        if (pivot == i)
          pivot = j;
        else if (pivot == j)
          pivot = i;
      }
      if (j >= i) {
        ++i;
        --j;
      }
    } while (j >= i);
    // Recursing into the left part and looping on the right part replaces a second recursive call.
    if (j > first) QuickSort(first, j);
    if (i >= R) break;
    first = i;
  }
}

void TEditGrid::Sort(int Column, bool oAscend) {
  // Fixed columns cannot be sort keys, and fixed rows never move.
  if (Column < FFixedCols || Column >= FColCount) return;
  SortColumn = Column;
  oAscending = oAscend;
  HideEditor();
  if (OnSortBegin) OnSortBegin(this);
  // With fewer than two data rows nothing moves, but the begin and end callbacks still fire.
  if (FRowCount - FFixedRows >= 2) {
    TNoValidate nv(oNoValidate);
    QuickSort(FFixedRows, FRowCount - 1);
  }
  if (OnSortEnd) OnSortEnd(this);
  InvalidateEditor();
  ShowEditorIfEditable();
  GridUpdated();
}
