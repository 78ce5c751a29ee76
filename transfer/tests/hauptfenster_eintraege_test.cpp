// The entry grids, the list operations and the write action of the main window, on the
// embedded office database with a simulated CAD.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>

#include "base/qvtnumbers.h"
#include "components/editgrid.h"
#include "components/progressstatusbar.h"
#include "datasources/defs.h"
#include "platform/ado/ado.h"
#include "datasources/cad/teraxsimulation.h"
#include "platform/rtl.h"
#include "transfer/auswahl.h"
#include "transfer/hauptfenster.h"
#include "transfer/namensabgleich.h"
#include "transfer/tests/hauptfenster_fixture.h"
#include "transfer/tests/meldungen_qtapp.h"
#include "transfer/tests/officedb.h"

namespace fs = std::filesystem;

namespace {

class Eintraege : public THauptfensterTest {
 protected:
  void SetUp() override {
    if (SqliteDriver().empty()) GTEST_SKIP() << "SQLite3 ODBC driver not installed";
    UmgebungAnlegen("qvteintraege");
    cad = TTERAXSimulation::Create();
    cad->InformationSetzen(u"BUNDESLAND", u"NI");
    cad->ROTRegistrieren(u"!TERAX:7");
    Starten({u"/ROTID:!TERAX:7"});
    ASSERT_TRUE(frm->isVisible());
    ASSERT_TRUE(frm->obGeobuero && frm->obGeobuero->oEingebettet);
  }
  TEintrag* Eintrag(const UString& nummer, const UString& personID, const UString& vorname, const UString& nachname,
                    const UString& adressID = u"A1") {
    auto* e = new TEintrag();
    e->Checked = true;
    e->AdresstypID = u"5";
    e->Flurstuecksnummer = nummer;
    e->FlurstueckID = u"DENI" + nummer;
    e->AdressID = adressID;
    e->Adresse->ID = adressID;
    e->Person->ID = personID;
    e->Person->Anrede = u"Herr";
    e->Person->Vorname = vorname;
    e->Person->Nachname = nachname;
    e->Adresse->PLZ = u"30159";
    e->Adresse->Ort = u"Hannover";
    e->Adresse->Strasse = u"Hauptstr.";
    e->Adresse->Hausnummer = u"1";
    e->Flurstuecksdaten->Gemarkung = u"031234";
    e->Flurstuecksdaten->Flur = u"1";
    e->Flurstuecksdaten->Flurstueck = nummer;
    frm->obListEintraege->Add(e);
    return e;
  }
  void Anzeigen() {
    frm->optionen->iSortierung = 2;
    frm->AuftragAnzeigen();
  }
  QTreeWidgetItem* Zeile(int i) { return frm->ListView1->topLevelItem(i); }
  void Waehlen(int i) {
    frm->ListView1->clearSelection();
    frm->ListView1->setCurrentItem(Zeile(i));
    Zeile(i)->setSelected(true);
  }
  UString Wert(const UString& sql) {
    TADOQuery q(frm->obGeobuero->ADOConnection.get());
    q.SQL = sql;
    q.Open();
    return q.Eof() ? UString(u"<none>") : q.Fields(0).AsString();
  }
};

// Types the text key by key as the cell editor does: each key appended, then checked.
UString Tippen(TDatumBasisValidator& v, const UString& tasten, bool& oGueltig) {
  UString s;
  oGueltig = true;
  for (char16_t c : tasten) {
    UString neu = s + c;
    int pos = static_cast<int>(neu.size());
    if (!v.IsValidChange(nullptr, neu, pos)) {
      oGueltig = false;
      return s;
    }
    s = neu;
  }
  return s;
}

}  // namespace

TEST(DatumBasisValidator, TypingAndLeaving) {
  TDatumBasisValidator v;
  struct Fall {
    const char16_t* tasten;
    const char16_t* erwartet;
    bool gueltig;
  };
  const UString heute = FormatDateTime(u"dd.mm.yyyy", Date(), ProgrammFormatSettings());
  for (const Fall& f :
       {Fall{u"24121990", u"24.12.1990", true}, Fall{u"1990", u"1990", true}, Fall{u"24,12,1990", u"24.12.1990", true},
        Fall{u"241219901", u"24.12.19901", true}, Fall{u"24..", u"24.", false}, Fall{u".", u"", false},
        Fall{u"12a", u"12", false}, Fall{u"1.2.3.", u"1.2.3", false}}) {
    bool gueltig = false;
    EXPECT_EQ(Tippen(v, f.tasten, gueltig), f.erwartet) << UStringToUtf8(f.tasten);
    EXPECT_EQ(gueltig, f.gueltig) << UStringToUtf8(f.tasten);
  }
  // "*" anywhere: today
  UString s = u"12*";
  int pos = 3;
  EXPECT_TRUE(v.IsValidChange(nullptr, s, pos));
  EXPECT_EQ(s, heute);
  EXPECT_EQ(pos, 10);

  std::vector<UString> meldungen;
  pfMeldungUmleiten = [&](TMeldungsart, const UString& m) { meldungen.push_back(m); };
  for (const auto& [ein, aus, ergebnis] :
       std::vector<std::tuple<UString, UString, TValidErrorProcess>>{{u"1990", u"01.01.1990", errSetText},
                                                                     {u"24.12.1990", u"24.12.1990", errSetText},
                                                                     {u"", u"", errSetText},
                                                                     {u"31.02.1990", u"31.02.1990", errKeepFocus}}) {
    UString t = ein;
    EXPECT_EQ(v.IsValid(nullptr, t), ergebnis) << UStringToUtf8(ein);
    EXPECT_EQ(t, aus);
  }
  pfMeldungUmleiten = nullptr;
  EXPECT_EQ(meldungen, std::vector<UString>{u"Das eingegebene Datum ist nicht korrekt."});
}

TEST_F(Eintraege, GridsShowTheEntryAndEditsReachTheEntriesThatShareIt) {
  TEintrag* a = Eintrag(u"1", u"P1", u"Hans", u"Meier", u"A1");
  TEintrag* b = Eintrag(u"2", u"P1", u"Hans", u"Meier", u"A1");
  TEintrag* c = Eintrag(u"3", u"P1", u"Hans", u"Meier", u"A2");  // the same person elsewhere
  TEintrag* d = Eintrag(u"4", u"P2", u"Eva", u"Schulz", u"A1");
  a->Kontaktdaten->Telefon->Add(u"0511 1");
  Anzeigen();
  Waehlen(0);
  EXPECT_EQ(frm->egAuftragsdaten->ColCount(), 14);
  EXPECT_EQ(frm->egPersonendaten->Cells(5, 0), u"Nachname");
  EXPECT_EQ(frm->egPersonendaten->Cells(5, 1), u"Meier");
  EXPECT_EQ(frm->egAuftragsdaten->Cells(4, 1), u"1");
  EXPECT_EQ(frm->egKontaktdaten->Cells(1, 1), u"0511 1");
  EXPECT_EQ(frm->edAdresstyp->text(), QStringLiteral("EI"));
  // the second person has no firm, birth name, birth date or occupation
  ASSERT_TRUE(frm->egPersonendaten->OnSelectCell);
  EXPECT_FALSE(frm->egPersonendaten->OnSelectCell(2, 2));
  EXPECT_TRUE(frm->egPersonendaten->OnSelectCell(4, 2));
  for (int col = 1; col < frm->egAuftragsdaten->ColCount(); ++col) EXPECT_GE(frm->egAuftragsdaten->ColWidths(col), 60);

  // the surname of a person with three parcels: three rows renamed
  frm->egPersonendaten->SetCells(5, 1, u"Meyer");
  frm->egPersonendatenLeaveEditField(nullptr, 5, 1);
  EXPECT_EQ(b->Person->Nachname, u"Meyer");
  EXPECT_EQ(c->Person->Nachname, u"Meyer");
  EXPECT_EQ(Spalte(2), (std::vector<UString>{u"Meyer, Hans", u"Meyer, Hans", u"Meyer, Hans", u"Schulz, Eva"}));

  // the street of one address object: not the same person at another address
  frm->egAdressdaten->SetCells(3, 1, u"Neue Str.");
  frm->egAdressdatenLeaveEditField(nullptr, 3, 1);
  EXPECT_EQ(b->Adresse->Strasse, u"Neue Str.");
  EXPECT_EQ(d->Adresse->Strasse, u"Neue Str.");
  EXPECT_EQ(c->Adresse->Strasse, u"Hauptstr.");

  // a contact column compacted upwards
  frm->egKontaktdaten->SetRowCount(4);
  frm->egKontaktdaten->SetCells(2, 1, u"A");
  frm->egKontaktdaten->SetCells(2, 2, u"");
  frm->egKontaktdaten->SetCells(2, 3, u"B");
  frm->egKontaktdatenLeaveEditField(nullptr, 2, 3);
  EXPECT_EQ(a->Kontaktdaten->Handy->GetCommaText(), u"A,B");
  EXPECT_EQ(frm->egKontaktdaten->Cells(2, 2), u"B");
  EXPECT_EQ(frm->egKontaktdaten->Cells(2, 3), u"");

  // the parcel number: rows of the same parcel show it, the entry's own number stays
  frm->egAuftragsdaten->SetCells(4, 1, u"1/2");
  frm->egAuftragsdatenLeaveEditField(nullptr, 4, 1);
  EXPECT_EQ(a->Flurstuecksdaten->Flurstueck, u"1/2");
  EXPECT_EQ(Zeile(0)->text(1), QStringLiteral("1/2"));
  EXPECT_EQ(a->Flurstuecksnummer, u"1");
}

TEST_F(Eintraege, ChoiceListsGiveTheChosenText) {
  bool ok = false;
  antwort = [](QWidget* w) {
    auto* f = dynamic_cast<TfrmAuswahlliste*>(w);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ListView1->currentItem()->text(0), QStringLiteral("Frau"));  // the current text preselected
    f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
    f->btnOK->click();
  };
  EXPECT_EQ(frm->AnredeWaehlen(u"Frau", ok), u"");  // "<leer>" empties
  EXPECT_TRUE(ok);
  antwort = [](QWidget* w) { w->close(); };
  EXPECT_EQ(frm->AnredeWaehlen(u"Herr", ok), u"Herr");
  EXPECT_FALSE(ok);
  antwort = [](QWidget* w) {
    auto* f = dynamic_cast<TfrmAuswahlliste*>(w);
    ASSERT_EQ(f->ListView1->topLevelItemCount(), 4);  // "<leer>" and the three types of the database
    EXPECT_EQ(f->ListView1->currentItem()->text(1), QStringLiteral("<leer>"));
    f->ListView1->setCurrentItem(f->ListView1->topLevelItem(3));
    f->btnOK->click();
  };
  EXPECT_EQ(frm->FlurstuecksinfotypWaehlen(u"unbekannt", ok), U8("betroffenes Flurstück"));
}

TEST_F(Eintraege, JoinSplitSwapAndRemove) {
  TEintrag* a = Eintrag(u"7", u"P1", u"Hans", u"Meier");
  Eintrag(u"7", u"P2", u"Eva", u"Meier");
  Eintrag(u"8", u"P3", u"Otto", u"Huber");
  Anzeigen();
  // join: the menu item needs two new rows of one parcel
  Waehlen(0);
  Zeile(1)->setSelected(true);
  frm->PopupMenu1Popup();
  EXPECT_TRUE(frm->PersonenalsEheleutemarkieren1->isEnabled());
  EXPECT_FALSE(frm->Personentrennen1->isEnabled());
  frm->PersonenalsEheleutemarkieren1Click();
  ASSERT_EQ(frm->ListView1->topLevelItemCount(), 2);
  EXPECT_EQ(frm->obListEintraege->Count(), 2);
  EXPECT_EQ(Zeile(0)->text(2), QStringLiteral("Meier, Hans und Eva"));
  EXPECT_EQ(a->Person2->ID, u"P2");

  // rows of different parcels are not joined (column 1 decides, not the name)
  Waehlen(0);
  Zeile(1)->setSelected(true);
  frm->PersonenalsEheleutemarkieren1Click();
  EXPECT_EQ(frm->ListView1->topLevelItemCount(), 2);

  // swapping twice restores the entry
  Waehlen(0);
  frm->btPersonentauschenClick();
  EXPECT_EQ(a->Person->Vorname, u"Eva");
  EXPECT_EQ(frm->egPersonendaten->Cells(4, 1), u"Eva");
  frm->btPersonentauschenClick();
  EXPECT_EQ(a->Person->Vorname, u"Hans");
  EXPECT_EQ(a->Person->ID, u"P1");

  // split: a new row above with the second person, the old numbers and ids
  frm->PopupMenu1Popup();
  EXPECT_TRUE(frm->Personentrennen1->isEnabled());
  frm->Personentrennen1Click();
  ASSERT_EQ(frm->ListView1->topLevelItemCount(), 3);
  EXPECT_EQ(Spalte(2), (std::vector<UString>{u"Meier, Eva", u"Meier, Hans", u"Huber, Otto"}));
  EXPECT_EQ(Spalte(1), (std::vector<UString>{u"7", u"7", u"8"}));
  EXPECT_EQ(Spalte(3)[0], u"DENI7");
  EXPECT_EQ(Spalte(5)[0], u"A1");
  EXPECT_TRUE(a->Person2->ID.empty());
  EXPECT_EQ(frm->AktuellerEintrag()->Person->ID, u"P2");

  // checks and removing
  auto angehakt = [&] {
    std::vector<bool> v;
    for (int i = 0; i < frm->obListEintraege->Count(); ++i)
      v.push_back(static_cast<TEintrag*>(frm->obListEintraege->Items(i))->Checked);
    return v;
  };
  frm->AlleDeaktivieren1Click();
  EXPECT_FALSE(frm->btnWriteToDB->isEnabled());
  EXPECT_EQ(angehakt(), std::vector<bool>(3, false));
  frm->AlleAktivieren1Click();
  EXPECT_TRUE(frm->btnWriteToDB->isEnabled());
  EXPECT_EQ(angehakt(), std::vector<bool>(3, true));
  // written: each of the three persons (the split one too) has an address in the job
  frm->optionen->oFlurstuecksdaten = false;
  frm->btnWriteToDB->click();
  for (const UString& m : meldungen) ADD_FAILURE() << UStringToUtf8(m);
  EXPECT_TRUE(dialoge.empty());
  EXPECT_EQ(Zeilen(u"SELECT a.Vorname, a.Nachname, aa.[#Auftrag], aa.[#Adresstyp] FROM GBAdresse a "
                   u"JOIN GBAuftragAdresse aa ON aa.[#Adresse] = a.ID ORDER BY a.ID"),
            (std::vector<std::string>{"Eva | Meier | 1 | 5", "Hans | Meier | 1 | 5", "Otto | Huber | 1 | 5"}));
  EXPECT_FALSE(frm->btnWriteToDB->isEnabled());
  Waehlen(2);
  frm->btEntfernenClick();
  EXPECT_EQ(frm->obListEintraege->Count(), 2);
  Waehlen(0);
  frm->btAlleEntfernenClick();
  EXPECT_EQ(frm->ListView1->topLevelItemCount(), 0);
  EXPECT_EQ(frm->obListEintraege->Count(), 0);
  EXPECT_EQ(frm->egPersonendaten->Cells(5, 1), u"");
  EXPECT_FALSE(frm->btnWriteToDB->isEnabled());
}

TEST_F(Eintraege, WriteThreeEntriesOfWhichTheDatabaseRefusesOne) {
  // the database refuses one address
  frm->obGeobuero->ADOConnection->Execute(
      u"CREATE TRIGGER nein BEFORE INSERT ON GBAdresse WHEN NEW.Nachname = 'Fehler' "
      u"BEGIN SELECT RAISE(ABORT, 'abgelehnt'); END;");
  Eintrag(u"1", u"P1", u"Hans", u"Meier");
  Eintrag(u"2", u"P2", u"Max", u"Fehler", u"A2");
  TEintrag* c = Eintrag(u"3", u"P3", u"Eva", u"Schulz", u"A3");
  c->Kontaktdaten->Telefon->Add(u"0511 / 12 34");
  frm->optionen->oFlurstuecksdaten = false;  // parcel rows have tests of their own
  Anzeigen();
  EXPECT_EQ(Spalte(0), (std::vector<UString>(3, u"")));
  EXPECT_EQ(TfrmMain::ZeilenBild(Zeile(1)), ciBildNeu);
  // the status bar's progress when the database refuses the second row (the first row's
  // reading of the addresses had ended a progress of its own)
  std::vector<std::string> fortschritt;
  pfMeldungUmleiten = [&](TMeldungsart, const UString& s) {
    meldungen.push_back(s);
    const TProgressStatusbar* sb = frm->ProgressStatusbar1;
    fortschritt.push_back(UStringToUtf8(sb->Text()) + " | " + std::to_string(sb->HasProgressBar ? sb->ProgressPosition() : -1));
  };
  frm->btnWriteToDBClick();
  EXPECT_EQ(fortschritt, std::vector<std::string>{"Schreibe Daten nach GEOb\xC3\xBCro... 2 von 3 | 1"});
  EXPECT_EQ(UStringToUtf8(frm->ProgressStatusbar1->Text()),
            "Von 3 Eintr\xC3\xA4gen: 2 als neue Adresse angelegt, 0 vorhandener Adresse zugeordnet, "
            "1 \xC3\xBC" "bergangen (1 von der Datenbank abgelehnt). Flurst\xC3\xBC" "ckszeilen: 0 eingef\xC3\xBCgt, 0 schon vorhanden.");
  EXPECT_FALSE(frm->ProgressStatusbar1->HasProgressBar);
  ASSERT_EQ(meldungen.size(), 1u);
  EXPECT_EQ(meldungen[0].rfind(u"Fehler beim Schreiben in die Tabelle GBAdresse.", 0), 0u);
  EXPECT_NE(meldungen[0].find(u"abgelehnt"), UString::npos);
  // the refused row stays checked and new, the others are written
  EXPECT_EQ(Zeile(0)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(Zeile(1)->checkState(0), Qt::Checked);
  EXPECT_EQ(Zeile(2)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(TfrmMain::ZeilenBild(Zeile(0)), ciBildVorhanden);
  EXPECT_EQ(TfrmMain::ZeilenBild(Zeile(1)), ciBildNeu);
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;"), u"2");
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAuftragAdresse WHERE [#Adresstyp]=5;"), u"2");
  EXPECT_EQ(Wert(u"SELECT [_Wert] FROM GBAdresseKommunikation;"), u"05111234");
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresseWortIndex WHERE Wort='schulz';"), u"1");
  EXPECT_EQ(c->GEObueroAdressID, Wert(u"SELECT ID FROM GBAdresse WHERE Nachname='Schulz';"));
  EXPECT_TRUE(frm->btnWriteToDB->isEnabled());
  EXPECT_FALSE(frm->oLock);
  // once the database takes it, a second press writes the refused row alone
  frm->obGeobuero->ADOConnection->Execute(u"DROP TRIGGER nein;");
  frm->btnWriteToDB->click();
  EXPECT_EQ(meldungen.size(), 1u);
  EXPECT_EQ(UStringToUtf8(frm->ProgressStatusbar1->Text()),
            "Von 1 Eintrag: 1 als neue Adresse angelegt, 0 vorhandener Adresse zugeordnet, 0 \xC3\xBC" "bergangen. "
            "Flurst\xC3\xBC" "ckszeilen: 0 eingef\xC3\xBCgt, 0 schon vorhanden.");
  EXPECT_EQ(Zeilen(u"SELECT Nachname FROM GBAdresse ORDER BY ID"),
            (std::vector<std::string>{"Meier", "Schulz", "Fehler"}));
  EXPECT_EQ(Zeilen(u"SELECT [#Adresse] FROM GBAuftragAdresse ORDER BY 1"), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Zeile(1)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(TfrmMain::ZeilenBild(Zeile(1)), ciBildVorhanden);
  EXPECT_FALSE(frm->btnWriteToDB->isEnabled());
}

TEST_F(Eintraege, OfficeAddressLoadedAndChosen) {
  frm->obGeobuero->ADOConnection->Execute(
      u"INSERT INTO GBAdresse (ID, [#PAnrede], Vorname, Nachname, PLZ, Ort, Strasse, Hausnr) VALUES "
      u"(1, 0, 'Hans', 'Meier', '30161', 'Hannover', 'Am Markt', '5'), (2, 1, 'Eva', 'Meier', '30161', 'Hannover', "
      u"'Am Markt', '5');");
  frm->obGeobuero->ADOConnection->Execute(
      u"INSERT INTO GBAdresseKommunikation ([#Adresse], Typ, Wert, [_Wert], Sortierung) VALUES (1, 1, '0171 1', "
      u"'01711', 1);");
  TEintrag* e = Eintrag(u"1", u"P1", u"Hans", u"Meier");
  TEintrag* f = Eintrag(u"2", u"P1", u"Hans", u"Meier");
  Anzeigen();
  Waehlen(0);
  ASSERT_EQ(e->GEObueroAdressID, u"1");
  EXPECT_TRUE(frm->btLadeAdresseAusGEObuero->isEnabled());
  frm->btLadeAdresseAusGEObueroClick();
  EXPECT_EQ(e->Adresse->Strasse, u"Am Markt");
  EXPECT_EQ(frm->egAdressdaten->Cells(3, 1), u"Am Markt");
  EXPECT_EQ(f->Adresse->Strasse, u"Hauptstr.");  // only the selected entry
  frm->btLadeKontaktAusGEObueroClick();
  EXPECT_EQ(e->Kontaktdaten->Handy->GetCommaText(), u"\"0171 1\"");
  EXPECT_EQ(e->Kontaktdaten->Telefon->Count(), 1);  // an empty line for an empty list

  // choosing the address already assigned changes nothing and fixes nothing
  auto waehle = [this](const UString& id) {
    antwort = [this, id](QWidget* w) {
      frm->SelectedGBAdressID = id;
      if (auto* a = dynamic_cast<TAuswahlForm*>(w)) a->SetModalResult(mrOk);
    };
  };
  waehle(u"1");
  frm->btnGBAdressSearchClick();
  EXPECT_FALSE(e->GEObueroAdressIDFixed);
  waehle(u"2");
  frm->btnGBAdressSearchClick();
  EXPECT_EQ(e->GEObueroAdressID, u"2");
  EXPECT_TRUE(e->GEObueroAdressIDFixed);
  EXPECT_EQ(e->AdresstypID, u"5");  // the standard type: no assignment in the job yet
  EXPECT_EQ(frm->AktuellerEintrag(), e);
  EXPECT_EQ(frm->pGBAdressID->text(), QStringLiteral("2"));

  // An address the job gives another type: the entry brings its types besides the job's while
  // the job does not hold its parcel for that address (another address chosen, it has its own
  // types again), and takes the job's once it does.
  const UString auftrag = IntToStr(frm->AusgewaehlterAuftrag()->AuftragsID);
  TADOConnection& c = *frm->obGeobuero->ADOConnection;
  c.Execute(u"INSERT INTO GBAuftragAdresse ([#Adresse], [#Auftrag], [#Adresstyp]) VALUES (1, " + auftrag + u", 3);");
  c.Execute(u"INSERT INTO GBGemarkung (ID, Name, Schl\u00FCssel) VALUES (50, 'Linden', '1234');");
  frm->obGeobuero->LadeGBAuftragAdressen(StrToInt(auftrag));
  AdresstypenGewaehlt(*e, u"5|7");  // the types the entry brings, chosen in the window
  waehle(u"1");
  frm->btnGBAdressSearchClick();
  EXPECT_EQ(e->GEObueroAdressID, u"1");
  EXPECT_EQ(e->AdresstypID, u"3|5|7");
  c.Execute(u"INSERT INTO GBAuftragGemarkung ([#Adresse], [#Auftrag], [#Gemarkung], Flur, Flurst\u00FCck) VALUES (1, " +
            auftrag + u", 50, '1', '1');");
  waehle(u"2");
  frm->btnGBAdressSearchClick();  // the rows shown anew load the job's rows
  EXPECT_EQ(e->AdresstypID, u"5|7");
  waehle(u"1");
  frm->btnGBAdressSearchClick();
  EXPECT_EQ(e->AdresstypID, u"3");
}
