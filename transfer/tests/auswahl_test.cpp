/*
 * Tests the selection dialogs: database choice, NAS file choice, address types, the filtered
 * parcel list and the plain choice list. Where a dialog is shown modally, the test's
 * pfModalAngezeigt hook runs with the widget, reads its starting state and closes it by key or
 * button. Control then returns to the calling function, whose results and ini writes are checked.
 * Each test gets its own temp folder holding Benutzer.ini, and pfMeldungUmleiten collects messages
 * instead of showing them.
 */
#include "transfer/auswahl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <vector>

#include "datasources/defs.h"
#include "platform/inifile.h"
#include "platform/rtl.h"
#include "transfer/geobuero.h"
#include "transfer/optionen.h"
#include "transfer/tests/meldungen_qtapp.h"
#include "platform/gui/qtext.h"

namespace fs = std::filesystem;

namespace {


// Row texts in the order the widget shows them, so a test can see the sorting the dialog applied.
std::vector<UString> Zeilen(const QListWidget* lb) {
  std::vector<UString> v;
  for (int i = 0; i < lb->count(); ++i) v.push_back(FromQ(lb->item(i)->text()));
  return v;
}

// Column `spalte` of every row, and "x" for the checked rows in `haken`.
std::vector<UString> Zeilen(const QTreeWidget* lv, int spalte, std::vector<UString>* haken = nullptr) {
  std::vector<UString> v;
  for (int i = 0; i < lv->topLevelItemCount(); ++i) {
    v.push_back(FromQ(lv->topLevelItem(i)->text(spalte)));
    // One entry per row, kept in step with v; it always reads the check state of column 0,
    // whatever spalte is.
    if (haken) haken->push_back(lv->topLevelItem(i)->checkState(0) == Qt::Checked ? u"x" : u"");
  }
  return v;
}

class AuswahlTest : public testing::Test {
 protected:
  void SetUp() override {
    // The pid and test name keep parallel runs and different tests off each other's ini file;
    // remove_all first clears what a crashed earlier run left behind.
    dir_ = fs::temp_directory_path() / ("qvt-auswahl-" + std::to_string(getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ini_ = Utf8ToUString((dir_ / "Benutzer.ini").string());
    // The lambda captures this, so messages land in this fixture's meldungen_ for as long as the
    // test runs.
    pfMeldungUmleiten = [this](TMeldungsart, const UString& s) { meldungen_.push_back(s); };
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Reads through a fresh TMemIniFile, so only what reached the file counts; "<fehlt>" tells a
  // missing key apart from one written with an empty value.
  UString IniWert(const UString& key) const {
    TMemIniFile ini(ini_);
    return ini.ReadString(cOptionenSektion, key, u"<fehlt>");
  }

  MeldungenHooks hooks_;
  fs::path dir_;
  UString ini_;
  std::vector<UString> meldungen_;
};

}  // namespace

TEST_F(AuswahlTest, DatabaseChoicePreselectsAndRemembers) {
  TStringList udls;
  udls.Add(u"/udl/b.udl");
  udls.Add(u"/udl/C.udl");
  udls.Add(u"/udl/a.udl");
  struct Fall {
    UString sUDL;
    bool ok;
    UString vorgewaehlt, ergebnis;
    bool enter = false;  // Enter in the list box instead of "&OK"
  };
  // The expected list at the checks below puts "C.udl" after "b.udl", so the dialog sorts without
  // regard to case; with no usable remembered file it preselects the first entry, "a.udl".
  const Fall faelle[] = {
      {u"/udl/b.udl", true, u"/udl/b.udl", u"/udl/b.udl", true},  // the remembered file
      {u"", true, u"/udl/a.udl", u"/udl/a.udl"},                  // first in sorted order
      {u"/udl/weg.udl", true, u"/udl/a.udl", u"/udl/a.udl"},      // remembered but gone
      {u"/udl/C.udl", false, u"/udl/C.udl", u""},                 // cancelled
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(UStringToUtf8(f.sUDL) + (f.ok ? " OK" : " Abbruch"));
    // Each case starts without an ini file, so the IniWert and exists checks see only that case's
    // writes.
    fs::remove(UStringToUtf8(ini_));
    TOptionen optionen;
    optionen.sUDL = f.sUDL;
    std::vector<UString> liste;
    UString vorgewaehlt;
    bool okAnfangs = true;
    // The hook records the list, the preselection and the OK state before acting, because clicking
    // or pressing a key ends the modal loop.
    pfModalAngezeigt = [&](QWidget* w) {
      auto* form = dynamic_cast<TfrmAuswahlDB*>(w);
      ASSERT_NE(form, nullptr);
      liste = Zeilen(form->lbDB);
      const auto sel = form->lbDB->selectedItems();
      vorgewaehlt = sel.isEmpty() ? UString() : FromQ(sel.first()->text());
      okAnfangs = form->btnOK->isEnabled();
      if (f.enter)
        SendKey(form->lbDB, Qt::Key_Return);
      else
        (f.ok ? form->btnOK : form->BtnCancel)->click();
    };
    // A non-empty start value shows that DatenbankWaehlen overwrites it, with "" on cancel.
    UString datei = u"alt";
    DatenbankWaehlen(udls, nullptr, datei, optionen, ini_);
    EXPECT_EQ(liste, (std::vector<UString>{u"/udl/a.udl", u"/udl/b.udl", u"/udl/C.udl"}));
    EXPECT_EQ(vorgewaehlt, f.vorgewaehlt);
    EXPECT_TRUE(okAnfangs);
    EXPECT_EQ(datei, f.ergebnis);
    if (f.ok) {
      EXPECT_EQ(optionen.sUDL, f.ergebnis);
      EXPECT_EQ(IniWert(u"UDL"), f.ergebnis);
    } else {
      EXPECT_EQ(optionen.sUDL, f.sUDL);
      EXPECT_FALSE(fs::exists(UStringToUtf8(ini_)));
    }
  }
}

// With no UDL files OK starts disabled, so the click does nothing and the form stays open; only
// Escape closes it, and datei becomes "".
TEST_F(AuswahlTest, DatabaseChoiceEmptyListKeepsOkDisabled) {
  TStringList udls;
  TOptionen optionen;
  bool okAktiv = true;
  pfModalAngezeigt = [&](QWidget* w) {
    auto* form = dynamic_cast<TfrmAuswahlDB*>(w);
    okAktiv = form->btnOK->isEnabled();
    form->btnOK->click();  // nothing selected: stays open
    EXPECT_TRUE(form->isVisible());
    SendKey(form, Qt::Key_Escape);
  };
  UString datei = u"alt";
  DatenbankWaehlen(udls, nullptr, datei, optionen, ini_);
  EXPECT_FALSE(okAktiv);
  EXPECT_EQ(datei, u"");
}

TEST_F(AuswahlTest, NasFilesAddedRemovedAndReturned) {
  const fs::path nas = dir_ / "nas";
  fs::create_directories(nas);
  // Real files are needed because the file dialog only accepts names that exist in its folder.
  for (const char* n : {"b.xml", "a.nas", "c.zip"}) std::ofstream(nas / n) << "x";
  // The remembered NASVerzeichnis is where the file dialog must start; the check after the first
  // add confirms it.
  TMemIniFile vorher(ini_);
  vorher.WriteString(cOptionenSektion, u"NASVerzeichnis", Utf8ToUString(nas.string()));
  vorher.UpdateFile();

  int dateidialoge = 0;
  QString startordner;
  QStringList naechsteAuswahl;
  std::vector<UString> nachHinzufuegen;
  // The same hook serves both the nested QFileDialog and the NAS form, because the form's add
  // button opens the file dialog modally from inside the outer hook.
  pfModalAngezeigt = [&](QWidget* w) {
    if (auto* dlg = qobject_cast<QFileDialog*>(w)) {
      ++dateidialoge;
      startordner = dlg->directory().absolutePath();
      EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("NAS Datei auswählen"));
      QStringList namen;
      // Each name is quoted and the names are joined by spaces, the form QFileDialog takes for
      // several selected files.
      for (const QString& n : naechsteAuswahl) namen << QStringLiteral("\"%1\"").arg(n);
      dlg->selectFile(namen.join(u' '));
      static_cast<QDialog*>(dlg)->accept();
      return;
    }
    auto* form = dynamic_cast<TfrmAuswahlNAS*>(w);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->btnOK->isEnabled());
    EXPECT_FALSE(form->BtnEntfernen->isEnabled());
    EXPECT_FALSE(form->BtnAlleEntfernen->isEnabled());
    EXPECT_TRUE(form->BtnHinzufuegen->isEnabled());
    form->btnOK->click();  // no file: stays open
    EXPECT_TRUE(form->isVisible());

    naechsteAuswahl = {QStringLiteral("b.xml"), QStringLiteral("a.nas")};
    form->BtnHinzufuegen->click();
    EXPECT_EQ(startordner, QString::fromStdString(nas.string()));
    // Two adds give a.nas, b.xml, b.xml, c.zip: the list is sorted and the repeated b.xml is kept,
    // not merged.
    naechsteAuswahl = {QStringLiteral("b.xml"), QStringLiteral("c.zip")};
    form->BtnHinzufuegen->click();
    nachHinzufuegen = Zeilen(form->lbDateien);
    EXPECT_TRUE(form->btnOK->isEnabled());
    EXPECT_FALSE(form->BtnEntfernen->isEnabled());
    EXPECT_TRUE(form->BtnAlleEntfernen->isEnabled());

    // Row 3 of that sorted list is c.zip; giving the list a current row is what enables Entfernen.
    form->lbDateien->setCurrentRow(3);  // c.zip
    EXPECT_TRUE(form->BtnEntfernen->isEnabled());
    form->BtnEntfernen->click();
    EXPECT_FALSE(form->BtnEntfernen->isEnabled());
    form->btnOK->click();
  };
  TStringList dateien;
  // An entry already in the list stays first, and the chosen files are appended after it in list
  // order.
  dateien.Add(u"schon.xml");
  ASSERT_TRUE(NASDateienWaehlen(dateien, nullptr, ini_));
  EXPECT_EQ(dateidialoge, 2);
  const UString n = Utf8ToUString(nas.string()) + u"/";
  EXPECT_EQ(nachHinzufuegen, (std::vector<UString>{n + u"a.nas", n + u"b.xml", n + u"b.xml", n + u"c.zip"}));
  std::vector<UString> ergebnis;
  for (int i = 0; i < dateien.Count(); ++i) ergebnis.push_back(dateien[i]);
  EXPECT_EQ(ergebnis, (std::vector<UString>{u"schon.xml", n + u"a.nas", n + u"b.xml", n + u"b.xml"}));
  EXPECT_EQ(IniWert(u"NASVerzeichnis"), Utf8ToUString(nas.string()));
}

TEST_F(AuswahlTest, NasChoiceCancelledOrEmptied) {
  for (bool abbruch : {true, false}) {
    pfModalAngezeigt = [&](QWidget* w) {
      auto* form = dynamic_cast<TfrmAuswahlNAS*>(w);
      // Hook calls for any other widget are ignored.
      if (form == nullptr) return;
      form->lbDateien->addItem(QStringLiteral("/x/a.xml"));
      // addItem bypasses the form's own handlers, so the buttons are refreshed by hand before they
      // are tested.
      form->KnoepfeAktualisieren();
      if (abbruch) {
        SendKey(form, Qt::Key_Escape);
        return;
      }
      form->BtnAlleEntfernen->click();
      EXPECT_FALSE(form->btnOK->isEnabled());
      // Closing the window without OK counts as no choice, just as Escape does.
      form->close();
    };
    TStringList dateien;
    EXPECT_FALSE(NASDateienWaehlen(dateien, nullptr, ini_));
    EXPECT_EQ(dateien.Count(), 0);
  }
}

TEST_F(AuswahlTest, AddressTypesCheckedFromEntryAndWrittenBack) {
  const std::vector<TAdresstypen> typen = {
      {3, u"EIG", u"Eigent\u00FCmer"}, {5, u"ANT", u"Antragsteller"}, {7, u"NB", u"Nachbar"}, {37, u"X", u"Sonst"}};
  TOptionen optionen;
  TEintrag eintrag;
  // Ids are joined by "|"; "3|7" ticks the rows EIG and NB, found through the hidden id column 2.
  eintrag.AdresstypID = u"3|7";

  TfrmAdressauswahl form(nullptr, typen, optionen, ini_);
  form.obEintrag = &eintrag;
  form.FormShow();
  std::vector<UString> haken;
  EXPECT_EQ(Zeilen(form.ListView1, 0, &haken), (std::vector<UString>{u"EIG", u"ANT", u"NB", u"X"}));
  EXPECT_EQ(haken, (std::vector<UString>{u"x", u"", u"x", u""}));
  EXPECT_EQ(Zeilen(form.ListView1, 2), (std::vector<UString>{u"3", u"5", u"7", u"37"}));
  EXPECT_TRUE(form.ListView1->isColumnHidden(2));

  // double click toggles; OK joins the checked ids in view order
  form.ListView1->setCurrentItem(form.ListView1->topLevelItem(3));
  // Double-clicking row 3 ticks X (37) and row 0 unticks EIG (3), so OK joins the ids in view
  // order: "7|37".
  form.ListView1DblClick();
  form.ListView1->setCurrentItem(form.ListView1->topLevelItem(0));
  form.ListView1DblClick();
  form.btnOKClick();
  EXPECT_EQ(form.ModalResult, mrOk);
  EXPECT_EQ(eintrag.AdresstypID, u"7|37");
  EXPECT_EQ(optionen.sStandardAdresstypID, u"5");
  // With the standard box unchecked, OK writes nothing to the ini file.
  EXPECT_FALSE(fs::exists(UStringToUtf8(ini_)));

  // none checked and remembered as standard
  form.ModalResult = mrNone;
  form.FormShow();
  for (int i = 0; i < form.ListView1->topLevelItemCount(); ++i)
    form.ListView1->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
  form.cbAlsStandardFestlegen->setChecked(true);
  SendKey(&form, Qt::Key_Return);
  EXPECT_EQ(form.ModalResult, mrOk);
  EXPECT_EQ(eintrag.AdresstypID, u"");
  EXPECT_EQ(optionen.sStandardAdresstypID, u"");
  // The key is written with an empty value; a missing key would read "<fehlt>".
  EXPECT_EQ(IniWert(u"StandardAdresstypID"), u"");
}

TEST_F(AuswahlTest, ParcelListFilterAndChoice) {
  TFormFlurstuecksliste form(nullptr);
  form.ItemAdd(u"Flur 2 12/3", u"Bestand", u"DENW000000000003");
  form.ItemAdd(u"Flur 1 7", u"untergehend", u"DENW000000000001");
  form.ItemAdd(u"Flur 1 10", u"zuk\u00FCnftig", u"DENW000000000002");
  form.ItemAdd(u"Flur 1 8", u"untergehend", u"DENW000000000004");
  // GetItem looks up the label exactly; the lower-case label finds nothing.
  ASSERT_NE(form.GetItem(u"Flur 1 7"), nullptr);
  EXPECT_EQ(form.GetItem(u"Flur 1 7")->FGMLID, u"DENW000000000001");
  EXPECT_EQ(form.GetItem(u"flur 1 7"), nullptr);
  EXPECT_EQ(form.obFlurstuecksliste, nullptr);

  // The filter also matches the status column, and as the next checks show it compares
  // case-sensitively.
  form.edFilter->setText(QStringLiteral("untergehend"));
  EXPECT_EQ(Zeilen(form.ListView1, 0), (std::vector<UString>{u"Flur 1 7", u"Flur 1 8"}));
  form.AlleAktivieren1Click();
  form.edFilter->setText(QStringLiteral("Untergehend"));  // case counts
  EXPECT_EQ(form.ListView1->topLevelItemCount(), 0);
  form.edFilter->setText(QStringLiteral("Flur 1"));  // the label
  // Rows sort as text, so "Flur 1 10" comes before "Flur 1 7".
  EXPECT_EQ(Zeilen(form.ListView1, 0), (std::vector<UString>{u"Flur 1 10", u"Flur 1 7", u"Flur 1 8"}));
  form.edFilter->clear();
  std::vector<UString> haken;
  EXPECT_EQ(Zeilen(form.ListView1, 0, &haken),
            (std::vector<UString>{u"Flur 1 10", u"Flur 1 7", u"Flur 1 8", u"Flur 2 12/3"}));
  // the ticks given under the filter stay with their parcels
  EXPECT_EQ(haken, (std::vector<UString>{u"", u"x", u"x", u""}));
  // After the filter is cleared, row 1 is "Flur 1 7"; its untick must survive the next filter
  // change.
  form.ListView1->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  form.edFilter->setText(QStringLiteral("Flur 1 7"));
  haken.clear();
  EXPECT_EQ(Zeilen(form.ListView1, 0, &haken), (std::vector<UString>{u"Flur 1 7"}));
  EXPECT_EQ(haken, (std::vector<UString>{u""}));
  form.edFilter->clear();
  // Unclickable headers keep the user from re-sorting the rows.
  EXPECT_FALSE(form.ListView1->header()->sectionsClickable());

  // All four rows get ticked and the double click unticks "Flur 1 7", so OK lists the ids of Flur
  // 1 10, Flur 1 8 and Flur 2 12/3 in view order, each ended by CRLF.
  form.AlleAktivieren1Click();
  form.ListView1->setCurrentItem(form.ListView1->topLevelItem(1));
  form.ListView1DblClick();
  form.btnOKClick();
  EXPECT_EQ(form.ModalResult, mrOk);
  ASSERT_NE(form.obFlurstuecksliste, nullptr);
  EXPECT_EQ(form.obFlurstuecksliste->GetText(),
            UString(u"DENW000000000002\r\nDENW000000000004\r\nDENW000000000003\r\n"));
}

// OK takes every ticked parcel, also one the filter hides at that moment.
TEST_F(AuswahlTest, ParcelListOkTakesTicksHiddenByTheFilter) {
  TFormFlurstuecksliste form(nullptr);
  form.ItemAdd(u"Flur 1 7", u"Bestand", u"DENW000000000001");
  form.ItemAdd(u"Flur 1 8", u"untergehend", u"DENW000000000002");
  form.ItemAdd(u"Flur 2 3", u"Bestand", u"DENW000000000003");
  form.ListeAnzeigen(u"");
  form.ListView1->topLevelItem(0)->setCheckState(0, Qt::Checked);  // Flur 1 7
  form.ListView1->topLevelItem(2)->setCheckState(0, Qt::Checked);  // Flur 2 3
  form.edFilter->setText(QStringLiteral("untergehend"));
  ASSERT_EQ(form.ListView1->topLevelItemCount(), 1);
  // Only the one visible row is ticked here; the output lists it first, then the ticked rows the
  // filter hides.
  form.AlleAktivieren1Click();
  form.btnOKClick();
  ASSERT_NE(form.obFlurstuecksliste, nullptr);
  EXPECT_EQ(form.obFlurstuecksliste->GetText(),
            UString(u"DENW000000000002\r\nDENW000000000001\r\nDENW000000000003\r\n"));
}

TEST_F(AuswahlTest, ChoiceListSizedToRowsAndOkNeedsSelection) {
  for (bool ok : {true, false}) {
    // The form is created on the heap and deleted at the end of each pass; its current item is
    // read after ModalAnzeigen returns.
    auto* form = new TfrmAuswahlliste(nullptr);
    for (const char16_t* s : {u"<leer>", u"Herr", u"Frau", u"Firma"})
      new QTreeWidgetItem(form->ListView1, QStringList{ToQ(s)});
    int hoehe = 0;
    bool okAnfangs = true;
    pfModalAngezeigt = [&](QWidget* w) {
      auto* f = dynamic_cast<TfrmAuswahlliste*>(w);
      hoehe = f->ListView1->height();
      okAnfangs = f->btnOK->isEnabled();
      SendKey(f, Qt::Key_Return);  // nothing selected: nothing happens
      EXPECT_TRUE(f->isVisible());
      f->ListView1->setCurrentItem(f->ListView1->topLevelItem(2));
      SendKey(f, ok ? Qt::Key_Return : Qt::Key_Escape);
    };
    ModalAnzeigen(form);
    // The list is sized to its four rows: 98 pixels.
    EXPECT_EQ(hoehe, 98);
    EXPECT_FALSE(okAnfangs);
    EXPECT_EQ(form->ModalResult, ok ? mrOk : mrCancel);
    // The current row set in the hook remains after OK and after Escape alike.
    EXPECT_EQ(FromQ(form->ListView1->currentItem()->text(0)), u"Frau");
    delete form;
  }
}
