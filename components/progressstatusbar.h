// The status strip at the bottom of the main window with a progress bar, and the global
// procedures through which code anywhere reports progress to the first one created.
#pragma once

#include <QWidget>
#include <chrono>
#include <memory>

#include "components/qvttaskbar.h"
#include "platform/ustring.h"

class QProgressBar;

class TProgressStatusbar : public QWidget {
 public:
  explicit TProgressStatusbar(QWidget* parent = nullptr);
  ~TProgressStatusbar() override;

  const UString& Text() const { return FText; }
  void SetText(const UString& value);
  // The text for a step of a loop: drawn with the bar's next drawing, not at once.
  void SetTextSchritt(const UString& value);
  const UString& DefaultText() const { return FDefaultText; }
  void SetDefaultText(const UString& value);
  // 0: no bar; above 0: a bar from 0 to the maximum; below 0: a running bar without end.
  int ProgressMaximum() const { return FProgressMaximum; }
  void SetProgressMaximum(int value);
  int ProgressPosition() const { return FProgressPosition; }
  void SetProgressPosition(int value);
  bool SizerEdge() const { return FSizerEdge; }
  void SetSizerEdge(bool value);
  bool Flat() const { return FFlat; }
  void SetFlat(bool value);

  bool oAutoRun = true;

  bool HasProgressBar = false;
  int PercentStart = 0;
  int PercentEnd = 0;

  QProgressBar* ProgressBar() const { return obProgressBar; }
  TQVTTaskbar* Taskbar() const { return obTaskbar.get(); }
  // Replaces the task-bar mirror (the status bar owns it).
  void SetTaskbar(std::unique_ptr<TQVTTaskbar> taskbar) { obTaskbar = std::move(taskbar); }

  // The square of the size grip, in the status bar's coordinates.
  QRect GripRect() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void RepaintNow();
  // For a step of the bar: drawn at once at most every few hundredths of a second, else with
  // the next round of messages (the steps of a long loop come far faster than anyone sees).
  void RepaintSchritt();
  std::chrono::steady_clock::time_point tGezeichnet{};
  bool ParentMaximized() const;
  bool GripShown() const;

  bool oClearControlsBackground = false;
  UString FText;
  UString FDefaultText;
  int FProgressMaximum = 0;
  int FProgressPosition = 0;
  bool FSizerEdge = true;
  bool FFlat = false;
  std::unique_ptr<TQVTTaskbar> obTaskbar;
  QProgressBar* obProgressBar = nullptr;
};

// The first status bar created and still alive, or nil.
TProgressStatusbar* GlobalStatusbar();

// Each acts on the global status bar when there is one and always ends by processing
// the pending window messages.
void StatusbarTextSet(const UString& Text);
void StatusbarProgressBeginn(const UString& Text, int Maximum);
void StatusbarProgressPosition(int Value);
void StatusbarProgressSchritt(int Value);
void StatusbarProgressEnde();
// A step of a loop that names the step in the text: text, the bar's maximum (the bar shown
// when it is not) and its position. Drawn and passed on to the window as
// StatusbarProgressSchritt does, now and then rather than at every step.
void StatusbarProgressSchrittText(const UString& Text, int Maximum, int Value);

// While one lives, the progress calls above (but StatusbarTextSet) leave the status bar as it
// is and only let the window's messages through now and then: for work inside a loop that
// shows its own progress, which would otherwise end the loop's bar at every step.
class TStatusbarFortschrittBehalten {
 public:
  TStatusbarFortschrittBehalten();
  ~TStatusbarFortschrittBehalten();
  TStatusbarFortschrittBehalten(const TStatusbarFortschrittBehalten&) = delete;
  TStatusbarFortschrittBehalten& operator=(const TStatusbarFortschrittBehalten&) = delete;
};
