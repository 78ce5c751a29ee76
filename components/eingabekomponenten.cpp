/*
 * Provides a validated single-line edit and its helpers: a drag object that carries text and
 * optional binary data between edits of this process, a validator base bound to one user widget,
 * an opener button placed beside an edit, and shared context-menu routines. The edit routes typed
 * characters, text changes, focus entry and exit, function keys, mouse clicks and drops through
 * its TValidator, which may rewrite the text, refuse it or keep the focus. Validator menu items
 * carry integer tags in their action data, and KontextMenuVerbinden connects each one to a Popup
 * call. A drag's mime data holds only a marker; the receiver reaches the object through a global
 * pointer set while Execute runs.
 */
#include "components/eingabekomponenten.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPolygon>

#include "base/forms/qvtscaledform.h"
#include "components/editgrid.h"
#include "platform/gui/qtext.h"

// Submenus are walked recursively and separators are skipped; each action's tag is its data
// converted with toInt, which gives 0 when the action has no data.
void KontextMenuVerbinden(QMenu* Menu, QObject* Context, const std::function<void(int)>& OnTag) {
  for (QAction* a : Menu->actions()) {
    if (a->menu() != nullptr)
      KontextMenuVerbinden(a->menu(), Context, OnTag);
    else if (!a->isSeparator())
      QObject::connect(a, &QAction::triggered, Context, [OnTag, a] { OnTag(a->data().toInt()); });
  }
}

// Drags without the marker format reach the callback as a null object, so the callback must handle
// null.
void DragEntscheiden(QDragMoveEvent* Event, const std::function<bool(TFormatDragObject*)>& Annehmen) {
  if (Annehmen(TFormatDragObject::FromMimeData(Event->mimeData())))
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void DropAusfuehren(QDropEvent* Event, const std::function<bool(TFormatDragObject*)>& Annehmen,
                    const std::function<void(TFormatDragObject*)>& Ablegen) {
  TFormatDragObject* obj = TFormatDragObject::FromMimeData(Event->mimeData());
  if (!Annehmen(obj)) {
    Event->ignore();
    return;
  }
  Ablegen(obj);
  Event->acceptProposedAction();
}

QColor ColorToQColor(TColor color) {
  // TColor keeps red in the lowest byte, then green, then blue; for example 0x0000FF gives red
  // 255, green 0, blue 0.
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// ---- Drag object -----------------------------------------------------------------------------

namespace {

// The payload "1" is only a marker; the real object is gCurrentDrag, which is set only while
// Execute runs.
const char kDragMime[] = "application/x-qvt-formatdragobject";
TFormatDragObject* gCurrentDrag = nullptr;

// Only ASCII A to Z are folded; other letters compare exactly.
char16_t LowerAZ(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Compares like a length-limited, case-insensitive compare of terminated texts: both
// must agree over the first len characters, and end at the same place within them.
bool SameOver(const UString& a, const UString& b, size_t len) {
  // Example: len 3 with "abc" and "ABCD" gives la 3, lb 3 and a match; "ab" and "abc" with len 3
  // give la 2, lb 3 and no match.
  const size_t la = std::min(len, a.size());
  const size_t lb = std::min(len, b.size());
  if (la != lb) return false;
  for (size_t i = 0; i < la; ++i)
    if (LowerAZ(a[i]) != LowerAZ(b[i])) return false;
  return true;
}

}  // namespace

// Names are split at spaces outside double quotes, the quotes are dropped and empty names skipped;
// `a "b c"  d` gives a, b c, d.
std::vector<UString> SplitFormatList(const UString& list) {
  std::vector<UString> names;
  UString cur;
  bool quoted = false;
  for (char16_t c : list) {
    if (c == u'"') {
      quoted = !quoted;
    } else if (c == u' ' && !quoted) {
      if (!cur.empty()) names.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) names.push_back(cur);
  return names;
}

TFormatDragObject::TFormatDragObject(const UString& ADragFormats, const UString& AText)
    : DragFormats(ADragFormats), Text(AText) {}

// The text formats stay empty, so only binary formats can match this object.
TFormatDragObject* TFormatDragObject::CreateBinary(const UString& ADragBinaryFormats, void* ABinaryData) {
  auto* o = new TFormatDragObject(UString(), UString());
  o->DragBinaryFormats = ADragBinaryFormats;
  o->BinaryData = ABinaryData;
  return o;
}

// The first match wins, with drop names taken in order. A star makes a name a prefix pattern that
// is compared up to the star; two stars never match, and without a star 255 characters are
// compared. The name without a star is returned, empty when nothing matches. Example: drop "Art*"
// with drag "artikel" compares 3 characters and returns "artikel".
UString TFormatDragObject::FindMatchFormat(const UString& Drag, const UString& Drop) {
  const std::vector<UString> drags = SplitFormatList(Drag);
  for (const UString& drop : SplitFormatList(Drop)) {
    const size_t dropStar = drop.find(u'*');
    for (const UString& drag : drags) {
      const size_t dragStar = drag.find(u'*');
      if (dropStar != UString::npos && dragStar != UString::npos) continue;
      size_t len = 255;
      if (dropStar != UString::npos) len = dropStar;
      if (dragStar != UString::npos) len = std::min(len, dragStar);
      if (SameOver(drop, drag, len)) return dropStar == UString::npos ? drop : drag;
    }
  }
  return {};
}

void TFormatDragObject::Execute(QWidget* source) {
  auto* drag = new QDrag(source);
  auto* mime = new QMimeData;
  mime->setData(kDragMime, QByteArray("1"));
  // Plain text is also offered so other targets can take the text.
  mime->setText(ToQ(Text));
  drag->setMimeData(mime);
  gCurrentDrag = this;
  // exec blocks until the drop ends; during that time FromMimeData can return this object to drop
  // handlers in the same process.
  drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
  // The toolkit has finished the drag; the drag object goes away with it.
  gCurrentDrag = nullptr;
  // The object deletes itself, so it must be created with new and must not be used after Execute.
  delete this;
}

TFormatDragObject* TFormatDragObject::FromMimeData(const QMimeData* data) {
  if (data == nullptr || !data->hasFormat(kDragMime)) return nullptr;
  return gCurrentDrag;
}

// ---- Validator -----------------------------------------------------------------------------

TValidator::TValidator(QObject* AOwner) : QObject(AOwner) { ValidatorOptions[voContextTextTools] = true; }

// A widget is accepted only when none is attached or it is the same one; with a different widget
// attached, any call detaches it and ends with none, so switching takes two calls.
void TValidator::SetNutzer(QWidget* value) {
  if (FNutzer.isNull() || FNutzer.data() == value) {
    FNutzer = value;
    if (value != nullptr) NutzerAttached();
    return;
  }
  NutzerDetached();
  FNutzer = nullptr;
}

void TValidator::SetMaxLength(int Value) {
  FMaxLength = Value;
  SyncEdit();
}

// The three phases exclude each other: setting one clears all three first, and clearing one leaves
// the others untouched.
void TValidator::SetPhase(TValidatorOption o, bool v) {
  if (v) {
    ValidatorOptions[voBeforeEditing] = false;
    ValidatorOptions[voEditing] = false;
    ValidatorOptions[voAfterEditing] = false;
  }
  ValidatorOptions[o] = v;
}

QWidget* TValidator::GetNutzerParentForm() { return FNutzer.isNull() ? nullptr : FNutzer->window(); }

// The call goes to whichever of the two known widget types uses this validator; other user widgets
// are ignored.
void TValidator::SyncEdit() {
  if (FNutzer.isNull()) return;
  if (auto* edit = dynamic_cast<TValidatorEdit*>(FNutzer.data())) {
    edit->SyncEdit();
  } else if (auto* grid = dynamic_cast<TEditGrid*>(FNutzer.data())) {
    grid->SyncEdit();
  }
}

// ---- Opener button ---------------------------------------------------------------------------

TOpenerButton::TOpenerButton(QWidget* parent) : QWidget(parent) {
  // The size and the gap to the control are scaled to the screen's DPI.
  iOffsetToControl = ScaleByScreenDPI(3);
  resize(ScaleByScreenDPI(21), ScaleByScreenDPI(21));
  setFocusPolicy(Qt::NoFocus);
  AlignToAssociate();
}

// The edit's link is cleared only if it still points to this button.
TOpenerButton::~TOpenerButton() {
  if (auto* e = dynamic_cast<TValidatorEdit*>(FAssociate.data()))
    if (e->OpenerButton() == this) e->SetOpenerButton(nullptr);
}

void TOpenerButton::SetAssociate(QWidget* value) {
  if (FAssociate.data() == value) return;
  // A previous edit stops pointing to this button before the new one is set.
  if (auto* e = dynamic_cast<TValidatorEdit*>(FAssociate.data()))
    if (e->OpenerButton() == this) e->SetOpenerButton(nullptr);
  FAssociate = value;
  AlignToAssociate();
}

void TOpenerButton::SetAlignButton(TAlignButton value) {
  if (FAlignButton == value) return;
  FAlignButton = value;
  AlignToAssociate();
}

void TOpenerButton::SetApperance(TOpenerApperance value) {
  if (FApperance == value) return;
  FApperance = value;
  if (isVisible()) update();
}

void TOpenerButton::SetobImageList(TOpenerImageList* list) {
  if (FImageList == list) return;
  FImageList = list;
  iImageIndex = iImageIndexDisabled = iImageIndexDown = -1;
  update();
}

void TOpenerButton::SetEnabledState(bool value) {
  if (isEnabled() != value) setEnabled(value);
}

// The button is square, either iExternSize or the associate's height, and vertically centred
// beside it. Example: associate at x 10, width 100, height 21, offset 3, abRight: left is 113, top
// equals the associate's top.
void TOpenerButton::AlignToAssociate() {
  if (!FAssociate.isNull()) {
    const QRect a = FAssociate->geometry();
    const int h = iExternSize > 0 ? iExternSize : a.height();
    const int w = iExternSize > 0 ? iExternSize : h;
    const int left = FAlignButton == abRight ? a.x() + a.width() + iOffsetToControl : a.x() - w - iOffsetToControl;
    const int top = a.y() + (a.height() - h) / 2;
    setGeometry(left, top, w, h);
    // Aligning also registers the button with an associated edit.
    if (auto* e = dynamic_cast<TValidatorEdit*>(FAssociate.data())) e->SetOpenerButton(this);
  } else if (iExternSize > 0) {
    resize(iExternSize, iExternSize);
  } else {
    resize(height(), height());
  }
  update();
}

void TOpenerButton::Open() {
  // OnOpener takes precedence; otherwise the validator's tag for the held modifiers is used, and a
  // negative tag opens nothing.
  if (OnOpener) {
    OnOpener(this, FAssociate.data(), LastShiftState);
  } else if (auto* e = dynamic_cast<TValidatorEdit*>(FAssociate.data())) {
    if (TValidator* v = e->Validator()) {
      const int tag = v->GetOpenerTagWithState(LastShiftState);
      Tag = tag;
      if (tag >= 0) e->Popup(tag);
    }
  }
  // The modifiers are cleared so the next open does not reuse them.
  LastShiftState = {};
}

void TOpenerButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(e);
    return;
  }
  Drag = true;
  Down = true;
  update();
  // The opaDown style opens at the press; other styles open at a release inside the button.
  if (FApperance == opaDown) {
    // Opens on the press.
    Drag = false;
    Down = false;
    update();
    LastShiftState = e->modifiers();
    Open();
  }
}

void TOpenerButton::mouseMoveEvent(QMouseEvent* e) {
  if (!Drag) {
    QWidget::mouseMoveEvent(e);
    return;
  }
  const QPoint p = e->position().toPoint();
  // The edges at width and height count as inside.
  const bool inside = p.x() >= 0 && p.y() >= 0 && p.x() <= width() && p.y() <= height();
  if (inside != Down) {
    Down = inside;
    update();
  }
}

void TOpenerButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !Drag) {
    QWidget::mouseReleaseEvent(e);
    return;
  }
  Drag = false;
  Down = false;
  update();
  const QPoint p = e->position().toPoint();
  if (p.x() >= 0 && p.y() >= 0 && p.x() <= width() && p.y() <= height()) {
    LastShiftState = e->modifiers();
    Open();
  }
}

void TOpenerButton::keyPressEvent(QKeyEvent* e) {
  // Every key press that reaches the button opens it after the base handler has run.
  QWidget::keyPressEvent(e);
  LastShiftState = e->modifiers();
  Open();
}

void TOpenerButton::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(e);
}

void TOpenerButton::DrawMiniDialog(QPainter& p, bool link) {
  const bool en = isEnabled();
  const bool pressed = Down && en;
  const QColor shadow = palette().color(QPalette::Dark);
  const QColor line = en ? QColor(Qt::black) : shadow;
  // The icon is 12 px high and at most 14 px wide, centred, and moves one pixel down-right while
  // pressed; the shadow is drawn only when enabled and not pressed.
  const int w = std::min(width() - 6, 14);
  const int h = 12;
  int x = (width() - w) / 2;
  int y = (height() - h) / 2;
  if (pressed) {
    ++x;
    ++y;
  }
  p.fillRect(x, y, w, h, Qt::white);
  p.setPen(line);
  p.drawRect(x, y, w - 1, h - 1);
  p.setPen(en ? QColor(0, 0, 200) : shadow);
  p.drawLine(x + 1, y + 1, x + w - 2, y + 1);
  p.drawLine(x + 1, y + 2, x + w - 2, y + 2);
  if (link) {
    p.setPen(en ? QColor(0, 160, 0) : shadow);
    const int my = y + 7;
    p.drawLine(x + 3, my, x + w - 4, my);
    p.drawLine(x + w - 6, my - 2, x + w - 4, my);
    p.drawLine(x + w - 6, my + 2, x + w - 4, my);
  } else {
    p.setPen(line);
    p.drawLine(x + 2, y + 5, x + 4, y + 5);
    p.drawLine(x + 2, y + 7, x + 4, y + 7);
    p.fillRect(x + 6, y + 4, w - 8, 2, Qt::white);
    p.drawLine(x + 6, y + 5, x + w - 3, y + 5);
    p.drawLine(x + 6, y + 7, x + w - 3, y + 7);
    p.drawLine(x + w - 8, y + 9, x + w - 6, y + 9);
    p.drawLine(x + w - 4, y + 9, x + w - 2, y + 9);
  }
  if (en && !pressed) {
    p.setPen(shadow);
    p.drawLine(x + w, y + 1, x + w, y + h);
    p.drawLine(x + 1, y + h, x + w, y + h);
  }
}

void TOpenerButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool en = isEnabled();
  if (FImageList != nullptr) {
    // The down or disabled image is used when one is set; an index outside the list falls back to
    // the drawn icon.
    int idx = iImageIndex;
    if (Down && en && iImageIndexDown >= 0)
      idx = iImageIndexDown;
    else if (!en && iImageIndexDisabled >= 0)
      idx = iImageIndexDisabled;
    if (idx >= 0 && idx < FImageList->size()) {
      p.fillRect(rect(), palette().color(QPalette::Button));
      p.setPen(palette().color(QPalette::Dark));
      p.drawRect(0, 0, width() - 1, height() - 1);
      const QPixmap& pm = (*FImageList)[idx];
      p.drawPixmap((width() - pm.width()) / 2, (height() - pm.height()) / 2, pm);
      return;
    }
  }
  p.fillRect(rect(), palette().color(QPalette::Button));
  switch (FApperance) {
    case opaDialog:
      DrawMiniDialog(p, false);
      break;
    case opaDialogLink:
      DrawMiniDialog(p, true);
      break;
    case opaDown: {
      const int w = width(), h = height();
      const bool pressed = Down && en;
      p.setPen(pressed ? palette().color(QPalette::Dark) : QColor(Qt::white));
      p.drawLine(0, 0, w - 1, 0);
      p.drawLine(0, 0, 0, h - 1);
      p.setPen(pressed ? QColor(Qt::white) : QColor(Qt::black));
      p.drawLine(0, h - 1, w - 1, h - 1);
      p.drawLine(w - 1, 0, w - 1, h - 1);
      // The triangle's height follows the width: width 21 gives (21 - 10) / 2 + 1 = 6 rows, each
      // one pixel narrower per side, so the top row is 11 px wide and the apex points down.
      const int rows = (w - 10) / 2 + 1;
      auto tri = [&](int dx, QColor c) {
        p.setPen(c);
        const int top = (h - rows) / 2 + dx;
        const int cx = w / 2 + dx;
        for (int r = 0; r < rows; ++r) p.drawLine(cx - (rows - 1 - r), top + r, cx + (rows - 1 - r), top + r);
      };
      if (en) {
        tri(0, palette().color(QPalette::WindowText));
      } else {
        tri(1, Qt::white);
        tri(0, palette().color(QPalette::Dark));
      }
      break;
    }
  }
}

// ---- Text tools ------------------------------------------------------------------------------

void AddTextToolItems(QMenu* menu, QLineEdit* edit, bool clearEnabled, bool clearAll) {
  const bool ro = edit->isReadOnly();
  const bool sel = edit->hasSelectedText();
  auto add = [&](const char* name, const QString& caption, bool enabled, auto fn) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    a->setEnabled(enabled);
    // The edit is the connection context, so each connection ends when the edit is destroyed.
    QObject::connect(a, &QAction::triggered, edit, fn);
    return a;
  };
  add("PUIEUndo", QString::fromUtf8("&Rückgängig"), edit->isUndoAvailable(), [edit] { edit->undo(); });
  menu->addSeparator();
  add("PUIECut", QString::fromUtf8("&Ausschneiden"), sel && !ro, [edit] { edit->cut(); });
  add("PUIECopy", QString::fromUtf8("&Kopieren"), sel, [edit] { edit->copy(); });
  const QClipboard* cb = QGuiApplication::clipboard();
  // Paste is enabled only when the clipboard holds text.
  const bool clipText = cb != nullptr && cb->mimeData() != nullptr && cb->mimeData()->hasText();
  add("PUIEPaste", QString::fromUtf8("&Einfügen"), clipText && !ro, [edit] { edit->paste(); });
  QAction* clr = add("PUIEClear", QString::fromUtf8("&Löschen"), clearEnabled, [edit, clearAll] {
    // With clearAll the whole text is emptied; otherwise del() removes the selection or the
    // character after the cursor.
    if (clearAll)
      edit->clear();
    else
      edit->del();
  });
  // The Delete key is only shown in the menu; callers clear the shortcut once the menu closes.
  clr->setShortcut(QKeySequence(Qt::Key_Delete));
  menu->addSeparator();
  add("PUIEMark", QString::fromUtf8("Alles &markieren"), !edit->text().isEmpty(), [edit] { edit->selectAll(); });
}

void RemoveMenuShortcuts(QMenu* menu) {
  for (QAction* a : menu->actions()) a->setShortcut(QKeySequence());
}

// ---- Validated edit --------------------------------------------------------------------------

TValidatorEdit::TValidatorEdit(QWidget* parent) : QLineEdit(parent) {
  // The toolkit's own text dragging is off; dragging starts in mouseMoveEvent through
  // StartDragNow.
  setDragEnabled(false);
  setAcceptDrops(true);
  connect(this, &QLineEdit::textChanged, this, [this] { TextChanged(); });
  InitControl();
}

TValidatorEdit::~TValidatorEdit() {
  if (FOpenerButton != nullptr && FOpenerButton->Associate() == this) FOpenerButton->SetAssociate(nullptr);
  // The validator is deleted here only when the edit owns it through FreeValidator.
  if (FValidator != nullptr) {
    FValidator->SetNutzer(nullptr);
    if (FreeValidator) delete FValidator.data();
  }
}

void TValidatorEdit::InitControl() {
  // The edit shows its own context menu (ContextMenuRequest); the default one is suppressed.
  if (obKontextMenu == nullptr) obKontextMenu = new QMenu(this);
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

void TValidatorEdit::SetValidator(TValidator* value) {
  if (FValidator != nullptr) {
    FValidator->SetNutzer(nullptr);
    // An owned old validator is deleted unless the same one is being set again.
    if (FreeValidator && FValidator != value) delete FValidator.data();
  }
  FValidator = value;
  if (value == nullptr) return;
  setReadOnly(value->oReadOnly());
  ApplyColors();
  // The first call detaches any widget the validator serves, since SetNutzer will not switch
  // directly.
  value->SetNutzer(nullptr);
  value->SetNutzer(this);
  // A maximum length of 0 or less means 32767.
  setMaxLength(value->GetMaxLength() > 0 ? value->GetMaxLength() : 32767);
  setToolTip(ToQ(value->GetHint()));
  OpenerRefresh(false);
}

void TValidatorEdit::ApplyColors() {
  QPalette pal = palette();
  const QPalette def = QApplication::palette(this);
  // The custom background applies only while enabled and set; otherwise the application palette's
  // Base colour is restored, for both the active and the inactive group.
  if (isEnabled() && FValidator != nullptr && FValidator->CustomBackgroundColor() != clNone)
    pal.setColor(QPalette::Active, QPalette::Base, ColorToQColor(FValidator->CustomBackgroundColor())),
        pal.setColor(QPalette::Inactive, QPalette::Base, ColorToQColor(FValidator->CustomBackgroundColor()));
  else
    pal.setColor(QPalette::Active, QPalette::Base, def.color(QPalette::Active, QPalette::Base)),
        pal.setColor(QPalette::Inactive, QPalette::Base, def.color(QPalette::Inactive, QPalette::Base));
  setPalette(pal);
}

void TValidatorEdit::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) ApplyColors();
  QLineEdit::changeEvent(e);
}

void TValidatorEdit::OpenerRefresh(bool withEnabled) {
  if (FOpenerButton == nullptr || FValidator == nullptr) return;
  FOpenerButton->SetApperance(FValidator->GetOpenerApperance());
  FOpenerButton->sImageName = FValidator->GetOpenerImageName();
  FOpenerButton->sHint = FValidator->GetOpenerHint();
  FOpenerButton->setToolTip(ToQ(FOpenerButton->sHint));
  // SetValidator passes false, so the enabled state is asked for only on later refreshes.
  if (withEnabled) FOpenerButton->SetEnabledState(FValidator->GetOpenerEnabled(FromQ(text())));
  FValidator->SetupOpenerImageList(FOpenerButton);
}

void TValidatorEdit::SyncEdit() {
  if (FValidator == nullptr) return;
  setMaxLength(FValidator->GetMaxLength() > 0 ? FValidator->GetMaxLength() : 32767);
  setToolTip(ToQ(FValidator->GetHint()));
  ApplyColors();
  OpenerRefresh(true);
}

void TValidatorEdit::SetTextKeepModified(const UString& t) {
  // Setting text programmatically does not count as a user change.
  const bool m = isModified();
  setText(ToQ(t));
  setModified(m);
}

void TValidatorEdit::TextChanged() {
  // FInChange stops reentry, because the setText calls below fire textChanged again.
  if (FInChange || FValidator == nullptr) return;
  FInChange = true;
  UString Text = FromQ(text());
  int CurPos = cursorPosition();
  // The validator may rewrite Text and CurPos; accepted text becomes LastText, the state restored
  // after a refusal.
  if (FValidator->IsValidChange(this, Text, CurPos)) {
    if (FromQ(text()) != Text) setText(ToQ(Text));
    setModified(true);
    setCursorPosition(CurPos);
    LastText = Text;
  } else {
    // If the validator left the cursor alone, it moves back one to undo the typed character's
    // advance: typing the fourth character leaves it at 4, and a refusal puts it at 3.
    if (cursorPosition() == CurPos) --CurPos;
    const bool m = isModified();
    setText(ToQ(LastText));
    setModified(m);
    setCursorPosition(std::max(0, CurPos));
  }
  FInChange = false;
  if (FValidator == nullptr) return;
  if (FOpenerButton != nullptr) FOpenerButton->SetEnabledState(FValidator->GetOpenerEnabled(FromQ(text())));
  setToolTip(ToQ(FValidator->GetHint()));
}

void TValidatorEdit::DoEnter() {
  if (FValidator != nullptr) FValidator->BeforeEnter(this, FromQ(text()));
  EnterAfterToolkit();
}

void TValidatorEdit::EnterAfterToolkit() {
  // The entered text is the baseline for later refusals, and the modified flag starts cleared.
  LastText = FromQ(text());
  setModified(false);
  if (FValidator != nullptr) {
    FValidator->Reset(this);
    setMaxLength(FValidator->GetMaxLength() > 0 ? FValidator->GetMaxLength() : 32767);
    setToolTip(ToQ(FValidator->GetHint()));
    if (FOpenerButton != nullptr) OpenerRefresh(true);
  }
}

void TValidatorEdit::DoExit() {
  // Validation runs only for modified or empty text.
  if (FValidator != nullptr && (isModified() || text().isEmpty())) {
    UString Text = FromQ(text());
    const TValidErrorProcess verdict = FValidator->IsValid(this, Text);
    // The focus is taken back with FInExit set, so focusInEvent does not count it as a new entry.
    if (verdict == errKeepFocus || verdict == errKeepFocusSilent) {
      const int pos = cursorPosition();
      QWidget* form = QApplication::activeWindow();
      if (verdict == errKeepFocusSilent) setText(ToQ(Text));
      FInExit = true;
      setFocus(Qt::OtherFocusReason);
      FInExit = false;
      setCursorPosition(pos);
      LastText.clear();
      // errKeepFocus leaves the edit modified so the next exit validates again; the silent variant
      // writes the validator's text and reactivates the window that was active before.
      setModified(verdict == errKeepFocus);
      if (verdict == errKeepFocusSilent && form != nullptr) form->activateWindow();
      return;
    }
    // errSetText writes the validator's corrected text and reports it back through AfterSetText.
    if (verdict == errSetText) {
      setText(ToQ(Text));
      FValidator->AfterSetText(this, Text);
    }
    if (FValidator != nullptr) setToolTip(ToQ(FValidator->GetHint()));
  }
  if (FValidator != nullptr && FOpenerButton != nullptr) OpenerRefresh(true);
  if (FValidator != nullptr) FValidator->AfterExit(this, FromQ(text()));
  setModified(false);
}

void TValidatorEdit::focusInEvent(QFocusEvent* e) {
  // Window activation and popups are no entering; neither is taking the focus back
  // after a refused text.
  const bool real = e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason && !FInExit;
  if (real && FValidator != nullptr) FValidator->BeforeEnter(this, FromQ(text()));
  QLineEdit::focusInEvent(e);
  if (real) EnterAfterToolkit();
}

void TValidatorEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // Window or popup switches do not run the exit checks.
  if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
  DoExit();
}

void TValidatorEdit::Popup(int PopupTag) {
  if (FValidator == nullptr) return;
  const QRect EditPos(mapToGlobal(QPoint(0, 0)), size());
  UString Text = FromQ(text());
  FValidator->SetoInPopup(true);
  if (FValidator->Popup(PopupTag, EditPos, this, Text)) setText(ToQ(Text));
  // oInPopup is cleared only when the validator does not report oNoAction.
  if (FValidator != nullptr && !FValidator->oNoAction()) {
    setToolTip(ToQ(FValidator->GetHint()));
    OpenerRefresh(true);
    FValidator->SetoInPopup(false);
  }
}

bool TValidatorEdit::event(QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Tab and Backtab are handled here, before focus moves, when veskTab is set and neither Ctrl
    // nor Alt is held.
    if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && SpecialKeys[veskTab] &&
        !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      keyPressEvent(k);
      return true;
    }
  }
  return QLineEdit::event(e);
}

void TValidatorEdit::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  const TShiftState mods = e->modifiers();
  if (FValidator != nullptr) {
    int tag = -1;
    // F4 asks for the opener tag, F11 for the direct tag and F12 for the resource tag; a negative
    // tag falls through to normal handling.
    if (key == Qt::Key_F4)
      tag = FValidator->GetOpenerTagWithState(mods);
    else if (key == Qt::Key_F11)
      tag = FValidator->GetDirectTag();
    else if (key == Qt::Key_F12)
      tag = FValidator->GetResTag(mods);
    if (tag >= 0) {
      Popup(tag);
      e->accept();
      return;
    }
    // Delete empties the whole text, whatever is selected, when clear-all is allowed.
    if (key == Qt::Key_Delete && FValidator->oAllowClearAll()) {
      setText(QString());
      e->accept();
      return;
    }
  }
  // These keys are marked accepted after normal handling so they do not reach the parent.
  const bool wanted = (SpecialKeys[veskTab] && (key == Qt::Key_Tab || key == Qt::Key_Backtab)) ||
                      (SpecialKeys[veskArrows] &&
                       (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right)) ||
                      (SpecialKeys[veskAllKeys] && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape));
  QString t = e->text();
  if (t.size() == 1) {
    char16_t Key = t.at(0).unicode();
    const char16_t original = Key;
    if (FValidator != nullptr) {
      UString Text = FromQ(text());
      int CurPos = cursorPosition();
      // The validator may rewrite the text, the cursor and the key; a key of 0 swallows the press.
      if (FValidator->KeyPress(this, Text, CurPos, Key)) {
        setText(ToQ(Text));
        if (cursorPosition() != CurPos) setCursorPosition(CurPos);
      }
    }
    // Tab (9) is swallowed under veskTab, and Return (13) or Escape (27) under veskAllKeys.
    if (SpecialKeys[veskTab] && Key == 9) Key = 0;
    if (SpecialKeys[veskAllKeys] && (Key == 13 || Key == 27)) Key = 0;
    if (Key == 0) {
      e->accept();
      return;
    }
    if (Key != original) {
      // A replaced character, for example 'a' turned into 'A', is sent as a new event with key
      // code 0 that carries the new text, so the base class inserts it.
      QKeyEvent replaced(QEvent::KeyPress, 0, mods, QString(QChar(Key)));
      QLineEdit::keyPressEvent(&replaced);
      e->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(e);
  if (wanted) e->accept();
}

bool TValidatorEdit::ValidatorMouseDown(Qt::MouseButton button, bool dbl) {
  if (FValidator == nullptr) return false;
  // A double click with the left button on an empty edit, or any middle click, opens the direct
  // popup when a tag exists.
  if ((dbl && button == Qt::LeftButton && text().isEmpty()) || button == Qt::MiddleButton) {
    const int tag = FValidator->GetDirectTag();
    if (tag >= 0) {
      Popup(tag);
      return true;
    }
  }
  return false;
}

void TValidatorEdit::mousePressEvent(QMouseEvent* e) {
  QLineEdit::mousePressEvent(e);
  ValidatorMouseDown(e->button(), false);
  Drag = true;
}

void TValidatorEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  QLineEdit::mouseDoubleClickEvent(e);
  ValidatorMouseDown(e->button(), true);
  Drag = true;
}

void TValidatorEdit::mouseReleaseEvent(QMouseEvent* e) {
  Drag = false;
  QLineEdit::mouseReleaseEvent(e);
}

void TValidatorEdit::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  // The drag starts only when the left button leaves the widget and DragFormats is not empty, even
  // when a validator supplies the formats.
  if (Drag && (e->buttons() & Qt::LeftButton) && !DragFormats.empty() &&
      (p.x() < 0 || p.y() < 0 || p.x() > width() || p.y() > height())) {
    Drag = false;
    // The exit runs with oDoExitLight set, and the drag starts only if the exit left the text
    // unmodified.
    if (FValidator != nullptr) FValidator->SetoDoExitLight(true);
    DoExit();
    if (FValidator != nullptr) FValidator->SetoDoExitLight(false);
    if (!isModified()) StartDragNow();
    return;
  }
  QLineEdit::mouseMoveEvent(e);
}

void TValidatorEdit::StartDragNow() {
  // The validator's formats take precedence over the edit's own; Execute deletes the object.
  auto* obj = new TFormatDragObject(FValidator != nullptr ? FValidator->GetDragFormats() : DragFormats,
                                    FromQ(text()));
  if (FValidator != nullptr) {
    obj->DragBinaryFormats = FValidator->GetDragBinaryFormats();
    obj->BinaryData = FValidator->GetBinaryData();
  }
  obj->Execute(this);
}

bool TValidatorEdit::DragOverObject(TFormatDragObject* obj) {
  if (obj == nullptr) return false;
  // With a validator, either a text format or a binary format match is enough.
  if (FValidator != nullptr)
    return !TFormatDragObject::FindMatchFormat(obj->DragFormats, FValidator->GetDropFormats()).empty() ||
           !TFormatDragObject::FindMatchFormat(obj->DragBinaryFormats, FValidator->GetDropBinaryFormats()).empty();
  return !TFormatDragObject::FindMatchFormat(obj->DragFormats, DropFormats).empty();
}

void TValidatorEdit::DragDropObject(TFormatDragObject* obj) {
  if (obj == nullptr) return;
  if (FValidator != nullptr) {
    // A binary format match takes precedence; FieldUpdated may change Text, so it is written again
    // after that call.
    const UString bin = TFormatDragObject::FindMatchFormat(obj->DragBinaryFormats, FValidator->GetDropBinaryFormats());
    if (!bin.empty()) {
      UString Text = obj->Text;
      FValidator->BeforeDragDropUpdate(this, Text);
      FValidator->TransferBinaryData(bin, obj->BinaryData, Text);
      setText(ToQ(Text));
      FValidator->FieldUpdated(this, Text);
      setText(ToQ(Text));
      // LastText is cleared and the edit marked modified, so the next exit validates the dropped
      // text.
      LastText.clear();
      setModified(true);
      if (FOpenerButton != nullptr) FOpenerButton->SetEnabledState(FValidator->GetOpenerEnabled(FromQ(text())));
      FValidator->AfterDragDrop(this, Text);
      return;
    }
  }
  const UString drop = FValidator != nullptr ? FValidator->GetDropFormats() : DropFormats;
  if (TFormatDragObject::FindMatchFormat(obj->DragFormats, drop).empty()) return;
  UString Text = obj->Text;
  if (FValidator != nullptr) {
    FValidator->BeforeDragDropUpdate(this, Text);
    FValidator->FieldUpdated(this, Text);
  }
  setText(ToQ(Text));
  LastText.clear();
  setModified(true);
  // A text drop also moves the focus here.
  setFocus(Qt::OtherFocusReason);
  if (FValidator != nullptr) FValidator->AfterDragDrop(this, Text);
}

void TValidatorEdit::dragEnterEvent(QDragEnterEvent* e) {
  DragEntscheiden(e, [this](TFormatDragObject* obj) { return DragOverObject(obj); });
}

void TValidatorEdit::dragMoveEvent(QDragMoveEvent* e) {
  DragEntscheiden(e, [this](TFormatDragObject* obj) { return DragOverObject(obj); });
}

void TValidatorEdit::dropEvent(QDropEvent* e) {
  DropAusfuehren(
      e, [this](TFormatDragObject* obj) { return DragOverObject(obj); },
      [this](TFormatDragObject* obj) { DragDropObject(obj); });
}

QMenu* TValidatorEdit::BuildKontextMenu() {
  QMenu* menu = obKontextMenu;
  // The same menu object is reused; old actions are deleted first.
  for (QAction* a : menu->actions()) {
    menu->removeAction(a);
    delete a;
  }
  if (FValidator != nullptr) {
    FValidator->AddKontextMenuItems(menu, FromQ(text()));
    KontextMenuVerbinden(menu, this, [this](int tag) { Popup(tag); });
  }
  if (FValidator == nullptr || FValidator->GetContextTextTools()) {
    const bool allowClearAll = FValidator != nullptr && FValidator->oAllowClearAll();
    // Clear is enabled for a selection in a writable edit, or for non-empty text when clear-all is
    // allowed.
    const bool clearEnabled =
        (hasSelectedText() && !isReadOnly()) || (!text().isEmpty() && allowClearAll);
    AddTextToolItems(menu, this, clearEnabled, allowClearAll);
  }
  return menu;
}

void TValidatorEdit::ShowKontextMenu(QMenu* menu, const QPoint& globalPos) { menu->exec(globalPos); }

void TValidatorEdit::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = BuildKontextMenu();
  ShowKontextMenu(menu, e->globalPos());
  // Shortcuts are stripped after the menu closes, so the Delete shortcut does not stay active.
  RemoveMenuShortcuts(menu);
  e->accept();
}
