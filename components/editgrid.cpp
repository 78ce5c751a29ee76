#include "components/editgrid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include "base/forms/qvtscaledform.h"
#include "platform/gui/qtext.h"

namespace {

// Brackets a bulk operation without validation; restores the previous state, so they nest.
class TNoValidate {
 public:
  explicit TNoValidate(bool& flag) : FFlag(flag), FOld(flag) { flag = true; }
  ~TNoValidate() { FFlag = FOld; }

 private:
  bool& FFlag;
  bool FOld;
};

}  // namespace

// ---- Snapshot --------------------------------------------------------------------------------

TEditGridItems::~TEditGridItems() {
  try {
    if (FGrid != nullptr) FGrid->KillEditGridItems();
  } catch (...) {
  }
  FGrid = nullptr;
  Clear();
}

std::vector<TEditGridItems::TItem>& TEditGridItems::RowFor(int ACol, int ARow) {
  while (static_cast<int>(ItemRows.size()) <= ARow) ItemRows.push_back(nullptr);
  auto& row = ItemRows[ARow];
  if (!row) row = std::make_unique<std::vector<TItem>>();
  if (static_cast<int>(row->size()) <= ACol) row->resize(ACol + 1);
  MaxCol = std::max(MaxCol, ACol);
  return *row;
}

UString TEditGridItems::Cells(int ACol, int ARow) const {
  if (ARow < 0 || ARow >= RowCount() || ACol < 0 || !ItemRows[ARow] || ACol >= static_cast<int>(ItemRows[ARow]->size()))
    return {};
  return (*ItemRows[ARow])[ACol].Text;
}

void TEditGridItems::SetCells(int ACol, int ARow, const UString& Value) {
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
    for (TItem& it : *row)
      if (it.Object != nullptr && it.Object != InactiveRowMark()) delete it.Object;
  }
  ItemRows.clear();
  MaxCol = 0;
}

std::unique_ptr<TEditGridItems> TEditGridItems::Copy(TEditGridItems& Source) {
  auto result = std::make_unique<TEditGridItems>();
  TEditGrid* grid = Source.FGrid;
  // While copying, the source's grid is detached: an attached snapshot is empty, its
  // content lives in the grid; detaching parks it in the snapshot.
  if (grid != nullptr) grid->SetEditGridItems(nullptr);
  for (int r = 0; r < Source.RowCount(); ++r)
    for (int c = 0; c < Source.ColCount(); ++c) {
      if (Source.ItemRows[r] && c < static_cast<int>(Source.ItemRows[r]->size())) result->SetCells(c, r, Source.Cells(c, r));
      if (c == 0 && Source.Objects(0, r) != nullptr) {
        // Column 0 carries the activity mark; nothing else is shared.
        if (Source.Objects(0, r) == InactiveRowMark()) result->SetObjects(0, r, InactiveRowMark());
      }
    }
  if (grid != nullptr) grid->SetEditGridItems(&Source);
  return result;
}

// ---- Row drag object -------------------------------------------------------------------------

TGridDragObject::TGridDragObject(TEditGrid* AGrid, int ARow) : TFormatDragObject(UString(), UString()) {
  Grid = AGrid;
  Row = ARow;
  if (AGrid != nullptr) {
    DragBinaryFormats = AGrid->DragGridName;
    BinaryData = AGrid;
    SendFrom = AGrid;
  }
}

// ---- Cell editor -----------------------------------------------------------------------------

TEditGridField::TEditGridField(TEditGrid* grid) : QLineEdit(grid), FGrid(grid) {
  setFrame(true);
  setDragEnabled(false);
  setAcceptDrops(true);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  Opener = new TOpenerButton(grid);
  Opener->iOffsetToControl = 0;
  Opener->hide();
  Opener->OnOpener = [this](TOpenerButton*, QWidget*, TShiftState shift) { FGrid->OpenerAction(shift); };
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (Loading) return;
    if (FGrid->FEditorCell == TGridCoord{FGrid->FCol, FGrid->FRow})
      FGrid->StoreCellText(FGrid->FCol, FGrid->FRow, FromQ(text()));
  });
}

void TEditGridField::SetValidator(TValidator* v) {
  if (v != nullptr && (v != FValidator || !v->oInEditing())) {
    v->GridCellReport(FGrid->FCol, FGrid->FRow);
    v->BeforeEnter(this, FromQ(text()));
  }
  FValidator = v;
  if (v != nullptr) setReadOnly(v->oReadOnly());
}

void TEditGridField::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  if (!isVisible() && Opener != nullptr) Opener->hide();
}

bool TEditGridField::event(QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      keyPressEvent(k);
      return true;
    }
  }
  return QLineEdit::event(e);
}

void TEditGridField::AfterCharacter(const QString& before, bool emptyChar) {
  TValidator* v = FGrid->FCol <= 100 ? FGrid->GetValidator(FGrid->FCol) : nullptr;
  if (v == nullptr || FGrid->oNoValidate || emptyChar) {
    setModified(true);
    return;
  }
  UString Text = FromQ(text());
  int CurPos = cursorPosition();
  const int selLen = selectedText().size();
  v->GridCellReport(FGrid->FCol, FGrid->FRow);
  if (v->IsValidChange(this, Text, CurPos)) {
    const int caretBefore = cursorPosition();
    if (FromQ(text()) != Text) setText(ToQ(Text));
    setModified(true);
    if (caretBefore == CurPos && selLen > 0)
      setSelection(CurPos, selLen);
    else
      setCursorPosition(CurPos);
    const int c = FGrid->FCol, r = FGrid->FRow;
    if (FGrid->OnKeyEditField) FGrid->OnKeyEditField(this, c, r);
    if (v->GetSendLeaveAfterKey() && FGrid->OnLeaveEditField) FGrid->OnLeaveEditField(this, c, r);
  } else {
    if (cursorPosition() == CurPos) --CurPos;
    setText(before);
    setCursorPosition(std::max(0, CurPos));
    setModified(true);
  }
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
      FGrid->GridKeyDown(key, mods);
      e->accept();
      return;
    case Qt::Key_Left:
      if (cursorPosition() == 0 && !hasSelectedText()) {
        FGrid->GridKeyDown(key, mods);
        e->accept();
        return;
      }
      break;
    case Qt::Key_Right:
      if (cursorPosition() == text().size() && !hasSelectedText()) {
        FGrid->GridKeyDown(key, mods);
        e->accept();
        return;
      }
      break;
    case Qt::Key_End:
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
      QLineEdit::keyPressEvent(e);
      TValidator* v = FValidator;
      if (v != nullptr) {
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
      if (v->KeyPress(this, Text, CurPos, Key)) {
        setText(ToQ(Text));
        if (cursorPosition() != CurPos) setCursorPosition(CurPos);
      }
    }
    if (Key == 0) {
      e->accept();
      return;
    }
    const QString before = text();
    if (Key != original) {
      QKeyEvent replaced(QEvent::KeyPress, 0, mods, QString(QChar(Key)));
      QLineEdit::keyPressEvent(&replaced);
    } else {
      QLineEdit::keyPressEvent(e);
    }
    if (text() != before) AfterCharacter(before, false);
    e->accept();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

void TEditGridField::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) return;
  if (e->button() == Qt::MiddleButton) {
    FGrid->GridKeyDown(Qt::Key_F11, {});
    return;
  }
  QLineEdit::mousePressEvent(e);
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
  if (Drag && (e->buttons() & Qt::LeftButton) && !rect().contains(p)) {
    Drag = false;
    StartTextDrag();
    return;
  }
  QLineEdit::mouseMoveEvent(e);
}

void TEditGridField::StartDragFor(int ACol, int ARow) {
  if (FGrid->FCol != ACol || FGrid->FRow != ARow) return;
  StartTextDrag();
}

void TEditGridField::StartTextDrag() {
  TValidator* v = FValidator;
  if (v != nullptr && v->GetDragFormats().empty()) return;
  if (v != nullptr && isModified()) {
    UString Text = FromQ(text());
    v->GridCellReport(FGrid->FCol, FGrid->FRow);
    const TValidErrorProcess verdict = v->IsValid(this, Text);
    if (verdict == errKeepFocus || verdict == errKeepFocusSilent) {
      const int pos = cursorPosition();
      Opener->SetEnabledState(v->GetOpenerEnabled(FromQ(text())));
      if (verdict == errKeepFocus) setFocus(Qt::OtherFocusReason);
      setCursorPosition(pos);
      setModified(true);
      return;
    }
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
    obj = new TFormatDragObject(u"TEXT", FromQ(text()));
  }
  obj->Execute(this);
}

bool TEditGridField::DragOverObject(TFormatDragObject* obj) {
  if (obj == nullptr) return false;
  if (FValidator != nullptr)
    return !TFormatDragObject::FindMatchFormat(obj->DragFormats, FValidator->GetDropFormats()).empty() ||
           !TFormatDragObject::FindMatchFormat(obj->DragBinaryFormats, FValidator->GetDropBinaryFormats()).empty();
  return !TFormatDragObject::FindMatchFormat(obj->DragFormats, u"TEXT").empty();
}

void TEditGridField::DragDropObject(TFormatDragObject* obj) {
  if (obj == nullptr) return;
  TValidator* v = FValidator;
  const int c = FGrid->FCol, r = FGrid->FRow;
  if (v != nullptr) {
    const UString bin = TFormatDragObject::FindMatchFormat(obj->DragBinaryFormats, v->GetDropBinaryFormats());
    if (!bin.empty()) {
      UString Text = obj->Text;
      v->BeforeDragDropUpdate(this, Text);
      v->GridCellReport(c, r);
      v->TransferBinaryData(bin, obj->BinaryData, Text);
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
  if (DragOverObject(TFormatDragObject::FromMimeData(e->mimeData())))
    e->acceptProposedAction();
  else
    e->ignore();
}

void TEditGridField::dragMoveEvent(QDragMoveEvent* e) {
  if (DragOverObject(TFormatDragObject::FromMimeData(e->mimeData())))
    e->acceptProposedAction();
  else
    e->ignore();
}

void TEditGridField::dropEvent(QDropEvent* e) {
  TFormatDragObject* obj = TFormatDragObject::FromMimeData(e->mimeData());
  if (!DragOverObject(obj)) {
    e->ignore();
    return;
  }
  DragDropObject(obj);
  e->acceptProposedAction();
}

void TEditGridField::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
  // The focus left the grid through its editor: the grid's own leaving.
  QWidget* fw = QApplication::focusWidget();
  if (fw == FGrid || fw == Opener || fw == this) return;
  FGrid->GridExit();
}

void TEditGridField::contextMenuEvent(QContextMenuEvent* e) {
  FGrid->PreparePopupShow(e->globalPos());
  e->accept();
}

// ---- Grid: the string grid underneath -------------------------------------------------------

TEditGrid::TEditGrid(QWidget* parent) : QWidget(parent) {
  Options[goFixedVertLine] = Options[goFixedHorzLine] = Options[goVertLine] = Options[goHorzLine] = true;
  Options[goDrawFocusSelected] = Options[goColSizing] = Options[goRowMoving] = Options[goEditing] = true;
  Options[goTabs] = Options[goAlwaysShowEditor] = Options[goThumbTracking] = true;
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  setMouseTracking(true);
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
  FVertBar->setPageStep(std::max(1, maxTop > FFixedRows ? (FRowCount - maxTop) : 1));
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
  oNoValidate = true;
  if (FEditor != nullptr) {
    FEditorCell = {};
    FEditor->hide();
  }
  if (FEditGridItems != nullptr) {
    try {
      FEditGridItems->Clear();
      FEditGridItems->FGrid = nullptr;
    } catch (...) {
    }
    FEditGridItems = nullptr;
  }
  FreeCellObjects();
  for (TValidator*& v : Validatoren) {
    if (v != nullptr) {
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
  if (static_cast<int>(FColAlign.size()) <= ACol) FColAlign.resize(ACol + 1, Qt::AlignLeft);
  FColAlign[ACol] = a;
  update();
}

void TEditGrid::SetColCount(int v) {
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
  if ((FColCount < OldColCount && OldColCount != iDefColCount) || (FRowCount < OldRowCount && OldRowCount != iDefRowCount))
    oClearOnNewSize = true;
  iDefColCount = -1;
  iDefRowCount = -1;
  if (oClearOnNewSize) {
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
  const int availH = height() - (FHorzBar != nullptr && FHorzBar->isVisibleTo(this) ? FHorzBar->height() : 0);
  const int availW = width() - (FVertBar != nullptr && FVertBar->isVisibleTo(this) ? FVertBar->width() : 0);
  if (ARow >= FFixedRows) {
    if (ARow < FTopRow) FTopRow = ARow;
    while (FTopRow < ARow) {
      int h = 0;
      for (int i = 0; i < FFixedRows; ++i) h += RowHeights(i) + 1;
      for (int i = FTopRow; i <= ARow; ++i) h += RowHeights(i) + 1;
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
  if (!SelectCell(ACol, ARow)) return false;
  const QRect old = FSelection;
  FCol = ACol;
  FRow = ARow;
  FSelection = QRect(ACol, ARow, 1, 1);
  ScrollIntoView(ACol, ARow);
  if (FEditorShown && !(FEditorCell == TGridCoord{FCol, FRow})) {
    UpdateText();
    if (FEditorShown && !(FEditorCell == TGridCoord{FCol, FRow})) {
      EditorLoad();
      EditorPlace();
    }
  } else if (FEditorShown) {
    EditorPlace();
  }
  if (OnSelectionMoved && old != FSelection) OnSelectionMoved(this, old, FSelection);
  update();
  return true;
}

// ---- Grid: editor ----------------------------------------------------------------------------

bool TEditGrid::CanEditShow() const {
  if (!Options[goEditing] || !isVisible() || FDestroying) return false;
  if (Options[goRangeSelect] && !Options[goEditing]) return false;
  if (FCol < FFixedCols || FRow < FFixedRows) return false;
  const QWidget* fw = window()->focusWidget();
  return fw == nullptr || fw == this || fw == FEditor || (FEditor != nullptr && fw == FEditor->Opener);
}

bool TEditGrid::EditorVisible() const { return FEditor != nullptr && FEditorShown; }

void TEditGrid::UpdateText() {
  if (FEditor == nullptr || FEditorCell.X < 0) return;
  const TGridCoord cell = FEditorCell;
  FEditorCell = {};
  StoreCellText(cell.X, cell.Y, FromQ(FEditor->text()));
}

void TEditGrid::ShowEditor() {
  if (!CanEditShow()) return;
  if (FEditor == nullptr) FEditor = new TEditGridField(this);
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
    UpdateText();
  }
  FEditorShown = false;
  const bool hadFocus = FEditor->hasFocus();
  FEditor->hide();
  FEditor->Opener->hide();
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
  const QColor c = (v != nullptr && v->CustomBackgroundColor() != clNone) ? ColorToQColor(v->CustomBackgroundColor())
                                                                           : def.color(QPalette::Active, QPalette::Base);
  pal.setColor(QPalette::Active, QPalette::Base, c);
  pal.setColor(QPalette::Inactive, QPalette::Base, c);
  FEditor->setPalette(pal);
}

void TEditGrid::EditorLoad() {
  if (FEditor == nullptr) return;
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
    FEditor->setMaxLength(v->GetMaxLength() > 0 ? v->GetMaxLength() : 32767);
    FEditor->Opener->SetEnabledState(v->GetOpenerEnabled(FromQ(FEditor->text())));
    FEditor->setToolTip(ToQ(v->GetHint()));
  } else {
    FEditor->setReadOnly(false);
    FEditor->setMaxLength(32767);
    FEditor->setToolTip(QString());
  }
  ApplyEditorColors(v);
  FEditor->selectAll();
}

void TEditGrid::EditorPlace() {
  if (FEditor == nullptr) return;
  const QRect r = CellRect(FCol, FRow);
  FEditor->setGeometry(r);
  EditPosition = r.isValid() ? MouseCoord(r.center().x(), r.center().y()) : TGridCoord{FCol, FRow};
  bool openerShown = false;
  TOpenerButton* op = FEditor->Opener;
  TValidator* v = GetValidator(FCol);
  if (v != nullptr) {
    v->GridCellSetup(FCol, FRow);
    v->GridCellReport(FCol, FRow);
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
      if (op->Associate() == FEditor && r.isValid()) FEditor->setGeometry(r);
      op->SetAssociate(nullptr);
      op->hide();
      op->setEnabled(false);
    } else {
      if (op->Associate() != FEditor && r.isValid())
        FEditor->setGeometry(r.adjusted(0, 0, -(r.height() + op->iOffsetToControl), 0));
      op->SetApperance(v->GetOpenerApperance());
      op->sImageName = v->GetOpenerImageName();
      op->sHint = v->GetOpenerHint();
      op->SetAssociate(FEditor);
      v->SetupOpenerImageList(op);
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
  if (ACol < 0 || ACol > 100) return nullptr;
  return Validatoren[ACol];
}

void TEditGrid::SetValidator(int ACol, TValidator* Valid) {
  if (ACol < 0 || ACol > 100) return;
  HideEditor();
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
  if (ACol == FCol) InvalidateEditor();
  ShowEditorIfEditable();
}

UString TEditGrid::GetActualCellText(int ACol, int ARow) const {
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
  if (oNoValidate || FEditor == nullptr) return true;
  if (IfVisible && !EditorVisible()) return true;
  if (EditPosition.X < 0 || EditPosition.X > 100) return true;
  TValidator* v = GetValidator(EditPosition.X);
  if (v == nullptr) return true;
  UString Text = FromQ(FEditor->text());
  v->GridCellReport(EditPosition.X, EditPosition.Y);
  const TValidErrorProcess verdict = v->IsValid(FEditor, Text);
  LastValidCheck = verdict;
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
  if (verdict == errKeepFocus) return false;
  if (verdict == errKeepFocusSilent) {
    FEditor->Loading = true;
    FEditor->setText(ToQ(Text));
    FEditor->Loading = false;
    SetCells(EditPosition.X, EditPosition.Y, Text);
    return false;
  }
  FEditor->Opener->SetEnabledState(v->GetOpenerEnabled(FromQ(FEditor->text())));
  FEditor->setToolTip(ToQ(v->GetHint()));
  if (setText) v->AfterSetText(FEditor, Text);
  v->AfterExit(FEditor, FromQ(FEditor->text()));
  if (OnLeaveEditField) OnLeaveEditField(this, EditPosition.X, EditPosition.Y);
  return true;
}

bool TEditGrid::SelectCell(int ACol, int ARow) {
  if (!CheckEditorText(Options[goRangeSelect] && !Options[goEditing], false)) return false;
  if (OnSelectCell && !OnSelectCell(ACol, ARow)) return false;
  return ColWidths(ACol) > 0;
}

void TEditGrid::StoreCellText(int ACol, int ARow, const UString& Value) {
  Modified = true;
  UString Text = Value;
  const QWidget* fw = window()->focusWidget();
  const bool Away = isVisible() && fw != this && (FEditor == nullptr || fw != FEditor);
  TValidator* v = GetValidator(ACol);
  const bool InPopup = v != nullptr && v->oInPopup();
  const bool current = ACol == FCol && ARow == FRow;
  const bool validate = !oNoValidate && !(current && !Away && !oForcedSetEdit) && v != nullptr;
  bool leaveDue = false;
  if (validate) {
    v->GridCellReport(ACol, ARow);
    const TValidErrorProcess verdict = v->IsValid(FEditor, Text);
    LastValidCheck = verdict;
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
  if (!oNoValidate && !InPopup && !FAllowDuplicates && !(current && !Away)) {
    for (int i = FFixedRows; i < FRowCount; ++i) {
      if (i == ARow || !IsDuplicateRow(ARow, i)) continue;
      QApplication::beep();
      const bool oldDup = FAllowDuplicates;
      FAllowDuplicates = true;
      {
        TNoValidate nv(oNoValidate);
        HideEditor();
        if (i > ARow) --i;
        DeleteRow(ARow);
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

bool TEditGrid::IsDuplicateRow(int ARow1, int ARow2) { return Cells(FFixedCols, ARow1) == Cells(FFixedCols, ARow2); }

void TEditGrid::FreeCellObjects() {
  TNoValidate nv(oNoValidate);
  for (int r = FFixedRows; r < FRowCount; ++r) {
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
  for (int c = FFixedCols; c < FColCount - 1; ++c)
    if (SelectCell(c, ARow)) return c;
  return FColCount - 1;
}

void TEditGrid::SelectFirstCell() {
  if (FRowCount <= FFixedRows) return;
  const int c = FirstSelectableCol(FFixedRows);
  FocusCell(c, FFixedRows, true);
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
        cell.Text.clear();
        if (cell.Object != nullptr && cell.Object != InactiveRowMark() && FEditGridItems == nullptr) delete cell.Object;
        cell.Object = nullptr;
      }
    InvalidateEditor();
    SelectFirstCell();
    if (FAllowAutoRows) SetRowCount(FFixedRows + 1);
    Modified = true;
  }
  ShowEditorIfEditable();
  update();
}

void TEditGrid::ClearFull() {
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
  for (int c = FFixedCols; c < FColCount && !inUse; ++c) inUse = !Cells(c, last).empty();
  if (!inUse && FEditor != nullptr && FEditorShown) inUse = !FEditor->text().isEmpty();
  if (OnCanAddRow) OnCanAddRow(this, last, inUse);
  if (!inUse) return false;
  SetRowCount(FRowCount + 1);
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
  FEditGridItems = nullptr;
  ClearAll();
  FEditGridItems = value;
  value->FGrid = this;
  HideEditor();
  {
    TNoValidate nv(oNoValidate);
    if (value->RowCount() > FFixedRows) SetRowCount(value->RowCount());
    if (value->ColCount() > FColCount) SetColCount(value->ColCount());
    const int lastRow = value->RowCount() - 1;
    for (int r = FFixedRows; r <= lastRow; ++r)
      for (int c = 0; c < FColCount; ++c) {
        SetActualCellText(c, r, value->Cells(c, r));
        SetObjects(c, r, value->Objects(c, r));
        if (value->Objects(c, r) != nullptr) value->SetObjects(c, r, nullptr);
      }
    if (OnLeaveEditField)
      for (int r = FFixedRows; r <= lastRow; ++r)
        for (int c = 0; c < FColCount; ++c) OnLeaveEditField(this, c, r);
  }
  value->Clear();
  GridUpdated();
  Modified = false;
  ShowEditorIfEditable();
}

// ---- Grid: painting and focus ----------------------------------------------------------------

void TEditGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  p.fillRect(rect(), isEnabled() ? pal.color(QPalette::Base) : pal.color(QPalette::Window));
  for (int r = 0; r < FRowCount; ++r) {
    if (r >= FFixedRows && r < FTopRow) continue;
    for (int c = 0; c < FColCount; ++c) {
      if (c >= FFixedCols && c < FLeftCol) continue;
      const QRect cr = CellRect(c, r);
      if (!cr.isValid()) continue;
      if (cr.top() > height() || cr.left() > width()) continue;
      const bool fixed = c < FFixedCols || r < FFixedRows;
      const bool selected = !fixed && FSelection.contains(c, r);
      if (fixed)
        p.fillRect(cr, pal.color(QPalette::Button));
      else if (selected && !(c == FCol && r == FRow))
        p.fillRect(cr, pal.color(QPalette::Highlight));
      else
        p.fillRect(cr, pal.color(QPalette::Base));
      Qt::Alignment a = Qt::AlignLeft;
      if (c < static_cast<int>(FColAlign.size())) a = FColAlign[c];
      p.setPen(pal.color(fixed ? QPalette::ButtonText : QPalette::Text));
      p.drawText(cr.adjusted(2, 2, -2, -2), a | Qt::AlignVCenter | Qt::TextSingleLine, ToQ(Cells(c, r)));
      if (OnDrawCell) OnDrawCell(p, c, r, cr);
      p.setPen(pal.color(QPalette::Mid));
      p.drawLine(cr.right() + 1, cr.top(), cr.right() + 1, cr.bottom() + 1);
      p.drawLine(cr.left(), cr.bottom() + 1, cr.right() + 1, cr.bottom() + 1);
      if (FAllowDeactivate && FFixedCols == 1 && !fixed && !RowActive(r)) {
        QPen pen(pal.color(QPalette::Disabled, QPalette::Text));
        pen.setWidth(3);
        p.setPen(pen);
        const int y = cr.center().y();
        p.drawLine(cr.left(), y, cr.right(), y);
      }
    }
  }
}

void TEditGrid::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(e);
}

void TEditGrid::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  UpdateScrollBars();
  if (FEditorShown) EditorPlace();
}

void TEditGrid::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  ShowEditorIfEditable();
  if (FEditor != nullptr && FEditorShown) FEditor->setFocus(Qt::OtherFocusReason);
}

void TEditGrid::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
  QWidget* fw = QApplication::focusWidget();
  if (fw != nullptr && (fw == FEditor || (FEditor != nullptr && fw == FEditor->Opener))) return;
  GridExit();
}

void TEditGrid::GridExit() {
  if (CheckEditorText(true, false)) {
    HideEditor();
    InvalidateEditor();
  }
}

// ---- Grid: keyboard --------------------------------------------------------------------------

void TEditGrid::MoveToNextControl(bool forward) {
  QWidget* w = forward ? nextInFocusChain() : previousInFocusChain();
  while (w != nullptr && w != this &&
         (w == FEditor || (FEditor != nullptr && w == FEditor->Opener) || !(w->focusPolicy() & Qt::TabFocus) ||
          !w->isVisible() || !w->isEnabled()))
    w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
  if (w != nullptr && w != this) w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void TEditGrid::MoveToCell(int c, int r) {
  HideEditor();
  FocusCell(c, r, true);
  InvalidateEditor();
  ShowEditorIfEditable();
}

bool TEditGrid::StepHorizontal(int& c, int& r, int d, bool wrap) {
  for (;;) {
    c += d;
    if (c >= FColCount) {
      if (!wrap) return false;
      c = FFixedCols;
      r += d;
      if (r >= FRowCount) {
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
  if (Key == Qt::Key_Backtab) {
    Key = Qt::Key_Tab;
    Shift |= Qt::ShiftModifier;
  }
  const bool backTab = Key == Qt::Key_Tab && (Shift & Qt::ShiftModifier);
  if ((Key == Qt::Key_Tab || Key == Qt::Key_Left || Key == Qt::Key_Right) && !ctrl && !alt) {
    int c = FCol, r = FRow;
    const int d = (Key == Qt::Key_Left || backTab) ? -1 : 1;
    if (StepHorizontal(c, r, d, Key == Qt::Key_Tab)) MoveToCell(c, r);
    return true;
  }
  if (Key == Qt::Key_End || (Key == Qt::Key_Tab && ctrl && !alt)) {
    MoveToNextControl(!shift);
    return true;
  }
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
    if (FAllowAutoRows || OnClearAll) ConfirmClearAll();
    return true;
  }
  if (Key == Qt::Key_F7) {
    SetContextCell(FCol, FRow, false);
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
    for (int h = 0, r = FTopRow; r < FRowCount && h + RowHeights(r) < height(); ++r, ++page) h += RowHeights(r) + 1;
    page = std::max(1, page - 1);
    const int r = std::clamp(FRow + (Key == Qt::Key_PageDown ? page : -page), FFixedRows, FRowCount - 1);
    if (r != FRow) {
      LastValidCheck = errOK;
      if (SelectCell(FCol, r)) MoveToCell(FCol, r);
    }
    return true;
  }
  return false;
}

bool TEditGrid::event(QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      keyPressEvent(k);
      return true;
    }
  }
  return QWidget::event(e);
}

void TEditGrid::keyPressEvent(QKeyEvent* e) {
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
    ShowEditorIfEditable();
    if (FEditor != nullptr && FEditorShown) {
      FEditor->setFocus(Qt::OtherFocusReason);
      QCoreApplication::sendEvent(FEditor, e);
      return;
    }
  }
  QWidget::keyPressEvent(e);
}

// ---- Grid: context menu and commands ---------------------------------------------------------

bool TEditGrid::Confirm(const UString& Text) {
  return QMessageBox::question(this, QStringLiteral("Eingabetabelle"), ToQ(Text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TEditGrid::ShowKontextMenu(QMenu* menu, const QPoint& globalPos) { menu->exec(globalPos); }

void TEditGrid::contextMenuEvent(QContextMenuEvent* e) {
  PreparePopupShow(e->globalPos());
  e->accept();
}

void TEditGrid::PreparePopupShow(const QPoint& globalPos) {
  const QPoint local = mapFromGlobal(globalPos);
  const TGridCoord cell = MouseCoord(local.x(), local.y());
  const bool isEdit = EditorVisible() && FEditorCell == cell && cell == TGridCoord{FCol, FRow};
  if (!isEdit && !CheckEditorText(true, false)) return;
  SetContextCell(cell.X, cell.Y, isEdit);
  QMenu* menu = obKontextMenu;
  for (QAction* a : menu->actions()) {
    menu->removeAction(a);
    delete a;
  }
  bool anything = false;
  TValidator* v = (AktCol >= 0 && AktCol <= 100) ? GetValidator(AktCol) : nullptr;
  if (oAktIsEdit && v != nullptr) {
    v->GridCellReport(AktCol, AktRow);
    v->AddKontextMenuItems(menu, GetActualCellText(AktCol, AktRow));
    std::function<void(QMenu*)> wire = [&](QMenu* m) {
      for (QAction* a : m->actions()) {
        if (a->menu() != nullptr)
          wire(a->menu());
        else if (!a->isSeparator())
          connect(a, &QAction::triggered, this, [this, a] { Popup(a->data().toInt()); });
      }
    };
    wire(menu);
    anything = !menu->actions().isEmpty();
  }
  if (OnAddKontextMenu) {
    menu->addSeparator();
    OnAddKontextMenu(this, menu, gkmtFirst);
    menu->addSeparator();
    anything = true;
  }
  auto group = [&] {
    if (anything) menu->addSeparator();
    anything = true;
  };
  const bool oneFixed = FFixedCols == 1;
  const bool dataRow = AktRow >= FFixedRows && AktRow < FRowCount;
  if (FAllowDeactivate) {
    group();
    QAction* a = menu->addAction(QStringLiteral("&Aktiv"));
    a->setObjectName("PUIAktiv");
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
  if (oAktIsEdit && (v == nullptr || v->GetContextTextTools())) {
    group();
    QMenu* target = menu;
    if (FAllowDeactivate || FAllowAutoRows) {
      target = menu->addMenu(QStringLiteral("Eingabefeld"));
      target->menuAction()->setObjectName("PUIEdit");
    }
    TValidator* ev = FEditor->FValidator;
    const bool notEmpty = !FEditor->text().isEmpty();
    const bool clearEnabled = (notEmpty && !FEditor->isReadOnly()) || (notEmpty && v != nullptr && v->oAllowClearAll());
    AddTextToolItems(target, FEditor, clearEnabled, ev != nullptr && ev->oAllowClearAll());
  }
  if (FAllowAutoRows) {
    group();
    QAction* a = menu->addAction(QString::fromUtf8("Zeile davor einfügen"));
    a->setObjectName("PUIInsertBefore");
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
  if (OnAddKontextMenu) {
    if (anything) menu->addSeparator();
    OnAddKontextMenu(this, menu, gkmtLast);
  }
  ShowKontextMenu(menu, globalPos);
  RemoveMenuShortcuts(menu);
}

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
      HideEditor();
      {
        TNoValidate nv(oNoValidate);
        SelectFirstCell();
        for (int r = FRowCount - 1; r >= FFixedRows; --r) {
          if (RowActive(r)) continue;
          if (FRowCount - FFixedRows > 1) {
            DeleteRow(r);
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
      const int ctx = std::max(AktRow, FFixedRows);
      SetRowCount(FRowCount + 1);
      for (int c = 0; c < FColCount; ++c)
        if (CellPtr(c, FRowCount - 1) != nullptr) CellAt(c, FRowCount - 1) = TCell{};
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
    const int distance = AktRow - FTopRow;
    HideEditor();
    int ctx = AktRow;
    {
      TNoValidate nv(oNoValidate);
      if (FRowCount - FFixedRows == 1) {
        for (int c = FFixedCols; c < FColCount; ++c)
          if (CellPtr(c, ctx) != nullptr) CellAt(c, ctx).Text.clear();
        SelectFirstCell();
        for (int r = 1; r < FRowCount; ++r) SetRowActive(r, true);
      } else {
        DeleteRow(ctx);
        ctx = std::clamp(ctx, FFixedRows, FRowCount - 1);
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
  SetContextCell(FCol, FRow, true);
  TValidator* v = GetValidator(FCol);
  if (v != nullptr) Popup(v->GetOpenerTagWithState(shift));
}

void TEditGrid::Popup(int PopupTag) {
  if (!oAktIsEdit || AktRow < 0 || AktCol < 0 || AktCol > 100) return;
  TValidator* v = GetValidator(AktCol);
  if (v == nullptr) return;
  v->SetoInPopup(true);
  if (!CheckEditorText(true, false)) {
    v->SetoInPopup(false);
    return;
  }
  HideEditor();
  const QRect cr = CellRect(AktCol, AktRow);
  const QRect EditPos(mapToGlobal(cr.topLeft()), cr.size());
  UString Text = Cells(AktCol, AktRow);
  v->GridCellReport(AktCol, AktRow);
  ShowEditorIfEditable();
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
  if (v->oNoAction()) return;
  if (FEditor != nullptr) FEditor->setToolTip(ToQ(v->GetHint()));
  v->SetoInPopup(false);
  ResetContext();
}

// ---- Grid: sorting ---------------------------------------------------------------------------

void TEditGrid::SetAllowSortSingleClick(bool v) {
  FAllowSortSingleClick = v;
  if (v) Options[goFixedRowClick] = true;
}

int TEditGrid::CompareRows(int A, int B) {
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
  std::swap(FData[A], FData[B]);
}

void TEditGrid::QuickSort(int L, int R) {
  int first = L;
  for (;;) {
    int i = first, j = R;
    const int mid = (first + R) / 2;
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
    if (j > first) QuickSort(first, j);
    if (i >= R) break;
    first = i;
  }
}

void TEditGrid::Sort(int Column, bool oAscend) {
  if (Column < FFixedCols || Column >= FColCount) return;
  SortColumn = Column;
  oAscending = oAscend;
  HideEditor();
  if (OnSortBegin) OnSortBegin(this);
  if (FRowCount - FFixedRows >= 2) {
    TNoValidate nv(oNoValidate);
    QuickSort(FFixedRows, FRowCount - 1);
  }
  if (OnSortEnd) OnSortEnd(this);
  InvalidateEditor();
  ShowEditorIfEditable();
  GridUpdated();
}

// ---- Grid: mouse -----------------------------------------------------------------------------

int TEditGrid::SizingBoundaryAt(const QPoint& p, bool& isCol) const {
  const TGridCoord c = MouseCoord(p.x(), p.y());
  if (c.X < 0 || c.Y < 0) return -1;
  if (Options[goColSizing] && c.Y < FFixedRows) {
    const QRect r = CellRect(c.X, c.Y);
    isCol = true;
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
  if (e->button() == Qt::LeftButton && !(Options[goRangeSelect] && !Options[goEditing]) && !BlockStartDrag) {
    if (EditorVisible() && cell == TGridCoord{FCol, FRow}) {
      DragField = true;
      DragCell = cell;
    }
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
  if (e->button() == Qt::LeftButton && FAllowDeactivate && FFixedCols == 1 && cell.X == 0 && cell.Y >= FFixedRows) {
    const bool active = !RowActive(cell.Y);
    SetRowActive(cell.Y, active);
    if (OnActiveStateChanged) OnActiveStateChanged(this, cell.Y, active);
    return;
  }
  if (e->button() == Qt::LeftButton && FAllowSort && !FAllowSortSingleClick && cell.Y >= 0 && cell.Y < FFixedRows &&
      cell.X >= FFixedCols) {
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
      if (FEditor != nullptr)
        QMetaObject::invokeMethod(this, [this, dc] { if (FEditor != nullptr) FEditor->StartDragFor(dc.X, dc.Y); },
                                  Qt::QueuedConnection);
    }
  }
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
    if (isCol && OnColResizing) OnColResizing(this, true, idx, size, size, can);
    if (!isCol && OnRowResizing) OnRowResizing(this, true, idx, size, size, can);
  }
  QWidget::mouseReleaseEvent(e);
  iLastColSizing = iLastRowSizing = iLastSizingPos = iLastSizingOfs = -1;
  if (wasSizing) return;
  const QPoint p = e->position().toPoint();
  const TGridCoord cell = MouseCoord(p.x(), p.y());
  if (e->button() == Qt::LeftButton && FAllowSort && FAllowSortSingleClick && cell.Y >= 0 && cell.Y < FFixedRows &&
      cell.X >= FFixedCols)
    Sort(cell.X, cell.X == SortColumn ? !oAscending : true);
}

void TEditGrid::wheelEvent(QWheelEvent* e) {
  const int d = e->angleDelta().y() < 0 ? 1 : -1;
  if (FCol < 0 || FRow < 0) {
    SetTopRow(FTopRow + d);
    e->accept();
    return;
  }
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
    if (LastValidCheck == errKeepFocus || LastValidCheck == errKeepFocusSilent) break;
  }
  e->ignore();
}

// ---- Grid: drag and drop ---------------------------------------------------------------------

void TEditGrid::StartRowDrag() {
  auto* obj = new TGridDragObject(this, DragIndex);
  obj->Execute(this);
}

bool TEditGrid::DragOverObject(TFormatDragObject* obj, const QPoint& pos) {
  if (obj == nullptr) return false;
  if (auto* g = dynamic_cast<TGridDragObject*>(obj)) {
    return g->Grid != nullptr && g->SendFrom != this &&
           !TFormatDragObject::FindMatchFormat(g->DragBinaryFormats, DragGridName).empty();
  }
  const TGridCoord cell = MouseCoord(pos.x(), pos.y());
  if (cell.X < FFixedCols || cell.Y < FFixedRows) return false;
  {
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
  if (!DragOverObject(obj, pos)) return;
  if (auto* g = dynamic_cast<TGridDragObject*>(obj))
    RowDrop(g, pos);
  else
    CellDrop(obj, pos);
}

void TEditGrid::RowDrop(TGridDragObject* obj, const QPoint& pos) {
  TEditGrid* src = obj->Grid;
  if (src == nullptr || src->ColCount() < 1) return;
  int first = obj->Row, last = obj->Row;
  if (obj->Row < 0) {
    first = src->FixedRows();
    last = src->RowCount() - 1;
  }
  first = std::max(first, src->FixedRows());
  last = std::min(last, src->RowCount() - 1);
  if (last < first) return;
  const TGridCoord cell = MouseCoord(pos.x(), pos.y());
  int T = cell.Y < 0 ? FRowCount : cell.Y;
  T = std::max(T, FFixedRows);
  if (!FAllowAutoRows) {
    const int room = FRowCount - T;
    if (room <= 0) return;
    last = std::min(last, first + room - 1);
  }
  // Columns by their header texts (row 0).
  std::vector<std::pair<int, int>> cols;
  for (int sc = 1; sc < src->ColCount() && static_cast<int>(cols.size()) < 100; ++sc)
    for (int tc = 1; tc < FColCount; ++tc)
      if (Cells(tc, 0) == src->Cells(sc, 0)) {
        cols.emplace_back(sc, tc);
        break;
      }
  HideEditor();
  {
    TNoValidate nv(oNoValidate);
    int next = T + (last - first);
    for (int sr = last; sr >= first; --sr) {
      int tr;
      if (FAllowAutoRows) {
        SetRowCount(FRowCount + 1);
        for (int c = 0; c < FColCount; ++c)
          if (CellPtr(c, FRowCount - 1) != nullptr) CellAt(c, FRowCount - 1) = TCell{};
        MoveRow(FRowCount - 1, std::min(T, FRowCount - 1));
        tr = std::min(T, FRowCount - 1);
      } else {
        tr = next--;
      }
      if (FFixedCols == 1) SetObjects(0, tr, src->RowActive(sr) ? nullptr : InactiveRowMark());
      for (auto [sc, tc] : cols) SetCells(tc, tr, src->GetActualCellText(sc, sr));
      if (OnAfterRowDrop) OnAfterRowDrop(this, tr, obj);
    }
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
    const UString bin = TFormatDragObject::FindMatchFormat(obj->DragBinaryFormats, v->GetDropBinaryFormats());
    if (!bin.empty()) {
      HideEditor();
      UString Text = obj->Text;
      v->BeforeDragDropUpdate(nullptr, Text);
      v->GridCellReport(cell.X, cell.Y);
      v->TransferBinaryData(bin, obj->BinaryData, Text);
      SetCells(cell.X, cell.Y, Text);
      v->FieldUpdated(FEditor, Text);
      SetCells(cell.X, cell.Y, Text);
      Modified = true;
      InvalidateEditor();
      {
        TNoValidate nv(oNoValidate);
        FocusCell(cell.X, cell.Y, true);
      }
      ShowEditorIfEditable();
      if (OnAfterCellDrop) OnAfterCellDrop(this, cell.X, cell.Y);
      setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  if (TFormatDragObject::FindMatchFormat(obj->DragFormats, v != nullptr ? v->GetDropFormats() : UString(u"TEXT")).empty())
    return;
  if (v != nullptr) {
    HideEditor();
    UString Text = obj->Text;
    v->BeforeDragDropUpdate(nullptr, Text);
    v->GridCellReport(cell.X, cell.Y);
    v->FieldUpdated(FEditor, Text);
    SetActualCellText(cell.X, cell.Y, Text);
    v->AfterDragDrop(nullptr, Text);
    InvalidateEditor();
    ShowEditorIfEditable();
  } else {
    SetCells(cell.X, cell.Y, obj->Text);
    if (FEditorCell == cell) InvalidateEditor();
  }
  Modified = true;
  if (OnAfterCellDrop) OnAfterCellDrop(this, cell.X, cell.Y);
  setFocus(Qt::OtherFocusReason);
}

void TEditGrid::dragEnterEvent(QDragEnterEvent* e) {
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
  if (!DragOverObject(obj, e->position().toPoint())) {
    e->ignore();
    return;
  }
  DragDropObject(obj, e->position().toPoint());
  e->acceptProposedAction();
}
