// The embedded office database: its file looked at before it is opened, made whole or refused,
// and opened anew for a write where it was opened for reading only.
#include "transfer/geobuero.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/ado/sqlitebibliothek.h"
#include "platform/ado/sqlitedatei.h"
#include "platform/ado/sqlitesperre.h"
#include "platform/environ.h"
#include "platform/rtl.h"
#include "transfer/officeschema.h"

namespace {

// The example content of a new embedded office database: address types (id 5 is the
// program's default type; "EB" goes to heritable building rights, "EI" to the owner whose
// neighbours are gathered), titles, the parcel-information types the program sets by name
// and one job.
const char16_t* const kBeispielDaten[] = {
    u"INSERT INTO GBAdresstyp (ID, Kurzname, Name, Sortierung) VALUES (1, 'AG', 'Auftraggeber', 1);",
    u"INSERT INTO GBAdresstyp (ID, Kurzname, Name, Sortierung) VALUES (2, 'EB', 'Erbbauberechtigter', 2);",
    u"INSERT INTO GBAdresstyp (ID, Kurzname, Name, Sortierung) VALUES (3, 'NB', 'Nachbar', 3);",
    u"INSERT INTO GBAdresstyp (ID, Kurzname, Name, Sortierung) VALUES (4, 'BET', 'Beteiligter', 4);",
    u"INSERT INTO GBAdresstyp (ID, Kurzname, Name, Sortierung) VALUES (5, 'EI', 'Eigent\u00FCmer', 5);",
    u"INSERT INTO GBTitel (Name) VALUES ('Dr.');",
    u"INSERT INTO GBTitel (Name) VALUES ('Prof.');",
    u"INSERT INTO GBTitel (Name) VALUES ('Prof. Dr.');",
    u"INSERT INTO GBFlurst\u00FCcksinfo (ID, Kurzname, Name) VALUES (1, 'AF', 'altes Flurst\u00FCck');",
    u"INSERT INTO GBFlurst\u00FCcksinfo (ID, Kurzname, Name) VALUES (2, 'NF', 'neues Flurst\u00FCck');",
    u"INSERT INTO GBFlurst\u00FCcksinfo (ID, Kurzname, Name) VALUES (3, 'BF', 'betroffenes Flurst\u00FCck');",
    u"INSERT INTO GBAuftrag (Nummer, Abschnittname, Lage, Betreff, archiviert) VALUES ('2026-001', "
    u"'Beispiel', 'Musterstadt', 'Beispielauftrag der eingebetteten B\u00FCrodatenbank', 0);",
};

// The statements of the office schema, comment lines left out, each without its ";".
std::vector<UString> OfficeSchemaAnweisungen() {
  const UString text = Utf8ToUString(cOfficeSchemaSQL);
  UString ohneKommentare;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t ende = text.find(u'\n', i);
    if (ende == UString::npos) ende = text.size();
    const UString zeile = text.substr(i, ende - i);
    if (Trim(zeile).rfind(u"--", 0) != 0) ohneKommentare += zeile + u"\n";
    i = ende + 1;
  }
  std::vector<UString> anweisungen;
  i = 0;
  while (i < ohneKommentare.size()) {
    std::size_t ende = ohneKommentare.find(u';', i);
    if (ende == UString::npos) ende = ohneKommentare.size();
    const UString anweisung = Trim(ohneKommentare.substr(i, ende - i));
    if (!anweisung.empty()) anweisungen.push_back(anweisung);
    i = ende + 1;
  }
  return anweisungen;
}

// Runs the statements of the office schema; with oNurIndizes only its indexes (a database
// made before they were added gets them).
void OfficeTabellenAnlegen(TADOConnection& c, bool oNurIndizes = false) {
  for (const UString& anweisung : OfficeSchemaAnweisungen())
    if (!oNurIndizes || anweisung.rfind(u"CREATE INDEX", 0) == 0) c.Execute(anweisung + u";");
}

// The names of the office tables, as the schema names them, in its order.
std::vector<UString> OfficeTabellen() {
  const UString kopf = u"CREATE TABLE ";
  std::vector<UString> tabellen;
  for (const UString& anweisung : OfficeSchemaAnweisungen())
    if (anweisung.rfind(kopf, 0) == 0)
      tabellen.push_back(Trim(anweisung.substr(kopf.size(), anweisung.find(u'(') - kopf.size())));
  return tabellen;
}

// The office tables missing among the tables vorhanden, in the schema's order (names
// compared in ASCII lower case, as SQLite compares them).
std::vector<UString> FehlendeOfficeTabellen(const std::vector<UString>& vorhanden) {
  std::vector<UString> klein;
  for (const UString& name : vorhanden) klein.push_back(LowerCase(name));
  std::vector<UString> fehlend;
  for (const UString& name : OfficeTabellen())
    if (std::find(klein.begin(), klein.end(), LowerCase(name)) == klein.end()) fehlend.push_back(name);
  return fehlend;
}

// Whether what the look found holds every office table.
bool OfficeGanz(const TSQLiteDatei& d) { return FehlendeOfficeTabellen(d.Tabellen).empty(); }

// The office tables that the database on c lacks. oLeer: the database holds nothing (no
// table, view, index or trigger, no page beyond the first: a new file, or one whose making
// was cut off before its commit).
std::vector<UString> FehlendeOfficeTabellen(TADOConnection& c, bool& oLeer) {
  std::vector<UString> tabellen;
  bool oObjekte = false;
  TADOQuery q(&c);
  q.SQL = u"SELECT type, name FROM sqlite_master;";
  q.Open();
  for (; !q.Eof(); q.Next()) {
    const UString name = q.Fields(1).AsString();
    if (LowerCase(name).rfind(u"sqlite_", 0) == 0) continue;
    oObjekte = true;
    if (q.Fields(0).AsString() == u"table") tabellen.push_back(name);
  }
  q.Close();
  q.SQL = u"PRAGMA page_count;";
  q.Open();
  const bool oEineSeite = q.Eof() || q.Fields(0).AsInteger() <= 1;
  q.Close();
  oLeer = !oObjekte && oEineSeite;
  return FehlendeOfficeTabellen(tabellen);
}

// What every message about a file at the embedded database's path that is left as it is
// says the user can do.
const UString kDateiBleibt =
    u"\r\n\r\nDie Datei wurde nicht ver\u00E4ndert. Verschieben Sie sie in einen anderen Ordner oder benennen Sie "
    u"sie um; beim n\u00E4chsten Start legt Eignerbr\u00FCcke eine neue eingebettete B\u00FCrodatenbank an.";
const UString kAndereDatenbank =
    u" Oder w\u00E4hlen Sie eine andere Datenbank: eine GEOb\u00FCro-Datenbank \u00FCber ihre Verbindungsdatei "
    u"(*.udl).";

// The message for an embedded database that holds tables, but not every office table.
UString UnvollstaendigeDatenbank(const UString& sDatei, const std::vector<UString>& fehlend) {
  UString tabellen;
  for (std::size_t i = 0; i < fehlend.size(); ++i)
    tabellen += (i == 0 ? u"" : i + 1 == fehlend.size() ? u" und " : u", ") + fehlend[i];
  return u"Die eingebettete B\u00FCrodatenbank \"" + sDatei + u"\" ist unvollst\u00E4ndig: " +
         (fehlend.size() == 1 ? u"Es fehlt die Tabelle " : u"Es fehlen die Tabellen ") + tabellen + u"." +
         kDateiBleibt;
}

// "die Tabellen a und b" and the like for the names of one kind; empty for none.
UString Aufzaehlung(const std::vector<UString>& namen, const char16_t* einer, const char16_t* mehrere) {
  if (namen.empty()) return UString();
  UString s = namen.size() == 1 ? UString(einer) : UString(mehrere);
  for (std::size_t i = 0; i < namen.size() && i < 5; ++i)
    s += (i == 0 ? u" " : i + 1 == namen.size() ? u" und " : u", ") + namen[i];
  if (namen.size() > 5) s += u" und " + IntToStr(static_cast<int>(namen.size()) - 5) + u" weitere";
  return s;
}

// What a file that is no SQLite database seems to be, by its first bytes.
UString DateiArt(const RawBytes& kopf) {
  if (kopf.rfind("PK\x03\x04", 0) == 0 || kopf.rfind("PK\x05\x06", 0) == 0) return u"ein ZIP-Archiv";
  bool oText = !kopf.empty();
  for (unsigned char c : kopf)
    if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') oText = false;
  return oText ? u"eine Textdatei" : u"die Datei eines anderen Programms";
}

// What lies at a path that is no plain file, as the messages name it: "ein Ordner, keine Datei"
// and the like.
UString KeineDateiText(TDateiTyp typ) {
  switch (typ) {
    case dtyOrdner:
      return u"ein Ordner, keine Datei";
    case dtyFifo:
      return u"eine benannte Pipe (FIFO), keine gew\u00F6hnliche Datei";
    case dtySocket:
      return u"ein Socket, keine gew\u00F6hnliche Datei";
    case dtyGeraet:
      return u"eine Ger\u00E4tedatei, keine gew\u00F6hnliche Datei";
    case dtyDatei:
    case dtyAnderes:
      break;
  }
  return u"keine gew\u00F6hnliche Datei";
}

bool EndetAuf(const UString& s, const UString& endung) {
  return s.size() >= endung.size() && s.compare(s.size() - endung.size(), endung.size(), endung) == 0;
}

// What SQLite keeps in the file beside a database at sBeidatei, as the messages name it.
UString BeidateiRolle(const UString& sBeidatei) {
  if (EndetAuf(sBeidatei, u"-wal")) return u"das Protokoll der Datenbank";
  if (EndetAuf(sBeidatei, u"-shm")) return u"den Index ihres Protokolls";
  return u"ihr Journal";
}

// The file SQLite opens for the embedded database sDatei (the file a link at sDatei leads to),
// beside which it keeps its log, the log's index and its journal.
UString Ziel(const UString& sDatei, const TSQLiteDatei& d) { return d.Datei.empty() ? sDatei : d.Datei; }

// The path sDatei where SQLite reached the file d.Datei through a symbolic link (at the path or
// on a folder of it); empty where sDatei leads there directly.
UString Verweis(const UString& sDatei, const TSQLiteDatei& d) {
  std::error_code fehler;
  const std::filesystem::path pfad = std::filesystem::absolute(UStringToUtf8(sDatei), fehler).lexically_normal();
  return d.Datei.empty() || (!fehler && Utf8ToUString(pfad.string()) == d.Datei) ? UString() : sDatei;
}

// The folder a file lies in, as the messages name it: without its last "/", but "/" itself.
UString OrdnerVon(const UString& sDatei) {
  const UString ordner = ExtractFilePath(sDatei);
  return ordner.size() > 1 ? ExcludeTrailingPathDelimiter(ordner) : ordner;
}

// "der eingebetteten Bürodatenbank "…"" for the file SQLite opens, with the link that leads there.
UString DerDatenbank(const UString& sDatei, const TSQLiteDatei& d) {
  return u"der eingebetteten B\u00FCrodatenbank \"" + Ziel(sDatei, d) + u"\"" +
         (Verweis(sDatei, d).empty() ? UString() : u" (auf die \"" + sDatei + u"\" verweist)");
}

// Whether the file at sPfad begins as SQLite begins a log (-wal) or a rollback journal: what is
// not so is no log or journal of any database.
bool WieLogOderJournal(const UString& sPfad) {
  const bool oLog = EndetAuf(sPfad, u"-wal");
  unsigned char kopf[8] = {};
  const int fd = open(UStringToUtf8(sPfad).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;  // cannot tell: taken as one
  const ssize_t n = pread(fd, kopf, sizeof kopf, 0);
  close(fd);
  if (n != static_cast<ssize_t>(sizeof kopf)) return false;
  if (oLog) return kopf[0] == 0x37 && kopf[1] == 0x7F && kopf[2] == 0x06 && (kopf[3] & 0xFE) == 0x82;
  static const unsigned char kJournal[8] = {0xD9, 0xD5, 0x05, 0xF9, 0x20, 0xA1, 0x63, 0xD7};
  return std::equal(kopf, kopf + 8, kJournal) || std::all_of(kopf, kopf + 8, [](unsigned char c) { return c == 0; });
}

// The message for a log, its index or a journal beside the embedded database that has a second name
// elsewhere (a hard link). SQLite would write through it. It may be another database's file or a
// document, whose name here is to go; or the database's own log or journal, as after its folder was
// copied with hard links ("cp -al"), which holds commits the file does not: removing it would lose
// them. Where the program cannot tell (a log or journal by its first bytes), the message says how
// to tell them apart and what to do in each case; the index is rebuilt from the log and may go.
UString MehrfachMeldung(const UString& sDatei, const TSQLiteDatei& d) {
  const UString bei = u"\"" + d.Beidatei + u"\"";
  const UString anfang = u"Neben " + DerDatenbank(sDatei, d) + u" liegt " + bei +
                         u", und diese Datei hat an anderer Stelle noch einen zweiten Namen (eine harte "
                         u"Verkn\u00FCpfung). Unter diesem Namen legt SQLite " + BeidateiRolle(d.Beidatei) +
                         u" an; beim \u00D6ffnen w\u00FCrde SQLite in sie schreiben, und damit auch unter ihrem "
                         u"anderen Namen.\r\n\r\nEs wurde nichts ver\u00E4ndert. ";
  const UString entfernen = u"Entfernen Sie den Namen " + bei + u" (die Datei bleibt unter ihrem anderen Namen "
                            u"erhalten)";
  const UString erneut = u", und starten Sie Eignerbr\u00FCcke erneut.";
  if (EndetAuf(d.Beidatei, u"-shm"))
    return anfang + entfernen + erneut + u" SQLite baut den Index aus dem Protokoll neu auf; die Datenbank verliert "
                                         u"dabei nichts.";
  const bool oLog = EndetAuf(d.Beidatei, u"-wal");
  if (!WieLogOderJournal(d.Beidatei))
    return anfang + u"Sie ist " + (oLog ? u"kein Protokoll" : u"kein Journal") + u" von SQLite, sondern eine andere "
           u"Datei, etwa ein Dokument. " + entfernen + erneut;
  const UString neu = u"\"" + d.Beidatei + u".neu\"";
  UString text = anfang + u"Suchen Sie zuerst den anderen Namen, etwa mit dem Befehl\r\n    find / -xdev -samefile " +
                 bei + u"\r\n\r\n- Liegt er neben einem anderen Namen oder einer Kopie dieser Datenbank (etwa weil "
                 u"ihr Ordner mit harten Verkn\u00FCpfungen kopiert wurde, mit \"cp -al\"), ist die Datei " +
                 (oLog ? u"ihr eigenes Protokoll, mit \u00C4nderungen, die noch nicht in der Datenbankdatei stehen"
                       : u"ihr eigenes Journal, ohne das die Datenbankdatei nicht vollst\u00E4ndig ist") +
                 u": Entfernen Sie sie nicht, sondern machen Sie sie zu einer eigenen Datei: Kopieren Sie " + bei +
                 u" nach " + neu + u" und benennen Sie die Kopie in " + bei + u" um (etwa: cp -p " + bei + u" " + neu +
                 u" && mv " + neu + u" " + bei + u"). So beh\u00E4lt die Datenbank alle ihre \u00C4nderungen.";
  struct stat st {};
  if (stat(UStringToUtf8(Ziel(sDatei, d)).c_str(), &st) == 0 && st.st_nlink > 1)
    text += u" Auch die Datenbankdatei \"" + Ziel(sDatei, d) + u"\" hat einen zweiten Namen: Machen Sie sie ebenso zu "
            u"einer eigenen Datei, sonst schreibt Eignerbr\u00FCcke auch in die Datei unter dem anderen Namen.";
  return text + u"\r\n- Geh\u00F6rt er zu einer anderen Datenbank oder ist er ein Dokument: " + entfernen +
         u".\r\n\r\nStarten Sie dann Eignerbr\u00FCcke erneut.";
}

// The message for something beside the embedded database sDatei that keeps it from being opened
// (d.Beidatei: no plain file, a link, the same file as another, or one the user lacks a right to).
UString BeidateiMeldung(const UString& sDatei, const TSQLiteDatei& d) {
  const UString bei = u"\"" + d.Beidatei + u"\"";
  const UString neben = u"Neben " + DerDatenbank(sDatei, d) + u" liegt " + bei;
  const UString entfernen = u"\r\n\r\nEs wurde nichts ver\u00E4ndert. Entfernen Sie, was unter " + bei +
                            u" liegt, oder benennen Sie es um, und starten Sie Eignerbr\u00FCcke erneut.";
  if (d.Art == sdaBeidateiVerweis)
    return neben + u": eine Verkn\u00FCpfung (symbolischer Link). Unter diesem Namen legt SQLite " +
           BeidateiRolle(d.Beidatei) + u" an, und \u00FCber eine Verkn\u00FCpfung \u00F6ffnet SQLite keine solche "
           u"Datei; so l\u00E4sst sich die Datenbank nicht \u00F6ffnen." + entfernen;
  if (d.Art == sdaSelbeDatei)
    return neben + u", und das ist dieselbe Datei wie \"" + d.Gleich + u"\" (ein zweiter Name derselben Datei). "
           u"Unter diesem Namen legt SQLite " + BeidateiRolle(d.Beidatei) + u" an; beim \u00D6ffnen w\u00FCrde SQLite "
           u"die eine mit der anderen \u00FCberschreiben und die Datenbank zerst\u00F6ren.\r\n\r\nEs wurde nichts "
           u"ver\u00E4ndert. Entfernen Sie den Namen " + bei + u" (die Datei bleibt unter \"" + d.Gleich +
           u"\" erhalten), und starten Sie Eignerbr\u00FCcke erneut.";
  if (d.Art == sdaBeidateiMehrfach) return MehrfachMeldung(sDatei, d);
  if (d.Art != sdaKeinZugriff)
    return neben + u": " + KeineDateiText(d.Typ) + u". Unter diesem Namen legt SQLite " + BeidateiRolle(d.Beidatei) +
           u" an; so l\u00E4sst sich die Datenbank nicht \u00F6ffnen." + entfernen;
  const UString ziel = Ziel(sDatei, d);
  UString daneben = u"\"" + ziel + u"-wal\"" + (EndetAuf(d.Beidatei, u"-journal") ? u", \"" : u" und \"") + ziel +
                    u"-shm\"";
  if (EndetAuf(d.Beidatei, u"-journal")) daneben += u" und " + bei;
  return u"Die eingebettete B\u00FCrodatenbank \"" + ziel + u"\" l\u00E4sst sich nicht \u00F6ffnen: Ihnen fehlt "
         u"das Recht, " + bei + (d.oSchreibrecht ? u" zu schreiben." : u" zu lesen.") +
         u"\r\n\r\nEs wurde nichts ver\u00E4ndert. Geben Sie sich das Recht (oder lassen Sie es sich vom Verwalter "
         u"des Rechners geben), die Datei und ihren Ordner zu lesen und zu schreiben, ebenso " + daneben +
         u", wo sie daneben liegen, und starten Sie Eignerbr\u00FCcke erneut." + kSystemFehler + d.Fehler;
}

// The message for a link at the embedded database's path that leads to no file.
UString VerweisMeldung(const UString& sDatei, const TSQLiteDatei& d) {
  const UString wohin =
      d.Art == sdaVerweisLeer
          ? u" auf \"" + d.Datei + u"\", und dort liegt keine Datei.\r\n\r\nEs wurde nichts ver\u00E4ndert. Stellen "
            u"Sie die Datei dort wieder bereit (etwa das Laufwerk oder den freigegebenen Ordner, auf dem sie liegt), "
            u"lassen Sie die Verkn\u00FCpfung auf die B\u00FCrodatenbank verweisen, oder entfernen Sie sie"
          : u", die im Kreis f\u00FChrt: \u00DCber weitere Verkn\u00FCpfungen verweist sie wieder auf sich selbst, auf "
            u"keine Datei.\r\n\r\nEs wurde nichts ver\u00E4ndert. Lassen Sie die Verkn\u00FCpfung auf die "
            u"B\u00FCrodatenbank verweisen, oder entfernen Sie sie";
  return u"An der Stelle der eingebetteten B\u00FCrodatenbank \"" + sDatei +
         u"\" liegt eine Verkn\u00FCpfung (symbolischer Link)" + wohin +
         u"; ohne Verkn\u00FCpfung legt Eignerbr\u00FCcke beim n\u00E4chsten Start eine neue eingebettete "
         u"B\u00FCrodatenbank an." + kAndereDatenbank;
}

// The message for no file, or an empty one, beside a log that holds frames.
UString LeerMitLogMeldung(const UString& sDatei, const TSQLiteDatei& d) {
  const UString ziel = Ziel(sDatei, d);
  return u"Die Datei " + DerDatenbank(sDatei, d) +
         (d.iGroesse == 0 ? u" ist leer (0 Bytes)" : u" fehlt") + u", aber neben ihr liegt ihr Protokoll \"" +
         d.Beidatei + u"\" mit \u00C4nderungen. Eine leere Datenbank w\u00FCrde SQLite an dieser Stelle \u00F6ffnen "
         u"und dabei das Protokoll l\u00F6schen, mit allem, was darin steht.\r\n\r\nEs wurde nichts ver\u00E4ndert. "
         u"Halten Sie die Datei und ihr Protokoll zusammen: Verschieben Sie beide, \"" + ziel + u"\" und \"" +
         d.Beidatei + u"\", zusammen in einen anderen Ordner, mit dem Index des Protokolls \"" + ziel +
         u"-shm\", wo er daneben liegt. Erst danach stellen Sie, wenn Sie wollen, die Datei \"" + ziel +
         u"\" aus einer Sicherung wieder her: Ein Protokoll neben der Sicherung, zu der es nicht geh\u00F6rt, "
         u"w\u00FCrde SQLite auf sie anwenden und sie besch\u00E4digen. Ohne Sicherung legt Eignerbr\u00FCcke beim "
         u"n\u00E4chsten Start eine neue eingebettete B\u00FCrodatenbank an." + kAndereDatenbank;
}

// The message for a whole office database beside a log or a hot journal that is not its own:
// SQLite would take it into the file.
UString FremdesLogMeldung(const UString& sDatei, const TSQLiteDatei& d) {
  const bool oLog = EndetAuf(d.Beidatei, u"-wal");
  const UString bei = u"\"" + d.Beidatei + u"\"";
  UString inhalt;
  if (!d.Fehler.empty())
    inhalt = u"wäre sie beschädigt";
  else if (d.Tabellen.empty())
    inhalt = u"enthielte sie keine Tabelle";
  else if (const std::vector<UString> fehlend = FehlendeOfficeTabellen(d.Tabellen);
           fehlend.size() < OfficeTabellen().size())
    inhalt = u"fehlten ihr Tabellen der Bürodatenbank";
  else
    inhalt = u"enthielte sie keine Tabelle der Bürodatenbank, sondern " +
             Aufzaehlung(d.Tabellen, u"die Tabelle", u"die Tabellen");
  UString verschieben = bei;
  if (oLog) verschieben += u" (mit \"" + Ziel(sDatei, d) + u"-shm\", wo es daneben liegt)";
  return u"Die Datei " + DerDatenbank(sDatei, d) + u" ist für sich eine vollständige Bürodatenbank, "
         u"aber neben ihr liegt " + bei + (oLog ? u", ein Protokoll mit Änderungen, das nicht ihr eigenes ist"
                                                : u", das Journal einer abgebrochenen Transaktion, das nicht ihr "
                                                  u"eigenes ist") +
         u": Mit " + (oLog ? u"ihm gelesen " : u"ihm zurückgerollt ") + inhalt + u". Beim Öffnen würde "
         u"SQLite " + (oLog ? u"das Protokoll" : u"das Journal") + u" in die Datei übernehmen und die "
         u"Bürodatenbank damit überschreiben.\r\n\r\nDie Datei selbst ist vollständig und wurde "
         u"nicht verändert, ebenso " + bei + u". Verschieben Sie " + verschieben + u" in einen anderen Ordner "
         u"(es gehört wohl zu einer anderen Datenbank), und starten Sie Eignerbrücke erneut." +
         (d.Fehler.empty() ? UString() : kSystemFehler + d.Fehler);
}

// The message for a file the look stopped at its own bound (memory, or a super-journal).
UString GrenzeMeldung(const UString& sDatei, const TSQLiteDatei& d) {
  const UString journal = d.oSammeljournal ? Ziel(sDatei, d) + u"-journal" : d.Beidatei;
  UString grund;
  if (d.oSammeljournal)
    grund = u"Ihr Journal \"" + journal + u"\" nennt als Sammeljournal einer Transaktion \u00FCber mehrere "
            u"Datenbanken \"" + d.Beidatei + u"\", und das ist " +
            (d.Typ == dtyDatei ? UString(u"eine Datei, weit gr\u00F6\u00DFer als jedes Sammeljournal, das SQLite "
                                         u"schreibt")
                               : KeineDateiText(d.Typ)) +
            u".";
  else
    grund = (EndetAuf(d.Beidatei, u"-wal") ? u"Ihr Protokoll" : u"Ihr Journal") + UString(u" \"") + d.Beidatei +
            u"\" verlangt zum Lesen weit mehr Speicher, als es auf dem Datentr\u00E4ger belegt: Eignerbr\u00FCcke "
            u"h\u00E4lt beim Ansehen h\u00F6chstens " + IntToStr(static_cast<int>((d.iGrenze + (1 << 20) - 1) >> 20)) +
            u" MB im Speicher (das Doppelte dessen, was Journal und Protokoll auf dem Datentr\u00E4ger belegen, "
            u"und 32 MB).";
  return u"Die Datei an der Stelle der eingebetteten B\u00FCrodatenbank \"" + sDatei +
         u"\" lie\u00DF sich nicht ansehen: " + grund + u"\r\n\r\nDie Datei wurde nicht ver\u00E4ndert. Verschieben "
         u"Sie sie in einen anderen Ordner, und mit ihr \"" + journal + u"\"; beim n\u00E4chsten Start legt "
         u"Eignerbr\u00FCcke eine neue eingebettete B\u00FCrodatenbank an." + kAndereDatenbank;
}

// The message for a link on the way to the embedded database sDatei that SQLite cannot follow. The
// office's database may lie behind it: nothing advises a start without the link.
UString VerweisUnterbrochenMeldung(const UString& sDatei, const TSQLiteDatei& d) {
  const UString stelle = u"\"" + d.VerweisStelle + u"\"";
  UString grund, tun;
  if (d.VerweisFehler == EACCES || d.VerweisFehler == EPERM) {
    grund = u"Ihnen fehlt das Recht, den Ordner " + stelle + u" zu durchsuchen (etwa den freigegebenen Ordner "
            u"einer anderen Gruppe); was darin liegt, bleibt Ihnen verborgen, auch die B\u00FCrodatenbank.";
    tun = u"Geben Sie sich das Recht, den Ordner " + stelle + u" zu \u00F6ffnen und zu durchsuchen (oder lassen Sie "
          u"es sich vom Verwalter des Rechners geben)";
  } else if (d.VerweisFehler == ENOTDIR) {
    grund = u"Auf diesem Weg steht " + stelle + u", eine Datei, wo er einen Ordner braucht.";
    tun = u"Berichtigen Sie das Ziel der Verkn\u00FCpfung, so dass sie auf die B\u00FCrodatenbank verweist";
  } else if (d.VerweisFehler == ENAMETOOLONG) {
    grund = d.VerweisStelle.empty()
                ? UString(u"Dieser Pfad ist l\u00E4nger, als SQLite den Pfad einer Datenbank annimmt.")
                : u"Der Name " + stelle + u" auf diesem Weg ist l\u00E4nger, als das System einen Namen annimmt.";
    tun = u"Lassen Sie die Verkn\u00FCpfung auf einem k\u00FCrzeren Pfad auf die B\u00FCrodatenbank verweisen "
          u"(etwa \u00FCber weniger Ordner oder k\u00FCrzere Namen)";
  } else {
    grund = u"Das System verweigert den Weg bei " + stelle + u".";
    tun = u"Beheben Sie, was das System meldet, oder lassen Sie die Verkn\u00FCpfung auf einem anderen Weg auf die "
          u"B\u00FCrodatenbank verweisen";
  }
  return u"Der Weg zur eingebetteten B\u00FCrodatenbank \"" + sDatei + u"\" f\u00FChrt \u00FCber eine "
         u"Verkn\u00FCpfung (symbolischer Link) nach \"" + d.VerweisZiel + u"\", und SQLite kann ihm nicht "
         u"folgen: " + grund + u"\r\n\r\nEs wurde nichts ver\u00E4ndert, und die B\u00FCrodatenbank kann dort "
         u"liegen; entfernen Sie die Verkn\u00FCpfung nicht. " + tun + u", und starten Sie Eignerbr\u00FCcke "
         u"erneut." + kAndereDatenbank + kSystemFehler + d.Fehler;
}

// The message for a path of the embedded database sDatei longer than SQLite takes (no link on the
// way). The office's database may lie there: nothing advises a start that makes a new one.
UString PfadZuLangMeldung(const UString& sDatei, const TSQLiteDatei& d) {
  return u"Der Pfad der eingebetteten B\u00FCrodatenbank \"" + sDatei + u"\" ist l\u00E4nger, als SQLite den Pfad "
         u"einer Datenbank annimmt: Mit allen Ordnern darf er h\u00F6chstens " + IntToStr(d.iGrenze) +
         u" Bytes lang sein (ein Umlaut oder ein anderes Sonderzeichen z\u00E4hlt dabei mehrfach). So "
         u"l\u00E4sst sich die B\u00FCrodatenbank dort weder \u00F6ffnen noch anlegen.\r\n\r\nEs wurde nichts "
         u"ver\u00E4ndert, und die B\u00FCrodatenbank kann dort liegen. Legen Sie die B\u00FCrodatenbank auf einen "
         u"k\u00FCrzeren Pfad (etwa \u00FCber weniger Ordner oder k\u00FCrzere Namen), und starten Sie "
         u"Eignerbr\u00FCcke erneut." + kAndereDatenbank + (d.Fehler.empty() ? UString() : kSystemFehler + d.Fehler);
}

// The message for a journal that the super-journal of the embedded database's hot journal names and
// that the look refused (no plain file, or larger than the look reads of such a journal).
UString BenanntesJournalMeldung(const UString& sDatei, const TSQLiteDatei& d) {
  const UString journal = Ziel(sDatei, d) + u"-journal", benannt = u"\"" + d.BenanntesJournal + u"\"";
  const UString was = d.Typ == dtyDatei ? u"eine Datei von " + IntToStr(d.iAbgelehnt) + u" Bytes, gr\u00F6\u00DFer, "
                                            u"als Eignerbr\u00FCcke von einem solchen Journal liest (1 MB)"
                                        : KeineDateiText(d.Typ);
  return u"Die Datei an der Stelle der eingebetteten B\u00FCrodatenbank \"" + sDatei + u"\" lie\u00DF sich nicht "
         u"ansehen: Ihr Journal \"" + journal + u"\" nennt als Sammeljournal einer Transaktion \u00FCber mehrere "
         u"Datenbanken \"" + d.Beidatei + u"\", und dieses nennt als Journal einer weiteren Datenbank " + benannt +
         u", und das ist " + was + u".\r\n\r\nEs wurde nichts ver\u00E4ndert. Geh\u00F6rt " + benannt +
         u" als Journal zu einer anderen Datenbank, \u00F6ffnen Sie zuerst diese mit dem Programm, das sie "
         u"schreibt (SQLite nimmt dabei ihr Journal zur\u00FCck); geh\u00F6rt es zu keiner, verschieben Sie es in "
         u"einen anderen Ordner. Starten Sie dann Eignerbr\u00FCcke erneut; SQLite nimmt dabei das Journal \"" +
         journal + u"\" zur\u00FCck." + kAndereDatenbank;
}

// The message for whatever lies at the embedded database's path and is no office database (a
// whole one or one with some office tables), or that could not be looked at; empty for one that
// is.
UString FremdeDatei(const UString& sDatei, const TSQLiteDatei& d) {
  const UString ort = u"An der Stelle der eingebetteten B\u00FCrodatenbank \"" + sDatei + u"\" liegt ";
  if (!d.Beidatei.empty() && (d.Art == sdaOrdner || d.Art == sdaKeineDatei || d.Art == sdaKeinZugriff))
    return BeidateiMeldung(sDatei, d);
  switch (d.Art) {
    case sdaVerweisLeer:
    case sdaVerweisKreis:
      return VerweisMeldung(sDatei, d);
    case sdaLeerMitLog:
      return LeerMitLogMeldung(sDatei, d);
    case sdaVerweisUnterbrochen:
      return VerweisUnterbrochenMeldung(sDatei, d);
    case sdaPfadZuLang:
      return PfadZuLangMeldung(sDatei, d);
    case sdaBeidateiVerweis:
    case sdaSelbeDatei:
    case sdaBeidateiMehrfach:
      return BeidateiMeldung(sDatei, d);
    case sdaFremdesLog:
      return FremdesLogMeldung(sDatei, d);
    case sdaOrdner:
    case sdaKeineDatei:
      return ort + KeineDateiText(d.Typ) + u"." + kDateiBleibt + kAndereDatenbank;
    case sdaFremd:
      return ort + DateiArt(d.Kopf) + u", keine SQLite-Datenbank." + kDateiBleibt + kAndereDatenbank;
    case sdaUnlesbar:
      return ort + u"eine SQLite-Datenbank, die sich nicht lesen l\u00E4sst: " +
             (d.oFormatUnbekannt ? u"Ihr Kopf nennt ein Format, das SQLite nicht kennt; sie ist besch\u00E4digt "
                                   u"oder von einer neueren SQLite-Version geschrieben."
                                 : u"Sie ist besch\u00E4digt oder unvollst\u00E4ndig.") +
             kDateiBleibt + kAndereDatenbank + (d.Fehler.empty() ? UString() : kSystemFehler + d.Fehler);
    case sdaKeinZugriff:
      return u"Die eingebettete B\u00FCrodatenbank \"" + sDatei +
             u"\" l\u00E4sst sich nicht lesen: Ihnen fehlt das Recht, die Datei oder ihren Ordner zu lesen.\r\n\r\n"
             u"Die Datei wurde nicht ver\u00E4ndert. Geben Sie sich das Recht (oder lassen Sie es sich vom Verwalter "
             u"des Rechners geben), die Datei und ihren Ordner zu lesen und zu schreiben, ebenso \"" +
             Ziel(sDatei, d) + u"-wal\" und \"" + Ziel(sDatei, d) +
             u"-shm\", wo sie daneben liegen, und starten Sie Eignerbr\u00FCcke erneut." + kSystemFehler + d.Fehler;
    case sdaNichtAngesehen:
      if (d.oSammeljournal && !d.BenanntesJournal.empty()) return BenanntesJournalMeldung(sDatei, d);
      if (d.oSpeicherGrenze || d.oSammeljournal) return GrenzeMeldung(sDatei, d);
      // only another program's writes make a new start worth a try
      if (d.Fehler.empty())
        return u"Die Datei an der Stelle der eingebetteten B\u00FCrodatenbank \"" + sDatei +
               u"\" lie\u00DF sich jetzt nicht ansehen: Ein anderes Programm schreibt gerade in sie oder in ihr "
               u"Protokoll.\r\n\r\nDie Datei wurde nicht ver\u00E4ndert. Starten Sie Eignerbr\u00FCcke erneut.";
      return u"Die Datei an der Stelle der eingebetteten B\u00FCrodatenbank \"" + sDatei +
             u"\" lie\u00DF sich nicht ansehen: Das Lesen ist fehlgeschlagen." + kDateiBleibt + kAndereDatenbank +
             kSystemFehler + d.Fehler;
    case sdaFehlt:
      return UString();
    case sdaDatenbank:
      break;
  }
  if (d.Leer()) return UString();
  const std::vector<UString> fehlend = FehlendeOfficeTabellen(d.Tabellen);
  if (fehlend.empty()) return UString();
  if (fehlend.size() < OfficeTabellen().size()) return UnvollstaendigeDatenbank(sDatei, fehlend);
  UString inhalt;
  for (const UString& teil : {Aufzaehlung(d.Tabellen, u"die Tabelle", u"die Tabellen"),
                              Aufzaehlung(d.Sichten, u"die Sicht", u"die Sichten"),
                              Aufzaehlung(d.Indizes, u"den Index", u"die Indizes"),
                              Aufzaehlung(d.Trigger, u"den Trigger", u"die Trigger")})
    if (!teil.empty()) inhalt += (inhalt.empty() ? u"" : u", ") + teil;
  UString text = ort + u"eine SQLite-Datenbank, aber keine B\u00FCrodatenbank: ";
  if (inhalt.empty())
    text += u"Sie enth\u00E4lt keine Tabelle mehr, aber Daten (ihre Tabellen wurden gel\u00F6scht).";
  else
    text += u"Sie enth\u00E4lt keine Tabelle der B\u00FCrodatenbank, sondern " + inhalt +
            u"; sie geh\u00F6rt wohl einem anderen Programm.";
  if (d.oLogMitCommits)
    text += u" In ihrem Protokoll \"" + Ziel(sDatei, d) + u"-wal\" stehen \u00C4nderungen, die noch nicht in die "
            u"Datei \u00FCbernommen sind.";
  return text + kDateiBleibt + kAndereDatenbank;
}

// The message for an embedded database sDatei that could not be opened as the look saw it, again
// and again until the time to wait ran out: something else kept coming at its path or beside it.
UString AndauerndGeaendertMeldung(const UString& sDatei) {
  return u"Die eingebettete B\u00FCrodatenbank \"" + sDatei + u"\" lie\u00DF sich nicht \u00F6ffnen: Ein anderes "
         u"Programm \u00E4ndert sie oder die Dateien neben ihr (ihr Protokoll oder Journal) fortw\u00E4hrend, oder "
         u"ersetzt sie immer wieder durch eine andere.\r\n\r\nEs wurde nichts ver\u00E4ndert. Starten Sie "
         u"Eignerbr\u00FCcke erneut, wenn das andere Programm fertig ist; h\u00F6rt es nicht auf, pr\u00FCfen Sie, "
         u"welches Programm das ist.";
}

// The look at the embedded database sDatei, and where nothing lies there, an empty file made
// there: exclusively, where no file is (through no link), and looked at again where one came
// meanwhile. The file is locked as SQLite's readers lock it before the look, waiting for another
// program's writes until bis (see SQLiteDateiAnsehen). The message that ends the start, or empty
// with befund the file to open.
UString EingebettetAnsehen(const UString& sDatei, TSQLiteDatei& befund, const std::function<void()>& angesehen,
                           std::chrono::steady_clock::time_point bis) {
  for (int versuch = 1;; ++versuch) {
    // What lies there is looked at first without changing anything: only a missing or empty
    // file and a whole office database are opened for writing; anything else (another program's
    // file, with its log and the log's index) stays exactly as it is. A main file that holds
    // every office table is the office's own database, unless what SQLite reads with its log or
    // journal is not. A whole one is then kept in WAL mode, with its log and the log's index.
    befund = SQLiteDateiAnsehen(sDatei, OfficeGanz, true, bis);
    if (UString fremd = FremdeDatei(sDatei, befund); !fremd.empty()) return fremd;
    if (angesehen) angesehen();
    if (befund.Art != sdaFehlt) return UString();
    // its folders are made only now, where the look found the path fit for a database
    if (const UString ordner = ExtractFilePath(sDatei); !ordner.empty() && !EnvironDirectoryExists(ordner))
      ForceDirectories(ordner);
    // an empty file is an empty SQLite database; the connection opens only existing files
    const int fd = open(UStringToUtf8(befund.Datei).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0666);
    const int fehler = errno;
    if (fd >= 0) {
      // held until SQLite has it, as what the look met is
      struct stat st {};
      const bool oDa = fstat(fd, &st) == 0;
      befund.Selbst = SQLiteKennungHalten(fd);
      close(fd);
      if (oDa) {
        if (!befund.Selbst.Da())
          befund.Selbst = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), nullptr};
        return UString();
      }
    } else if (fehler == EEXIST && versuch < 3) {
      continue;  // another start made it meanwhile, or something else came there
    }
    const UString system = Utf8ToUString(std::generic_category().message(fd >= 0 ? EIO : fehler));
    if (fd < 0 && fehler == EROFS) {
      // the system says the file system is read-only: no right could change that
      UString lage, abhilfe;
      NurLesendEingehaengt(ExtractFilePath(befund.Datei), lage, abhilfe);
      return u"Die eingebettete B\u00FCrodatenbank \"" + sDatei + u"\" ist schreibgesch\u00FCtzt: Ihr Ordner \"" +
             OrdnerVon(befund.Datei) + u"\" liegt " + lage + u". So l\u00E4sst sich die neue B\u00FCrodatenbank "
             u"nicht anlegen.\r\n\r\nEs wurde nichts ver\u00E4ndert. " + abhilfe + u" und starten Sie "
             u"Eignerbr\u00FCcke erneut." + kSystemFehler + system;
    }
    if (fd < 0 && (fehler == EACCES || fehler == EPERM)) {
      // the folder the file would be made in may not be written
      return u"Die eingebettete B\u00FCrodatenbank \"" + sDatei + u"\" l\u00E4sst sich nicht anlegen: Ihnen fehlt das "
             u"Recht, in ihrem Ordner \"" + OrdnerVon(befund.Datei) +
             u"\" zu schreiben.\r\n\r\nEs wurde nichts ver\u00E4ndert. Geben Sie den Ordner zum Schreiben frei (oder "
             u"lassen Sie ihn sich vom Verwalter des Rechners freigeben) und starten Sie Eignerbr\u00FCcke erneut." +
             kSystemFehler + system;
    }
    return u"Die eingebettete B\u00FCrodatenbank \"" + sDatei + u"\" konnte nicht angelegt werden." + kSystemFehler +
           system;
  }
}

// The user (this process's effective user) may write at sPfad.
bool Schreibbar(const UString& sPfad) {
  return faccessat(AT_FDCWD, UStringToUtf8(sPfad).c_str(), W_OK, AT_EACCESS) == 0;
}

// The message for an embedded database whose opening or making SQLite refused as read-only (c's
// last failure), where the user may not write its file or the folder it lies in; empty where the
// user may write both. A database in WAL mode in a folder the user may not write cannot even be
// read: SQLite makes its log and the log's index beside it to read it. On a file system mounted
// read-only the message names the mount instead, whoever may write there. sFehler: SQLite's text.
UString SchreibschutzMeldung(const UString& sDatei, const TSQLiteDatei& d, const TADOConnection& c, bool oAnlegen,
                             const UString& sFehler) {
  // On a file system mounted read-only SQLite cannot make the log's index of a database in WAL mode
  // either, and says it cannot open the file rather than that it is read-only.
  const bool oNichtZuOeffnen = (c.LetzterFehlerCode() & 0xFF) == SQLITE_CANTOPEN;
  if (c.LetzterFehler() != afNurLesen && !oNichtZuOeffnen) return UString();
  const UString ziel = Ziel(sDatei, d), ordnerPfad = ExtractFilePath(ziel), ordner = OrdnerVon(ziel);
  const UString verweis = Verweis(sDatei, d);
  const UString kopf = u"Die eingebettete B\u00FCrodatenbank \"" + ziel + u"\"" +
                       (verweis.empty() ? UString() : u" (\u00FCber die Verkn\u00FCpfung \"" + verweis + u"\")") +
                       u" ist schreibgesch\u00FCtzt: ";
  if (UString lage, abhilfe; NurLesendEingehaengt(ordnerPfad.empty() ? UString(u".") : ordnerPfad, lage, abhilfe)) {
    UString text = kopf + u"Sie liegt " + lage + u".";
    if (oAnlegen)
      text += u" So l\u00E4sst sich die neue B\u00FCrodatenbank nicht anlegen.";
    else if (oNichtZuOeffnen)
      text += u" Dort kann SQLite die Datenbank nicht einmal lesen: Zum Lesen legt es neben ihr ihr Protokoll \"" +
              ziel + u"-wal\" und dessen Index \"" + ziel + u"-shm\" an.";
    text += u"\r\n\r\nDie Datei wurde nicht ver\u00E4ndert. " + abhilfe + u" und starten Sie Eignerbr\u00FCcke erneut.";
    // a link on the way may lead elsewhere; without one the path itself lies on the file system
    if (!verweis.empty())
      text += u" Oder kopieren Sie die Datenbank an einen Ort, an dem Sie schreiben d\u00FCrfen, und w\u00E4hlen Sie sie "
              u"dort: Lassen Sie die Verkn\u00FCpfung \"" + verweis + u"\" auf die Kopie verweisen.";
    else
      text += kAndereDatenbank;
    return sFehler.empty() ? text : text + kSystemFehler + sFehler;
  }
  if (c.LetzterFehler() != afNurLesen) return UString();
  const bool oDatei = !Schreibbar(ziel), oOrdner = !Schreibbar(ordnerPfad.empty() ? UString(u".") : ordnerPfad);
  if (!oDatei && !oOrdner) return UString();
  UString text = kopf + u"Ihnen fehlt das Recht, " +
                 (!oOrdner ? UString(u"die Datei")
                           : (oDatei ? u"die Datei und ihren Ordner \"" : u"ihren Ordner \"") + ordner + u"\"") +
                 u" zu schreiben.";
  if (oAnlegen)
    text += u" So l\u00E4sst sich die neue B\u00FCrodatenbank nicht anlegen.";
  else if (oOrdner)
    text += u" In einem Ordner, in dem Sie nicht schreiben d\u00FCrfen, kann SQLite die Datenbank nicht einmal "
            u"lesen: Zum Lesen legt es neben ihr ihr Protokoll \"" + ziel + u"-wal\" und dessen Index \"" + ziel +
            u"-shm\" an.";
  text += u"\r\n\r\nDie Datei wurde nicht ver\u00E4ndert. Geben Sie die Datenbank (ihre Datei und deren Ordner) zum "
          u"Schreiben frei (oder lassen Sie sie sich vom Verwalter des Rechners freigeben) und starten Sie "
          u"Eignerbr\u00FCcke erneut.";
  return sFehler.empty() ? text : text + kSystemFehler + sFehler;
}

// The message for the path sDatei of the embedded database that leads to the file sNeu now, where
// the start opened sZiel (a link at the path or on the way to it was made, changed or removed).
UString AndereZieldateiMeldung(const UString& sDatei, const UString& sZiel, const UString& sNeu) {
  return u"Der Pfad der eingebetteten B\u00FCrodatenbank \"" + sDatei + u"\" f\u00FChrt jetzt zur Datei \"" + sNeu +
         u"\", nicht mehr zu \"" + sZiel + u"\", die Eignerbr\u00FCcke beim Start ge\u00F6ffnet hat: Eine "
         u"Verkn\u00FCpfung (symbolischer Link) an diesem Pfad oder auf dem Weg dorthin wurde angelegt, "
         u"ge\u00E4ndert oder entfernt.\r\n\r\nEs wurde nichts geschrieben, in keine der beiden Dateien. "
         u"Pr\u00FCfen Sie, ob die Verkn\u00FCpfung auf die richtige B\u00FCrodatenbank verweist, und starten Sie "
         u"Eignerbr\u00FCcke erneut.";
}

}  // namespace

UString SicherungAbhilfe(const UString& sDatei) {
  if (sDatei.empty()) return u"Stellen Sie eine Sicherung der Datenbank wieder her oder lassen Sie sie reparieren";
  return u"Verschieben Sie die besch\u00E4digte Datei \"" + sDatei + u"\" zusammen mit \"" + sDatei + u"-wal\", \"" +
         sDatei + u"-shm\" und \"" + sDatei + u"-journal\", wo sie daneben liegen, in einen anderen Ordner, und "
         u"stellen Sie erst dann die Datei aus einer Sicherung wieder her (ein Protokoll oder Journal neben der "
         u"Sicherung, zu der es nicht geh\u00F6rt, w\u00FCrde SQLite auf sie anwenden und sie besch\u00E4digen), "
         u"oder lassen Sie die Datenbank reparieren";
}

bool NurLesendEingehaengt(const UString& sOrdner, UString& sLage, UString& sAbhilfe) {
  UString punkt;
  const bool oNurLesend = EnvironNurLesendEingehaengt(sOrdner, punkt);
  sLage = u"auf einem Dateisystem, das nur zum Lesen eingeh\u00E4ngt ist";
  sAbhilfe = u"Lassen Sie das Dateisystem vom Verwalter des Rechners zum Schreiben einh\u00E4ngen";
  if (punkt.empty()) return oNurLesend;
  // the mount point as a shell takes it: in single quotes where it holds more than ASCII letters,
  // digits and "/._-"
  UString befehl = punkt;
  if (std::any_of(punkt.begin(), punkt.end(), [](char16_t ch) {
        return !((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
                 ch == u'/' || ch == u'.' || ch == u'_' || ch == u'-');
      })) {
    befehl = u"'";
    for (char16_t ch : punkt) befehl += ch == u'\'' ? UString(u"'\\''") : UString(1, ch);
    befehl += u"'";
  }
  sLage += u" (Einh\u00E4ngepunkt \"" + punkt + u"\")";
  sAbhilfe += u" (etwa mit \"mount -o remount,rw " + befehl + u"\")";
  return oNurLesend;
}

bool TGeobuero::ConnectEingebettet(const UString& sDatei, bool& oNeu) {
  oNeu = false;
  oEingebettet = false;
  FEingebetteteDatei.clear();
  FEingebettetZiel.clear();
  FEingebettetVerweis.clear();
  oEingebettetNeu = false;
  // The connection opens the very file the look saw: the full path it followed, where SQLite
  // keeps the log and its index anyway, and only the file it saw there (a link turned elsewhere
  // or a file put there since brings nothing the look did not see; the file is looked at again).
  // Another program that shares the database makes and deletes its log, the log's index and its
  // journal under SQLite's locks; the look's lock keeps what it saw in place, and what such a
  // program changes meanwhile is waited for as SQLite waits for a lock: looked at again until
  // EingebettetWarten has passed.
  const auto bis = std::chrono::steady_clock::now() + EingebettetWarten;
  TSQLiteDatei befund;
  for (;;) {
    if (const UString fremd = EingebettetAnsehen(sDatei, befund, OnEingebettetAngesehen, bis); !fremd.empty()) {
      ADOConnection = std::make_unique<TADOConnection>();
      Meldung(gbmVerbindung, fremd);
      return false;
    }
    bool oAnders = false;
    if (EingebettetOeffnen(sDatei, befund, oNeu, oAnders)) return true;
    if (!oAnders) return false;
    if (std::chrono::steady_clock::now() >= bis) {
      Meldung(gbmVerbindung, AndauerndGeaendertMeldung(sDatei));
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Opens the file the look found (befund) and makes it whole where it is empty. oAnders: another
// file lay at the path when SQLite opened it (nothing told, nothing changed).
bool TGeobuero::EingebettetOeffnen(const UString& sDatei, const TSQLiteDatei& befund, bool& oNeu, bool& oAnders) {
  ADOConnection = std::make_unique<TADOConnection>();
  VerbindungNeu();
  std::vector<UString> fehlend;
  sqlite3* roh = nullptr;  // SQLite's connection under the driver: what a failure met
  bool oAnlegen = false;
  // A database the start refuses once SQLite has opened it is closed as it lies: no checkpoint
  // takes a log into it, and its log is kept.
  const auto ohneCheckpoint = [this](bool oOhne) { ADOConnection->SQLiteCheckpointBeimSchliessen(!oOhne); };
  // While the connection opens, reads first and makes the file whole, SQLite opens only the file
  // the look saw and what lay beside it then (or what it makes anew): a link put on the way, or a
  // log or journal come since, is neither read nor rolled back. SQLite's open or read then fails,
  // the connection closes as it lies, and the file is looked at again.
  std::optional<TSQLiteErwarteteDatei> erwartet(std::in_place, befund);
  const auto anders = [&] {
    if (!erwartet || !erwartet->oAnders) return false;
    oAnders = true;
    ohneCheckpoint(true);
    ADOConnection->SetConnected(false);
    return true;
  };
  try {
    ADOConnection->SetConnectionString(u"Provider=SQLite3;Data Source=\"" + befund.Datei + u"\";");
    try {
      ADOConnection->SetConnected(true);
    } catch (const std::exception&) {
      if (anders()) return false;
      throw;
    }
    roh = SQLiteEinzigeOeffnung();
    ohneCheckpoint(true);
    // the connection's own first read (which it does not tell) may have met a file refused
    if (anders()) return false;
    if (OnEingebettetVerbunden) OnEingebettetVerbunden(*ADOConnection);
    // An empty file is new (or its making was cut off) and is made now.
    bool oLeer = false;
    fehlend = FehlendeOfficeTabellen(*ADOConnection, oLeer);
    if (oLeer || fehlend.empty()) {
      // The statements of a write commit on their own (a write that is cut off keeps what went
      // before), but a commit appends to the write-ahead log without waiting for the disk;
      // the log reaches the database file at checkpoints. Each commit logs every page it
      // changed whole: pages of 2 KB halve what a write of owners sends to the disk and still
      // hold several rows of the widest table. (Only a file without pages takes a page size,
      // and only before the log is switched on.)
      ohneCheckpoint(false);
      oAnlegen = oLeer;
      if (oLeer) ADOConnection->Execute(u"PRAGMA page_size=2048;");
      // (A database opened for reading only stays in its mode: it could not be switched.)
      if (!ADOConnection->SQLiteNurLesend()) ADOConnection->Execute(u"PRAGMA journal_mode=WAL;");
      ADOConnection->Execute(u"PRAGMA synchronous=NORMAL;");
    }
    if (oLeer) {
      // The tables and the example content take effect together at the commit: a database
      // cut off before it holds nothing and is made anew at the next start. The file is looked
      // at again under the write lock, which another start making the same file holds until
      // it has made it whole.
      ADOConnection->BeginTrans();
      fehlend = FehlendeOfficeTabellen(*ADOConnection, oLeer);
      if (oLeer) {
        OfficeTabellenAnlegen(*ADOConnection);
        for (const char16_t* sql : kBeispielDaten) ADOConnection->Execute(sql);
        fehlend.clear();
        oNeu = true;
      }
      ADOConnection->CommitTrans();
    }
    if (fehlend.empty() && !oNeu) OfficeTabellenAnlegen(*ADOConnection, true);
    if (anders()) return false;
    erwartet.reset();
  } catch (const std::exception& e) {
    if (anders()) {
      oNeu = false;
      return false;
    }
    erwartet.reset();
    const bool oVoll = SQLiteDatentraegerVoll(roh) || ADOConnection->LetzterFehler() == afVoll;
    ADOConnection->SetConnected(false);  // a transaction still open ends without effect
    oNeu = false;
    if (const UString text = SchreibschutzMeldung(sDatei, befund, *ADOConnection, oAnlegen, ExceptionText(e));
        !text.empty()) {
      Meldung(gbmVerbindung, text);
      return false;
    }
    if (oVoll && !oAnlegen)
      Meldung(gbmVerbindung, u"Die eingebettete B\u00FCrodatenbank \"" + sDatei +
                                 u"\" konnte nicht ge\u00F6ffnet werden: Der Datentr\u00E4ger ist voll.\r\n\r\n"
                                 u"Schaffen Sie Platz auf dem Datentr\u00E4ger und starten Sie Eignerbr\u00FCcke "
                                 u"erneut." +
                                 kSystemFehler + ExceptionText(e));
    else if (oVoll)
      Meldung(gbmVerbindung,
              u"Die eingebettete B\u00FCrodatenbank \"" + sDatei +
                  u"\" konnte nicht angelegt werden: Der Datentr\u00E4ger ist voll.\r\n\r\nSchaffen Sie Platz auf "
                  u"dem Datentr\u00E4ger und starten Sie Eignerbr\u00FCcke erneut; die B\u00FCrodatenbank wird dann "
                  u"neu angelegt." +
                  kSystemFehler + ExceptionText(e));
    else
      Meldung(gbmVerbindung, u"Die eingebettete B\u00FCrodatenbank \"" + sDatei +
                                 u"\" konnte nicht ge\u00F6ffnet werden." + kSystemFehler + ExceptionText(e));
    return false;
  }
  if (!fehlend.empty()) {
    ADOConnection->SetConnected(false);
    // What SQLite read is not what the look saw: something changed beside the file since (a log
    // came or went). The look tells it anew; where it finds nothing to tell now (the office
    // database whole, or none yet), the start was disturbed and is taken again.
    const UString text = FremdeDatei(sDatei, SQLiteDateiAnsehen(sDatei, OfficeGanz, true));
    if (text.empty()) {
      oAnders = true;
      return false;
    }
    Meldung(gbmVerbindung, text);
    return false;
  }
  DBTyp = dbtADO;
  oEingebettet = true;
  oEingebettetNeu = oNeu;
  FEingebetteteDatei = sDatei;
  FEingebettetZiel = Ziel(sDatei, befund);
  FEingebettetVerweis = Verweis(sDatei, befund);
  if (ADOConnection->SQLiteNurLesend()) LogDateienFreigeben(false);
  return true;
}

// SQLite makes the log and its index with the database file's permissions, and gives an empty
// log the file's permissions again each time a connection opens it (at its first read). Made or
// opened while the file was read-only, they would keep every other writer out once the file is
// writable again: this program's own (which it opened them for) gives them its write permission;
// with oWieDatei, the file being writable now, they take the file's permissions.
void TGeobuero::LogDateienFreigeben(bool oWieDatei) {
  namespace fs = std::filesystem;
  std::error_code fehler;
  // SQLite keeps them beside the file it opened, the one a link at the path leads to
  const fs::path datei(UStringToUtf8(FEingebettetZiel));
  const fs::perms rechte = fs::status(datei, fehler).permissions();
  if (fehler || (oWieDatei && (rechte & fs::perms::owner_write) == fs::perms::none)) return;
  for (const char* endung : {"-wal", "-shm"}) {
    const std::string beiDatei = datei.string() + endung;
    struct stat st {};
    if (stat(beiDatei.c_str(), &st) != 0 || st.st_uid != geteuid()) continue;
    if (oWieDatei)
      fs::permissions(beiDatei, rechte, fehler);
    else if ((st.st_mode & S_IWUSR) == 0)
      fs::permissions(beiDatei, fs::perms::owner_write, fs::perm_options::add, fehler);
  }
}

bool TGeobuero::EingebettetSchreibbarOeffnen() {
  if (!oEingebettet || !ADOConnection) return true;
  // Opened read-only, the connection stays so; opened while the log's index could not be
  // written (another program had made it while the file was read-only), it stays so as well,
  // and the last write found it read-only. One closed by a refusal here is opened again.
  const bool oNurLesendGeschrieben =
      ADOConnection->Defekte() > FDefekteGesehen && ADOConnection->LetzterDefekt() == afNurLesen;
  if (ADOConnection->GetConnected() && !ADOConnection->SQLiteNurLesend() && !oNurLesendGeschrieben) return true;
  FDefekteGesehen = ADOConnection->Defekte();
  // It is opened again as the start opened it: looked at first, and only as the file the look
  // saw there with what lay beside it then. Where the look finds anything else (the file is
  // another now, or a log beside it is not its own), that is told and the write does not begin.
  // Another program's writes are waited for as at the start, until EingebettetWarten has passed.
  const auto bis = std::chrono::steady_clock::now() + EingebettetWarten;
  for (;;) {
    const TSQLiteDatei befund = SQLiteDateiAnsehen(FEingebetteteDatei, OfficeGanz, true, bis);
    if (const UString text = FremdeDatei(FEingebetteteDatei, befund); !text.empty()) {
      Meldung(gbmFehler, text);
      return false;
    }
    if (befund.Art == sdaDatenbank && befund.Datei != FEingebettetZiel) {
      Meldung(gbmFehler, AndereZieldateiMeldung(FEingebetteteDatei, FEingebettetZiel, befund.Datei));
      return false;
    }
    if (befund.Art != sdaDatenbank) return true;  // the write that follows tells what is wrong
    if (OnEingebettetWiederAngesehen) OnEingebettetWiederAngesehen();
    try {
      ADOConnection->SetConnected(false);
      VerbindungNeu();
      LogDateienFreigeben(true);
      const TSQLiteErwarteteDatei erwartet(befund);
      try {
        ADOConnection->SetConnected(true);
        ADOConnection->Execute(u"PRAGMA synchronous=NORMAL;");
        // its first read opens the log, which SQLite makes read-only again while it is empty where the
        // file is still read-only; it gets this program's write permission back, as at the start
        ADOConnection->Execute(u"SELECT COUNT(*) FROM sqlite_master;");
        if (!erwartet.oAnders) {
          if (ADOConnection->SQLiteNurLesend()) LogDateienFreigeben(false);
          return true;
        }
      } catch (const std::exception&) {
        if (!erwartet.oAnders) return true;  // the write that follows tells what is wrong
      }
      // another file lay there or beside it when SQLite opened it: closed as it lies, looked at again
      ADOConnection->SQLiteCheckpointBeimSchliessen(false);
      ADOConnection->SetConnected(false);
    } catch (const std::exception&) {
      return true;  // the write that follows tells what is wrong
    }
    if (std::chrono::steady_clock::now() >= bis) {
      Meldung(gbmFehler, AndauerndGeaendertMeldung(FEingebetteteDatei));
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
