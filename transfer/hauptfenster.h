// The main window of Eignerbruecke: its controls, the command line, the installation place
// and ini file, the opening of the data source and the office database, the job lists and
// jobs, the job's coordinates, the status panel and the state of every control.
#pragma once

#include <functional>
#include <memory>

#include <QIcon>
#include <vector>

#include "base/forms/qvtscaledform.h"
#include "components/eingabekomponenten.h"
#include "datasources/alkisbasis.h"
#include "datasources/bundland.h"
#include "datasources/datenquelle.h"
#include "platform/classes.h"
#include "platform/ustring.h"
#include "transfer/eigentuemerimport.h"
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
class QTreeWidgetItem;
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

// While one lives, rows of the list change without the list reporting each change: it would
// look for each changed row's place among all its rows (quadratic over a long list), and the
// window would follow every check box. At its end the list is drawn anew.
class TListeStill {
 public:
  explicit TListeStill(QTreeWidget* lv);
  ~TListeStill();
  TListeStill(const TListeStill&) = delete;
  TListeStill& operator=(const TListeStill&) = delete;

 private:
  QTreeWidget* lv;
  bool oListeVorher;
  bool oModellVorher;
};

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
  bool oZentrierenNachLaden = false;  // centred again once the data source has loaded
  bool oAuftragAnzeigenLaeuft = false;  // AuftragAnzeigen is running
  bool oAuftragAnzeigenErneut = false;  // called meanwhile: shows the job once more
  void AuftragEinmalAnzeigen();

  // ---- operations ----
  void Lock(bool oValue);
  void DatenquelleInit();
  void UpdateControls();
  void StatusAnzeigen(TEintrag* obEintrag);
  // Shows the selected job's entries. Reading the job's addresses lets events through: a
  // call that comes meanwhile (the job box left, a job chosen) shows the job once more when
  // the running one is done, instead of filling the list inside it.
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

  // ---- Gathering parcels and owner import (transfer/hauptfenster_sammeln.cpp) ----
  // Imports the owners of a parcel (loaded by its GML id, or given) into the entries and
  // the list; the last entry created, nil when none.
  TEintrag* DatenSuchen(const UString& sFlurstueckGMLID);
  TEintrag* DatenSuchen(TQVTXML* obFlurstueck);
  // The owner import's steps on the window's entries, source, options and caches
  // (TEigentuemerImport says what each does).
  TEintrag* BuchungAuswerten(TQVTXML* obFlurstueck, TQVTXML* obBuchung);
  TEintrag* PersonenEintragen(TQVTXML* obFlurstueck, TQVTXML* obPerson, bool oErbbaurecht);
  void FlurstuecksdatenLesen(TQVTXML* obFlurstueck, TEintrag* obEintrag, UString& sFlurstuecksnummer);
  bool PositionErmitteln(const TQVTXML* obFlurstueck, Extended& eR, Extended& eH);
  // The district-name cache.
  UString GemarkungsnameGet(const UString& sGemarkung) const;
  void GemarkungsnameSetzen(const UString& sGemarkung, const UString& sName);
  // What an owner import of this window works with: the source, options, office database,
  // selected job, entries and district cache; new entries get their rows.
  TEigentuemerImportUmgebung ImportUmgebung();
  // The office id of a parcel-information type name; 0 when unknown.
  int GetFlurstuecksinfotypID(const UString& sFlurstuecksinfo);
  // All parcels resp. all persons of the source (switches -flurstuecke and -personen).
  void AlleFlurstueckeBereitstellen();
  void AllePersonenBereitstellen();
  // The gathering commands.
  void btCADSelect();
  void btAntragsSchnitt();
  void btBauRaumOderBodenordnungsrechtSchnitt();
  void btBauRaumOderBodenordnungsrechtSchnittNachbarnClick();
  void BauRaumOderBodenordnungsrechtAuswaehlen(bool oNachbarn);
  void btNachbarn_OnClick();
  void btFlurstueckAusListe();
  // Showing the selected entry's objects in the CAD.
  void btAugenClick();
  void btAnzeigeFlurstueckClick();
  void btAnzeigePersonClick();
  void btAnzeigeAdresseClick();
  // The row of a new entry, with the state image of its matching.
  void EintragZeileAnlegen(TEintrag* obEintrag, int iBild);

 protected:
  void showEvent(QShowEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void customEvent(QEvent*) override;
  void Zentrieren();  // moves the window to the middle of its screen's work area
  void ImArbeitsbereichHalten();  // moves a window widened past the work area's right edge back in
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

  // ---- Gathering parcels and owner import (transfer/hauptfenster_sammeln.cpp) ----
  friend class TListeUpdate;
  friend class TSammelnLaeuft;
  // The CAD application ended: frees the source once no gathering works with it, then
  // closes the window.
  void CADBeendet();
  int iSammelnAktiv = 0;  // gathering commands running (the progress lets others run)
  void SammelnVerbinden();
  // Imports each GML id of the list, with progress when there are several.
  void FlurstueckeImportieren(const TStringList& obListe, TEigentuemerImport& imp);
  // Rows of application-area parcels first (option Sortierung 3).
  void ListeSortieren();
  int iListeUpdate = 0;          // open BeginUpdate/EndUpdate brackets of the list
  bool oListeSortieren = false;  // a sort is due when the last bracket closes

  // ---- Entry grids, list operations and writing ----
 public:
  // The file of the embedded office database in the user's data folder.
  static UString EingebetteteDatenbankDatei();
  // Opens the office database (the UDL's, else the embedded one; the status bar says which
  // embedded file); False when none could be opened (reported).
  bool GeobueroOeffnen();
  // Runs a read of the office database. Its failure is shown (each failure once a run, with
  // what the window does now), bars writing while oSperre says so, and gives False.
  enum TLeseSperre { lsKeine, lsStart, lsAuftrag };
  bool BueroLesen(const std::function<void()>& lesen, TLeseSperre sperre);
  // Writing is barred: a read of the office's tables failed at the start or for the job shown.
  bool SchreibenGesperrt() const { return oLesefehlerStart || oLesefehlerAuftrag; }

  // Grids: layout, validators and handlers; once after the office database is open.
  void EditGridsInit();
  // A list row was (de)selected: the address types, the four grids, the status panel.
  void ListView1SelectItem(QTreeWidgetItem* Item, bool Selected);
  void AdresstypenAnzeigen(TEintrag* obEintrag);
  void AuftragsdatenAnzeigen(TEintrag* obEintrag);
  void PersonendatenAnzeigen(TEintrag* obEintrag);
  void AdressdatenAnzeigen(TEintrag* obEintrag);
  void KontaktdatenAnzeigen(TEintrag* obEintrag);
  // Column widths from the widest text (at least 60); ACol -1: all columns. Widens the
  // window when the grid does not fit.
  void SpaltenbreitenAnpassen(TEditGrid* Grid, int ACol);
  // Edited cells back into the entries (OnLeaveEditField of the four grids).
  void egAuftragsdatenLeaveEditField(QObject* Sender, int ACol, int ARow);
  void egPersonendatenLeaveEditField(QObject* Sender, int ACol, int ARow);
  void egAdressdatenLeaveEditField(QObject* Sender, int ACol, int ARow);
  void egKontaktdatenLeaveEditField(QObject* Sender, int ACol, int ARow);
  // The row's name column and, unless fixed, a new match, for the entry and every row
  // that shows one of its persons.
  void NamenAktualisieren(TEintrag* obEintrag);
  // The choice lists; the chosen text, sText when cancelled (oOkay False).
  UString AnredeWaehlen(const UString& sText, bool& oOkay);
  UString TitelWaehlen(const UString& sText, bool& oOkay);
  UString FlurstuecksinfotypWaehlen(const UString& sText, bool& oOkay);
  // The row's state image (0 found, 2 new, 4 several, 6 found without type in the job),
  // drawn as a disc in the status colours.
  void ZeilenBildSetzen(QTreeWidgetItem* Item, int iBild);
  static int ZeilenBild(const QTreeWidgetItem* Item);
  // The entry a row shows; nil for none.
  static TEintrag* ZeilenEintrag(const QTreeWidgetItem* Item);

  // List operations.
  void AlleAktivieren1Click();
  void AlleDeaktivieren1Click();
  void btEntfernenClick();
  void btAlleEntfernenClick();
  void PopupMenu1Popup();
  void PersonenalsEheleutemarkieren1Click();
  void Personentrennen1Click();
  void btPersonentauschenClick();
  void btReloadAuftragClick();
  void btReloadPersonClick();
  void btReloadAdresseClick();
  void btReloadKontaktClick();
  void btLadePersonAusGEObueroClick();
  void btLadeAdresseAusGEObueroClick();
  void btLadeKontaktAusGEObueroClick();
  void btnGBAdressSearchClick();
  void pGBAdressIDClick();
  // bShift: the Shift key was held (the address can be edited and saved).
  void btnEditGBAdresseClick(bool bShift);
  void btnAdresstypWaehlenClick();
  QAction* PersonenalsEheleutemarkieren1 = nullptr;
  QAction* Personentrennen1 = nullptr;
  QAction* AlleAktivieren1 = nullptr;
  QAction* AlleDeaktivieren1 = nullptr;

  // "nach GEObüro schreiben".
  void btnWriteToDBClick();
  // Reads the jobs of the office database anew (after a write found its job deleted): the job
  // box offers those there are now, as a change of the job list chooses among them.
  void AuftraegeNeuLesen();
  // Shows the entry anew when its row is the selected one.
  void EintragAnzeigen(TEintrag* obEintrag);

 private:
  void HandlerVerbinden();
  void SelektionAnzeigen();
  bool oLesefehlerStart = false;
  bool oLesefehlerAuftrag = false;
  std::vector<UString> FGezeigteLesefehler;
};

class TFormFlurstuecksliste;
// The label of a parcel in the parcel list: district-Flur-number, in Baden-Wuerttemberg and
// Saxony followed by the parcel sequence in parentheses when the parcel has one.
UString FlurstueckslisteBezeichnung(const TQVTXMLElement* obFlurstueckRoot, Bundesland bl);
// Offers a parcel in the parcel list: NAS parcels once per label (the first wins), CAD
// parcels by their lifetime (the last wins; a parcel that begins and ends at the same time
// is not offered). The label, empty when none was made.
UString FlurstueckslisteEintragen(TFormFlurstuecksliste& dlg, const TQVTXML* obFlurstueck, Bundesland bl);

// ---- Entry grids, list operations and writing: the validators of the grids ----

class TDropDownCalendarForm;

// A choice validator: the opener shows the choice list of the cell (salutation, title,
// parcel-information type). Create: read-only, nothing dropped; CreateWrite: typing allowed.
class TSpezialValidator : public TValidator {
 public:
  explicit TSpezialValidator(QObject* AOwner = nullptr);
  static TSpezialValidator* CreateWrite(QObject* AOwner = nullptr);
  TOpenerApperance GetOpenerApperance() override { return opaDialog; }
  int GetOpenerTag() override { return 1; }
  int GetDirectTag() override { return 1; }
  bool Popup(int PopupTag, const QRect& EditPos, QLineEdit* Edit, UString& Text) override;
  bool IsValidChange(QLineEdit*, UString&, int&) override { return true; }
};

// The birth date: "dd.mm.yyyy" while typing (dots put in), "*" for today, a year alone
// for 1 January; a drop-down calendar as opener.
class TDatumBasisValidator : public TValidator {
 public:
  explicit TDatumBasisValidator(QObject* AOwner = nullptr);
  ~TDatumBasisValidator() override;
  TDropDownCalendarForm* CalendarForm = nullptr;
  TOpenerApperance GetOpenerApperance() override { return opaDown; }
  int GetOpenerTag() override;
  int GetDirectTag() override { return 1; }
  bool Popup(int PopupTag, const QRect& EditPos, QLineEdit* Edit, UString& Text) override;
  bool IsValidChange(QLineEdit* Edit, UString& S, int& CurPos) override;
  TValidErrorProcess IsValid(QLineEdit* Edit, UString& S) override;
  // The grid that uses the validator takes the text into its current cell.
  void ForceValue(UString& Text);
};

// The one main window; nil before it is created and after it is gone.
extern TfrmMain* the_frmMain;

// When set, the office-database object of the window creates its connection objects here
// (a host or test that reaches the database its own way); unset: the ordinary connection.
extern std::function<std::unique_ptr<TADOConnection>()> pfGeobueroVerbindungErzeugen;

// The message for a failure that no handler of the window caught (the event loop's and the
// program entry's guard show it before the program ends).
UString UnerwarteterFehlerText(const std::exception& e);
// Delivers an event (zustellen: the application's own delivery) as the event loop's guard: a
// failure that escapes it is shown; then the program ends (ProgrammEndet: nothing more is asked
// or written) and the event loop ends with exit code 1.
bool EreignisZustellen(const std::function<bool()>& zustellen);

// The program entry: initialises the application, creates the main window, runs the
// message loop and gives the exit code. A failure that reaches the event loop or the entry
// uncaught is shown; the program then ends with exit code 1.
// What the program sets up once before its window: foreground rights, its folders (the program
// folder is the executable's), the archive dialogs and its version.
void EignerbrueckeEinrichten();
int EignerbrueckeMain(int argc, char** argv);
