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

#include "platform/ado/sqlitedatei.h"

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

// While it lives, SQLite's layer of the system, for the connections of this thread, opens nothing
// but what a look (SQLiteDateiAnsehen) at the database saw:
// - the file at its followed path sPfad (which SQLite is given back unchanged as the file's full
//   path) where it is the file the look saw and holds there (TSQLiteDatei::TKennung);
// - beside it, the log (-wal), the log's index (-shm) and the journal (-journal) the look saw, or
//   new empty ones that SQLite makes itself meanwhile (made exclusively, and from then on its own
//   until SQLite deletes them);
// - the file's folder, read-only (SQLite syncs it);
// - else only what cannot have changed or keep it waiting: a new file made exclusively (SQLite's
//   temporary files), a plain file opened read-only (a super-journal that a hot journal names) and
//   the system's source of randomness.
// No symbolic link on the way to the file or beside it is followed: the look followed them all, so
// a link met now was put there since. A -wal, -shm or -journal that SQLite looks up or deletes
// must be one of those above too; SQLite never reads, rolls back or deletes another. Only where
// the look locked the file (TSQLiteDatei::Sperre) is a journal that came since found as it lies
// while another connection holds the file reserved for a write: it is that write's journal, and
// SQLite, seeing the lock, waits for it and never reads it. The look's lock is given up once
// SQLite holds its own lock on the file, so that no moment is left uncovered. What is
// refused fails as a missing file fails (an open, a look-up or a delete; SQLite fails the open or
// the read it was for), and oAnders says so: the file is to be looked at again, and the connection
// closed without a checkpoint.
class TSQLiteErwarteteDatei {
 public:
  explicit TSQLiteErwarteteDatei(const TSQLiteDatei& d);
  ~TSQLiteErwarteteDatei();
  TSQLiteErwarteteDatei(const TSQLiteErwarteteDatei&) = delete;
  TSQLiteErwarteteDatei& operator=(const TSQLiteErwarteteDatei&) = delete;

  const std::string sPfad;  // the followed path (TSQLiteDatei::Datei)
  bool oAnders = false;     // something was refused: another file lay at the path or beside it, or a link
  std::string sAbgelehnt;  // the first path refused

 private:
  friend struct TErwartetePruefung;
  const std::string sOrdner;  // the folder of sPfad
  // What may be opened at the path and beside it now (the file, -wal, -shm, -journal): what the
  // look saw, or what SQLite made meanwhile; none once SQLite deleted it.
  TSQLiteDatei::TKennung Erlaubt[4];
  // the look's lock on the file (TSQLiteDatei::Sperre), given up as soon as SQLite holds its own
  std::shared_ptr<TSQLiteLesesperre> Sperre;
  TSQLiteErwarteteDatei* vorher;
};
