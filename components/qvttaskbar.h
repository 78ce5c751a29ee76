// Progress on the window's task-bar button. The desktops this program runs on have no
// such progress, so the operations do nothing; the interface stays for the callers.
#pragma once

class QWidget;

class TQVTTaskbar {
 public:
  TQVTTaskbar() = default;
  virtual ~TQVTTaskbar() = default;
  TQVTTaskbar(const TQVTTaskbar&) = delete;
  TQVTTaskbar& operator=(const TQVTTaskbar&) = delete;

  // The window whose task-bar button shows the progress is Handle.
  virtual void InitMaximum(QWidget* Handle) {}        // normal, 0 of 100
  virtual void InitIndeterminate(QWidget* Handle) {}  // running without end
  virtual void Progress(QWidget* Handle, int iValue) {}  // iValue of 100
  virtual void Exit(QWidget* Handle) {}  // no progress
};
