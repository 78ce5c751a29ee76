// The edit grid's context menu and its commands on rows.
#include "components/editgrid.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>

#include "components/editgridnovalidate.h"
#include "platform/gui/qtext.h"

// ---- Grid: context menu and commands ---------------------------------------------------------

bool TEditGrid::Confirm(const UString& Text) {
  // Any answer other than Yes, including closing the box, gives false, so each caller treats a
  // dismissed question as a refusal.
  return QMessageBox::question(this, QStringLiteral("Eingabetabelle"), ToQ(Text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// QMenu::exec blocks until the menu closes and runs the chosen action's handler before it returns,
// so PreparePopupShow can strip the shortcuts right afterwards.
void TEditGrid::ShowKontextMenu(QMenu* menu, const QPoint& globalPos) { menu->exec(globalPos); }

// The event is accepted so that it does not travel on to the parent widget.
void TEditGrid::contextMenuEvent(QContextMenuEvent* e) {
  PreparePopupShow(e->globalPos());
  e->accept();
}

void TEditGrid::PreparePopupShow(const QPoint& globalPos) {
  // The screen position is mapped to widget coordinates so MouseCoord can hit-test the cell under
  // the pointer.
  const QPoint local = mapFromGlobal(globalPos);
  const TGridCoord cell = MouseCoord(local.x(), local.y());
  // The click counts as editing only when the editor is visible on the clicked cell and that cell
  // is also the current one; only then are validator items and text tools offered.
  const bool isEdit = EditorVisible() && FEditorCell == cell && cell == TGridCoord{FCol, FRow};
  // A click on another cell first checks the editor's pending text; if the check refuses it, no
  // menu appears, so the text is not left behind unchecked.
  if (!isEdit && !CheckEditorText(true, false)) return;
  // Every command below runs after exec returns and reads AktCol, AktRow and oAktIsEdit, so the
  // context must be stored before the menu is built.
  SetContextCell(cell.X, cell.Y, isEdit);
  QMenu* menu = obKontextMenu;
  // The one shared menu is reused on each opening; its old actions are deleted first, or the items
  // of earlier openings would pile up.
  for (QAction* a : menu->actions()) {
    menu->removeAction(a);
    delete a;
  }
  bool anything = false;
  // Validators are looked up only for columns 0 to 100; outside that range v stays null and the
  // validator items are skipped, the same range that Popup accepts.
  TValidator* v = (AktCol >= 0 && AktCol <= 100) ? GetValidator(AktCol) : nullptr;
  if (oAktIsEdit && v != nullptr) {
    v->GridCellReport(AktCol, AktRow);
    v->AddKontextMenuItems(menu, GetActualCellText(AktCol, AktRow));
    // Validator items carry their tag in the action data; KontextMenuVerbinden routes each one to
    // Popup(tag) on this grid.
    KontextMenuVerbinden(menu, this, [this](int tag) { Popup(tag); });
    anything = !menu->actions().isEmpty();
  }
  // The caller's hook adds its first items framed by separators, and it counts as content even
  // when it adds nothing.
  if (OnAddKontextMenu) {
    menu->addSeparator();
    OnAddKontextMenu(this, menu, gkmtFirst);
    menu->addSeparator();
    anything = true;
  }
  // The separator goes only between groups, never before the first one.
  auto group = [&] {
    if (anything) menu->addSeparator();
    anything = true;
  };
  // Row activity commands need exactly one fixed column, and dataRow excludes header rows and rows
  // past the end.
  const bool oneFixed = FFixedCols == 1;
  const bool dataRow = AktRow >= FFixedRows && AktRow < FRowCount;
  if (FAllowDeactivate) {
    group();
    QAction* a = menu->addAction(QStringLiteral("&Aktiv"));
    a->setObjectName("PUIAktiv");
    // The F5, F6 and F7 keys show beside their captions while the menu is open;
    // RemoveMenuShortcuts clears them again once it closes.
    a->setShortcut(QKeySequence(Qt::Key_F5));
    a->setCheckable(true);
    a->setChecked(dataRow && RowActive(AktRow));
    a->setEnabled(oneFixed && dataRow);
    connect(a, &QAction::triggered, this, [this] { ToggleRowActive(); });
    a = menu->addAction(QStringLiteral("Alle aktiv"));
    a->setObjectName("PUIAlleAktiv");
    a->setEnabled(oneFixed);
    connect(a, &QAction::triggered, this, [this] { SetAllRowsActive(true); });
    a = menu->addAction(QStringLiteral("Alle inaktiv"));
    a->setObjectName("PUIAlleInaktiv");
    a->setEnabled(oneFixed);
    connect(a, &QAction::triggered, this, [this] { SetAllRowsActive(false); });
    a = menu->addAction(QString::fromUtf8("Alle inaktiven Zeilen löschen"));
    a->setObjectName("PUIAlleInktiv");
    a->setEnabled(oneFixed);
    connect(a, &QAction::triggered, this, [this] { DeleteInactiveRows(); });
  }
  // The text tools appear only for the live editor, and only when there is no validator or it
  // allows them.
  if (oAktIsEdit && (v == nullptr || v->GetContextTextTools())) {
    group();
    QMenu* target = menu;
    // When row commands are also present, the editing commands go into their own submenu so the
    // two groups stay apart.
    if (FAllowDeactivate || FAllowAutoRows) {
      target = menu->addMenu(QStringLiteral("Eingabefeld"));
      target->menuAction()->setObjectName("PUIEdit");
    }
    TValidator* ev = FEditor->FValidator;
    const bool notEmpty = !FEditor->text().isEmpty();
    // Clearing is enabled for non-empty text in a writable editor, or for non-empty text when the
    // column's validator allows clearing all; the editor's own validator decides whether the
    // action empties the whole text or deletes only the selection.
    const bool clearEnabled = (notEmpty && !FEditor->isReadOnly()) || (notEmpty && v != nullptr && v->oAllowClearAll());
    AddTextToolItems(target, FEditor, clearEnabled, ev != nullptr && ev->oAllowClearAll());
  }
  if (FAllowAutoRows) {
    group();
    QAction* a = menu->addAction(QString::fromUtf8("Zeile davor einfügen"));
    a->setObjectName("PUIInsertBefore");
    // Inserting before a header row is disabled.
    a->setEnabled(AktRow >= FFixedRows);
    connect(a, &QAction::triggered, this, [this] { InsertRowBefore(); });
    a = menu->addAction(QString::fromUtf8("Zeile dahinter einfügen"));
    a->setObjectName("PUIInsertAfter");
    connect(a, &QAction::triggered, this, [this] { InsertRowAfter(); });
    menu->addSeparator();
    a = menu->addAction(QString::fromUtf8("Zeile löschen"));
    a->setObjectName("PUIClearLine");
    a->setShortcut(QKeySequence(Qt::Key_F7));
    a->setEnabled(dataRow);
    connect(a, &QAction::triggered, this, [this] { DeleteContextRow(); });
    menu->addSeparator();
    a = menu->addAction(QString::fromUtf8("Alles löschen"));
    a->setObjectName("PUIClearAll");
    a->setShortcut(QKeySequence(Qt::Key_F6));
    connect(a, &QAction::triggered, this, [this] { ConfirmClearAll(); });
  } else if (OnClearRow || OnClearAll) {
    group();
    if (OnClearRow) {
      QAction* a = menu->addAction(QString::fromUtf8("Zeile löschen"));
      a->setObjectName("PUIClearFixLine");
      a->setShortcut(QKeySequence(Qt::Key_F7));
      a->setEnabled(dataRow);
      connect(a, &QAction::triggered, this, [this] { ClearContextRow(); });
    }
    if (OnClearRow && OnClearAll) menu->addSeparator();
    if (OnClearAll) {
      QAction* a = menu->addAction(QString::fromUtf8("Alles löschen"));
      a->setObjectName("PUIClearAll");
      a->setShortcut(QKeySequence(Qt::Key_F6));
      connect(a, &QAction::triggered, this, [this] { ConfirmClearAll(); });
    }
  }
  // The hook gets a second call so it can append items at the end.
  if (OnAddKontextMenu) {
    if (anything) menu->addSeparator();
    OnAddKontextMenu(this, menu, gkmtLast);
  }
  ShowKontextMenu(menu, globalPos);
  RemoveMenuShortcuts(menu);
}

// The toggle flips, repaints and notifies; ResetContext runs even when the guard fails, so the
// stored context never outlives the command.
void TEditGrid::ToggleRowActive() {
  if (AktRow >= 0 && FAllowDeactivate && FFixedCols == 1) {
    const bool active = !RowActive(AktRow);
    SetRowActive(AktRow, active);
    update();
    if (OnActiveStateChanged) OnActiveStateChanged(this, AktRow, active);
  }
  ResetContext();
}

void TEditGrid::SetAllRowsActive(bool active) {
  if (FAllowDeactivate && FFixedCols == 1) {
    if (Confirm(active ? UString(u"Sollen wirklich alle Zeilen aktiv gesetzt werden?")
                       : UString(u"Sollen wirklich alle Zeilen inaktiv gesetzt werden?"))) {
      // The loop starts at row 1 whatever FFixedRows is, and the handler is called once for each
      // row.
      for (int r = 1; r < FRowCount; ++r) SetRowActive(r, active);
      update();
      if (OnActiveStateChanged)
        for (int r = 1; r < FRowCount; ++r) OnActiveStateChanged(this, r, active);
    }
    setFocus(Qt::OtherFocusReason);
  }
  ResetContext();
}

void TEditGrid::DeleteInactiveRows() {
  if (FAllowDeactivate && FFixedCols == 1) {
    if (Confirm(U8("Sollen wirklich alle inaktiven Zeilen gelöscht werden?"))) {
      // The editor is hidden before rows shift, so it is not left on a removed cell.
      HideEditor();
      {
        // Validation stays off only inside this block; the previous flag comes back before the
        // repaint and before the editor is shown.
        TNoValidate nv(oNoValidate);
        SelectFirstCell();
        // The walk goes from the bottom up, so deleting a row never moves a row that is still to
        // be visited.
        for (int r = FRowCount - 1; r >= FFixedRows; --r) {
          if (RowActive(r)) continue;
          // At least one data row is kept; the last one is blanked and made active instead.
          // Example: FFixedRows 1, FRowCount 3, rows 1 and 2 inactive: row 2 is deleted (count 2),
          // then row 1 is blanked because 2 - 1 = 1.
          if (FRowCount - FFixedRows > 1) {
            DeleteRow(r);
            // The reported row is clamped into the rows that remain.
            const int ctx = std::clamp(AktRow, FFixedRows, FRowCount - 1);
            if (OnClearRow) OnClearRow(this, ctx);
          } else {
            for (int c = 0; c < FColCount; ++c)
              if (CellPtr(c, r) != nullptr) CellAt(c, r).Text.clear();
            SetRowActive(r, true);
            if (OnClearRow) OnClearRow(this, FFixedRows);
          }
        }
        SelectFirstCell();
      }
      update();
      ShowEditorIfEditable();
    }
    setFocus(Qt::OtherFocusReason);
  }
  ResetContext();
}

void TEditGrid::InsertRowBefore() {
  if (AktRow >= 0) {
    HideEditor();
    {
      TNoValidate nv(oNoValidate);
      // A click on a header row inserts at the first data row.
      const int ctx = std::max(AktRow, FFixedRows);
      // The grid grows by one row at the end; that row is reset to empty cells and then moved into
      // place.
      SetRowCount(FRowCount + 1);
      for (int c = 0; c < FColCount; ++c)
        if (CellPtr(c, FRowCount - 1) != nullptr) CellAt(c, FRowCount - 1) = TCell{};
      // Example: FFixedRows 1, AktRow 3, FRowCount 5: the count becomes 6, row 5 moves to 3 and
      // the old row 3 becomes 4, so the handler gets (4, 3).
      MoveRow(FRowCount - 1, ctx);
      FocusCell(FFixedCols, ctx, true);
      if (OnRowInserted) OnRowInserted(this, ctx + 1, ctx);
    }
    ShowEditorIfEditable();
  }
  ResetContext();
}

void TEditGrid::InsertRowAfter() {
  HideEditor();
  {
    TNoValidate nv(oNoValidate);
    SetRowCount(FRowCount + 1);
    for (int c = 0; c < FColCount; ++c)
      if (CellPtr(c, FRowCount - 1) != nullptr) CellAt(c, FRowCount - 1) = TCell{};
    int ctx;
    // With no context row, the new row stays at the end; otherwise it moves just below the context
    // row, e.g. AktRow 2 gives ctx 3, and the handler gets (2, 3).
    if (AktRow < 0) {
      ctx = FRowCount - 1;
    } else {
      ctx = AktRow + 1;
      MoveRow(FRowCount - 1, ctx);
    }
    FocusCell(FFixedCols, ctx, true);
    if (OnRowInserted) OnRowInserted(this, ctx - 1, ctx);
  }
  ShowEditorIfEditable();
  ResetContext();
}

void TEditGrid::DeleteContextRow() {
  if (AktRow >= FFixedRows && AktRow < FRowCount) {
    // The distance keeps the focused row at the same height on screen after the deletion, through
    // SetTopRow below.
    const int distance = AktRow - FTopRow;
    HideEditor();
    int ctx = AktRow;
    {
      TNoValidate nv(oNoValidate);
      // The only data row is never deleted: its non-fixed cells are emptied and every row from 1
      // on is made active again.
      if (FRowCount - FFixedRows == 1) {
        for (int c = FFixedCols; c < FColCount; ++c)
          if (CellPtr(c, ctx) != nullptr) CellAt(c, ctx).Text.clear();
        SelectFirstCell();
        for (int r = 1; r < FRowCount; ++r) SetRowActive(r, true);
      } else {
        DeleteRow(ctx);
        // Deleting the last row moves to the new last one. Example: FRowCount 4, FFixedRows 1,
        // deleting row 3 gives a count of 3 and clamp(3, 1, 2) = 2.
        ctx = std::clamp(ctx, FFixedRows, FRowCount - 1);
        // The current column is kept if it can be selected in the new row; otherwise the first
        // selectable column is used.
        const int c = SelectCell(FCol, ctx) ? FCol : FirstSelectableCol(ctx);
        FocusCell(c, ctx, true);
        SetTopRow(ctx - distance);
      }
    }
    if (OnClearRow) OnClearRow(this, ctx);
    ShowEditorIfEditable();
  }
  ResetContext();
}

void TEditGrid::ClearContextRow() {
  if (AktRow >= FFixedRows && AktRow < FRowCount) {
    HideEditor();
    const int ctx = AktRow;
    {
      TNoValidate nv(oNoValidate);
      // Only the non-fixed columns are emptied, the row stays, and InvalidateEditor makes the
      // editor reload the emptied cell.
      for (int c = FFixedCols; c < FColCount; ++c)
        if (CellPtr(c, ctx) != nullptr) CellAt(c, ctx).Text.clear();
      for (int r = 1; r < FRowCount; ++r) SetRowActive(r, true);
      InvalidateEditor();
    }
    if (OnClearRow) OnClearRow(this, ctx);
    ShowEditorIfEditable();
  }
  ResetContext();
}

void TEditGrid::ConfirmClearAll() {
  if (Confirm(U8("Wollen Sie wirklich alles löschen?")))
    ClearFull();
  ResetContext();
}

void TEditGrid::OpenerAction(TShiftState shift) {
  // The current cell becomes the context as an edit cell, so Popup's guards pass for it.
  SetContextCell(FCol, FRow, true);
  TValidator* v = GetValidator(FCol);
  if (v != nullptr) Popup(v->GetOpenerTagWithState(shift));
}

void TEditGrid::Popup(int PopupTag) {
  // Popups run only for an edit context with a valid row and a column from 0 to 100.
  if (!oAktIsEdit || AktRow < 0 || AktCol < 0 || AktCol > 100) return;
  TValidator* v = GetValidator(AktCol);
  if (v == nullptr) return;
  // oInPopup is set before the pending text is checked and cleared again if the check refuses it.
  v->SetoInPopup(true);
  if (!CheckEditorText(true, false)) {
    v->SetoInPopup(false);
    return;
  }
  HideEditor();
  // The cell's rectangle is converted to screen coordinates so the validator can place its popup
  // over the cell.
  const QRect cr = CellRect(AktCol, AktRow);
  const QRect EditPos(mapToGlobal(cr.topLeft()), cr.size());
  UString Text = Cells(AktCol, AktRow);
  v->GridCellReport(AktCol, AktRow);
  ShowEditorIfEditable();
  // A true result means the validator has returned a new Text; it is stored with oForcedSetEdit
  // forced on and restored afterwards, while oPopupUpdate marks that window.
  if (v->Popup(PopupTag, EditPos, FEditor, Text)) {
    v->SetoPopupUpdate(true);
    HideEditor();
    const bool old = oForcedSetEdit;
    oForcedSetEdit = true;
    StoreCellText(AktCol, AktRow, Text);
    oForcedSetEdit = old;
    InvalidateEditor();
    ShowEditorIfEditable();
    v->SetoPopupUpdate(false);
  }
  // With oNoAction the method stops here, leaving the hint, oInPopup and the context as they are.
  if (v->oNoAction()) return;
  if (FEditor != nullptr) FEditor->setToolTip(ToQ(v->GetHint()));
  v->SetoInPopup(false);
  ResetContext();
}
