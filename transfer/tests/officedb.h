// A fresh office database for tests: the office tables from transfer/office-schema.sql in a
// SQLite file, reached through the SQLite ODBC driver; and a part of a test run as another user.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/ado/ado.h"
#include "platform/rtl.h"
#include "platform/ustring.h"

inline UString U(const std::filesystem::path& p) { return Utf8ToUString(p.string()); }

// A new empty folder of its own under the temporary folder, named sPrefix + process + count.
inline std::filesystem::path NewTestFolder(const std::string& sPrefix) {
  static int n = 0;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / (sPrefix + std::to_string(getpid()) + "_" + std::to_string(++n));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// The SQLite ODBC driver, or an empty text when it is not installed.
inline UString SqliteDriver() {
  return ADOFindODBCDriver({u"SQLite3"}, {u"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                                          u"/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so"});
}

// The connection string of a SQLite database file.
inline UString SqliteConnectionString(const std::filesystem::path& file) {
  return u"Driver=" + SqliteDriver() + u";Database=" + U(file) + u";SyncPragma=OFF;";
}

// Runs the schema's statements on an open connection.
inline void CreateOfficeTables(TADOConnection& c) {
  std::ifstream in(std::filesystem::path(QVT_SOURCE_DIR) / "transfer" / "office-schema.sql");
  std::stringstream ss;
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("--", 0) != 0) ss << line << '\n';
  const std::string all = ss.str();
  std::size_t i = 0;
  while (i < all.size()) {
    std::size_t end = all.find(';', i);
    if (end == std::string::npos) end = all.size();
    const UString stmt = Trim(Utf8ToUString(all.substr(i, end - i)));
    if (!stmt.empty()) c.Execute(stmt + u";");
    i = end + 1;
  }
}

// Creates the office tables in a new database file.
inline void CreateOfficeDatabase(const std::filesystem::path& file) {
  TADOConnection c;
  c.SetConnectionString(SqliteConnectionString(file));
  c.SetConnected(true);
  CreateOfficeTables(c);
}

// Runs lauf in a child process as the user benutzer (a test run by root becomes that user, with
// the group nogroup; any other user stays who it is), ended after 60 s; the child's exit code, -1
// where it did not exit.
inline int AlsBenutzer(uid_t benutzer, const std::function<int()>& lauf) {
  const pid_t kind = fork();
  if (kind == 0) {
    alarm(60);
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(benutzer) != 0)) _exit(2);
    _exit(lauf());
  }
  int status = 0;
  if (kind < 0 || waitpid(kind, &status, 0) != kind || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
