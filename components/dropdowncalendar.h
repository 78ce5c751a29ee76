// The small borderless month calendar that drops down under a date field.
#pragma once

#include "base/forms/qvtscaledform.h"
#include "platform/rtl.h"
#include "platform/ustring.h"

class QCalendarWidget;
class QPushButton;
class QFrame;

// The caller presets Datum, places the window (left, top), runs Execute and reads Datum
// back when Execute returned true, then frees the window.
class TDropDownCalendarForm : public TScaledForm {
 public:
  explicit TDropDownCalendarForm(QWidget* parent = nullptr);
  ~TDropDownCalendarForm() override;

  // The calendar's date as day.month.year with a four-digit year.
  UString Datum() const;
  // Shows the date of the text; today's date for an empty or unusable text (and flags an
  // unusable non-empty one when DatumSetUngueltigCheck is on).
  void SetDatum(const UString& value);
  bool DatumSetUngueltig() const { return FDatumSetUngueltig; }
  bool DatumSetUngueltigCheck() const { return FDatumSetUngueltigCheck; }
  void SetDatumSetUngueltigCheck(bool v) { FDatumSetUngueltigCheck = v; }

  // Shows the picker and waits until it closes; true when a date was taken. Once the program
  // ends (ProgrammEndet) it does not open, or closes at once, as cancelled.
  bool Execute();

  QCalendarWidget* Calendar = nullptr;
  QPushButton* BtnUebernehmen = nullptr;
  QFrame* Panel = nullptr;

  bool oSelect = false;
  bool oLocalVisibleFlag = false;

  // Closes the picker; with select the date counts as taken.
  void CloseWith(bool select);

 protected:
  // Tells the user that the preset cannot be shown (a message box).
  virtual void ShowUngueltigMessage();
  void showEvent(QShowEvent*) override;
  void changeEvent(QEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool FDatumSetUngueltig = false;
  bool FDatumSetUngueltigCheck = true;
  TFormatSettings FormatSettings;
};
