/*
 * Drives the address chooser, the address edit dialog and the decision dialog as a user would,
 * through their widgets, keys and buttons. Each modal dialog is handled inside pfModalAngezeigt:
 * the test sets it to a lambda that inspects the shown dialog, then clicks, types or closes it,
 * and ModalAnzeigen returns once the dialog is closed. Messages go through pfModalAngezeigt's
 * sibling hook pfMeldungUmleiten, which the fixtures either swallow or collect. The edit dialog's
 * storing runs against a throw-away SQLite office database, and its expectations change when
 * SQLite's ODBC driver is missing. The decision dialog's tests also check which grid rows are
 * bold, which values are cut with an ellipsis, and what the cut cells' tooltips and pixels show.
 */
#include "transfer/adressdialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "components/editgrid.h"
#include "datasources/defs.h"
#include "platform/ado/ado.h"
#include "platform/rtl.h"
#include "transfer/geobuero.h"
#include "transfer/tests/meldungen_qtapp.h"
#include "transfer/tests/officedb.h"
#include "platform/gui/qtext.h"

namespace fs = std::filesystem;

namespace {


// Builds a stored address with only the four fields the chooser tests filter on; every other field
// keeps its default.
std::unique_ptr<TGBAdresse> Adresse(const UString& id, const UString& anrede, const UString& nachname,
                                    const UString& ort) {
  auto a = std::make_unique<TGBAdresse>();
  a->ID = id;
  a->PAnrede = anrede;
  a->Nachname = nachname;
  a->Ort = ort;
  return a;
}

// The first column of each top-level row, in display order, so that the comparisons also check the
// order of the list.
std::vector<UString> IDs(const QTreeWidget* lv) {
  std::vector<UString> v;
  for (int i = 0; i < lv->topLevelItemCount(); ++i) v.push_back(FromQ(lv->topLevelItem(i)->text(0)));
  return v;
}

// The four addresses are chosen for edge cases: two towns that differ only in case and suffix
// ("Frankfurt am Main", "FRANKFURT (Oder)"), IDs 12 and 112 for an exact ID match, two Anreden
// containing "Herr", and umlauts in names.
class AdressdialogTest : public testing::Test {
 protected:
  void SetUp() override {
    liste_.push_back(Adresse(u"12", u"Herr", u"M\u00FCller", u"Frankfurt am Main"));
    liste_.push_back(Adresse(u"112", u"Frau", u"Schmidt", u"FRANKFURT (Oder)"));
    liste_.push_back(Adresse(u"3", u"Herrn und Frau", u"\u00D6zt\u00FCrk", u"Bonn"));
    liste_.push_back(Adresse(u"4", u"Firma", u"Meyer", u"Bonn"));
    // The chooser tests expect no messages worth checking, so they are discarded.
    pfMeldungUmleiten = [](TMeldungsart, const UString&) {};
  }
  MeldungenHooks hooks_;
  std::vector<std::unique_ptr<TGBAdresse>> liste_;
};

}  // namespace

// Showing the chooser with an address list displays no rows until a filter is set. The status line
// reports how many addresses exist, and the caller's selected ID is reset from "alt" to empty.
TEST_F(AdressdialogTest, ChooserFiltersByTwoFields) {
  UString selected = u"alt";
  TAdressauswahl form(nullptr, selected);
  form.obListGBAdressen = &liste_;
  form.FormShow();
  EXPECT_EQ(selected, u"");
  EXPECT_EQ(form.lvAdressen->topLevelItemCount(), 0);
  EXPECT_EQ(form.StatusText(), U8("4 Adressen in GEObüro vorhanden. Setzen Sie einen Filter zum Anzeigen!"));
  EXPECT_EQ(form.cbFeld1->currentIndex(), -1);
  // The second field box has 12 choices and the first starts with none chosen.
  EXPECT_EQ(form.cbFeld2->count(), 12);

  struct Fall {
    int feld1;  // item index, -1: none chosen
    const char* wert1;
    int feld2;
    const char* wert2;
    std::vector<UString> ids;
    UString status;
  };
  // With no field chosen the value is ignored and all four rows show. Ort and Anrede match by
  // substring in any case. ID matches only exactly, so "12" does not find 112. An empty value
  // matches everything. The status text uses the singular for one hit and its own text for none.
  const Fall faelle[] = {
      {-1, "egal", -1, "", {u"12", u"112", u"3", u"4"}, u"4 Adressen zur Auswahl"},
      {10, "FRANKF", -1, "x", {u"12", u"112"}, u"2 Adressen zur Auswahl"},      // Ort, any case
      {0, "12", -1, "", {u"12"}, u"1 Adresse zur Auswahl"},                     // ID exact, not 112
      {3, "herr", -1, "", {u"12", u"3"}, u"2 Adressen zur Auswahl"},            // Anrede
      {6, "\u00D6ZT", -1, "", {u"3"}, u"1 Adresse zur Auswahl"},                // umlaut lower-cased
      {10, "bonn", 4, "FIRMA", {u"4"}, u"1 Adresse zur Auswahl"},               // both; second "Anrede"
      {10, "bonn", 2, "Frau", {u"3"}, u"1 Adresse zur Auswahl"},                // first "Anrede" of list 2
      {10, "", 0, "", {u"12", u"112", u"3", u"4"}, u"4 Adressen zur Auswahl"},  // empty values
      {1, "x", -1, "", {}, u"Keine Adresse gefunden"},
  };
  // All cases reuse one form, so each case sets all four field boxes and values and leaves nothing
  // over from the previous filter.
  for (const Fall& f : faelle) {
    SCOPED_TRACE(std::string(f.wert1) + "/" + f.wert2);
    form.cbFeld1->setCurrentIndex(f.feld1);
    form.edWert1->setText(QString::fromUtf8(f.wert1));
    form.cbFeld2->setCurrentIndex(f.feld2);
    form.edWert2->setText(QString::fromUtf8(f.wert2));
    // Enter in the second value field applies both filters.
    SendKey(form.edWert2, Qt::Key_Return);  // Enter in a value applies the filter
    EXPECT_EQ(IDs(form.lvAdressen), f.ids);
    EXPECT_EQ(form.StatusText(), f.status);
  }
  // Called directly, the filter rejects a null address even with an empty value, a value the
  // address does not hold, and an unknown field name.
  EXPECT_FALSE(TAdressauswahl::AdresseFiltern(nullptr, u"Ort", u""));
  EXPECT_FALSE(TAdressauswahl::AdresseFiltern(liste_[0].get(), u"ort", u"bonn"));
  EXPECT_FALSE(TAdressauswahl::AdresseFiltern(liste_[0].get(), u"Postfach", u"x"));
}

// Checks the selected ID and modal result for no selection, a confirmed selection and a selection
// cancelled with Escape.
TEST_F(AdressdialogTest, ChooserReturnsChosenId) {
  struct Fall {
    int zeile;  // -1: none selected
    bool abbrechen;
    UString erwartet;
    int ergebnis;
    bool offen;  // the dialog is still open after the key or button
  };
  // without a selected row "Übernehmen" takes nothing: the dialog stays open until closed
  const Fall faelle[] = {{-1, false, u"", mrCancel, true}, {1, false, u"112", mrOk, false},
                         {1, true, u"", mrCancel, false}};
  // Each case builds a fresh dialog on the heap, since the dialog is closed inside the hook and
  // must still be inspected afterwards.
  for (const Fall& f : faelle) {
    UString selected = u"alt";
    // QPointer lets ASSERT_TRUE below detect whether closing the dialog deleted it; the test
    // deletes it itself at the end of the case.
    QPointer<TAdressauswahl> form = new TAdressauswahl(nullptr, selected);
    form->obListGBAdressen = &liste_;
    // Candidates added before showing are listed in the order added, so the list reads 112 then
    // 12; the null call adds nothing, as the two-row expectation in the hook shows.
    form->AdresseAnzeigen(liste_[1].get());  // candidates filled before showing
    form->AdresseAnzeigen(nullptr);
    form->AdresseAnzeigen(liste_[0].get());
    bool offen = false;
    pfModalAngezeigt = [&](QWidget* w) {
      auto* d = dynamic_cast<TAdressauswahl*>(w);
      EXPECT_EQ(IDs(d->lvAdressen), (std::vector<UString>{u"112", u"12"}));
      EXPECT_EQ(d->StatusText(), u"");
      // The case's row counts from 1, so row 1 selects the first listed item, which is 112.
      if (f.zeile >= 0) d->lvAdressen->setCurrentItem(d->lvAdressen->topLevelItem(f.zeile - 1));
      if (f.abbrechen)
        SendKey(d, Qt::Key_Escape);
      else
        d->Button1->click();
      // Without a selection the button leaves the dialog open; closing it here is needed, or
      // ModalAnzeigen would not return.
      offen = d->isVisible();
      if (offen) d->close();
    };
    ModalAnzeigen(form);
    ASSERT_TRUE(form);
    EXPECT_EQ(offen, f.offen);
    EXPECT_EQ(selected, f.erwartet);
    // Escape and an unconfirmed close both give mrCancel and an empty ID; only "Übernehmen" with a
    // row gives mrOk and the ID.
    EXPECT_EQ(form->ModalResult, f.ergebnis);
    delete form.data();
  }
}

// Without an address list, applying a filter leaves the list empty and sets no status text.
TEST_F(AdressdialogTest, ChooserWithoutAddressListShowsNothing) {
  UString selected;
  TAdressauswahl form(nullptr, selected);
  form.cbFeld1->setCurrentIndex(0);
  form.Button3Click();
  EXPECT_EQ(form.lvAdressen->topLevelItemCount(), 0);
  EXPECT_EQ(form.StatusText(), u"");
}

// ---- edit dialog ----

namespace {


// Messages are collected so a test can require that none were shown. The address's ID "-1" is the
// value that storing replaces by the new row's ID.
class EditGBAdresseTest : public testing::Test {
 protected:
  void SetUp() override {
    pfMeldungUmleiten = [this](TMeldungsart, const UString& s) { meldungen_.push_back(s); };
    adresse_.ID = u"-1";
    adresse_.Kurzname = u"MUE";
    adresse_.PAnrede = u"Herr";
    adresse_.Nachname = u"M\u00FCller";
    adresse_.Ort = u"Bonn";
    adresse_.GebName = u"Meier";
  }
  // The connection is closed before the directory holding its database file is removed.
  void TearDown() override {
    if (db_) db_->Close();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // An office database to store into; false when SQLite's driver is missing.
  bool Datenbank() {
    // An empty driver name means SQLite's ODBC driver is not installed; callers then skip or
    // expect no storing.
    if (SqliteDriver().empty()) return false;
    // The process ID and the test name make the directory unique per run and per test, and the
    // remove_all before creating it clears what a crashed earlier run left.
    dir_ = fs::temp_directory_path() / ("qvt-adressdialog-" + std::to_string(getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_ = std::make_unique<TADOConnection>();
    db_->SetConnectionString(SqliteConnectionString(dir_ / "office.sqlite"));
    db_->SetConnected(true);
    CreateOfficeTables(*db_);
    return true;
  }
  // The number of stored addresses, used to tell whether a save reached the database.
  int Zeilen() {
    TADOQuery q(db_.get());
    q.SQL = u"SELECT COUNT(*) FROM GBAdresse;";
    q.Open();
    return q.Fields(0).AsInteger();
  }

  MeldungenHooks hooks_;
  TGBAdresse adresse_;
  fs::path dir_;
  std::unique_ptr<TADOConnection> db_;
  std::vector<UString> meldungen_;
};

}  // namespace

// By default the dialog is in view mode: the grid is disabled and the save button hidden. It lists
// all 15 fields with no fixed row, labels in column 0 and values in column 1.
TEST_F(EditGBAdresseTest, ShowsAllRowsInViewMode) {
  TfrmEditGBAdresse form(nullptr, nullptr);
  form.obGBAdresse = &adresse_;
  form.FormShow();
  EXPECT_FALSE(form.egGBStammdaten->isEnabled());
  EXPECT_FALSE(form.btnSave->isVisibleTo(&form));
  ASSERT_EQ(form.egGBStammdaten->RowCount(), 15);
  EXPECT_EQ(form.egGBStammdaten->FixedRows(), 0);
  const std::pair<int, std::pair<UString, UString>> erwartet[] = {
      {0, {u"Kurzname", u"MUE"}},         {1, {u"Firma", u""}},       {2, {u"Anrede", u"Herr"}},
      {5, {u"Nachname", u"M\u00FCller"}}, {6, {u"Stra\u00DFe", u""}}, {9, {u"Ort", u"Bonn"}},
      {14, {u"Geburtsname", u"Meier"}},
  };
  for (const auto& [r, zelle] : erwartet) {
    EXPECT_EQ(form.egGBStammdaten->Cells(0, r), zelle.first) << r;
    EXPECT_EQ(form.egGBStammdaten->Cells(1, r), zelle.second) << r;
  }
  // Enter does not store in view mode; Escape closes without asking
  int fragen = 0;
  // Counts any modal dialog, so that a question shown on Escape would fail the test.
  pfModalAngezeigt = [&](QWidget*) { ++fragen; };
  SendKey(&form, Qt::Key_Return);
  EXPECT_EQ(form.ModalResult, mrNone);
  SendKey(&form, Qt::Key_Escape);
  EXPECT_EQ(fragen, 0);
  EXPECT_EQ(form.ModalResult, mrCancel);
}

// Runs once answering No and once answering Yes, with or without a database. Edit mode is set the
// way the view test shows it is off: grid enabled and save button shown.
TEST_F(EditGBAdresseTest, EditModeAsksBeforeClosingAndStoresOnYes) {
  const bool mitDB = Datenbank();
  for (bool ja : {false, true}) {
    SCOPED_TRACE(ja ? "Ja" : "Nein");
    TGBAdresse a;
    a.Nachname = u"Alt";
    QPointer<TfrmEditGBAdresse> form = new TfrmEditGBAdresse(nullptr, db_.get());
    form->obGBAdresse = &a;
    form->egGBStammdaten->setEnabled(true);
    form->btnSave->show();
    QString frage;
    // The hook is entered twice: first for the edit dialog itself, then, while that is open, for
    // the question shown on closing, which is answered and returns at once.
    pfModalAngezeigt = [&](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        frage = box->windowTitle() + u'|' + box->text();
        box->button(ja ? QMessageBox::Yes : QMessageBox::No)->click();
        return;
      }
      auto* f = dynamic_cast<TfrmEditGBAdresse*>(w);
      EXPECT_FALSE(f->oChanged);
      // typed into the cell of "Ort": the dialog's copy changes at once, the cache not yet
      TEditGrid* g = f->egGBStammdaten;
      g->setFocus();
      // Row 9 is Ort; typing into its cell editor must update the dialog's working copy from
      // Bearbeitung() at once, while the caller's address stays unchanged.
      g->FocusCell(1, 9, true);
      g->ShowEditor();
      if (g->InplaceEditor() != nullptr && g->EditorVisible()) {
        g->InplaceEditor()->selectAll();
        for (QChar c : QStringLiteral("Köln")) SendKey(g->InplaceEditor(), 0, QString(c));
        EXPECT_EQ(f->Bearbeitung()->Ort, U8("Köln"));
        EXPECT_EQ(a.Ort, u"");
        EXPECT_TRUE(f->oChanged);
      } else {
        ADD_FAILURE() << "no cell editor";
      }
      // SetCells alone reports no change, so the edit handler is called as the grid would call it
      // after an edit; it copies the text into the working copy's Nachname.
      g->SetCells(1, 5, u"Neu");  // as the grid reports a change of a cell
      f->egGBStammdatenSetEditText(1, 5, u"Neu");
      EXPECT_EQ(f->Bearbeitung()->Nachname, u"Neu");
      EXPECT_EQ(a.Nachname, u"Alt");
      // Closing with unsaved changes asks the question handled at the top of the hook.
      f->btnClose->click();
    };
    ModalAnzeigen(form);
    EXPECT_EQ(frage, QString::fromUtf8("Frage|Sie haben Änderungen an dem Datensatz vorgenommen. Die Änderungen "
                                       "wurde bisher noch nicht gespeichert. Sollen die Änderungen jetzt "
                                       "gespeichert werden?"));
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->isVisible());
    // the cache takes the change only when it was stored
    const bool gespeichert = ja && mitDB;
    EXPECT_EQ(form->ModalResult, gespeichert ? mrOk : mrCancel);
    EXPECT_EQ(a.Ort, gespeichert ? U8("Köln") : UString());
    EXPECT_EQ(a.Nachname, gespeichert ? UString(u"Neu") : UString(u"Alt"));
    if (mitDB) {
      // The fresh address starts with ID "-1"; a successful store writes the first row and takes
      // its ID 1.
      EXPECT_EQ(a.ID, ja ? u"1" : u"-1");
      EXPECT_EQ(Zeilen(), ja ? 1 : 0);
    }
    delete form.data();
  }
  // Neither answer, and no failed store without a database, may raise a message.
  EXPECT_TRUE(meldungen_.empty());
}

// In edit mode Enter stores the address as the save button would: result mrOk, new ID 1, one row
// in the table.
TEST_F(EditGBAdresseTest, SaveWithEnterInEditMode) {
  if (!Datenbank()) GTEST_SKIP() << "SQLite3 ODBC driver not installed";
  TfrmEditGBAdresse form(nullptr, db_.get());
  form.obGBAdresse = &adresse_;
  form.egGBStammdaten->setEnabled(true);
  form.btnSave->show();
  form.FormShow();
  SendKey(&form, Qt::Key_Return);
  EXPECT_EQ(form.ModalResult, mrOk);
  EXPECT_EQ(adresse_.ID, u"1");
  EXPECT_EQ(Zeilen(), 1);
}

// ---- decision dialog ----

namespace {

// A stored address and an entry with equal person and address values, so by default the decision
// dialog finds no difference; each test changes one side. Vorname2 differs but is not compared.
struct Entscheidungsfall {
  TGBAdresse gb;
  TEintrag eintrag;
  Entscheidungsfall() {
    gb.ID = u"9";
    gb.PAnrede = eintrag.Person->Anrede = u"Frau";
    gb.Vorname = eintrag.Person->Vorname = u"Anna";
    gb.Nachname = eintrag.Person->Nachname = u"Schmidt";
    gb.Vorname2 = u"anders";  // the second person is not compared
    gb.Strasse = eintrag.Adresse->Strasse = u"Hauptstr.";
    gb.Hausnr = eintrag.Adresse->Hausnummer = u"3";
    gb.PLZ = eintrag.Adresse->PLZ = u"53115";
    gb.Ort = eintrag.Adresse->Ort = u"Bonn";
  }
};

// Fills the decision dialog from the case and shows it (offscreen), so that its grid has its
// size.
void Zeigen(TfrmEntscheidung& form, Entscheidungsfall& f) {
  form.obGBAdresse = &f.gb;
  form.obAdresse = f.eintrag.Adresse.get();
  form.obPerson = f.eintrag.Person.get();
  // Fills the grid from the three pointers, so they must be set first.
  form.FuelleGBStammdaten();
  form.show();
  // Lets the shown window lay out, so the grid's geometry is final before the tests measure cells.
  QCoreApplication::processEvents();
}

}  // namespace

// Equal values return eAlt without showing the dialog. One difference shows it, and closing it
// with the window button returns eKeine.
TEST(Entscheidung, EqualAddressIsNotAskedOneDifferenceIs) {
  MeldungenHooks hooks;
  Entscheidungsfall f;
  int gezeigt = 0;
  std::vector<std::pair<UString, UString>> zeilen;
  pfModalAngezeigt = [&](QWidget* w) {
    ++gezeigt;
    auto* form = dynamic_cast<TfrmEntscheidung*>(w);
    for (int r = 0; r < form->egGBStammdaten->RowCount(); ++r)
      zeilen.emplace_back(form->egGBStammdaten->Cells(0, r) + u":" + form->egGBStammdaten->Cells(1, r),
                          form->egGBStammdaten->Cells(2, r));
    form->close();  // the window's close button: no decision
  };
  EXPECT_EQ(EntscheidungErfragen(nullptr, &f.gb, &f.eintrag), eAlt);
  EXPECT_EQ(gezeigt, 0);

  f.eintrag.Adresse->PLZ = u"53116";
  EXPECT_EQ(EntscheidungErfragen(nullptr, &f.gb, &f.eintrag), eKeine);
  EXPECT_EQ(gezeigt, 1);
  // The grid has a header row (empty label, "Alt", "Neu") and nine field rows, PLZ in row 8 and
  // Ort in row 9; the new column shows the entry's values even where they are equal.
  ASSERT_EQ(zeilen.size(), 10u);
  EXPECT_EQ(zeilen[0], std::make_pair(UString(u":Alt"), UString(u"Neu")));
  EXPECT_EQ(zeilen[1], std::make_pair(UString(u"Anrede:Frau"), UString(u"Frau")));
  EXPECT_EQ(zeilen[8], std::make_pair(UString(u"Postleitzahl:53115"), UString(u"53116")));
  EXPECT_EQ(zeilen[9], std::make_pair(UString(u"Ort:Bonn"), UString(u"Bonn")));

  f.eintrag.Adresse->PLZ = u"53115";
  // Comparison counts case, so a lower-case name alone makes the dialog appear.
  f.eintrag.Person->Nachname = u"schmidt";  // case counts
  EXPECT_EQ(EntscheidungErfragen(nullptr, &f.gb, &f.eintrag), eKeine);
  // no stored address: the old column stays empty and differs
  EXPECT_EQ(EntscheidungErfragen(nullptr, nullptr, &f.eintrag), eKeine);
  EXPECT_EQ(gezeigt, 3);
  // The rows collect over all three dialogs; the last one, without a stored address, shows an
  // empty old Ort beside the new one.
  EXPECT_EQ(zeilen.back(), std::make_pair(UString(u"Ort:"), UString(u"Bonn")));
}

// Asked again since the office changed the stored address after the user decided on it: a line
// above the table says so; asked the first time, there is none.
TEST(Entscheidung, AskedAgainTheDialogSaysWhy) {
  MeldungenHooks hooks;
  Entscheidungsfall f;
  f.eintrag.Adresse->Ort = u"Beuel";
  std::vector<QString> grund;
  pfModalAngezeigt = [&](QWidget* w) {
    auto* form = dynamic_cast<TfrmEntscheidung*>(w);
    grund.push_back(form->lblGrund->isVisibleTo(form) ? form->lblGrund->text() : QString());
    form->Button1->click();
  };
  EXPECT_EQ(EntscheidungErfragen(nullptr, &f.gb, &f.eintrag), eAlt);
  // The extra argument true marks a repeated question; only then is the reason label visible, and
  // the first call shows no reason.
  EXPECT_EQ(EntscheidungErfragen(nullptr, &f.gb, &f.eintrag, true), eAlt);
  ASSERT_EQ(grund.size(), 2u);
  EXPECT_TRUE(grund[0].isEmpty());
  EXPECT_EQ(grund[1], QString::fromUtf8("Die gespeicherte Adresse wurde in GEObüro geändert, nachdem Sie entschieden "
                                        "hatten; angezeigt sind die jetzt gespeicherten Werte. Bitte entscheiden Sie "
                                        "erneut."));
}

// Button 1 keeps the stored address and Button 2 takes the new one; with the remember box checked
// they give the "all" variants. Button 3 gives eNeueAdresse whether the box is checked or not.
TEST(Entscheidung, ButtonsAndRememberBox) {
  MeldungenHooks hooks;
  Entscheidungsfall f;
  // A differing town makes the dialog appear in every case.
  f.eintrag.Adresse->Ort = u"Beuel";
  struct Fall {
    int knopf;
    bool merken;
    TEntscheidung erwartet;
  };
  const Fall faelle[] = {{1, false, eAlt},    {1, true, eAlleAlt},      {2, false, eNeu},
                         {2, true, eAlleNeu}, {3, false, eNeueAdresse}, {3, true, eNeueAdresse}};
  for (const Fall& c : faelle) {
    SCOPED_TRACE(std::to_string(c.knopf) + (c.merken ? " merken" : ""));
    pfModalAngezeigt = [&](QWidget* w) {
      auto* form = dynamic_cast<TfrmEntscheidung*>(w);
      EXPECT_TRUE(form->egGBStammdaten->isEnabled());  // readable, but not to be edited
      EXPECT_FALSE(form->egGBStammdaten->Options[goEditing]);
      form->cbAll->setChecked(c.merken);
      (c.knopf == 1 ? form->Button1 : c.knopf == 2 ? form->Button2 : form->Button3)->click();
    };
    EXPECT_EQ(EntscheidungErfragen(nullptr, &f.gb, &f.eintrag), c.erwartet);
  }
}

// Checks that the decision table fits a small screen in full, is drawn enabled but cannot be
// edited, and scrolls by keys and by the mouse wheel once the window is too small.
TEST(Entscheidung, TableReadableReadOnlyAndScrolled) {
  MeldungenHooks hooks;
  Entscheidungsfall f;
  f.eintrag.Adresse->Ort = u"Beuel";
  TEntscheidung e = eKeine;
  TfrmEntscheidung form(nullptr, e);
  Zeigen(form, f);
  TEditGrid* g = form.egGBStammdaten;

  // every row in sight, on a 1366 x 768 screen
  EXPECT_LE(form.frameGeometry().width(), 1366);
  EXPECT_LE(form.frameGeometry().height(), 768);
  // The last row and the far right cell of the Ort row must lie inside the grid, so no value is
  // hidden at the default size.
  const QRect letzte = g->CellRect(2, g->RowCount() - 1);
  ASSERT_FALSE(letzte.isEmpty());
  EXPECT_LE(letzte.bottom(), g->height());
  EXPECT_LE(g->CellRect(2, 9).right(), g->width());

  // drawn as text, not as a disabled control; typing changes nothing
  EXPECT_TRUE(g->isEnabled());
  g->setFocus();
  g->FocusCell(2, 9, true);
  // A typed letter and Delete on a value cell leave it unchanged and open no editor, even though
  // the grid is enabled.
  SendKey(g, Qt::Key_X, QStringLiteral("x"));
  SendKey(g, Qt::Key_Delete);
  EXPECT_EQ(g->Cells(2, 9), u"Beuel");
  EXPECT_FALSE(g->EditorVisible());

  // a smaller window scrolls: keys and wheel move through the rows
  g->setMinimumSize(0, 0);
  form.setMinimumSize(0, 0);
  // The window shrinks by 114 pixels; the assertion after processing events checks that row 9 no
  // longer fits, so scrolling is really needed.
  form.resize(form.width(), form.height() - 6 * 19);
  QCoreApplication::processEvents();
  ASSERT_LT(g->height(), g->CellRect(2, 9).bottom());
  g->FocusCell(1, 1, true);
  // Focusing row 1 scrolls to the top, where the first scrolled row is 1.
  EXPECT_EQ(g->TopRow(), 1);
  // Eight steps down from row 1 reach row 9, which scrolls the grid.
  for (int i = 0; i < 8; ++i) SendKey(g, Qt::Key_Down);
  EXPECT_EQ(g->Row(), 9);
  EXPECT_GT(g->TopRow(), 1);
  const int unten = g->TopRow();
  for (int i = 0; i < 8; ++i) {
    // An angle delta of 120 is one wheel notch up; eight notches move the current row back to 1
    // and scroll back towards the top.
    QWheelEvent rad(QPointF(10, 30), g->mapToGlobal(QPointF(10, 30)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(g, &rad);
  }
  EXPECT_EQ(g->Row(), 1);
  EXPECT_LT(g->TopRow(), unten);
}

// ---- decision dialog: bold rows, cut values ----

namespace {

// A street name longer than a value column, used to force cutting.
const UString kLangeStrasse = U8("Oberer Mühlenweg hinter der alten Stadtmauer 12");

// The grid's current rendering, compared pixel by pixel below.
QImage Bild(TEditGrid* g) { return g->grab().toImage(); }

// The room of a cell's text: the grid leaves 2 pixels on each side.
int TextRaum(const TEditGrid* g, int ACol) { return g->ColWidths(ACol) - 4; }

}  // namespace

// Only rows whose values differ are bold, and the dialog and EntscheidungsZeilenFett agree on
// them. A trailing dot or a change of case counts as a difference. An empty town equals the stored
// "-". Without a stored address nothing is bold, and a missing person or address leaves its own
// rows unmarked.
TEST(Entscheidung, RowsThatDifferAreBold) {
  MeldungenHooks hooks;
  enum TFehlt { fNichts, fGB, fPerson, fAdresse };  // the side left nil
  struct Fall {
    const char* name;
    TFehlt fehlt;
    std::set<int> fett;  // grid rows (1..9)
    std::function<void(Entscheidungsfall&)> aendern;
  };
  const Fall faelle[] = {
      {"gleich", fNichts, {}, [](Entscheidungsfall&) {}},
      {"Punkt",
       fNichts,
       {6},
       [](Entscheidungsfall& f) {
         f.gb.Strasse = U8("Brunnenstraße");
         f.eintrag.Adresse->Strasse = U8("Brunnenstraße.");
       }},
      {"Gross und klein", fNichts, {5}, [](Entscheidungsfall& f) { f.eintrag.Person->Nachname = u"schmidt"; }},
      {"zwei Zeilen",
       fNichts,
       {3, 8},
       [](Entscheidungsfall& f) {
         f.eintrag.Person->Titel = u"Dr.";
         f.eintrag.Adresse->PLZ = u"53116";
       }},
      // an empty town is stored as '-': the stored address holds what writing would store
      {"wie gespeichert",
       fNichts,
       {},
       [](Entscheidungsfall& f) {
         f.gb.Ort = u"-";
         f.eintrag.Adresse->Ort = u"";
       }},
      {"ohne gespeicherte Adresse", fGB, {}, [](Entscheidungsfall& f) { f.eintrag.Person->Nachname = u"Meier"; }},
      // without a person rows 1..5 have no new side: nothing to mark there
      {"ohne Person", fPerson, {8}, [](Entscheidungsfall& f) { f.eintrag.Adresse->PLZ = u"53116"; }},
      {"ohne Adresse", fAdresse, {5}, [](Entscheidungsfall& f) { f.eintrag.Person->Nachname = u"Meier"; }},
  };
  for (const Fall& c : faelle) {
    SCOPED_TRACE(c.name);
    Entscheidungsfall f;
    c.aendern(f);
    TEntscheidung e = eKeine;
    TfrmEntscheidung form(nullptr, e);
    form.obGBAdresse = c.fehlt == fGB ? nullptr : &f.gb;
    form.obPerson = c.fehlt == fPerson ? nullptr : f.eintrag.Person.get();
    form.obAdresse = c.fehlt == fAdresse ? nullptr : f.eintrag.Adresse.get();
    form.FuelleGBStammdaten();
    // The flags cover grid rows 1 to 9, so flag r - 1 belongs to row r.
    const std::array<bool, 9> fett = EntscheidungsZeilenFett(form.obGBAdresse, form.obPerson, form.obAdresse);
    // Also checks the header row 0 and the row after the last, which must never be bold.
    for (int r = 0; r <= 10; ++r) {
      const bool erwartet = c.fett.count(r) > 0;
      if (r >= 1 && r <= 9) {
        EXPECT_EQ(fett[r - 1], erwartet) << r;
      }
      EXPECT_EQ(form.ZeileFett(r), erwartet) << r;
      EXPECT_EQ(form.ZellenFont(r).bold(), erwartet) << r;
    }
    // with both sides there, a bold row is what makes the dialog appear at all
    if (c.fehlt == fNichts) {
      // With both sides present the address counts as unchanged exactly when no row is bold.
      EXPECT_EQ(c.fett.empty(), AdresseUnveraendert(form.obGBAdresse, form.obPerson, form.obAdresse));
    }
  }
}

// ElidedText returns the text unchanged when it fits. Otherwise it returns a prefix of the text
// with "…" appended that fits the width, and an empty text stays empty.
TEST(Entscheidung, CutTextEndsInEllipsis) {
  QFont fett = QApplication::font();
  fett.setBold(true);
  const QFontMetrics fm(QApplication::font()), fmFett(fett);
  const QString lang = ToQ(kLangeStrasse);
  const int ganz = fm.horizontalAdvance(lang);
  struct Fall {
    int breite;
    bool gekuerzt;
  };
  // The full width itself still fits; one pixel less already cuts.
  const Fall faelle[] = {{ganz + 40, false}, {ganz, false}, {ganz - 1, true}, {ganz / 2, true}, {ganz / 8, true}};
  for (const Fall& c : faelle) {
    SCOPED_TRACE(c.breite);
    const QString t = TEditGrid::ElidedText(lang, fm, c.breite);
    if (!c.gekuerzt) {
      EXPECT_EQ(t, lang);
      continue;
    }
    // Even at an eighth of the width at least one character is kept before the ellipsis.
    ASSERT_GT(t.size(), 1);
    EXPECT_TRUE(t.endsWith(QChar(0x2026))) << t.toStdString();
    EXPECT_TRUE(lang.startsWith(t.chopped(1))) << t.toStdString();
    EXPECT_LE(fm.horizontalAdvance(t), c.breite);
  }
  EXPECT_EQ(TEditGrid::ElidedText(QString(), fm, 10), QString());
  // bold takes more room: what just fits in the normal font is cut in bold
  ASSERT_GT(fmFett.horizontalAdvance(lang), ganz);
  EXPECT_TRUE(TEditGrid::ElidedText(lang, fmFett, ganz).endsWith(QChar(0x2026)));
}

// The grid holds the whole value and cuts it only when drawing. Only a cut cell has a tooltip, and
// it holds the whole value.
TEST(Entscheidung, CutValueShowsWholeInItsTooltip) {
  MeldungenHooks hooks;
  Entscheidungsfall f;
  f.gb.Strasse = kLangeStrasse;
  f.eintrag.Adresse->Strasse = U8("Brunnenstraße.");
  TEntscheidung e = eKeine;
  TfrmEntscheidung form(nullptr, e);
  Zeigen(form, f);
  TEditGrid* g = form.egGBStammdaten;
  // the grid keeps the whole value: it is cut only when drawn
  EXPECT_EQ(g->Cells(1, 6), kLangeStrasse);
  // The stored and new streets differ, so the address check fails and row 6 is bold.
  EXPECT_FALSE(form.AdressCheck());

  // Only the cut old street has a tooltip. The short new street, the label column, the header row,
  // a short value in another row and cells outside the grid give none.
  const std::pair<TGridCoord, UString> faelle[] = {
      {{1, 6}, kLangeStrasse}, {{2, 6}, u""},  {{0, 6}, u""},  {{1, 0}, u""},
      {{2, 9}, u""},           {{-1, 6}, u""}, {{1, 10}, u""},
  };
  for (const auto& [zelle, tooltip] : faelle)
    EXPECT_EQ(form.ZellenTooltip(zelle.X, zelle.Y), tooltip) << zelle.X << "," << zelle.Y;

  // hovering a cell: a tooltip only over the cut value; elsewhere the event passes on
  auto zeigen = [g](int ACol, int ARow) {
    const QPoint pos = g->CellRect(ACol, ARow).center();
    QHelpEvent hilfe(QEvent::ToolTip, pos, g->mapToGlobal(pos));
    QCoreApplication::sendEvent(g, &hilfe);
    return hilfe.isAccepted();
  };
  // Over an uncut cell the tooltip event is not accepted, so it passes on and no tooltip appears.
  EXPECT_FALSE(zeigen(2, 6));
  EXPECT_FALSE(QToolTip::isVisible());
  EXPECT_TRUE(zeigen(1, 6));
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), ToQ(kLangeStrasse));
  QToolTip::hideText();

  // a value that fits in the normal font but not in bold: cut (and with a tooltip) only
  // in a differing row
  QFont fett = g->font();
  fett.setBold(true);
  const QFontMetrics fm(g->font(), g), fmFett(fett, g);
  QString passt = ToQ(kLangeStrasse);
  while (fm.horizontalAdvance(passt) > TextRaum(g, 1)) passt.chop(1);
  // Guards the premise of the loop below: in bold the same text must not fit.
  ASSERT_GT(fmFett.horizontalAdvance(passt), TextRaum(g, 1));
  for (bool anders : {false, true}) {
    SCOPED_TRACE(anders ? "anders" : "gleich");
    f.gb.Strasse = FromQ(passt);
    f.eintrag.Adresse->Strasse = anders ? UString(u"Brunnenstra\u00DFe") : f.gb.Strasse;
    form.FuelleGBStammdaten();
    // The same text is cut, and so has a tooltip, only when its row differs and is drawn bold.
    EXPECT_EQ(form.ZellenTooltip(1, 6), anders ? f.gb.Strasse : UString());
  }
}

// Compares the grid's drawing with its plain drawing, where the cell-font hook is removed and
// cutting is off, to show that bold and cutting change exactly the expected cells.
TEST(Entscheidung, DrawsBoldAndCutCells) {
  MeldungenHooks hooks;
  for (bool strasseAnders : {false, true}) {
    SCOPED_TRACE(strasseAnders ? "Strasse anders" : "Strasse gleich");
    Entscheidungsfall f;
    // The PLZ differs, so row 8 is bold, but its values are short and not cut.
    f.eintrag.Adresse->PLZ = u"53116";  // row 8 bold, its values short
    f.gb.Strasse = kLangeStrasse;       // row 6 cut
    f.eintrag.Adresse->Strasse = strasseAnders ? kLangeStrasse + u"." : kLangeStrasse;
    TEntscheidung e = eKeine;
    TfrmEntscheidung form(nullptr, e);
    Zeigen(form, f);
    TEditGrid* g = form.egGBStammdaten;

    // against the grid's plain drawing exactly the bold and the cut cells differ
    const QImage mit = Bild(g);
    const auto schrift = g->OnCellFont;
    g->OnCellFont = nullptr;
    g->ElideCells = false;
    const QImage ohne = Bild(g);
    g->OnCellFont = schrift;
    g->ElideCells = true;
    for (int r = 0; r < g->RowCount(); ++r)
      for (int c = 0; c < g->ColCount(); ++c) {
        const QRect zelle = g->CellRect(c, r);
        // Row 8 differs in every column through bold. Row 6's value columns differ through
        // cutting, and its label only when the streets differ and the row is bold.
        const bool anders = r == 8 || (r == 6 && (c > 0 || strasseAnders));
        EXPECT_EQ(mit.copy(zelle) != ohne.copy(zelle), anders) << c << "," << r;
      }

    // a cut value looks exactly as its shortened text: "…" in the grid's place, colour and
    // font, nothing of the cut text left
    const QFontMetrics fm(form.ZellenFont(6), g);
    for (int c = 1; c <= 2; ++c) {
      const QString kurz = TEditGrid::ElidedText(ToQ(g->Cells(c, 6)), fm, TextRaum(g, c));
      ASSERT_TRUE(kurz.endsWith(QChar(0x2026))) << c;
      // The shortened text fits and is drawn as it stands; the grid must then look exactly as when
      // it cut the long value itself.
      g->SetCells(c, 6, FromQ(kurz));
    }
    EXPECT_EQ(Bild(g), mit);
  }
}
