/*
 * Builds the Qt dialogs that the archiver shows for an event with no handler of its own: a
 * password dialog and message boxes for overwrite, file failure and volume questions.
 * TKXDialogPrompts runs each of them modally and turns the clicked button into the archiver's
 * answer type. KXUseDefaultDialogs installs one instance shared by the whole process through
 * KXSetPrompts. The password dialog is laid out in dialog units derived from its font, so it grows
 * with the font.
 */
#include "zip/dialogs/kxdialogs.h"
#include "platform/gui/qtext.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {


// Prefers the display name and falls back to the application name when that is empty, so every box
// has a title.
QString ProgramTitle() {
  const QString name = QApplication::applicationDisplayName();
  return name.isEmpty() ? QApplication::applicationName() : name;
}

// Every message box goes through here so they all share the program title; the icon is a question
// unless the caller passes another.
std::unique_ptr<QMessageBox> Confirmation(const UString& text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::Icon icon = QMessageBox::Question) {
  auto box = std::make_unique<QMessageBox>(icon, ProgramTitle(), ToQ(text), buttons);
  return box;
}

// Dialog units to pixels, rounded.
int Dx(const TKXDialogUnits& u, int units) { return static_cast<int>(units * u.x + 0.5); }
// Rounds half up for positive values: with a unit of 1.75 px, 50 units give 87.5 + 0.5 = 88 px.
int Dy(const TKXDialogUnits& u, int units) { return static_cast<int>(units * u.y + 0.5); }

// A function static is made once on first use and lives to process end, so KXSetPrompts always
// gets the same pointer.
TKXDialogPrompts& ProcessPrompts() {
  static TKXDialogPrompts prompts;
  return prompts;
}

}  // namespace

// Average width of the 52 letters, then a quarter: letters 364 px wide give 7 px each and x =
// 1.75; a height of 16 px gives y = 2.
TKXDialogUnits KXDialogUnits(const QFont& font) {
  const QFontMetricsF metrics(font);
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  TKXDialogUnits u;
  u.x = metrics.horizontalAdvance(letters) / 52.0 / 4.0;
  u.y = metrics.height() / 8.0;
  return u;
}

std::unique_ptr<QDialog> KXCreatePasswordDialog(const UString& caption, const UString& label) {
  auto dialog = std::make_unique<QDialog>();
  dialog->setWindowTitle(ToQ(caption));
  const TKXDialogUnits u = KXDialogUnits(dialog->font());
  // Fixed size, so the user cannot resize the dialog and spoil the layout in dialog units.
  dialog->setFixedSize(Dx(u, 180), Dy(u, 63));

  // The children get the dialog as parent, so Qt deletes them along with it; the unique_ptr owns
  // only the dialog.
  auto* text = new QLabel(ToQ(label), dialog.get());
  text->setObjectName(QStringLiteral("label"));
  text->move(Dx(u, 8), Dy(u, 8));
  text->adjustSize();

  auto* edit = new QLineEdit(dialog.get());
  edit->setObjectName(QStringLiteral("edit"));
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(255);
  // Only the height comes from the edit's size hint, so the field keeps its natural height
  // whatever the unit.
  edit->setGeometry(Dx(u, 8), Dy(u, 19), Dx(u, 164), edit->sizeHint().height());
  // With the buddy set, a mnemonic in the label moves the focus to the edit.
  text->setBuddy(edit);

  auto* ok = new QPushButton(QStringLiteral("OK"), dialog.get());
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  ok->setGeometry(Dx(u, 38), Dy(u, 41), Dx(u, 50), Dy(u, 14));
  QObject::connect(ok, &QPushButton::clicked, dialog.get(), &QDialog::accept);

  auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog.get());
  cancel->setObjectName(QStringLiteral("cancel"));
  cancel->setGeometry(Dx(u, 92), Dy(u, 41), Dx(u, 50), Dy(u, 14));
  QObject::connect(cancel, &QPushButton::clicked, dialog.get(), &QDialog::reject);  // Escape rejects as well

  edit->setFocus();
  // Centres on the available area of the primary screen, and only when there is one; otherwise
  // Qt's default position stays.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
  }
  return dialog;
}

std::unique_ptr<QMessageBox> KXCreateOverwriteBox(const UString& text) {
  return Confirmation(text, QMessageBox::Yes | QMessageBox::No | QMessageBox::NoToAll | QMessageBox::YesToAll);
}

std::unique_ptr<QMessageBox> KXCreateFailureBox(const UString& text, bool canRetry) {
  QMessageBox::StandardButtons buttons = QMessageBox::Abort | QMessageBox::Ignore;
  if (canRetry) buttons |= QMessageBox::Retry;
  return Confirmation(text, buttons, QMessageBox::Warning);
}

std::unique_ptr<QMessageBox> KXCreateVolumeBox(const UString& text) {
  return Confirmation(text, QMessageBox::Ok | QMessageBox::Cancel);
}

// Any result but Accepted, from Cancel, Escape or closing the window, returns false and leaves
// password untouched; the edit is found by the object name given when the dialog was built.
bool TKXDialogPrompts::AskPassword(const UString& caption, const UString& label, UString& password) {
  const std::unique_ptr<QDialog> dialog = KXCreatePasswordDialog(caption, label);
  if (dialog->exec() != QDialog::Accepted) return false;
  password = dialog->findChild<QLineEdit*>(QStringLiteral("edit"))->text().toStdU16String();
  return true;
}

TKXOverwriteAnswer TKXDialogPrompts::ConfirmOverwrite(const UString& text) {
  const std::unique_ptr<QMessageBox> box = KXCreateOverwriteBox(text);
  switch (box->exec()) {
    case QMessageBox::Yes: return kxoYes;
    case QMessageBox::No: return kxoNo;
    case QMessageBox::NoToAll: return kxoNoToAll;
    case QMessageBox::YesToAll: return kxoYesToAll;
    // Closing the box without a button reaches this branch.
    default: return kxoClosed;
  }
}

TKXAction TKXDialogPrompts::FileFailure(const UString& text, bool canRetry) {
  const std::unique_ptr<QMessageBox> box = KXCreateFailureBox(text, canRetry);
  switch (box->exec()) {
    case QMessageBox::Retry: return fxaRetry;
    case QMessageBox::Ignore: return fxaIgnore;
    // Abort and any way of closing the box without a button both give fxaAbort.
    default: return fxaAbort;
  }
}

bool TKXDialogPrompts::ConfirmVolume(const UString& text) {
  const std::unique_ptr<QMessageBox> box = KXCreateVolumeBox(text);
  return box->exec() == QMessageBox::Ok;
}

// The archiver's prompts stay pointed at this instance until KXSetPrompts is called again.
void KXUseDefaultDialogs() { KXSetPrompts(&ProcessPrompts()); }
