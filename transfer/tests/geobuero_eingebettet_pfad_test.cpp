// The embedded office database on a path longer than SQLite takes a database's path.
#include <gtest/gtest.h>

#include "platform/ado/sqlitedatei.h"
#include "transfer/tests/connect_fixture.h"

// A path to the embedded database a byte longer than SQLite takes ends the start with one message that
// says so, with the bytes SQLite takes and what to do, whether the office's database lies there or
// nothing does: nothing is made or changed there, no system's text is announced without one, and
// nothing advises a start that makes a new database (the office's may lie there).
TEST_F(ConnectTest, AnEmbeddedDatabaseOnAPathLongerThanSQLiteTakesIsToldSo) {
  // the bytes SQLite takes (the look at the database checks them against SQLite)
  const std::int64_t iGrenze =
      SQLiteDateiAnsehen(U(sqlitefixtures::PfadMitLaenge(dir / "weit", 1000, "GEObuero.sqlite"))).iGrenze;
  ASSERT_GT(iGrenze, 255);
  for (const bool oDa : {false, true}) {
    SCOPED_TRACE(oDa ? "the office's database there" : "nothing there");
    const fs::path datei = sqlitefixtures::PfadMitLaenge(dir / (oDa ? "da" : "leer"),
                                                         static_cast<std::size_t>(iGrenze) + 1, "GEObuero.sqlite");
    if (oDa) {
      CreateOfficeDatabase(dir / "kurz.sqlite");
      fs::rename(dir / "kurz.sqlite", datei);
    }
    const std::vector<std::string> vorher = sqlitefixtures::Inhalt(datei.parent_path());
    const UString text = Utf8ToUString(Verbinden(datei));
    EXPECT_EQ(text.rfind(u"Der Pfad der eingebetteten B\u00FCrodatenbank \"" + U(datei) + u"\" ist l\u00E4nger, als "
                         u"SQLite den Pfad einer Datenbank annimmt: Mit allen Ordnern darf er h\u00F6chstens " +
                             IntToStr(iGrenze) + u" Bytes lang sein",
                         0),
              0u)
        << UStringToUtf8(text);
    for (const char16_t* auch : {u"Es wurde nichts ver\u00E4ndert, und die B\u00FCrodatenbank kann dort liegen.",
                                 u"Legen Sie die B\u00FCrodatenbank auf einen k\u00FCrzeren Pfad (etwa \u00FCber "
                                 u"weniger Ordner oder k\u00FCrzere Namen)"})
      EXPECT_NE(text.find(auch), UString::npos) << UStringToUtf8(text);
    for (const char16_t* nie : {u"legt Eignerbr\u00FCcke beim n\u00E4chsten Start eine neue", u"Verschieben Sie",
                                u"ansehen", u"Fehlermeldung des Systems"})
      EXPECT_EQ(text.find(nie), UString::npos) << UStringToUtf8(text);
    EXPECT_EQ(sqlitefixtures::Inhalt(datei.parent_path()), vorher);
    // nor is a folder of it made that is missing
    const fs::path tiefer = datei.parent_path() / "neu" / "GEObuero.sqlite";
    EXPECT_EQ(Utf8ToUString(Verbinden(tiefer)).rfind(u"Der Pfad der eingebetteten B\u00FCrodatenbank", 0), 0u);
    EXPECT_FALSE(fs::exists(tiefer.parent_path()));
  }
}
