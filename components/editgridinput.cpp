// The edit grid's keyboard and mouse: moving between cells, sizing columns and rows, moving
// rows, the wheel; the tooltips of cut texts.
#include "components/editgrid.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>

#include "platform/gui/qtext.h"

// ---- Grid: keyboard --------------------------------------------------------------------------

void TEditGrid::MoveToNextControl(bool forward) {
  // The focus chain is walked past the editor, its opener and any widget that is hidden, disabled
  // or not reachable by Tab; coming back around to the grid itself means there is nowhere to go,
  // and the focus stays.
  QWidget* w = forward ? nextInFocusChain() : previousInFocusChain();
  while (w != nullptr && w != this &&
         (w == FEditor || (FEditor != nullptr && w == FEditor->Opener) || !(w->focusPolicy() & Qt::TabFocus) ||
          !w->isVisible() || !w->isEnabled()))
    w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
  if (w != nullptr && w != this) w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void TEditGrid::MoveToCell(int c, int r) {
  // The editor is hidden before the current cell changes, then rebuilt, and shown only if the new
  // cell is editable.
  HideEditor();
  FocusCell(c, r, true);
  InvalidateEditor();
  ShowEditorIfEditable();
}

bool TEditGrid::StepHorizontal(int& c, int& r, int d, bool wrap) {
  // Cells that SelectCell refuses are stepped over; the loop stops as soon as validation demands
  // to keep the focus.
  for (;;) {
    c += d;
    // With wrap, which only Tab uses, moving past the last column goes to the first non-fixed
    // column of the next row: with 1 fixed and 4 columns, c=3 moves to c=1 on row r+1.
    if (c >= FColCount) {
      if (!wrap) return false;
      c = FFixedCols;
      r += d;
      if (r >= FRowCount) {
        // Past the last row a new automatic row is tried; failing that, the focus leaves the grid.
        if (!(FAllowAutoRows && AddAutoRow())) {
          MoveToNextControl(d > 0);
          return false;
        }
      }
    } else if (c < FFixedCols) {
      if (!wrap) return false;
      c = FColCount - 1;
      r += d;
      if (r < FFixedRows) {
        // Before the first data row the focus moves back out of the grid, unless automatic rows
        // are allowed, in which case the caret just stays.
        if (!FAllowAutoRows) MoveToNextControl(false);
        return false;
      }
    }
    LastValidCheck = errOK;
    if (SelectCell(c, r)) return true;
    if (LastValidCheck == errKeepFocus || LastValidCheck == errKeepFocusSilent) return false;
  }
}

bool TEditGrid::StepVertical(int& c, int& r, int d) {
  bool added = false;
  for (;;) {
    r += d;
    if (r >= FRowCount) {
      if (!FAllowAutoRows) {
        MoveToNextControl(d > 0);
        return false;
      }
      // At most one automatic row is added per move, so refused cells cannot make the grid add
      // rows without end.
      if (added || !AddAutoRow()) return false;
      added = true;
    }
    if (r < FFixedRows) return false;
    LastValidCheck = errOK;
    if (SelectCell(c, r)) return true;
    if (LastValidCheck == errKeepFocus || LastValidCheck == errKeepFocusSilent) return false;
  }
}

bool TEditGrid::GridKeyDown(int Key, TShiftState Shift) {
  const bool ctrl = Shift & Qt::ControlModifier, alt = Shift & Qt::AltModifier, shift = Shift & Qt::ShiftModifier;
  // Backtab is treated as Shift+Tab; ctrl, alt and shift were read earlier from the original
  // modifiers.
  if (Key == Qt::Key_Backtab) {
    Key = Qt::Key_Tab;
    Shift |= Qt::ShiftModifier;
  }
  const bool backTab = Key == Qt::Key_Tab && (Shift & Qt::ShiftModifier);
  // Left, Right and Tab step one column; only Tab wraps to the next or previous row.
  if ((Key == Qt::Key_Tab || Key == Qt::Key_Left || Key == Qt::Key_Right) && !ctrl && !alt) {
    int c = FCol, r = FRow;
    const int d = (Key == Qt::Key_Left || backTab) ? -1 : 1;
    if (StepHorizontal(c, r, d, Key == Qt::Key_Tab)) MoveToCell(c, r);
    return true;
  }
  // End (which reaches here from the editor only with Ctrl) and Ctrl+Tab leave the grid, backwards
  // with Shift.
  if (Key == Qt::Key_End || (Key == Qt::Key_Tab && ctrl && !alt)) {
    MoveToNextControl(!shift);
    return true;
  }
  // Without range selection, Shift+Up and Shift+Down leave the grid instead of selecting.
  if ((Key == Qt::Key_Up || Key == Qt::Key_Down) && shift && !Options[goRangeSelect]) {
    MoveToNextControl(Key == Qt::Key_Down);
    return true;
  }
  if ((Key == Qt::Key_Up || Key == Qt::Key_Down) && !shift && !ctrl && !alt) {
    int c = FCol, r = FRow;
    const int d = Key == Qt::Key_Down ? 1 : -1;
    if (StepVertical(c, r, d)) MoveToCell(c, r);
    return true;
  }
  TValidator* v = GetValidator(FCol);
  // F4 opens the opener's popup, F11 the direct one and F12 the one named by GetResTag; all three
  // need a validator for the column.
  if (v != nullptr && (Key == Qt::Key_F4 || Key == Qt::Key_F11 || Key == Qt::Key_F12)) {
    v->GridCellReport(FCol, FRow);
    SetContextCell(FCol, FRow, true);
    Popup(Key == Qt::Key_F4 ? v->GetOpenerTagWithState(Shift) : Key == Qt::Key_F11 ? v->GetDirectTag() : v->GetResTag(Shift));
    return true;
  }
  if (Key == Qt::Key_F5) {
    SetContextCell(FCol, FRow, false);
    ToggleRowActive();
    return true;
  }
  if (Key == Qt::Key_F6) {
    // Clearing all is offered only with automatic rows or an OnClearAll handler.
    if (FAllowAutoRows || OnClearAll) ConfirmClearAll();
    return true;
  }
  if (Key == Qt::Key_F7) {
    SetContextCell(FCol, FRow, false);
    // With automatic rows F7 deletes the row; otherwise it clears it, but only if OnClearRow is
    // set.
    if (FAllowAutoRows)
      DeleteContextRow();
    else if (OnClearRow)
      ClearContextRow();
    ResetContext();
    return true;
  }
  if (Key == Qt::Key_PageDown || Key == Qt::Key_PageUp) {
    // A page of rows, as far as the view shows them.
    int page = 0;
    // Rows are counted from the top row while they fit, each one plus a 1-pixel line: a height of
    // 100 with rows of 19 counts 5, and one is kept back, so a page is 4 rows.
    for (int h = 0, r = FTopRow; r < FRowCount && h + RowHeights(r) < height(); ++r, ++page) h += RowHeights(r) + 1;
    page = std::max(1, page - 1);
    // The target is clamped to the data rows, and the editor moves only if SelectCell allows it.
    const int r = std::clamp(FRow + (Key == Qt::Key_PageDown ? page : -page), FFixedRows, FRowCount - 1);
    if (r != FRow) {
      LastValidCheck = errOK;
      if (SelectCell(FCol, r)) MoveToCell(FCol, r);
    }
    return true;
  }
  // false lets the caller handle the key in its own way.
  return false;
}

bool TEditGrid::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip && ElideCells) {
    // A cut text shows whole in the tooltip of its cell; a whole one or a scroll bar (a child
    // of the grid) has none.
    const auto* hilfe = static_cast<QHelpEvent*>(e);
    // childAt skips the scroll bars; a cell counts as cut when its shown text differs from its
    // stored one.
    const TGridCoord zelle = MouseCoord(hilfe->pos().x(), hilfe->pos().y());
    const bool gekuerzt = childAt(hilfe->pos()) == nullptr && zelle.X >= 0 && zelle.Y >= 0 &&
                          CellTextShown(zelle.X, zelle.Y) != ToQ(Cells(zelle.X, zelle.Y));
    if (!gekuerzt) {
      QToolTip::hideText();
      e->ignore();
    } else {
      QToolTip::showText(hilfe->globalPos(), ToQ(Cells(zelle.X, zelle.Y)), this, CellRect(zelle.X, zelle.Y));
    }
    return true;
  }
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // As in the editor, Tab and Backtab are kept from the focus chain and used for moving between
    // cells.
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      keyPressEvent(k);
      return true;
    }
  }
  return QWidget::event(e);
}

void TEditGrid::keyPressEvent(QKeyEvent* e) {
  // Return, Enter and Escape go on to the surrounding window, as they do from the editor.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
    e->ignore();
    return;
  }
  if (GridKeyDown(e->key(), e->modifiers())) {
    e->accept();
    return;
  }
  // A character typed while the grid itself has the focus goes to the editor.
  if (!e->text().isEmpty() && e->text().at(0).isPrint()) {
    // The same event is sent on to the editor, so the character that opened it is not lost.
    ShowEditorIfEditable();
    if (FEditor != nullptr && FEditorShown) {
      FEditor->setFocus(Qt::OtherFocusReason);
      QCoreApplication::sendEvent(FEditor, e);
      return;
    }
  }
  QWidget::keyPressEvent(e);
}

// ---- Grid: mouse -----------------------------------------------------------------------------

int TEditGrid::SizingBoundaryAt(const QPoint& p, bool& isCol) const {
  // Only header cells (for columns) or fixed cells (for rows) can start sizing, within 2 pixels of
  // an edge; near a left or top edge it sizes the previous column or row.
  const TGridCoord c = MouseCoord(p.x(), p.y());
  if (c.X < 0 || c.Y < 0) return -1;
  if (Options[goColSizing] && c.Y < FFixedRows) {
    const QRect r = CellRect(c.X, c.Y);
    isCol = true;
    // Example: a cell whose right edge is at 99 hit at x=97 sizes that column itself.
    if (p.x() >= r.right() - 2) return c.X;
    if (p.x() <= r.left() + 2 && c.X > 0) return c.X - 1;
  }
  if (Options[goRowSizing] && c.X < FFixedCols) {
    const QRect r = CellRect(c.X, c.Y);
    isCol = false;
    if (p.y() >= r.bottom() - 2) return c.Y;
    if (p.y() <= r.top() + 2 && c.Y > 0) return c.Y - 1;
  }
  return -1;
}

void TEditGrid::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) return;
  BlockStartDrag = false;
  // If the editor's text fails its check, the click is dropped and the focus stays where it is.
  if (!CheckEditorText(true, false)) return;
  const QPoint p = e->position().toPoint();
  FSizingEnded = false;
  if (e->button() == Qt::LeftButton) {
    bool isCol = false;
    const int idx = SizingBoundaryAt(p, isCol);
    if (idx >= 0) {
      bool can = true;
      if (isCol && OnCanResizeCol) OnCanResizeCol(this, idx, can);
      if (!isCol && OnCanResizeRow) OnCanResizeRow(this, idx, can);
      if (can) {
        const QRect r = CellRect(isCol ? idx : 0, isCol ? 0 : idx);
        (isCol ? iLastColSizing : iLastRowSizing) = idx;
        iLastSizingPos = isCol ? p.x() : p.y();
        // The offset keeps the edge under the pointer: right edge 99 hit at x=97 gives 3, so a
        // move to x=120 puts the edge at 123.
        iLastSizingOfs = isCol ? r.right() + 1 - p.x() : r.bottom() + 1 - p.y();
        return;
      }
    }
  }
  setFocus(Qt::MouseFocusReason);
  const TGridCoord cell = MouseCoord(p.x(), p.y());
  if (cell.X >= FFixedCols && cell.Y >= FFixedRows && !(cell == TGridCoord{FCol, FRow})) {
    // As the toolkit does: the editor moves along, storing its text into the cell it
    // leaves (which validates it there, the cell no longer being current).
    if (!FocusCell(cell.X, cell.Y, true)) return;
    ShowEditorIfEditable();
  }
  // With range selection and no editing, no drags start.
  if (e->button() == Qt::LeftButton && !(Options[goRangeSelect] && !Options[goEditing]) && !BlockStartDrag) {
    if (EditorVisible() && cell == TGridCoord{FCol, FRow}) {
      DragField = true;
      DragCell = cell;
    }
    // Row drags start only in a grid with exactly one fixed column; DragIndex -1 marks a drag from
    // the header.
    if (FFixedCols == 1 && (cell.X == 0 || (cell.Y >= 0 && cell.Y < FFixedRows))) {
      Drag = true;
      DragIndex = cell.Y < FFixedRows ? -1 : cell.Y;
    }
  }
}

void TEditGrid::mouseDoubleClickEvent(QMouseEvent* e) {
  Drag = false;
  DragField = false;
  const QPoint p = e->position().toPoint();
  const TGridCoord cell = MouseCoord(p.x(), p.y());
  // Double-clicking the fixed column toggles the row's active state and reports it.
  if (e->button() == Qt::LeftButton && FAllowDeactivate && FFixedCols == 1 && cell.X == 0 && cell.Y >= FFixedRows) {
    const bool active = !RowActive(cell.Y);
    SetRowActive(cell.Y, active);
    if (OnActiveStateChanged) OnActiveStateChanged(this, cell.Y, active);
    return;
  }
  if (e->button() == Qt::LeftButton && FAllowSort && !FAllowSortSingleClick && cell.Y >= 0 && cell.Y < FFixedRows &&
      cell.X >= FFixedCols) {
    // The same column flips the sort order; a new column always starts ascending.
    Sort(cell.X, cell.X == SortColumn ? !oAscending : true);
    return;
  }
  QWidget::mouseDoubleClickEvent(e);
}

void TEditGrid::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (iLastColSizing >= 0 || iLastRowSizing >= 0) {
    const bool isCol = iLastColSizing >= 0;
    const int idx = isCol ? iLastColSizing : iLastRowSizing;
    // The size follows the pointer live; OnColResizing or OnRowResizing can veto it, which ends
    // the whole sizing.
    iLastSizingPos = (isCol ? p.x() : p.y()) + iLastSizingOfs;
    const QRect r = CellRect(isCol ? idx : 0, isCol ? 0 : idx);
    const int start = isCol ? r.left() : r.top();
    const int oldSize = isCol ? ColWidths(idx) : RowHeights(idx);
    const int newSize = std::max(0, iLastSizingPos - start);
    bool can = true;
    if (isCol && OnColResizing) OnColResizing(this, false, idx, oldSize, newSize, can);
    if (!isCol && OnRowResizing) OnRowResizing(this, false, idx, oldSize, newSize, can);
    if (!can) {
      iLastColSizing = iLastRowSizing = iLastSizingPos = iLastSizingOfs = -1;
      update();
      return;
    }
    if (isCol) {
      SetColWidths(idx, newSize);
      if (OnColResized) OnColResized(this, idx);
    } else {
      SetRowHeights(idx, newSize);
      if (OnRowResized) OnRowResized(this, idx);
    }
    return;
  }
  // With no button held, the cursor only shows whether an edge can be sized.
  if (e->buttons() == Qt::NoButton) {
    bool isCol = false;
    const int idx = SizingBoundaryAt(p, isCol);
    setCursor(idx >= 0 ? (isCol ? Qt::SplitHCursor : Qt::SplitVCursor) : Qt::ArrowCursor);
  }
  QWidget::mouseMoveEvent(e);
  if (DragField && (e->buttons() & Qt::LeftButton)) {
    const TGridCoord cell = MouseCoord(p.x(), p.y());
    if (!rect().contains(p) || !(cell == DragCell)) {
      DragField = false;
      const TGridCoord dc = DragCell;
      // The editor's drag is queued so it starts after this mouse event returns; FEditor is
      // checked again when the call runs.
      if (FEditor != nullptr)
        QMetaObject::invokeMethod(this, [this, dc] { if (FEditor != nullptr) FEditor->StartDragFor(dc.X, dc.Y); },
                                  Qt::QueuedConnection);
    }
  }
  // A row drag starts when the pointer leaves the grid with the left button held.
  if (Drag && (e->buttons() & Qt::LeftButton) && !rect().contains(p)) {
    Drag = false;
    StartRowDrag();
  }
}

void TEditGrid::mouseReleaseEvent(QMouseEvent* e) {
  Drag = false;
  DragField = false;
  const bool wasSizing = iLastColSizing >= 0 || iLastRowSizing >= 0;
  if (wasSizing) {
    const bool isCol = iLastColSizing >= 0;
    const int idx = isCol ? iLastColSizing : iLastRowSizing;
    const int size = isCol ? ColWidths(idx) : RowHeights(idx);
    bool can = true;
    // The handlers get a final call with the first flag true and the size unchanged.
    if (isCol && OnColResizing) OnColResizing(this, true, idx, size, size, can);
    if (!isCol && OnRowResizing) OnRowResizing(this, true, idx, size, size, can);
  }
  QWidget::mouseReleaseEvent(e);
  iLastColSizing = iLastRowSizing = iLastSizingPos = iLastSizingOfs = -1;
  // A release that ends a sizing never sorts, so resizing a header column does not sort it.
  if (wasSizing) return;
  const QPoint p = e->position().toPoint();
  const TGridCoord cell = MouseCoord(p.x(), p.y());
  if (e->button() == Qt::LeftButton && FAllowSort && FAllowSortSingleClick && cell.Y >= 0 && cell.Y < FFixedRows &&
      cell.X >= FFixedCols)
    Sort(cell.X, cell.X == SortColumn ? !oAscending : true);
}

void TEditGrid::wheelEvent(QWheelEvent* e) {
  // Turning the wheel down (negative delta) moves one row down.
  const int d = e->angleDelta().y() < 0 ? 1 : -1;
  // Without a current cell the wheel only scrolls the view.
  if (FCol < 0 || FRow < 0) {
    SetTopRow(FTopRow + d);
    e->accept();
    return;
  }
  // At the first or last row the event is still accepted, so nothing else scrolls.
  if ((d > 0 && FRow >= FRowCount - 1) || (d < 0 && FRow <= FFixedRows)) {
    e->accept();
    return;
  }
  for (int r = FRow + d; r >= FFixedRows && r < FRowCount; r += d) {
    LastValidCheck = errOK;
    if (SelectCell(FCol, r)) {
      MoveToCell(FCol, r);
      e->accept();
      return;
    }
    // A refused cell is skipped, but a keep-focus verdict stops the search, and the event is then
    // ignored.
    if (LastValidCheck == errKeepFocus || LastValidCheck == errKeepFocusSilent) break;
  }
  e->ignore();
}
