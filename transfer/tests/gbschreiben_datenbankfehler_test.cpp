// The write when the database fails under it: a commit refused before a decision, a refusal
// that ends the transaction, a refused district, a fault that hits every entry, a full disk;
// and the database open to readers while the write runs.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>

#include "transfer/tests/gbschreiben_fixture.h"

namespace {

// Fails the statements that begin with sAnfang with sText, the first n of them (0: all).
std::function<void(const UString&)> Ablehnen(const UString& sAnfang, const UString& sText, int n = 0) {
  auto gezaehlt = std::make_shared<int>(0);
  return [=](const UString& sql) {
    if (sql.rfind(sAnfang, 0) == 0 && (n == 0 || (*gezaehlt)++ < n)) throw EADOError(sText);
  };
}

const UString kAbgebrochen = u"Das Schreiben nach GEOb\u00FCro wurde abgebrochen. ";
const UString kSchreibFehler = u"Fehler beim Schreiben in die GEOb\u00FCro-Datenbank.";

}  // namespace

// The batch is committed before the decision dialog; a commit refused there takes back the
// batch, and with it what the entry being decided may refer to. The dialog then shows the stored
// address as the database holds it, keeping it writes its words; an entry whose stored address
// was made in the lost batch starts anew as a new address; a full disk ends the write before
// anything is asked.
TEST_F(Schreiben, ACommitRefusedBeforeADecisionLeavesNothingBehind) {
  struct Fall {
    const char* name;
    bool oGleichePerson;  // the decided entry's address was made in the batch
    const char16_t* fehler;
  } faelle[] = {
      {"stored address", false, u"abgelehnt"},
      {"address of the lost batch", true, u"abgelehnt"},
      {"full disk", false, u"database or disk is full"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    for (const char16_t* t : {u"GBAdresse", u"GBAdresseWortIndex", u"GBAuftragAdresse", u"GBAuftragGemarkung"})
      Sql(u"DELETE FROM " + UString(t) + u";");
    Sql(u"INSERT INTO GBAdresse (ID, [#PAnrede], Vorname, Nachname, PLZ, Ort, Strasse, Hausnr) VALUES "
        u"(1, 0, 'S\u00F6ren', 'Kr\u00FCger', '53115', 'Bonn', 'Hauptstr.', '12 a');");
    Sql(u"INSERT INTO GBAdresseWortIndex ([#Adresse], Wort) VALUES (1, 'alt');");
    gb.obListGBAdresse.reset();
    gb.LadeGBAdressen();
    zeilen.clear();
    eintraege.clear();
    meldungen.clear();
    dialoge = 0;
    entscheidung = eKeine;
    TEintrag* albers = NeuerEintrag(u"PA", u"Frau", u"Anna", u"Albers");
    TEintrag* entschieden = nullptr;
    if (f.oGleichePerson) {
      entschieden = NeuerEintrag(u"PA", u"Frau", u"Anna", u"Albers");
      entschieden->Flurstuecksdaten->Flurstueck = u"18";
    } else {
      entschieden = NeuerEintrag(u"P1", u"Herr", u"S\u00F6ren", u"Kr\u00FCger", ciBildVorhanden);
      entschieden->GEObueroAdressID = u"1";
    }
    entschieden->Adresse->Strasse = u"Am Markt";  // differs: the decision is asked
    std::vector<UString> gezeigt;
    umgebung.OnEntscheidung = [&](TGBAdresse* a, TEintrag*) {
      ++dialoge;
      gezeigt.push_back(a != nullptr ? a->Nachname + u"|" + a->Strasse : UString(u"<nil>"));
      return eAlt;
    };
    gb.ADOConnection->OnWillExecute = Ablehnen(u"COMMIT", f.fehler, 1);
    const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
    gb.ADOConnection->OnWillExecute = nullptr;
    EXPECT_TRUE(albers->Checked);
    // its row takes the address its person has by now
    EXPECT_EQ(albers->GEObueroAdressID, f.oGleichePerson ? entschieden->GEObueroAdressID : UString(u"-1"));
    ASSERT_EQ(meldungen.size(), 1u);
    if (UString(f.fehler) == u"abgelehnt") {
      EXPECT_EQ(meldungen[0].second.rfind(kSchreibFehler, 0), 0u) << UStringToUtf8(meldungen[0].second);
      EXPECT_FALSE(entschieden->Checked);
      EXPECT_EQ(ergebnis.iNichtGeschrieben, 1);
    } else {
      EXPECT_EQ(meldungen[0].second.rfind(kAbgebrochen + u"Der Datentr\u00E4ger", 0), 0u)
          << UStringToUtf8(meldungen[0].second);
      EXPECT_TRUE(entschieden->Checked);
      EXPECT_EQ((std::vector<int>{ergebnis.iNichtGeschrieben, ergebnis.iNichtVersucht}), (std::vector<int>{1, 1}));
      EXPECT_EQ(dialoge, 0);
      EXPECT_EQ(Zeilen(u"SELECT Wort FROM GBAdresseWortIndex;"), std::vector<UString>{u"alt"});
      EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;"), u"1");
      continue;
    }
    if (f.oGleichePerson) {
      // no address of the lost batch was shown; the entry made the person's address anew
      EXPECT_EQ(dialoge, 0);
      EXPECT_EQ(ergebnis.iNeu, 1);
      EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse WHERE Nachname='Albers';"), u"1");
      EXPECT_EQ(Wert(u"SELECT Strasse FROM GBAdresse WHERE Nachname='Albers';"), u"Am Markt");
    } else {
      EXPECT_EQ(gezeigt, std::vector<UString>{u"Kr\u00FCger|Hauptstr."});
      EXPECT_EQ(Zeilen(u"SELECT Wort FROM GBAdresseWortIndex WHERE [#Adresse]=1 ORDER BY ID;"),
                (std::vector<UString>{u"soeren", u"krueger", u"53115", u"bonn", u"hauptstr", u"12", u"a"}));
    }
    // the button pressed again writes the rest, the person once
    meldungen.clear();
    albers->Checked = true;
    EXPECT_EQ(GBSchreiben(umgebung).iNichtGeschrieben, 0);
    EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse WHERE Nachname='Albers';"), u"1");
    EXPECT_TRUE(meldungen.empty());
  }
}

// A refusal that makes the database end the whole transaction (a trigger's RAISE(ROLLBACK))
// takes the batch with it: no statement of the entry runs after it, every entry of the batch is
// as it was and stays checked. Pressed again without the trigger, all are written.
TEST_F(Schreiben, ARefusalThatEndsTheTransactionTakesItsBatchBack) {
  const char16_t* trigger[] = {
      u"BEFORE UPDATE ON GBAdresse WHEN OLD.ID=1",
      u"BEFORE DELETE ON GBAdresseWortIndex WHEN OLD.[#Adresse]=1",
      u"BEFORE INSERT ON GBAuftragAdresse WHEN NEW.[#Adresse]=1",
      u"BEFORE DELETE ON GBAuftragGemarkung WHEN OLD.[#Adresse]=1",
  };
  // the rows of every address but Brandt's
  auto stand = [this] {
    return Zeilen(u"SELECT * FROM (SELECT 'A', ID AS A, Vorname, Strasse FROM GBAdresse UNION ALL "
                  u"SELECT 'W', [#Adresse], Wort, ID FROM GBAdresseWortIndex UNION ALL "
                  u"SELECT 'Z', [#Adresse], [#Adresstyp], ID FROM GBAuftragAdresse UNION ALL "
                  u"SELECT 'F', [#Adresse], Flurst\u00FCck, ID FROM GBAuftragGemarkung) "
                  u"WHERE A NOT IN (SELECT ID FROM GBAdresse WHERE Nachname='Brandt') ORDER BY 1, 2, 3, 4;");
  };
  for (const char16_t* t : trigger) {
    SCOPED_TRACE(UStringToUtf8(t));
    for (const char16_t* tabelle : {u"GBAdresse", u"GBAdresseWortIndex", u"GBAuftragAdresse", u"GBAuftragGemarkung"})
      Sql(u"DELETE FROM " + UString(tabelle) + u";");
    Sql(u"INSERT INTO GBAdresse (ID, [#PAnrede], Vorname, Nachname, PLZ, Ort, Strasse, Hausnr) VALUES "
        u"(1, 0, 'S\u00F6ren', 'Kr\u00FCger', '53115', 'Bonn', 'Hauptstr.', '12 a');");
    Sql(u"INSERT INTO GBAdresseWortIndex ([#Adresse], Wort) VALUES (1, 'soeren'), (1, 'krueger');");
    Sql(u"INSERT INTO GBAuftragAdresse ([#Adresse], [#Auftrag], [#Adresstyp], GMLID) VALUES (1, 7, 6, 'P1');");
    Sql(u"INSERT INTO GBAuftragGemarkung ([#Gemarkung], [#Adresse], [#Auftrag], Flur, Flurst\u00FCck) VALUES "
        u"(3, 1, 7, '3', '17/2');");
    gb.obListGBAdresse.reset();
    gb.LadeGBAdressen();
    const std::vector<UString> vorher = stand();
    zeilen.clear();
    eintraege.clear();
    meldungen.clear();
    TEintrag* albers = NeuerEintrag(u"PA", u"Frau", u"Anna", u"Albers");
    albers->Flurstuecksdaten->Flurstueck = u"10";
    TEintrag* krueger = NeuerEintrag(u"P1", u"Herr", u"S\u00F6ren", u"Kr\u00FCger", ciBildVorhanden);
    krueger->GEObueroAdressID = u"1";
    krueger->Adresse->Strasse = u"Am Markt";
    TEintrag* brandt = NeuerEintrag(u"PB", u"Herr", u"Bernd", u"Brandt");
    brandt->Flurstuecksdaten->Flurstueck = u"11";
    entscheidung = eAlleNeu;  // nothing asked: no commit before Krüger's entry
    Sql(u"CREATE TRIGGER nein " + UString(t) + u" BEGIN SELECT RAISE(ROLLBACK, 'gesperrt'); END;");
    const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
    EXPECT_EQ(stand(), vorher);
    EXPECT_TRUE(albers->Checked);
    EXPECT_TRUE(krueger->Checked);
    EXPECT_EQ(krueger->GEObueroAdressID, u"1");
    EXPECT_FALSE(brandt->Checked);  // in a batch of its own
    EXPECT_EQ((std::vector<int>{ergebnis.iNichtGeschrieben, ergebnis.iNeu}), (std::vector<int>{2, 1}));
    ASSERT_EQ(meldungen.size(), 1u);
    EXPECT_NE(meldungen[0].second.find(u"gesperrt"), UString::npos);

    Sql(u"DROP TRIGGER nein;");
    meldungen.clear();
    const TGBSchreibErgebnis nochmal = GBSchreiben(umgebung);
    EXPECT_EQ((std::vector<int>{nochmal.iNeu, nochmal.iZugeordnet, nochmal.iNichtGeschrieben}),
              (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(Zeilen(u"SELECT Wort FROM GBAdresseWortIndex WHERE [#Adresse]=1 ORDER BY ID;"),
              (std::vector<UString>{u"soeren", u"krueger", u"53115", u"bonn", u"am", u"markt", u"12", u"a"}));
    EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAuftragGemarkung WHERE [#Adresse]=1;"), u"1");
    EXPECT_TRUE(meldungen.empty());
  }
}

// A district the database refuses to make (a lock past the wait, a rule of the office) is no
// missing district: the entry is refused like any other and the next one asks again; nothing is
// written without its parcel row, and the end does not ask for the district to be made by hand.
TEST_F(Schreiben, ARefusedDistrictIsNoMissingDistrict) {
  umgebung.OnGemeindename = [](const UString&) { return UString(u"Neustadt"); };
  umgebung.OnGemarkungsname = [](const UString&) { return UString(u"Neudorf"); };
  struct Fall {
    const char* name;
    bool oTrigger;  // else a lock past the wait at the first insert of the municipality
  } faelle[] = {{"lock", false}, {"trigger", true}};
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    Sql(u"DELETE FROM GBAdresse;");
    Sql(u"DELETE FROM GBAuftragGemarkung;");
    Sql(u"DELETE FROM GBGemarkung WHERE ID<>3;");
    Sql(u"DELETE FROM GBGemarkungsGemeinde WHERE ID<>1;");
    zeilen.clear();
    eintraege.clear();
    meldungen.clear();
    infos.clear();
    std::vector<TEintrag*> e;
    for (const char16_t* p : {u"PA", u"PB", u"PC"}) {
      e.push_back(NeuerEintrag(p, u"Herr", u"Hans", UString(u"Eigner ") + p));
      e.back()->Flurstuecksdaten->Gemarkung = u"9999";
      e.back()->Flurstuecksdaten->Flurstueck = p;
    }
    if (f.oTrigger)
      Sql(u"CREATE TRIGGER nein BEFORE INSERT ON GBGemarkungsGemeinde BEGIN SELECT RAISE(ABORT, 'gesperrt'); END;");
    else
      gb.ADOConnection->OnWillExecute = Ablehnen(u"INSERT INTO GBGemarkungsGemeinde", u"database is locked", 1);
    const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
    gb.ADOConnection->OnWillExecute = nullptr;
    EXPECT_TRUE(infos.empty());  // no district to be made by hand
    ASSERT_EQ(meldungen.size(), 1u);
    EXPECT_NE(meldungen[0].second.find(f.oTrigger ? u"gesperrt" : u"database is locked"), UString::npos);
    EXPECT_EQ(ergebnis.iFlurstueckeFehlen, 0);
    if (f.oTrigger) {
      EXPECT_EQ(ergebnis.iNichtGeschrieben, 3);
      for (TEintrag* x : e) EXPECT_TRUE(x->Checked);
      EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;"), u"0");
      Sql(u"DROP TRIGGER nein;");
      meldungen.clear();
      EXPECT_EQ(GBSchreiben(umgebung).iNeu, 3);
    } else {
      EXPECT_EQ((std::vector<int>{ergebnis.iNichtGeschrieben, ergebnis.iNeu}), (std::vector<int>{1, 2}));
      EXPECT_TRUE(e[0]->Checked);
      EXPECT_EQ(GBSchreiben(umgebung).iNeu, 1);
    }
    // every address with its parcel row, in the one district made
    EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAuftragGemarkung g JOIN GBGemarkung k ON k.ID = g.[#Gemarkung] "
                   u"WHERE k.Schl\u00FCssel='9999';"),
              u"3");
    EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBGemarkung WHERE Schl\u00FCssel='9999';"), u"1");
    EXPECT_TRUE(infos.empty());
  }
}

// A fault that hits every entry is told once: a refusal of one kind once per write (the summary
// counts every entry), a fault of the database itself in one message that ends the write at once,
// the entries not tried staying checked.
TEST_F(Schreiben, AFaultThatHitsEveryEntryIsToldOnce) {
  struct Fall {
    const char* name;
    std::function<void()> vorher, nachher;
    const char16_t* meldung;
    std::vector<int> gezaehlt;  // unknown type, refused, not tried
  };
  const Fall faelle[] = {
      {"catalogue without the type", [&] { Sql(u"DELETE FROM GBAdresstyp WHERE ID=5;"); },
       [&] { Sql(u"INSERT INTO GBAdresstyp (ID, Kurzname, Name, Sortierung) VALUES (5, 'T5', 'Typ', 5);"); },
       u"Den Adresstyp \"5\"", {4, 0, 0}},
      {"trigger refusing every word",
       [&] { Sql(u"CREATE TRIGGER nein BEFORE INSERT ON GBAdresseWortIndex BEGIN SELECT RAISE(ABORT, 'nein'); END;"); },
       [&] { Sql(u"DROP TRIGGER nein;"); }, u"Fehler beim Einf\u00FCgen in die Tabelle GBAdresseWortIndex.", {0, 4, 0}},
      {"read-only database",
       [&] {
         gb.ADOConnection->OnWillExecute = [](const UString& sql) {
           for (const char16_t* schreibt : {u"INSERT", u"UPDATE", u"DELETE", u"BEGIN"})
             if (sql.rfind(schreibt, 0) == 0) throw EADOError(u"attempt to write a readonly database");
         };
       },
       [&] { gb.ADOConnection->OnWillExecute = nullptr; },
       u"Das Schreiben nach GEOb\u00FCro wurde abgebrochen. Die GEOb\u00FCro-Datenbank ist schreibgesch\u00FCtzt.",
       {0, 0, 4}},
      {"damaged schema of another table",
       [&] {
         gb.ADOConnection->Close();
         fs::copy_file(db, dir / "heil.sqlite", fs::copy_options::overwrite_existing);
         gb.ADOConnection->SetConnected(true);
         Sql(u"PRAGMA writable_schema=ON;");
         Sql(u"UPDATE sqlite_master SET sql='CREATE TABLE GBAdresseKommunikation (ID' "
             u"WHERE name='GBAdresseKommunikation';");
         gb.ADOConnection->Close();
         gb.ADOConnection->SetConnected(true);
       },
       [&] {
         gb.ADOConnection->Close();
         fs::copy_file(dir / "heil.sqlite", db, fs::copy_options::overwrite_existing);
         gb.ADOConnection->SetConnected(true);
       },
       u"Das Schreiben nach GEOb\u00FCro wurde abgebrochen. Die GEOb\u00FCro-Datenbank ist besch\u00E4digt.",
       {0, 0, 4}},
      {"damaged parcel table",
       [&] {
         const UString seite = Wert(u"SELECT rootpage FROM sqlite_master WHERE name='GBAuftragGemarkung';");
         const UString groesse = Wert(u"PRAGMA page_size;");
         gb.ADOConnection->Close();
         {
           std::fstream d(db, std::ios::in | std::ios::out | std::ios::binary);
           d.seekp(static_cast<std::streamoff>(StrToInt(seite) - 1) * StrToInt(groesse));
           const std::string muell(64, '\xA5');
           d.write(muell.data(), static_cast<std::streamsize>(muell.size()));
         }
         gb.ADOConnection->SetConnected(true);
       },
       [] {}, u"Das Schreiben nach GEOb\u00FCro wurde abgebrochen. Die GEOb\u00FCro-Datenbank ist besch\u00E4digt.",
       {0, 0, 4}},  // told by the first look at the table
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    Sql(u"DELETE FROM GBAdresse;");
    zeilen.clear();
    eintraege.clear();
    meldungen.clear();
    for (const char16_t* p : {u"PA", u"PB", u"PC", u"PD"})
      NeuerEintrag(p, u"Herr", u"Hans", UString(u"Eigner ") + p)->Flurstuecksdaten->Flurstueck = p;
    f.vorher();
    const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
    ASSERT_EQ(meldungen.size(), 1u) << UStringToUtf8(meldungen[1].second);
    EXPECT_EQ(meldungen[0].second.rfind(f.meldung, 0), 0u) << UStringToUtf8(meldungen[0].second);
    EXPECT_EQ((std::vector<int>{ergebnis.iUnbekannterAdresstyp, ergebnis.iNichtGeschrieben, ergebnis.iNichtVersucht}),
              f.gezaehlt);
    EXPECT_EQ(ergebnis.iEintraege, 4);
    for (const TSchreibZeile& z : zeilen) EXPECT_TRUE(z.Eintrag->Checked);
    if (f.gezaehlt[2] > 0) {
      EXPECT_NE(ergebnis.Zusammenfassung().find(u" nicht versucht"), UString::npos);
      EXPECT_NE(meldungen[0].second.find(u"bleiben angehakt"), UString::npos);
    }
    f.nachher();
    if (std::string(f.name) == "damaged parcel table") break;  // the file stays damaged
    EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;"), u"0");
    meldungen.clear();
    EXPECT_EQ(GBSchreiben(umgebung).iNeu, 4);
    EXPECT_TRUE(meldungen.empty()) << UStringToUtf8(meldungen[0].second);
  }
}

// A disk that runs full under the write (a file-size limit of the writing process, at several
// points of a write into the embedded database): one message, and every owner in the database
// whole or not at all.
TEST_F(Schreiben, AFullDiskEndsTheWriteWithEveryEntryWholeOrAsItWas) {
  const fs::path datei = dir / "voll.sqlite";
  Eingebettet("voll.sqlite").reset();
  constexpr int kPersonen = 300;
  const std::uintmax_t basis = fs::file_size(datei);
  int iVoll = 0;  // limits the write ran into
  for (const std::uintmax_t grenze : {basis + 30000, basis + 120000, basis + 400000, basis + 4000000}) {
    SCOPED_TRACE(grenze);
    fs::copy_file(datei, dir / "versuch.sqlite", fs::copy_options::overwrite_existing);
    const fs::path versuch = dir / "versuch.sqlite";
    const std::unique_ptr<TADOConnection> andere = AndereVerbindung(versuch);  // another program, reading
    const pid_t kind = fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
      TGeobuero g;
      bool oNeu = false;
      if (!g.ConnectEingebettet(U(versuch), oNeu)) _exit(2);
      g.LadeGBAdressen();
      int iMeldungen = 0;
      bool oVoll = true;
      g.OnMeldung = [&](TGeobueroMeldung, const UString& text) {
        ++iMeldungen;
        // a file-size limit is an I/O error to SQLite, a full disk a full one
        oVoll = oVoll && (text.rfind(kAbgebrochen + u"Der Datentr\u00E4ger", 0) == 0 ||
                          text.rfind(kAbgebrochen + u"Beim Lesen oder Schreiben", 0) == 0);
      };
      pfMeldungUmleiten = nullptr;
      zeilen.clear();
      for (int i = 0; i < kPersonen; ++i) {
        TEintrag* e = NeuerEintrag(u"DEBWP" + IntToStr(100000 + i), u"Herr", u"Hans", u"Eigner " + IntToStr(i));
        e->Adresse->Strasse = u"Lange Stra\u00DFe mit vielen W\u00F6rtern " + IntToStr(i);
        e->Flurstuecksdaten->Flurstueck = IntToStr(i);
      }
      TGBAuftrag a;
      a.AuftragsID = 1;
      umgebung.Geobuero = &g;
      umgebung.Auftrag = &a;
      signal(SIGXFSZ, SIG_IGN);
      const rlimit r{grenze, grenze};
      setrlimit(RLIMIT_FSIZE, &r);
      const TGBSchreibErgebnis e = GBSchreiben(umgebung);
      if (iMeldungen == 0 && e.iNeu == kPersonen) _exit(0);
      _exit(iMeldungen == 1 && oVoll && e.iNeu < kPersonen ? 1 : 10 + std::min(iMeldungen, 9));
    }
    int status = 0;
    ASSERT_EQ(waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << status;
    iVoll += WEXITSTATUS(status);
    EXPECT_EQ(Wert(u"PRAGMA integrity_check;", andere.get()), u"ok");
    // every address written has all its words, its assignment and its parcel row; nothing else
    EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse a WHERE Nachname LIKE 'Eigner%' AND ("
                   u"(SELECT COUNT(*) FROM GBAdresseWortIndex w WHERE w.[#Adresse]=a.ID) <> 13 OR "
                   u"(SELECT COUNT(*) FROM GBAuftragAdresse z WHERE z.[#Adresse]=a.ID) <> 1 OR "
                   u"(SELECT COUNT(*) FROM GBAuftragGemarkung g WHERE g.[#Adresse]=a.ID) <> 1);",
                   andere.get()),
              u"0");
    for (const char16_t* t : {u"GBAdresseWortIndex", u"GBAuftragAdresse", u"GBAuftragGemarkung"})
      EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM " + UString(t) + u" WHERE [#Adresse] NOT IN (SELECT ID FROM GBAdresse);",
                     andere.get()),
                u"0");
  }
  EXPECT_GE(iVoll, 2);
}

// Other programs read the embedded database while the write runs: at once, the state of the
// last commit.
TEST_F(Schreiben, OthersReadTheDatabaseWhileTheWriteRuns) {
  const std::unique_ptr<TGeobuero> g = Eingebettet("lesen.sqlite");
  umgebung.Geobuero = g.get();
  umgebung.Auftrag = nullptr;
  for (int i = 0; i < 5; ++i) NeuerEintrag(u"P" + IntToStr(i), u"Herr", u"Hans", u"Eigner " + IntToStr(i));
  std::vector<UString> gelesen;
  g->ADOConnection->OnWillExecute = [&](const UString& sql) {
    if (sql.rfind(u"INSERT INTO GBAdresse ", 0) != 0) return;
    const std::unique_ptr<TADOConnection> andere = AndereVerbindung(dir / "lesen.sqlite");
    gelesen.push_back(Wert(u"SELECT COUNT(*) FROM GBAdresse;", andere.get()));
  };
  EXPECT_EQ(GBSchreiben(umgebung).iNeu, 5);
  EXPECT_EQ(gelesen, std::vector<UString>(5, u"0"));  // the batch is committed at the end
  EXPECT_TRUE(meldungen.empty());
}

// A person whose address another writer made after the assignments were loaded is found in
// the database, though that writer is gone before the write starts.
TEST_F(Schreiben, APersonMadeAfterTheLoadIsFoundInTheDatabase) {
  const std::unique_ptr<TGeobuero> g = Eingebettet("spaeter.sqlite");
  g->LadeGBAuftragAdressen(1);
  {
    const std::unique_ptr<TADOConnection> andere = AndereVerbindung(dir / "spaeter.sqlite");
    andere->Execute(u"INSERT INTO GBAdresse (ID, Vorname, Nachname) VALUES (900, 'Hans', 'Eigner');");
    andere->Execute(u"INSERT INTO GBAuftragAdresse ([#Adresse], [#Auftrag], [#Adresstyp], GMLID) VALUES (900, 1, 5, 'PA');");
  }
  TGBAuftrag a;
  a.AuftragsID = 1;
  umgebung.Geobuero = g.get();
  umgebung.Auftrag = &a;
  TEintrag* e = NeuerEintrag(u"PA", u"Herr", u"Hans", u"Eigner");
  entscheidung = eAlleAlt;
  const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
  EXPECT_EQ(ergebnis.iNeu, 0);
  EXPECT_EQ(e->GEObueroAdressID, u"900");
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse WHERE Nachname='Eigner';", g->ADOConnection.get()), u"1");
}

// A lost batch takes back the address made in place of a deleted one: the id the database gives
// again after the rollback belongs to whoever gets it next, and the entry makes its own.
TEST_F(Schreiben, ALostBatchTakesBackTheReplacementOfADeletedAddress) {
  Sql(u"INSERT INTO GBAdresse (ID, [#PAnrede], Vorname, Nachname, PLZ, Ort, Strasse, Hausnr) VALUES "
      u"(1, 0, 'Hans', 'Meier', '53115', 'Bonn', 'Hauptstr.', '12 a');");
  gb.LadeGBAdressen();
  AndereVerbindung(db)->Execute(u"DELETE FROM GBAdresse WHERE ID=1;");
  TEintrag* meier = NeuerEintrag(u"P1", u"Herr", u"Hans", u"Meier", ciBildVorhanden);
  meier->GEObueroAdressID = u"1";
  gb.ADOConnection->OnWillExecute = Ablehnen(u"COMMIT", u"abgelehnt", 1);
  EXPECT_EQ(GBSchreiben(umgebung).iNichtGeschrieben, 1);
  gb.ADOConnection->OnWillExecute = nullptr;
  EXPECT_EQ(meier->GEObueroAdressID, u"1");

  zeilen.clear();
  TEintrag* zander = NeuerEintrag(u"P2", u"Frau", u"Eva", u"Zander");
  zeilen.push_back({meier, ciBildVorhanden});
  meldungen.clear();
  const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
  EXPECT_EQ(ergebnis.iNeu, 2);
  EXPECT_NE(meier->GEObueroAdressID, zander->GEObueroAdressID);
  EXPECT_EQ(Wert(u"SELECT Nachname FROM GBAdresse WHERE ID=" + meier->GEObueroAdressID + u";"), u"Meier");
  EXPECT_EQ(Wert(u"SELECT GMLID FROM GBAuftragAdresse WHERE [#Adresse]=" + zander->GEObueroAdressID + u";"), u"P2");
  EXPECT_EQ(dialoge, 0);
}

// An embedded database whose file is read-only when the program opens it: the write ends with
// one message and writes nothing; made writable meanwhile, the next press writes the entries.
TEST_F(Schreiben, AReadOnlyFileMadeWritableTakesTheNextWrite) {
  const fs::path ordner = dir / "nurlesen";
  fs::create_directory(ordner);
  const fs::path datei = ordner / "db.sqlite";
  {
    bool oNeu = false;
    TGeobuero g;
    ASSERT_TRUE(g.ConnectEingebettet(U(datei), oNeu));
    g.ADOConnection->Execute(u"INSERT INTO GBGemarkung (ID, Name, [#GemarkungsGemeinde], Schl\u00FCssel) VALUES "
                             u"(3, 'Poppelsdorf', 1, '1234');");
  }
  // root may write any file: the writer is another user then
  const uid_t benutzer = getuid() == 0 ? 65534 : getuid();
  ASSERT_EQ(chown(ordner.c_str(), benutzer, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(chown(datei.c_str(), benutzer, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(chmod(datei.c_str(), 0444), 0);
  const pid_t kind = fork();
  ASSERT_GE(kind, 0);
  if (kind == 0) {
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(benutzer) != 0)) _exit(2);
    TGeobuero g;
    bool oNeu = false;
    if (!g.ConnectEingebettet(U(datei), oNeu)) _exit(3);
    g.LadeGBAdressen();
    std::vector<UString> gezeigt;
    g.OnMeldung = [&gezeigt](TGeobueroMeldung, const UString& text) { gezeigt.push_back(text); };
    pfMeldungUmleiten = nullptr;
    zeilen.clear();
    NeuerEintrag(u"PA", u"Herr", u"Hans", u"Albers");
    NeuerEintrag(u"PB", u"Frau", u"Eva", u"Brandt")->Flurstuecksdaten->Flurstueck = u"18";
    TGBAuftrag a;
    a.AuftragsID = 1;
    umgebung.Geobuero = &g;
    umgebung.Auftrag = &a;
    const TGBSchreibErgebnis erstes = GBSchreiben(umgebung);
    if (gezeigt.size() != 1 || gezeigt[0].rfind(kAbgebrochen + u"Die GEOb\u00FCro-Datenbank ist schreibgesch\u00FCtzt.", 0) != 0 ||
        erstes.iNichtGeschrieben + erstes.iNichtVersucht != 2 || !zeilen[0].Eintrag->Checked)
      _exit(4);
    if (chmod(datei.c_str(), 0644) != 0) _exit(5);
    gezeigt.clear();
    const TGBSchreibErgebnis zweites = GBSchreiben(umgebung);
    _exit(zweites.iNeu == 2 && gezeigt.empty() ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(kind, &status, 0), kind);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;", AndereVerbindung(datei).get()), u"2");
}

// A district whose making ends the transaction (the municipality's insert refused with
// RAISE(ROLLBACK)) takes back the batch the entries before it went into; every later entry of
// the district is refused alike, in a transaction of its own, and told once.
TEST_F(Schreiben, ADistrictRefusalThatEndsTheTransactionTakesItsBatchBack) {
  umgebung.OnGemeindename = [](const UString&) { return UString(u"Neustadt"); };
  umgebung.OnGemarkungsname = [](const UString&) { return UString(u"Neudorf"); };
  TEintrag* vorher = NeuerEintrag(u"PZ", u"Herr", u"Hans", u"Zander");  // the known district
  std::vector<TEintrag*> neu;
  for (const char16_t* p : {u"PA", u"PB"}) {
    neu.push_back(NeuerEintrag(p, u"Herr", u"Hans", UString(u"Eigner ") + p));
    neu.back()->Flurstuecksdaten->Gemarkung = u"9999";
  }
  Sql(u"CREATE TRIGGER nein BEFORE INSERT ON GBGemarkungsGemeinde BEGIN SELECT RAISE(ROLLBACK, 'gesperrt'); END;");
  const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
  EXPECT_EQ((std::vector<int>{ergebnis.iNichtGeschrieben, ergebnis.iNeu}), (std::vector<int>{3, 0}));
  EXPECT_TRUE(vorher->Checked);
  EXPECT_EQ(vorher->GEObueroAdressID, u"-1");
  for (const char16_t* t : {u"GBAdresse", u"GBAuftragGemarkung", u"GBGemarkungsGemeinde"})
    EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM " + UString(t) + u";"), UString(t) == u"GBGemarkungsGemeinde" ? u"1" : u"0")
        << UStringToUtf8(t);
  ASSERT_EQ(meldungen.size(), 1u);
  EXPECT_NE(meldungen[0].second.find(u"gesperrt"), UString::npos);
  EXPECT_TRUE(infos.empty());

  Sql(u"DROP TRIGGER nein;");
  meldungen.clear();
  EXPECT_EQ(GBSchreiben(umgebung).iNeu, 3);
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAuftragGemarkung;"), u"3");
  EXPECT_TRUE(meldungen.empty());
}

// A commit the database refuses every time: the entry waiting for its decision starts anew a
// few times and is then refused, without a dialog; the refusal is told once.
TEST_F(Schreiben, ACommitRefusedEveryTimeIsToldOnce) {
  Sql(u"INSERT INTO GBAdresse (ID, [#PAnrede], Vorname, Nachname, PLZ, Ort, Strasse, Hausnr) VALUES "
      u"(1, 0, 'S\u00F6ren', 'Kr\u00FCger', '53115', 'Bonn', 'Hauptstr.', '12 a');");
  gb.LadeGBAdressen();
  TEintrag* albers = NeuerEintrag(u"PA", u"Frau", u"Anna", u"Albers");
  TEintrag* krueger = NeuerEintrag(u"P1", u"Herr", u"S\u00F6ren", u"Kr\u00FCger", ciBildVorhanden);
  krueger->GEObueroAdressID = u"1";
  krueger->Adresse->Strasse = u"Am Markt";
  gb.ADOConnection->OnWillExecute = Ablehnen(u"COMMIT", u"abgelehnt");
  const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
  gb.ADOConnection->OnWillExecute = nullptr;
  EXPECT_EQ(dialoge, 0);
  EXPECT_EQ(ergebnis.iNichtGeschrieben, 2);
  EXPECT_TRUE(albers->Checked);
  EXPECT_TRUE(krueger->Checked);
  EXPECT_EQ(krueger->GEObueroAdressID, u"1");
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;"), u"1");
  ASSERT_EQ(meldungen.size(), 1u);
  EXPECT_EQ(meldungen[0].second.rfind(kSchreibFehler, 0), 0u);

  meldungen.clear();
  EXPECT_EQ(GBSchreiben(umgebung).iNichtGeschrieben, 0);
  EXPECT_EQ(dialoge, 1);
  EXPECT_TRUE(meldungen.empty());
}

// One refusal of an office rule is told once, whether its statement ran on SQLite's own
// connection or through the driver (a number with an exponent, which the driver takes as it is)
// and whichever optional columns the entry fills; another rule is told of its own.
TEST_F(Schreiben, OneRefusalIsToldOnce) {
  Sql(u"CREATE TRIGGER nein BEFORE INSERT ON GBAuftragGemarkung WHEN NEW.Flurst\u00FCck <> '99' BEGIN "
      u"SELECT RAISE(ABORT, 'Flurstueck gesperrt'); END;");
  Sql(u"CREATE TRIGGER auch BEFORE INSERT ON GBAuftragGemarkung WHEN NEW.Flurst\u00FCck = '99' BEGIN "
      u"SELECT RAISE(ABORT, 'Auftrag archiviert'); END;");
  std::vector<TEintrag*> e;
  for (const char16_t* p : {u"PA", u"PB", u"PC", u"PD", u"PE"}) {
    e.push_back(NeuerEintrag(p, u"Herr", u"Hans", UString(u"Eigner ") + p));
    e.back()->Flurstuecksdaten->Flurstueck = p;
  }
  e[1]->Flurstuecksdaten->Buchflaeche = u"1E25";
  e[2]->Flurstuecksdaten->Rechtswert = u"32500000.5";
  e[2]->Flurstuecksdaten->Hochwert = u"5600000";
  e[3]->Flurstuecksdaten->Flurstueckslage = u"Im {Tal}";
  e[4]->Flurstuecksdaten->Flurstueck = u"99";
  const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
  EXPECT_EQ(ergebnis.iNichtGeschrieben, 5);
  std::string alle;
  for (const auto& m : meldungen) alle += UStringToUtf8(m.second) + "\n---\n";
  ASSERT_EQ(meldungen.size(), 2u) << alle;
  EXPECT_NE(meldungen[0].second.find(u"Flurstueck gesperrt"), UString::npos) << UStringToUtf8(meldungen[0].second);
  EXPECT_NE(meldungen[1].second.find(u"Auftrag archiviert"), UString::npos) << UStringToUtf8(meldungen[1].second);
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;"), u"0");
}
