// Following a path to the file SQLite opens for it, as SQLite's layer of the system follows it:
// what the look at a database (sqlitedatei.h) needs of that.
#pragma once

#include <string>

#include "platform/ado/sqlitedatei.h"

struct sqlite3_vfs;

// SQLite's own file layer of the system, the one its default layers wrap.
sqlite3_vfs* SQLiteUnixSchicht();

// The file SQLite opens for the absolute path pfad: pfad with every symbolic link followed, by
// SQLite's own layer (ziel, and d.Datei). False where the path is a link that leads nowhere or in a
// circle, or a link on the way SQLite cannot follow: d says so (sdaVerweisLeer, sdaVerweisKreis,
// sdaVerweisUnterbrochen).
bool SQLiteVerweisFolgen(const std::string& pfad, std::string& ziel, TSQLiteDatei& d);
