// Shared by the tests that start the main window: a clean environment per test (own data
// and config folders, messages recorded, every dialog recorded, answered when the test says
// how, and closed), an office database reached through the product's settings and read back, and starting
// the window until it has opened its data source.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datasources/defs.h"
#include "platform/ado/ado.h"
#include "datasources/cad/teraxsimulation.h"
#include "platform/rtl.h"
#include "transfer/hauptfenster.h"
#include "transfer/meldungen.h"
#include "transfer/tests/meldungen_qtapp.h"
#include "transfer/tests/officedb.h"

// Opens the test database whatever the office login asks for.
class TTestVerbindung : public TADOConnection {
 public:
  explicit TTestVerbindung(UString _db) : db(std::move(_db)) {}
  void Open() override { OpenODBC(u"Driver=" + SqliteDriver() + u";Database=" + db + u";"); }

 private:
  UString db;
};

class THauptfensterTest : public ::testing::Test {
 protected:
  // Own temporary folder (named after sName), data and config folders, message and dialog
  // hooks; no federal state.
  void UmgebungAnlegen(const std::string& sName) {
    namespace fs = std::filesystem;
    static int n = 0;
    dir = fs::temp_directory_path() / (sName + "_" + std::to_string(getpid()) + "_" + std::to_string(++n));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* old = std::getenv(v);
      alt.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
    }
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    pfMeldungUmleiten = [this](TMeldungsart, const UString& s) { meldungen.push_back(s); };
    pfModalAngezeigt = [this](QWidget* w) {
      dialoge.push_back(w->metaObject()->className());
      if (antwort) antwort(w);
      if (w->isVisible()) w->close();
    };
    AktuellesBundesland = blUnknown;
  }

  void TearDown() override {
    frm.reset();
    DeferredDeletesAbarbeiten();
    CommandLineParametersReset();
    pfGeobueroVerbindungErzeugen = nullptr;
    if (cad) cad->Abmelden();
    for (auto& [name, wert] : alt)
      if (wert)
        setenv(name.c_str(), wert->c_str(), 1);
      else
        unsetenv(name.c_str());
    AktuellesBundesland = blUnknown;
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  // An office database of the product's tables, reached through the product's registry
  // settings and a UDL; its file.
  std::filesystem::path BueroAnlegen() {
    namespace fs = std::filesystem;
    const fs::path db = dir / "office.sqlite";
    CreateOfficeDatabase(db);
    fs::create_directories(dir / "config" / "GEObuero");
    std::ofstream(dir / "config" / "GEObuero" / "registry.ini")
        << "[Software\\HHK Datentechnik\\GEOb\xC3\xBC" "ro SQL]\nPath=" << (dir / "udl").string() << "/\n";
    fs::create_directories(dir / "udl");
    std::ofstream(dir / "udl" / "office.udl")
        << "[oledb]\r\nProvider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=GEOBUERO;"
           "Data Source=SRV\\SQLEXPRESS\r\n";
    pfGeobueroVerbindungErzeugen = [db] { return std::make_unique<TTestVerbindung>(U(db)); };
    return db;
  }

  // Runs statements on the database file.
  static void Ausfuehren(const std::filesystem::path& db, const std::vector<UString>& sql) {
    TADOConnection c;
    c.SetConnectionString(SqliteConnectionString(db));
    c.SetConnected(true);
    for (const UString& s : sql) c.Execute(s);
    c.Close();
  }

  // The rows of a query, each one line of its fields joined by " | ".
  static std::vector<std::string> Zeilen(TADOConnection& c, const UString& sql) {
    TADOQuery q(&c);
    q.SQL = sql;
    q.Open();
    std::vector<std::string> zeilen;
    while (!q.Eof()) {
      std::string z;
      for (int i = 0; i < q.FieldCount(); ++i) z += (i ? " | " : "") + UStringToUtf8(q.Fields(i).AsString());
      zeilen.push_back(z);
      q.Next();
    }
    return zeilen;
  }
  // The same on the window's office database.
  std::vector<std::string> Zeilen(const UString& sql) const { return Zeilen(*frm->obGeobuero->ADOConnection, sql); }

  // Creates and shows the window and lets it open its data source: until it closed or
  // finished opening.
  void Starten(const std::vector<UString>& parameter) {
    CommandLineParametersSet(parameter);
    frm = std::make_unique<TfrmMain>();
    frm->show();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (!frm->isVisible() || (frm->obListGemarkung && !frm->oLock)) break;
    }
  }

  // Column texts of every row of the entry list in list order.
  std::vector<UString> Spalte(int c) const {
    std::vector<UString> v;
    for (int i = 0; i < frm->ListView1->topLevelItemCount(); ++i)
      v.push_back(frm->ListView1->topLevelItem(i)->text(c).toStdU16String());
    return v;
  }

  std::filesystem::path dir;
  std::vector<std::pair<std::string, std::optional<std::string>>> alt;
  std::vector<UString> meldungen;
  std::vector<std::string> dialoge;
  std::function<void(QWidget*)> antwort;  // answers a dialog before it is closed
  std::unique_ptr<TfrmMain> frm;
  std::shared_ptr<TTERAXSimulation> cad;
  MeldungenHooks hooks;
};
