// A look at what lies at the path of a SQLite database without changing anything there: no
// lock taken, no log merged or removed, no file made beside it. The embedded office database
// looks at its file this way before it opens it for writing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ustring.h"

struct sqlite3;

enum TSQLiteDateiArt {
  sdaFehlt,       // nothing at the path
  sdaOrdner,      // a folder
  sdaKeineDatei,  // something else that is no plain file (a device, a socket, ...)
  sdaFremd,       // a file that is not a SQLite database (see Kopf)
  sdaDatenbank,   // a SQLite database (see the names and the pages)
  sdaUnlesbar     // a SQLite file that cannot be read (damaged; see Fehler)
};

struct TSQLiteDatei {
  TSQLiteDateiArt Art = sdaFehlt;
  std::int64_t iGroesse = 0;  // bytes of the file
  RawBytes Kopf;              // its first bytes (at most 16)
  bool oLogMitCommits = false;  // its write-ahead log (-wal) holds commits not yet in the file
  // The tables, views, indexes and triggers it holds (SQLite's own left out), as the schema
  // names them; read with the commits of its log.
  std::vector<UString> Tabellen, Sichten, Indizes, Trigger;
  std::int64_t iSeiten = 0;  // its pages, those of its log's commits included
  UString Fehler;            // sdaUnlesbar: SQLite's text
  // Nothing in it: no table, view, index or trigger and no page beyond the first (zero bytes,
  // or what a cut before the first commit leaves).
  bool Leer() const {
    return Art == sdaDatenbank && Tabellen.empty() && Sichten.empty() && Indizes.empty() && Trigger.empty() &&
           iSeiten <= 1;
  }
};

// Looks at the file sDatei (and its -wal). A file of zero bytes is an empty database. The
// file is read without locks as it lies; where its log holds commits, a copy of both in a
// folder of its own under the temporary folder is read instead and removed again.
TSQLiteDatei SQLiteDateiAnsehen(const UString& sDatei);

// Whether the last failure on SQLite's connection db met a full disk: SQLITE_FULL, or a write
// the system refused for want of room (no space left, quota, file size limit).
bool SQLiteDatentraegerVoll(sqlite3* db);
