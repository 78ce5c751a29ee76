// Drag and drop in the edit grid: the row drag object, rows moved and cell texts dropped.
#include "components/editgrid.h"

#include <QDropEvent>

#include <QDrag>

#include "components/editgridnovalidate.h"

// ---- Row drag object -------------------------------------------------------------------------

TGridDragObject::TGridDragObject(TEditGrid* AGrid, int ARow) : TFormatDragObject(UString(), UString()) {
  // The grid and row are stored even for a null grid. Only with a grid are its DragGridName set as
  // the binary format and the grid itself set as the binary data and the sender, which
  // DragOverObject then uses to match target grids.
  Grid = AGrid;
  Row = ARow;
  if (AGrid != nullptr) {
    DragBinaryFormats = AGrid->DragGridName;
    BinaryData = AGrid;
    SendFrom = AGrid;
  }
}

// ---- Grid: drag and drop ---------------------------------------------------------------------

void TEditGrid::StartRowDrag() {
  // DragIndex is the row that was picked up; -1 makes RowDrop take every data row of this grid.
  auto* obj = new TGridDragObject(this, DragIndex);
  obj->Execute(this);
}

// A row drag is accepted only from another grid whose DragGridName matches this one's, wherever
// the point lies. Any other object needs a data cell that SelectCell accepts and a format the
// column's validator takes, or TEXT when the column has none.
bool TEditGrid::DragOverObject(TFormatDragObject* obj, const QPoint& pos) {
  if (obj == nullptr) return false;
  if (auto* g = dynamic_cast<TGridDragObject*>(obj)) {
    return g->Grid != nullptr && g->SendFrom != this &&
           !TFormatDragObject::FindMatchFormat(g->DragBinaryFormats, DragGridName).empty();
  }
  const TGridCoord cell = MouseCoord(pos.x(), pos.y());
  if (cell.X < FFixedCols || cell.Y < FFixedRows) return false;
  {
    // nv holds oNoValidate while SelectCell runs, so hovering over a cell does not check the
    // editor's text through CheckEditorText.
    TNoValidate nv(oNoValidate);
    if (!SelectCell(cell.X, cell.Y)) return false;
  }
  TValidator* v = GetValidator(cell.X);
  if (v != nullptr)
    return !TFormatDragObject::FindMatchFormat(obj->DragFormats, v->GetDropFormats()).empty() ||
           !TFormatDragObject::FindMatchFormat(obj->DragBinaryFormats, v->GetDropBinaryFormats()).empty();
  return !TFormatDragObject::FindMatchFormat(obj->DragFormats, u"TEXT").empty();
}

void TEditGrid::DragDropObject(TFormatDragObject* obj, const QPoint& pos) {
  // The acceptance test is repeated because DragDropObject is public and can be reached without a
  // drag-over.
  if (!DragOverObject(obj, pos)) return;
  if (auto* g = dynamic_cast<TGridDragObject*>(obj))
    RowDrop(g, pos);
  else
    CellDrop(obj, pos);
}

void TEditGrid::RowDrop(TGridDragObject* obj, const QPoint& pos) {
  TEditGrid* src = obj->Grid;
  if (src == nullptr || src->ColCount() < 1) return;
  // Source rows are clamped to its data rows: with Row -1, FixedRows 1 and RowCount 6, rows 1 to 5
  // are taken.
  int first = obj->Row, last = obj->Row;
  if (obj->Row < 0) {
    first = src->FixedRows();
    last = src->RowCount() - 1;
  }
  first = std::max(first, src->FixedRows());
  last = std::min(last, src->RowCount() - 1);
  if (last < first) return;
  const TGridCoord cell = MouseCoord(pos.x(), pos.y());
  // A point below the last row (Y -1) targets the end of the grid, and a point on a header row
  // targets the first data row.
  int T = cell.Y < 0 ? FRowCount : cell.Y;
  T = std::max(T, FFixedRows);
  // Without auto rows the block overwrites existing rows and is cut to the room left. With
  // FRowCount 5, T 3 and source rows 1 to 5, room is 2, so source rows 1 and 2 land on rows 3 and
  // 4.
  if (!FAllowAutoRows) {
    const int room = FRowCount - T;
    if (room <= 0) return;
    last = std::min(last, first + room - 1);
  }
  // Columns by their header texts (row 0).
  std::vector<std::pair<int, int>> cols;
  // Columns are paired by equal header text in row 0. Each source column takes the first matching
  // target column, column 0 is never paired, and at most 100 pairs are made.
  for (int sc = 1; sc < src->ColCount() && static_cast<int>(cols.size()) < 100; ++sc)
    for (int tc = 1; tc < FColCount; ++tc)
      if (Cells(tc, 0) == src->Cells(sc, 0)) {
        cols.emplace_back(sc, tc);
        break;
      }
  // The editor is hidden first so that its pending text is stored before rows move under it.
  HideEditor();
  {
    TNoValidate nv(oNoValidate);
    // next starts at the target of the last source row and counts down, so the block keeps its
    // source order.
    int next = T + (last - first);
    // Rows are walked from last to first. With auto rows each one is inserted at T and pushes the
    // ones before it down, which again keeps the source order.
    for (int sr = last; sr >= first; --sr) {
      int tr;
      if (FAllowAutoRows) {
        // FData never shrinks, so the appended row can still hold old content and is cleared
        // before it moves to T. The min keeps T inside the grid when the drop was past the end.
        SetRowCount(FRowCount + 1);
        for (int c = 0; c < FColCount; ++c)
          if (CellPtr(c, FRowCount - 1) != nullptr) CellAt(c, FRowCount - 1) = TCell{};
        MoveRow(FRowCount - 1, std::min(T, FRowCount - 1));
        tr = std::min(T, FRowCount - 1);
      } else {
        tr = next--;
      }
      // The inactive mark is carried over only when column 0 is the sole fixed column.
      if (FFixedCols == 1) SetObjects(0, tr, src->RowActive(sr) ? nullptr : InactiveRowMark());
      // GetActualCellText makes a visible editor's text in the source grid count as that cell's
      // text.
      for (auto [sc, tc] : cols) SetCells(tc, tr, src->GetActualCellText(sc, sr));
      if (OnAfterRowDrop) OnAfterRowDrop(this, tr, obj);
    }
    // The editor is reloaded because the current cell's content may have changed beneath it.
    InvalidateEditor();
  }
  ShowEditorIfEditable();
  setFocus(Qt::OtherFocusReason);
}

void TEditGrid::CellDrop(TFormatDragObject* obj, const QPoint& pos) {
  const TGridCoord cell = MouseCoord(pos.x(), pos.y());
  if (cell.X < FFixedCols || cell.Y < FFixedRows || !SelectCell(cell.X, cell.Y)) return;
  TValidator* v = GetValidator(cell.X);
  if (v != nullptr) {
    // A binary format the validator accepts is preferred to the plain text path below.
    const UString bin = TFormatDragObject::FindMatchFormat(obj->DragBinaryFormats, v->GetDropBinaryFormats());
    if (!bin.empty()) {
      HideEditor();
      UString Text = obj->Text;
      v->BeforeDragDropUpdate(nullptr, Text);
      v->GridCellReport(cell.X, cell.Y);
      v->TransferBinaryData(bin, obj->BinaryData, Text);
      // The cell holds the transferred text before FieldUpdated runs and is written again from
      // Text afterwards.
      SetCells(cell.X, cell.Y, Text);
      v->FieldUpdated(FEditor, Text);
      SetCells(cell.X, cell.Y, Text);
      Modified = true;
      InvalidateEditor();
      {
        // Focus moves to the drop cell without checking the editor's text.
        TNoValidate nv(oNoValidate);
        FocusCell(cell.X, cell.Y, true);
      }
      ShowEditorIfEditable();
      if (OnAfterCellDrop) OnAfterCellDrop(this, cell.X, cell.Y);
      setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  // Without a validator only TEXT drops are taken; with one, only its drop formats.
  if (TFormatDragObject::FindMatchFormat(obj->DragFormats, v != nullptr ? v->GetDropFormats() : UString(u"TEXT")).empty())
    return;
  if (v != nullptr) {
    HideEditor();
    UString Text = obj->Text;
    v->BeforeDragDropUpdate(nullptr, Text);
    v->GridCellReport(cell.X, cell.Y);
    v->FieldUpdated(FEditor, Text);
    // The editor was hidden above, so this writes only to the cell; the editor is reloaded
    // afterwards.
    SetActualCellText(cell.X, cell.Y, Text);
    v->AfterDragDrop(nullptr, Text);
    InvalidateEditor();
    ShowEditorIfEditable();
  } else {
    // Without a validator the text goes straight in. The editor is reloaded only if it was loaded
    // from this cell, since otherwise HideEditor would later store its old text over the dropped
    // one.
    SetCells(cell.X, cell.Y, obj->Text);
    if (FEditorCell == cell) InvalidateEditor();
  }
  Modified = true;
  if (OnAfterCellDrop) OnAfterCellDrop(this, cell.X, cell.Y);
  setFocus(Qt::OtherFocusReason);
}

void TEditGrid::dragEnterEvent(QDragEnterEvent* e) {
  // DragOverObject returns false for a null object, so unreadable mime data is ignored.
  if (DragOverObject(TFormatDragObject::FromMimeData(e->mimeData()), e->position().toPoint()))
    e->acceptProposedAction();
  else
    e->ignore();
}

void TEditGrid::dragMoveEvent(QDragMoveEvent* e) {
  if (DragOverObject(TFormatDragObject::FromMimeData(e->mimeData()), e->position().toPoint()))
    e->acceptProposedAction();
  else
    e->ignore();
}

void TEditGrid::dropEvent(QDropEvent* e) {
  TFormatDragObject* obj = TFormatDragObject::FromMimeData(e->mimeData());
  // The drop is ignored when the object would not be accepted here.
  if (!DragOverObject(obj, e->position().toPoint())) {
    e->ignore();
    return;
  }
  DragDropObject(obj, e->position().toPoint());
  e->acceptProposedAction();
}
