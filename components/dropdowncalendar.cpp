/*
 * Shows a borderless, stay-on-top month calendar with a take button and runs its own wait loop
 * until the window is hidden. SetDatum parses the preset with the program's format settings, and
 * Execute shows the window and pumps messages until CloseWith hides it. The button, an activated
 * day, Return, Enter and Space close it with the date taken. Other typed characters and a loss of
 * activation after the first show close it without a date, and Datum formats the chosen date back
 * with the same settings.
 */
#include "components/dropdowncalendar.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "base/qvtnamedpipe.h"
#include "base/qvtnumbers.h"
#include "components/eingabekomponenten.h"
#include "platform/gui/guiplatform.h"

namespace {

// TDateTime (days since 30.12.1899) <-> QDate.
const QDate kDateBase(1899, 12, 30);

// Whole days are counted from the base, so 2 becomes 1.1.1900 and back.
QDate ToQDate(TDateTime d) { return kDateBase.addDays(static_cast<qint64>(d)); }
TDateTime FromQDate(const QDate& d) { return static_cast<TDateTime>(kDateBase.daysTo(d)); }

}  // namespace

TDropDownCalendarForm::TDropDownCalendarForm(QWidget* parent)
    : TScaledForm(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FormatSettings(ProgrammFormatSettings()) {
  setFixedSize(200, 186);
  QFont f(QStringLiteral("Segoe UI"));
  f.setPixelSize(11);
  setFont(f);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  Panel = new QFrame(this);
  outer->addWidget(Panel);
  auto* lay = new QVBoxLayout(Panel);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  Calendar = new QCalendarWidget(Panel);
  Calendar->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
  Calendar->setGridVisible(false);
  lay->addWidget(Calendar, 1);
  BtnUebernehmen = new QPushButton(QString::fromUtf8("Übernehmen"), Panel);
  BtnUebernehmen->setFixedHeight(19);
  lay->addWidget(BtnUebernehmen);
  // The button and an activated day (double click or Enter in the grid) both close with the date
  // taken.
  connect(BtnUebernehmen, &QPushButton::clicked, this, [this] { CloseWith(true); });
  connect(Calendar, &QCalendarWidget::activated, this, [this] { CloseWith(true); });
  // Characters typed in the calendar close the picker.
  Calendar->installEventFilter(this);
  // Key presses reach whichever child of the calendar has focus, so each existing child is
  // filtered as well; children created later are not.
  for (QWidget* w : Calendar->findChildren<QWidget*>()) w->installEventFilter(this);
  setFocusProxy(Calendar);
}

TDropDownCalendarForm::~TDropDownCalendarForm() = default;

UString TDropDownCalendarForm::Datum() const {
  return FormatDateTime(FormatSettings.ShortDateFormat, FromQDate(Calendar->selectedDate()), FormatSettings);
}

void TDropDownCalendarForm::SetDatum(const UString& value) {
  // The flag is reset on each call, so only the latest preset decides whether Execute refuses.
  FDatumSetUngueltig = false;
  TDateTime d = 0;
  int y = 0, m = 0, day = 0;
  // y stays 0 when parsing fails, so the year test below rejects unparsable text too; "01.01.1500"
  // parses but is also rejected (year not above 1600).
  if (TryStrToDate(value, d, FormatSettings)) DecodeDate(d, y, m, day);
  if (!value.empty() && y > 1600 && TryStrToDate(value, d, FormatSettings)) {
    Calendar->setSelectedDate(ToQDate(d));
  } else {
    Calendar->setSelectedDate(QDate::currentDate());
    // An empty preset never sets the flag; it just shows today.
    if (!value.empty() && FDatumSetUngueltigCheck) FDatumSetUngueltig = true;
  }
}

void TDropDownCalendarForm::ShowUngueltigMessage() {
  QMessageBox::critical(nullptr, QStringLiteral("Datum"), QStringLiteral("Das Datum kann nicht dargestellt werden!"));
}

bool TDropDownCalendarForm::Execute() {
  if (ProgrammEndet()) return false;  // nothing more is asked
  // A flagged preset shows the message and returns false without ever showing the window.
  if (FDatumSetUngueltig) {
    ShowUngueltigMessage();
    return false;
  }
  // Cleared so a result from an earlier run cannot leak into this one.
  oSelect = false;
  show();
  raise();
  activateWindow();
  // The loop ends only when CloseWith hides the window; each pass handles one message, or sleeps 2
  // ms when none was handled.
  while (isVisible()) {
    if (ProgrammEndet()) CloseWith(false);  // cancelled
    else if (!MessageProcessOne()) QThread::msleep(2);
  }
  return oSelect;
}

void TDropDownCalendarForm::CloseWith(bool select) {
  // The result is set before hide(), so Execute's loop finds it as soon as isVisible() turns
  // false.
  oSelect = select;
  hide();
}

void TDropDownCalendarForm::showEvent(QShowEvent* e) {
  TScaledForm::showEvent(e);
  Calendar->setFocus(Qt::OtherFocusReason);
  // Set only after showing, so activation changes before the first show do not close the picker.
  oLocalVisibleFlag = true;
}

void TDropDownCalendarForm::changeEvent(QEvent* e) {
  // A click elsewhere closes the picker without a date.
  if (e->type() == QEvent::ActivationChange && isVisible() && oLocalVisibleFlag && !isActiveWindow()) CloseWith(false);
  TScaledForm::changeEvent(e);
}

bool TDropDownCalendarForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    const QString t = k->text();
    // Arrow and other navigation keys carry no printable text and fall through to the calendar;
    // Tab and Backtab are left to focus handling.
    const bool isChar = k->key() == Qt::Key_Escape || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter ||
                        (t.size() == 1 && (t.at(0).isPrint() || t.at(0).unicode() < 32) && k->key() != Qt::Key_Tab &&
                         k->key() != Qt::Key_Backtab);
    if (isChar) {
      // Space takes the date; Escape or a letter such as 'a' cancels.
      const bool take = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Space;
      CloseWith(take);
      // The key is consumed so the calendar does not act on it after the window is hidden.
      return true;
    }
  }
  return TScaledForm::eventFilter(watched, event);
}
