/*
 * Builds and runs the main window that takes parcel, person and address data from NAS files or
 * from a connected CAD and writes it into an office database. The program entry creates an
 * application object whose notify override turns any uncaught exception into one message and a
 * program end, then shows TfrmMain. The constructor builds the widgets and reads the command line
 * and the ini file. On the first show the window posts an event that opens the data source and the
 * office database, fills the job combos and shows one job. Showing a job rebuilds the list rows
 * from the shared entry list, and UpdateControls recomputes the layout and the button states from
 * the lock flag, the selection and the connections.
 */
#include "transfer/hauptfenster.h"
#include "transfer/svghelper.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "base/qvtbytestring.h"
#include "base/qvtenvironment.h"
#include "base/qvtnamedpipe.h"
#include "base/qvtnumbers.h"
#include "components/editgrid.h"
#include "components/progressstatusbar.h"
#include "datasources/datenquellenasdatei.h"
#include "datasources/datenquelleterax.h"
#include "datasources/defs.h"
#include "platform/environ.h"
#include "platform/gui/guiplatform.h"
#include "platform/rtl.h"
#include "transfer/archivdialoge.h"
#include "transfer/auswahl.h"
#include "transfer/hilfeclient.h"
#include "transfer/info.h"
#include "transfer/meldungen.h"
#include "transfer/namensabgleich.h"
#include "platform/gui/qtext.h"

// Set by the constructor and reset by the destructor only if it still points at that window, so a
// second window's teardown leaves the first one's pointer alone.
TfrmMain* the_frmMain = nullptr;
// Empty unless set before the window opens the database; GeobueroOeffnen passes it on only when it
// holds a target, otherwise the database keeps its own way of making connections.
std::function<std::unique_ptr<TADOConnection>()> pfGeobueroVerbindungErzeugen;

namespace {

// Default status colour, compared by value in UpdateControls; while FStatusFarbe holds it, the ID
// label keeps the default palette.
constexpr Cardinal clBtnFace = 0xFF00000F;
// Custom event type posted by showEvent and recognised in customEvent; offsetting it from
// QEvent::User keeps it clear of Qt's own event types.
const QEvent::Type cDatenquelleInitEvent = static_cast<QEvent::Type>(QEvent::User + cWMDatenquelleInit);


// Takes red from the low byte, green from the next and blue from the third; the top byte is
// ignored.
QColor Farbe(Cardinal c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// "\" of the designed relative paths as this system's delimiter.
UString Pfad(UString s) {
  // Works on the copy taken by value, so the literal passed in is left unchanged.
  for (auto& ch : s)
    if (ch == u'\\') ch = PathDelim;
  return s;
}

// The parent owns the button. A button without text gets a fixed 28 by 28 size, which is what
// Stapeln and UpdateControls assume when they place buttons side by side or one above the other.
QPushButton* Knopf(QWidget* parent, const char* name, const UString& hint, const UString& text = UString()) {
  auto* b = new QPushButton(ToQ(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(ToQ(hint));
  if (text.empty()) b->setFixedSize(28, 28);
  return b;
}

}  // namespace

// ---- free helpers ------------------------------------------------------------------------

int FuehrendeZahl(const UString& s) {
  // Reads an optional sign and the digits after it, stopping at the first other character: "42abc"
  // gives 42, "-7" gives -7, and "abc" or "" give 0.
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) neg = s[i++] == u'-';
  long long v = 0;
  while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
    v = v * 10 + (s[i++] - u'0');
    // Checked after every digit, so even a very long run of digits cannot overflow the long long;
    // any value above 2147483647 gives 0 rather than a clipped number.
    if (v > 0x7FFFFFFF) return 0;  // out of range: no value
  }
  return static_cast<int>(neg ? -v : v);
}

namespace {
// A decimal integer with an optional sign and nothing else.
bool GanzeZahl(const UString& s, int& v) {
  // Skips one leading sign. A string that is only a sign, or is empty, is refused by the next
  // line.
  size_t i = (!s.empty() && (s[0] == u'-' || s[0] == u'+')) ? 1 : 0;
  if (i >= s.size()) return false;
  for (size_t j = i; j < s.size(); ++j)
    if (s[j] < u'0' || s[j] > u'9') return false;
  // The digit loop rejects "12a" or " 12". TryStrToInt then catches values too large for an int.
  return TryStrToInt(s, v);
}
}  // namespace

void KommandozeileLesen(const std::vector<UString>& asParameter, TKommandozeile& k) {
  const size_t n = asParameter.size();
  // Moves i on to the option's value so the main loop does not read it again as an option. When
  // the option is the last argument it returns an empty string.
  auto wert = [&](size_t& i) -> UString { return ++i < n ? asParameter[i] : UString(); };
  for (size_t i = 0; i < n; ++i) {
    // Lower-casing makes the options case-insensitive ("-P" works like "-p"). Unknown arguments
    // fall through every branch and are ignored.
    const UString s = LowerCase(asParameter[i]);
    if (s == u"-p") {
      // A repeated -p or -id keeps the last value, while each -e adds one more NAS file.
      k.sProjektname = wert(i);
    } else if (s == u"-id") {
      // An ID that does not start with digits becomes 0 here and not -1, so it counts as a given
      // job ID later.
      k.iAuftragsID = FuehrendeZahl(wert(i));
    } else if (s == u"-e") {
      k.asNASDateien.push_back(wert(i));
    } else if (s == u"-flurstuecke") {
      k.Bereitstellung = bstFlurstuecke;
    } else if (s == u"-personen") {
      k.Bereitstellung = bstPersonen;
    } else if (s == u"-alkisversion") {
      // An empty or missing tag leaves the version the caller put into k, which FormCreate sets to
      // the state default.
      const UString tag = UpperCase(wert(i));
      if (!tag.empty()) {
        k.NASALKISVersion = ALKISADVVersionGet(UTF8ToWin1252(UStringToUtf8(tag)));
        k.oALKISVersionGesetzt = true;
      }
    } else if (s == u"-position") {
      int x = 0, y = 0;
      // The y value is only consumed when x was a valid whole number; otherwise the argument after
      // it is read as the next option.
      bool ok = GanzeZahl(wert(i), x);
      if (ok) ok = GanzeZahl(wert(i), y);
      // oPosition is false unless both numbers are valid, and then the old coordinates in k stay
      // as they were.
      k.oPosition = ok;
      if (ok) {
        k.iPositionX = x;
        k.iPositionY = y;
      }
    }
  }
}

int FensterPositionKlemmen(int c, int w, int iDesktopStart, int iDesktopGroesse, int iArbeitsStart,
                           int iArbeitsGroesse) {
  // Centres the window on c and caps the start at the larger of the two sizes minus the window
  // size. Example: c=500, w=400, desktop 0/1920, work area 0/1880: min(300, max(1520, 1480)) =
  // 300, and max(300, 0) keeps 300.
  const int v = std::min(c - w / 2, std::max(iDesktopGroesse - w, iArbeitsGroesse - w));
  // The floor is the smaller of the two starts, so on a desktop reaching left of zero (start
  // -1920) a negative position is allowed.
  return std::max(v, std::min(iArbeitsStart, iDesktopStart));
}

// Maps the ALKIS version to the tag of its rule file. An empty result means there is no rule
// package, which DatenquelleInit takes as a reason to use the CAD or to stop.
UString RegeldateiName(TALKISADVVersion v, TInstallationsortTyp iot) {
  UString tag;
  switch (v) {
    case qvtADV60: tag = u"GID60"; break;
    case qvtADV601: tag = u"GID601"; break;
    case qvtADV71: tag = u"GID71"; break;
    default: return UString();
  }
  // For iotTERAX the rule file sits in a shared folder one level above the program folder.
  // Otherwise it is a plain file name that the caller puts next to the program.
  if (iot == iotTERAX) return Pfad(u"..\\Umgebungen\\ALKIS-" + tag + u"\\NAS\\AdV.beo");
  return u"AdV-" + tag + u".beo";
}

TALKISADVVersion StandardALKISVersion(Bundesland bl) {
  // The four states named here use qvtADV60. Every other value, blUnknown included, uses
  // qvtADV601.
  return (bl == blNI || bl == blRP || bl == blSH || bl == blHH) ? qvtADV60 : qvtADV601;
}

UString KoordinateFormatieren(Extended e) {
  // Fixed notation with 3 decimals using the program's format settings, so 500123.4 is shown as
  // "500123.400" whatever the system locale.
  return FloatToStrF(e, TFloatFormat::ffFixed, 9, 3, ProgrammFormatSettings());
}

bool KoordinateLesen(const UString& sText, bool oZone, UString& sErgebnis) {
  // Commas become points so both decimal marks are accepted before the number is parsed with the
  // program's own settings.
  UString s = Trim(sText);
  for (auto& ch : s)
    if (ch == u',') ch = u'.';
  Extended e = 0;
  if (!TryStrToFloat(s, e, ProgrammFormatSettings())) return false;
  // With oZone set, values of eight or more integer digits lose their leading zone digits:
  // 32500123.4 gives Trunc 32500123, /1000000 = 32, minus 32000000 leaves 500123.4, formatted as
  // "500123.400".
  if (oZone && e >= 10000000) e -= static_cast<Extended>((Trunc(e) / 1000000) * 1000000);
  sErgebnis = KoordinateFormatieren(e);
  return true;
}

// ---- the window --------------------------------------------------------------------------

TfrmMain::TfrmMain(QWidget* parent) : TScaledForm(parent) {
  // The global callback captures this and the destructor clears it. Nothing else should hold it
  // beyond the window's lifetime.
  the_frmMain = this;
  pfGetFlurstuecksinfotypID = [this](const UString& s) { return GetFlurstuecksinfotypID(s); };
  // Order matters: icons need the buttons, and FormCreate fills pGBAdressID and calls
  // UpdateControls, which reads every widget created by KomponentenErzeugen.
  KomponentenErzeugen();
  IconsSetzen();
  FormCreate();
}

TfrmMain::~TfrmMain() {
  // Clear the rows first: they point at the entries.
  if (ListView1) ListView1->clear();
  // Each reset below is explicit so the gemarkung and entry lists go before the office database
  // and the data source that they may refer to.
  obListGemarkung.reset();
  obListEintraege.reset();
  obGeobuero.reset();
  obDatenquelle.reset();
  obNASDateien.reset();
  optionen.reset();
  if (the_frmMain == this) {
    the_frmMain = nullptr;
    pfGetFlurstuecksinfotypID = nullptr;
  }
}

void TfrmMain::KomponentenErzeugen() {
  setWindowTitle(ToQ(U8("Eignerbrücke")));
  // The designed size is scaled, while the minimum size is given in plain pixels.
  resize(ScaleDimension(1222), ScaleDimension(565));
  setMinimumSize(500, 500);

  auto* haupt = new QVBoxLayout(this);
  haupt->setContentsMargins(4, 0, 4, 0);

  MainMenu1 = new QMenuBar(this);
  Datei1 = MainMenu1->addMenu(QStringLiteral("Datei"));
  Optionen1 = Datei1->addAction(QStringLiteral("Optionen"));
  Beenden1 = Datei1->addAction(QStringLiteral("Beenden"));
  Hilfe1 = MainMenu1->addMenu(QStringLiteral("Hilfe"));
  Handbuchanzeigen1 = Hilfe1->addAction(QStringLiteral("Handbuch anzeigen..."));
  Programminformation1 = Hilfe1->addAction(QStringLiteral("Programminformationen..."));
  haupt->setMenuBar(MainMenu1);

  // top bar
  auto* oben = new QHBoxLayout();
  oben->addWidget(new QLabel(QStringLiteral("Auftragsliste:"), this));
  // ComboBox2 holds the job lists and ComboBox1 the jobs of the chosen list. AuftragslisteChange
  // keeps the two in step.
  ComboBox2 = new QComboBox(this);
  ComboBox2->setMaxVisibleItems(30);
  ComboBox2->setToolTip(QStringLiteral("Auswahl des Auftragsliste"));
  oben->addWidget(ComboBox2, 1);
  oben->addWidget(new QLabel(QStringLiteral("Auftrag:"), this));
  ComboBox1 = new QComboBox(this);
  ComboBox1->setMaxVisibleItems(30);
  ComboBox1->setToolTip(QStringLiteral("Auswahl des Auftrages"));
  oben->addWidget(ComboBox1, 2);
  oben->addWidget(new QLabel(QStringLiteral("Rechtswert:"), this));
  edRechtswert = new QLineEdit(this);
  edRechtswert->setAlignment(Qt::AlignRight);
  oben->addWidget(edRechtswert);
  oben->addWidget(new QLabel(QStringLiteral("Hochwert:"), this));
  edHochwert = new QLineEdit(this);
  edHochwert->setAlignment(Qt::AlignRight);
  oben->addWidget(edHochwert);
  // Placed in the top bar but shown only while a CAD is connected (see UpdateControls).
  btKoordAuftrag = Knopf(this, "btKoordAuftrag", u"Picken eines Koordinatenpaares in der CAD");
  oben->addWidget(btKoordAuftrag);
  haupt->addLayout(oben);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  haupt->addWidget(splitter, 1);

  // left: the entry list and its button column
  auto* links = new QWidget(splitter);
  auto* linksLayout = new QHBoxLayout(links);
  linksLayout->setContentsMargins(0, 0, 0, 0);
  // Column 0 holds the check box, the row image and a pointer to the TEintrag in Qt::UserRole.
  // Columns 3 to 5 hold IDs without header text.
  ListView1 = new QTreeWidget(links);
  ListView1->setColumnCount(6);
  ListView1->setHeaderLabels({QString(), QStringLiteral("Kennzeichen"), QStringLiteral("Name"), QString(), QString(),
                              QString()});
  ListView1->setRootIsDecorated(false);
  // Every row is one line: a changed row is found without measuring the rows above it (tens of
  // thousands of rows change one after another while they are written).
  ListView1->setUniformRowHeights(true);
  ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  const int breite0 = ScaleByScreenDPI(40);
  ListView1->header()->resizeSection(0, breite0);
  // Lowers the header's minimum section size when it is larger than the scaled width, so column 0
  // can really be that narrow.
  ListView1->header()->setMinimumSectionSize(std::min(breite0, ListView1->header()->minimumSectionSize()));
  ListView1->header()->setSectionResizeMode(0, QHeaderView::Fixed);
  linksLayout->addWidget(ListView1, 1);
  PopupMenu1 = new QMenu(this);
  connect(ListView1, &QWidget::customContextMenuRequested,
          [this](const QPoint& p) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(p)); });

  // The button column has no layout: UpdateControls picks the buttons that apply and Stapeln
  // places them at fixed positions inside this 32 pixel panel.
  pnlButtons = new QWidget(links);
  pnlButtons->setFixedWidth(32);
  linksLayout->addWidget(pnlButtons);
  btSelectCAD = Knopf(pnlButtons, "btSelectCAD", U8("Flurstücke in der CAD wählen"));
  btSchnittAntragsgebiet = Knopf(pnlButtons, "btSchnittAntragsgebiet", U8("Flurstücke des Antragsgebiets"));
  btnBauRaumOderBodenordnungsrechtSchnitt =
      Knopf(pnlButtons, "btnBauRaumOderBodenordnungsrechtSchnitt", U8("Flurstücke eines Bodenordnungsgebiets"));
  btBauRaumOderBodenordnungsrechtSchnittNachbarn = Knopf(pnlButtons, "btBauRaumOderBodenordnungsrechtSchnittNachbarn",
                                                         U8("Flurstücke eines Bodenordnungsgebiets mit Nachbarn"));
  btSelectListe = Knopf(pnlButtons, "btSelectListe", U8("Flurstücke aus der Liste wählen"));
  btNachbarn = Knopf(pnlButtons, "btNachbarn", U8("Nachbarflurstücke"));
  btAugen = Knopf(pnlButtons, "btAugen", U8("Flurstück in der CAD zeigen"));
  btAnzeigeFlurstueck = Knopf(pnlButtons, "btAnzeigeFlurstueck", U8("Flurstücksdaten anzeigen"));
  btEntfernen = Knopf(pnlButtons, "btEntfernen", U8("Eintrag entfernen"));
  btAlleEntfernen = Knopf(pnlButtons, "btAlleEntfernen", U8("Alle Einträge entfernen"));
  btnCheckAll = Knopf(pnlButtons, "btnCheckAll", U8("Alle Einträge aktivieren"));
  btnUncheckAll = Knopf(pnlButtons, "btnUncheckAll", U8("Alle Einträge deaktivieren"));

  // right: address type bar and the four grids
  auto* rechts = new QSplitter(Qt::Vertical, splitter);
  auto* typLeiste = new QWidget(rechts);
  auto* typLayout = new QHBoxLayout(typLeiste);
  typLayout->setContentsMargins(0, 0, 0, 0);
  typLayout->addWidget(new QLabel(QStringLiteral("Adresstypen:"), typLeiste));
  edAdresstyp = new QLineEdit(typLeiste);
  edAdresstyp->setReadOnly(true);
  typLayout->addWidget(edAdresstyp, 1);
  btnAdresstypWaehlen = Knopf(typLeiste, "btnAdresstypWaehlen", U8("Adresstypen wählen"));
  typLayout->addWidget(btnAdresstypWaehlen);
  typLayout->addWidget(new QLabel(ToQ(U8("GEObüro AdressID:")), typLeiste));
  pGBAdressID = new QLabel(typLeiste);
  pGBAdressID->setAutoFillBackground(true);
  pGBAdressID->setMinimumWidth(80);
  pGBAdressID->setFixedHeight(edAdresstyp->sizeHint().height());
  pGBAdressID->setAlignment(Qt::AlignCenter);
  typLayout->addWidget(pGBAdressID);
  btnGBAdressSearch = Knopf(typLeiste, "btnGBAdressSearch", U8("Adresse in GEObüro suchen"));
  typLayout->addWidget(btnGBAdressSearch);
  btnEditGBAdresse = Knopf(typLeiste, "btnEditGBAdresse", U8("GEObüro Adresse bearbeiten"));
  typLayout->addWidget(btnEditGBAdresse);

  // Builds one right-hand block: a 30 pixel header with the title, then the grid stored through
  // the reference. The header is returned so the caller can put buttons into it, and
  // UpdateControls later places them by hand.
  auto gridBlock = [&](const UString& titel, TEditGrid*& grid) -> QWidget* {
    auto* block = new QWidget(rechts);
    auto* v = new QVBoxLayout(block);
    v->setContentsMargins(0, 0, 0, 0);
    auto* kopf = new QWidget(block);
    kopf->setObjectName(QStringLiteral("kopf"));
    kopf->setFixedHeight(30);
    auto* lbl = new QLabel(ToQ(titel), kopf);
    lbl->move(0, 6);
    v->addWidget(kopf);
    grid = new TEditGrid(block);
    v->addWidget(grid, 1);
    return kopf;
  };
  QWidget* k1 = gridBlock(U8("Flurstücksdaten:"), egAuftragsdaten);
  btReloadAuftrag = Knopf(k1, "btReloadAuftrag", U8("Flurstücksdaten neu laden"));
  btAnzeigeAuftrag = Knopf(k1, "btAnzeigeAuftrag", U8("Flurstück anzeigen"));
  QWidget* k2 = gridBlock(U8("Personendaten:"), egPersonendaten);
  btReloadPerson = Knopf(k2, "btReloadPerson", U8("Personendaten neu laden"));
  btAnzeigePerson = Knopf(k2, "btAnzeigePerson", U8("Person anzeigen"));
  btLadePersonAusGEObuero = Knopf(k2, "btLadePersonAusGEObuero", U8("Personendaten aus GEObüro laden"));
  btPersonentauschen = Knopf(k2, "btPersonentauschen", U8("Personen tauschen"));
  QWidget* k3 = gridBlock(U8("Adressdaten:"), egAdressdaten);
  btReloadAdresse = Knopf(k3, "btReloadAdresse", U8("Adressdaten neu laden"));
  btAnzeigeAdresse = Knopf(k3, "btAnzeigeAdresse", U8("Adresse anzeigen"));
  btLadeAdresseAusGEObuero = Knopf(k3, "btLadeAdresseAusGEObuero", U8("Adressdaten aus GEObüro laden"));
  QWidget* k4 = gridBlock(U8("Kontaktdaten:"), egKontaktdaten);
  btReloadKontakt = Knopf(k4, "btReloadKontakt", U8("Kontaktdaten neu laden"));
  btAnzeigeKontakt = Knopf(k4, "btAnzeigeKontakt", U8("Kontakt anzeigen"));
  btLadeKontaktAusGEObuero = Knopf(k4, "btLadeKontaktAusGEObuero", U8("Kontaktdaten aus GEObüro laden"));

  // bottom
  auto* unten = new QHBoxLayout();
  ProgressStatusbar1 = new TProgressStatusbar(this);
  unten->addWidget(ProgressStatusbar1, 1);
  btnWriteToDB = new QPushButton(ToQ(U8("nach GEObüro schreiben")), this);
  btnWriteToDB->setDefault(true);
  unten->addWidget(btnWriteToDB);
  btnClose = new QPushButton(ToQ(U8("Schließen")), this);
  unten->addWidget(btnClose);
  haupt->addLayout(unten);

  // handlers
  connect(Optionen1, &QAction::triggered, [this] {
    // Only the names of the parcel info types go to the options dialog; before the database is
    // open the list is empty.
    std::vector<UString> typen;
    if (obGeobuero)
      for (const auto& t : obGeobuero->Flurstuecksinfotypen) typen.push_back(t.Name);
    // The dialog works on the shared options object and the ini path, and is deleted here once its
    // modal run ends.
    auto* dlg = new TfrmOptionen(this, *optionen, sIniSettings, typen);
    ModalAnzeigen(dlg);
    delete dlg;
  });
  connect(Beenden1, &QAction::triggered, this, &QWidget::close);
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
  connect(Handbuchanzeigen1, &QAction::triggered, [this] { HilfeAnzeigen(); });
  connect(Programminformation1, &QAction::triggered, [this] {
    auto* box = new TAboutBox(this);
    ModalAnzeigen(box);
    delete box;
  });
  // activated fires only on a user choice, not on setCurrentIndex from code, so filling the combos
  // in code does not trigger these handlers.
  connect(ComboBox2, qOverload<int>(&QComboBox::activated), [this](int) { AuftragslisteChange(); });
  connect(ComboBox1, qOverload<int>(&QComboBox::activated), [this](int) { AuftragAnzeigen(); });
  connect(edRechtswert, &QLineEdit::editingFinished, [this] { edRechtswertExit(); });
  connect(edHochwert, &QLineEdit::editingFinished, [this] { edHochwertExit(); });
  connect(btKoordAuftrag, &QPushButton::clicked, [this] { btKoordAuftragClick(); });
  connect(ListView1, &QTreeWidget::itemSelectionChanged, [this] { SelektionAnzeigen(); });
  // Copies the check state of column 0 into the entry's Checked flag so the state survives when
  // the rows are rebuilt for another job. Rows built with signals blocked do not come here.
  connect(ListView1, &QTreeWidget::itemChanged, [this](QTreeWidgetItem* item, int col) {
    if (col != 0 || !item) return;
    if (auto* e = static_cast<TEintrag*>(item->data(0, Qt::UserRole).value<void*>()))
      e->Checked = item->checkState(0) == Qt::Checked;
    UpdateControls();
  });
  // Connected after every widget exists, since the handlers reach buttons across the whole window.
  SammelnVerbinden();
  // the list operations, the address buttons and the write action
  HandlerVerbinden();
}

void TfrmMain::FormCreate() {
  // 1.
  NASALKISVersion = qvtADVUnbekannt;
  // Defaults first, so a missing command line option leaves a known value: -1 means no job ID was
  // given.
  obNASDateien = std::make_unique<TStringList>();
  sProjektname.clear();
  iAuftragsID = -1;
  Bereitstellung = bstKeine;

  // 2./3. The icons are drawn from SVG texts, which this build does not render yet.

  // 4. installation place
  sProgrammordner = ExcludeTrailingPathDelimiter(FromQ(QCoreApplication::applicationDirPath()));
  // The parent of the program folder is searched for the CAD executable in either architecture
  // folder; finding one marks the installation as iotTERAX.
  const UString basis = IncludeTrailingPathDelimiter(sProgrammordner) + u"..";
  Installationsort = (EnvironFileExists(basis + Pfad(u"\\Programme32\\TERAX.EXE")) ||
                      EnvironFileExists(basis + Pfad(u"\\Programme64\\TERAX.EXE")))
                         ? iotTERAX
                         : iotSeparat;

  // 5. The federal state stays what the program was given (unknown until a CAD names it).
  NASALKISVersion = StandardALKISVersion(AktuellesBundesland);

  // 6. command line
  TKommandozeile k;
  // Giving the state default to k before parsing lets -alkisversion override it while an absent or
  // empty tag keeps it.
  k.NASALKISVersion = NASALKISVersion;
  KommandozeileLesen(CommandLineParameters(), k);
  sProjektname = k.sProjektname;
  iAuftragsID = k.iAuftragsID;
  for (const auto& s : k.asNASDateien) obNASDateien->Add(s);
  Bereitstellung = k.Bereitstellung;
  NASALKISVersion = k.NASALKISVersion;

  // 7. position
  oPositioniert = k.oPosition;
  if (QScreen* scr = QGuiApplication::primaryScreen(); scr && k.oPosition) {
    const QRect desk = scr->virtualGeometry();
    const QRect work = scr->availableGeometry();
    const int w = width(), h = height();
    // Both axes use the same clamping with the desktop and work area of the primary screen.
    move(FensterPositionKlemmen(k.iPositionX, w, desk.left(), desk.width(), work.left(), work.width()),
         FensterPositionKlemmen(k.iPositionY, h, desk.top(), desk.height(), work.top(), work.height()));
  }

  // 8.
  eEntscheidung = eKeine;
  if (QScreen* scr = QGuiApplication::primaryScreen())
    setMaximumSize(std::max(500, scr->availableGeometry().width()), std::max(500, scr->availableGeometry().height()));
  FStatusFarbe = clBtnFace;
  pGBAdressID->setText(QString());
  pGBAdressID->setPalette(QPalette());

  // 9. ini file
  if (Installationsort == iotSeparat) {
    UString ordner, name;
    // An empty folder leaves a relative ini path. The user name goes into the file name so users
    // sharing the folder get separate files.
    KnownFolderGet(FOLDERID_LocalAppData, ordner);
    UserNameGet(name);
    sIniSettings = (ordner.empty() ? UString() : IncludeTrailingPathDelimiter(ordner)) +
                   Pfad(u"MOXT\\Eignerbruecke\\") + name + u"_Eignerbruecke.ini";
  } else {
    // For iotTERAX the per-user prefix comes from a user file set up in the parent of the program
    // folder.
    TBenutzerdatei::Init(IncludeTrailingPathDelimiter(IncludeTrailingPathDelimiter(sProgrammordner) + u".."));
    sIniSettings = TBenutzerdatei::Benutzerdateiprefix() + u"_Eignerbruecke.ini";
  }
  const UString iniOrdner = ExtractFilePath(sIniSettings);
  // The folder is created so that the options can later be saved into a file there.
  if (!iniOrdner.empty() && !EnvironDirectoryExists(iniOrdner)) ForceDirectories(iniOrdner);

  // 10.
  optionen = std::make_unique<TOptionen>();
  // Read here once with the state known at start, and again in GeobueroOeffnen once the data
  // source has fixed the state.
  optionen->LoadFromFile(sIniSettings);

  // Messages are shown with this window as their parent from here on. UpdateControls runs before
  // any data source exists, so only the lock-free controls are enabled.
  MeldungenFensterSetzen(this);
  UpdateControls();
}

void TfrmMain::Lock(bool oValue) {
  // Only a real change refreshes the controls, so nested Lock(true) calls cost nothing. They are
  // not counted, though: the first Lock(false) unlocks.
  if (oLock == oValue) return;
  oLock = oValue;
  UpdateControls();
}

void TfrmMain::showEvent(QShowEvent* e) {
  TScaledForm::showEvent(e);
  // Spontaneous shows (for example a restore from minimised) do not centre. oZentrierenNachLaden
  // asks customEvent to centre once more after loading.
  if (!oPositioniert && !e->spontaneous()) {
    Zentrieren();
    oZentrierenNachLaden = true;
    oPositioniert = true;  // only the first time
  }
  UpdateControls();
  // Posted rather than called, so the window is painted before the long load starts. A second post
  // before loading sets obDatenquelle returns at once in DatenquelleInit.
  if (!obDatenquelle) QCoreApplication::postEvent(this, new QEvent(cDatenquelleInitEvent));
}

void TfrmMain::Zentrieren() {
  // Never left of or above the work area, even when the window is wider than it.
  if (QScreen* scr = screen()) {
    const QRect r = scr->availableGeometry();
    // Places the window's centre on the work area's centre: a 1222 wide window on a 1920 wide area
    // starting at 0 gets x = 959 - 610 = 349.
    const QPoint p = r.center() - rect().center();
    move(std::max(p.x(), r.left()), std::max(p.y(), r.top()));
  }
}

// Moves the window left by as much as its frame reaches past the work area's right edge, but never
// past the left edge; the top stays.
void TfrmMain::ImArbeitsbereichHalten() {
  if (QScreen* scr = screen()) {
    const QRect r = scr->availableGeometry();
    const QRect g = frameGeometry();
    if (g.right() > r.right()) move(std::max(r.left(), g.left() - (g.right() - r.right())), g.top());
  }
}

void TfrmMain::customEvent(QEvent* e) {
  if (e->type() == cDatenquelleInitEvent) {
    DatenquelleInit();
    // The loaded rows can widen the window past its designed size: centred again, once.
    if (oZentrierenNachLaden) QTimer::singleShot(0, this, [this] { Zentrieren(); });
    oZentrierenNachLaden = false;
    return;
  }
  TScaledForm::customEvent(e);
}

void TfrmMain::closeEvent(QCloseEvent* e) {
  // While the window is locked (during loading or a write) close requests are refused; abbrechen
  // unlocks before it asks to close.
  if (oLock) {
    e->ignore();
    return;
  }
  TScaledForm::closeEvent(e);
}

void TfrmMain::HilfeAnzeigen() {
  bool callHelp = false;
  // callHelp is an output of the help call and is not read afterwards. The last argument tells
  // which installation kind the help belongs to.
  ApplicationHelp(HELP_COMMAND, cHilfeStichwort, callHelp, Installationsort == iotTERAX);
}

void TfrmMain::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1) {
    HilfeAnzeigen();
    return;
  }
  TScaledForm::keyPressEvent(e);
}

void TfrmMain::Schliessen() {
  // Deferred so the handler that asks for the close can return first, and so the lock is already
  // released when closeEvent runs.
  QTimer::singleShot(0, this, &QWidget::close);
}

void TfrmMain::DatenquelleFreigeben() {
  // The office database goes first, then the data source.
  obGeobuero.reset();
  obDatenquelle.reset();
}

void TfrmMain::DatenquelleInit() {
  // 1.
  if (obDatenquelle) return;
  // Locked for the whole load; every failure path goes through abbrechen, which frees the sources,
  // unlocks and closes.
  Lock(true);
  auto abbrechen = [this] {
    DatenquelleFreigeben();
    Lock(false);
    Schliessen();
  };

  // 2.
  const UString sRegeldatei = [&] {
    // Empty when the version has no rule package; otherwise the rule file name is made absolute
    // against the program folder.
    const UString rel = RegeldateiName(NASALKISVersion, Installationsort);
    return rel.empty() ? UString() : IncludeTrailingPathDelimiter(sProgrammordner) + rel;
  }();

  // 3.
  const bool oCAD = TTERAXConnection::HasParameterROTID() || (sRegeldatei.empty() && Installationsort == iotTERAX);
  if (!oCAD && sRegeldatei.empty()) {
    ShowMessageBox(U8("Für die gewählte ALKIS Version gibt es kein AdV Regelpaket. Es kann keine Datenquelle "
                      "geöffnet werden."));
    abbrechen();
    return;
  }

  if (!oCAD) {
    // 4. NAS files
    const UString titel =
        U8("Eignerbrücke ") + sProgrammVersion + U8(" - Daten aus NAS Datei nach GEObüro SQL übertragen");
    setWindowTitle(ToQ(titel));
    // Lets the new title paint before the rules and files are loaded.
    QCoreApplication::processEvents();
    auto nas = std::make_unique<TDatenquelleNASDatei>();
    TDatenquelleNASDatei* quelle = nas.get();
    // The owning pointer goes into obDatenquelle at once, so any early return below still frees
    // the source through DatenquelleFreigeben. quelle keeps the concrete type for the calls that
    // follow.
    obDatenquelle = std::move(nas);
    quelle->GetNASUmgebung()->OnMeldung = [](const UString& text, bool oFehler) {
      if (oFehler)
        ErrorMsg(text);
      else
        InfoMsg(text);
    };
    // The state is set before the rules are loaded.
    quelle->GetNASUmgebung()->BL = AktuellesBundesland;
    if (!quelle->GetNASUmgebung()->RegelnLaden("ADV", NASALKISVersion, sRegeldatei, 0)) {
      ShowMessageBox(u"Das AdV Regelpaket konnte nicht geladen werden.");
      abbrechen();
      return;
    }
    // Files from the command line are used as given. Without any, the user is asked, and
    // cancelling the choice ends the program.
    if (obNASDateien->Count() == 0 && !NASDateienWaehlen(*obNASDateien, this, sIniSettings)) {
      abbrechen();
      return;
    }
    if (!quelle->Load(obNASDateien.get())) {
      abbrechen();
      return;
    }
    // Without a state of its own the program works for the state of the parcels read (the
    // options that depend on the state are read again when the office database opens).
    if (AktuellesBundesland == blUnknown && quelle->GetBL() != blUnknown) AktuellesBundesland = quelle->GetBL();
  } else {
    // 5. CAD
    const UString titel =
        U8("Eignerbrücke ") + sProgrammVersion + U8(" - Daten aus TERAX nach GEObüro SQL übertragen");
    setWindowTitle(ToQ(titel));
    QCoreApplication::processEvents();
    auto terax = std::make_unique<TDatenquelleTERAX>();
    TDatenquelleTERAX* quelle = terax.get();
    obDatenquelle = std::move(terax);
    if (quelle->GetTERAX())
      quelle->GetTERAX()->OnShutdown = [this](TObject*) {
        // The CAD ends: the source goes after its event has returned, then the window.
        QTimer::singleShot(0, this, [this] { CADBeendet(); });
      };
    // Without a CAD that answers, no command of the window could do anything.
    if (!quelle->Connect()) {
      ShowMessageBox(U8("Es konnte keine Verbindung zur CAD hergestellt werden. Bitte starten Sie Eignerbrücke "
                        "aus der CAD heraus oder öffnen Sie NAS Dateien."));
      abbrechen();
      return;
    }
    // Unlike the NAS branch, the CAD's state always replaces the current one.
    AktuellesBundesland = quelle->GetBL();
  }

  // 6. office database
  if (!GeobueroOeffnen()) {
    abbrechen();
    return;
  }

  // 7.
  obListEintraege = std::make_unique<TObjectList>(true);

  // 8. jobs (a failed read keeps the jobs read before it)
  bool oAuftraege = false;
  bool oAuftraegeGelesen = true;
  // lsKeine sets no read block. On failure the jobs read before the error still count, so a
  // partial read keeps the window open.
  if (!BueroLesen([&] { oAuftraege = obGeobuero->LadeAuftraege(); }, lsKeine)) {
    oAuftraege = !obGeobuero->obGBAuftraege.empty();
    oAuftraegeGelesen = false;
  }
  if (!oAuftraegeGelesen && !oAuftraege) {
    // no job could be read: told, nothing more to do
    abbrechen();
    return;
  }
  ComboBox2->clear();
  // Index 0 stands for all jobs; AuftragslisteChange treats index 0 or below as no filter.
  ComboBox2->addItem(ToQ(U8(" alle Aufträge")));
  {
    std::vector<QString> namen;
    for (const auto& l : obGeobuero->obGBAuftragslisten) namen.push_back(ToQ(l->AuftragsListeName));
    // Sorted as QStrings by code unit order, so upper-case names come before lower-case ones.
    std::sort(namen.begin(), namen.end());
    for (const auto& n : namen) ComboBox2->addItem(n);
  }
  ComboBox2->setCurrentIndex(0);
  // Filled even when no job was read, so the combos are consistent before the message below.
  AuftragslisteChange();
  if (!oAuftraege) {
    ShowMessageBox(U8("Es konnten keine Aufträge in GEObüro gefunden werden!"));
    abbrechen();
    return;
  }

  // 9. (what cannot be read bars writing; the window shows what could be read)
  BueroLesen([this] { obGeobuero->LadeWortIndexEinstellungen(); }, lsStart);
  BueroLesen([this] { obGeobuero->LadeAdresstypen(); }, lsStart);
  BueroLesen([this] { obGeobuero->LadeFlurstuecksinfotypen(); }, lsStart);
  obListGemarkung = std::make_unique<TObjectList>(true);
  EditGridsInit();
  UpdateControls();

  // 10. job selection
  int treffer = -1;
  if (iAuftragsID < 0) {
    // The project name from the source is used only if none was given on the command line.
    if (sProjektname.empty()) sProjektname = obDatenquelle->ProjektnameGet();
    if (!sProjektname.empty())
      for (int i = 0; i < ComboBox1->count() && treffer < 0; ++i) {
        auto* a = static_cast<TGBAuftrag*>(ComboBox1->itemData(i).value<void*>());
        if (a && a->Nummer == sProjektname) treffer = i;
      }
  } else {
    for (int i = 0; i < ComboBox1->count() && treffer < 0; ++i) {
      auto* a = static_cast<TGBAuftrag*>(ComboBox1->itemData(i).value<void*>());
      if (a && a->AuftragsID == iAuftragsID) treffer = i;
    }
  }
  // With no match the last job is chosen; with an empty combo this is -1, which clears the
  // selection.
  if (treffer < 0) treffer = ComboBox1->count() - 1;
  ComboBox1->setCurrentIndex(treffer);

  // 11.
  AuftragAnzeigen();
  // Unlocked before the provision steps, since they work through the normal controls.
  Lock(false);

  // 12.
  if (Bereitstellung == bstFlurstuecke) {
    // The request is cleared before it runs, so a later call to DatenquelleInit or a nested event
    // does not repeat it.
    Bereitstellung = bstKeine;
    AlleFlurstueckeBereitstellen();
  } else if (Bereitstellung == bstPersonen) {
    Bereitstellung = bstKeine;
    AllePersonenBereitstellen();
  }
}

UString TfrmMain::EingebetteteDatenbankDatei() {
  UString ordner;
  // An empty folder gives a path relative to the working directory.
  KnownFolderGet(FOLDERID_LocalAppData, ordner);
  return (ordner.empty() ? UString() : IncludeTrailingPathDelimiter(ordner)) + Pfad(u"MOXT\\Eignerbruecke\\") +
         u"GEObuero.sqlite";
}

bool TfrmMain::GeobueroOeffnen() {
  // The federal state is known now: options that depend on it are read again.
  if (optionen) optionen->LoadFromFile(sIniSettings);
  obGeobuero = std::make_unique<TGeobuero>();
  obGeobuero->OnMeldung = [](TGeobueroMeldung art, const UString& text) {
    // Errors go to the error message and every other kind to a plain message box.
    if (art == gbmFehler)
      ErrorMsg(text);
    else
      ShowMessageBox(text);
  };
  if (pfGeobueroVerbindungErzeugen) obGeobuero->OnVerbindungErzeugen = pfGeobueroVerbindungErzeugen;
  // Called by the database with the UDL files found. The file the user picks is returned, or an
  // empty string if none is chosen.
  obGeobuero->OnDatenbankWaehlen = [this](const TStringList& udls) {
    UString sFile;
    DatenbankWaehlen(udls, this, sFile, *optionen, sIniSettings);
    return sFile;
  };
  // Without a UDL that names an office database the embedded one is used.
  obGeobuero->sEingebetteteDatenbank = EingebetteteDatenbankDatei();
  // An empty name leaves the choice of database to the database object, through OnDatenbankWaehlen
  // or the embedded file.
  if (!obGeobuero->Connect(UString())) return false;
  // The status bar's default text tells whether the embedded database was just created or already
  // existed.
  if (obGeobuero->oEingebettet)
    ProgressStatusbar1->SetDefaultText(
        (obGeobuero->oEingebettetNeu ? U8("Eingebettete Bürodatenbank angelegt: ")
                                     : U8("Eingebettete Bürodatenbank: ")) +
        obGeobuero->sEingebetteteDatenbank);
  return true;
}

bool TfrmMain::BueroLesen(const std::function<void()>& lesen, TLeseSperre sperre) {
  // Only std::exception is caught; anything else passes through to EreignisZustellen or
  // EignerbrueckeMain.
  try {
    lesen();
    return true;
  } catch (const std::exception& e) {
    // lsKeine sets neither flag, while lsStart and lsAuftrag each set their own.
    if (sperre == lsStart) oLesefehlerStart = true;
    if (sperre == lsAuftrag) oLesefehlerAuftrag = true;
    // A read error of the database keeps its own text. Any other exception gets a general first
    // line and the kSystemFehler marker before its text.
    UString text = dynamic_cast<const EGeobueroLesefehler*>(&e) != nullptr
                       ? ExceptionText(e)
                       : u"Die GEOb\u00FCro-Datenbank konnte nicht gelesen werden." + kSystemFehler + ExceptionText(e);
    // what the window does now, before the database's own text
    const UString folge =
        sperre == lsKeine
            ? (obGeobuero && !obGeobuero->obGBAuftraege.empty()
                   ? UString(u"Eignerbr\u00FCcke bleibt ge\u00F6ffnet und zeigt die Auftr\u00E4ge, die gelesen werden "
                             u"konnten.")
                   : UString(u"Eignerbr\u00FCcke wird beendet."))
            : UString(u"Eignerbr\u00FCcke bleibt ge\u00F6ffnet und zeigt, was gelesen werden konnte; das Schreiben "
                      u"nach GEOb\u00FCro ist gesperrt, ") +
                  // the start's reads are not made again; the job's are, each time a job is shown
                  (sperre == lsStart
                       ? u"bis Eignerbr\u00FCcke neu gestartet wird und die Datenbank dann ganz gelesen werden kann."
                       : u"bis die Adressen des Auftrags ganz gelesen werden k\u00F6nnen; sie werden wieder gelesen, "
                         u"wenn Sie den Auftrag erneut ausw\u00E4hlen oder Eignerbr\u00FCcke neu starten.");
    // The consequence is inserted before the system part when the marker is present, otherwise at
    // the end, so it always follows the leading sentence.
    const std::size_t p = text.find(kSystemFehler);
    text.insert(p == UString::npos ? text.size() : p, u"\r\n\r\n" + folge);
    // each failure once: a job shown again fails alike
    if (std::find(FGezeigteLesefehler.begin(), FGezeigteLesefehler.end(), text) == FGezeigteLesefehler.end()) {
      FGezeigteLesefehler.push_back(text);
      ErrorMsg(text);
    }
    return false;
  }
}

// Relies on every item of ComboBox1 carrying a TGBAuftrag pointer, as AuftragslisteChange adds
// them.
TGBAuftrag* TfrmMain::AusgewaehlterAuftrag() const {
  const int i = ComboBox1->currentIndex();
  if (i < 0) return nullptr;
  return static_cast<TGBAuftrag*>(ComboBox1->itemData(i).value<void*>());
}

void TfrmMain::AuftragslisteChange() {
  // 1.
  TGBAuftrag* alt = AusgewaehlterAuftrag();
  // Kept by ID, since clearing the combo drops the item the pointer came from.
  const int iAlt = alt ? alt->AuftragsID : -1;
  // 2.
  ComboBox1->blockSignals(true);
  ComboBox1->clear();
  if (obGeobuero) {
    std::vector<TGBAuftrag*> auftraege;
    const int iListe = ComboBox2->currentIndex();
    if (iListe <= 0) {
      for (const auto& a : obGeobuero->obGBAuftraege) auftraege.push_back(a.get());
    } else {
      const UString name = FromQ(ComboBox2->currentText());
      for (const auto& l : obGeobuero->obGBAuftragslisten) {
        if (l->AuftragsListeName != name) continue;
        for (const auto& a : obGeobuero->obGBAuftraege)
          if (l->Auftraege->IndexOf(IntToStr(a->AuftragsID)) >= 0) auftraege.push_back(a.get());
        break;
      }
    }
    // sorted display order
    std::stable_sort(auftraege.begin(), auftraege.end(),
                     [](const TGBAuftrag* a, const TGBAuftrag* b) { return ToQ(a->Auftrag()) < ToQ(b->Auftrag()); });
    for (TGBAuftrag* a : auftraege) ComboBox1->addItem(ToQ(a->Auftrag()), QVariant::fromValue<void*>(a));
  }
  // 3.
  int sel = -1;
  // The loop runs to the end, so if several items had the old ID the last one would win; with no
  // old job it does not run.
  for (int i = 0; i < ComboBox1->count() && iAlt >= 0; ++i)
    if (static_cast<TGBAuftrag*>(ComboBox1->itemData(i).value<void*>())->AuftragsID == iAlt) sel = i;
  // Falls back to the last job, or -1 when the list is empty.
  if (sel < 0) sel = ComboBox1->count() - 1;
  ComboBox1->setCurrentIndex(sel);
  ComboBox1->blockSignals(false);
  // 4.
  AuftragAnzeigen();
  UpdateControls();
}

void TfrmMain::AuftragAnzeigen() {
  // Re-entrance guard: a call during a running display (for example from events handled inside a
  // message box) only asks for one more pass.
  if (oAuftragAnzeigenLaeuft) {
    oAuftragAnzeigenErneut = true;
    return;
  }
  oAuftragAnzeigenLaeuft = true;
  struct TLaeuft {
    bool& o;
    // The guard object resets the running flag when the function is left, even by an exception, so
    // later calls are not refused for good.
    ~TLaeuft() { o = false; }
  } laeuft{oAuftragAnzeigenLaeuft};
  // Repeats until no call has arrived during the last pass, so the shown rows always match the
  // latest choice.
  do {
    oAuftragAnzeigenErneut = false;
    AuftragEinmalAnzeigen();
  } while (oAuftragAnzeigenErneut);
}

void TfrmMain::AuftragEinmalAnzeigen() {
  // 1.
  ListView1->blockSignals(true);
  ListView1->clear();
  // 2.
  TGBAuftrag* auftrag = AusgewaehlterAuftrag();
  if (auftrag && obGeobuero) {
    // the assignments only after the addresses: one failure, one message
    oLesefehlerAuftrag = !BueroLesen(
        [&] {
          obGeobuero->LadeGBAdressen();
          obGeobuero->LadeGBAuftragAdressen(auftrag->AuftragsID);
        },
        lsAuftrag);
    edRechtswert->setText(ToQ(auftrag->Rechtswert));
    edHochwert->setText(ToQ(auftrag->Hochwert));
  }
  // 3.
  if (obListEintraege && obGeobuero) {
    // Order 1 inserts each row at the top and so reverses the list, order 2 (also used without
    // options) appends in list order, and order 3 sorts afterwards.
    const int sortierung = optionen ? optionen->iSortierung : 2;
    for (int i = 0; i < obListEintraege->Count(); ++i) {
      auto* e = static_cast<TEintrag*>(obListEintraege->Items(i));
      auto* item = new QTreeWidgetItem();
      item->setText(1, ToQ(e->Flurstuecksnummer));
      item->setText(2, ToQ(e->GetName()));
      item->setText(3, ToQ(e->FlurstueckID));
      item->setText(4, ToQ(e->Person->ID));
      item->setText(5, ToQ(e->AdressID));
      item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(e));
      // The entry keeps a pointer to its row; ~TfrmMain clears the rows before the entries go.
      e->Item = item;
      UString sErgebnis;
      // Finds the office address ID of the entry for this job and returns the image index of the
      // row.
      const int bild = GBAdressIDErmitteln(e, *obGeobuero, auftrag, sErgebnis);
      ZeilenBildSetzen(item, bild);
      // Set after the data pointer, though signals are blocked anyway, so itemChanged does not
      // copy it back.
      item->setCheckState(0, e->Checked ? Qt::Checked : Qt::Unchecked);
      if (sortierung == 1)
        ListView1->insertTopLevelItem(0, item);
      else
        ListView1->addTopLevelItem(item);
    }
    if (sortierung == 3) {
      // rows of parcels of the application area (type "3") first, the others keep their order
      std::vector<QTreeWidgetItem*> rows;
      while (ListView1->topLevelItemCount() > 0) rows.push_back(ListView1->takeTopLevelItem(0));
      std::stable_sort(rows.begin(), rows.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        auto typ3 = [](QTreeWidgetItem* r) {
          auto* e = static_cast<TEintrag*>(r->data(0, Qt::UserRole).value<void*>());
          return e && e->Flurstuecksdaten->FlurstuecksinfotypID == u"3";
        };
        // Sorts the rows of parcels with info type "3" ahead of all others; stable_sort keeps the
        // order within each group.
        return typ3(a) && !typ3(b);
      });
      for (auto* r : rows) ListView1->addTopLevelItem(r);
    }
  }
  ListView1->blockSignals(false);
  // 4.
  UpdateControls();
}

TEintrag* TfrmMain::AktuellerEintrag() const {
  QTreeWidgetItem* item = ListView1->currentItem();
  // A current row that is not selected (after a Ctrl-click deselect) counts as no entry.
  if (!item || !item->isSelected()) return nullptr;
  return static_cast<TEintrag*>(item->data(0, Qt::UserRole).value<void*>());
}

int TfrmMain::GetTextWidth(const UString& Text, const QFont& TextFont) {
  return QFontMetrics(TextFont).horizontalAdvance(ToQ(Text));
}

void TfrmMain::StatusAnzeigen(TEintrag* obEintrag) {
  UString caption, hint;
  Cardinal farbe = clBtnFace;
  if (obEintrag) {
    const UString& id = obEintrag->GEObueroAdressID;
    // The label's text, colour and tooltip come from the entry's address ID: "-1" means new, an ID
    // without comma means one existing address, and a comma means several.
    const UString adresse = u"Adresse \"" + obEintrag->GetName() + u"\"";
    const auto kommas = std::count(id.begin(), id.end(), u',');
    if (id == u"-1") {
      farbe = cNeu;
      hint = adresse + u" existiert noch nicht";
    } else if (kommas == 0) {
      caption = id;
      farbe = cVorhanden;
      hint = adresse + u" existiert bereits";
      TGBAuftrag* auftrag = AusgewaehlterAuftrag();
      if (auftrag && obGeobuero) {
        // An existing address that has address types for the current job is assigned to it;
        // without types it is coloured as belonging to another job.
        if (!obGeobuero->GetAdresstypen(id, IntToStr(auftrag->AuftragsID)).empty()) {
          hint = adresse + u" ist dem gewählten Auftrag bereits zugeordnet";
        } else {
          farbe = cVorhandenInAnderemAuftrag;
          hint = adresse + u" ist dem gewählten Auftrag noch nicht zugeordnet";
        }
      }
    } else {
      caption = U8("wählen");
      farbe = cVorhandenMehrfach;
      // The count is commas plus one: "12,15,20" gives "3 Adressen gefunden".
      hint = IntToStr(static_cast<int>(kommas) + 1) + u" Adressen gefunden. Manuelle Zuordnung erforderlich.";
    }
  }
  // FStatusFarbe is how UpdateControls learns the status; it compares this colour and not the
  // text.
  FStatusFarbe = farbe;
  pGBAdressID->setText(ToQ(caption));
  pGBAdressID->setToolTip(ToQ(hint));
  QPalette pal;
  // The default colour leaves the palette empty, so the label looks like the rest of the window.
  if (farbe != clBtnFace) pal.setColor(QPalette::Window, Farbe(farbe));
  pGBAdressID->setPalette(pal);
  ProgressStatusbar1->SetText(hint);
  // repaint rather than update, so the label changes at once even inside a long loop without event
  // processing.
  pGBAdressID->repaint();
}

void TfrmMain::Stapeln(const std::vector<QPushButton*>& buttons) {
  // Buttons are placed top down from y=3 with 2 pixels between them; with 28 pixel buttons they
  // sit at 3, 33, 63 and so on.
  int top = 3;
  for (QPushButton* b : buttons) {
    b->move(2, top);
    top += b->height() + 2;
  }
}

void TfrmMain::UpdateControls() {
  // The one-letter flags: L locked, S an entry is selected, J a job is chosen, CAD and TX for the
  // connections, N the list has rows.
  const bool L = oLock;
  TEintrag* eintrag = AktuellerEintrag();
  const bool S = eintrag != nullptr;
  const bool J = ComboBox1->currentIndex() >= 0;
  const bool CAD = obDatenquelle && obDatenquelle->GetCADConnected();
  const bool TX = obDatenquelle && obDatenquelle->GetTERAXConnected();
  const bool N = ListView1->topLevelItemCount() > 0;

  // 1. layout
  std::vector<QPushButton*> spalte;
  // The CAD tools come first only with a CAD; without one the column starts with the list tools.
  // The removal and check buttons always end it.
  if (CAD)
    spalte = {btSelectCAD, btSchnittAntragsgebiet, btnBauRaumOderBodenordnungsrechtSchnitt,
              btBauRaumOderBodenordnungsrechtSchnittNachbarn, btSelectListe, btNachbarn, btAugen,
              btAnzeigeFlurstueck};
  else
    spalte = {btSelectListe, btNachbarn};
  for (auto* b : {btEntfernen, btAlleEntfernen, btnCheckAll, btnUncheckAll}) spalte.push_back(b);
  Stapeln(spalte);
  for (QPushButton* reload : {btReloadAuftrag, btReloadPerson, btReloadAdresse, btReloadKontakt}) {
    QWidget* kopf = reload->parentWidget();
    // Each reload button sits flush right in its header. Clamped at 0 while the header is still
    // narrower than the button.
    reload->move(std::max(0, kopf->width() - reload->width()), 1);
  }
  // All the other header buttons step left from the reload buttons by one button width plus a 2
  // pixel gap.
  const int bw = btReloadPerson->width();
  btAnzeigeAuftrag->move(btReloadAuftrag->x() - bw - 2, 1);
  btAnzeigePerson->move(btReloadPerson->x() - bw - 2, 1);
  btAnzeigeAdresse->move(btAnzeigePerson->x(), 1);
  btAnzeigeKontakt->move(btAnzeigePerson->x(), 1);
  // Without a CAD the "load from database" buttons share the place of the display buttons, which
  // are then hidden; with a CAD they move one step further left.
  if (!CAD) {
    btLadePersonAusGEObuero->move(btAnzeigePerson->x(), 1);
    btLadeAdresseAusGEObuero->move(btAnzeigeAdresse->x(), 1);
    btLadeKontaktAusGEObuero->move(btAnzeigeKontakt->x(), 1);
    btPersonentauschen->move(btAnzeigePerson->x() - bw - 2, 1);
  } else {
    btLadePersonAusGEObuero->move(btAnzeigePerson->x() - bw - 2, 1);
    btLadeAdresseAusGEObuero->move(btLadePersonAusGEObuero->x(), 1);
    btLadeKontaktAusGEObuero->move(btLadePersonAusGEObuero->x(), 1);
    btPersonentauschen->move(btLadePersonAusGEObuero->x() - bw - 2, 1);
  }

  // 2.
  StatusAnzeigen(eintrag);
  const Cardinal c = FStatusFarbe;
  const bool vorhanden = c == cVorhanden || c == cVorhandenInAnderemAuftrag;
  const bool einStatus = vorhanden || c == cVorhandenMehrfach || c == cNeu;
  // An address ID with "|+|" marks a combined address; reloading or showing address and contact is
  // then disabled.
  const bool zusammen = S && eintrag->GEObueroAdressID.find(u"|+|") != UString::npos;

  // 3.
  auto set = [](QWidget* w, bool visible, bool enabled) {
    w->setVisible(visible);
    w->setEnabled(enabled);
  };
  set(btKoordAuftrag, CAD, !L && CAD);
  for (auto* b : {btSelectCAD, btSchnittAntragsgebiet, btnBauRaumOderBodenordnungsrechtSchnitt,
                  btBauRaumOderBodenordnungsrechtSchnittNachbarn})
    set(b, CAD, !L && CAD && J);
  set(btAugen, CAD, !L && CAD && S);
  set(btAnzeigeFlurstueck, TX, !L && TX && S);
  set(btAnzeigeAuftrag, TX, !L && S);
  set(btAnzeigePerson, TX, !L && S);
  set(btAnzeigeAdresse, TX, !L && S && TX && !zusammen);
  set(btAnzeigeKontakt, TX, !L && S && TX && !zusammen);
  set(btReloadAdresse, true, !L && S && !zusammen);
  set(btReloadKontakt, true, !L && S && !zusammen);
  set(btSelectListe, true, !L && J);
  for (QWidget* w : std::initializer_list<QWidget*>{btNachbarn, btEntfernen, btReloadAuftrag, btReloadPerson,
                                                    btnAdresstypWaehlen, egAuftragsdaten, egPersonendaten,
                                                    egAdressdaten, egKontaktdaten})
    set(w, true, !L && S);
  set(btPersonentauschen, true,
      !L && S && !eintrag->Person->ID.empty() && !eintrag->Person2->ID.empty());
  for (auto* b : {btAlleEntfernen, btnCheckAll, btnUncheckAll}) set(b, true, !L && N);
  set(btnGBAdressSearch, true, !L && einStatus);
  set(btnEditGBAdresse, true, !L && vorhanden);
  for (auto* b : {btLadePersonAusGEObuero, btLadeAdresseAusGEObuero, btLadeKontaktAusGEObuero})
    set(b, true, !L && S && vorhanden);
  for (QWidget* w : std::initializer_list<QWidget*>{ComboBox1, ComboBox2, edRechtswert, edHochwert, edAdresstyp,
                                                    ListView1, btnClose})
    set(w, true, !L);
  // Checked rows decide; while the window is busy (a write runs) no second write starts.
  bool angehakt = false;
  for (int i = 0; i < ListView1->topLevelItemCount() && !angehakt; ++i)
    angehakt = ListView1->topLevelItem(i)->checkState(0) == Qt::Checked;
  set(btnWriteToDB, true, angehakt && !L && !SchreibenGesperrt());
  btnWriteToDB->setToolTip(SchreibenGesperrt() ? ToQ(U8("Das Schreiben ist gesperrt: Die GEObüro-Datenbank konnte nicht "
                                                          "ganz gelesen werden."))
                                               : QString());

  // 4.
  if (!S) {
    for (TEditGrid* g : {egAuftragsdaten, egPersonendaten, egAdressdaten, egKontaktdaten})
      for (int r = g->FixedRows(); r < g->RowCount(); ++r)
        for (int col = g->FixedCols(); col < g->ColCount(); ++col) g->SetCells(col, r, UString());
    egKontaktdaten->SetRowCount(2);
  }

  // 5.
  if (isVisible()) ForegroundForce(this);
}

void TfrmMain::KoordinateExit(QLineEdit* ed, bool oRechtswert) {
  // Without a selected job, or with an empty field, the text is left as typed and nothing is
  // stored.
  TGBAuftrag* auftrag = AusgewaehlterAuftrag();
  if (!auftrag) return;
  const UString text = Trim(FromQ(ed->text()));
  if (text.empty()) return;
  UString wert;
  // Only the Rechtswert has its zone digits removed. An invalid value is reported and the field
  // keeps what was typed.
  if (!KoordinateLesen(text, oRechtswert, wert)) {
    ShowMessageBox(u"Der Wert " + text + (oRechtswert ? U8(" ist kein gültiger Rechtswert") : U8(" ist kein gültiger Hochwert")));
    return;
  }
  UString& gespeichert = oRechtswert ? auftrag->Rechtswert : auftrag->Hochwert;
  // The stored value is compared with the typed text and not with the formatted one, so typing
  // "500123.400" again stores nothing, while "500123,4" stores and shows "500123.400".
  if (gespeichert != text) {
    gespeichert = wert;
    ed->setText(ToQ(wert));
  }
}

void TfrmMain::edRechtswertExit() { KoordinateExit(edRechtswert, true); }
void TfrmMain::edHochwertExit() { KoordinateExit(edHochwert, false); }

void TfrmMain::btKoordAuftragClick() {
  // Does nothing unless the source has a CAD connection.
  if (!obDatenquelle || !obDatenquelle->GetCADConnected()) return;
  // The window is hidden while the user picks in the CAD and shown again on every path below.
  hide();
  UString sLagesystem;
  std::unique_ptr<TQVTXML> punkt = obDatenquelle->CADSelectPunkt(sLagesystem);
  if (punkt && punkt->HasRoot()) {
    TQVTXMLElement* lagen = punkt->GetRoot()->ChildFind("moxtPunkte:Lagen", false);
    TQVTXMLElement* lage = nullptr;
    // Picks the first Lage element whose Name attribute equals the position system returned by the
    // pick; other children are skipped.
    for (int i = 0; lagen && i < lagen->GetChildCount() && !lage; ++i) {
      TQVTXMLElement* c = lagen->GetChild(i);
      UString name;
      if (c->GetName() == "moxtPunkte:Lage" && c->AttributeGet("Name", name) && name == sLagesystem) lage = c;
    }
    if (lage) {
      if (TGBAuftrag* auftrag = AusgewaehlterAuftrag()) {
        Extended r = 0, h = 0;
        // A missing R or H child leaves 0.
        lage->ChildValueGetExtended("moxtPunkte:R", r);
        lage->ChildValueGetExtended("moxtPunkte:H", h);
        // UTM values above one million lose their zone digits as in KoordinateLesen: 32500123.4
        // becomes 500123.4.
        if (sLagesystem.find(u"UTM") != UString::npos && r > 1000000)
          r -= static_cast<Extended>((Trunc(r) / 1000000) * 1000000);
        auftrag->Rechtswert = KoordinateFormatieren(r);
        auftrag->Hochwert = KoordinateFormatieren(h);
        edRechtswert->setText(ToQ(auftrag->Rechtswert));
        edHochwert->setText(ToQ(auftrag->Hochwert));
      } else {
        ShowMessageBox(u"Der Auftrag konnte nicht geladen werden");
      }
    }
  }
  show();
  ForegroundForce(this);
}

// ---- program entry -----------------------------------------------------------------------

void EignerbrueckeEinrichten() {
  ForegroundAllow();
  // Registers the program with empty settings before the archive dialogs and the version are read.
  TProgrammverwaltung::Init(0, 0, UString(), UString(), UString(), UString(), UString());
  // archives without handlers of their own ask through the archiver's dialogs
  ArchivDialogeEinrichten();
  VersionLesen();
}

UString UnerwarteterFehlerText(const std::exception& e) {
  // Read errors of the database already hold a text for the user; ADO errors and all others get a
  // leading sentence and the kSystemFehler marker.
  if (dynamic_cast<const EGeobueroLesefehler*>(&e) != nullptr) return ExceptionText(e);
  if (dynamic_cast<const EADOError*>(&e) != nullptr)
    return u"Beim Zugriff auf die GEOb\u00FCro-Datenbank ist ein Fehler aufgetreten." + kSystemFehler + ExceptionText(e);
  return u"Es ist ein unerwarteter Fehler aufgetreten." + kSystemFehler + ExceptionText(e);
}

bool EreignisZustellen(const std::function<bool()>& zustellen) {
  // Set while the message box is open. Events of the box that fail as well skip the message but
  // still end the program.
  static bool oZeigt = false;  // the message box's own events fail alike: told once
  UString text;
  try {
    // Returns the handler's result when it does not throw; only a failure reaches the code below.
    return zustellen();
  } catch (const std::exception& ex) {
    text = UnerwarteterFehlerText(ex);
  } catch (...) {
    text = u"Es ist ein unerwarteter Fehler aufgetreten.";
  }
  if (!oZeigt) {
    oZeigt = true;
    ErrorMsg(text + u"\r\n\r\nEignerbr\u00FCcke wird beendet.");
    oZeigt = false;
  }
  // After the message nothing more is asked or written: the program's dialogs close as cancelled,
  // a write in flight ends as on a fault of the database, and the handler that ran comes back to
  // the event loop, which ends.
  ProgrammEndeSetzen(true);
  // Exit code 1 leaves the event loop; EignerbrueckeMain returns it after deleting the window.
  QCoreApplication::exit(1);
  // false tells Qt the event was not handled.
  return false;
}

namespace {

// The one guard of the event loop: a failure that no handler caught is shown, then the
// program ends (exit code 1) instead of being torn down by it.
class TEignerbrueckeApplication : public QApplication {
 public:
  using QApplication::QApplication;
  // Every event of the program passes through here, so no exception from a handler reaches Qt's
  // event loop.
  bool notify(QObject* empfaenger, QEvent* e) override {
    return EreignisZustellen([&] { return QApplication::notify(empfaenger, e); });
  }
};

}  // namespace

int EignerbrueckeMain(int argc, char** argv) {
  TEignerbrueckeApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8("Eignerbrücke"));
  // German texts for Qt's own dialogs, installed before any window is created.
  GermanQtTextsInstall();
  int rc = 0;
  TfrmMain* frm = nullptr;
  // Catches failures in setup and window construction, and anything that leaves exec outside
  // notify.
  try {
    EignerbrueckeEinrichten();
    frm = new TfrmMain();
    frm->show();
    rc = QApplication::exec();
  } catch (const std::exception& e) {
    ErrorMsg(UnerwarteterFehlerText(e) + u"\r\n\r\nEignerbr\u00FCcke wird beendet.");
    rc = 1;
  }
  // Deleted after the event loop has ended, whether it ended normally or through the catch; when
  // construction failed frm is null and the delete does nothing.
  delete frm;
  return rc;
}
