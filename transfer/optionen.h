// The user's transfer options of Eignerbruecke, kept in the section "Eignerbruecke" of the
// per-user ini file, and the dialog that changes them.
#pragma once

#include <vector>

#include "base/forms/qvtscaledform.h"
#include "datasources/bundland.h"
#include "datasources/defs.h"
#include "platform/classes.h"
#include "platform/ustring.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

// The federal state the program works for (blUnknown until the main window knows it). Only
// in Saxony (blSN) is the origin of the address an option of the user.
extern Bundesland AktuellesBundesland;

// The section of the ini file.
inline constexpr char16_t cOptionenSektion[] = u"Eignerbruecke";

class TOptionen : public TObject {
 public:
  TOptionen() = default;  // the defaults

  bool oNeuAnhaken = true;           // NeueEintraegeAnhaken: new entries start checked
  bool oBemerkungSchreiben = true;   // BemerkungSchreiben: remark written with the job assignment
  UString sBemerkungText = U8("eingespielt durch Eignerbrücke am DD.MM.YYYY, HH:NN:SS");  // BemerkungText
  int iSortierung = 1;               // Sortierung: 1 at the top, 2 appended, 3 application area first
  UString sFlurstuecksinfo = u"<automatisch>";  // Flurstuecksinfo: "<automatisch>", "<leer>" or a type name
  int iFlurStellen = 1;              // FlurStellen: minimum digits of a Flur number
  TAdresseHerkunft AdresseHerkunft = ahGrundbuchUndKataster;  // AdresseHerkunft
  bool oGeburtsdatum = false;        // GeburtsdatumSchreiben
  bool oGeburtsname = false;         // GeburtsnameSchreiben
  bool oFlurstuecksdaten = true;     // FlurstuecksdatenSchreiben
  UString sStandardAdresstypID = u"5";  // StandardAdresstypID
  UString sUDL;                      // UDL: the connection file last chosen

  // Reads every key with the current value as default; AdresseHerkunft only in blSN. False
  // (nothing changed) when the file does not exist or cannot be read.
  bool LoadFromFile(const UString& sFile);
  // Sets every key in the file (keeping its other contents) and writes it. A failure is
  // reported with ErrorMsg and gives False; the options in memory stay as they are.
  bool SaveToFile(const UString& sFile);
};

// "Kataster", "Grundbuch" or "GrundbuchUndKataster"; and back (exact texts, anything else
// is ahGrundbuchUndKataster).
// Address type ids as the options hold them: empty, or decimal ids joined by "|".
bool AdresstypIDsGueltig(const UString& s);

UString AdresseHerkunftText(TAdresseHerkunft a);
TAdresseHerkunft AdresseHerkunftAusText(const UString& s);

// The options dialog. It works on the options and ini file it is given (the main window's
// optionen and sIniSettings) and offers the names of the office database's
// parcel-information types.
class TfrmOptionen : public TScaledForm {
 public:
  TfrmOptionen(QWidget* owner, TOptionen& optionen, const UString& sIniSettings,
               std::vector<UString> asFlurstuecksinfotypen);
  ~TfrmOptionen() override;

  // The controls take the values of the options (runs when the dialog is shown).
  void FormShow();
  // All options := the controls, saved to the ini file; the dialog closes.
  void SpeichernClick();
  // "Bemerkungsfeld füllen" changed: the remark text is enabled while it is checked.
  void BemerkungSchreibenClick();

  QTabWidget* PageControl1 = nullptr;
  QCheckBox* cbNeuAnhaken = nullptr;
  QRadioButton* rb1 = nullptr;
  QRadioButton* rb2 = nullptr;
  QRadioButton* rb3 = nullptr;
  QCheckBox* cbBemerkungSchreiben = nullptr;
  QLabel* lblBemerkungText = nullptr;
  QLineEdit* edBemerkungText = nullptr;
  QCheckBox* cbFlurstuecksdaten = nullptr;
  QCheckBox* cbGeburtsdatum = nullptr;
  QCheckBox* cbGeburtsname = nullptr;
  QComboBox* cbFlurstuecksinfo = nullptr;
  QSpinBox* udFlurStellen = nullptr;  // edit and up-down in one (0 to 4)
  QLabel* lblAdresseHerkunft = nullptr;
  QComboBox* cbAdresseHerkunft = nullptr;
  QPushButton* btnSpeichern = nullptr;
  QPushButton* btnSchliessen = nullptr;

 protected:
  void showEvent(QShowEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  TOptionen& FOptionen;
  UString FIniSettings;
  std::vector<UString> FFlurstuecksinfotypen;
};
