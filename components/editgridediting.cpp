// Editing in the edit grid: showing and placing the editor, validators, storing cell texts,
// clearing and taking over items.
#include "components/editgrid.h"

#include <QApplication>

#include "components/editgridnovalidate.h"
#include "platform/gui/qtext.h"

// ---- Grid: editor ----------------------------------------------------------------------------

bool TEditGrid::CanEditShow() const {
  // The editor may show only with goEditing set, the grid visible and not being destroyed, the
  // current cell outside the fixed area, and focus in the grid, the editor, its opener, or nowhere
  // in the window.
  if (!Options[goEditing] || !isVisible() || FDestroying) return false;
  if (Options[goRangeSelect] && !Options[goEditing]) return false;
  if (FCol < FFixedCols || FRow < FFixedRows) return false;
  const QWidget* fw = window()->focusWidget();
  return fw == nullptr || fw == this || fw == FEditor || (FEditor != nullptr && fw == FEditor->Opener);
}

bool TEditGrid::EditorVisible() const { return FEditor != nullptr && FEditorShown; }

void TEditGrid::UpdateText() {
  // FEditorCell is cleared before storing, so a nested HideEditor or UpdateText reached from
  // StoreCellText stores nothing a second time. The text goes to the cell the editor was loaded
  // from, which need not be the current cell.
  if (FEditor == nullptr || FEditorCell.X < 0) return;
  const TGridCoord cell = FEditorCell;
  FEditorCell = {};
  StoreCellText(cell.X, cell.Y, FromQ(FEditor->text()));
}

void TEditGrid::ShowEditor() {
  if (!CanEditShow()) return;
  if (FEditor == nullptr) FEditor = new TEditGridField(this);
  // The editor is reloaded only when it came from another cell, so text already typed into the
  // current cell survives hiding and showing again.
  if (!(FEditorCell == TGridCoord{FCol, FRow})) EditorLoad();
  FEditorShown = true;
  FEditor->show();
  EditorPlace();
  if (hasFocus()) FEditor->setFocus(Qt::OtherFocusReason);
}

void TEditGrid::HideEditor() {
  if (FEditor == nullptr || !FEditorShown) return;
  if (FEditorCell == TGridCoord{FCol, FRow}) {
    // The text was stored while typing; only a change since then goes into the cell.
    if (Cells(FCol, FRow) != FromQ(FEditor->text())) UpdateText();
  } else {
    // The current cell moved away from the editor's cell, so the editor's text goes back to the
    // cell it was loaded from.
    UpdateText();
  }
  FEditorShown = false;
  const bool hadFocus = FEditor->hasFocus();
  FEditor->hide();
  FEditor->Opener->hide();
  // Focus returns to the grid so that keyboard input is not lost when the focused editor hides.
  if (hadFocus) setFocus(Qt::OtherFocusReason);
}

void TEditGrid::InvalidateEditor() {
  if (FEditor == nullptr) return;
  EditorLoad();
  if (FEditorShown) EditorPlace();
}

void TEditGrid::ShowEditorIfEditable() {
  if (Options[goRangeSelect] && !Options[goEditing]) return;
  ShowEditor();
}

void TEditGrid::ApplyEditorColors(TValidator* v) {
  QPalette pal = FEditor->palette();
  const QPalette def = QApplication::palette(FEditor);
  // The colour is set for both the active and inactive groups, so a validator's custom background
  // stays when the editor loses focus. clNone falls back to the application's default base colour.
  const QColor c = (v != nullptr && v->CustomBackgroundColor() != clNone) ? ColorToQColor(v->CustomBackgroundColor())
                                                                           : def.color(QPalette::Active, QPalette::Base);
  pal.setColor(QPalette::Active, QPalette::Base, c);
  pal.setColor(QPalette::Inactive, QPalette::Base, c);
  FEditor->setPalette(pal);
}

void TEditGrid::EditorLoad() {
  if (FEditor == nullptr) return;
  // Loading is raised around each programmatic setText in this file, to mark the change as not
  // typed by the user.
  FEditor->Loading = true;
  FEditor->setText(ToQ(Cells(FCol, FRow)));
  FEditor->setModified(false);
  FEditor->Loading = false;
  FEditorCell = {FCol, FRow};
  TValidator* v = GetValidator(FCol);
  FEditor->SetValidator(v);
  if (v != nullptr) {
    FEditor->setReadOnly(v->oReadOnly());
    v->GridCellReport(FCol, FRow);
    v->Reset(FEditor);
    // A maximum length of 0 or less from the validator means no limit, and 32767 is used instead.
    FEditor->setMaxLength(v->GetMaxLength() > 0 ? v->GetMaxLength() : 32767);
    FEditor->Opener->SetEnabledState(v->GetOpenerEnabled(FromQ(FEditor->text())));
    FEditor->setToolTip(ToQ(v->GetHint()));
  } else {
    FEditor->setReadOnly(false);
    FEditor->setMaxLength(32767);
    FEditor->setToolTip(QString());
  }
  ApplyEditorColors(v);
  // All text is selected so that typing replaces the loaded value.
  FEditor->selectAll();
}

void TEditGrid::EditorPlace() {
  if (FEditor == nullptr) return;
  const QRect r = CellRect(FCol, FRow);
  FEditor->setGeometry(r);
  // EditPosition is taken from the centre of the cell rectangle, or is the current cell when that
  // rectangle is invalid. CheckEditorText and GetActualCellText match cells against it.
  EditPosition = r.isValid() ? MouseCoord(r.center().x(), r.center().y()) : TGridCoord{FCol, FRow};
  bool openerShown = false;
  TOpenerButton* op = FEditor->Opener;
  TValidator* v = GetValidator(FCol);
  if (v != nullptr) {
    v->GridCellSetup(FCol, FRow);
    v->GridCellReport(FCol, FRow);
    // The opener shows when the validator reports a tag of 0 or more and the cell is visible. The
    // editor narrows by a square the height of the cell plus the offset: a height of 24 with an
    // offset of 2 makes it 26 pixels narrower.
    if (v->GetOpenerTagWithState({}) >= 0 && r.isValid()) {
      const int ow = r.height();
      FEditor->setGeometry(r.adjusted(0, 0, -(ow + op->iOffsetToControl), 0));
      op->SetApperance(v->GetOpenerApperance());
      op->sImageName = v->GetOpenerImageName();
      op->sHint = v->GetOpenerHint();
      op->setToolTip(ToQ(op->sHint));
      op->SetAssociate(FEditor);
      op->AlignToAssociate();
      v->SetupOpenerImageList(op);
      op->SetEnabledState(v->GetOpenerEnabled(Cells(FCol, FRow)));
      op->show();
      op->raise();
      openerShown = true;
    }
    FEditor->setToolTip(ToQ(v->GetHint()));
  } else {
    FEditor->setToolTip(QString());
  }
  if (!openerShown) {
    op->SetAssociate(nullptr);
    op->hide();
  }
}

// The editor and opener are refreshed from the current column's validator without reloading the
// editor's text.
void TEditGrid::SyncEdit() {
  if (FEditor == nullptr) return;
  TValidator* v = GetValidator(FCol);
  TOpenerButton* op = FEditor->Opener;
  const QRect r = CellRect(FCol, FRow);
  if (v != nullptr) {
    v->GridCellReport(FCol, FRow);
    FEditor->setMaxLength(v->GetMaxLength() > 0 ? v->GetMaxLength() : 32767);
    FEditor->setToolTip(ToQ(v->GetHint()));
    ApplyEditorColors(v);
    if (v->GetOpenerTagWithState({}) < 0) {
      // Full width is restored only while the opener is still attached, because only then was the
      // editor narrowed.
      if (op->Associate() == FEditor && r.isValid()) FEditor->setGeometry(r);
      op->SetAssociate(nullptr);
      op->hide();
      op->setEnabled(false);
    } else {
      // The editor is narrowed only if the opener was not attached yet, so repeated calls do not
      // shrink it again.
      if (op->Associate() != FEditor && r.isValid())
        FEditor->setGeometry(r.adjusted(0, 0, -(r.height() + op->iOffsetToControl), 0));
      op->SetApperance(v->GetOpenerApperance());
      op->sImageName = v->GetOpenerImageName();
      op->sHint = v->GetOpenerHint();
      op->SetAssociate(FEditor);
      v->SetupOpenerImageList(op);
      // The opener's visibility follows whether the editor is shown.
      op->setVisible(FEditorShown);
      op->SetEnabledState(v->GetOpenerEnabled(FromQ(FEditor->text())));
    }
  } else {
    if (op->Associate() == FEditor && r.isValid()) FEditor->setGeometry(r);
    FEditor->setMaxLength(32767);
    FEditor->setToolTip(QString());
    op->SetAssociate(nullptr);
    op->hide();
  }
}

// ---- Grid: validators and editing ------------------------------------------------------------

TValidator* TEditGrid::GetValidator(int ACol) const {
  // There are 101 slots for columns 0 to 100; any other column has no validator.
  if (ACol < 0 || ACol > 100) return nullptr;
  return Validatoren[ACol];
}

void TEditGrid::SetValidator(int ACol, TValidator* Valid) {
  if (ACol < 0 || ACol > 100) return;
  HideEditor();
  // A replaced validator is deleted unless the same pointer is set again. The editor's pointer to
  // it is cleared first so that it never refers to a deleted validator.
  if (Validatoren[ACol] != nullptr && Validatoren[ACol] != Valid) {
    Validatoren[ACol]->SetNutzer(nullptr);
    if (FEditor != nullptr && FEditor->FValidator == Validatoren[ACol]) FEditor->FValidator = nullptr;
    delete Validatoren[ACol];
  }
  Validatoren[ACol] = Valid;
  if (Valid != nullptr) {
    Valid->SetNutzer(nullptr);
    Valid->SetNutzer(this);
  }
  // The editor is reloaded only when the changed column is the current one.
  if (ACol == FCol) InvalidateEditor();
  ShowEditorIfEditable();
}

UString TEditGrid::GetActualCellText(int ACol, int ARow) const {
  // The editor's text stands for the cell while the editor is visible at EditPosition and the grid
  // has a parent widget.
  if (parentWidget() != nullptr && EditorVisible() && EditPosition == TGridCoord{ACol, ARow})
    return FromQ(FEditor->text());
  return Cells(ACol, ARow);
}

void TEditGrid::SetActualCellText(int ACol, int ARow, const UString& Text) {
  SetCells(ACol, ARow, Text);
  if (parentWidget() != nullptr && EditorVisible() && EditPosition == TGridCoord{ACol, ARow}) {
    FEditor->Loading = true;
    FEditor->setText(ToQ(Text));
    FEditor->Loading = false;
  }
}

bool TEditGrid::CheckEditorText(bool IfVisible, bool oSetAlways) {
  // oNoValidate, or having no editor or no validator for EditPosition's column, accepts the text
  // unchecked.
  if (oNoValidate || FEditor == nullptr) return true;
  if (IfVisible && !EditorVisible()) return true;
  if (EditPosition.X < 0 || EditPosition.X > 100) return true;
  TValidator* v = GetValidator(EditPosition.X);
  if (v == nullptr) return true;
  UString Text = FromQ(FEditor->text());
  v->GridCellReport(EditPosition.X, EditPosition.Y);
  const TValidErrorProcess verdict = v->IsValid(FEditor, Text);
  LastValidCheck = verdict;
  // errSetText, or errOK together with oSetAlways, writes the validator's Text to the editor and
  // stores it. oForcedSetEdit makes StoreCellText validate even the current cell.
  const bool setText = verdict == errSetText || (verdict == errOK && oSetAlways);
  if (setText) {
    FEditor->Loading = true;
    FEditor->setText(ToQ(Text));
    FEditor->Loading = false;
    const bool old = oForcedSetEdit;
    oForcedSetEdit = true;
    StoreCellText(EditPosition.X, EditPosition.Y, Text);
    oForcedSetEdit = old;
    LastValidCheck = errOK;
  }
  // errKeepFocus refuses leaving the cell. errKeepFocusSilent also refuses, but first puts Text
  // into the editor and the cell with a plain SetCells, which skips Modified and the duplicate
  // check.
  if (verdict == errKeepFocus) return false;
  if (verdict == errKeepFocusSilent) {
    FEditor->Loading = true;
    FEditor->setText(ToQ(Text));
    FEditor->Loading = false;
    SetCells(EditPosition.X, EditPosition.Y, Text);
    return false;
  }
  // Only an accepted exit reaches here: the opener and hint are refreshed, AfterSetText runs only
  // if text was written, then AfterExit and OnLeaveEditField follow.
  FEditor->Opener->SetEnabledState(v->GetOpenerEnabled(FromQ(FEditor->text())));
  FEditor->setToolTip(ToQ(v->GetHint()));
  if (setText) v->AfterSetText(FEditor, Text);
  v->AfterExit(FEditor, FromQ(FEditor->text()));
  if (OnLeaveEditField) OnLeaveEditField(this, EditPosition.X, EditPosition.Y);
  return true;
}

bool TEditGrid::SelectCell(int ACol, int ARow) {
  // Only in range-select mode without editing is a hidden editor skipped. Otherwise a refused
  // editor text blocks every cell change, and zero-width columns can never be selected.
  if (!CheckEditorText(Options[goRangeSelect] && !Options[goEditing], false)) return false;
  if (OnSelectCell && !OnSelectCell(ACol, ARow)) return false;
  return ColWidths(ACol) > 0;
}

void TEditGrid::StoreCellText(int ACol, int ARow, const UString& Value) {
  Modified = true;
  UString Text = Value;
  const QWidget* fw = window()->focusWidget();
  // Away means the grid is visible while focus is neither on the grid nor on the editor.
  const bool Away = isVisible() && fw != this && (FEditor == nullptr || fw != FEditor);
  TValidator* v = GetValidator(ACol);
  const bool InPopup = v != nullptr && v->oInPopup();
  const bool current = ACol == FCol && ARow == FRow;
  // The cell being typed in is not validated while focus stays in the grid, unless oForcedSetEdit
  // is set. Other cells, or any cell once focus is away, are validated when the column has a
  // validator.
  const bool validate = !oNoValidate && !(current && !Away && !oForcedSetEdit) && v != nullptr;
  bool leaveDue = false;
  if (validate) {
    v->GridCellReport(ACol, ARow);
    const TValidErrorProcess verdict = v->IsValid(FEditor, Text);
    LastValidCheck = verdict;
    // On refusal the text is not stored and the cell is refocused without validation. If focus was
    // away, it is pulled back into the editor; the silent variant then reactivates the window that
    // was active.
    if (verdict == errKeepFocus || verdict == errKeepFocusSilent) {
      {
        TNoValidate nv(oNoValidate);
        FocusCell(ACol, ARow, true);
      }
      if (Away) {
        QWidget* form = QApplication::activeWindow();
        setFocus(Qt::OtherFocusReason);
        if (FEditor != nullptr) {
          FEditor->setFocus(Qt::OtherFocusReason);
          FEditor->selectAll();
        }
        if (verdict == errKeepFocusSilent && form != nullptr) form->activateWindow();
      }
      return;
    }
    TValidator* cv = GetValidator(FCol);
    if (FEditor != nullptr && cv != nullptr) {
      FEditor->Opener->SetEnabledState(cv->GetOpenerEnabled(Text));
      FEditor->setToolTip(ToQ(cv->GetHint()));
    }
    leaveDue = true;
  }
  SetCells(ACol, ARow, Text);
  // Duplicates are checked only when forbidden, outside popups, and not for the cell being typed
  // in. The first duplicate found deletes the row just written.
  if (!oNoValidate && !InPopup && !FAllowDuplicates && !(current && !Away)) {
    for (int i = FFixedRows; i < FRowCount; ++i) {
      if (i == ARow || !IsDuplicateRow(ARow, i)) continue;
      QApplication::beep();
      const bool oldDup = FAllowDuplicates;
      // FAllowDuplicates is raised so that a nested store from HideEditor does not start the check
      // again.
      FAllowDuplicates = true;
      {
        TNoValidate nv(oNoValidate);
        HideEditor();
        // Deleting ARow shifts later rows up: with ARow 3 and a duplicate at 5, the duplicate
        // becomes row 4.
        if (i > ARow) --i;
        DeleteRow(ARow);
        // Focus goes to the surviving duplicate row, one column to the right unless ACol is the
        // last column.
        FocusCell(ACol < FColCount - 1 ? ACol + 1 : FCol, i, true);
        ShowEditorIfEditable();
      }
      FAllowDuplicates = oldDup;
      if (leaveDue && OnLeaveEditField) OnLeaveEditField(this, FCol, FRow);
      return;
    }
  }
  if (!oNoValidate && leaveDue && OnLeaveEditField) OnLeaveEditField(this, ACol, ARow);
}

// Rows count as duplicates when their first non-fixed column holds equal text.
bool TEditGrid::IsDuplicateRow(int ARow1, int ARow2) { return Cells(FFixedCols, ARow1) == Cells(FFixedCols, ARow2); }

void TEditGrid::FreeCellObjects() {
  TNoValidate nv(oNoValidate);
  for (int r = FFixedRows; r < FRowCount; ++r) {
    // Column 0 only holds the inactive mark, so it is cleared without deleting. Other objects are
    // deleted only when the grid owns them and no snapshot is attached.
    if (FFixedCols == 1 && CellPtr(0, r) != nullptr) CellAt(0, r).Object = nullptr;
    for (int c = FFixedCols; c < FColCount; ++c) {
      if (CellPtr(c, r) == nullptr) continue;
      TObject*& o = CellAt(c, r).Object;
      if (o != nullptr && o != InactiveRowMark() && FEditGridItems == nullptr && oOwnObjects) delete o;
      o = nullptr;
    }
  }
}

int TEditGrid::FirstSelectableCol(int ARow) {
  // The first column SelectCell accepts, testing all columns but the last, which is the fallback.
  // SelectCell may validate, so callers here run it under TNoValidate.
  for (int c = FFixedCols; c < FColCount - 1; ++c)
    if (SelectCell(c, ARow)) return c;
  return FColCount - 1;
}

void TEditGrid::SelectFirstCell() {
  if (FRowCount <= FFixedRows) return;
  const int c = FirstSelectableCol(FFixedRows);
  FocusCell(c, FFixedRows, true);
  // Scrolling is reset to the top left of the data area before the first cell is brought into
  // view.
  FTopRow = FFixedRows;
  FLeftCol = FFixedCols;
  ScrollIntoView(c, FFixedRows);
  if (FEditorShown) EditorPlace();
}

void TEditGrid::ClearAll() {
  {
    TNoValidate nv(oNoValidate);
    HideEditor();
    FreeCellObjects();
    if (FEditor != nullptr) {
      FEditor->Loading = true;
      FEditor->clear();
      FEditor->Loading = false;
    }
    for (int r = FFixedRows; r < FRowCount; ++r)
      for (int c = FFixedCols; c < FColCount; ++c) {
        if (CellPtr(c, r) == nullptr) continue;
        TCell& cell = CellAt(c, r);
        // Texts of the data area are emptied; fixed header texts stay.
        cell.Text.clear();
        if (cell.Object != nullptr && cell.Object != InactiveRowMark() && FEditGridItems == nullptr) delete cell.Object;
        cell.Object = nullptr;
      }
    InvalidateEditor();
    SelectFirstCell();
    // With auto rows the grid drops back to a single data row.
    if (FAllowAutoRows) SetRowCount(FFixedRows + 1);
    Modified = true;
  }
  ShowEditorIfEditable();
  update();
}

void TEditGrid::ClearFull() {
  // The first row is focused under TNoValidate before clearing, so that the editor's pending text
  // is not checked.
  FocusFirstRow();
  ClearAll();
  if (OnClearAll) OnClearAll(this);
}

void TEditGrid::FocusFirstRow() {
  TNoValidate nv(oNoValidate);
  SelectFirstCell();
}

bool TEditGrid::AddAutoRow() {
  const int last = FRowCount - 1;
  bool inUse = false;
  // A row is added only if the last row has text in a non-fixed column, or a shown editor holds
  // text. OnCanAddRow may override that verdict.
  for (int c = FFixedCols; c < FColCount && !inUse; ++c) inUse = !Cells(c, last).empty();
  if (!inUse && FEditor != nullptr && FEditorShown) inUse = !FEditor->text().isEmpty();
  if (OnCanAddRow) OnCanAddRow(this, last, inUse);
  if (!inUse) return false;
  SetRowCount(FRowCount + 1);
  // The new row is cleared here unless oClearOnNewSize is set, since FData may still hold old
  // content for it.
  if (!oClearOnNewSize)
    for (int c = 0; c < FColCount; ++c)
      if (CellPtr(c, FRowCount - 1) != nullptr) CellAt(c, FRowCount - 1) = TCell{};
  if (OnRowInserted) OnRowInserted(this, last, FRowCount - 1);
  return true;
}

void TEditGrid::GridUpdated() {
  HideEditor();
  const bool wasVisible = isVisible();
  setUpdatesEnabled(false);
  {
    TNoValidate nv(oNoValidate);
    const int oldCol = FCol, oldRow = FRow;
    // Each validator runs over every data row of its column. The cell is focused first so the
    // validator sees it as current, and a validator with dependents is told every column that has
    // a validator. Afterwards the old cell is focused again.
    for (int c = FFixedCols; c < FColCount && c <= 100; ++c) {
      TValidator* v = GetValidator(c);
      if (v == nullptr) continue;
      for (int r = FFixedRows; r < FRowCount; ++r) {
        UString Text = GetActualCellText(c, r);
        FocusCell(c, r, true);
        if (v->oHasDependent()) {
          for (int i = FFixedCols; i < FColCount && i <= 100; ++i)
            if (GetValidator(i) != nullptr) v->GridCellReport(i, r);
        } else {
          v->GridCellReport(c, r);
        }
        v->FieldUpdated(FEditor, Text);
        SetActualCellText(c, r, Text);
      }
    }
    setUpdatesEnabled(true);
    InvalidateEditor();
    FocusCell(oldCol, oldRow, true);
  }
  (void)wasVisible;
  ShowEditorIfEditable();
  update();
}

void TEditGrid::SetEditGridItems(TEditGridItems* value) {
  if (value == FEditGridItems) return;
  if (FEditGridItems != nullptr) {
    TEditGridItems* snap = FEditGridItems;
    // Detaching: the snapshot is refilled from every cell, fixed ones included, takes over the
    // grid's objects (their grid slots are emptied), and forgets the grid before the grid is
    // cleared.
    snap->Clear();
    HideEditor();
    for (int r = 0; r < FRowCount; ++r)
      for (int c = 0; c < FColCount; ++c) {
        snap->SetCells(c, r, GetActualCellText(c, r));
        if (CellPtr(c, r) != nullptr) {
          snap->SetObjects(c, r, CellAt(c, r).Object);
          CellAt(c, r).Object = nullptr;
        }
      }
    ShowEditorIfEditable();
    snap->FGrid = nullptr;
    FEditGridItems = nullptr;
    ClearAll();
  }
  FEditGridItems = value;
  if (value == nullptr) return;
  // FEditGridItems stays null during ClearAll, so the grid's own objects are freed as owned before
  // the new snapshot's content moves in.
  FEditGridItems = nullptr;
  ClearAll();
  FEditGridItems = value;
  value->FGrid = this;
  HideEditor();
  {
    TNoValidate nv(oNoValidate);
    // The grid grows to the snapshot's size but never shrinks for it. Fixed rows are not copied.
    if (value->RowCount() > FFixedRows) SetRowCount(value->RowCount());
    if (value->ColCount() > FColCount) SetColCount(value->ColCount());
    const int lastRow = value->RowCount() - 1;
    for (int r = FFixedRows; r <= lastRow; ++r)
      for (int c = 0; c < FColCount; ++c) {
        SetActualCellText(c, r, value->Cells(c, r));
        SetObjects(c, r, value->Objects(c, r));
        // Each object moves into the grid and its snapshot slot is emptied, so Clear below does
        // not free it.
        if (value->Objects(c, r) != nullptr) value->SetObjects(c, r, nullptr);
      }
    // OnLeaveEditField is raised for every copied cell, column 0 included.
    if (OnLeaveEditField)
      for (int r = FFixedRows; r <= lastRow; ++r)
        for (int c = 0; c < FColCount; ++c) OnLeaveEditField(this, c, r);
  }
  value->Clear();
  GridUpdated();
  // Taking over a snapshot leaves the grid unmodified, even after GridUpdated.
  Modified = false;
  ShowEditorIfEditable();
}
