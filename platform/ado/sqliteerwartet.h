// The checks behind TSQLiteErwarteteDatei (sqlitebibliothek.h): what SQLite's layer of the system
// may open, look up and delete while a file is expected in this thread. The file layer "qvt-log"
// (sqlitebibliothek.cpp) asks them; nothing else does.
#pragma once

struct sqlite3_vfs;

// Puts the checks into the system calls that vfs, SQLite's layer of the system, opens and looks at
// files with (open, stat); false where it lets none be replaced.
bool ErwartetEinsetzen(sqlite3_vfs* vfs);

// The calls of the file layer while a file is expected in this thread, for a name the checks answer
// (the file's full path, and its -wal, -shm and -journal): true with SQLite's code in rc; false where
// the call goes on to the wrapped layer as it is.
bool ErwartetVollerName(const char* z, int n, char* aus, int& rc);
bool ErwartetZugriff(const char* z, int flags, int* aus, int& rc);
bool ErwartetEntfernen(const char* z, int sync, int& rc);
// SQLite's layer took a lock on the main database file it opened as z: where that is the file
// expected, SQLite holds its own lock on it now, and the look's lock is given up.
void ErwartetGesperrt(const char* z);

// While it lives, SQLite's layer of the system in this thread opens and looks at the file at pfad
// as the file held open at fd (a descriptor opened with O_PATH), whatever lies at pfad now. False
// from Moeglich where the layer's calls could not be replaced (nothing is opened instead then).
class TErwartetStatt {
 public:
  TErwartetStatt(const char* pfad, int fd);
  ~TErwartetStatt();
  TErwartetStatt(const TErwartetStatt&) = delete;
  TErwartetStatt& operator=(const TErwartetStatt&) = delete;
  static bool Moeglich();

  const char* const sPfad;
  const int iFd;

 private:
  const TErwartetStatt* vorher;
};

// Tests: the way to a file is walked folder by folder even where the kernel resolves a path
// without links in one call.
void ErwartetNurGehen(bool oGehen);
