// A look at what lies at the path of a SQLite database without changing anything there: no
// lock taken, no log merged or removed, no file made beside it, none made elsewhere. The
// embedded office database looks at its file this way before it opens it for writing.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ustring.h"

struct sqlite3;
class TSQLiteLesesperre;

enum TSQLiteDateiArt {
  sdaFehlt,          // nothing at the path
  sdaOrdner,         // a folder (at the path, or at Beidatei)
  sdaKeineDatei,     // something else that is no plain file (see Typ; at the path, or at Beidatei)
  sdaFremd,          // a file that is not a SQLite database (see Kopf)
  sdaDatenbank,      // a SQLite database (see the names and the pages)
  sdaUnlesbar,       // a SQLite file that cannot be read (damaged; see Fehler)
  sdaKeinZugriff,    // the user may not read the file, its folder or its log (see Fehler, Beidatei)
  sdaNichtAngesehen,  // the look itself failed (the file kept changing, or the system refused; see Fehler)
  sdaVerweisLeer,     // the path is a symbolic link to nothing (see Datei: where it leads)
  sdaVerweisKreis,    // the path is a symbolic link that leads in a circle
  sdaBeidateiVerweis, // Beidatei (-wal, -shm or -journal) is a symbolic link
  sdaSelbeDatei,      // Beidatei is the same file as Gleich (the file itself or another beside it)
  sdaLeerMitLog,      // no file, or one of zero bytes, beside a log (Beidatei) that holds frames
  sdaBeidateiMehrfach, // Beidatei (-wal, -shm or -journal) has a second name elsewhere: another file's
                       // log or a document, which SQLite would write through
  // The file alone is whole (as oGanz says), but SQLite reads it with what lies beside it
  // (Beidatei: its log with frames, or a hot journal it rolls back), and what it reads then is
  // not (see the names, or Fehler where SQLite could not read it): the log or journal is not
  // the file's own
  sdaFremdesLog,
  // a symbolic link on the way to the file (at the path or at one of its folders) that SQLite cannot
  // follow: see VerweisFehler for why, VerweisStelle for where the way stops, VerweisZiel for where
  // it leads
  sdaVerweisUnterbrochen,
  // the path, reached through no symbolic link, is longer than SQLite takes a database's path (its
  // full path name and the name of the journal beside it must fit SQLite's layer of the system;
  // iGrenze: the bytes SQLite takes of the full path at most); nothing was looked at, whether a file
  // lies there or not
  sdaPfadZuLang
};

// What lies at a path that is no plain file.
enum TDateiTyp {
  dtyDatei,   // a plain file
  dtyOrdner,  // a folder
  dtyFifo,    // a named pipe (FIFO)
  dtySocket,  // a socket
  dtyGeraet,  // a device (block or character)
  dtyAnderes  // anything else
};

struct TSQLiteDatei {
  TSQLiteDateiArt Art = sdaFehlt;
  // The file SQLite opens for the path: its full path name with every symbolic link followed, as
  // SQLite follows them; it keeps its log, the log's index and its journal beside this file.
  // Empty where the path could not be followed.
  UString Datei;
  std::int64_t iGroesse = 0;  // bytes of the file
  RawBytes Kopf;              // its first bytes (at most 16)
  // Its write-ahead log (-wal) holds commits whose pages the file does not hold yet (no
  // checkpoint took them in). Known only where the log was looked at (see SQLiteDateiAnsehen).
  bool oLogMitCommits = false;
  // The tables, views, indexes and triggers it holds (SQLite's own left out), as the schema
  // names them.
  std::vector<UString> Tabellen, Sichten, Indizes, Trigger;
  std::int64_t iSeiten = 0;  // its pages
  // sdaUnlesbar, sdaKeinZugriff, sdaNichtAngesehen: SQLite's or the system's text; empty where the
  // look was taken again and again while another program wrote, and for a small file whose damage
  // makes SQLite ask for more memory than any database of its size needs
  UString Fehler;
  // sdaOrdner, sdaKeineDatei, sdaKeinZugriff: the path of the file beside it (-wal, -shm or -journal)
  // that is meant, where it is one and not the file itself; sdaBeidateiVerweis, sdaSelbeDatei,
  // sdaLeerMitLog: the file beside it that is meant; sdaNichtAngesehen with oSpeicherGrenze: its
  // journal, else its log; with oSammeljournal: the file its journal names
  UString Beidatei;
  UString Gleich;  // sdaSelbeDatei: the file that Beidatei is (Datei, or another file beside it)
  TDateiTyp Typ = dtyDatei;    // sdaOrdner, sdaKeineDatei: what lies there
  bool oSchreibrecht = false;  // sdaKeinZugriff: the right missing is to write Beidatei, not to read it
  // sdaNichtAngesehen: reading the file with its journal or log would hold more in memory than
  // they take on disk allows (see SQLiteDateiAnsehen); iGrenze: the bytes the look would hold at most
  // (sdaPfadZuLang: the bytes of the path SQLite takes at most)
  bool oSpeicherGrenze = false;
  std::int64_t iGrenze = 0;
  // sdaNichtAngesehen: its hot journal names a super-journal (the file of a transaction over
  // several databases, Beidatei) that is no plain file, or far larger than any SQLite writes
  bool oSammeljournal = false;
  // sdaUnlesbar: SQLite knows the file as one of its own but not its format (its header names a
  // schema format or a version SQLite does not read)
  bool oFormatUnbekannt = false;
  // A file by its device and node; none (both 0) where no file lay there. Halt keeps the file open
  // (a descriptor that reads and writes nothing, closed with the last copy): while it is held, the
  // system gives the node to no other file, so a file met with this device and node is this very
  // file, even where the file system gives a deleted file's node to the next one at once.
  struct TKennung {
    std::uint64_t iGeraet = 0, iKnoten = 0;
    std::shared_ptr<const int> Halt;
    bool Da() const { return iGeraet != 0 || iKnoten != 0; }
    bool operator==(const TKennung& k) const { return iGeraet == k.iGeraet && iKnoten == k.iKnoten; }
  };
  // The file looked at, where it is there, held as the look met it. SQLite opening the path must
  // find this file there (see TSQLiteErwarteteDatei).
  TKennung Selbst;
  // What lay beside the file as the look began: its log (-wal), the log's index (-shm) and its
  // journal (-journal), each where it was a plain file, held as the look met it. A file put there
  // or put in its place after that is none of these: SQLite opening the path opens beside the file
  // only these, or new ones it makes itself (see TSQLiteErwarteteDatei).
  TKennung Wal, Shm, Journal;
  // A look asked to lock the file (see SQLiteDateiAnsehen): the shared lock it took before it
  // noted what lies beside the file; none where the file was not there or could not be locked so.
  std::shared_ptr<TSQLiteLesesperre> Sperre;
  // Nothing in it: no table, view, index or trigger and no page beyond the first (zero bytes,
  // or what a cut before the first commit leaves).
  // sdaVerweisUnterbrochen: why SQLite cannot follow the way (an errno: EACCES or EPERM, the user
  // may not search the folder VerweisStelle; ENOTDIR, VerweisStelle is a file where the way needs a
  // folder; ENAMETOOLONG, the path it leads to is longer than SQLite takes (VerweisStelle empty), or a
  // name on it longer than the system takes; else what the system answered at VerweisStelle; Fehler:
  // its text)
  int VerweisFehler = 0;
  UString VerweisStelle;
  // sdaVerweisUnterbrochen: the path the links lead to, followed up to where the way stops and the
  // rest as the links name it
  UString VerweisZiel;
  // sdaNichtAngesehen with oSammeljournal: the journal that the super-journal (Beidatei) names and
  // that the look refused, empty where it refused the super-journal itself; Typ is what lies at the
  // file refused, iAbgelehnt its bytes where it is a plain file
  UString BenanntesJournal;
  std::int64_t iAbgelehnt = 0;
  bool Leer() const {
    return Art == sdaDatenbank && Tabellen.empty() && Sichten.empty() && Indizes.empty() && Trigger.empty() &&
           iSeiten <= 1;
  }
};

// Looks at the file sDatei as SQLite would open it: a symbolic link at the path (or a chain of
// them, relative ones against their folder) is followed to the file SQLite opens (Datei), and its
// log, the log's index and its journal are looked for beside that file. A file of zero bytes is an
// empty database. The main file is read first alone, as it lies. Where its write-ahead log (-wal)
// holds frames or a rollback journal (-journal) lies beside it, the file is read with them as
// SQLite would read it, still without a change to any of them and without a copy: what SQLite would
// write (a journal's rollback, the log's index) stays in memory, and every file is opened read-only,
// its mode, owner and times left as they are. Where oGanz says the main file alone is whole, that
// is the answer unless what SQLite reads with the log or journal is not whole or is damaged
// (sdaFremdesLog); a look with them that fails for a reason of its own (its bound, the system)
// leaves the whole answer standing. The cost grows with the log or the journal, never with
// the file, and is bounded by what they take on disk: twice their bytes on disk and 32 MiB (a
// journal with holes names pages it holds no bytes for); beyond that the look ends as
// sdaNichtAngesehen with oSpeicherGrenze. A super-journal that a hot journal names counts as well
// (oSammeljournal).
// Before anything is opened, what SQLite could not open as it needs, or would destroy, is the answer:
// a link that leads nowhere or in a circle; a -wal, -shm or -journal that is no plain file (a named
// pipe would keep the look waiting for a writer), a symbolic link, or a file with a second name
// (SQLite makes none such: it is another file's, which SQLite would write through), whether the
// file is there or not; two of the file, -wal, -shm and -journal that are one file; no file or an
// empty one beside a log with frames (SQLite would delete the log); a file beside it the user may
// not read, or a -wal or -shm of another user that the user may not write beside a file the user
// may write (or that is not there yet), where SQLite uses them (WAL mode, a -wal that is not empty,
// a file still to be made, or oWalSchreiben: a file oGanz says is whole is then opened to be written
// in WAL mode). A look disturbed by another program's writes is taken again. A link on the way that
// SQLite cannot follow (into a folder the user may not search, through a plain file, to a path
// longer than SQLite takes) is told with why and where the way stops; only where SQLite's layer
// fails is the way walked for that, as the layer walks it. A path longer than SQLite takes that no
// link leads to is told as that (sdaPfadZuLang), and nothing at it is looked at.
// With sperrenBis, the look first takes a shared lock on the file as SQLite's readers take theirs
// (TSQLiteLesesperre), before it notes anything beside the file, and keeps it in the answer
// (Sperre): while it is held, no other program's SQLite deletes the log or its index, nor
// commits in rollback mode. Another program that holds the file for its writes, or whose writes
// disturb every look, is then waited for until sperrenBis (not only for a few looks); after that
// the look ends as sdaNichtAngesehen with no Fehler, as one that other writes disturbed.
TSQLiteDatei SQLiteDateiAnsehen(const UString& sDatei, const std::function<bool(const TSQLiteDatei&)>& oGanz = nullptr,
                                bool oWalSchreiben = false,
                                std::optional<std::chrono::steady_clock::time_point> sperrenBis = std::nullopt);

// Whether the last failure on SQLite's connection db met a full disk: SQLITE_FULL, or a write
// the system refused for want of room (no space left, quota, file size limit).
bool SQLiteDatentraegerVoll(sqlite3* db);
