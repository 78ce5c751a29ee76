#include "platform/ado/sqlitedatei.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr char kSQLiteKopf[] = "SQLite format 3";  // with its NUL: 16 bytes
constexpr std::uintmax_t kLogKopf = 32;             // the header of a write-ahead log

// "file:" URI of a path, every byte but the plain ones written as %XX.
std::string DateiURI(const std::string& pfad) {
  static const char* const hex = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : pfad) {
    const bool schlicht = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                          c == '-' || c == '_' || c == '.' || c == '~';
    if (schlicht) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

UString Fehlertext(sqlite3* db, int rc) {
  const char* text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return Utf8ToUString(text != nullptr ? text : "") + u" (" +
         Utf8ToUString(std::to_string(db != nullptr ? sqlite3_extended_errcode(db) : rc)) + u")";
}

// Reads the schema's names and the page count of the database at uri.
void SchemaLesen(const std::string& uri, int flags, TSQLiteDatei& d) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(uri.c_str(), &db, flags | SQLITE_OPEN_URI, nullptr);
  sqlite3_stmt* st = nullptr;
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v2(db, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite!_%' ESCAPE '!';", -1,
                            &st, nullptr);
  while (rc == SQLITE_OK) {
    const int schritt = sqlite3_step(st);
    if (schritt == SQLITE_DONE) break;
    if (schritt != SQLITE_ROW) {
      rc = schritt;
      break;
    }
    const auto* typ = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    const std::string t = typ != nullptr ? typ : "";
    const UString n = Utf8ToUString(name != nullptr ? name : "");
    if (t == "table") d.Tabellen.push_back(n);
    else if (t == "view") d.Sichten.push_back(n);
    else if (t == "index") d.Indizes.push_back(n);
    else if (t == "trigger") d.Trigger.push_back(n);
  }
  sqlite3_finalize(st);
  st = nullptr;
  if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "PRAGMA page_count;", -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    const int schritt = sqlite3_step(st);
    if (schritt == SQLITE_ROW)
      d.iSeiten = sqlite3_column_int64(st, 0);
    else
      rc = schritt;
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_OK) {
    d.Art = sdaUnlesbar;
    d.Fehler = Fehlertext(db, rc);
  }
  sqlite3_close(db);
}

}  // namespace

TSQLiteDatei SQLiteDateiAnsehen(const UString& sDatei) {
  TSQLiteDatei d;
  const fs::path datei(UStringToUtf8(sDatei));
  std::error_code ec;
  const fs::file_status status = fs::status(datei, ec);
  if (ec || !fs::exists(status)) return d;  // sdaFehlt
  if (fs::is_directory(status)) {
    d.Art = sdaOrdner;
    return d;
  }
  if (!fs::is_regular_file(status)) {
    d.Art = sdaKeineDatei;
    return d;
  }
  d.iGroesse = static_cast<std::int64_t>(fs::file_size(datei, ec));
  {
    std::ifstream in(datei, std::ios::binary);
    char kopf[16] = {};
    in.read(kopf, sizeof kopf);
    d.Kopf.assign(kopf, static_cast<std::size_t>(in.gcount()));
  }
  if (ec || (d.iGroesse > 0 && d.Kopf != RawBytes(kSQLiteKopf, sizeof kSQLiteKopf))) {
    d.Art = sdaFremd;
    return d;
  }
  d.Art = sdaDatenbank;
  const fs::path log = datei.string() + "-wal";
  const std::uintmax_t logGroesse = fs::is_regular_file(log, ec) ? fs::file_size(log, ec) : 0;
  d.oLogMitCommits = !ec && logGroesse > kLogKopf;
  if (!d.oLogMitCommits) {
    // as the file lies: no lock, no log, nothing made beside it
    SchemaLesen(DateiURI(fs::absolute(datei, ec).string()) + "?immutable=1", SQLITE_OPEN_READONLY, d);
    return d;
  }
  // The commits of the log count; SQLite reads them only with the log's index (-shm), which
  // it would make or change: a copy of both is read.
  static int iKopie = 0;
  const fs::path ordner =
      fs::temp_directory_path(ec) / ("qvtsqlite_" + std::to_string(getpid()) + "_" + std::to_string(++iKopie));
  fs::remove_all(ordner, ec);
  fs::create_directories(ordner, ec);
  const fs::path kopie = ordner / "kopie.sqlite";
  std::error_code ec1, ec2;
  fs::copy_file(datei, kopie, ec1);
  fs::copy_file(log, kopie.string() + "-wal", ec2);
  if (ec1 || ec2) {
    d.Art = sdaUnlesbar;
    d.Fehler = Utf8ToUString((ec1 ? ec1 : ec2).message());
  } else {
    SchemaLesen(DateiURI(kopie.string()), SQLITE_OPEN_READWRITE, d);
  }
  fs::remove_all(ordner, ec);
  return d;
}

bool SQLiteDatentraegerVoll(sqlite3* db) {
  if (db == nullptr) return false;
  if ((sqlite3_extended_errcode(db) & 0xFF) == SQLITE_FULL) return true;
  const int e = sqlite3_system_errno(db);
  return e == ENOSPC || e == EDQUOT || e == EFBIG;
}
