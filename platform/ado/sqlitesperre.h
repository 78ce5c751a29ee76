// What a look at a database holds of what it saw until SQLite has it: the files it met, kept open
// so that no other file gets their nodes, and a shared lock on the database file as SQLite's
// readers take theirs.
#pragma once

#include <chrono>
#include <string>

#include "platform/ado/sqlitedatei.h"

struct sqlite3_file;

// fd, a descriptor opened with O_PATH, as the hold of the file it names (as fstat gave them for
// it: its device and node); the hold closes fd with its last copy.
TSQLiteDatei::TKennung SQLiteKennungAus(int fd, std::uint64_t iGeraet, std::uint64_t iKnoten);
// The file open at fd held by a descriptor of its own; none where it is not there any more.
TSQLiteDatei::TKennung SQLiteKennungHalten(int fd);

// A shared lock on a database file, taken as SQLite's readers take theirs and through SQLite's own
// layer of the system: this process's connections to the file share it (one of them that takes
// the file for a write waits for nothing but its release), and closing another descriptor of the
// file drops neither it nor theirs. While it is held, no other program's SQLite has the file to
// itself: none deletes the file's log or the log's index (its last connection does that only
// with the file to itself), and none commits in rollback mode; a journal another program writes
// meanwhile is one of a running write, which SQLite never reads.
class TSQLiteLesesperre {
 public:
  // Locks the file k holds at pfad (its full path), waiting while another program holds it for its
  // writes, until bis. Not to be taken while a file is expected in this thread
  // (TSQLiteErwarteteDatei).
  TSQLiteLesesperre(const std::string& pfad, const TSQLiteDatei::TKennung& k,
                    std::chrono::steady_clock::time_point bis);
  ~TSQLiteLesesperre();
  TSQLiteLesesperre(const TSQLiteLesesperre&) = delete;
  TSQLiteLesesperre& operator=(const TSQLiteLesesperre&) = delete;

  bool Gesperrt() const { return oGesperrt; }
  // Not taken: another program held the file for its writes until the time ran out (else the
  // system did not let the file be opened or locked so, and nothing is held).
  bool Belegt() const { return oBelegt; }
  // Gives the lock up; the file stays open for AndererSchreibt.
  void Freigeben();
  // Whether another connection holds the file reserved for a write: a journal beside the file is
  // then the one it writes, not one left behind (a hot journal).
  bool AndererSchreibt();

 private:
  std::string FPfad;  // SQLite's layer keeps the name's address
  sqlite3_file* FDatei = nullptr;
  bool oGesperrt = false, oBelegt = false;
};
