// The main window's find in page: a small modeless dialog with the text, match case and the
// direction; each "Weitersuchen" finds the next occurrence in the page shown.
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "helpviewer/helpbrowser.h"
#include "helpviewer/app/hilfefenster.h"
#include "platform/gui/qtext.h"

namespace {


// The dialog tells its window when it opens and closes.
class TFindDialog : public QDialog {
 public:
  // onShown is called after Qt's own handling: true when the dialog is shown, false when it is
  // hidden.
  TFindDialog(QWidget* parent, std::function<void(bool oShown)> onShown)
      : QDialog(parent), FOnShown(std::move(onShown)) {}

 protected:
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    FOnShown(true);
  }
  void hideEvent(QHideEvent* event) override {
    QDialog::hideEvent(event);
    FOnShown(false);
  }

 private:
  std::function<void(bool)> FOnShown;
};

}  // namespace

void TMoxtHilfeMain::FindDialogBuild() {
  // The callback keeps oFindShown in step with the dialog's visibility and refreshes the history
  // actions; when the dialog closes, the focus goes back to the page.
  FindDialog1 = new TFindDialog(this, [this](bool oShown) {
    oFindShown = oShown;
    HistoryActionsUpdate();
    if (!oShown) FBrowser->setFocus();
  });
  FindDialog1->setWindowTitle("Suchen");
  FindText = new QLineEdit(FindDialog1);
  FindMatchCase = new QCheckBox(QString::fromUtf8("Groß-/Kleinschreibung"), FindDialog1);
  auto* direction = new QGroupBox("Richtung", FindDialog1);
  auto* up = new QRadioButton("Nach oben", direction);
  FindDown = new QRadioButton("Nach unten", direction);
  // The search runs downward unless "Nach oben" is chosen.
  FindDown->setChecked(true);
  auto* directionLayout = new QHBoxLayout(direction);
  directionLayout->addWidget(up);
  directionLayout->addWidget(FindDown);
  auto* next = new QPushButton("Weitersuchen", FindDialog1);
  // As the default button, "Weitersuchen" is pressed by Enter in the text field.
  next->setDefault(true);
  auto* cancel = new QPushButton("Abbrechen", FindDialog1);

  auto* textRow = new QHBoxLayout;
  textRow->addWidget(new QLabel("Suchen nach:", FindDialog1));
  textRow->addWidget(FindText);
  textRow->addWidget(next);
  auto* optionRow = new QHBoxLayout;
  optionRow->addWidget(FindMatchCase);
  optionRow->addWidget(direction);
  optionRow->addWidget(cancel);
  auto* layout = new QVBoxLayout(FindDialog1);
  layout->addLayout(textRow);
  layout->addLayout(optionRow);

  connect(next, &QPushButton::clicked, this, [this] {
    // An empty search text is ignored without a message.
    if (!FindText->text().isEmpty())
      FindInPage(FromQ(FindText->text()), FindMatchCase->isChecked(), FindDown->isChecked());
  });
  // Closing hides the dialog, so hideEvent passes false to the callback.
  connect(cancel, &QPushButton::clicked, FindDialog1, &QDialog::close);
}

void TMoxtHilfeMain::FindDialogShow() {
  const UString sSelected = FBrowser->GetSelText();
  // A selection fills the field only when it is a single line; otherwise the last search text
  // stays.
  if (!sSelected.empty() && sSelected.find(u'\n') == UString::npos)
    FindText->setText(QString::fromUtf16(sSelected.data(), static_cast<qsizetype>(sSelected.size())));
  // The one dialog is reused; if it is already open, it is brought to the front.
  FindDialog1->show();
  FindDialog1->raise();
  FindDialog1->activateWindow();
  FindText->setFocus();
  // Everything is selected, so typing replaces the old text.
  FindText->selectAll();
}

bool TMoxtHilfeMain::FindInPage(const UString& sText, bool oMatchCase, bool oDown) {
  // FindEx's third argument is the opposite of oDown, true for a search upward.
  if (FBrowser->FindEx(sText, oMatchCase, !oDown)) return true;
  MessageShow(u"Text \"" + sText + u"\" konnte nicht gefunden werden.", u"Information", false);
  return false;
}
