// What the database layer does with SQLite's own library, the one under the ODBC driver.
//
// The file layer here wraps SQLite's default one and passes every call on to it at once, so a
// commit is in the log when SQLite publishes it and when it returns, as with SQLite's own layer.
// It changes only what a full disk is called: a write, or the growth of the log's index (-shm),
// that the system refuses for want of room (the file system full, a quota or the file-size
// limit reached) is SQLITE_FULL, where SQLite's own layer calls most of them an I/O error.
#pragma once

struct sqlite3;

// Makes this file layer SQLite's default and has every connection SQLite opens from
// then on noted (see SQLiteEinzigeOeffnung), once per process. It takes effect in this
// process's SQLite library, the one the ODBC driver uses.
void SQLiteEinrichten();

// The driver opens its SQLite connection inside the connect call. SQLiteOeffnungenZaehlen
// starts counting the connections opened in this thread; SQLiteEinzigeOeffnung gives the
// connection when exactly one was opened since, else nullptr.
void SQLiteOeffnungenZaehlen();
sqlite3* SQLiteEinzigeOeffnung();
