/*
 * Draws a status bar with a text, an optional progress bar and a sizing grip, and lets
 * long-running code report progress to one global instance through free functions. The first
 * status bar constructed becomes that instance. StatusbarProgressBeginn, Position, Schritt and
 * Ende drive it and pump the event queue, throttled between steps so the loop stays fast. While
 * any TStatusbarFortschrittBehalten is alive, begin, end and position calls leave the bar alone,
 * so an inner loop cannot reset an outer one's progress. Progress is mirrored to the taskbar
 * through obTaskbar.
 */
#include "components/progressstatusbar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QWindow>

#include <algorithm>
#include <chrono>

#include "base/forms/qvtscaledform.h"
#include "base/qvtnamedpipe.h"
#include "components/eingabekomponenten.h"
#include "platform/gui/qtext.h"

namespace {

// The bar the free functions drive: set by the first constructed instance and cleared only when
// that same instance is destroyed.
TProgressStatusbar* gStatusbar = nullptr;
// A counter rather than a flag, so keepers can nest; any non-zero value blocks bar updates.
int gFortschrittBehalten = 0;  // living TStatusbarFortschrittBehalten

constexpr int kMarqueeRunning = 10;
constexpr int kMarqueePaused = 999999;

// Returns at once when no application object exists yet. Pumping stops early once
// MessageProcessOne reports nothing handled.
void ProcessPendingMessages() {
  if (QCoreApplication::instance() == nullptr) return;
  // One round handles everything queued; a few more let follow-up events through
  // without getting caught by endless timers.
  for (int i = 0; i < 4 && MessageProcessOne(); ++i) {
  }
}

// Between the steps of a long loop messages go through only once the time since the last
// round is four times what that round took (and at least kSchrittPause): a round can cost in
// proportion to what the loop has built so far (a list view lays out all its rows anew), so
// handling them at every step would make the loop take quadratic time. This way the window
// stays responsive and message handling takes at most about a fifth of the loop's time.
// Twenty rounds a second still move the bar smoothly and answer the user at once, while the
// window's repainting (of a list of many rows, say) costs little beside the loop.
constexpr std::chrono::milliseconds kSchrittPause(50);
// The earliest time the next round may run; the default epoch lets the first call pump at once.
std::chrono::steady_clock::time_point gNaechsteRunde{};

// Example: a round taking 30 ms schedules the next for 120 ms after it ends; a 5 ms round gets the
// 50 ms minimum.
void ProcessPendingMessagesZwischen() {
  const auto t0 = std::chrono::steady_clock::now();
  if (t0 < gNaechsteRunde) return;
  ProcessPendingMessages();
  const auto t1 = std::chrono::steady_clock::now();
  gNaechsteRunde = t1 + std::max<std::chrono::steady_clock::duration>(kSchrittPause, (t1 - t0) * 4);
}

}  // namespace

TProgressStatusbar* GlobalStatusbar() { return gStatusbar; }

// Mouse tracking lets the cursor change over the grip without a button held. The bar starts hidden
// until SetProgressMaximum shows it.
TProgressStatusbar::TProgressStatusbar(QWidget* parent) : QWidget(parent), obTaskbar(std::make_unique<TQVTTaskbar>()) {
  setFixedHeight(ScaleByScreenDPI(24));
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  if (gStatusbar == nullptr) gStatusbar = this;
  obProgressBar = new QProgressBar(this);
  obProgressBar->setTextVisible(false);
  obProgressBar->setRange(0, 0);
  obProgressBar->setValue(0);
  obProgressBar->hide();
  obProgressBar->setGeometry(2, 2, 220, height() - 4);
}

TProgressStatusbar::~TProgressStatusbar() {
  obTaskbar.reset();
  if (gStatusbar == this) gStatusbar = nullptr;
}

void TProgressStatusbar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  obProgressBar->setGeometry(2, 2, 220, std::max(0, height() - 4));
}

// When visible, repaint() paints synchronously, so the text appears even while a busy loop handles
// no events; a hidden widget only schedules a paint.
void TProgressStatusbar::RepaintNow() {
  if (isVisible())
    repaint();
  else
    update();
  obProgressBar->update();
}

// At most one synchronous repaint per kSchrittPause; calls in between only schedule one.
void TProgressStatusbar::RepaintSchritt() {
  const auto t = std::chrono::steady_clock::now();
  if (t - tGezeichnet < kSchrittPause) {
    update();
    obProgressBar->update();
    return;
  }
  tGezeichnet = t;
  RepaintNow();
}

void TProgressStatusbar::SetText(const UString& value) {
  FText = value;
  RepaintNow();
}

// Only schedules a paint, for use inside loops.
void TProgressStatusbar::SetTextSchritt(const UString& value) {
  FText = value;
  update();
}

// Repaints only when the default is what is shown, that is, when no own text is set.
void TProgressStatusbar::SetDefaultText(const UString& value) {
  FDefaultText = value;
  if (FText.empty()) RepaintNow();
}

void TProgressStatusbar::SetSizerEdge(bool value) {
  if (FSizerEdge == value) return;
  FSizerEdge = value;
  RepaintNow();
}

void TProgressStatusbar::SetFlat(bool value) {
  if (FFlat == value) return;
  FFlat = value;
  RepaintNow();
}

// The value is always stored, but the bar is rebuilt only when it appears or disappears; changing
// one non-zero maximum to another stores the new value and nothing else. Negative means
// indeterminate; zero hides the bar and clears the text.
void TProgressStatusbar::SetProgressMaximum(int value) {
  FProgressMaximum = value;
  if (HasProgressBar == (value != 0)) return;
  PercentStart = 0;
  PercentEnd = 0;
  FProgressPosition = 0;
  QWidget* owner = parentWidget();
  if (value != 0) {
    HasProgressBar = true;
    if (owner != nullptr) {
      if (value > 0) {
        obProgressBar->setRange(0, value);
        obProgressBar->setValue(0);
        obTaskbar->InitMaximum(owner);
      } else {
        // The toolkit's bar runs by itself with an empty range.
        obProgressBar->setRange(0, oAutoRun ? 0 : 100);
        obProgressBar->setValue(0);
        obTaskbar->InitIndeterminate(owner);
      }
      obProgressBar->show();
    }
  } else {
    HasProgressBar = false;
    obProgressBar->setRange(0, 0);
    obProgressBar->setValue(0);
    obProgressBar->hide();
    FText.clear();
    if (owner != nullptr) obTaskbar->Exit(owner);
  }
  oClearControlsBackground = true;
  RepaintNow();
}

// Indeterminate: PercentEnd grows by 5 up to 100 while PercentStart trails at most 20 behind, then
// start runs past 100 and both restart. Example: after five calls end is 25 and start is 5.
void TProgressStatusbar::SetProgressPosition(int value) {
  if (!HasProgressBar) return;
  QWidget* owner = parentWidget();
  if (FProgressMaximum < 0) {
    if (PercentEnd < 100) {
      PercentEnd += 5;
      if (PercentEnd - PercentStart > 20) PercentStart += 5;
    } else {
      PercentStart += 5;
      if (PercentStart > 100) {
        PercentStart = 0;
        PercentEnd = 0;
      }
    }
    FProgressPosition = -1;
    if (owner != nullptr) {
      if (!oAutoRun) {
        // Each call advances the value by one, wrapping from 100 back to 0.
        obProgressBar->setValue((obProgressBar->value() + 1) % 101);
      } else if (value == 0) {
        // Paused: a bar with a range shows standing still.
        obProgressBar->setRange(0, 100);
        obProgressBar->setValue(0);
        obTaskbar->Progress(owner, 1);
      } else if (obProgressBar->maximum() != 0) {
        obProgressBar->setRange(0, 0);
        obTaskbar->InitIndeterminate(owner);
      }
    }
  } else {
    // A negative value counts one step on. Otherwise the percentage is computed in long long so
    // large positions don't overflow; 50 of 200 gives 25.
    if (value < 0) {
      ++PercentEnd;
      FProgressPosition = std::max(0, FProgressPosition + 1);
    } else {
      FProgressPosition = value;
      PercentEnd = FProgressMaximum == 0
                       ? 100
                       : static_cast<int>(static_cast<long long>(value) * 100 / FProgressMaximum);
    }
    // Clamped so a position past the bar's range shows as full.
    obProgressBar->setValue(std::min(FProgressPosition, obProgressBar->maximum()));
    PercentEnd = std::min(PercentEnd, 100);
    if (owner != nullptr) obTaskbar->Progress(owner, PercentEnd);
  }
  RepaintSchritt();
}

// For a top-level bar window() is the bar itself, which counts as not maximized.
bool TProgressStatusbar::ParentMaximized() const {
  const QWidget* w = window();
  return w != nullptr && w != this && w->isMaximized();
}

// No grip when the window is maximized, the sizer edge is off, or the progress bar reaches the
// right edge.
bool TProgressStatusbar::GripShown() const {
  if (ParentMaximized() || !FSizerEdge) return false;
  if (HasProgressBar && obProgressBar->geometry().right() >= width() - 1) return false;
  return true;
}

// A square half the height wide in the bottom-right corner; a 300x24 bar gives 12x12 at (288,12).
QRect TProgressStatusbar::GripRect() const {
  const int side = height() / 2;
  return QRect(width() - side, height() - side, side, side);
}

void TProgressStatusbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor textColor = palette().color(QPalette::WindowText);
  const int margin = ParentMaximized() ? ScaleByScreenDPI(2) : 0;
  p.fillRect(rect(), palette().color(QPalette::Window));
  oClearControlsBackground = false;
  if (!FFlat) {
    p.setPen(textColor);
    p.drawLine(0, 0, width() - 1, 0);
  }
  const UString& shown = FText.empty() ? FDefaultText : FText;
  // The text starts 8 scaled pixels right of the progress bar, or of the margin when there is
  // none.
  const int left = (HasProgressBar ? obProgressBar->geometry().right() + 1 : margin) + ScaleByScreenDPI(8);
  p.setPen(textColor);
  p.drawText(QRect(left, 0, std::max(0, width() - left - margin), height()), Qt::AlignVCenter | Qt::TextSingleLine,
             ToQ(shown));
  if (GripShown()) {
    const QRect g = GripRect();
    // Three diagonal strokes at a quarter, half and three quarters of the grip's side.
    for (int i = 1; i <= 3; ++i) {
      const int d = g.width() * i / 4;
      p.drawLine(g.right() - d, g.bottom(), g.right(), g.bottom() - d);
    }
  }
}

void TProgressStatusbar::mouseMoveEvent(QMouseEvent* e) {
  if (GripShown() && GripRect().contains(e->position().toPoint()))
    setCursor(Qt::SizeFDiagCursor);
  else
    setCursor(Qt::ArrowCursor);
  QWidget::mouseMoveEvent(e);
}

// The window system carries out the resize from the bottom-right corner.
void TProgressStatusbar::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && GripShown() && GripRect().contains(e->position().toPoint())) {
    QWindow* wh = window()->windowHandle();
    if (wh != nullptr) wh->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
  }
  QWidget::mousePressEvent(e);
}

void StatusbarTextSet(const UString& Text) {
  if (gStatusbar != nullptr) gStatusbar->SetText(Text);
  ProcessPendingMessages();
}

// Maximum 0 only pumps messages; while a keeper lives, only throttled pumping happens.
void StatusbarProgressBeginn(const UString& Text, int Maximum) {
  if (gFortschrittBehalten > 0) {
    ProcessPendingMessagesZwischen();
    return;
  }
  if (gStatusbar != nullptr && Maximum != 0) {
    gStatusbar->SetText(Text);
    gStatusbar->SetProgressMaximum(Maximum);
  }
  ProcessPendingMessages();
}

// Messages are pumped even while a keeper blocks the update.
void StatusbarProgressPosition(int Value) {
  if (gStatusbar != nullptr && gFortschrittBehalten == 0) gStatusbar->SetProgressPosition(Value);
  ProcessPendingMessagesZwischen();
}

// Unlike StatusbarProgressPosition, negative values are ignored here instead of counting a step.
void StatusbarProgressSchritt(int Value) {
  if (gStatusbar != nullptr && gFortschrittBehalten == 0 && Value >= 0) gStatusbar->SetProgressPosition(Value);
  ProcessPendingMessagesZwischen();
}

void StatusbarProgressEnde() {
  if (gFortschrittBehalten > 0) {
    ProcessPendingMessagesZwischen();
    return;
  }
  if (gStatusbar != nullptr) gStatusbar->SetProgressMaximum(0);
  ProcessPendingMessages();
}

// The text is only scheduled; SetProgressPosition then repaints at the throttled rate.
void StatusbarProgressSchrittText(const UString& Text, int Maximum, int Value) {
  if (gStatusbar != nullptr && gFortschrittBehalten == 0 && Maximum != 0) {
    gStatusbar->SetTextSchritt(Text);
    gStatusbar->SetProgressMaximum(Maximum);  // draws only when the bar appears
    gStatusbar->SetProgressPosition(Value);
  }
  ProcessPendingMessagesZwischen();
}

// Keeps the bar as it is for this object's lifetime.
TStatusbarFortschrittBehalten::TStatusbarFortschrittBehalten() { ++gFortschrittBehalten; }

TStatusbarFortschrittBehalten::~TStatusbarFortschrittBehalten() { --gFortschrittBehalten; }
