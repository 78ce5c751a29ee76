// The edit grid's cell editor: a line edit with validation, its keys, mouse and drags.
#include "components/editgrid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>

#include "platform/gui/qtext.h"

// ---- Cell editor -----------------------------------------------------------------------------

TEditGridField::TEditGridField(TEditGrid* grid) : QLineEdit(grid), FGrid(grid) {
  setFrame(true);
  // Drags are started by this class itself, through mouseMoveEvent and StartTextDrag, so the line
  // edit's own text dragging stays off; accepting drops lets the drag and drop handlers below run.
  setDragEnabled(false);
  setAcceptDrops(true);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  // The opener button is a child of the grid, not of the editor, so it does not hide or move along
  // with the editor by itself; it starts hidden.
  Opener = new TOpenerButton(grid);
  Opener->iOffsetToControl = 0;
  Opener->hide();
  // A click on the opener is handed to the grid along with the shift state, so the grid decides
  // which action to open.
  Opener->OnOpener = [this](TOpenerButton*, QWidget*, TShiftState shift) { FGrid->OpenerAction(shift); };
  // Every text change is written straight into the grid's cell, unless Loading is set while the
  // editor is being filled.
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (Loading) return;
    // The text is stored only while the editor belongs to the current cell, so it never lands in a
    // cell the editor has already left.
    if (FGrid->FEditorCell == TGridCoord{FGrid->FCol, FGrid->FRow})
      FGrid->StoreCellText(FGrid->FCol, FGrid->FRow, FromQ(text()));
  });
}

void TEditGridField::SetValidator(TValidator* v) {
  // BeforeEnter runs for a new validator, or for the same one when it is not in editing, so
  // setting the same validator again mid-edit does not restart it; GridCellReport first tells it
  // which cell it serves.
  if (v != nullptr && (v != FValidator || !v->oInEditing())) {
    v->GridCellReport(FGrid->FCol, FGrid->FRow);
    v->BeforeEnter(this, FromQ(text()));
  }
  FValidator = v;
  // Read-only follows the validator; a null validator leaves the read-only state as it was.
  if (v != nullptr) setReadOnly(v->oReadOnly());
}

void TEditGridField::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  // The opener belongs to the grid, so it is hidden here by hand when the editor is not visible.
  if (!isVisible() && Opener != nullptr) Opener->hide();
}

bool TEditGridField::event(QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Tab and Backtab are caught before QLineEdit::event, which would use them to move the focus,
    // and go to keyPressEvent so the grid moves between cells instead.
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      keyPressEvent(k);
      return true;
    }
  }
  return QLineEdit::event(e);
}

void TEditGridField::AfterCharacter(const QString& before, bool emptyChar) {
  TValidator* v = FGrid->FCol <= 100 ? FGrid->GetValidator(FGrid->FCol) : nullptr;
  // With no validator (none is looked up for columns above 100), with oNoValidate set, or for the
  // Delete path (emptyChar), the change is only marked as modified.
  if (v == nullptr || FGrid->oNoValidate || emptyChar) {
    setModified(true);
    return;
  }
  UString Text = FromQ(text());
  int CurPos = cursorPosition();
  const int selLen = selectedText().size();
  v->GridCellReport(FGrid->FCol, FGrid->FRow);
  // IsValidChange may rewrite Text and CurPos; if it accepts, its version of the text is written
  // back.
  if (v->IsValidChange(this, Text, CurPos)) {
    const int caretBefore = cursorPosition();
    if (FromQ(text()) != Text) setText(ToQ(Text));
    setModified(true);
    // A selection is restored only if the validator left the caret where it was, otherwise the
    // caret goes to the validator's position.
    if (caretBefore == CurPos && selLen > 0)
      setSelection(CurPos, selLen);
    else
      setCursorPosition(CurPos);
    // The cell is read once, so both callbacks get the same coordinates.
    const int c = FGrid->FCol, r = FGrid->FRow;
    if (FGrid->OnKeyEditField) FGrid->OnKeyEditField(this, c, r);
    if (v->GetSendLeaveAfterKey() && FGrid->OnLeaveEditField) FGrid->OnLeaveEditField(this, c, r);
  } else {
    // On rejection the caret steps back over the typed character: typing at position 3 leaves the
    // caret at 4, and if the validator left CurPos at 4, the caret returns to 3 in the restored
    // text; max guards against -1.
    if (cursorPosition() == CurPos) --CurPos;
    setText(before);
    setCursorPosition(std::max(0, CurPos));
    setModified(true);
  }
  // The hint and the opener state are refreshed whether the change was accepted or refused.
  setToolTip(ToQ(v->GetHint()));
  if (Opener != nullptr) Opener->SetEnabledState(v->GetOpenerEnabled(FromQ(text())));
}

void TEditGridField::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  const TShiftState mods = e->modifiers();
  switch (key) {
    case Qt::Key_F4:
    case Qt::Key_F5:
    case Qt::Key_F6:
    case Qt::Key_F7:
    case Qt::Key_F11:
    case Qt::Key_F12:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // These keys belong to the grid: cell moves, paging, popups and row commands, all in
      // GridKeyDown.
      FGrid->GridKeyDown(key, mods);
      e->accept();
      return;
    case Qt::Key_Left:
      // Left leaves the cell only with the caret at the start and nothing selected; otherwise it
      // moves the caret inside the text.
      if (cursorPosition() == 0 && !hasSelectedText()) {
        FGrid->GridKeyDown(key, mods);
        e->accept();
        return;
      }
      break;
    case Qt::Key_Right:
      // Right leaves the cell only with the caret at the end and nothing selected.
      if (cursorPosition() == text().size() && !hasSelectedText()) {
        FGrid->GridKeyDown(key, mods);
        e->accept();
        return;
      }
      break;
    case Qt::Key_End:
      // Only Ctrl+End goes to the grid, where End moves the focus on; a plain End moves the caret.
      if (mods & Qt::ControlModifier) {
        FGrid->GridKeyDown(key, mods);
        e->accept();
        return;
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      // Not the grid's: the surrounding window's default and cancel handling get them.
      e->ignore();
      return;
    case Qt::Key_Delete: {
      // The line edit deletes first; the validator then sees the text as it is after the deletion.
      QLineEdit::keyPressEvent(e);
      TValidator* v = FValidator;
      if (v != nullptr) {
        // A validator that allows clearing all empties the whole field on Delete; otherwise
        // VirtualKeyDown may rewrite the text, and the caret then goes to its end.
        if (v->oAllowClearAll()) {
          setText(QString());
        } else {
          UString Text = FromQ(text());
          int k = key;
          if (v->VirtualKeyDown(k, mods, this, Text, cursorPosition())) {
            setText(ToQ(Text));
            setCursorPosition(text().size());
          }
        }
      }
      // emptyChar is true, so AfterCharacter only marks the field as modified and does not call
      // IsValidChange.
      AfterCharacter(text(), true);
      return;
    }
    default:
      break;
  }
  const QString t = e->text();
  // Printable characters and the control characters the editor acts on (backspace,
  // cut, copy, paste, undo) all count as typed characters.
  if (t.size() == 1 && (t.at(0).isPrint() || t.at(0).unicode() < 32)) {
    char16_t Key = t.at(0).unicode();
    const char16_t original = Key;
    TValidator* v = FGrid->FCol <= 100 ? FGrid->GetValidator(FGrid->FCol) : nullptr;
    if (v != nullptr) {
      UString Text = FromQ(text());
      int CurPos = cursorPosition();
      v->GridCellReport(FGrid->FCol, FGrid->FRow);
      // The validator's KeyPress may rewrite the text, the caret and the character itself before
      // the line edit inserts anything.
      if (v->KeyPress(this, Text, CurPos, Key)) {
        setText(ToQ(Text));
        if (cursorPosition() != CurPos) setCursorPosition(CurPos);
      }
    }
    // A character set to 0 by the validator is swallowed.
    if (Key == 0) {
      e->accept();
      return;
    }
    // The text is taken after the validator's rewrite, so a refused change rolls back to that
    // version.
    const QString before = text();
    if (Key != original) {
      // A changed character is inserted through a new event that carries only the new text, with
      // key code 0, so the line edit inserts the replacement.
      QKeyEvent replaced(QEvent::KeyPress, 0, mods, QString(QChar(Key)));
      QLineEdit::keyPressEvent(&replaced);
    } else {
      QLineEdit::keyPressEvent(e);
    }
    // AfterCharacter runs only when the text really changed, with the old text for the rollback.
    if (text() != before) AfterCharacter(before, false);
    e->accept();
    return;
  }
  // Other keys, such as Home or Ctrl+Left, keep the line edit's normal behaviour.
  QLineEdit::keyPressEvent(e);
}

void TEditGridField::mousePressEvent(QMouseEvent* e) {
  // The right button is left to contextMenuEvent; the middle button runs the grid's F11 action.
  if (e->button() == Qt::RightButton) return;
  if (e->button() == Qt::MiddleButton) {
    FGrid->GridKeyDown(Qt::Key_F11, {});
    return;
  }
  QLineEdit::mousePressEvent(e);
  // A press arms a text drag, which mouseMoveEvent starts once the pointer leaves the editor.
  Drag = true;
}

void TEditGridField::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  QLineEdit::mouseDoubleClickEvent(e);
  TValidator* v = FValidator;
  if (v == nullptr) return;
  UString Text = FromQ(text());
  int CurPos = cursorPosition();
  v->GridCellReport(FGrid->FCol, FGrid->FRow);
  // DblClick may rewrite the text and caret; if it does not and the field is empty, the grid's F11
  // action runs.
  if (v->DblClick(this, Text, CurPos)) {
    setText(ToQ(Text));
    setCursorPosition(CurPos);
  } else if (text().isEmpty()) {
    FGrid->GridKeyDown(Qt::Key_F11, {});
  }
}

void TEditGridField::mouseReleaseEvent(QMouseEvent* e) {
  Drag = false;
  QLineEdit::mouseReleaseEvent(e);
}

void TEditGridField::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  // The drag starts once per press, when the pointer leaves the editor with the left button held;
  // clearing Drag stops it from starting again.
  if (Drag && (e->buttons() & Qt::LeftButton) && !rect().contains(p)) {
    Drag = false;
    StartTextDrag();
    return;
  }
  QLineEdit::mouseMoveEvent(e);
}

void TEditGridField::StartDragFor(int ACol, int ARow) {
  // The grid queues this call, so it runs later; by then the current cell may have changed, and
  // then no drag starts.
  if (FGrid->FCol != ACol || FGrid->FRow != ARow) return;
  StartTextDrag();
}

void TEditGridField::StartTextDrag() {
  TValidator* v = FValidator;
  // A validator with no drag formats blocks dragging altogether.
  if (v != nullptr && v->GetDragFormats().empty()) return;
  // Edited text is validated before it is dragged, so an invalid value never leaves the cell.
  if (v != nullptr && isModified()) {
    UString Text = FromQ(text());
    v->GridCellReport(FGrid->FCol, FGrid->FRow);
    const TValidErrorProcess verdict = v->IsValid(this, Text);
    // A keep-focus verdict cancels the drag and keeps the caret and the modified flag, so the text
    // is checked again later; only errKeepFocus takes the focus back.
    if (verdict == errKeepFocus || verdict == errKeepFocusSilent) {
      const int pos = cursorPosition();
      Opener->SetEnabledState(v->GetOpenerEnabled(FromQ(text())));
      if (verdict == errKeepFocus) setFocus(Qt::OtherFocusReason);
      setCursorPosition(pos);
      setModified(true);
      return;
    }
    // errSetText writes the validator's corrected text, and the grid then checks the editor text
    // again.
    if (verdict == errSetText) {
      setText(ToQ(Text));
      FGrid->CheckEditorText(false, true);
    }
    Opener->SetEnabledState(v->GetOpenerEnabled(FromQ(text())));
    setToolTip(ToQ(v->GetHint()));
  }
  TFormatDragObject* obj = nullptr;
  if (v != nullptr) {
    obj = new TFormatDragObject(v->GetDragFormats(), FromQ(text()));
    obj->DragBinaryFormats = v->GetDragBinaryFormats();
    obj->BinaryData = v->GetBinaryData();
  } else {
    // Without a validator, the text is offered in the plain TEXT format only.
    obj = new TFormatDragObject(u"TEXT", FromQ(text()));
  }
  obj->Execute(this);
}

bool TEditGridField::DragOverObject(TFormatDragObject* obj) {
  if (obj == nullptr) return false;
  // With a validator, a drop is accepted if either a text format or a binary format matches its
  // drop formats.
  if (FValidator != nullptr)
    return !TFormatDragObject::FindMatchFormat(obj->DragFormats, FValidator->GetDropFormats()).empty() ||
           !TFormatDragObject::FindMatchFormat(obj->DragBinaryFormats, FValidator->GetDropBinaryFormats()).empty();
  // Without a validator, only TEXT is accepted.
  return !TFormatDragObject::FindMatchFormat(obj->DragFormats, u"TEXT").empty();
}

void TEditGridField::DragDropObject(TFormatDragObject* obj) {
  if (obj == nullptr) return;
  TValidator* v = FValidator;
  const int c = FGrid->FCol, r = FGrid->FRow;
  if (v != nullptr) {
    // A matching binary format wins over text: TransferBinaryData builds the cell text from the
    // dragged data.
    const UString bin = TFormatDragObject::FindMatchFormat(obj->DragBinaryFormats, v->GetDropBinaryFormats());
    if (!bin.empty()) {
      UString Text = obj->Text;
      v->BeforeDragDropUpdate(this, Text);
      v->GridCellReport(c, r);
      v->TransferBinaryData(bin, obj->BinaryData, Text);
      // The text is set once after the transfer and again after FieldUpdated, which may change it
      // once more.
      setText(ToQ(Text));
      v->FieldUpdated(this, Text);
      setText(ToQ(Text));
      FGrid->CheckEditorText(false, true);
      v->AfterDragDrop(this, Text);
      if (FGrid->OnAfterCellDrop) FGrid->OnAfterCellDrop(this, c, r);
      Opener->SetEnabledState(v->GetOpenerEnabled(FromQ(text())));
      return;
    }
  }
  // Text drops use the validator's drop formats, or TEXT without one.
  if (TFormatDragObject::FindMatchFormat(obj->DragFormats, v != nullptr ? v->GetDropFormats() : UString(u"TEXT")).empty())
    return;
  UString Text = obj->Text;
  if (v != nullptr) {
    v->BeforeDragDropUpdate(this, Text);
    v->GridCellReport(c, r);
    v->FieldUpdated(this, Text);
  }
  setText(ToQ(Text));
  FGrid->CheckEditorText(false, true);
  if (v != nullptr) v->AfterDragDrop(this, Text);
  if (FGrid->OnAfterCellDrop) FGrid->OnAfterCellDrop(this, c, r);
  setFocus(Qt::OtherFocusReason);
}

void TEditGridField::dragEnterEvent(QDragEnterEvent* e) {
  // Drag entry and movement both use DragOverObject, passed to DragEntscheiden, as the test for
  // accepting.
  DragEntscheiden(e, [this](TFormatDragObject* obj) { return DragOverObject(obj); });
}

void TEditGridField::dragMoveEvent(QDragMoveEvent* e) {
  DragEntscheiden(e, [this](TFormatDragObject* obj) { return DragOverObject(obj); });
}

void TEditGridField::dropEvent(QDropEvent* e) {
  // The drop runs the same acceptance test before DragDropObject stores anything.
  DropAusfuehren(
      e, [this](TFormatDragObject* obj) { return DragOverObject(obj); },
      [this](TFormatDragObject* obj) { DragDropObject(obj); });
}

void TEditGridField::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // Switching windows or opening a popup does not end the editing.
  if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
  // The focus left the grid through its editor: the grid's own leaving.
  QWidget* fw = QApplication::focusWidget();
  // Focus that stays on the grid, the opener or the editor is not a leaving.
  if (fw == FGrid || fw == Opener || fw == this) return;
  FGrid->GridExit();
}

void TEditGridField::contextMenuEvent(QContextMenuEvent* e) {
  // The grid's popup opens at the click position, in screen coordinates.
  FGrid->PreparePopupShow(e->globalPos());
  e->accept();
}
