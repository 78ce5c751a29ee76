// The write action's test fixture: an office database (the tables of office-schema.sql with
// address types 1 to 6, job 7, district 1234) behind a TGeobuero, the entries of the main list
// and the window's answers, recorded.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "datasources/defs.h"
#include "platform/ado/ado.h"
#include "platform/rtl.h"
#include "transfer/gbschreiben.h"
#include "transfer/geobuero.h"
#include "transfer/meldungen.h"
#include "transfer/namensabgleich.h"
#include "transfer/optionen.h"
#include "transfer/tests/officedb.h"

namespace fs = std::filesystem;

namespace {

class Schreiben : public ::testing::Test {
 protected:
  void SetUp() override {
    if (SqliteDriver().empty()) GTEST_SKIP() << "SQLite3 ODBC driver not installed";
    dir = NewTestFolder("qvtgbschreiben_");
    db = dir / "office.sqlite";
    CreateOfficeDatabase(db);
    gb.ADOConnection = std::make_unique<TADOConnection>();
    gb.ADOConnection->SetConnectionString(u"Provider=SQLite3;Data Source=" + U(db) + u";");
    gb.ADOConnection->SetConnected(true);
    Sql(u"PRAGMA synchronous=OFF;");  // no disk flush per statement in tests
    // no transaction waits with a message or a dialog
    gb.OnMeldung = [this](TGeobueroMeldung art, const UString& text) {
      EXPECT_FALSE(InTransaktion()) << UStringToUtf8(text);
      meldungen.emplace_back(art, text);
    };
    pfMeldungUmleiten = [this](TMeldungsart, const UString& text) {
      EXPECT_FALSE(InTransaktion()) << UStringToUtf8(text);
      infos.push_back(text);
    };

    auftrag.AuftragsID = 7;
    auftrag.Rechtswert = u"32456789.5";
    auftrag.Hochwert = u"5678901.25";
    Sql(u"INSERT INTO GBAuftrag (ID, Nummer) VALUES (7, '2026-1');");
    for (int typ = 1; typ <= 6; ++typ)
      Sql(u"INSERT INTO GBAdresstyp (ID, Kurzname, Name, Sortierung) VALUES (" + IntToStr(typ) + u", 'T" +
          IntToStr(typ) + u"', 'Typ', " + IntToStr(typ) + u");");
    Sql(u"INSERT INTO GBGemarkungsGemeinde (ID, Name) VALUES (1, 'Bonn');");
    Sql(u"INSERT INTO GBGemarkung (ID, Name, [#GemarkungsGemeinde], "
        u"Schl\u00FCssel) VALUES (3, 'Poppelsdorf', 1, "
        u"'1234');");
    optionen.sBemerkungText = u"von O'Brien";

    umgebung.Geobuero = &gb;
    umgebung.Optionen = &optionen;
    umgebung.Auftrag = &auftrag;
    umgebung.Zeilen = &zeilen;
    umgebung.Entscheidung = &entscheidung;
    umgebung.OnLock = [this](bool v) { locks.push_back(v); };
    umgebung.OnEntscheidung = [this](TGBAdresse* a, TEintrag*, bool oGeaendert) {
      EXPECT_FALSE(InTransaktion());
      ++dialoge;
      gruende.push_back(oGeaendert);
      gezeigteAdresse = a;
      return antwort;
    };
  }
  void TearDown() override {
    pfMeldungUmleiten = nullptr;
    if (gb.ADOConnection) gb.ADOConnection->Close();
    if (!dir.empty()) fs::remove_all(dir);
  }
  void Sql(const UString& s) { gb.ADOConnection->Execute(s); }
  // A case begins anew: the database holds Krüger's address (id 1) alone, with what the
  // statements dazu add to it (its words, its rows in a job), the cache reads it, and no row,
  // message or dialog is left of the case before.
  void NurKrueger(std::initializer_list<const char16_t*> dazu) {
    for (const char16_t* t : {u"GBAdresse", u"GBAdresseWortIndex", u"GBAuftragAdresse", u"GBAuftragGemarkung"})
      Sql(u"DELETE FROM " + UString(t) + u";");
    Sql(u"INSERT INTO GBAdresse (ID, [#PAnrede], Vorname, Nachname, PLZ, Ort, Strasse, Hausnr) VALUES "
        u"(1, 0, 'S\u00F6ren', 'Kr\u00FCger', '53115', 'Bonn', 'Hauptstr.', '12 a');");
    for (const char16_t* sql : dazu) Sql(sql);
    gb.obListGBAdresse.reset();
    gb.LadeGBAdressen();
    zeilen.clear();
    eintraege.clear();
    meldungen.clear();
    dialoge = 0;
    gruende.clear();
  }
  bool InTransaktion() const {
    const TGeobuero* g = umgebung.Geobuero;
    return g != nullptr && g->ADOConnection && g->ADOConnection->InTransaction();
  }
  // The first value of the first row, "<NULL>" for NULL, "<none>" without a row; read on the
  // test's connection, or on c.
  UString Wert(const UString& sql, TADOConnection* c = nullptr) {
    TADOQuery q(c != nullptr ? c : gb.ADOConnection.get());
    q.SQL = sql;
    q.Open();
    if (q.Eof()) return u"<none>";
    return q.Fields(0).IsNull() ? UString(u"<NULL>") : q.Fields(0).AsString();
  }
  // Every entry the write took up is counted once, as what happened to it.
  static void JedesEinmal(const TGBSchreibErgebnis& e) {
    EXPECT_EQ(e.iNeu + e.iZugeordnet + e.Uebergangen(), e.iEintraege) << UStringToUtf8(e.Zusammenfassung());
  }
  // Every row, the fields joined by "|".
  std::vector<UString> Zeilen(const UString& sql) {
    TADOQuery q(gb.ADOConnection.get());
    q.SQL = sql;
    q.Open();
    std::vector<UString> v;
    for (; !q.Eof(); q.Next()) {
      UString s;
      for (int i = 0; i < q.FieldCount(); ++i) {
        if (i > 0) s += u"|";
        s += q.Fields(i).IsNull() ? UString(u"<NULL>") : q.Fields(i).AsString();
      }
      v.push_back(s);
    }
    return v;
  }

  // A new embedded database with the district 1234 at datei, in WAL mode or (oRollback) in
  // rollback-journal mode.
  static void MitGemarkungAnlegen(const fs::path& datei, bool oRollback = false) {
    TGeobuero g;
    bool oNeu = false;
    ASSERT_TRUE(g.ConnectEingebettet(U(datei), oNeu));
    g.ADOConnection->Execute(u"INSERT INTO GBGemarkungsGemeinde (ID, Name) VALUES (1, 'Bonn');");
    g.ADOConnection->Execute(u"INSERT INTO GBGemarkung (ID, Name, [#GemarkungsGemeinde], Schl\u00FCssel) VALUES "
                             u"(3, 'Poppelsdorf', 1, '1234');");
    if (oRollback) g.ADOConnection->Execute(u"PRAGMA journal_mode=DELETE;");
  }
  // One new entry (Hans Albers) to be written for the job a, its ID 1, into the office database on
  // g: the write set up as a test's child process sets it up on a connection of its own.
  void AlbersVorbereiten(TGeobuero& g, TGBAuftrag& a) {
    zeilen.clear();
    eintraege.clear();
    NeuerEintrag(u"PA", u"Herr", u"Hans", u"Albers");
    a.AuftragsID = 1;
    umgebung.Geobuero = &g;
    umgebung.Auftrag = &a;
  }
  TEintrag* NeuerEintrag(const UString& personID, const UString& anrede, const UString& vorname,
                         const UString& nachname, int bild = ciBildNeu) {
    eintraege.push_back(std::make_unique<TEintrag>());
    TEintrag* e = eintraege.back().get();
    e->Checked = true;
    e->AdresstypID = u"5";
    e->Person->ID = personID;
    e->Person->Anrede = anrede;
    e->Person->Vorname = vorname;
    e->Person->Nachname = nachname;
    e->Adresse->PLZ = u"53115";
    e->Adresse->Ort = u"Bonn";
    e->Adresse->Strasse = u"Hauptstr.";
    e->Adresse->Hausnummer = u"12 a";
    e->FlurstueckID = u"DENW12AB00001234";
    e->Flurstuecksdaten->Gemarkung = u"1234";
    e->Flurstuecksdaten->Flur = u"3";
    e->Flurstuecksdaten->Flurstueck = u"17/2";
    e->Flurstuecksdaten->Buchflaeche = u"512";
    zeilen.push_back({e, bild});
    return e;
  }

  // An embedded database with the district 1234 in a folder of its own, read-only, the folder
  // and the file owned by benutzer, the user a writer runs as (root may write any file: another
  // user then).
  fs::path NurLesendeDatenbank(uid_t& benutzer) {
    const fs::path ordner = dir / "nurlesen";
    fs::create_directory(ordner);
    const fs::path datei = ordner / "db.sqlite";
    {
      bool oNeu = false;
      TGeobuero g;
      EXPECT_TRUE(g.ConnectEingebettet(U(datei), oNeu));
      g.ADOConnection->Execute(u"INSERT INTO GBGemarkung (ID, Name, [#GemarkungsGemeinde], Schl\u00FCssel) VALUES "
                               u"(3, 'Poppelsdorf', 1, '1234');");
    }
    benutzer = getuid() == 0 ? 65534 : getuid();
    EXPECT_EQ(chown(ordner.c_str(), benutzer, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(chown(datei.c_str(), benutzer, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(chmod(datei.c_str(), 0444), 0);
    return datei;
  }

  // The program's embedded database in the test's folder; a new one gets the district 1234.
  std::unique_ptr<TGeobuero> Eingebettet(const char* name) {
    auto g = std::make_unique<TGeobuero>();
    bool oNeu = false;
    EXPECT_TRUE(g->ConnectEingebettet(U(dir / name), oNeu));
    g->OnMeldung = gb.OnMeldung;
    if (oNeu)
      for (const char16_t* sql :
           {u"INSERT INTO GBGemarkungsGemeinde (ID, Name) VALUES (1, 'Bonn');",
            u"INSERT INTO GBGemarkung (ID, Name, [#GemarkungsGemeinde], Schl\u00FCssel) VALUES (3, 'Poppelsdorf', 1, "
            u"'1234');"})
        g->ADOConnection->Execute(sql);
    g->LadeGBAdressen();
    return g;
  }
  // Another program's connection to a database file; it waits for a lock at most 0.2 s.
  static std::unique_ptr<TADOConnection> AndereVerbindung(const fs::path& datei) {
    auto c = std::make_unique<TADOConnection>();
    c->SetConnectionString(SqliteConnectionString(datei) + u"Timeout=200;");
    c->SetConnected(true);
    return c;
  }
  // The number of rows of every table the write fills.
  std::vector<UString> Zeilenzahlen(TGeobuero& g) {
    std::vector<UString> n;
    for (const char16_t* t : {u"GBAdresse", u"GBAdresseWortIndex", u"GBAdresseKommunikation", u"GBAuftragAdresse",
                              u"GBAuftragGemarkung"})
      n.push_back(Wert(u"SELECT COUNT(*) FROM " + UString(t) + u";", g.ADOConnection.get()));
    return n;
  }

  // Every row of the query on the connection: the fields joined by "|", each row closed by ";".
  static UString Text(TADOConnection& c, const UString& sql) {
    TADOQuery q(&c);
    q.SQL = sql;
    q.Open();
    UString s;
    for (; !q.Eof(); q.Next()) {
      for (int i = 0; i < q.FieldCount(); ++i)
        s += (i > 0 ? u"|" : u"") + (q.Fields(i).IsNull() ? UString(u"<NULL>") : q.Fields(i).AsString());
      s += u";";
    }
    return s;
  }
  // What the office database holds of each person (by surname), ids left out: the address, its
  // words, contact rows, job assignments and parcel rows; one line per address.
  static std::map<UString, UString> PersonenStand(TADOConnection& c) {
    std::map<UString, UString> stand;
    TADOQuery q(&c);
    q.SQL = u"SELECT ID, Nachname FROM GBAdresse ORDER BY ID;";
    q.Open();
    for (; !q.Eof(); q.Next()) {
      const UString id = q.Fields(0).AsString();
      const UString wo = u" WHERE [#Adresse]=" + id + u" ORDER BY 1, 2, 3;";
      stand[q.Fields(1).AsString()] +=
          Text(c, u"SELECT Vorname, Strasse, Hausnr, PLZ, Ort, Notizen FROM GBAdresse WHERE ID=" + id + u";") +
          Text(c, u"SELECT Wort, 0, 0 FROM GBAdresseWortIndex" + wo) +
          Text(c, u"SELECT Typ, Wert, Sortierung FROM GBAdresseKommunikation" + wo) +
          Text(c, u"SELECT [#Auftrag], [#Adresstyp], GMLID, Bemerkung, ONR FROM GBAuftragAdresse" + wo) +
          Text(c, u"SELECT [#Gemarkung], Flur, Flurst\u00FCck, [#Auftrag] FROM GBAuftragGemarkung" + wo) + u"\n";
    }
    return stand;
  }

  fs::path dir, db;
  TGeobuero gb;
  TOptionen optionen;
  TGBAuftrag auftrag;
  std::vector<std::unique_ptr<TEintrag>> eintraege;
  std::vector<TSchreibZeile> zeilen;
  TEntscheidung entscheidung = eKeine;
  TEntscheidung antwort = eAlt;
  int dialoge = 0;
  std::vector<bool> gruende;  // per dialog: asked again, since the office changed the address
  TGBAdresse* gezeigteAdresse = nullptr;
  TGBSchreibUmgebung umgebung;
  std::vector<bool> locks;
  std::vector<std::pair<TGeobueroMeldung, UString>> meldungen;
  std::vector<UString> infos;
};

}  // namespace
