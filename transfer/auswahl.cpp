/*
 * Builds the program's modal choice dialogs on one base form: database choice, NAS file choice,
 * address types, parcel list and a plain choice list. The base gives them a common font, OK and
 * Abbruch buttons with Enter and Escape handling, and a ModalResult that SetModalResult sets and
 * closeEvent turns into mrCancel when nothing was chosen. Each dialog fills or refreshes itself in
 * showEvent, and only on show events the program triggers. Callers such as DatenbankWaehlen and
 * NASDateienWaehlen create the dialog, show it through ModalAnzeigen behind a QPointer, read
 * ModalResult and the widgets, and then delete the dialog themselves.
 */
#include "transfer/auswahl.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <set>

#include "datasources/defs.h"
#include "platform/exceptions.h"
#include "platform/gui/fontalias.h"
#include "platform/gui/qtext.h"
#include "platform/inifile.h"
#include "platform/rtl.h"
#include "transfer/eigentuemerimport.h"
#include "transfer/geobuero.h"
#include "transfer/meldungen.h"
#include "transfer/optionen.h"

namespace {


// Both the main Return key and the keypad Enter key count as Enter.
bool IstEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// A list box item that sorts as the system's sorted list boxes do: without regard to case.
class TSortItem : public QListWidgetItem {
 public:
  using QListWidgetItem::QListWidgetItem;
  // Compares without regard to case first; only texts that tie, such as "abc" and "ABC", fall back
  // to the case-sensitive CompareStr, so their order stays fixed. Example: "a.udl" sorts before
  // "B.udl".
  bool operator<(const QListWidgetItem& other) const override {
    const int c = AnsiCompareText(FromQ(text()), FromQ(other.text()));
    return c != 0 ? c < 0 : CompareStr(FromQ(text()), FromQ(other.text())) < 0;
  }
};

// A list view row that sorts by its caption (column 0), without regard to case.
class TSortRow : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // Same rule as TSortItem, applied to the caption column only; the other columns never affect the
  // order.
  bool operator<(const QTreeWidgetItem& other) const override {
    const int c = AnsiCompareText(FromQ(text(0)), FromQ(other.text(0)));
    return c != 0 ? c < 0 : CompareStr(FromQ(text(0)), FromQ(other.text(0))) < 0;
  }
};

// Sorts the items already present, and keeps sorting on so that items added later are inserted in
// order as well.
void SortiertHalten(QListWidget* lb) {
  lb->setSortingEnabled(true);
  lb->sortItems(Qt::AscendingOrder);
}

// A report view: no tree decoration, whole-row selection, read-only, no column clicks.
QTreeWidget* NeueListe(QWidget* parent, const QStringList& spalten) {
  // The column count comes from the captions, so a caller that passes three captions gets three
  // columns.
  auto* lv = new QTreeWidget(parent);
  lv->setColumnCount(static_cast<int>(spalten.size()));
  lv->setHeaderLabels(spalten);
  lv->setRootIsDecorated(false);
  lv->setItemsExpandable(false);
  lv->setSelectionMode(QAbstractItemView::SingleSelection);
  lv->setSelectionBehavior(QAbstractItemView::SelectRows);
  lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lv->setUniformRowHeights(true);
  // Header clicks are turned off so the user cannot reorder rows; sorting is done only through
  // explicit sortItems calls.
  lv->header()->setSectionsClickable(false);
  lv->header()->setSectionsMovable(false);
  return lv;
}

// A nil row (no current item) is ignored; otherwise the tick in column 0 is flipped.
void Umschalten(QTreeWidgetItem* row) {
  if (row != nullptr) row->setCheckState(0, row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

}  // namespace

// ---- Base ------------------------------------------------------------------------------------

TAuswahlForm::TAuswahlForm(QWidget* owner) : TScaledForm(owner, Qt::Dialog) {
  // Every derived dialog inherits this font, 8 pt of the family that FontFamilyForQt maps the name
  // to.
  QFont f(ToQ(FontFamilyForQt(u"Segoe UI")));
  f.setPointSize(8);
  setFont(f);
}

// mrNone leaves the dialog open. Any other value is stored and hides the dialog, and the callers
// read ModalResult after the modal display ends.
void TAuswahlForm::SetModalResult(int value) {
  ModalResult = value;
  if (value != mrNone) hide();
}

// OK becomes the default button. Both buttons are appended after whatever the row already holds,
// OK first.
void TAuswahlForm::OKAbbruchKnoepfe(QBoxLayout* zeile, QWidget* parent, QPushButton*& ok, QPushButton*& abbruch) {
  ok = new QPushButton(QStringLiteral("&OK"), parent);
  ok->setDefault(true);
  abbruch = new QPushButton(QStringLiteral("&Abbruch"), parent);
  zeile->addWidget(ok);
  zeile->addWidget(abbruch);
}

// Returns true when the key was handled. Enter counts as handled even while OK is disabled, so it
// does not reach the base class. Escape clicks Abbruch. Any other key returns false, and the
// caller passes it on.
bool TAuswahlForm::OKAbbruchTaste(const QKeyEvent* e, QAbstractButton* ok, QAbstractButton* abbruch) {
  if (IstEnter(e)) {
    if (ok->isEnabled()) ok->click();
    return true;
  }
  if (e->key() == Qt::Key_Escape) {
    abbruch->click();
    return true;
  }
  return false;
}

// Closing through the window frame with no result yet counts as a cancel; a result set earlier,
// such as mrOk, is kept.
void TAuswahlForm::closeEvent(QCloseEvent* e) {
  if (ModalResult == mrNone) ModalResult = mrCancel;
  TScaledForm::closeEvent(e);
}

// ---- Database choice -------------------------------------------------------------------------

TfrmAuswahlDB::TfrmAuswahlDB(QWidget* owner, TOptionen& optionen) : TAuswahlForm(owner), FOptionen(optionen) {
  // no border icons: no close button
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(QString::fromUtf8("Bitte GEObüro SQL Datenbank auswählen"));
  // Links the dialog to the program's help topic.
  HelpKeyword = cHilfeStichwort;
  setWindowIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));
  resize(ScaleDimension(440), ScaleDimension(215));
  setMinimumSize(ScaleDimension(440), ScaleDimension(215));
  auto* haupt = new QVBoxLayout(this);
  lbDB = new QListWidget(this);
  lbDB->setSelectionMode(QAbstractItemView::SingleSelection);
  haupt->addWidget(lbDB, 1);
  auto* unten = new QHBoxLayout;
  unten->addStretch(1);
  OKAbbruchKnoepfe(unten, this, btnOK, BtnCancel);
  // Stays disabled until lbDBClick sees a selected row.
  btnOK->setEnabled(false);
  haupt->addLayout(unten);
  connect(lbDB, &QListWidget::itemSelectionChanged, this, [this] { lbDBClick(); });
  connect(lbDB, &QListWidget::itemDoubleClicked, this, [this] { lbDBDblClick(); });
  // OK goes through the same check as a double-click, so it closes the dialog only with a
  // selection.
  connect(btnOK, &QPushButton::clicked, this, [this] { lbDBDblClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

// Runs on each show. When nothing is selected and the list has rows, row 0 is selected first, then
// the row whose text equals the stored sUDL exactly. Example: rows {a.udl, b.udl} with sUDL
// "b.udl" select row 1; a sUDL not in the list leaves row 0.
void TfrmAuswahlDB::FormShow() {
  if (isMinimized()) showNormal();
  if (lbDB->selectedItems().isEmpty() && lbDB->count() > 0) {
    lbDB->setCurrentRow(0);
    if (!FOptionen.sUDL.empty()) {
      for (int i = 0; i < lbDB->count(); ++i) {
        if (FromQ(lbDB->item(i)->text()) == FOptionen.sUDL) {
          lbDB->setCurrentRow(i);
          break;
        }
      }
    }
  }
  // Brings OK in line with the selection just made.
  lbDBClick();
}

void TfrmAuswahlDB::lbDBClick() { btnOK->setEnabled(!lbDB->selectedItems().isEmpty()); }

void TfrmAuswahlDB::lbDBDblClick() {
  // Only a selected row closes the dialog with mrOk; without one, nothing happens.
  if (!lbDB->selectedItems().isEmpty()) SetModalResult(mrOk);
}

// Spontaneous show events, which come from the window system (for example on restoring), do not
// repeat the preselection.
void TfrmAuswahlDB::showEvent(QShowEvent* e) {
  TAuswahlForm::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

// Enter takes the double-click path directly, so it needs a selection just as OK does.
void TfrmAuswahlDB::keyPressEvent(QKeyEvent* e) {
  if (IstEnter(e)) {
    lbDBDblClick();
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    BtnCancel->click();
    return;
  }
  TAuswahlForm::keyPressEvent(e);
}

void DatenbankWaehlen(const TStringList& UDLs, QWidget* owner, UString& sFile, TOptionen& optionen,
                      const UString& sIniSettings) {
  // Cleared first, so sFile stays empty on cancel, on a closed window or on a destroyed form.
  sFile.clear();
  // The QPointer turns null if the form is deleted during the modal display; the check after
  // ModalAnzeigen relies on this.
  QPointer<TfrmAuswahlDB> form = new TfrmAuswahlDB(owner, optionen);
  // Each name becomes a case-insensitively sorted item; the list is sorted once after all of them
  // are added.
  for (int i = 0; i < UDLs.Count(); ++i) form->lbDB->addItem(new TSortItem(ToQ(UDLs[i])));
  SortiertHalten(form->lbDB);
  // With no selection and no current item, FormShow's preselection of the stored sUDL applies.
  form->lbDB->clearSelection();
  form->lbDB->setCurrentItem(nullptr);
  ModalAnzeigen(form);
  if (form == nullptr) return;
  // On OK, the chosen name is returned, remembered as sUDL and written to the settings file, so
  // the next call preselects it.
  if (form->ModalResult == mrOk) {
    const QList<QListWidgetItem*> sel = form->lbDB->selectedItems();
    if (!sel.isEmpty()) {
      sFile = FromQ(sel.first()->text());
      optionen.sUDL = sFile;
      optionen.SaveToFile(sIniSettings);
    }
  }
  // The caller owns the form, so it is deleted here.
  delete form.data();
}

// ---- NAS file choice -------------------------------------------------------------------------

TfrmAuswahlNAS::TfrmAuswahlNAS(QWidget* owner, const UString& sIniSettings)
    : TAuswahlForm(owner), FIniSettings(sIniSettings) {
  // These window flags leave out the close button, so the dialog ends only through OK, Abbruch or
  // the keys.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(QString::fromUtf8("Bitte NAS Dateien auswählen"));
  HelpKeyword = cHilfeStichwort;
  resize(ScaleDimension(484), ScaleDimension(215));
  setMinimumSize(ScaleDimension(484), ScaleDimension(215));
  auto* haupt = new QVBoxLayout(this);
  auto* mitte = new QHBoxLayout;
  lbDateien = new QListWidget(this);
  lbDateien->setSelectionMode(QAbstractItemView::SingleSelection);
  // Sorting is on before any file is added, so each file added later is inserted in order.
  SortiertHalten(lbDateien);
  mitte->addWidget(lbDateien, 1);
  auto* rechts = new QVBoxLayout;
  BtnHinzufuegen = new QPushButton(QString::fromUtf8("Hinzufügen..."), this);
  BtnEntfernen = new QPushButton(QStringLiteral("Entfernen..."), this);
  BtnAlleEntfernen = new QPushButton(QStringLiteral("Alle entfernen..."), this);
  rechts->addWidget(BtnHinzufuegen);
  rechts->addWidget(BtnEntfernen);
  rechts->addWidget(BtnAlleEntfernen);
  rechts->addStretch(1);
  mitte->addLayout(rechts);
  haupt->addLayout(mitte, 1);
  auto* unten = new QHBoxLayout;
  unten->addStretch(1);
  OKAbbruchKnoepfe(unten, this, btnOK, BtnCancel);
  // Stays disabled until at least one file is listed.
  btnOK->setEnabled(false);
  haupt->addLayout(unten);
  connect(lbDateien, &QListWidget::itemSelectionChanged, this, [this] { KnoepfeAktualisieren(); });
  connect(BtnHinzufuegen, &QPushButton::clicked, this, [this] { BtnHinzufuegenClick(); });
  connect(BtnEntfernen, &QPushButton::clicked, this, [this] { BtnEntfernenClick(); });
  connect(BtnAlleEntfernen, &QPushButton::clicked, this, [this] { BtnAlleEntfernenClick(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

// OK and "Alle entfernen" need at least one file, "Entfernen" also needs a selected file, and
// "Hinzufügen" is always available.
void TfrmAuswahlNAS::KnoepfeAktualisieren() {
  const bool dateien = lbDateien->count() > 0;
  btnOK->setEnabled(dateien);
  BtnHinzufuegen->setEnabled(true);
  BtnEntfernen->setEnabled(dateien && !lbDateien->selectedItems().isEmpty());
  BtnAlleEntfernen->setEnabled(dateien);
}

// Picks the start folder in three steps: the current directory, then NASVerzeichnis from the
// settings file if it can be read, then the folder of the selected list entry. Example: with
// "x\a.xml" selected, the file dialog opens in "x".
void TfrmAuswahlNAS::BtnHinzufuegenClick() {
  const UString kSektion = cOptionenSektion;
  std::unique_ptr<TMemIniFile> ini;
  UString sVerzeichnis = GetCurrentDir();
  try {
    ini = std::make_unique<TMemIniFile>(FIniSettings);
    sVerzeichnis = ini->ReadString(kSektion, u"NASVerzeichnis", sVerzeichnis);
  } catch (const Exception&) {
    // When the ini file cannot be read, the folder is not saved later; the dialog still works from
    // the current directory.
    ini.reset();  // an unreadable ini file is left alone
  }
  const QList<QListWidgetItem*> sel = lbDateien->selectedItems();
  if (!sel.isEmpty()) sVerzeichnis = ExtractFileDir(FromQ(sel.first()->text()));

  // Held by a QPointer so that a deletion during the modal display is detected before the result
  // is read.
  QPointer<QFileDialog> dlg = new QFileDialog(this, QString::fromUtf8("NAS Datei auswählen"), ToQ(sVerzeichnis));
  dlg->setOption(QFileDialog::DontUseNativeDialog, true);
  // Several existing files can be chosen at once.
  dlg->setFileMode(QFileDialog::ExistingFiles);
  dlg->setAcceptMode(QFileDialog::AcceptOpen);
  dlg->setNameFilters({QStringLiteral("NAS Datei (*.xml *.nas *.zip)"), QStringLiteral("Alle Dateien (*)")});
  dlg->selectNameFilter(QStringLiteral("NAS Datei (*.xml *.nas *.zip)"));
  dlg->setSizeGripEnabled(true);
  ModalAnzeigen(dlg);
  // The file dialog was deleted during the modal display, so there is no result to read.
  if (dlg == nullptr) return;
  const bool ok = dlg->result() == QDialog::Accepted;
  // The selected files are copied out before the file dialog is deleted; a cancel yields an empty
  // list.
  const QStringList dateien = ok ? dlg->selectedFiles() : QStringList();
  delete dlg.data();
  // Only a non-empty choice changes anything. The folder of the first file is saved as the next
  // start folder. If saving fails, the message is shown and the files are still added.
  if (!dateien.isEmpty()) {
    if (ini) {
      try {
        ini->WriteString(kSektion, u"NASVerzeichnis", ExtractFileDir(FromQ(dateien.first())));
        ini->UpdateFile();
      } catch (const Exception& e) {
        ErrorMsg(U8("Das Verzeichnis der NAS Dateien konnte nicht gespeichert werden.") + u"\r\n\r\n" +
                 u"Die Fehlermeldung des Systems lautet:\r\n" + e.Message());
      }
    }
    // Each chosen file is added as given; a file already in the list appears twice.
    for (const QString& d : dateien) lbDateien->addItem(new TSortItem(d));
    KnoepfeAktualisieren();
  }
  // Returns focus to this dialog after the file dialog has closed.
  activateWindow();
  setFocus(Qt::OtherFocusReason);
}

void TfrmAuswahlNAS::BtnEntfernenClick() {
  const QList<QListWidgetItem*> sel = lbDateien->selectedItems();
  if (!sel.isEmpty()) {
    // Deleting the item removes it from the list; the selection is cleared so that "Entfernen"
    // disables.
    delete sel.first();
    lbDateien->clearSelection();
  }
  KnoepfeAktualisieren();
}

void TfrmAuswahlNAS::BtnAlleEntfernenClick() {
  if (lbDateien->count() > 0) {
    lbDateien->clear();
    lbDateien->clearSelection();
  }
  KnoepfeAktualisieren();
}

void TfrmAuswahlNAS::btnOKClick() {
  // With an empty list, OK does nothing, so it cannot close with mrOk and no files.
  if (lbDateien->count() > 0) SetModalResult(mrOk);
}

void TfrmAuswahlNAS::showEvent(QShowEvent* e) {
  TAuswahlForm::showEvent(e);
  if (!e->spontaneous()) KnoepfeAktualisieren();
}

void TfrmAuswahlNAS::keyPressEvent(QKeyEvent* e) {
  if (OKAbbruchTaste(e, btnOK, BtnCancel)) return;
  TAuswahlForm::keyPressEvent(e);
}

// Appends to obDateien without clearing it. Returns true only on OK, and the count it checks
// includes any entries obDateien held before the call. Returns false on cancel or when the form
// was destroyed.
bool NASDateienWaehlen(TStringList& obDateien, QWidget* owner, const UString& sIniSettings) {
  QPointer<TfrmAuswahlNAS> form = new TfrmAuswahlNAS(owner, sIniSettings);
  ModalAnzeigen(form);
  if (form == nullptr) return false;
  bool result = false;
  if (form->ModalResult == mrOk) {
    for (int i = 0; i < form->lbDateien->count(); ++i) obDateien.Add(FromQ(form->lbDateien->item(i)->text()));
    result = obDateien.Count() > 0;
  }
  delete form.data();
  return result;
}

// ---- Address types ---------------------------------------------------------------------------

TfrmAdressauswahl::TfrmAdressauswahl(QWidget* owner, const std::vector<TAdresstypen>& adresstypen, TOptionen& optionen,
                                     const UString& sIniSettings)
    : TAuswahlForm(owner), FAdresstypen(adresstypen), FOptionen(optionen), FIniSettings(sIniSettings) {
  // Unlike the database and NAS dialogs, this one has a close button, and closing it counts as a
  // cancel.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromUtf8("Adresstypen wählen"));
  HelpKeyword = cHilfeStichwort;
  resize(ScaleDimension(312), ScaleDimension(327));
  setMinimumSize(ScaleDimension(312), ScaleDimension(327));
  auto* haupt = new QVBoxLayout(this);
  ListView1 = NeueListe(this, {QStringLiteral("     Kurzname"), QStringLiteral("Name"), QStringLiteral("ID")});
  // The hidden column carries each type's id as text; btnOKClick reads it from there.
  ListView1->setColumnHidden(2, true);
  ListView1->setColumnWidth(0, ScaleDimension(80));
  ListView1->header()->setStretchLastSection(false);
  // Only the Name column stretches; Kurzname keeps its fixed width.
  ListView1->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  haupt->addWidget(ListView1, 1);
  auto* unten = new QHBoxLayout;
  cbAlsStandardFestlegen = new QCheckBox(QStringLiteral("Als Standard festlegen"), this);
  unten->addWidget(cbAlsStandardFestlegen);
  unten->addStretch(1);
  OKAbbruchKnoepfe(unten, this, btnOK, btnAbbruch);
  haupt->addLayout(unten);
  connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { ListView1DblClick(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnAbbruch, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

// Rebuilds the rows on each show. The entry's AdresstypID is split at '|' only, so blanks are not
// separators. Example: "3|7" ticks the types with IDs 3 and 7. Without an entry, no row is ticked.
void TfrmAdressauswahl::FormShow() {
  TStringList ids;
  ids.Delimiter = u'|';
  ids.StrictDelimiter = true;
  if (obEintrag != nullptr) ids.SetDelimitedText(obEintrag->AdresstypID);
  // Clearing first keeps a second show from doubling the rows.
  ListView1->clear();
  for (const TAdresstypen& typ : FAdresstypen) {
    const UString id = IntToStr(typ.ID);
    auto* row = new QTreeWidgetItem(ListView1, {ToQ(typ.Kurzname), ToQ(typ.Name), ToQ(id)});
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    bool gesetzt = false;
    // The search stops at the first matching id; an id listed twice ticks its row only once.
    for (int i = 0; i < ids.Count() && !gesetzt; ++i) gesetzt = ids[i] == id;
    row->setCheckState(0, gesetzt ? Qt::Checked : Qt::Unchecked);
  }
}

// A double-click toggles the tick of the current row.
void TfrmAdressauswahl::ListView1DblClick() { Umschalten(ListView1->currentItem()); }

// Joins the ids of the ticked rows in list order with '|'. Example: ticks on 3 and 7 give "3|7";
// no ticks give an empty string.
void TfrmAdressauswahl::btnOKClick() {
  UString sIDs;
  for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = ListView1->topLevelItem(i);
    if (row->checkState(0) != Qt::Checked) continue;
    if (!sIDs.empty()) sIDs += u"|";
    sIDs += FromQ(row->text(2));
  }
  // The entry takes the choice only when one was given.
  if (obEintrag != nullptr) AdresstypenGewaehlt(*obEintrag, sIDs);
  // With "Als Standard festlegen" checked, the choice is also saved as the standard, even when it
  // is empty.
  if (cbAlsStandardFestlegen->isChecked()) {
    FOptionen.sStandardAdresstypID = sIDs;
    FOptionen.SaveToFile(FIniSettings);
  }
  SetModalResult(mrOk);
}

void TfrmAdressauswahl::showEvent(QShowEvent* e) {
  TAuswahlForm::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void TfrmAdressauswahl::keyPressEvent(QKeyEvent* e) {
  if (OKAbbruchTaste(e, btnOK, btnAbbruch)) return;
  TAuswahlForm::keyPressEvent(e);
}

// ---- Parcel list -----------------------------------------------------------------------------

TFormFlurstuecksliste::TFormFlurstuecksliste(QWidget* owner) : TAuswahlForm(owner) {
  // A fixed-size dialog with no minimum size set.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromUtf8("Flurstücksliste"));
  resize(ScaleDimension(211), ScaleDimension(532));
  auto* haupt = new QVBoxLayout(this);
  auto* oben = new QHBoxLayout;
  oben->addWidget(new QLabel(QStringLiteral("Filter"), this));
  edFilter = new QLineEdit(this);
  oben->addWidget(edFilter, 1);
  haupt->addLayout(oben);
  // The hidden third column holds the GMLID that btnOKClick returns.
  ListView1 = NeueListe(this, {QStringLiteral("    Bezeichnung"), QStringLiteral("Zustand"), QStringLiteral("GMLID")});
  ListView1->setColumnHidden(2, true);
  ListView1->setColumnWidth(0, ScaleDimension(115));
  ListView1->setColumnWidth(1, ScaleDimension(90));
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  haupt->addWidget(ListView1, 1);
  PopupMenu1 = new QMenu(this);
  connect(PopupMenu1->addAction(QStringLiteral("Alle Aktivieren")), &QAction::triggered, this,
          [this] { AlleAktivieren1Click(); });
  connect(PopupMenu1->addAction(QStringLiteral("Alle Deaktivieren")), &QAction::triggered, this,
          [this] { AlleDeaktivieren1Click(); });
  // The menu opens at the click point, mapped from viewport coordinates to the screen.
  connect(ListView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(p)); });
  auto* unten = new QHBoxLayout;
  unten->addStretch(1);
  OKAbbruchKnoepfe(unten, this, btnOK, btnAbbruch);
  haupt->addLayout(unten);
  // Each change of the filter text rebuilds the list at once.
  connect(edFilter, &QLineEdit::textChanged, this, [this](const QString& s) { ListeAnzeigen(FromQ(s)); });
  // a tick belongs to the parcel, so that filtering again keeps it
  connect(ListView1, &QTreeWidget::itemChanged, this, [](QTreeWidgetItem* row, int col) {
    // Only ticks in column 0 matter. Rows without an item pointer are skipped, because the cast
    // yields nil for them.
    if (col != 0 || row == nullptr) return;
    if (auto* item = static_cast<TDataItem*>(row->data(0, Qt::UserRole).value<void*>()))
      item->FAngehakt = row->checkState(0) == Qt::Checked;
  });
  connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { ListView1DblClick(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnAbbruch, &QPushButton::clicked, this, [this] { close(); });
}

TFormFlurstuecksliste::~TFormFlurstuecksliste() = default;

// The item is only stored; it appears once ListeAnzeigen runs. Names that repeat are kept as
// separate items.
void TFormFlurstuecksliste::ItemAdd(const UString& sBezeichnung, const UString& sZustand, const UString& sGMLID) {
  auto item = std::make_unique<TDataItem>();
  item->FBezeichnung = sBezeichnung;
  item->FZustand = sZustand;
  item->FGMLID = sGMLID;
  obItems.push_back(std::move(item));
}

// Linear search that returns the first item with exactly this Bezeichnung, or nil when there is
// none.
TDataItem* TFormFlurstuecksliste::GetItem(const UString& sBezeichnung) const {
  for (const auto& item : obItems)
    if (item->FBezeichnung == sBezeichnung) return item.get();
  return nullptr;
}

// Shows the items whose Bezeichnung or Zustand contains the filter; the match is case-sensitive.
// An empty filter shows all items. Example: the filter "12" keeps "123" and hides "45".
void TFormFlurstuecksliste::ListeAnzeigen(const UString& sFilter) {
  ListView1->setUpdatesEnabled(false);
  // The old rows are deleted here; ticks survive because itemChanged has already copied them into
  // the items.
  ListView1->clear();
  for (const auto& item : obItems) {
    const bool zeigen = sFilter.empty() || item->FBezeichnung.find(sFilter) != UString::npos ||
                        item->FZustand.find(sFilter) != UString::npos;
    if (!zeigen) continue;
    // the row is complete before it joins the view (its changes would report back)
    auto* row = new TSortRow(QStringList{ToQ(item->FBezeichnung), ToQ(item->FZustand), ToQ(item->FGMLID)});
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    // The row keeps a raw pointer to its item, so obItems must outlive the rows.
    row->setData(0, Qt::UserRole, QVariant::fromValue<void*>(item.get()));
    row->setCheckState(0, item->FAngehakt ? Qt::Checked : Qt::Unchecked);
    ListView1->addTopLevelItem(row);
  }
  // sorted without the view's sorting mode, which would make the column headers clickable
  ListView1->sortItems(0, Qt::AscendingOrder);
  // Painting resumes only after the whole rebuild, so the view updates once.
  ListView1->setUpdatesEnabled(true);
}

void TFormFlurstuecksliste::AlleAktivieren1Click() {
  // Only visible rows change. Each setCheckState fires itemChanged, so the items follow, while
  // parcels hidden by the filter keep their ticks.
  for (int i = 0; i < ListView1->topLevelItemCount(); ++i) ListView1->topLevelItem(i)->setCheckState(0, Qt::Checked);
}

void TFormFlurstuecksliste::AlleDeaktivieren1Click() {
  for (int i = 0; i < ListView1->topLevelItemCount(); ++i) ListView1->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}

void TFormFlurstuecksliste::ListView1DblClick() { Umschalten(ListView1->currentItem()); }

void TFormFlurstuecksliste::btnOKClick() {
  // Builds a new list on each OK. First come the GMLIDs of the ticked visible rows, in view order.
  obFlurstuecksliste = std::make_unique<TStringList>();
  std::set<const TDataItem*> gezeigt;
  for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = ListView1->topLevelItem(i);
    // Records each shown item so that the second pass does not add it again.
    gezeigt.insert(static_cast<const TDataItem*>(row->data(0, Qt::UserRole).value<void*>()));
    if (row->checkState(0) == Qt::Checked) obFlurstuecksliste->Add(FromQ(row->text(2)));
  }
  // a parcel ticked before the filter hid it is chosen as well
  for (const auto& item : obItems)
    if (item->FAngehakt && gezeigt.count(item.get()) == 0) obFlurstuecksliste->Add(item->FGMLID);
  // Closes with mrOk even when no parcel is ticked; the list is then empty.
  SetModalResult(mrOk);
}

void TFormFlurstuecksliste::showEvent(QShowEvent* e) {
  TAuswahlForm::showEvent(e);
  // The list is built with whatever filter text is already in the field.
  if (!e->spontaneous()) ListeAnzeigen(FromQ(edFilter->text()));
}

void TFormFlurstuecksliste::keyPressEvent(QKeyEvent* e) {
  if (OKAbbruchTaste(e, btnOK, btnAbbruch)) return;
  TAuswahlForm::keyPressEvent(e);
}

// A double-click on the dialog outside the list also toggles the current row.
void TFormFlurstuecksliste::mouseDoubleClickEvent(QMouseEvent* e) {
  ListView1DblClick();
  TAuswahlForm::mouseDoubleClickEvent(e);
}

// ---- Choice list -----------------------------------------------------------------------------

TfrmAuswahlliste::TfrmAuswahlliste(QWidget* owner) : TAuswahlForm(owner) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Auswahlliste"));
  resize(ScaleDimension(235), ScaleDimension(166));
  setMinimumWidth(ScaleDimension(235));
  auto* haupt = new QVBoxLayout(this);
  // With no margins, the list and the button panel fill the whole window.
  haupt->setContentsMargins(0, 0, 0, 0);
  haupt->setSpacing(0);
  ListView1 = NeueListe(this, {QStringLiteral("Bezeichnung")});
  ListView1->header()->setStretchLastSection(true);
  haupt->addWidget(ListView1, 1);
  Panel1 = new QWidget(this);
  Panel1->setFixedHeight(ScaleDimension(41));
  auto* unten = new QHBoxLayout(Panel1);
  unten->addStretch(1);
  OKAbbruchKnoepfe(unten, Panel1, btnOK, btnAbbruch);
  // Stays disabled until CheckAppearance sees a selected row.
  btnOK->setEnabled(false);
  haupt->addWidget(Panel1);
  connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] { CheckAppearance(); });
  connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { ListView1DblClick(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  // Abbruch closes the window, and closeEvent turns that into mrCancel.
  connect(btnAbbruch, &QPushButton::clicked, this, [this] { close(); });
}

void TfrmAuswahlliste::FormShow() {
  // Sizes the list from its row count: 17 per row plus 30, and the window 35 more; the width
  // stays. Example: 4 rows give a list of 98 and a window of 133.
  const int hoehe = ListView1->topLevelItemCount() * 17 + 30;
  ListView1->setFixedHeight(hoehe);
  resize(width(), hoehe + 35);
  CheckAppearance();
}

void TfrmAuswahlliste::CheckAppearance() { btnOK->setEnabled(!ListView1->selectedItems().isEmpty()); }

void TfrmAuswahlliste::ListView1DblClick() {
  // A double-click acts as OK only while a row is selected.
  if (btnOK->isEnabled()) btnOK->click();
}

void TfrmAuswahlliste::showEvent(QShowEvent* e) {
  TAuswahlForm::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void TfrmAuswahlliste::keyPressEvent(QKeyEvent* e) {
  if (OKAbbruchTaste(e, btnOK, btnAbbruch)) return;
  TAuswahlForm::keyPressEvent(e);
}
