// The write when the database fails under it: a commit refused before a decision, a rule that
// ends the transaction, a refused district, a fault that hits every entry, a full disk and how
// the summary counts it, the database's file removed; and the database open to readers while
// the write runs.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>

#include "transfer/tests/connect_fixture.h"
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
    NurKrueger({u"INSERT INTO GBAdresseWortIndex ([#Adresse], Wort) VALUES (1, 'alt');"});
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
    umgebung.OnEntscheidung = [&](TGBAdresse* a, TEintrag*, bool) {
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
      // the batch taken back by the fault is not counted as refused
      EXPECT_EQ((std::vector<int>{ergebnis.iNichtGeschrieben, ergebnis.iAbgebrochen, ergebnis.iNichtVersucht}),
                (std::vector<int>{0, 1, 1}));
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

// An office rule that makes the database end the whole transaction (a trigger's RAISE(ROLLBACK))
// refuses only the entries it hits, as the same rule with RAISE(ABORT) does: the other entries of
// the lost batch are written once more, each alone, without asking a decision again, and the
// rule's text is told once. Pressed again without the rule, the refused entries are written.
TEST_F(Schreiben, ARuleThatRollsBackRefusesOnlyWhatItHits) {
  struct Fall {
    const char16_t* trigger;
    TEntscheidung entscheidung;  // eAlleNeu: nothing asked, Krüger's entry in the middle of the batch
    int iGetroffen;
  } faelle[] = {
      {u"BEFORE UPDATE ON GBAdresse WHEN OLD.ID=1", eAlleNeu, 1},
      {u"BEFORE DELETE ON GBAdresseWortIndex WHEN OLD.[#Adresse]=1", eAlleNeu, 1},
      {u"BEFORE INSERT ON GBAuftragAdresse WHEN NEW.[#Adresse]=1", eAlleNeu, 1},
      {u"BEFORE DELETE ON GBAuftragGemarkung WHEN OLD.[#Adresse]=1", eAlleNeu, 1},
      // surnames beginning with S; Krüger's decision commits the batch before it and is asked once
      {u"BEFORE INSERT ON GBAdresse WHEN NEW.Nachname LIKE 'S%'", eKeine, 2},
  };
  struct Ausgang {
    std::map<UString, UString> stand;
    std::vector<int> zahlen;         // new, assigned, updated, refused, taken back, decisions, dialogs
    std::vector<UString> zeilen;     // per row: checked, image, the surname of its address
    bool operator==(const Ausgang&) const = default;
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(UStringToUtf8(f.trigger));
    std::map<UString, Ausgang> ausgang;  // by the rule's way out
    for (const char16_t* raise : {u"ABORT", u"ROLLBACK"}) {
      SCOPED_TRACE(UStringToUtf8(raise));
      NurKrueger({u"INSERT INTO GBAdresseWortIndex ([#Adresse], Wort) VALUES (1, 'soeren'), (1, 'krueger');",
                  u"INSERT INTO GBAuftragAdresse ([#Adresse], [#Auftrag], [#Adresstyp], GMLID) VALUES (1, 7, 6, 'P1');",
                  u"INSERT INTO GBAuftragGemarkung ([#Gemarkung], [#Adresse], [#Auftrag], Flur, Flurst\u00FCck) VALUES "
                  u"(3, 1, 7, '3', '17/2');"});
      entscheidung = f.entscheidung;
      antwort = eNeu;
      int flurstueck = 10;
      auto neu = [&](const char16_t* person, const char16_t* vorname, const char16_t* nachname) {
        TEintrag* e = NeuerEintrag(person, u"Herr", vorname, nachname);
        e->Flurstuecksdaten->Flurstueck = IntToStr(flurstueck++);
        return e;
      };
      neu(u"PA", u"Anna", u"Albers");
      neu(u"PS", u"Sven", u"Schmitz");
      TEintrag* krueger = NeuerEintrag(u"P1", u"Herr", u"S\u00F6ren", u"Kr\u00FCger", ciBildVorhanden);
      krueger->GEObueroAdressID = u"1";
      krueger->Adresse->Strasse = u"Am Markt";
      neu(u"PA", u"Anna", u"Albers");  // her second parcel: the address of her first entry
      neu(u"PB", u"Bernd", u"Brandt");
      neu(u"PT", u"Tom", u"Sommer");
      neu(u"PZ", u"Eva", u"Zander");
      Sql(u"CREATE TRIGGER nein " + UString(f.trigger) + u" BEGIN SELECT RAISE(" + raise + u", 'gesperrt'); END;");
      const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
      Sql(u"DROP TRIGGER nein;");
      Ausgang& a = ausgang[raise];
      a.stand = PersonenStand(*gb.ADOConnection);
      a.zahlen = {ergebnis.iNeu, ergebnis.iZugeordnet, ergebnis.iAktualisiert, ergebnis.iNichtGeschrieben,
                  ergebnis.iAbgebrochen, ergebnis.iEntscheidungen, dialoge};
      for (const TSchreibZeile& z : zeilen)
        a.zeilen.push_back((z.Eintrag->Checked ? u"x|" : u"-|") + IntToStr(z.Bild) + u"|" +
                           Wert(u"SELECT Nachname FROM GBAdresse WHERE ID=" + z.Eintrag->GEObueroAdressID + u";"));
      EXPECT_EQ(ergebnis.iNichtGeschrieben, f.iGetroffen);
      EXPECT_EQ(ergebnis.iNeu + ergebnis.iZugeordnet, 7 - f.iGetroffen);
      EXPECT_EQ(dialoge, f.entscheidung == eKeine ? 1 : 0);
      ASSERT_EQ(meldungen.size(), 1u);
      EXPECT_NE(meldungen[0].second.find(u"gesperrt"), UString::npos);
      EXPECT_EQ(Wert(u"PRAGMA integrity_check;"), u"ok");
    }
    EXPECT_EQ(ausgang[u"ROLLBACK"].stand, ausgang[u"ABORT"].stand);
    EXPECT_EQ(ausgang[u"ROLLBACK"].zahlen, ausgang[u"ABORT"].zahlen);
    EXPECT_EQ(ausgang[u"ROLLBACK"].zeilen, ausgang[u"ABORT"].zeilen);

    meldungen.clear();
    const TGBSchreibErgebnis nochmal = GBSchreiben(umgebung);
    EXPECT_EQ((std::vector<int>{nochmal.iEintraege, nochmal.iNichtGeschrieben}), (std::vector<int>{f.iGetroffen, 0}));
    for (const TSchreibZeile& z : zeilen) EXPECT_FALSE(z.Eintrag->Checked);
    EXPECT_EQ(Zeilen(u"SELECT Strasse FROM GBAdresse WHERE ID=1;"), std::vector<UString>{u"Am Markt"});
    EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;"), u"6");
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
        // a file-size limit is an I/O error to SQLite: the system's reason tells it is a full disk
        oVoll = oVoll && text.rfind(kAbgebrochen + u"Der Datentr\u00E4ger", 0) == 0;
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
  uid_t benutzer = 0;
  const fs::path datei = NurLesendeDatenbank(benutzer);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(AlsBenutzer(benutzer, [&] {
    TGeobuero g;
    bool oNeu = false;
    if (!g.ConnectEingebettet(U(datei), oNeu)) return 3;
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
        erstes.iNichtGeschrieben + erstes.iAbgebrochen + erstes.iNichtVersucht != 2 || !zeilen[0].Eintrag->Checked)
      return 4;
    if (chmod(datei.c_str(), 0644) != 0) return 5;
    gezeigt.clear();
    const TGBSchreibErgebnis zweites = GBSchreiben(umgebung);
    return zweites.iNeu == 2 && gezeigt.empty() ? 0 : 6;
  }), 0);
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;", AndereVerbindung(datei).get()), u"2");
}

// An embedded database in rollback mode on a file system mounted read-only opens for reading; the
// write ends with one message that names the mount point and says to mount it writable, not to
// grant rights, and writes nothing.
TEST_F(Schreiben, AWriteOnAReadOnlyMountNamesTheMount) {
  const fs::path punkt = dir / "nur lesen", datei = punkt / "db.sqlite";
  const std::string text = AufNurLesendemDateisystem(
      punkt,
      [&] {
        TGeobuero g;
        bool oNeu = false;
        if (!g.ConnectEingebettet(U(datei), oNeu)) return std::string("not made");
        g.ADOConnection->Execute(u"PRAGMA journal_mode=DELETE;");
        return std::string();
      },
      [&] {
        TGeobuero g;
        bool oNeu = false;
        if (!g.ConnectEingebettet(U(datei), oNeu) || !g.ADOConnection->SQLiteNurLesend()) return std::string("<start>");
        g.LadeGBAdressen();
        std::string gezeigt;
        g.OnMeldung = [&gezeigt](TGeobueroMeldung, const UString& t) { gezeigt += UStringToUtf8(t) + "|"; };
        pfMeldungUmleiten = nullptr;
        TGBAuftrag a;
        AlbersVorbereiten(g, a);
        const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
        return std::to_string(ergebnis.iNeu) + "|" + gezeigt;
      });
  if (text.rfind("<skip> ", 0) == 0) GTEST_SKIP() << text.substr(7);
  const UString t = Utf8ToUString(text);
  EXPECT_EQ(t.rfind(u"0|" + kAbgebrochen + u"Die GEOb\u00FCro-Datenbank ist schreibgesch\u00FCtzt: Sie liegt auf einem "
                    u"Dateisystem, das nur zum Lesen eingeh\u00E4ngt ist (Einh\u00E4ngepunkt \"" + U(punkt) + u"\").\r\n\r\n"
                    u"Die Eintr\u00E4ge, die nicht geschrieben wurden, bleiben angehakt. Lassen Sie das Dateisystem vom "
                    u"Verwalter des Rechners zum Schreiben einh\u00E4ngen (etwa mit \"mount -o remount,rw '" + U(punkt) +
                    u"'\") und klicken Sie dann erneut auf \"nach GEOb\u00FCro schreiben\".\r\n\r\nDatenbankdatei: " +
                    U(datei),
                0),
            0u)
      << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '|'), 2) << text;  // one message
}

// The entries a rule's RAISE(ROLLBACK) took back are written again, each alone; before that,
// others may have changed what they were written on. Krüger's stored address, decided by the user
// in the lost batch, is changed by the office before his entry comes again: the dialog asks anew
// with the values stored now, saying why; deleted: his entry takes a new address. A full disk met
// by the entries written again ends the write with one message, every entry whole or as it was;
// the entries written, taken back and being written again count as taken back by the end of the
// write, not as not tried.
TEST_F(Schreiben, EntriesWrittenAgainAfterARollbackMeetWhatHappenedMeanwhile) {
  struct Fall {
    const char* name;
    std::vector<const char16_t*> buero;  // what the office does before the entries are written again
    bool oVoll;             // the entries written again meet a full disk
    int iDialoge;
  } faelle[] = {
      {"address changed", {u"UPDATE GBAdresse SET Strasse='Neuer Weg' WHERE ID=1;"}, false, 2},
      {"full disk", {}, true, 1},
      // last: the session takes the new address for the deleted one from then on
      {"address deleted", {u"DELETE FROM GBAdresseWortIndex WHERE [#Adresse]=1;", u"DELETE FROM GBAdresse WHERE ID=1;"}, false, 1},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    NurKrueger({u"INSERT INTO GBAdresseWortIndex ([#Adresse], Wort) VALUES (1, 'soeren'), (1, 'krueger');"});
    entscheidung = eKeine;
    antwort = eNeu;
    std::vector<UString> gezeigt;  // the street each dialog showed
    std::vector<bool> grund;
    umgebung.OnEntscheidung = [&](TGBAdresse* a, TEintrag*, bool oGeaendert) {
      ++dialoge;
      gezeigt.push_back(a != nullptr ? a->Strasse : UString());
      grund.push_back(oGeaendert);
      return antwort;
    };
    int flurstueck = 10;
    auto neu = [&](const char16_t* person, const char16_t* vorname, const char16_t* nachname) {
      TEintrag* e = NeuerEintrag(person, u"Herr", vorname, nachname);
      e->Flurstuecksdaten->Flurstueck = IntToStr(flurstueck++);
      return e;
    };
    TEintrag* krueger = NeuerEintrag(u"P1", u"Herr", u"S\u00F6ren", u"Kr\u00FCger", ciBildVorhanden);
    krueger->GEObueroAdressID = u"1";
    krueger->Adresse->Strasse = u"Am Markt";
    neu(u"PA", u"Anna", u"Albers");
    neu(u"PT", u"Tom", u"Sommer");  // the rule takes his batch back, Krüger's and Albers' entries with it
    neu(u"PZ", u"Eva", u"Zander");
    Sql(u"CREATE TRIGGER nein BEFORE INSERT ON GBAdresse WHEN NEW.Nachname LIKE 'S%' BEGIN "
        u"SELECT RAISE(ROLLBACK, 'gesperrt'); END;");
    bool oZurueck = false, oGetan = false;
    gb.ADOConnection->OnWillExecute = [&](const UString& sql) {
      if (sql.rfind(u"INSERT INTO GBAdresse ", 0) == 0 && sql.find(u"'Sommer'") != UString::npos) {
        oZurueck = true;  // the rule takes the batch back
        return;
      }
      if (!oZurueck || oGetan) return;
      if (!f.buero.empty() && sql.rfind(u"BEGIN", 0) == 0) {  // nothing held: the office works
        oGetan = true;
        const std::unique_ptr<TADOConnection> buero = AndereVerbindung(db);
        for (const char16_t* b : f.buero) buero->Execute(b);
      }
      if (f.oVoll && (sql.rfind(u"UPDATE GBAdresse ", 0) == 0 || sql.rfind(u"INSERT INTO GBAdresse ", 0) == 0)) {
        oGetan = true;
        throw EADOError(u"database or disk is full");
      }
    };
    const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
    gb.ADOConnection->OnWillExecute = nullptr;
    Sql(u"DROP TRIGGER nein;");
    EXPECT_TRUE(oGetan);
    EXPECT_EQ(dialoge, f.iDialoge);
    EXPECT_EQ(grund, (f.iDialoge == 2 ? std::vector<bool>{false, true} : std::vector<bool>{false}));
    if (f.iDialoge == 2) {
      EXPECT_EQ(gezeigt.back(), u"Neuer Weg");
    }
    JedesEinmal(ergebnis);
    EXPECT_EQ(Wert(u"PRAGMA integrity_check;"), u"ok");
    // nothing points at an address that is not there, and every address has its words
    for (const char16_t* t : {u"GBAdresseWortIndex", u"GBAdresseKommunikation", u"GBAuftragAdresse", u"GBAuftragGemarkung"})
      EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM " + UString(t) + u" WHERE [#Adresse] NOT IN (SELECT ID FROM GBAdresse);"),
                u"0")
          << UStringToUtf8(t);
    EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse WHERE ID NOT IN (SELECT [#Adresse] FROM GBAdresseWortIndex);"), u"0");
    std::string alle;
    for (const auto& m : meldungen) alle += UStringToUtf8(m.second) + "\n---\n";
    if (f.oVoll) {
      ASSERT_EQ(meldungen.size(), 2u) << alle;
      EXPECT_EQ(meldungen[1].second.rfind(kAbgebrochen + u"Der Datentr\u00E4ger", 0), 0u);
      EXPECT_EQ(ergebnis.iNeu + ergebnis.iZugeordnet, 0);
      // Sommer refused; Krüger and Albers written, taken back and cut off being written again
      EXPECT_NE(ergebnis.Zusammenfassung().find(u" (1 von der Datenbank abgelehnt, 2 nicht geschrieben, weil das "
                                                u"Schreiben abbrach, 1 nicht versucht)"),
                UString::npos)
          << UStringToUtf8(ergebnis.Zusammenfassung());
      for (const TSchreibZeile& z : zeilen) EXPECT_TRUE(z.Eintrag->Checked);
      EXPECT_EQ(Zeilen(u"SELECT Strasse FROM GBAdresse;"), std::vector<UString>{u"Hauptstr."});
      continue;
    }
    ASSERT_EQ(meldungen.size(), 1u) << alle;
    EXPECT_NE(meldungen[0].second.find(u"gesperrt"), UString::npos);
    EXPECT_EQ((std::vector<int>{ergebnis.iNichtGeschrieben, ergebnis.iNeu + ergebnis.iZugeordnet}),
              (std::vector<int>{1, 3}));
    EXPECT_FALSE(krueger->Checked);
    EXPECT_EQ(Zeilen(u"SELECT Strasse FROM GBAdresse WHERE Nachname='Kr\u00FCger';"), std::vector<UString>{u"Am Markt"});
    EXPECT_EQ(krueger->GEObueroAdressID == u"1", f.iDialoge == 2);
  }
}

// An entry that another entry's rollback took back is written once more, and once only: written
// again it goes in alone, so that a later rollback of the same write does not take it again.
TEST_F(Schreiben, AnEntryTakenBackIsWrittenOnceMoreOnly) {
  const char16_t* const namen[] = {u"Albers", u"Schmitz", u"Brandt", u"Sommer", u"Zander"};
  int flurstueck = 10;
  for (const char16_t* n : namen)
    NeuerEintrag(UString(u"P") + n, u"Herr", u"Hans", n)->Flurstuecksdaten->Flurstueck = IntToStr(flurstueck++);
  Sql(u"CREATE TRIGGER nein BEFORE INSERT ON GBAdresse WHEN NEW.Nachname LIKE 'S%' BEGIN "
      u"SELECT RAISE(ROLLBACK, 'gesperrt'); END;");
  std::map<UString, int> einfuegungen;  // the inserts of each address
  gb.ADOConnection->OnWillExecute = [&](const UString& sql) {
    if (sql.rfind(u"INSERT INTO GBAdresse ", 0) != 0) return;
    for (const char16_t* n : namen)
      if (sql.find(u"'" + UString(n) + u"'") != UString::npos) ++einfuegungen[n];
  };
  const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
  gb.ADOConnection->OnWillExecute = nullptr;
  EXPECT_EQ((std::vector<int>{ergebnis.iNeu, ergebnis.iNichtGeschrieben}), (std::vector<int>{3, 2}));
  JedesEinmal(ergebnis);
  EXPECT_EQ(einfuegungen, (std::map<UString, int>{
                              {u"Albers", 2}, {u"Schmitz", 1}, {u"Brandt", 2}, {u"Sommer", 1}, {u"Zander", 1}}));
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;"), u"3");
}

// A district whose making ends the transaction (the municipality's insert refused with
// RAISE(ROLLBACK)) refuses only the entries of that district: the entry before it, whose batch
// went with the transaction, is written once more; every later entry of the district is refused
// alike, and the refusal is told once.
TEST_F(Schreiben, ADistrictRefusalThatEndsTheTransactionRefusesOnlyItsEntries) {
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
  EXPECT_EQ((std::vector<int>{ergebnis.iNichtGeschrieben, ergebnis.iNeu}), (std::vector<int>{2, 1}));
  EXPECT_FALSE(vorher->Checked);
  EXPECT_EQ(Wert(u"SELECT Nachname FROM GBAdresse WHERE ID=" + vorher->GEObueroAdressID + u";"), u"Zander");
  for (TEintrag* e : neu) EXPECT_TRUE(e->Checked);
  for (const char16_t* t : {u"GBAdresse", u"GBAuftragGemarkung", u"GBGemarkungsGemeinde"})
    EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM " + UString(t) + u";"), u"1") << UStringToUtf8(t);
  ASSERT_EQ(meldungen.size(), 1u);
  EXPECT_NE(meldungen[0].second.find(u"gesperrt"), UString::npos);
  EXPECT_TRUE(infos.empty());

  Sql(u"DROP TRIGGER nein;");
  meldungen.clear();
  EXPECT_EQ(GBSchreiben(umgebung).iNeu, 2);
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

// The entries that a fault of the database took back are counted apart from those the database
// refused: a full disk met by the batch's commit (before the refusal of the third entry is
// shown), or by a statement in the middle of the batch (the entries before it in the batch go
// with it); those after it are not tried.
TEST_F(Schreiben, TheSummaryCountsWhatAFaultTookBackApartFromRefusals) {
  struct Fall {
    const char* name;
    const char16_t* anfang;  // the statement that meets the full disk
    int iNr;                 // its how-manieth
    const char16_t* gruende;
  } faelle[] = {
      {"commit", u"COMMIT", 1,
       u"1 von der Datenbank abgelehnt, 2 nicht geschrieben, weil das Schreiben abbrach, 1 nicht versucht"},
      {"third address", u"INSERT INTO GBAdresse ", 3, u"3 nicht geschrieben, weil das Schreiben abbrach, 1 nicht versucht"},
  };
  Sql(u"CREATE TRIGGER nein BEFORE INSERT ON GBAdresse WHEN NEW.Nachname='Eigner PC' BEGIN "
      u"SELECT RAISE(ABORT, 'nein'); END;");
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    zeilen.clear();
    eintraege.clear();
    for (const char16_t* p : {u"PA", u"PB", u"PC", u"PD"})
      NeuerEintrag(p, u"Herr", u"Hans", UString(u"Eigner ") + p)->Flurstuecksdaten->Flurstueck = p;
    int n = 0;
    gb.ADOConnection->OnWillExecute = [&](const UString& sql) {
      if (sql.rfind(f.anfang, 0) == 0 && ++n == f.iNr) throw EADOError(u"database or disk is full");
    };
    const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
    gb.ADOConnection->OnWillExecute = nullptr;
    JedesEinmal(ergebnis);
    EXPECT_EQ(ergebnis.Zusammenfassung(),
              u"Von 4 Eintr\u00E4gen: 0 als neue Adresse angelegt, 0 vorhandener Adresse zugeordnet, 4 \u00FCbergangen (" +
                  UString(f.gruende) + u"). Flurst\u00FCckszeilen: 0 eingef\u00FCgt, 0 schon vorhanden.");
    EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;"), u"0");
    for (const TSchreibZeile& z : zeilen) EXPECT_TRUE(z.Eintrag->Checked);
  }
}

// The embedded database's file deleted or replaced by another one while the write has it open:
// the write ends with one message saying so, and nothing counts as written that went into the
// file no longer there; what was committed before, while the file was in place, stays counted.
// Removed while a message waits, between two batches, no statement goes into the file that is
// gone.
TEST_F(Schreiben, ADatabaseFileRemovedUnderTheWriteEndsIt) {
  struct Fall {
    const char* name;
    bool oErsetzt;  // else deleted
    bool oImDialog;  // else during the second address's insert
    std::vector<int> gezaehlt;  // new, taken back, not tried
    bool oInMeldung = false;    // while the message of the third entry (without a type) waits
  } faelle[] = {
      {"deleted", false, false, {0, 4, 0}},
      {"replaced", true, false, {0, 4, 0}},
      {"deleted while a decision waits", false, true, {2, 0, 2}},
      {"replaced while a message waits", true, false, {2, 0, 1}, true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path datei = dir / "weg.sqlite", ersatz = dir / "ersatz.sqlite";
    for (const fs::path& p : {datei, ersatz})
      for (const char* endung : {"", "-wal", "-shm"}) fs::remove(p.string() + endung);
    Eingebettet("ersatz.sqlite").reset();  // another office database, e.g. a backup
    const UString ersatzAdressen = Wert(u"SELECT COUNT(*) FROM GBAdresse;", AndereVerbindung(ersatz).get());
    std::unique_ptr<TGeobuero> g = Eingebettet("weg.sqlite");
    g->ADOConnection->Execute(u"INSERT INTO GBAdresse (ID, [#PAnrede], Vorname, Nachname, PLZ, Ort, Strasse, Hausnr) "
                              u"VALUES (1, 0, 'Hans', 'Meier', '53115', 'Bonn', 'Hauptstr.', '12 a');");
    g->LadeGBAdressen();
    TGBAuftrag a;
    a.AuftragsID = 1;
    umgebung.Geobuero = g.get();
    umgebung.Auftrag = &a;
    zeilen.clear();
    eintraege.clear();
    meldungen.clear();
    std::vector<TEintrag*> e;
    for (const char16_t* p : {u"PA", u"PB"}) e.push_back(NeuerEintrag(p, u"Herr", u"Hans", UString(u"Eigner ") + p));
    if (f.oImDialog) {
      e.push_back(NeuerEintrag(u"P1", u"Herr", u"Hans", u"Meier", ciBildVorhanden));
      e.back()->GEObueroAdressID = u"1";
      e.back()->Adresse->Strasse = u"Am Markt";  // differs: the decision is asked
    } else {
      e.push_back(NeuerEintrag(u"PC", u"Herr", u"Hans", u"Eigner PC"));
      if (f.oInMeldung) e.back()->AdresstypID = u"";
    }
    e.push_back(NeuerEintrag(u"PD", u"Herr", u"Hans", u"Eigner PD"));
    bool oWeg = false;
    auto entfernen = [&] {
      if (oWeg) return;
      oWeg = true;
      if (f.oErsetzt)
        fs::rename(ersatz, datei);
      else
        fs::remove(datei);
    };
    int iAdressen = 0;
    std::vector<UString> danach;  // the statements after the file was removed
    g->ADOConnection->OnWillExecute = [&](const UString& sql) {
      if (oWeg && f.oInMeldung) danach.push_back(sql);
      if (!f.oImDialog && !f.oInMeldung && sql.rfind(u"INSERT INTO GBAdresse ", 0) == 0 && ++iAdressen == 2)
        entfernen();
    };
    pfMeldungUmleiten = [&](TMeldungsart, const UString& text) {
      infos.push_back(text);
      if (f.oInMeldung) entfernen();
    };
    umgebung.OnEntscheidung = [&](TGBAdresse*, TEintrag*, bool) {
      entfernen();
      return eNeu;
    };
    const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
    g->ADOConnection->OnWillExecute = nullptr;
    EXPECT_TRUE(oWeg);
    EXPECT_EQ((std::vector<int>{ergebnis.iNeu, ergebnis.iAbgebrochen, ergebnis.iNichtVersucht}), f.gezaehlt);
    EXPECT_EQ(ergebnis.iNichtGeschrieben, 0);
    JedesEinmal(ergebnis);
    for (const UString& sql : danach)
      EXPECT_TRUE(sql.rfind(u"INSERT", 0) != 0 && sql.rfind(u"UPDATE", 0) != 0 && sql.rfind(u"DELETE", 0) != 0)
          << UStringToUtf8(sql);
    for (std::size_t i = 0; i < e.size(); ++i)
      EXPECT_EQ(e[i]->Checked, static_cast<int>(i) >= f.gezaehlt[0]) << i;
    ASSERT_EQ(meldungen.size(), 1u);
    EXPECT_EQ(meldungen[0].second.rfind(kAbgebrochen + u"Die Datei der GEOb\u00FCro-Datenbank wurde", 0), 0u)
        << UStringToUtf8(meldungen[0].second);
    EXPECT_NE(meldungen[0].second.find(U(datei)), UString::npos);
    g.reset();
    // nothing of the write went into the file that took the path
    if (f.oErsetzt) {
      EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;", AndereVerbindung(datei).get()), ersatzAdressen);
    } else {
      EXPECT_FALSE(fs::exists(datei));
    }
  }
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

// The writer's fixture where the program starts on an embedded database as another user.
class Schreibschutz : public Schreiben {
 protected:
  // Starts the program on the embedded database datei as the user benutzer and writes one entry:
  // "start|" and the start's messages where the start failed, else "write|" and the write's.
  UString StartUndSchreiben(uid_t benutzer, const fs::path& datei) {
    return Utf8ToUString(TextAlsBenutzer(benutzer, [&] {
      std::string text;
      TGeobuero g;
      g.OnMeldung = [&text](TGeobueroMeldung, const UString& s) { text += UStringToUtf8(s); };
      bool oNeu = false;
      if (!g.ConnectEingebettet(U(datei), oNeu)) return "start|" + text;
      g.LadeGBAdressen();
      pfMeldungUmleiten = nullptr;
      TGBAuftrag a;
      AlbersVorbereiten(g, a);
      GBSchreiben(umgebung);
      return "write|" + text;
    }));
  }
};

const UString kSchreibschutz = u"ist schreibgesch\u00FCtzt";
const UString kFreigeben = u"Geben Sie die Datenbank (ihre Datei und deren Ordner) zum Schreiben frei";

// A read-only embedded database ends in the message that it is read-only and what to do, in
// German, wherever it lies. A read-only file in a folder the user may write opens for reading, and
// the write tells it. In a folder the user may not write, SQLite reads a database in WAL mode only
// where its log and the log's index lie beside it already (it would make them to read it): else the
// start tells it, naming the folder. A database in rollback-journal mode opens for reading in any
// folder. The file stays as it was.
TEST_F(Schreibschutz, AReadOnlyEmbeddedDatabaseIsToldSoWhereverItLies) {
  const uid_t benutzer = getuid() == 0 ? 65534 : getuid();
  struct TFall {
    const char* name;
    mode_t datei, ordner;
    bool oEigen;           // file and folder are the user's, else root's
    bool oStart;           // told at the start, else at the write
    bool oRollback = false;
    bool oLog = false;     // a writer killed in WAL mode left its log and the log's index
  };
  const TFall faelle[] = {
      {"read-only file in a folder the user may write", 0444, 0755, true, false},
      {"read-only file in a read-only folder", 0444, 0555, true, true},
      {"another user's file in another user's folder", 0644, 0755, false, true},
      {"a file the user may write in a folder the user may not", 0666, 0755, false, true},
      {"read-only file in a read-only folder beside a log left by a writer", 0444, 0555, true, false, false, true},
      {"read-only file in rollback-journal mode in a read-only folder", 0444, 0555, true, false, true},
  };
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    if (!f.oEigen && getuid() != 0) continue;  // another user's file: made as root only
    const fs::path ordner = dir / ("schutz" + std::to_string(++n));
    const fs::path datei = ordner / "GEObuero.sqlite";
    fs::create_directory(ordner);
    ASSERT_NO_FATAL_FAILURE(MitGemarkungAnlegen(datei, f.oRollback));
    if (f.oLog) MitCommitsImLog(datei, {u"INSERT INTO GBTitel (Name) VALUES ('Dr. h.c.');"});
    if (f.oEigen) {
      ASSERT_EQ(chown(ordner.c_str(), benutzer, static_cast<gid_t>(-1)), 0);
      ASSERT_EQ(chown(datei.c_str(), benutzer, static_cast<gid_t>(-1)), 0);
    }
    ASSERT_EQ(chmod(datei.c_str(), f.datei), 0);
    ASSERT_EQ(chmod(ordner.c_str(), f.ordner), 0);
    const std::string vorher = Bytes(datei);
    const UString text = StartUndSchreiben(benutzer, datei);
    chmod(ordner.c_str(), 0755);
    const UString wo = f.oStart ? u"start|" : u"write|";
    EXPECT_EQ(text.rfind(wo, 0), 0u) << UStringToUtf8(text);
    const UString eigenes = text.substr(0, text.find(kSystemFehler));  // the program's own words
    EXPECT_NE(eigenes.find(kSchreibschutz), UString::npos) << UStringToUtf8(text);
    EXPECT_NE(eigenes.find(kFreigeben), UString::npos) << UStringToUtf8(text);
    EXPECT_EQ(eigenes.find(u"database"), UString::npos) << UStringToUtf8(text);
    if (f.oStart) {
      EXPECT_NE(eigenes.find(u"Die Datei wurde nicht ver\u00E4ndert."), UString::npos) << UStringToUtf8(text);
      EXPECT_NE(eigenes.find(u"Ordner \"" + U(ordner) + u"\""), UString::npos) << UStringToUtf8(text);
    }
    EXPECT_EQ(Bytes(datei), vorher);
  }
}

// Reached through symbolic links, the read-only message names the file whose write right is
// missing, where the links lead, and the path it was reached through: the write's where the file's
// folder may be written, the start's where it may not.
TEST_F(Schreibschutz, AReadOnlyDatabaseReachedThroughALinkIsNamedWithTheLink) {
  const uid_t benutzer = getuid() == 0 ? 65534 : getuid();
  for (const mode_t ordnerModus : {0755, 0555}) {
    SCOPED_TRACE(ordnerModus == 0755 ? "folder the user may write" : "read-only folder");
    const fs::path wurzel = dir / ("verweis" + std::to_string(ordnerModus));
    const fs::path freigabe = wurzel / "freigabe", daten = wurzel / "daten";
    fs::create_directories(freigabe);
    fs::create_directories(daten);
    const fs::path ziel = freigabe / "GEObuero.sqlite", verweis = daten / "GEObuero.sqlite";
    ASSERT_NO_FATAL_FAILURE(MitGemarkungAnlegen(ziel));
    fs::create_symlink("freigabe/GEObuero.sqlite", wurzel / "zwischen.sqlite");  // a link to a link
    fs::create_symlink("../zwischen.sqlite", verweis);
    ASSERT_EQ(chown(freigabe.c_str(), benutzer, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chown(ziel.c_str(), benutzer, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(ziel.c_str(), 0444), 0);
    ASSERT_EQ(chmod(freigabe.c_str(), ordnerModus), 0);
    const UString text = StartUndSchreiben(benutzer, verweis);
    chmod(freigabe.c_str(), 0755);
    EXPECT_EQ(text.rfind(ordnerModus == 0755 ? u"write|" : u"start|", 0), 0u) << UStringToUtf8(text);
    const UString eigenes = text.substr(0, text.find(kSystemFehler));
    EXPECT_NE(eigenes.find(kSchreibschutz), UString::npos) << UStringToUtf8(text);
    const std::size_t datei = eigenes.find(U(fs::canonical(ziel)));
    const std::size_t ueber = eigenes.find(u"\u00FCber die Verkn\u00FCpfung ");
    ASSERT_NE(datei, UString::npos) << UStringToUtf8(text);
    ASSERT_NE(ueber, UString::npos) << UStringToUtf8(text);
    EXPECT_LT(datei, ueber) << UStringToUtf8(text);
    EXPECT_NE(eigenes.find(U(verweis), ueber), UString::npos) << UStringToUtf8(text);
  }
}

// Every message that advises restoring the embedded database's file from a copy says to move its
// log aside with the emptied or damaged file first: a log beside a copy it does not belong to would
// be applied to the copy. The start's (an emptied file beside its log of commits), a read's and the
// write's (a damaged database).
TEST_F(Schreiben, RestoringTheEmbeddedDatabaseFromACopyMovesItsLogAsideFirst) {
  const UString kMalformed = u"database disk image is malformed";
  struct TFall {
    const char* name;
    std::function<UString(const fs::path&)> meldung;
  };
  const TFall faelle[] = {
      {"the start with the file emptied beside its log",
       [](const fs::path& datei) {
         if (Verbinden(datei) != "ok") return UString(u"<no start>");
         MitCommitsImLog(datei, {u"INSERT INTO GBTitel (Name) VALUES ('Dr. h.c.');"});
         fs::resize_file(datei, 0);
         return UString(Utf8ToUString(Verbinden(datei)));
       }},
      {"a read of a damaged database",
       [&](const fs::path& datei) {
         TGeobuero g;
         bool oNeu = false;
         if (!g.ConnectEingebettet(U(datei), oNeu)) return UString(u"<no start>");
         g.ADOConnection->OnWillExecute = [&](const UString& sql) {
           if (sql.rfind(u"SELECT", 0) == 0) throw EADOError(kMalformed);
         };
         try {
           g.LadeGBAdressen();
         } catch (const std::exception& e) {
           return ExceptionText(e);
         }
         return UString(u"<read>");
       }},
      {"the write on a damaged database",
       [&](const fs::path& datei) {
         std::unique_ptr<TGeobuero> g = Eingebettet(UStringToUtf8(U(datei.filename())).c_str());
         g->ADOConnection->OnWillExecute = [&](const UString& sql) {
           if (sql.rfind(u"INSERT", 0) == 0) throw EADOError(kMalformed);
         };
         zeilen.clear();
         eintraege.clear();
         meldungen.clear();
         NeuerEintrag(u"PA", u"Herr", u"Hans", u"Albers");
         TGBAuftrag a;
         a.AuftragsID = 1;  // the example job
         umgebung.Geobuero = g.get();
         umgebung.Auftrag = &a;
         GBSchreiben(umgebung);
         umgebung.Geobuero = &gb;
         umgebung.Auftrag = &auftrag;
         UString text;
         for (const auto& [art, m] : meldungen) text += m;
         return text;
       }},
  };
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path datei = dir / ("kopie" + std::to_string(++n) + ".sqlite");
    const UString text = f.meldung(datei);
    const std::size_t sicherung = text.find(u"Sicherung");
    ASSERT_NE(sicherung, UString::npos) << UStringToUtf8(text);
    const std::size_t log = text.find(U(datei) + u"-wal\"");
    EXPECT_LT(log, sicherung) << UStringToUtf8(text);
    EXPECT_NE(text.find(u"neben der Sicherung, zu der es nicht geh\u00F6rt, w\u00FCrde SQLite auf sie anwenden und "
                        u"sie besch\u00E4digen"),
              UString::npos)
        << UStringToUtf8(text);
  }
}

// The write finds the embedded database damaged (a page of a table it writes is broken in the file,
// while the log holds commits, as after a crash): it ends with one message whose advice moves the
// file aside with its log, the entry stays checked, and nothing more is written into the file or its
// log, also not when the program closes it. The next press tells the damage again, writing nothing.
TEST_F(Schreiben, AWriteThatFindsTheDatabaseDamagedLeavesItAsItLies) {
  const fs::path datei = dir / "beschaedigt.sqlite";
  Eingebettet("beschaedigt.sqlite").reset();
  MitCommitsImLog(datei, {u"INSERT INTO GBTitel (Name) VALUES ('T1');", u"INSERT INTO GBTitel (Name) VALUES ('T2');"});
  TabelleBeschaedigen(datei, "GBAuftragAdresse");
  const std::vector<std::string> vorher = DateiUndLog(datei);
  ASSERT_NE(vorher[1], "-");
  std::unique_ptr<TGeobuero> g = Eingebettet("beschaedigt.sqlite");
  zeilen.clear();
  eintraege.clear();
  meldungen.clear();
  TEintrag* albers = NeuerEintrag(u"PA", u"Herr", u"Hans", u"Albers");
  TGBAuftrag a;
  a.AuftragsID = 1;  // the example job
  umgebung.Geobuero = g.get();
  umgebung.Auftrag = &a;
  for (int druck = 1; druck <= 2; ++druck) {
    SCOPED_TRACE(druck);
    meldungen.clear();
    GBSchreiben(umgebung);
    ASSERT_EQ(meldungen.size(), 1u);
    EXPECT_EQ(meldungen[0].second.rfind(kAbgebrochen + u"Die GEOb\u00FCro-Datenbank ist besch\u00E4digt.", 0), 0u)
        << UStringToUtf8(meldungen[0].second);
    EXPECT_NE(meldungen[0].second.find(U(datei) + u"-wal\""), UString::npos);
    EXPECT_TRUE(albers->Checked);
    EXPECT_EQ(DateiUndLog(datei), vorher);
  }
  umgebung.Geobuero = &gb;
  umgebung.Auftrag = &auftrag;
  g.reset();
  EXPECT_EQ(DateiUndLog(datei), vorher);
}
