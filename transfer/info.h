// The program's version text and the about box.
#pragma once

#include <functional>

#include "base/forms/qvtscaledform.h"
#include "platform/ustring.h"

class QFrame;
class QLabel;
class QPushButton;

// The program's version "major.minor.release.build" (release with four digits, build with
// two, "1.0.0000.00"), set when the program starts; empty when the build gives no version.
extern UString sProgrammVersion;
// Sets sProgrammVersion from the program's version.
void VersionLesen();

// The maker's addresses that the about box opens.
inline constexpr char16_t cInfoInternet[] = u"https://www.moxt.example/";
inline constexpr char16_t cInfoMail[] = u"info@moxt.example";

// "Information": program title, authors, the maker's address, mail and web address (both
// open in the desktop's mail program or browser when clicked), version and rights notice.
class TAboutBox : public TScaledForm {
 public:
  explicit TAboutBox(QWidget* owner = nullptr);
  ~TAboutBox() override;

  QLabel* ImageQVTLOGO = nullptr;
  QLabel* LabelTitel = nullptr;
  QLabel* LabelMail = nullptr;
  QLabel* LabelInternet = nullptr;
  QLabel* LabelVersion = nullptr;
  QLabel* LabelCopyright = nullptr;
  QFrame* Bevel1 = nullptr;
  QPushButton* BtnClose = nullptr;

  // Opens a web or "mailto:" address; unset: the desktop's handler for it.
  std::function<void(const UString& sAdresse)> OnAdresseOeffnen;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  void Oeffnen(const UString& sAdresse);
};
