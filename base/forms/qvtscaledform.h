// The base form of every window, and bringing a window to the front.
#pragma once

#include <QWidget>

// Base of every window of both programs: sizes designed for the form convert to the
// screen's pixel density. Creating one ties the program's call hand-over to the Qt event
// loop (PlatformGuiInit).
class TScaledForm : public QWidget {
 public:
  explicit TScaledForm(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

  // The pixels per inch the form was designed at (96 unless set).
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int value);
  // MulDiv(X, the screen's pixels per inch, the form's pixels per inch).
  int ScaleDimension(int X) const;

 private:
  int FPixelsPerInch = 96;
};

// MulDiv(X, the screen's pixels per inch, 96): a size designed at 96 DPI on this screen.
int ScaleByScreenDPI(int X);

// Lets other processes bring their windows to the front. The desktops here have no such
// lock, so there is nothing to do; kept for the program entry.
void ForegroundAllow();

// Brings a window to the front, best effort: restores it when minimised, raises it and
// asks the window system to activate it. False for nil or a hidden window.
bool ForegroundForce(QWidget* window);
