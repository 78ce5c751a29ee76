// What the database layer does with SQLite's own library, the one under the ODBC driver.
//
// SQLite writes each frame of its write-ahead log as two writes of their own (the frame's header,
// then its page), so a statement that commits on its own costs the system a write call per
// header and per page. The file layer here wraps SQLite's default one and gathers what is written
// to a log one piece after the other into a single write. No byte of a commit is held once SQLite
// may publish it: before SQLite makes a commit visible to other connections it calls the
// shared-memory barrier of the log's database file, and there the gathered bytes go on, whoever
// began the log and whatever SQLite writes anew. They also go on with the page of a commit frame,
// and what SQLite writes after that page until the barrier (headers written anew, padding)
// passes straight on, so a write the system refuses fails the commit as it does on SQLite's own
// layer. The bytes further go on at a write that does not follow on, at the size one write
// takes, at every other call on the log and at every lock of its index (an unlock is passed on
// whatever their write gave). Where SQLite keeps the log's index in its own memory (exclusive
// locking mode, no barrier), nothing is gathered. A full disk met where the log's index (-shm) grows is a full disk, as it is for a
// write.
#pragma once

#include <cstdint>
#include <string>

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

// While it lives, SQLite's layer of the system opens the file at the path sPfad (a full path as
// SQLite names it, no link in it) for a connection of this thread only where it is the file with
// the device and node given; where another file lies there, that open fails as the open of a
// missing file does, and oAnders says so. The file a look saw is then the file opened, or none.
class TSQLiteErwarteteDatei {
 public:
  TSQLiteErwarteteDatei(std::string _sPfad, std::uint64_t _iGeraet, std::uint64_t _iKnoten);
  ~TSQLiteErwarteteDatei();
  TSQLiteErwarteteDatei(const TSQLiteErwarteteDatei&) = delete;
  TSQLiteErwarteteDatei& operator=(const TSQLiteErwarteteDatei&) = delete;

  const std::string sPfad;
  const std::uint64_t iGeraet, iKnoten;
  bool oAnders = false;  // another file lay at the path

 private:
  TSQLiteErwarteteDatei* vorher;
};
