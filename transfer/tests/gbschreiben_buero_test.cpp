// The write while the office works in the database: the office's own assignments stay, a stored
// address changed or deleted while a decision waits is read again, a job or type deleted meanwhile
// gets no rows, a district deleted between two batches is looked for again, a connection opened
// anew trusts nothing the one before read, and one refused where it is opened anew for the write
// ends the write with its own box alone.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "transfer/eigentuemerimport.h"
#include "transfer/tests/connect_fixture.h"
#include "transfer/tests/gbschreiben_fixture.h"

namespace {

class Buero : public Schreiben {
 protected:
  void SetUp() override {
    Schreiben::SetUp();
    if (IsSkipped()) return;
    auftrag.Nummer = u"2026-1";
    Sql(u"UPDATE GBAdresstyp SET Kurzname='EB' WHERE ID=2;");
    Sql(u"INSERT INTO GBAdresse (ID, [#PAnrede], Vorname, Nachname, PLZ, Ort, Strasse, Hausnr) VALUES "
        u"(500, 0, 'Hans', 'Meier', '53115', 'Bonn', 'Alter Weg', '3');");
  }
  // A copy of the fixture's database, opened as the embedded database (the write follows the
  // database's changes and writes in batches) or as any other SQLite database (it asks for every
  // entry).
  std::unique_ptr<TGeobuero> Kopie(const char* name, bool oEingebettet) {
    gb.ADOConnection->Close();
    const fs::path datei = dir / name;
    fs::copy_file(db, datei, fs::copy_options::overwrite_existing);
    gb.ADOConnection->SetConnected(true);
    auto g = std::make_unique<TGeobuero>();
    if (oEingebettet) {
      bool oNeu = false;
      EXPECT_TRUE(g->ConnectEingebettet(U(datei), oNeu));
      EXPECT_FALSE(oNeu);
    } else {
      g->ADOConnection = std::make_unique<TADOConnection>();
      g->ADOConnection->SetConnectionString(SqliteConnectionString(datei));
      g->ADOConnection->SetConnected(true);
    }
    g->OnMeldung = gb.OnMeldung;
    g->LadeAdresstypen();
    g->LadeGBAdressen();
    g->LadeGBAuftragAdressen(auftrag.AuftragsID);
    andere = AndereVerbindung(datei);
    umgebung.Geobuero = g.get();
    return g;
  }
  // A case of its own: a copy "<praefix><n>.sqlite" (n counted up), with the rows, entries and
  // messages of the case before gone.
  std::unique_ptr<TGeobuero> Fall(const char* praefix, int& n, bool oEingebettet) {
    const std::string name = praefix + std::to_string(++n) + ".sqlite";
    std::unique_ptr<TGeobuero> g = Kopie(name.c_str(), oEingebettet);
    zeilen.clear();
    eintraege.clear();
    meldungen.clear();
    return g;
  }

  // A new owner, the owner of the stored address 500 (which differs: the dialog asks), a new one.
  void DreiEintraege() {
    NeuerEintrag(u"P0", u"Frau", u"Olga", u"Vorher");
    TEintrag* e = NeuerEintrag(u"P1", u"Herr", u"Hans", u"Meier", ciBildVorhanden);
    e->GEObueroAdressID = u"500";
    e->Flurstuecksdaten->Flurstueck = u"18";
    NeuerEintrag(u"P3", u"Frau", u"Ute", u"Nachher")->Flurstuecksdaten->Flurstueck = u"19";
  }
  std::unique_ptr<TADOConnection> andere;  // the office's connection
};

const UString kAbgebrochen = u"Das Schreiben nach GEOb\u00FCro wurde abgebrochen. ";

}  // namespace

// An address given type 3 ("Nachbar") in the job by hand, with a note and an ONR. An entry whose
// parcel row the job does not hold brings the delivery's types besides the job's; the office's row
// keeps its id, note and ONR, and a type goes only where the user took it out in the window. (A
// write cut off and written again: ACutWriteWrittenAgainEndsAsTheWholeWrite.)
TEST_F(Buero, TheOfficesOwnAssignmentsStay) {
  Sql(u"INSERT INTO GBAdresse (ID, [#PAnrede], Vorname, Nachname, PLZ, Ort, Strasse, Hausnr) VALUES "
      u"(1, 0, 'Hans', 'Albers', '53115', 'Bonn', 'Hauptstr.', '12 a');");
  const UString buero = u"50|3|Nachbar, Zustimmung|X1";
  const UString bemerkung = optionen.sBemerkungText;
  struct Fall {
    const char* name;
    std::vector<const char16_t*> zeilen;       // the job's parcel rows of address 1 (Flurstück)
    bool oTyp5;                                // the job gives address 1 type 5 as well (row 51)
    std::vector<const char16_t*> flurstuecke;  // the delivery's parcels of the owner
    enum { kNichts, kVonHand, kEntfernt } tun;
    const char16_t* typen;      // the types of the owner's entries
    std::vector<UString> soll;  // address 1's rows: ID, type, note, ONR
  } const faelle[] = {
      {"type 3 by hand, the parcel's row missing",
       {u"17/9"},
       false,
       {u"17/2"},
       Fall::kNichts,
       u"3|5",
       {buero, u"51|5|" + bemerkung + u"|<NULL>"}},
      {"a bought parcel",
       {u"17/2"},
       true,
       {u"17/2", u"18"},
       Fall::kNichts,
       u"3|5",
       {buero, u"51|5|" + bemerkung + u"|<NULL>"}},
      {"a sold parcel",
       {u"17/2", u"18"},
       true,
       {u"17/2"},
       Fall::kNichts,
       u"3|5",
       {buero, u"51|5|" + bemerkung + u"|<NULL>"}},
      {"the job without parcel rows",
       {},
       false,
       {u"17/2"},
       Fall::kNichts,
       u"3|5",
       {buero, u"51|5|" + bemerkung + u"|<NULL>"}},
      {"an address picked by hand",
       {u"17/9"},
       false,
       {u"17/2"},
       Fall::kVonHand,
       u"3|5|2",
       {u"52|2|" + bemerkung + u"|<NULL>", buero, u"51|5|" + bemerkung + u"|<NULL>"}},
      {"the user takes type 3 out in the window",
       {},
       false,
       {u"17/2"},
       Fall::kEntfernt,
       u"5",
       {u"51|5|" + bemerkung + u"|<NULL>"}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    Sql(u"DELETE FROM GBAuftragAdresse;");
    Sql(u"DELETE FROM GBAuftragGemarkung;");
    Sql(u"DELETE FROM sqlite_sequence WHERE name='GBAuftragAdresse';");
    Sql(u"INSERT INTO GBAuftragAdresse (ID, [#Adresse], [#Auftrag], [#Adresstyp], Bemerkung, ONR) VALUES "
        u"(50, 1, 7, 3, 'Nachbar, Zustimmung', 'X1');");
    if (f.oTyp5)
      Sql(u"INSERT INTO GBAuftragAdresse (ID, [#Adresse], [#Auftrag], [#Adresstyp], Bemerkung, GMLID) VALUES "
          u"(51, 1, 7, 5, " +
          gb.SQLText(bemerkung, 100, true) + u", 'P1');");
    for (const char16_t* z : f.zeilen)
      Sql(u"INSERT INTO GBAuftragGemarkung ([#Gemarkung], [#Adresse], [#Auftrag], Flur, Flurst\u00FCck) VALUES "
          u"(3, 1, 7, '3', '" +
          UString(z) + u"');");
    gb.LadeAdresstypen();
    gb.LadeGBAdressen();
    gb.LadeGBAuftragAdressen(7);
    zeilen.clear();
    eintraege.clear();
    for (const char16_t* flurstueck : f.flurstuecke) {
      TEintrag* e = NeuerEintrag(u"P1", u"Herr", u"Hans", u"Albers", ciBildVorhanden);
      e->Flurstuecksdaten->Flurstueck = flurstueck;
      if (f.tun == Fall::kVonHand) {
        // new to the program, a parcel in hereditary building right; the address chosen by hand
        AdresstypenSetzen(e, true, &gb, &auftrag, optionen);
        e->GEObueroAdressID = u"1";
        e->GEObueroAdressIDFixed = true;
        e->AdresstypID = AdresstypenMitAuftrag(*e, &gb, &auftrag, optionen, e->AdresstypenMitgebracht);
      } else {
        e->GEObueroAdressID = u"1";
        AdresstypenSetzen(e, false, &gb, &auftrag, optionen);
      }
      if (f.tun == Fall::kEntfernt) {
        EXPECT_EQ(e->AdresstypID, u"3|5");
        AdresstypenGewaehlt(*e, u"5");
      }
      EXPECT_EQ(e->AdresstypID, f.typen);
    }
    if (f.flurstuecke.size() == 1 && f.zeilen.size() == 2) {  // the buyer of the parcel sold
      NeuerEintrag(u"P2", u"Frau", u"Eva", u"Neu")->Flurstuecksdaten->Flurstueck = u"18";
    }
    const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
    EXPECT_EQ(ergebnis.iZugeordnet, static_cast<int>(f.flurstuecke.size()));
    EXPECT_EQ(ergebnis.Uebergangen(), 0);
    EXPECT_EQ(Zeilen(u"SELECT ID, [#Adresstyp], Bemerkung, ONR FROM GBAuftragAdresse WHERE [#Adresse]=1 ORDER BY "
                     u"[#Adresstyp] = 5, [#Adresstyp];"),
              f.soll);
  }
  EXPECT_EQ(dialoge, 0);
  for (const auto& m : meldungen) ADD_FAILURE() << UStringToUtf8(m.second);
}

// The office changes or deletes the stored address while the decision dialog waits. Changed: the
// decision is asked again with the values stored now, saying why (a remembered one applies
// without asking), and a kept address gets the words of its row as stored. Deleted: the entry takes a new address,
// and nothing is written under the deleted id. Alike where the write follows the database's
// changes and where it asks for every entry.
TEST_F(Buero, TheOfficeChangesTheStoredAddressWhileTheDecisionWaits) {
  struct Fall {
    const char* name;
    bool oLoeschen;
    TEntscheidung erste, zweite;
    std::vector<UString> gezeigt;  // the street of each dialog
    const char16_t* strasse;       // of address 500 at the end ("" deleted)
    int iNeu;
  } const faelle[] = {
      {"changed, kept", false, eAlt, eAlt, {u"Alter Weg", u"Brunnenstra\u00DFe"}, u"Brunnenstra\u00DFe", 2},
      {"changed, kept and remembered", false, eAlleAlt, eKeine, {u"Alter Weg"}, u"Brunnenstra\u00DFe", 2},
      {"changed, taken over", false, eNeu, eNeu, {u"Alter Weg", u"Brunnenstra\u00DFe"}, u"Hauptstr.", 2},
      {"changed, taken over and remembered", false, eAlleNeu, eKeine, {u"Alter Weg"}, u"Hauptstr.", 2},
      {"deleted, taken over", true, eNeu, eKeine, {u"Alter Weg"}, u"", 3},
      {"deleted, kept and remembered", true, eAlleAlt, eKeine, {u"Alter Weg"}, u"", 3},
  };
  int n = 0;
  for (const bool oEingebettet : {true, false})
    for (const Fall& f : faelle) {
      SCOPED_TRACE(std::string(f.name) + (oEingebettet ? ", embedded" : ", other"));
      const std::string name = "entscheidung" + std::to_string(++n) + ".sqlite";
      const std::unique_ptr<TGeobuero> g = Kopie(name.c_str(), oEingebettet);
      zeilen.clear();
      eintraege.clear();
      DreiEintraege();
      entscheidung = eKeine;
      std::vector<UString> gezeigt;
      std::vector<bool> grund;
      umgebung.OnEntscheidung = [&](TGBAdresse* a, TEintrag*, bool oGeaendert) {
        EXPECT_FALSE(InTransaktion());
        gezeigt.push_back(a != nullptr ? a->Strasse : UString(u"<nil>"));
        grund.push_back(oGeaendert);
        if (gezeigt.size() > 1) return f.zweite;
        andere->Execute(f.oLoeschen ? UString(u"DELETE FROM GBAdresse WHERE ID=500;")
                                    : UString(u"UPDATE GBAdresse SET Strasse='Brunnenstra\u00DFe' WHERE ID=500;"));
        return f.erste;
      };
      const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
      EXPECT_EQ(gezeigt, f.gezeigt);
      EXPECT_EQ(grund, (f.gezeigt.size() == 2 ? std::vector<bool>{false, true} : std::vector<bool>{false}));
      EXPECT_EQ(ergebnis.iNeu, f.iNeu);
      EXPECT_EQ(ergebnis.iNeu + ergebnis.iZugeordnet, 3);
      const UString strasse = Wert(u"SELECT Strasse FROM GBAdresse WHERE ID=500;", andere.get());
      EXPECT_EQ(strasse, f.oLoeschen ? UString(u"<none>") : UString(f.strasse));
      const UString woerter = Text(*andere, u"SELECT Wort FROM GBAdresseWortIndex WHERE [#Adresse]=500 ORDER BY ID;");
      if (f.oLoeschen) {
        // no row names the deleted address; the entry has its new one
        for (const char16_t* t :
             {u"GBAdresseWortIndex", u"GBAdresseKommunikation", u"GBAuftragAdresse", u"GBAuftragGemarkung"})
          EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM " + UString(t) + u" WHERE [#Adresse]=500;", andere.get()), u"0")
              << UStringToUtf8(t);
        EXPECT_NE(zeilen[1].Eintrag->GEObueroAdressID, u"500");
        EXPECT_EQ(Wert(u"SELECT Nachname FROM GBAdresse WHERE ID=" + zeilen[1].Eintrag->GEObueroAdressID + u";",
                       andere.get()),
                  u"Meier");
      } else {
        // the words of the row as stored
        const bool oBrunnen = UString(f.strasse) == u"Brunnenstra\u00DFe";
        EXPECT_EQ(woerter.find(u"brunnens") != UString::npos, oBrunnen) << UStringToUtf8(woerter);
        EXPECT_EQ(woerter.find(u"hauptstr") != UString::npos, !oBrunnen) << UStringToUtf8(woerter);
        EXPECT_EQ(woerter.find(u"alter"), UString::npos) << UStringToUtf8(woerter);
        EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAuftragAdresse WHERE [#Adresse]=500;", andere.get()), u"1");
      }
      for (const TSchreibZeile& z : zeilen) EXPECT_FALSE(z.Eintrag->Checked);
      andere.reset();
    }
  for (const auto& m : meldungen) ADD_FAILURE() << UStringToUtf8(m.second);
}

// The office deletes the job, or an address type, while a decision waits. The job: the write ends
// with one message, the entries not written stay checked, and no row goes into the missing job.
// The type: every later entry with it is refused, told once.
TEST_F(Buero, AJobOrATypeDeletedDuringTheWriteGetsNoRows) {
  int n = 0;
  for (const bool oEingebettet : {true, false})
    for (const bool oAuftrag : {true, false}) {
      SCOPED_TRACE(std::string(oAuftrag ? "job" : "type") + (oEingebettet ? ", embedded" : ", other"));
      const std::unique_ptr<TGeobuero> g = Fall("geloescht", n, oEingebettet);
      DreiEintraege();
      umgebung.OnEntscheidung = [&](TGBAdresse*, TEintrag*, bool) {
        ++dialoge;
        andere->Execute(oAuftrag ? UString(u"DELETE FROM GBAuftrag WHERE ID=7;")
                                 : UString(u"DELETE FROM GBAdresstyp WHERE ID=5;"));
        return eAlt;
      };
      const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
      EXPECT_EQ(ergebnis.iNeu, 1);
      EXPECT_EQ(ergebnis.iZugeordnet, 0);
      EXPECT_EQ(oAuftrag ? ergebnis.iNichtVersucht : ergebnis.iUnbekannterAdresstyp, 2);
      EXPECT_EQ(ergebnis.Uebergangen(), 2);
      EXPECT_EQ(ergebnis.oAuftragGeloescht, oAuftrag);
      JedesEinmal(ergebnis);
      // only the first entry's rows, written before
      EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAuftragAdresse;", andere.get()), u"1");
      EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAuftragGemarkung;", andere.get()), u"1");
      EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;", andere.get()), u"2");
      EXPECT_FALSE(zeilen[0].Eintrag->Checked);
      EXPECT_TRUE(zeilen[1].Eintrag->Checked);
      EXPECT_TRUE(zeilen[2].Eintrag->Checked);
      EXPECT_EQ(zeilen[1].Eintrag->GEObueroAdressID, u"500");
      ASSERT_EQ(meldungen.size(), 1u);
      EXPECT_EQ(meldungen[0].second.rfind(oAuftrag ? kAbgebrochen + u"Den Auftrag \"2026-1\" gibt es"
                                                   : UString(u"Den Adresstyp \"5\" der Person"),
                                          0),
                0u)
          << UStringToUtf8(meldungen[0].second);
      andere.reset();
    }
}

// A job the office deleted before the button is pressed (the window still offers it): the write
// looks for its job first and ends before the first entry, told as deleted, not as deleted while
// writing. Nothing is asked, shown or written, not even the message of an entry without a type;
// every entry stays checked, counted as not tried.
TEST_F(Buero, AJobDeletedBeforeTheWriteAsksNothing) {
  int n = 0;
  for (const bool oEingebettet : {true, false}) {
    SCOPED_TRACE(oEingebettet ? "embedded" : "other");
    const std::unique_ptr<TGeobuero> g = Fall("vorher", n, oEingebettet);
    NeuerEintrag(u"PX", u"Herr", u"Max", u"Ohnetyp")->AdresstypID = u"";
    DreiEintraege();
    andere->Execute(u"DELETE FROM GBAuftrag WHERE ID=7;");
    const std::vector<UString> vorher = Zeilenzahlen(*g);
    const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
    EXPECT_EQ(dialoge, 0);
    EXPECT_TRUE(infos.empty());
    EXPECT_TRUE(ergebnis.oAuftragGeloescht);
    EXPECT_EQ((std::vector<int>{ergebnis.iEintraege, ergebnis.iNichtVersucht}), (std::vector<int>{4, 4}));
    JedesEinmal(ergebnis);
    EXPECT_EQ(Zeilenzahlen(*g), vorher);
    for (const TSchreibZeile& z : zeilen) EXPECT_TRUE(z.Eintrag->Checked);
    EXPECT_EQ(zeilen[2].Eintrag->GEObueroAdressID, u"500");
    ASSERT_EQ(meldungen.size(), 1u);
    EXPECT_EQ(meldungen[0].second,
              u"Nach GEOb\u00FCro wurde nichts geschrieben. Den Auftrag \"2026-1\" gibt es in GEOb\u00FCro nicht mehr: er "
              u"wurde gel\u00F6scht.\r\n\r\nDie Eintr\u00E4ge bleiben angehakt. W\u00E4hlen Sie einen vorhandenen Auftrag "
              u"und klicken Sie dann erneut auf \"nach GEOb\u00FCro schreiben\".");
    andere.reset();
  }
}

// The office changes the stored address at every question, nine times in a row: the entry is
// left out with one message naming the person, stays checked with its address, and is counted
// apart, not as refused by the database; every question after the first says why it comes again.
// The other entries are written.
TEST_F(Buero, AnAddressChangedAtEveryQuestionIsLeftOutWithOneMessage) {
  int n = 0;
  for (const bool oEingebettet : {true, false}) {
    SCOPED_TRACE(oEingebettet ? "embedded" : "other");
    const std::unique_ptr<TGeobuero> g = Fall("immer", n, oEingebettet);
    DreiEintraege();
    std::vector<bool> grund;
    umgebung.OnEntscheidung = [&](TGBAdresse*, TEintrag*, bool oGeaendert) {
      grund.push_back(oGeaendert);
      andere->Execute(u"UPDATE GBAdresse SET Hausnr='" + IntToStr(static_cast<int>(grund.size())) + u"' WHERE ID=500;");
      return eAlt;
    };
    const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
    std::vector<bool> erwartet(9, true);
    erwartet[0] = false;
    EXPECT_EQ(grund, erwartet);
    EXPECT_EQ((std::vector<int>{ergebnis.iNeu, ergebnis.iAdresseGeaendert, ergebnis.iNichtGeschrieben}),
              (std::vector<int>{2, 1, 0}));
    JedesEinmal(ergebnis);
    EXPECT_NE(ergebnis.Zusammenfassung().find(u"(1 mit in GEOb\u00FCro st\u00E4ndig ge\u00E4nderter Adresse)"),
              UString::npos)
        << UStringToUtf8(ergebnis.Zusammenfassung());
    const TEintrag& meier = *zeilen[1].Eintrag;
    EXPECT_TRUE(meier.Checked);
    EXPECT_EQ(meier.GEObueroAdressID, u"500");
    EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAuftragAdresse WHERE [#Adresse]=500;", andere.get()), u"0");
    ASSERT_EQ(meldungen.size(), 1u);
    EXPECT_EQ(meldungen[0].second.rfind(u"Die gespeicherte Adresse der Person \"" + meier.GetName() +
                                            u"\" wurde in GEOb\u00FCro immer wieder ge\u00E4ndert",
                                        0),
              0u)
        << UStringToUtf8(meldungen[0].second);
    andere.reset();
  }
}

// A district the office deletes (and makes anew under another id) while a decision waits, that
// is between two batches: the entries after it take the district as it is now.
TEST_F(Buero, ADistrictDeletedBetweenBatchesIsLookedForAgain) {
  const std::unique_ptr<TGeobuero> g = Kopie("gemarkung.sqlite", true);
  DreiEintraege();
  umgebung.OnEntscheidung = [&](TGBAdresse*, TEintrag*, bool) {
    ++dialoge;
    andere->Execute(u"DELETE FROM GBGemarkung WHERE ID=3;");
    andere->Execute(
        u"INSERT INTO GBGemarkung (ID, Name, [#GemarkungsGemeinde], Schl\u00FCssel) VALUES "
        u"(9, 'Poppelsdorf', 1, '1234');");
    return eAlt;
  };
  const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
  EXPECT_EQ(dialoge, 1);
  EXPECT_EQ(ergebnis.iFlurstueckeNeu, 3);
  EXPECT_EQ(Text(*andere, u"SELECT Flurst\u00FCck, [#Gemarkung] FROM GBAuftragGemarkung ORDER BY ID;"),
            u"17/2|3;18|9;19|9;");
  for (const auto& m : meldungen) ADD_FAILURE() << UStringToUtf8(m.second);
}

// A connection opened anew (the embedded database opened again, as the write does with a file
// that was read-only) keeps nothing of what the one before read: the account ids it kept while
// asked to, the data version of the loaded assignments, and no data version it reads equals one
// read on the connection before.
TEST_F(Buero, AConnectionOpenedAnewKeepsNothingOfTheOneBefore) {
  const std::unique_ptr<TGeobuero> g = Eingebettet("anew.sqlite");
  g->ADOConnection->Execute(u"INSERT INTO GBKonto (ID, Kurzname) VALUES (40, 'Q');");
  g->LadeGBAuftragAdressen(1);
  EXPECT_FALSE(g->sZuordnungenStand.empty());
  g->KontoIDsMerken(true);
  UString konto;
  EXPECT_TRUE(g->GetGBKontoID(u"Q", konto));
  EXPECT_EQ(konto, u"40");
  const UString version = g->DatenVersion();
  ASSERT_FALSE(version.empty());
  AndereVerbindung(dir / "anew.sqlite")->Execute(u"UPDATE GBKonto SET ID=41 WHERE ID=40;");
  bool oNeu = false;
  ASSERT_TRUE(g->ConnectEingebettet(U(dir / "anew.sqlite"), oNeu));
  EXPECT_TRUE(g->sZuordnungenStand.empty());
  EXPECT_TRUE(g->GetGBKontoID(u"Q", konto));
  EXPECT_EQ(konto, u"41");
  EXPECT_NE(g->DatenVersion(), version);
}

// The program started on a read-only database leaves the log files it made open to the writers
// that come once the file is writable again, also after a write it tried on it (found read-only):
// another program (sqlite3) writes with the program still open, only the database file made
// writable. The program's next write gives both log files the file's permissions.
TEST_F(Buero, AReadOnlyStartShutsNoLaterWriterOut) {
  if (std::system("sqlite3 -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no sqlite3 program";
  for (const bool oSchreiben : {false, true}) {
    SCOPED_TRACE(oSchreiben ? "a write tried while read-only" : "no write");
    uid_t benutzer = 0;
    const fs::path datei = NurLesendeDatenbank(benutzer);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(AlsBenutzer(benutzer, [&] {
      pfMeldungUmleiten = [](TMeldungsart, const UString&) {};
      TGeobuero programm;
      bool oNeu = false;
      if (!programm.ConnectEingebettet(U(datei), oNeu) || !programm.ADOConnection->SQLiteNurLesend()) return 3;
      programm.OnMeldung = [](TGeobueroMeldung, const UString&) {};
      programm.LadeGBAdressen();
      TGBAuftrag a;
      a.AuftragsID = 1;
      umgebung.Auftrag = &a;
      umgebung.Geobuero = &programm;
      zeilen.clear();
      eintraege.clear();
      NeuerEintrag(u"PA", u"Herr", u"Hans", u"Albers");
      if (oSchreiben && GBSchreiben(umgebung).iNeu != 0) return 4;
      if (chmod(datei.c_str(), 0664) != 0) return 5;
      const std::string befehl = "sqlite3 '" + datei.string() + "' \"INSERT INTO GBTitel (Name) VALUES ('Dr. h.c.');\"";
      if (std::system(befehl.c_str()) != 0) return 6;
      if (GBSchreiben(umgebung).iNeu != 1) return 7;
      for (const char* endung : {"-wal", "-shm"}) {
        struct stat st {};
        if (stat((datei.string() + endung).c_str(), &st) != 0 || (st.st_mode & 0777) != 0664) return 8;
      }
      return 0;
    }), 0);
    EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBTitel WHERE Name='Dr. h.c.';", AndereVerbindung(datei).get()), u"1");
    fs::remove_all(datei.parent_path());
  }
}

// The program started on a read-only database; the file made writable and a colleague writing the
// same owners; then the button. The connection opened anew for the write asks the database for the
// persons' addresses: no owner is made twice.
TEST_F(Buero, AReadOnlyStartWithAColleaguesWriteBetweenMakesNoOwnerTwice) {
  uid_t benutzer = 0;
  const fs::path datei = NurLesendeDatenbank(benutzer);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(AlsBenutzer(benutzer, [&] {
    pfMeldungUmleiten = nullptr;
    std::vector<UString> gezeigt;
    auto melden = [&gezeigt](TGeobueroMeldung, const UString& text) { gezeigt.push_back(text); };
    TGBAuftrag a;
    a.AuftragsID = 1;
    umgebung.Auftrag = &a;
    TGeobuero programm;
    bool oNeu = false;
    if (!programm.ConnectEingebettet(U(datei), oNeu) || !programm.ADOConnection->SQLiteNurLesend()) return 3;
    programm.OnMeldung = melden;
    programm.LadeGBAdressen();
    programm.LadeGBAuftragAdressen(1);
    zeilen.clear();
    eintraege.clear();
    NeuerEintrag(u"PA", u"Herr", u"Hans", u"Albers");
    NeuerEintrag(u"PB", u"Frau", u"Eva", u"Brandt")->Flurstuecksdaten->Flurstueck = u"18";
    NeuerEintrag(u"PC", u"Frau", u"Ute", u"Clausen")->Flurstuecksdaten->Flurstueck = u"19";
    // the database made writable: its file and the log files beside it
    for (const char* endung : {"", "-wal", "-shm"}) {
      const fs::path f = datei.string() + endung;
      if (fs::exists(f) && chmod(f.c_str(), 0644) != 0) return 4;
    }
    {
      TGeobuero kollege;
      if (!kollege.ConnectEingebettet(U(datei), oNeu)) return 5;
      kollege.OnMeldung = melden;
      kollege.LadeGBAdressen();
      kollege.LadeGBAuftragAdressen(1);
      umgebung.Geobuero = &kollege;
      if (GBSchreiben(umgebung).iNeu != 3) return 6;
    }
    // the program's entries as its start left them: new
    for (TSchreibZeile& z : zeilen) {
      z.Bild = ciBildNeu;
      z.Eintrag->Checked = true;
      z.Eintrag->GEObueroAdressID = u"-1";
      z.Eintrag->GEObueroAdressIDFixed = false;
    }
    umgebung.Geobuero = &programm;
    const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
    return ergebnis.iNeu == 0 && ergebnis.iZugeordnet == 3 && gezeigt.empty() ? 0 : 7;
  }), 0);
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;", AndereVerbindung(datei).get()), u"3");
}

// The program started on a read-only database, made writable since; the write opens it anew, and
// what it finds there refuses it: another program's hot journal put beside the database between
// that look and the open, or before the look; the path turned into a link to another office
// database, or the link the start went through turned to one; the file replaced after every look.
// The write ends with that one box (none saying the database is read-only or its connection lost),
// nothing written into either database, the entry not tried and still checked; with the cause gone,
// the next write writes it.
TEST_F(Buero, ARefusalWhereTheWriteOpensTheDatabaseAnewIsItsOnlyBox) {
  const uid_t benutzer = getuid() == 0 ? 65534 : getuid();
  const fs::path fremd = dir / "fremd" / "kunden.sqlite";
  fs::create_directories(fremd.parent_path());
  ASSERT_TRUE(sqlitefixtures::GetoeteterSchreiber(fremd, "CREATE TABLE Kunden (ID INTEGER);", "BEGIN; DROP TABLE Kunden;"));
  const fs::path fremdesJournal = fremd.string() + "-journal";
  ASSERT_TRUE(fs::exists(fremdesJournal));
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  // where the start finds the office database (pfad), where it lies (datei), and another one
  struct TOrt {
    fs::path pfad, datei, andere;
  };
  const UString kFremdesJournal = u"das Journal einer abgebrochenen Transaktion, das nicht ihr eigenes ist";
  const auto journal = [&](const TOrt& o) { fs::copy_file(fremdesJournal, o.datei.string() + "-journal"); };
  const auto ohneJournal = [](const TOrt& o) { fs::remove(o.datei.string() + "-journal"); };
  const auto verweisAufAndere = [](const TOrt& o) {
    fs::remove(o.pfad);
    fs::create_symlink(o.andere, o.pfad);
  };
  const auto verweisZurueck = [](const TOrt& o) {
    fs::remove(o.pfad);
    fs::create_symlink(o.datei, o.pfad);
  };
  struct TFall {
    const char* name;
    bool oVerweis;                                // the start goes through a link to the database
    std::function<void(const TOrt&)> vorher;      // before the write
    std::function<void(const TOrt&)> dazwischen;  // between the look and the open, the first time
    bool oJedesMal;                               // dazwischen every time
    std::function<void(const TOrt&)> beheben;     // the cause gone
    UString meldung;                              // "<andere>": the other database's file
  };
  const TFall faelle[] = {
      {"another program's hot journal put beside it after the look", false, nullptr, journal, false, ohneJournal,
       kFremdesJournal},
      {"another program's hot journal beside it before the look", false, journal, nullptr, false, ohneJournal,
       kFremdesJournal},
      {"the path turned into a link to another office database", false,
       [](const TOrt& o) {
         for (const char* endung : {"", "-wal", "-shm"})
           if (fs::exists(o.datei.string() + endung))
             fs::rename(o.datei.string() + endung, o.datei.parent_path() / (std::string("beiseite") + endung));
         fs::create_symlink(o.andere, o.pfad);
       },
       nullptr, false,
       [](const TOrt& o) {
         fs::remove(o.pfad);
         for (const char* endung : {"", "-wal", "-shm"})
           if (fs::exists(o.datei.parent_path() / (std::string("beiseite") + endung)))
             fs::rename(o.datei.parent_path() / (std::string("beiseite") + endung), o.datei.string() + endung);
       },
       u"<andere>"},
      {"the link the start went through turned to another office database", true, verweisAufAndere, nullptr, false,
       verweisZurueck, u"<andere>"},
      {"the file replaced after every look", false, nullptr,
       [](const TOrt& o) {
         const fs::path neu = o.datei.string() + ".neu";
         fs::copy_file(o.datei, neu);
         fs::rename(neu, o.datei);
       },
       true, nullptr, u"\u00E4ndert sie oder die Dateien neben ihr (ihr Protokoll oder Journal) fortw\u00E4hrend"},
  };
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path wurzel = dir / ("wieder" + std::to_string(++n));
    TOrt o{wurzel / "daten" / "GEObuero.sqlite", wurzel / "daten" / "GEObuero.sqlite",
           wurzel / "andere" / "GEObuero.sqlite"};
    if (f.oVerweis) o.pfad = wurzel / "verweis.sqlite";
    // two whole office databases with the district 1234, the user's own; the one at the path read-only
    for (const fs::path& datei : {o.datei, o.andere}) {
      fs::create_directories(datei.parent_path());
      ASSERT_NO_FATAL_FAILURE(MitGemarkungAnlegen(datei));
    }
    if (f.oVerweis) fs::create_symlink(o.datei, o.pfad);
    ASSERT_EQ(lchown(wurzel.c_str(), benutzer, static_cast<gid_t>(-1)), 0);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(wurzel))
      ASSERT_EQ(lchown(e.path().c_str(), benutzer, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(o.datei.c_str(), 0444), 0);
    const UString andere = U(fs::canonical(o.andere));
    const std::string buero = sqlitefixtures::Abdruck(o.datei);
    const std::vector<std::string> andereVorher = sqlitefixtures::Inhalt(o.andere.parent_path());
    // "<new> <not tried> <checked> <office unchanged> <other unchanged> <new next time> <boxes next time>",
    // then each box of the write after a "|"
    const std::string text = TextAlsBenutzer(benutzer, [&] {
      TGeobuero g;
      g.EingebettetWarten = std::chrono::milliseconds(500);  // a file replaced after every look
      std::vector<UString> boxen;
      g.OnMeldung = [&boxen](TGeobueroMeldung, const UString& s) { boxen.push_back(s); };
      bool oNeu = false;
      if (!g.ConnectEingebettet(U(o.pfad), oNeu)) return std::string("start refused");
      if (!g.ADOConnection->SQLiteNurLesend()) return std::string("opened writable");
      g.LadeGBAdressen();
      if (chmod(o.datei.c_str(), 0644) != 0) return std::string("chmod");
      bool oStoeren = true, oErstmals = true;
      g.OnEingebettetWiederAngesehen = [&] {
        if (oStoeren && f.dazwischen && (oErstmals || f.oJedesMal)) f.dazwischen(o);
        oErstmals = false;
      };
      if (f.vorher) f.vorher(o);
      pfMeldungUmleiten = [](TMeldungsart, const UString&) {};
      TGBAuftrag a;
      AlbersVorbereiten(g, a);
      const TGBSchreibErgebnis erstes = GBSchreiben(umgebung);
      const fs::path beiseite = o.datei.parent_path() / "beiseite", bueroJetzt = fs::exists(beiseite) ? beiseite : o.datei;
      std::string t = std::to_string(erstes.iNeu) + " " + std::to_string(erstes.iNichtVersucht) + " " +
                      std::to_string(zeilen[0].Eintrag->Checked) + " " +
                      std::to_string(sqlitefixtures::Abdruck(bueroJetzt) == buero) + " " +
                      std::to_string(sqlitefixtures::Inhalt(o.andere.parent_path()) == andereVorher);
      const std::vector<UString> gezeigt = boxen;
      oStoeren = false;
      if (f.beheben) f.beheben(o);
      boxen.clear();
      t += " " + std::to_string(GBSchreiben(umgebung).iNeu) + " " + std::to_string(boxen.size());
      for (const UString& box : gezeigt) t += "|" + UStringToUtf8(box);
      return t;
    });
    const std::size_t trenner = text.find('|');
    EXPECT_EQ(text.substr(0, trenner), "0 1 1 1 1 1 0") << text;
    const UString boxen = Utf8ToUString(trenner == std::string::npos ? std::string() : text.substr(trenner + 1));
    EXPECT_EQ(boxen.find(u'|'), UString::npos) << text;  // one box
    EXPECT_NE(boxen.find(f.meldung == u"<andere>" ? andere : f.meldung), UString::npos) << text;
    EXPECT_EQ(boxen.find(u"schreibgesch\u00FCtzt"), UString::npos) << text;
    EXPECT_EQ(boxen.find(u"Das Schreiben nach GEOb\u00FCro wurde abgebrochen."), UString::npos) << text;
  }
}
