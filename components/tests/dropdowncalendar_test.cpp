/*
 * Tests the drop-down calendar form through a subclass that counts its refusal messages instead of
 * showing them. The tests cover which preset texts it accepts, which keys and which button end
 * Execute with or without taking a date, and that losing activation ends it without one. Actions
 * on the open form are queued on a zero-delay timer, because Execute does not return until the
 * form has closed.
 */
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QPushButton>
#include <QTimer>
#include <string>

#include "components/dropdowncalendar.h"
#include "components/eingabekomponenten.h"
#include "components/tests/qtapp.h"

namespace {

std::string S(const UString& u) { return UStringToUtf8(u); }

class Picker : public TDropDownCalendarForm {
 public:
  int messages = 0;

 protected:
  void ShowUngueltigMessage() override { ++messages; }
};

std::string Today() {
  return QDate::currentDate().toString("dd.MM.yyyy").toStdString();
}

// With the check on, a preset before 01.01.1601 or a text that is not a date is marked and today
// is shown instead. An empty preset also shows today but is not marked. With the check off, even a
// non-date is not marked.
TEST(DropDownCalendar, Presets) {
  struct Case {
    const char* preset;
    bool check;
    const char* shown;  // nullptr: today
    bool invalid;
  } cases[] = {
      {"07.03.2024", true, "07.03.2024", false},
      {"01.01.1601", true, "01.01.1601", false},
      {"31.12.1600", true, nullptr, true},
      {"", true, nullptr, false},
      {"kein Datum", true, nullptr, true},
      {"kein Datum", false, nullptr, false},
  };
  for (const Case& c : cases) {
    Picker p;
    p.SetDatumSetUngueltigCheck(c.check);
    p.SetDatum(U8(c.preset));
    EXPECT_EQ(S(p.Datum()), c.shown != nullptr ? std::string(c.shown) : Today()) << c.preset;
    EXPECT_EQ(p.DatumSetUngueltig(), c.invalid) << c.preset;
  }
}

// A marked preset makes Execute return false with exactly one message, and the form is never left
// visible.
TEST(DropDownCalendar, UnusablePresetRefusesWithAMessage) {
  Picker p;
  p.SetDatum(u"31.12.1600");
  EXPECT_FALSE(p.Execute());
  EXPECT_EQ(p.messages, 1);
  EXPECT_FALSE(p.isVisible());
}

TEST(DropDownCalendar, KeysAndButtonClose) {
  struct Case {
    int key;
    const char* text;
    bool taken;
  } cases[] = {
      {Qt::Key_Return, "\r", true},
      {Qt::Key_Space, " ", true},
      {Qt::Key_Escape, "\x1b", false},
      {Qt::Key_A, "a", false},
  };
  for (const Case& c : cases) {
    Picker p;
    p.SetDatum(u"15.08.2020");
    // Return and Space take the date, while Escape and a plain letter close without it. The preset
    // date stays in every case.
    QTimer::singleShot(0, &p, [&] { SendKey(p.Calendar, c.key, QString::fromLatin1(c.text)); });
    EXPECT_EQ(p.Execute(), c.taken) << c.text;
    EXPECT_FALSE(p.isVisible());
    EXPECT_TRUE(p.oLocalVisibleFlag);
    EXPECT_EQ(S(p.Datum()), "15.08.2020");
  }
  Picker p;
  p.SetDatum(u"15.08.2020");
  // A date picked in the calendar and confirmed with the button comes back as dd.MM.yyyy, for
  // example 2021-02-03 as 03.02.2021.
  QTimer::singleShot(0, &p, [&] {
    p.Calendar->setSelectedDate(QDate(2021, 2, 3));
    p.BtnUebernehmen->click();
  });
  EXPECT_TRUE(p.Execute());
  EXPECT_EQ(S(p.Datum()), "03.02.2021");
}

TEST(DropDownCalendar, LosingActivationClosesWithoutADate) {
  QWidget other;
  other.show();
  Picker p;
  p.SetDatum(u"");
  QTimer::singleShot(0, &p, [&] {
    // Another window becomes active.
    p.CloseWith(true);  // stands for a choice made before
    p.show();
    other.activateWindow();
    QEvent e(QEvent::ActivationChange);
    QCoreApplication::sendEvent(&p, &e);
  });
  EXPECT_FALSE(p.Execute());
}

}  // namespace
