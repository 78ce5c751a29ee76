// SQLite writes each frame of its write-ahead log as two writes of their own (the frame's header,
// then its page), so a statement that commits on its own costs the system a write call per
// header and per page. The file layer here wraps SQLite's default one and gathers the writes of
// one commit into the log into a single write. The commit is in the file when the statement
// returns, as before: the writes are passed on at the latest with the commit frame's page, and
// before anything else is done with the file.
#pragma once

#include <cstdint>

// Makes the gathering file layer SQLite's default, once per process. It takes effect for the
// databases opened after it, in this process's SQLite library (the one the ODBC driver uses).
void SQLiteLogSammelnEinrichten();

// Writes asked of log files, and writes passed on to the system, since the process started.
struct TSQLiteLogZaehler {
  std::uint64_t iGefragt = 0;
  std::uint64_t iWeitergegeben = 0;
};
TSQLiteLogZaehler SQLiteLogZaehler();
