/*
 * Three dialogs around GEObüro addresses. TAdressauswahl lists addresses from obListGBAdressen
 * that pass up to two field and value filters, and writes the chosen ID into the caller's string
 * it holds by reference. TfrmEditGBAdresse shows a stored address in a two-column grid; edits go
 * to a working copy from Bearbeitung and reach the stored object only after GBAdresseSpeichern
 * succeeds. TfrmEntscheidung sets the stored values (Alt) beside the entry's person and address
 * values (Neu), bolds the rows that differ and writes the pressed choice into a TEntscheidung held
 * by reference. EntscheidungErfragen builds and fills that dialog, and shows it only when
 * AdressCheck finds a difference.
 */
#include "transfer/adressdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <iterator>

#include "components/editgrid.h"
#include "datasources/defs.h"
#include "platform/rtl.h"
#include "transfer/geobuero.h"
#include "transfer/meldungen.h"
#include "platform/gui/qtext.h"

namespace {


// Both the main Return key and the keypad Enter count.
bool IstEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

QLabel* FettesLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

// The rows of the edit dialog: caption and field.
struct TEditZeile {
  const char* Caption;
  UString TGBAdresse::*Feld;
};
// Row r of the edit grid shows kEditZeilen[r]; FormShow reads and egGBStammdatenSetEditText writes
// through the member pointer, so reordering this table reorders the grid rows and their fields
// together.
const TEditZeile kEditZeilen[] = {
    {"Kurzname", &TGBAdresse::Kurzname},        {"Firma", &TGBAdresse::Firma},
    {"Anrede", &TGBAdresse::PAnrede},           {"Titel", &TGBAdresse::Titel},
    {"Vorname", &TGBAdresse::Vorname},          {"Nachname", &TGBAdresse::Nachname},
    {"Straße", &TGBAdresse::Strasse},           {"Hausnummer", &TGBAdresse::Hausnr},
    {"Postleitzahl", &TGBAdresse::PLZ},         {"Ort", &TGBAdresse::Ort},
    {"Postfach", &TGBAdresse::Postfach},        {"Postfach PLZ", &TGBAdresse::PostfachPLZ},
    {"Postfach Ort", &TGBAdresse::PostfachOrt}, {"Geburtsdatum", &TGBAdresse::GebDatum},
    {"Geburtsname", &TGBAdresse::GebName},
};
constexpr int kEditZeilenAnzahl = static_cast<int>(std::size(kEditZeilen));

// The fields the chooser filters by (the item texts of its field lists).
const UString* FilterFeld(const TGBAdresse& a, const UString& sFeld) {
  // Compared case-sensitively with the combo text; "ID" is handled by the caller, and any text not
  // listed gives nullptr, which makes AdresseFiltern reject the address.
  if (sFeld == u"Kurzname") return &a.Kurzname;
  if (sFeld == u"Firma") return &a.Firma;
  if (sFeld == u"Anrede") return &a.PAnrede;
  if (sFeld == u"Titel") return &a.Titel;
  if (sFeld == u"Vorname") return &a.Vorname;
  if (sFeld == u"Nachname") return &a.Nachname;
  if (sFeld == U8("Straße")) return &a.Strasse;
  if (sFeld == u"Hausnr") return &a.Hausnr;
  if (sFeld == u"Plz") return &a.PLZ;
  if (sFeld == u"Ort") return &a.Ort;
  return nullptr;
}

TEditGrid* NeuesGrid(QWidget* parent, int cols, int rows, int fixedRows) {
  // Column 0 is always fixed as the caption column; the height 18 is set as default and again for
  // each row that exists now.
  auto* g = new TEditGrid(parent);
  g->SetColCount(cols);
  g->SetRowCount(rows);
  g->SetFixedRows(fixedRows);
  g->SetFixedCols(1);
  g->SetAllowAutoRows(false);
  g->SetAllowDeactivate(false);
  g->DefaultRowHeight = 18;
  for (int r = 0; r < rows; ++r) g->SetRowHeights(r, 18);
  return g;
}

// The rows of the decision that come from the entry's person (1..5); the rest come from its
// address.
constexpr std::size_t kPersonenZeilen = 5;

}  // namespace

// ---- Address chooser -------------------------------------------------------------------------

TAdressauswahl::TAdressauswahl(QWidget* owner, UString& sSelectedGBAdressID)
    : TAuswahlForm(owner), FSelectedGBAdressID(sSelectedGBAdressID) {
  // FSelectedGBAdressID refers to the caller's string; FormShow clears it on each show and
  // Button1Click writes the chosen ID into it.
  setWindowTitle(QStringLiteral("Adressauswahl"));
  HelpKeyword = cHilfeStichwort;
  resize(ScaleDimension(857), ScaleDimension(417));
  auto* haupt = new QVBoxLayout(this);
  haupt->setContentsMargins(0, 0, 0, 0);

  auto* filter = new QWidget(this);
  filter->setFixedHeight(ScaleDimension(72));
  auto* fl = new QGridLayout(filter);
  fl->addWidget(FettesLabel(QStringLiteral("Filter"), filter), 0, 0);
  cbFeld1 = new QComboBox(filter);
  cbFeld2 = new QComboBox(filter);
  // These item texts are what AdresseFiltern and FilterFeld compare against, so they must match
  // the strings there.
  cbFeld1->addItems({QStringLiteral("ID"), QStringLiteral("Kurzname"), QStringLiteral("Firma"),
                     QStringLiteral("Anrede"), QStringLiteral("Titel"), QStringLiteral("Vorname"),
                     QStringLiteral("Nachname"), QString::fromUtf8("Straße"), QStringLiteral("Hausnr"),
                     QStringLiteral("Plz"), QStringLiteral("Ort")});
  cbFeld2->addItems({QStringLiteral("ID"), QStringLiteral("Kurzname"), QStringLiteral("Anrede"),
                     QStringLiteral("Firma"), QStringLiteral("Anrede"), QStringLiteral("Titel"),
                     QStringLiteral("Vorname"), QStringLiteral("Nachname"), QString::fromUtf8("Straße"),
                     QStringLiteral("Hausnr"), QStringLiteral("Plz"), QStringLiteral("Ort")});
  edWert1 = new QLineEdit(filter);
  edWert2 = new QLineEdit(filter);
  for (QComboBox* cb : {cbFeld1, cbFeld2}) {
    cb->setMaxVisibleItems(15);
    cb->setFixedWidth(ScaleDimension(145));
    // Index -1 means no field chosen; Button3Click then skips that filter whatever its value field
    // holds.
    cb->setCurrentIndex(-1);
  }
  edWert1->setFixedWidth(ScaleDimension(145));
  edWert2->setFixedWidth(ScaleDimension(145));
  fl->addWidget(new QLabel(QStringLiteral("1. Feld"), filter), 0, 1);
  fl->addWidget(cbFeld1, 0, 2);
  fl->addWidget(new QLabel(QStringLiteral("Wert"), filter), 0, 3);
  fl->addWidget(edWert1, 0, 4);
  fl->addWidget(new QLabel(QStringLiteral("2. Feld"), filter), 1, 1);
  fl->addWidget(cbFeld2, 1, 2);
  fl->addWidget(new QLabel(QStringLiteral("Wert"), filter), 1, 3);
  fl->addWidget(edWert2, 1, 4);
  Button3 = new QPushButton(QStringLiteral("Filter anwenden"), filter);
  Button3->setFixedWidth(ScaleDimension(145));
  fl->addWidget(Button3, 1, 5);
  fl->setColumnStretch(6, 1);
  haupt->addWidget(filter);

  auto* liste = new QFrame(this);
  liste->setFrameShape(QFrame::StyledPanel);
  auto* ll = new QVBoxLayout(liste);
  ll->addWidget(FettesLabel(QStringLiteral("Adressen"), liste));
  lvAdressen = new QTreeWidget(liste);
  const QStringList spalten = {QStringLiteral("ID"),       QStringLiteral("Kurzname"),  QStringLiteral("Firma"),
                               QStringLiteral("Anrede"),   QStringLiteral("Titel"),     QStringLiteral("Vorname"),
                               QStringLiteral("Nachname"), QString::fromUtf8("Straße"), QStringLiteral("Hausnr"),
                               QStringLiteral("Plz"),      QStringLiteral("Ort")};
  lvAdressen->setColumnCount(static_cast<int>(spalten.size()));
  lvAdressen->setHeaderLabels(spalten);
  lvAdressen->setRootIsDecorated(false);
  lvAdressen->setItemsExpandable(false);
  lvAdressen->setSelectionMode(QAbstractItemView::SingleSelection);
  lvAdressen->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvAdressen->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvAdressen->setUniformRowHeights(true);
  const int breiten[] = {40, 65, 100, 60, 60, 100, 100, 120};
  // Only the first eight columns get widths; the last column stretches and the rest keep the
  // default width.
  for (int i = 0; i < 8; ++i) lvAdressen->setColumnWidth(i, ScaleDimension(breiten[i]));
  lvAdressen->header()->setStretchLastSection(true);
  ll->addWidget(lvAdressen, 1);
  haupt->addWidget(liste, 1);

  auto* unten = new QHBoxLayout;
  unten->addStretch(1);
  Button1 = new QPushButton(QString::fromUtf8("Übernehmen"), this);
  Button2 = new QPushButton(QStringLiteral("Abbrechen"), this);
  Button1->setFixedWidth(ScaleDimension(100));
  Button2->setFixedWidth(ScaleDimension(100));
  unten->addWidget(Button1);
  unten->addWidget(Button2);
  haupt->addLayout(unten);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setSizeGripEnabled(false);
  StatusPanel = new QLabel(StatusBar1);
  StatusBar1->addWidget(StatusPanel, 1);
  haupt->addWidget(StatusBar1);

  // The event filter turns Enter in either value field into a filter run, see eventFilter.
  edWert1->installEventFilter(this);
  edWert2->installEventFilter(this);
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(lvAdressen, &QTreeWidget::itemSelectionChanged, this, [this] { lvAdressenClick(); });
  connect(lvAdressen, &QTreeWidget::itemDoubleClicked, this, [this] { lvAdressenDblClick(); });
}

void TAdressauswahl::FormShow() {
  FSelectedGBAdressID.clear();
  // The hint with the number of addresses appears only while the list is empty, that is before the
  // first filter run.
  if (obListGBAdressen != nullptr && lvAdressen->topLevelItemCount() == 0)
    StatusPanel->setText(ToQ(IntToStr(static_cast<int>(obListGBAdressen->size())) +
                             U8(" Adressen in GEObüro vorhanden. Setzen Sie einen Filter zum Anzeigen!")));
}

void TAdressauswahl::AdresseAnzeigen(const TGBAdresse* a) {
  if (a == nullptr) return;
  new QTreeWidgetItem(lvAdressen,
                      {ToQ(a->ID), ToQ(a->Kurzname), ToQ(a->Firma), ToQ(a->PAnrede), ToQ(a->Titel), ToQ(a->Vorname),
                       ToQ(a->Nachname), ToQ(a->Strasse), ToQ(a->Hausnr), ToQ(a->PLZ), ToQ(a->Ort)});
}

bool TAdressauswahl::AdresseFiltern(const TGBAdresse* obAdresse, const UString& sFeld, const UString& sWert) {
  if (obAdresse == nullptr) return false;
  // An empty value matches every address, so a chosen field with an empty value filters nothing.
  if (sWert.empty()) return true;
  const UString wert = AnsiLowerCase(sWert);
  // ID is compared whole against the lowered value; the other fields match on any substring after
  // lowering both sides, so "ber" finds "Berlin".
  if (sFeld == u"ID") return obAdresse->ID == wert;
  const UString* feld = FilterFeld(*obAdresse, sFeld);
  if (feld == nullptr) return false;
  return AnsiLowerCase(*feld).find(wert) != UString::npos;
}

void TAdressauswahl::Button3Click() {
  // The list is cleared first, so a run without an address list leaves it empty.
  lvAdressen->clear();
  if (obListGBAdressen == nullptr) return;
  StatusPanel->setText(QStringLiteral("Adressen werden geladen ..."));
  // Lets the status text paint before the loop, which can take a while on a long list.
  QCoreApplication::processEvents();
  const UString feld1 = FromQ(cbFeld1->currentText()), wert1 = FromQ(edWert1->text());
  const UString feld2 = FromQ(cbFeld2->currentText()), wert2 = FromQ(edWert2->text());
  // Both filters must pass; either one is skipped when its combo has no selection.
  const bool mit1 = cbFeld1->currentIndex() >= 0, mit2 = cbFeld2->currentIndex() >= 0;
  // Repaints are off while the items are added and turned back on once all are in.
  lvAdressen->setUpdatesEnabled(false);
  for (const auto& a : *obListGBAdressen) {
    if (mit1 && !AdresseFiltern(a.get(), feld1, wert1)) continue;
    if (mit2 && !AdresseFiltern(a.get(), feld2, wert2)) continue;
    AdresseAnzeigen(a.get());
  }
  lvAdressen->setUpdatesEnabled(true);
  const int n = lvAdressen->topLevelItemCount();
  if (n == 0)
    StatusPanel->setText(QStringLiteral("Keine Adresse gefunden"));
  else if (n == 1)
    StatusPanel->setText(QStringLiteral("1 Adresse zur Auswahl"));
  else
    StatusPanel->setText(ToQ(IntToStr(n) + u" Adressen zur Auswahl"));
}

void TAdressauswahl::Button1Click() {
  // Without a chosen row there is nothing to take: "-1" would make the entry a new address
  // and the next write a duplicate of one the office already holds.
  const QList<QTreeWidgetItem*> sel = lvAdressen->selectedItems();
  if (sel.isEmpty()) return;
  // Column 0 holds the ID, in the column order AdresseAnzeigen uses.
  FSelectedGBAdressID = FromQ(sel.first()->text(0));
  SetModalResult(mrOk);
}

void TAdressauswahl::Button2Click() { SetModalResult(mrCancel); }

void TAdressauswahl::lvAdressenClick() {
  // Selecting a row enables Button1.
  if (!lvAdressen->selectedItems().isEmpty()) Button1->setEnabled(true);
}

void TAdressauswahl::lvAdressenDblClick() {
  // A double-click goes through Button1, so it takes the same path as pressing Übernehmen.
  if (!lvAdressen->selectedItems().isEmpty()) Button1->click();
}

UString TAdressauswahl::StatusText() const { return FromQ(StatusPanel->text()); }

void TAdressauswahl::showEvent(QShowEvent* e) {
  TAuswahlForm::showEvent(e);
  // Shows the window system causes are skipped, so the ID is cleared and the hint set only when
  // the program shows the dialog.
  if (!e->spontaneous()) FormShow();
}

void TAdressauswahl::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    // Escape runs through Button2 so it ends with mrCancel like the button.
    Button2->click();
    return;
  }
  TAuswahlForm::keyPressEvent(e);
}

bool TAdressauswahl::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == edWert1 || watched == edWert2) && event->type() == QEvent::KeyPress &&
      IstEnter(static_cast<QKeyEvent*>(event))) {
    // Returning true consumes the Enter, so neither the line edit nor the dialog handles it again.
    Button3->click();
    return true;
  }
  return TAuswahlForm::eventFilter(watched, event);
}

// ---- View and edit of a stored address -------------------------------------------------------

TfrmEditGBAdresse::TfrmEditGBAdresse(QWidget* owner, TADOConnection* ADOConnection)
    : TAuswahlForm(owner), FADOConnection(ADOConnection) {
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromUtf8("GEObüro Adresse"));
  HelpKeyword = cHilfeStichwort;
  resize(ScaleDimension(258), ScaleDimension(324));
  setMinimumSize(ScaleDimension(220), ScaleDimension(220));
  auto* haupt = new QVBoxLayout(this);
  // One row per kEditZeilen entry with no fixed header row; column 0 caption, column 1 value.
  egGBStammdaten = NeuesGrid(this, 2, kEditZeilenAnzahl, 0);
  egGBStammdaten->SetColWidths(0, ScaleDimension(100));
  egGBStammdaten->SetColWidths(1, ScaleDimension(269));
  egGBStammdaten->Options.set(goEditing);
  egGBStammdaten->SetValidator(1, new TValidator);  // reports every typed change of a value
  // The grid starts disabled; btnCloseClick copies cells back only while it is enabled.
  egGBStammdaten->setEnabled(false);
  // Each key in an edit field and each leaving of one pushes the cell text into the working copy,
  // so oChanged follows the edits as they happen.
  egGBStammdaten->OnKeyEditField = [this](QObject*, int ACol, int ARow) {
    egGBStammdatenSetEditText(ACol, ARow, egGBStammdaten->Cells(ACol, ARow));
  };
  egGBStammdaten->OnLeaveEditField = egGBStammdaten->OnKeyEditField;
  haupt->addWidget(egGBStammdaten, 1);
  auto* unten = new QHBoxLayout;
  unten->addStretch(1);
  btnSave = new QPushButton(QStringLiteral("Speichern"), this);
  btnSave->setDefault(true);
  // btnSave starts hidden; keyPressEvent clicks it only while it is visible and enabled.
  btnSave->hide();
  btnClose = new QPushButton(QString::fromUtf8("Schließen"), this);
  unten->addWidget(btnSave);
  unten->addWidget(btnClose);
  haupt->addLayout(unten);
  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

TGBAdresse* TfrmEditGBAdresse::Bearbeitung() {
  if (obGBAdresse == nullptr) return nullptr;
  // The copy is made on first use and made anew when obGBAdresse points to another object than the
  // one copied.
  if (!obKopie || obKopieVon != obGBAdresse) {
    obKopie = std::make_unique<TGBAdresse>(*obGBAdresse);
    obKopieVon = obGBAdresse;
  }
  return obKopie.get();
}

void TfrmEditGBAdresse::FormShow() {
  // Dropping the copy makes each showing start from the stored values.
  obKopie.reset();
  for (int r = 0; r < kEditZeilenAnzahl; ++r) {
    egGBStammdaten->SetCells(0, r, Utf8ToUString(kEditZeilen[r].Caption));
    // Without an address every value cell is empty.
    egGBStammdaten->SetCells(1, r, obGBAdresse != nullptr ? obGBAdresse->*kEditZeilen[r].Feld : UString());
  }
  egGBStammdaten->InvalidateEditor();
  // Cleared after the grid is filled, so the dialog starts as unchanged.
  oChanged = false;
}

void TfrmEditGBAdresse::egGBStammdatenSetEditText(int ACol, int ARow, const UString& Value) {
  // Only the value column and rows of kEditZeilen are taken; without an address the edit is
  // ignored.
  if (ACol != 1 || ARow < 0 || ARow >= kEditZeilenAnzahl || Bearbeitung() == nullptr) return;
  UString& feld = Bearbeitung()->*kEditZeilen[ARow].Feld;
  // oChanged is set only on a real difference and is not cleared when a value is typed back to its
  // old text.
  if (feld != Value) oChanged = true;
  feld = Value;
}

void TfrmEditGBAdresse::ZellenUebernehmen() {
  egGBStammdaten->HideEditor();
  // Every row is run through egGBStammdatenSetEditText, so the copy matches the grid even for a
  // change no key event reported.
  for (int r = 0; r < kEditZeilenAnzahl; ++r) egGBStammdatenSetEditText(1, r, egGBStammdaten->Cells(1, r));
}

void TfrmEditGBAdresse::btnSaveClick() {
  ZellenUebernehmen();
  if (TGBAdresse* kopie = Bearbeitung(); kopie != nullptr) {
    // the cache takes the edit only when it is stored; a failure was reported
    if (!GBAdresseSpeichern(*kopie, FADOConnection)) return;
    *obGBAdresse = *kopie;
  }
  // Reached only after a successful save or when no address exists; a failed save returns above
  // with the dialog open and the copy kept.
  oChanged = false;
  SetModalResult(mrOk);
  close();
}

void TfrmEditGBAdresse::btnCloseClick() {
  // Cells are copied back only while the grid is enabled, so a dialog that only shows data never
  // finds a change.
  if (egGBStammdaten->isEnabled()) ZellenUebernehmen();
  if (oChanged) {
    QPointer<QMessageBox> box = new QMessageBox(
        QMessageBox::Question, QStringLiteral("Frage"),
        QString::fromUtf8("Sie haben Änderungen an dem Datensatz vorgenommen. Die Änderungen wurde bisher noch "
                          "nicht gespeichert. Sollen die Änderungen jetzt gespeichert werden?"),
        QMessageBox::Yes | QMessageBox::No, this);
    ModalAnzeigen(box);
    // The QPointer is null if the box was deleted while it was modal; that counts as No.
    const bool ja = box != nullptr && box->standardButton(box->clickedButton()) == QMessageBox::Yes;
    delete box.data();
    // Yes runs btnSaveClick, which saves, sets mrOk and closes.
    if (ja) btnSave->click();
  }
  close();
}

void TfrmEditGBAdresse::showEvent(QShowEvent* e) {
  TAuswahlForm::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void TfrmEditGBAdresse::keyPressEvent(QKeyEvent* e) {
  if (IstEnter(e)) {
    // Enter saves only while the save button is visible and enabled; in every case it is consumed
    // here.
    if (btnSave->isVisibleTo(this) && btnSave->isEnabled()) btnSave->click();
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    btnClose->click();
    return;
  }
  TAuswahlForm::keyPressEvent(e);
}

// ---- Decision --------------------------------------------------------------------------------

TfrmEntscheidung::TfrmEntscheidung(QWidget* owner, TEntscheidung& eEntscheidung)
    : TAuswahlForm(owner), FEntscheidung(eEntscheidung) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Entscheidung"));
  HelpKeyword = cHilfeStichwort;
  resize(ScaleDimension(558), ScaleDimension(229));
  auto* haupt = new QVBoxLayout(this);
  // The reason text stays hidden until GrundZeigen(true).
  lblGrund = new QLabel(QString::fromUtf8("Die gespeicherte Adresse wurde in GEObüro geändert, nachdem Sie "
                                          "entschieden hatten; angezeigt sind die jetzt gespeicherten Werte. "
                                          "Bitte entscheiden Sie erneut."),
                        this);
  lblGrund->setWordWrap(true);
  lblGrund->hide();
  haupt->addWidget(lblGrund);
  // Three columns (caption, Alt, Neu) and ten rows with row 0 as fixed header; grid row r shows
  // value index r - 1.
  egGBStammdaten = NeuesGrid(this, 3, 10, 1);
  egGBStammdaten->SetColWidths(0, ScaleDimension(100));
  egGBStammdaten->SetColWidths(1, ScaleDimension(220));
  egGBStammdaten->SetColWidths(2, ScaleDimension(220));
  // Read-only, but enabled: its text in the normal colour, scrolled by wheel, bar and keys.
  egGBStammdaten->Options.reset(goEditing);
  egGBStammdaten->Options.reset(goAlwaysShowEditor);
  egGBStammdaten->Options.reset(goRowMoving);
  egGBStammdaten->setAcceptDrops(false);
  egGBStammdaten->BlockStartDrag = true;
  egGBStammdaten->setContextMenuPolicy(Qt::NoContextMenu);
  // Differing rows bold, long values cut with "…" and whole in the cell's tooltip.
  egGBStammdaten->ElideCells = true;
  // Bold comes from FZeilenFett, which FuelleGBStammdaten fills; before that no row is bold.
  egGBStammdaten->OnCellFont = [this](int, int ARow, QFont& f) {
    if (ZeileFett(ARow)) f.setBold(true);
  };
  haupt->addWidget(egGBStammdaten, 1);
  auto* unten = new QHBoxLayout;
  cbAll = new QCheckBox(QStringLiteral("Entscheidung merken"), this);
  unten->addWidget(cbAll);
  unten->addStretch(1);
  Button1 = new QPushButton(QStringLiteral(" Alt behalten"), this);
  // Keeping the old values is the default button.
  Button1->setDefault(true);
  Button2 = new QPushButton(QString::fromUtf8("Neu übernehmen"), this);
  Button3 = new QPushButton(QStringLiteral("Als neue Adresse speichern"), this);
  Button3->setFixedWidth(ScaleDimension(160));
  unten->addWidget(Button1);
  unten->addWidget(Button2);
  unten->addWidget(Button3);
  haupt->addLayout(unten);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
}

void TfrmEntscheidung::FuelleGBStammdaten() {
  TEditGrid* g = egGBStammdaten;
  // The bold flags are set before the cells, so the font callback sees them when the cells are
  // drawn.
  FZeilenFett = EntscheidungsZeilenFett(obGBAdresse, obPerson, obAdresse);
  g->SetCells(1, 0, u"Alt");
  g->SetCells(2, 0, u"Neu");
  const char16_t* captions[] = {u"Anrede",      u"Firma",      u"Titel",        u"Vorname", u"Nachname",
                                u"Stra\u00DFe", u"Hausnummer", u"Postleitzahl", u"Ort"};
  for (int r = 1; r <= 9; ++r) g->SetCells(0, r, captions[r - 1]);
  if (obGBAdresse != nullptr) {
    const TEntscheidungsWerte alt = EntscheidungsWerteAlt(obGBAdresse);
    // The Alt column is filled only when a stored address exists.
    for (int r = 1; r <= 9; ++r) g->SetCells(1, r, alt[r - 1]);
  }
  const TEntscheidungsWerte neu = EntscheidungsWerteNeu(obPerson, obAdresse);
  // In the Neu column rows 1..5 come from the person and rows 6..9 from the address; a missing
  // part leaves those cells as they were.
  if (obPerson != nullptr)
    for (int r = 1; r <= 5; ++r) g->SetCells(2, r, neu[r - 1]);
  if (obAdresse != nullptr)
    for (int r = 6; r <= 9; ++r) g->SetCells(2, r, neu[r - 1]);
  // every row in sight: the dialog grows to the grid's rows (as far as the screen allows)
  int hoehe = 0;
  // Each row and column is counted one pixel larger and the sum gets 4 more, then adjustSize grows
  // the dialog to that minimum.
  for (int r = 0; r < g->RowCount(); ++r) hoehe += g->RowHeights(r) + 1;
  int breite = 0;
  for (int c = 0; c < g->ColCount(); ++c) breite += g->ColWidths(c) + 1;
  g->setMinimumSize(breite + 4, hoehe + 4);
  adjustSize();
}

void TfrmEntscheidung::GrundZeigen(bool oGeaendert) {
  lblGrund->setVisible(oGeaendert);
  // The dialog's size follows whether the reason line is shown.
  adjustSize();
}

bool TfrmEntscheidung::ZeileFett(int ARow) const {
  // Row 0 is the header and never bold; rows past the flags are not bold either.
  return ARow >= 1 && ARow <= static_cast<int>(FZeilenFett.size()) && FZeilenFett[ARow - 1];
}

QFont TfrmEntscheidung::ZellenFont(int ARow) const { return egGBStammdaten->CellFont(0, ARow); }

UString TfrmEntscheidung::ZellenTooltip(int ACol, int ARow) const {
  const UString text = egGBStammdaten->Cells(ACol, ARow);
  // A tooltip appears only when the shown text differs from the full text, that is when the cell
  // was cut.
  return egGBStammdaten->CellTextShown(ACol, ARow) == ToQ(text) ? UString() : text;
}

bool TfrmEntscheidung::AdressCheck() const { return AdresseUnveraendert(obGBAdresse, obPerson, obAdresse); }

void TfrmEntscheidung::Button1Click() {
  // The check box turns the choice into its eAlle variant.
  FEntscheidung = cbAll->isChecked() ? eAlleAlt : eAlt;
  close();
}

void TfrmEntscheidung::Button2Click() {
  FEntscheidung = cbAll->isChecked() ? eAlleNeu : eNeu;
  close();
}

void TfrmEntscheidung::Button3Click() {
  // Button3 gives eNeueAdresse whatever the check box says.
  FEntscheidung = eNeueAdresse;
  close();
}

std::array<bool, 9> EntscheidungsZeilenFett(const TGBAdresse* obGBAdresse, const TPersonendaten* obPerson,
                                            const TAdressdaten* obAdresse) {
  std::array<bool, 9> fett{};
  // Without a stored address nothing is bold.
  if (obGBAdresse == nullptr) return fett;
  const std::array<bool, 9> gleich = EntscheidungsZeilenGleich(obGBAdresse, obPerson, obAdresse);
  for (std::size_t i = 0; i < fett.size(); ++i) {
    // Indices 0..4 (kPersonenZeilen) count as present only with a person, 5..8 only with an
    // address. Example: person missing and Ort differing gives only index 8 bold, grid row 9.
    const bool neuDa = i < kPersonenZeilen ? obPerson != nullptr : obAdresse != nullptr;
    fett[i] = neuDa && !gleich[i];
  }
  return fett;
}

// The dialog writes into the local e through its reference; e stays eKeine when the dialog is
// closed without a button, and becomes eAlt without showing when nothing differs.
TEntscheidung EntscheidungErfragen(QWidget* owner, TGBAdresse* obGBAdresse, TEintrag* obEintrag, bool oGeaendert) {
  TEntscheidung e = eKeine;
  // The QPointer turns null if the form is deleted while modal; deleting a null pointer below does
  // nothing.
  QPointer<TfrmEntscheidung> form = new TfrmEntscheidung(owner, e);
  form->obGBAdresse = obGBAdresse;
  if (obEintrag != nullptr) {
    form->obAdresse = obEintrag->Adresse.get();
    form->obPerson = obEintrag->Person.get();
  }
  // The form is filled even when it is not shown.
  form->FuelleGBStammdaten();
  form->GrundZeigen(oGeaendert);
  if (form->AdressCheck()) {
    e = eAlt;
  } else {
    e = eKeine;
    ModalAnzeigen(form);
  }
  delete form.data();
  return e;
}
