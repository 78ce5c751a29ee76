// What the database layer does with SQLite's own library, the one under the ODBC driver.
//
// SQLite writes each frame of its write-ahead log as two writes of their own (the frame's header,
// then its page), so a statement that commits on its own costs the system a write call per
// header and per page. The file layer here wraps SQLite's default one and gathers the writes of
// one commit into the log into a single write. The commit is in the file when the statement
// returns, as before: the writes are passed on at the latest with the commit frame's page (or,
// where SQLite writes the headers of its transaction's frames anew at the commit, with each of
// those headers), and before anything else is done with the file.
#pragma once

#include <cstdint>

struct sqlite3;

// Makes the gathering file layer SQLite's default and has every connection SQLite opens from
// then on noted (see SQLiteEinzigeOeffnung), once per process. It takes effect in this
// process's SQLite library, the one the ODBC driver uses.
void SQLiteEinrichten();

// The driver opens its SQLite connection inside the connect call. SQLiteOeffnungenZaehlen
// starts counting the connections opened in this thread; SQLiteEinzigeOeffnung gives the
// connection when exactly one was opened since, else nullptr.
void SQLiteOeffnungenZaehlen();
sqlite3* SQLiteEinzigeOeffnung();

// Writes asked of log files, and writes passed on to the system, since the process started.
struct TSQLiteLogZaehler {
  std::uint64_t iGefragt = 0;
  std::uint64_t iWeitergegeben = 0;
};
TSQLiteLogZaehler SQLiteLogZaehler();
