/*
 * Converts sizes designed at a form's pixel density to the screen's density, and brings a window
 * to the front. Constructing a form first runs PlatformGuiInit.
 */
#include "base/forms/qvtscaledform.h"

#include "platform/gui/guiplatform.h"
#include "platform/rtl.h"

TScaledForm::TScaledForm(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) { PlatformGuiInit(); }

void TScaledForm::SetPixelsPerInch(int value) {
  // Zero and negative values are ignored, so the divisor in ScaleDimension stays positive.
  if (value > 0) FPixelsPerInch = value;
}

int TScaledForm::ScaleDimension(int X) const { return MulDiv(X, ScreenPixelsPerInch(), FPixelsPerInch); }

int ScaleByScreenDPI(int X) { return MulDiv(X, ScreenPixelsPerInch(), 96); }

void ForegroundAllow() {}

bool ForegroundForce(QWidget* window) {
  if (window == nullptr || !window->isVisible()) return false;
  QWidget* top = window->window();
  if (top->isMinimized()) top->showNormal();
  top->raise();
  top->activateWindow();
  return true;
}
