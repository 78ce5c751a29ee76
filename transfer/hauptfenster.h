// The main window of Eignerbruecke: its controls, the command line, the installation place
// and ini file, the opening of the data source and the office database, the job lists and
// jobs, the job's coordinates, the status panel and the state of every control.
#pragma once

#include <functional>
#include <memory>

#include <QIcon>
#include <vector>

#include "base/forms/qvtscaledform.h"
#include "datasources/alkisbasis.h"
#include "datasources/bundland.h"
#include "datasources/datenquelle.h"
#include "platform/classes.h"
#include "platform/ustring.h"
#include "transfer/gbschreiben.h"
#include "transfer/geobuero.h"
#include "transfer/optionen.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTreeWidget;
class TEditGrid;
class TEintrag;
class TProgressStatusbar;
class TSVGHelperImageList;

// The message the window posts to itself when it is shown: opens the data source.
constexpr int WM_USER = 0x0400;
constexpr int cWMDatenquelleInit = WM_USER + 100;  // 1124

enum TInstallationsortTyp { iotTERAX, iotSeparat };
enum TBereitstellungTyp { bstKeine, bstFlurstuecke, bstPersonen };

// What the command line asks for.
struct TKommandozeile {
  UString sProjektname;
  int iAuftragsID = -1;
  std::vector<UString> asNASDateien;
  TBereitstellungTyp Bereitstellung = bstKeine;
  TALKISADVVersion NASALKISVersion = qvtADVUnbekannt;
  bool oALKISVersionGesetzt = false;  // -alkisversion with a non-empty value
  bool oPosition = false;             // -position with two valid numbers
  int iPositionX = 0;
  int iPositionY = 0;
};

// Reads the switches -p, -id, -e, -flurstuecke, -personen, -alkisversion and -position
// (without regard to case); anything else is skipped. Values already in k stay unless a
// switch replaces them.
void KommandozeileLesen(const std::vector<UString>& asParameter, TKommandozeile& k);

// The decimal value of the leading digits of s (with an optional sign); 0 when none.
int FuehrendeZahl(const UString& s);

// The window's Left (resp. Top) for a centre at c: the window of size w lies inside the
// larger of desktop and work area, but not left of (above) the further left (upper) of them.
int FensterPositionKlemmen(int c, int w, int iDesktopStart, int iDesktopGroesse, int iArbeitsStart,
                           int iArbeitsGroesse);

// The rule package of an ALKIS version relative to the program folder (with delimiter);
// empty for the unknown version.
UString RegeldateiName(TALKISADVVersion v, TInstallationsortTyp iot);

// The default ALKIS version of a federal state.
TALKISADVVersion StandardALKISVersion(Bundesland bl);

// An easting or northing as typed: "," read as "."; oZone removes the zone digits from a
// value of at least 10 million. False when the text is no number.
bool KoordinateLesen(const UString& sText, bool oZone, UString& sErgebnis);
// A coordinate value fixed with 3 decimals at precision 9 in the program's format.
UString KoordinateFormatieren(Extended e);

class TfrmMain : public TScaledForm {
 public:
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  // ---- controls ----
  QMenuBar* MainMenu1 = nullptr;
  QMenu* Datei1 = nullptr;
  QAction* Optionen1 = nullptr;
  QAction* Beenden1 = nullptr;
  QMenu* Hilfe1 = nullptr;
  QAction* Handbuchanzeigen1 = nullptr;
  QAction* Programminformation1 = nullptr;

  QComboBox* ComboBox2 = nullptr;  // job lists
  QComboBox* ComboBox1 = nullptr;  // jobs
  QLineEdit* edRechtswert = nullptr;
  QLineEdit* edHochwert = nullptr;
  QPushButton* btKoordAuftrag = nullptr;

  QTreeWidget* ListView1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QWidget* pnlButtons = nullptr;
  QPushButton* btSelectCAD = nullptr;
  QPushButton* btSchnittAntragsgebiet = nullptr;
  QPushButton* btnBauRaumOderBodenordnungsrechtSchnitt = nullptr;
  QPushButton* btBauRaumOderBodenordnungsrechtSchnittNachbarn = nullptr;
  QPushButton* btSelectListe = nullptr;
  QPushButton* btNachbarn = nullptr;
  QPushButton* btAugen = nullptr;
  QPushButton* btAnzeigeFlurstueck = nullptr;
  QPushButton* btEntfernen = nullptr;
  QPushButton* btAlleEntfernen = nullptr;
  QPushButton* btnCheckAll = nullptr;
  QPushButton* btnUncheckAll = nullptr;

  QLineEdit* edAdresstyp = nullptr;
  QPushButton* btnAdresstypWaehlen = nullptr;
  QLabel* pGBAdressID = nullptr;
  QPushButton* btnGBAdressSearch = nullptr;
  QPushButton* btnEditGBAdresse = nullptr;

  TEditGrid* egAuftragsdaten = nullptr;
  QPushButton* btReloadAuftrag = nullptr;
  QPushButton* btAnzeigeAuftrag = nullptr;
  TEditGrid* egPersonendaten = nullptr;
  QPushButton* btReloadPerson = nullptr;
  QPushButton* btAnzeigePerson = nullptr;
  QPushButton* btLadePersonAusGEObuero = nullptr;
  QPushButton* btPersonentauschen = nullptr;
  TEditGrid* egAdressdaten = nullptr;
  QPushButton* btReloadAdresse = nullptr;
  QPushButton* btAnzeigeAdresse = nullptr;
  QPushButton* btLadeAdresseAusGEObuero = nullptr;
  TEditGrid* egKontaktdaten = nullptr;
  QPushButton* btReloadKontakt = nullptr;
  QPushButton* btAnzeigeKontakt = nullptr;
  QPushButton* btLadeKontaktAusGEObuero = nullptr;

  TProgressStatusbar* ProgressStatusbar1 = nullptr;
  QPushButton* btnWriteToDB = nullptr;
  QPushButton* btnClose = nullptr;

  // ---- fields ----
  bool oLock = false;
  std::unique_ptr<TObjectList> obListGemarkung;
  std::unique_ptr<TObjectList> obListEintraege;
  Cardinal cVorhanden = 0x0000F2FF;
  Cardinal cVorhandenInAnderemAuftrag = 0x00FF8000;
  Cardinal cVorhandenMehrfach = 0x00241CED;
  Cardinal cNeu = 0x004CB122;
  std::unique_ptr<TDatenquelle> obDatenquelle;
  TInstallationsortTyp Installationsort = iotSeparat;
  UString sProjektname;
  int iAuftragsID = -1;
  TALKISADVVersion NASALKISVersion = qvtADVUnbekannt;
  std::unique_ptr<TStringList> obNASDateien;
  TBereitstellungTyp Bereitstellung = bstKeine;
  std::unique_ptr<TGeobuero> obGeobuero;
  UString SelectedGBAdressID;
  TEntscheidung eEntscheidung = eKeine;
  UString sIniSettings;
  std::unique_ptr<TOptionen> optionen;

  // The program folder without trailing delimiter.
  UString sProgrammordner;
  // The -position switch was in force.
  bool oPositioniert = false;

  // ---- operations ----
  void Lock(bool oValue);
  void DatenquelleInit();
  void UpdateControls();
  void StatusAnzeigen(TEintrag* obEintrag);
  void AuftragAnzeigen();
  void AuftragslisteChange();
  TEintrag* AktuellerEintrag() const;
  int GetTextWidth(const UString& Text, const QFont& TextFont);
  // The job selected in ComboBox1; nil when none.
  TGBAuftrag* AusgewaehlterAuftrag() const;
  // The colour of the status panel (clBtnFace when it shows no state).
  Cardinal StatusFarbe() const { return FStatusFarbe; }

  // Leaving the coordinate edits.
  void edRechtswertExit();
  void edHochwertExit();
  // Picks the job's coordinates in the CAD.
  void btKoordAuftragClick();

  // Parcels and persons at start; the owner import, gathering and list operations that
  // fill the entry list are not part of this window yet.
  void AlleFlurstueckeBereitstellen();
  void AllePersonenBereitstellen();

 protected:
  void showEvent(QShowEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void customEvent(QEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  void FormCreate();
  void KomponentenErzeugen();
  void Schliessen();  // posts the close of the window
  void DatenquelleFreigeben();
  void KoordinateExit(QLineEdit* ed, bool oRechtswert);
  void Stapeln(const std::vector<QPushButton*>& buttons);
  void HilfeAnzeigen();
  // Icons on the buttons and the state icons of the rows (hauptfenster_icons.cpp).
  void IconsSetzen();
  QIcon ZustandsIcon(int iBild);
  std::unique_ptr<TSVGHelperImageList> obButtonIcons;
  std::unique_ptr<TSVGHelperImageList> obZustandsIcons;

  Cardinal FStatusFarbe = 0;
};

// The one main window; nil before it is created and after it is gone.
extern TfrmMain* the_frmMain;

// When set, the office-database object of the window creates its connection objects here
// (a host or test that reaches the database its own way); unset: the ordinary connection.
extern std::function<std::unique_ptr<TADOConnection>()> pfGeobueroVerbindungErzeugen;

// The program entry: initialises the application, creates the main window, runs the
// message loop and gives the exit code.
int EignerbrueckeMain(int argc, char** argv);
