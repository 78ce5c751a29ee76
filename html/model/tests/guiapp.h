// The Qt GUI application the font and painting tests run in (headless with
// QT_QPA_PLATFORM=offscreen).
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>

class QtGuiEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "html_model_test";
    static char* argv[] = {name, nullptr};
    // A test that needs widgets makes its QApplication first.
    if (QCoreApplication::instance() == nullptr) app_ = new QGuiApplication(argc, argv);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QGuiApplication* app_ = nullptr;
};
inline testing::Environment* const gQtGuiEnvironment = testing::AddGlobalTestEnvironment(new QtGuiEnvironment);
