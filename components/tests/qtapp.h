// The Qt application the widget tests run in (headless with QT_QPA_PLATFORM=offscreen).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

// Creates the process-wide QApplication once, before the first test, and deletes it after the last
// one.
class QtAppEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // argc and argv are static because QApplication keeps referring to them for its whole
    // lifetime, which outlasts SetUp.
    static int argc = 1;
    static char name[] = "components_test";
    static char* argv[] = {name, nullptr};
    // When an application already exists it is reused, app_ stays null and TearDown deletes
    // nothing.
    if (QApplication::instance() == nullptr) app_ = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};

// Registering during static initialisation makes gtest run this environment's SetUp before any
// test; gtest owns the object.
inline testing::Environment* const gQtAppEnvironment = testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// Sends a key press (and release) with its text to a widget.
inline void SendKey(QWidget* w, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QCoreApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QCoreApplication::sendEvent(w, &release);
}

inline void SendMouse(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // The global position is derived from the local one, so handlers that read either coordinate see
  // the same point.
  QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, mods);
  QCoreApplication::sendEvent(w, &e);
}
