// The embedded office database on a file system mounted read-only.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include "transfer/tests/connect_fixture.h"

// On a file system mounted read-only (at a folder whose name holds a space, with another file
// system mounted on a folder whose name begins as the database's folder's does) the start tells
// the database as read-only, naming the mount point and what to do: a database in WAL mode,
// which SQLite cannot even read there, one reached through a link, and a new one; a database in
// rollback mode opens for reading, as a read-only file does.
TEST_F(ConnectTest, AnEmbeddedDatabaseOnAReadOnlyMountIsToldAsReadOnly) {
  const fs::path punkt = dir / "nur lesen", ordner = punkt / "daten", datei = ordner / "GEObuero.sqlite";
  const fs::path verweis = dir / "verweis.sqlite";
  const UString schutz = u" ist schreibgesch\u00FCtzt: ";
  const UString lage = u"auf einem Dateisystem, das nur zum Lesen eingeh\u00E4ngt ist (Einh\u00E4ngepunkt \"" +
                       U(punkt) + u"\").";
  const UString mounten = u"Lassen Sie das Dateisystem vom Verwalter des Rechners zum Schreiben einh\u00E4ngen (etwa "
                          u"mit \"mount -o remount,rw '" + U(punkt) + u"'\") und starten Sie Eignerbr\u00FCcke erneut.";
  const UString wal = u" Dort kann SQLite die Datenbank nicht einmal lesen: Zum Lesen legt es neben ihr ihr "
                      u"Protokoll \"" + U(datei) + u"-wal\" und dessen Index \"" + U(datei) + u"-shm\" an.";
  const UString datenbank = u"Die eingebettete B\u00FCrodatenbank \"" + U(datei) + u"\"";
  struct TFall {
    const char* name;
    const char* journal;  // the database's journal mode, nullptr for none made
    fs::path pfad;        // what the start opens
    UString erwartet;     // the message, or "ok" and how it opened
    std::vector<UString> auch = {};
  };
  const TFall faelle[] = {
      {"a database in WAL mode", "WAL", datei,
       datenbank + schutz + u"Sie liegt " + lage + wal + u"\r\n\r\nDie Datei wurde nicht ver\u00E4ndert. " + mounten,
       {u" Oder w\u00E4hlen Sie eine andere Datenbank", u"unable to open database file"}},
      {"a database in WAL mode reached through a link", "WAL", verweis,
       datenbank + u" (\u00FCber die Verkn\u00FCpfung \"" + U(verweis) + u"\")" + schutz + u"Sie liegt " + lage + wal +
           u"\r\n\r\nDie Datei wurde nicht ver\u00E4ndert. " + mounten,
       {u" Oder kopieren Sie die Datenbank an einen Ort, an dem Sie schreiben d\u00FCrfen, und w\u00E4hlen Sie sie "
        u"dort: Lassen Sie die Verkn\u00FCpfung \"" + U(verweis) + u"\" auf die Kopie verweisen."}},
      {"a new database", nullptr, datei,
       datenbank + schutz + u"Ihr Ordner \"" + U(ordner) + u"\" liegt " + lage +
           u" So l\u00E4sst sich die neue B\u00FCrodatenbank nicht anlegen.\r\n\r\nEs wurde nichts ver\u00E4ndert. " +
           mounten,
       {u"Read-only file system"}},
      {"a database in rollback mode", "DELETE", datei, u"ok, read-only"},
  };
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    fs::remove(verweis);
    fs::create_symlink(datei, verweis);
    const std::string text = AufNurLesendemDateisystem(
        punkt,
        [&]() -> std::string {
          fs::create_directories(ordner);
          fs::create_directories(punkt / "dat");
          if (f.journal == nullptr) return std::string();
          TGeobuero g;
          bool oNeu = false;
          if (!g.ConnectEingebettet(U(datei), oNeu)) return "not made";
          g.ADOConnection->Execute(u"PRAGMA journal_mode=" + Utf8ToUString(f.journal) + u";");
          return std::string();
        },
        [&] {
          // a writable mount whose path begins as the database's folder's path does
          if (mount("qvttest", (punkt / "dat").c_str(), "tmpfs", 0, "size=1m") != 0) return std::string("<dat>");
          return Verbinden(f.pfad, [](TGeobuero& g) {
            return std::string(g.ADOConnection->SQLiteNurLesend() ? ", read-only" : ", writable");
          });
        });
    if (text.rfind("<skip> ", 0) == 0) GTEST_SKIP() << text.substr(7);
    const UString t = Utf8ToUString(text);
    EXPECT_EQ(t.rfind(f.erwartet, 0), 0u) << text;
    for (const UString& auch : f.auch) EXPECT_NE(t.find(auch), UString::npos) << UStringToUtf8(auch) << "\n" << text;
    for (const char16_t* nie : {u"Ihnen fehlt das Recht", u"konnte nicht", u"/dat\""})
      EXPECT_EQ(t.find(nie), UString::npos) << text;
  }
}
