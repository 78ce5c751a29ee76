// The write leaves the office database whole: an entry is written whole or not at all, whatever
// statement fails and wherever the write is cut off; the office's rows survive any entry order
// and any assignment without a type; no id is given twice; two writers store an owner once.
#include <sys/wait.h>

#include <map>
#include <set>

#include "transfer/eigentuemerimport.h"
#include "transfer/tests/gbschreiben_fixture.h"

namespace {

UString IdVon(TADOConnection& c, const UString& sNachname) {
  TADOQuery q(&c);
  q.SQL = u"SELECT ID FROM GBAdresse WHERE Nachname='" + sNachname + u"';";
  q.Open();
  return q.Eof() ? UString(u"-1") : q.Fields(0).AsString();
}

}  // namespace

// A statement the database refuses (here through a trigger of the office) leaves the entry as it
// was: every row of its address stays, the message is shown, the entry stays checked and is
// counted as refused; the other entries are written. Without the trigger the next press writes it.
TEST_F(Schreiben, ARefusedStatementLeavesTheEntryAsItWas) {
  struct Fall {
    const char16_t *trigger, *meldung;
  } faelle[] = {
      {u"BEFORE UPDATE ON GBAdresse WHEN OLD.ID=1", u"Fehler beim Schreiben in die Tabelle GBAdresse."},
      {u"BEFORE DELETE ON GBAdresseWortIndex WHEN OLD.[#Adresse]=1",
       u"Fehler beim L\u00F6schen aus der Tabelle GBAdresseWortIndex."},
      {u"BEFORE INSERT ON GBAdresseWortIndex WHEN NEW.[#Adresse]=1",
       u"Fehler beim Einf\u00FCgen in die Tabelle GBAdresseWortIndex."},
      {u"BEFORE INSERT ON GBAdresseKommunikation WHEN NEW.[#Adresse]=1",
       u"Fehler beim Einf\u00FCgen der Kontaktdaten in die GEOb\u00FCro-Datenbank."},
      {u"BEFORE DELETE ON GBAuftragAdresse WHEN OLD.[#Adresse]=1",
       u"Fehler beim Entfernen der Adresstypen f\u00FCr die Adresse \"1\"."},
      {u"BEFORE INSERT ON GBAuftragAdresse WHEN NEW.[#Adresse]=1",
       u"Fehler beim Zuordnen der Adresstypen f\u00FCr die Adresse \"1\"."},
      {u"BEFORE DELETE ON GBAuftragGemarkung WHEN OLD.[#Adresse]=1",
       u"Beim Entfernen der Flurst\u00FCcksdaten f\u00FCr das Flurst\u00FCck \"17/2\""},
      {u"BEFORE INSERT ON GBAuftragGemarkung WHEN NEW.[#Adresse]=1",
       u"Beim Einf\u00FCgen der Flurst\u00FCcksdaten f\u00FCr das Flurst\u00FCck \"17/2\""},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(UStringToUtf8(f.trigger));
    for (const char16_t* t : {u"GBAdresse", u"GBAdresseWortIndex", u"GBAdresseKommunikation", u"GBAuftragAdresse",
                              u"GBAuftragGemarkung"})
      Sql(u"DELETE FROM " + UString(t) + u";");
    // Krüger's address as an earlier write left it: owner (5) and neighbour (6) in the job
    Sql(u"INSERT INTO GBAdresse (ID, [#PAnrede], Vorname, Nachname, PLZ, Ort, Strasse, Hausnr) VALUES "
        u"(1, 0, 'S\u00F6ren', 'Kr\u00FCger', '53115', 'Bonn', 'Hauptstr.', '12 a');");
    Sql(u"INSERT INTO GBAdresseWortIndex ([#Adresse], Wort) VALUES (1, 'soeren'), (1, 'krueger'), (1, 'hauptstr');");
    Sql(u"INSERT INTO GBAdresseKommunikation ([#Adresse], Typ, Wert, [_Wert], Sortierung) VALUES (1, 0, '1', '1', 0);");
    Sql(u"INSERT INTO GBAuftragAdresse ([#Adresse], [#Auftrag], [#Adresstyp], GMLID) VALUES (1, 7, 5, 'P1'), "
        u"(1, 7, 6, 'P1');");
    Sql(u"INSERT INTO GBAuftragGemarkung ([#Gemarkung], [#Adresse], [#Auftrag], Flur, Flurst\u00FCck) VALUES "
        u"(3, 1, 7, '3', '17/2');");
    gb.obListGBAdresse.reset();
    gb.LadeGBAdressen();
    const std::map<UString, UString> vorher = PersonenStand(*gb.ADOConnection);
    // the later delivery: moved, a new telephone number, another type chosen; and a new owner
    zeilen.clear();
    eintraege.clear();
    meldungen.clear();
    TEintrag* krueger = NeuerEintrag(u"P1", u"Herr", u"S\u00F6ren", u"Kr\u00FCger", ciBildVorhanden);
    krueger->GEObueroAdressID = u"1";
    krueger->Adresse->Strasse = u"Am Markt";
    krueger->Adresse->Hausnummer = u"7";
    krueger->Kontaktdaten->Telefon->Add(u"2");
    krueger->AdresstypID = u"5|6";          // the job's, as the import gives them
    AdresstypenGewaehlt(*krueger, u"5|4");  // the user takes 6 out and 4 in, in the window
    TEintrag* neu = NeuerEintrag(u"P2", u"Frau", u"Eva", u"Neu");
    neu->Flurstuecksdaten->Flurstueck = u"18";
    antwort = eNeu;
    Sql(u"CREATE TRIGGER nein " + UString(f.trigger) + u" BEGIN SELECT RAISE(ABORT, 'gesperrt'); END;");
    const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
    EXPECT_EQ(PersonenStand(*gb.ADOConnection).at(u"Kr\u00FCger"), vorher.at(u"Kr\u00FCger"));
    EXPECT_TRUE(krueger->Checked);
    EXPECT_EQ(krueger->GEObueroAdressID, u"1");
    EXPECT_EQ(zeilen[0].Bild, ciBildVorhanden);
    EXPECT_FALSE(neu->Checked);
    EXPECT_EQ(ergebnis.iNichtGeschrieben, 1);
    EXPECT_EQ(ergebnis.iNeu, 1);
    EXPECT_NE(ergebnis.Zusammenfassung().find(u"1 \u00FCbergangen (1 von der Datenbank abgelehnt)"), UString::npos);
    ASSERT_FALSE(meldungen.empty());
    EXPECT_EQ(meldungen[0].second.rfind(f.meldung, 0), 0u) << UStringToUtf8(meldungen[0].second);
    EXPECT_NE(meldungen[0].second.find(u"gesperrt"), UString::npos);

    // the office drops its trigger; the button is pressed again
    Sql(u"DROP TRIGGER nein;");
    meldungen.clear();
    const TGBSchreibErgebnis nochmal = GBSchreiben(umgebung);
    EXPECT_EQ(nochmal.iEintraege, 1);
    EXPECT_EQ(nochmal.iAktualisiert, 1);
    EXPECT_FALSE(krueger->Checked);
    EXPECT_EQ(Zeilen(u"SELECT Strasse FROM GBAdresse WHERE ID=1;"), std::vector<UString>{u"Am Markt"});
    EXPECT_EQ(Zeilen(u"SELECT [#Adresstyp] FROM GBAuftragAdresse WHERE [#Adresse]=1 ORDER BY 1;"),
              (std::vector<UString>{u"4", u"5"}));
    EXPECT_TRUE(meldungen.empty());
  }
}

// The entries of a write go in together where the database takes that cheaply; a commit the
// database refuses leaves every entry it held as it was: no row written, the rows checked, their
// images and ids as before (also the second row of an owner that took the first one's new
// address). Pressing the button again writes them.
TEST_F(Schreiben, ARefusedCommitLeavesItsEntriesAsTheyWere) {
  TEintrag* a1 = NeuerEintrag(u"PA", u"Herr", u"Hans", u"Albers");
  TEintrag* a2 = NeuerEintrag(u"PA", u"Herr", u"Hans", u"Albers");
  a2->Flurstuecksdaten->Flurstueck = u"18";
  TEintrag* b = NeuerEintrag(u"PB", u"Frau", u"Eva", u"Brandt");
  bool oAbgelehnt = false;
  gb.ADOConnection->OnWillExecute = [&oAbgelehnt](const UString& sql) {
    if (sql == u"COMMIT" && !oAbgelehnt) {
      oAbgelehnt = true;
      throw EADOError(u"Festplatte voll");
    }
  };
  const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
  EXPECT_TRUE(oAbgelehnt);
  EXPECT_EQ(ergebnis.iNichtGeschrieben, 3);
  EXPECT_EQ(ergebnis.iNeu + ergebnis.iZugeordnet, 0);
  for (const TSchreibZeile& z : zeilen) {
    EXPECT_TRUE(z.Eintrag->Checked);
    EXPECT_EQ(z.Eintrag->GEObueroAdressID, u"-1");
    EXPECT_EQ(z.Bild, ciBildNeu);
  }
  for (const char16_t* t : {u"GBAdresse", u"GBAdresseWortIndex", u"GBAuftragAdresse", u"GBAuftragGemarkung"})
    EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM " + UString(t) + u";"), u"0") << UStringToUtf8(t);
  ASSERT_EQ(meldungen.size(), 1u);
  EXPECT_EQ(meldungen[0].second.rfind(u"Fehler beim Schreiben in die GEOb\u00FCro-Datenbank.", 0), 0u);
  EXPECT_NE(meldungen[0].second.find(u"Festplatte voll"), UString::npos);

  const TGBSchreibErgebnis nochmal = GBSchreiben(umgebung);
  EXPECT_EQ((std::vector<int>{nochmal.iNeu, nochmal.iZugeordnet, nochmal.iNichtGeschrieben}),
            (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(a1->GEObueroAdressID, a2->GEObueroAdressID);
  EXPECT_NE(a1->GEObueroAdressID, b->GEObueroAdressID);
  EXPECT_FALSE(a2->Checked);
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;"), u"2");
}

// A write cut off between any two statements (a connection that fails from the n-th statement
// on and is then closed, as a killed process leaves it) leaves each entry as it was or as
// written: a first write into a database that knows one of the owners, and a later delivery
// over it. The entries before a message (here for an owner without a type) are committed
// before it is shown; those after it go in with the write's end.
TEST_F(Schreiben, CutOffAnywhereEachEntryIsAsItWasOrAsWritten) {
  Sql(u"INSERT INTO GBAdresse (ID, [#PAnrede], Vorname, Nachname, PLZ, Ort, Strasse, Hausnr) VALUES "
      u"(1, 1, 'Clara', 'Clausen', '53115', 'Bonn', 'Hauptstr.', '1');");
  gb.ADOConnection->Close();
  struct Person {
    const char16_t *id, *vorname, *nachname, *flurstueck;
  };
  const Person personen[] = {{u"PA", u"Anna", u"Albers", u"10/1"},
                             {u"PB", u"Bernd", u"Brandt", u"11"},
                             {u"PX", u"Xaver", u"Ohne", u"99"},
                             {u"PC", u"Clara", u"Clausen", u"12"},
                             {u"PD", u"Dora", u"Dietz", u"13"}};
  // The entries of a delivery: the later one moves Albers, gives Brandt another type, Clausen a
  // telephone number, and brings Dietz.
  auto lieferung = [&](bool oSpaeter, TADOConnection& c) {
    zeilen.clear();
    eintraege.clear();
    for (const Person& p : personen) {
      if (!oSpaeter && UString(p.id) == u"PD") continue;
      const UString id = IdVon(c, p.nachname);
      TEintrag* e = NeuerEintrag(p.id, u"Frau", p.vorname, p.nachname, id == u"-1" ? ciBildNeu : ciBildVorhanden);
      e->GEObueroAdressID = id;
      e->Flurstuecksdaten->Flurstueck = p.flurstueck;
      e->Adresse->Hausnummer = u"1";
      if (UString(p.id) == u"PX") e->AdresstypID.clear();
      if (!oSpaeter) continue;
      if (UString(p.id) == u"PA") e->Adresse->Strasse = u"Am Markt";
      if (UString(p.id) == u"PB") e->AdresstypID = u"5|4";
      if (UString(p.id) == u"PC") e->Kontaktdaten->Telefon->Add(u"0228 1");
    }
  };
  auto oeffnen = [](const fs::path& datei) {
    auto g = std::make_unique<TGeobuero>();
    g->ADOConnection = std::make_unique<TADOConnection>();
    g->ADOConnection->SetConnectionString(u"Provider=SQLite3;Data Source=" + U(datei) + u";");
    g->ADOConnection->SetConnected(true);
    g->LadeGBAdressen();
    g->LadeGBAuftragAdressen(7);
    return g;
  };
  // Writes the delivery into the file; fails every statement from the n-th on (0: none);
  // the number of statements it ran.
  auto schreiben = [&](bool oSpaeter, const fs::path& datei, int n) {
    const std::unique_ptr<TGeobuero> g = oeffnen(datei);
    lieferung(oSpaeter, *g->ADOConnection);
    // once cut off, a transaction left open stays so while the rest of the write reports
    pfMeldungUmleiten = [](TMeldungsart, const UString&) {};
    int i = 0;
    g->ADOConnection->OnWillExecute = [&i, n](const UString&) {
      if (++i >= n && n > 0) throw EADOError(u"abgebrochen");
    };
    umgebung.Geobuero = g.get();
    entscheidung = eAlleNeu;
    GBSchreiben(umgebung);
    umgebung.Geobuero = nullptr;
    g->ADOConnection->Close();  // what is not committed goes
    return i;
  };
  auto stand = [&](const fs::path& datei) { return PersonenStand(*oeffnen(datei)->ADOConnection); };

  const fs::path vorher = dir / "vorher.sqlite", danach = dir / "danach.sqlite", versuch = dir / "versuch.sqlite";
  fs::copy_file(db, vorher);
  for (const bool oSpaeter : {false, true}) {
    fs::copy_file(vorher, danach, fs::copy_options::overwrite_existing);
    const int n = schreiben(oSpaeter, danach, 0);
    const std::map<UString, UString> alt = stand(vorher), neu = stand(danach);
    ASSERT_EQ(neu.size(), oSpaeter ? 4u : 3u);  // the owner without a type is not written
    for (const auto& [name, text] : neu) EXPECT_NE(alt.count(name) ? alt.at(name) : UString(), text);
    std::set<std::size_t> geschrieben;  // how many persons were written, over all cuts
    for (int k = 1; k <= n + 1; ++k) {
      fs::copy_file(vorher, versuch, fs::copy_options::overwrite_existing);
      schreiben(oSpaeter, versuch, k);
      const std::map<UString, UString> jetzt = stand(versuch);
      std::size_t wie = 0;
      for (const Person& p : personen) {
        const auto a = alt.find(p.nachname), b = neu.find(p.nachname), j = jetzt.find(p.nachname);
        const UString ist = j == jetzt.end() ? UString() : j->second;
        const bool oAlt = ist == (a == alt.end() ? UString() : a->second);
        const bool oNeu = ist == (b == neu.end() ? UString() : b->second);
        EXPECT_TRUE(oAlt || oNeu) << "cut at statement " << k << ": " << UStringToUtf8(p.nachname) << "\n"
                                  << UStringToUtf8(ist);
        wie += oNeu && !oAlt;
      }
      geschrieben.insert(wie);
    }
    // cut before the message, after it, and not at all
    EXPECT_EQ(geschrieben, (std::set<std::size_t>{0, 2, oSpaeter ? 4u : 3u}));
    fs::copy_file(danach, vorher, fs::copy_options::overwrite_existing);
  }
}

// Within one write an address keeps every type that any of its checked entries gives, whichever
// entry comes first: a second write of the same session, with the office's note typed between,
// keeps the annotated row; so does a type taken in the grid from one of the two entries. Taken
// from both, the type goes.
TEST_F(Schreiben, TheTypesOfAnAddressHoldInAnyEntryOrder) {
  for (const bool oErbbauZuerst : {false, true}) {
    SCOPED_TRACE(oErbbauZuerst ? "hereditary building right first" : "plain parcel first");
    Sql(u"DELETE FROM GBAdresse;");
    Sql(u"DELETE FROM GBAuftragAdresse;");
    zeilen.clear();
    eintraege.clear();
    gb.obListGBAdresse.reset();
    gb.LadeGBAdressen();
    auto eintrag = [&](const char16_t* typen, const char16_t* flurstueck) {
      TEintrag* e = NeuerEintrag(u"P1", u"Herr", u"S\u00F6ren", u"Kr\u00FCger");
      e->AdresstypID = typen;
      e->Flurstuecksdaten->Flurstueck = flurstueck;
      return e;
    };
    TEintrag* erbbau = nullptr;
    if (oErbbauZuerst) erbbau = eintrag(u"5|2", u"30");
    eintrag(u"5", u"15/2");
    if (!oErbbauZuerst) erbbau = eintrag(u"5|2", u"30");
    ASSERT_EQ(GBSchreiben(umgebung).iNeu, 1);
    Sql(u"UPDATE GBAuftragAdresse SET Bemerkung='Zustimmung liegt vor', ONR='A-17' WHERE [#Adresstyp]=2;");
    const std::vector<UString> annotiert =
        Zeilen(u"SELECT ID, [#Adresstyp], Bemerkung, ONR FROM GBAuftragAdresse ORDER BY ID;");
    ASSERT_EQ(annotiert.size(), 2u);

    auto nochmal = [&] {
      for (const TSchreibZeile& z : zeilen) z.Eintrag->Checked = true;
      const TGBSchreibErgebnis e = GBSchreiben(umgebung);
      EXPECT_EQ(e.iZugeordnet, 2);
      return Zeilen(u"SELECT ID, [#Adresstyp], Bemerkung, ONR FROM GBAuftragAdresse ORDER BY ID;");
    };
    EXPECT_EQ(nochmal(), annotiert);
    AdresstypenGewaehlt(*erbbau, u"2");  // the owner's type taken from one entry in the window
    EXPECT_EQ(nochmal(), annotiert);
    AdresstypenGewaehlt(*erbbau, u"5");  // the hereditary building right taken from the only entry with it
    EXPECT_EQ(nochmal(), std::vector<UString>{annotiert[0]});
    EXPECT_EQ(Zeilen(u"SELECT [#Adresstyp] FROM GBAuftragAdresse;"), std::vector<UString>{u"5"});
    EXPECT_TRUE(meldungen.empty());
  }
}

// An assignment the office left without a type is no type: it stays with its id and every
// column, the job gives the address no type, and the entry writes the types of the delivery. No
// write inserts a type the office database does not hold.
TEST_F(Schreiben, AnAssignmentWithoutATypeStaysAndGivesNoType) {
  Sql(u"INSERT INTO GBAdresse (ID, [#PAnrede], Vorname, Nachname, PLZ, Ort, Strasse, Hausnr) VALUES "
      u"(1, 0, 'J\u00FCrgen', 'Sch\u00E4fer', '53115', 'Bonn', 'Hauptstr.', '12 a');");
  Sql(u"INSERT INTO GBAuftragAdresse (ID, [#Adresse], [#Auftrag], [#Adresstyp], Bemerkung, GMLID, ONR) VALUES "
      u"(40, 1, 7, NULL, 'Typ kl\u00E4ren', 'P1', 'A-3');");
  gb.LadeGBAdressen();
  gb.LadeGBAuftragAdressen(7);
  EXPECT_EQ(gb.GetAdresstypen(u"1", u"7"), u"");
  TEintrag* e = NeuerEintrag(u"P1", u"Herr", u"J\u00FCrgen", u"Sch\u00E4fer", ciBildVorhanden);
  e->GEObueroAdressID = u"1";
  for (int i = 0; i < 2; ++i) {
    e->Checked = true;
    EXPECT_EQ(GBSchreiben(umgebung).iZugeordnet, 1);
    EXPECT_EQ(Zeilen(u"SELECT ID, [#Adresstyp], Bemerkung, GMLID, ONR FROM GBAuftragAdresse ORDER BY ID;"),
              (std::vector<UString>{u"40|<NULL>|Typ kl\u00E4ren|P1|A-3", u"41|5|von O'Brien|P1|<NULL>"}));
    EXPECT_EQ(gb.GetAdresstypen(u"1", u"7"), u"5");
  }
  EXPECT_TRUE(meldungen.empty());
}

// The word index of an inserted or updated address holds the words of what is stored, cut to
// its columns: a street of 2,000 characters gives the words of its first 48.
TEST_F(Schreiben, TheWordIndexHoldsTheWordsOfWhatIsStored) {
  UString strasse = u"Am Wiesengrund";
  while (strasse.size() < 2000) strasse += u" Zusatz" + IntToStr(static_cast<int>(strasse.size()));
  auto woerterWieGespeichert = [&](const UString& id) {
    TStringList w;
    const std::vector<UString> zeile = Zeilen(u"SELECT Vorname, Nachname, Firma, PLZ, Ort, Strasse FROM GBAdresse "
                                              u"WHERE ID=" + id + u";");
    UString rest = zeile.at(0) + u"|";
    for (int i = 0; i < 6; ++i) {
      const std::size_t p = rest.find(u'|');
      const UString wert = rest.substr(0, p);
      WortindexWoerter(wert == u"<NULL>" ? UString() : wert, false, 8, TStringList(), w);
      rest = rest.substr(p + 1);
    }
    WortindexWoerter(Wert(u"SELECT Hausnr FROM GBAdresse WHERE ID=" + id + u";"), true, 8, TStringList(), w);
    std::vector<UString> v;
    for (int i = 0; i < w.Count(); ++i)
      if (!w[i].empty()) v.push_back(w[i]);
    return v;
  };
  TEintrag* e = NeuerEintrag(u"P1", u"Herr", u"Hans", u"Lang");
  e->Adresse->Strasse = strasse;
  GBSchreiben(umgebung);
  ASSERT_EQ(e->GEObueroAdressID, u"1");
  EXPECT_EQ(Wert(u"SELECT length(Strasse) FROM GBAdresse WHERE ID=1;"), u"48");
  const std::vector<UString> worte = Zeilen(u"SELECT Wort FROM GBAdresseWortIndex WHERE [#Adresse]=1 ORDER BY ID;");
  EXPECT_EQ(worte, woerterWieGespeichert(u"1"));
  EXPECT_LT(worte.size(), 20u);

  // taken over into a stored address
  e->Checked = true;
  e->Adresse->Strasse = u"Kurzweg " + strasse;
  e->Person->Vorname = UString(70, u'x') + u" Peter";
  antwort = eNeu;
  GBSchreiben(umgebung);
  EXPECT_EQ(Wert(u"SELECT Vorname FROM GBAdresse WHERE ID=1;"), UString(64, u'x'));
  EXPECT_EQ(Zeilen(u"SELECT Wort FROM GBAdresseWortIndex WHERE [#Adresse]=1 ORDER BY ID;"), woerterWieGespeichert(u"1"));
}

// A new embedded database never gives a new row the id of a deleted one, in any table; one made by
// an earlier version, whose ids are plain row ids, is written as before.
TEST_F(Schreiben, NoIdIsGivenTwice) {
  const std::unique_ptr<TGeobuero> g = Eingebettet("ids.sqlite");
  umgebung.Geobuero = g.get();
  umgebung.Auftrag = nullptr;
  EXPECT_EQ(Text(*g->ADOConnection, u"SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name LIKE 'GB%' AND "
                                    u"sql NOT LIKE '%ID INTEGER PRIMARY KEY AUTOINCREMENT%';"),
            u"0;");
  NeuerEintrag(u"P1", u"Herr", u"Hans", u"Erster");
  GBSchreiben(umgebung);
  const UString erste = IdVon(*g->ADOConnection, u"Erster");
  AndereVerbindung(dir / "ids.sqlite")->Execute(u"DELETE FROM GBAdresse WHERE ID=" + erste + u";");
  NeuerEintrag(u"P2", u"Frau", u"Eva", u"Zweite");
  GBSchreiben(umgebung);
  const UString zweite = IdVon(*g->ADOConnection, u"Zweite");
  EXPECT_GT(StrToInt(zweite), StrToInt(erste));
  EXPECT_TRUE(meldungen.empty());

  // a database of the earlier schema: opened, given its indexes and written
  const fs::path alt = dir / "alt.sqlite";
  {
    TADOConnection c;
    c.SetConnectionString(SqliteConnectionString(alt));
    c.SetConnected(true);
    CreateOfficeTables(c);
    for (const char16_t* t : {u"GBAdresse", u"GBAdresseWortIndex"}) {
      const UString neu = UString(t) + u"_neu";
      const UString sql = Text(c, u"SELECT sql FROM sqlite_master WHERE name='" + UString(t) + u"';");
      c.Execute(StringReplace(StringReplace(sql.substr(0, sql.size() - 1), u" AUTOINCREMENT", u"", rfReplaceAll),
                              u"CREATE TABLE " + UString(t), u"CREATE TABLE " + neu, rfReplaceAll) +
                u";");
      c.Execute(u"DROP TABLE " + UString(t) + u";");
      c.Execute(u"ALTER TABLE " + neu + u" RENAME TO " + t + u";");
    }
    c.Execute(u"INSERT INTO GBAdresstyp (ID, Kurzname, Name, Sortierung) VALUES (5, 'EI', 'Eigent\u00FCmer', 5);");
  }
  const std::unique_ptr<TGeobuero> a = std::make_unique<TGeobuero>();
  bool oNeu = true;
  ASSERT_TRUE(a->ConnectEingebettet(U(alt), oNeu));
  EXPECT_FALSE(oNeu);
  a->OnMeldung = gb.OnMeldung;
  a->LadeGBAdressen();
  umgebung.Geobuero = a.get();
  zeilen.clear();
  NeuerEintrag(u"P3", u"Herr", u"Karl", u"Alt");
  EXPECT_EQ(GBSchreiben(umgebung).iNeu, 1);
  EXPECT_EQ(Text(*a->ADOConnection, u"SELECT COUNT(*) FROM GBAdresseWortIndex;"), u"7;");
  EXPECT_TRUE(meldungen.empty());
}

// Two writers of one delivery into one database, each into its own job, each having loaded the
// addresses before the other wrote: the second finds the addresses the first made, and every
// person has one address. So also where the second loaded its job's assignments after the first
// wrote: they name addresses that its address cache, loaded before, lacks.
TEST_F(Schreiben, TwoWritersStoreEachOwnerOnce) {
  for (const bool oZuordnungenDanach : {false, true}) {
    SCOPED_TRACE(oZuordnungenDanach ? "assignments loaded after the first write" : "all loaded before");
    const char* datei = oZuordnungenDanach ? "zwei-danach.sqlite" : "zwei.sqlite";
    const std::unique_ptr<TGeobuero> erster = Eingebettet(datei);
    const std::unique_ptr<TGeobuero> zweiter = Eingebettet(datei);
    erster->ADOConnection->Execute(u"INSERT INTO GBAuftrag (ID, Nummer) VALUES (2, '2026-002');");
    erster->LadeGBAuftragAdressen(1);
    if (!oZuordnungenDanach) zweiter->LadeGBAuftragAdressen(2);
    auto schreiben = [&](TGeobuero& g, int iAuftrag) {
      zeilen.clear();
      int i = 0;
      for (const char16_t* p : {u"A", u"B", u"A", u"C"})
        NeuerEintrag(UString(u"DEBWP000000000") + p, u"Herr", u"Hans", UString(u"Eigner ") + p)
            ->Flurstuecksdaten->Flurstueck = IntToStr(++i);
      TGBAuftrag a;
      a.AuftragsID = iAuftrag;
      umgebung.Geobuero = &g;
      umgebung.Auftrag = &a;
      const TGBSchreibErgebnis e = GBSchreiben(umgebung);
      umgebung.Auftrag = nullptr;
      return std::vector<int>{e.iNeu, e.iZugeordnet, e.iEntscheidungen};
    };
    EXPECT_EQ(schreiben(*erster, 1), (std::vector<int>{3, 1, 0}));
    if (oZuordnungenDanach) zweiter->LadeGBAuftragAdressen(2);
    EXPECT_EQ(schreiben(*zweiter, 2), (std::vector<int>{0, 4, 0}));
    EXPECT_EQ(Text(*zweiter->ADOConnection, u"SELECT COUNT(*) FROM GBAdresse WHERE Nachname LIKE 'Eigner%';"), u"3;");
    EXPECT_EQ(Text(*zweiter->ADOConnection, u"SELECT GMLID FROM GBAuftragAdresse GROUP BY GMLID "
                                            u"HAVING COUNT(DISTINCT [#Adresse]) > 1;"),
              u"");
    EXPECT_EQ(Text(*zweiter->ADOConnection, u"SELECT [#Auftrag], COUNT(*) FROM GBAuftragGemarkung GROUP BY 1;"),
              u"1|4;2|4;");
    EXPECT_TRUE(meldungen.empty());
    umgebung.Geobuero = &gb;  // the writers go
  }
}

// The same with two processes writing at once, many owners each.
TEST_F(Schreiben, TwoProcessesWritingAtOnceStoreEachOwnerOnce) {
  const fs::path datei = dir / "gleichzeitig.sqlite";
  Eingebettet("gleichzeitig.sqlite")->ADOConnection->Execute(
      u"INSERT INTO GBAuftrag (ID, Nummer) VALUES (2, '2026-002');");
  constexpr int kPersonen = 60;
  pid_t kinder[2];
  for (int k = 0; k < 2; ++k) {
    kinder[k] = fork();
    ASSERT_GE(kinder[k], 0);
    if (kinder[k] != 0) continue;
    // a writer of its own: loads, then writes every owner into its job
    TGeobuero g;
    bool oNeu = false;
    if (!g.ConnectEingebettet(U(datei), oNeu)) _exit(2);
    g.LadeGBAdressen();
    g.LadeGBAuftragAdressen(k + 1);
    pfMeldungUmleiten = nullptr;
    int iFehler = 0;
    g.OnMeldung = [&iFehler](TGeobueroMeldung, const UString&) { ++iFehler; };
    zeilen.clear();
    for (int i = 0; i < kPersonen; ++i)
      NeuerEintrag(u"DEBWP" + IntToStr(100000 + i), u"Herr", u"Hans", u"Eigner " + IntToStr(i));
    TGBAuftrag a;
    a.AuftragsID = k + 1;
    umgebung.Geobuero = &g;
    umgebung.Auftrag = &a;
    const TGBSchreibErgebnis e = GBSchreiben(umgebung);
    g.ADOConnection->Close();
    _exit(iFehler == 0 && e.iNeu + e.iZugeordnet == kPersonen ? 0 : 3);
  }
  for (const pid_t kind : kinder) {
    int status = 0;
    ASSERT_EQ(waitpid(kind, &status, 0), kind);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const std::unique_ptr<TADOConnection> c = AndereVerbindung(datei);
  EXPECT_EQ(Text(*c, u"SELECT COUNT(*) FROM GBAdresse WHERE Nachname LIKE 'Eigner%';"), IntToStr(kPersonen) + u";");
  EXPECT_EQ(Text(*c, u"SELECT COUNT(*) FROM GBAuftragAdresse;"), IntToStr(2 * kPersonen) + u";");
}
