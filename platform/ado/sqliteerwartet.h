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

// Tests: the way to a file is walked folder by folder even where the kernel resolves a path
// without links in one call.
void ErwartetNurGehen(bool oGehen);
