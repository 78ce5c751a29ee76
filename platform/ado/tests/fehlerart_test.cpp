// What a failure of the database met, by its codes: SQLite's result codes, SQL Server's
// diagnostic records; and the kind of a refusal, told once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/ado/ado.h"
#include "platform/rtl.h"

namespace {

// Maps a kind to its name so that EXPECT_STREQ reports a mismatch as two readable names rather
// than two numbers.
const char* Name(TADOFehlerArt a) {
  // The array is indexed by the kind's value, so its names must stay in the order TADOFehlerArt
  // declares them, one per kind, and any kind added there needs its name added here at the same
  // place.
  static const char* const kNamen[] = {"afAbgelehnt", "afGesperrt",    "afVoll",      "afEinAusgabe",
                                       "afNurLesen",  "afBeschaedigt", "afVerbindung"};
  // Takes only the seven kinds listed; any other value would index past the array.
  return kNamen[a];
}

}  // namespace

// The code decides, extended or primary; SQLite's text only where no code is given or the code
// is the generic SQLITE_ERROR.
TEST(AdoFehlerArt, SQLiteResultCodes) {
  // One row per case: the code SQLite gave, the text that came with it, and the kind expected.
  struct Fall {
    // SQLite's primary or extended result code; -1 stands for no code at all, so the kind is found
    // from the text alone.
    int iCode;
    const char16_t* text;
    // The expected kind; each row is checked on its own, so the order of the rows does not matter.
    TADOFehlerArt art;
  } faelle[] = {
      // a damaged schema is SQLITE_CORRUPT with a text of its own
      {SQLITE_CORRUPT, u"malformed database schema (GBAdresseKommunikation)", afBeschaedigt},
      {-1, u"malformed database schema (GBAdresseKommunikation) - incomplete input", afBeschaedigt},
      {SQLITE_CORRUPT, u"database disk image is malformed", afBeschaedigt},
      {SQLITE_CORRUPT_VTAB, u"", afBeschaedigt},
      {SQLITE_CORRUPT_SEQUENCE, u"", afBeschaedigt},
      {SQLITE_NOTADB, u"file is not a database", afBeschaedigt},
      {SQLITE_CANTOPEN, u"unable to open database file", afEinAusgabe},
      {SQLITE_CANTOPEN_ISDIR, u"", afEinAusgabe},
      {SQLITE_READONLY, u"attempt to write a readonly database", afNurLesen},
      {SQLITE_READONLY_DBMOVED, u"", afNurLesen},
      {SQLITE_READONLY_DIRECTORY, u"", afNurLesen},
      {SQLITE_READONLY_CANTLOCK, u"", afNurLesen},
      {SQLITE_IOERR, u"disk I/O error", afEinAusgabe},
      {SQLITE_IOERR_WRITE, u"disk I/O error", afEinAusgabe},
      {SQLITE_IOERR_FSYNC, u"", afEinAusgabe},
      {SQLITE_IOERR_SHORT_READ, u"", afEinAusgabe},
      {SQLITE_FULL, u"database or disk is full", afVoll},
      {SQLITE_BUSY, u"database is locked", afGesperrt},
      {SQLITE_BUSY_SNAPSHOT, u"", afGesperrt},
      {SQLITE_LOCKED, u"database table is locked", afGesperrt},
      {SQLITE_LOCKED_SHAREDCACHE, u"", afGesperrt},
      {SQLITE_CONSTRAINT, u"UNIQUE constraint failed: T.W", afAbgelehnt},
      {SQLITE_CONSTRAINT_UNIQUE, u"UNIQUE constraint failed: T.W", afAbgelehnt},
      {SQLITE_CONSTRAINT_NOTNULL, u"NOT NULL constraint failed: T.W", afAbgelehnt},
      {SQLITE_CONSTRAINT_FOREIGNKEY, u"FOREIGN KEY constraint failed", afAbgelehnt},
      // a trigger's text is the office's, whatever it says
      {SQLITE_CONSTRAINT_TRIGGER, u"database is locked", afAbgelehnt},
      {SQLITE_CONSTRAINT_TRIGGER, u"Flurstueck gesperrt", afAbgelehnt},
      {SQLITE_INTERRUPT, u"interrupted", afAbgelehnt},
      {SQLITE_ERROR, u"no such table: Fehlt", afAbgelehnt},
      {SQLITE_ERROR, u"database or disk is full", afVoll},
      // no code: a failure the connection layer raised with SQLite's text
      {-1, u"attempt to write a readonly database", afNurLesen},
      {-1, u"database is locked", afGesperrt},
      {-1, u"abgelehnt", afAbgelehnt},
  };
  // The failure message carries the code and the text as UTF-8, so a failing row can be found
  // among rows that share a code, such as the two SQLITE_ERROR rows or the two trigger rows.
  for (const Fall& f : faelle)
    EXPECT_STREQ(Name(ADOSQLiteFehlerArt(f.iCode, f.text)), Name(f.art)) << f.iCode << " " << UStringToUtf8(f.text);
}

// The SQLite driver gives the code as its native error and appends it to its text.
TEST(AdoFehlerArt, TheCodeOfTheSQLiteDriver) {
  // Native error 19 and the trailing "(19)" agree here, so this row alone does not show which of
  // the two is taken.
  EXPECT_EQ(ADOSQLiteCode({u"HY000", 19, u"[SQLite]Flurstueck gesperrt (19)"}), 19);
  // With a native error of 0, the code comes from the number in parentheses at the end of the
  // text, 11 here.
  EXPECT_EQ(ADOSQLiteCode({u"HY000", 0, u"[SQLite]malformed database schema (GBAdresseKommunikation) (11)"}), 11);
  // Without the trailing "(11)", the only parentheses hold a table name, which is no number, so
  // the result is -1: no code.
  EXPECT_EQ(ADOSQLiteCode({u"HY000", 0, u"[SQLite]malformed database schema (GBAdresseKommunikation)"}), -1);
  // A record with no native error and no trailing number in parentheses, here a driver-manager
  // state, gives -1 as well.
  EXPECT_EQ(ADOSQLiteCode({u"IM002", 0, u"Data source name not found"}), -1);
  // the kind of the text is the same on both ways
  EXPECT_EQ(ADOFehlerTextArt(u"[SQLite]Flurstueck gesperrt (19)", true), u"Flurstueck gesperrt");
  // A text that never had the "[SQLite]" prefix or the code suffix comes back unchanged, so both
  // forms of one failure give the same kind.
  EXPECT_EQ(ADOFehlerTextArt(u"Flurstueck gesperrt", true), u"Flurstueck gesperrt");
  // Only the trailing code is cut off; the table name in parentheses before it stays part of the
  // kind.
  EXPECT_EQ(ADOFehlerTextArt(u"[SQLite]malformed database schema (GBAdresseKommunikation) (11)", true),
            u"malformed database schema (GBAdresseKommunikation)");
}

// SQL Server's documented messages: every record is looked at, a dead connection ends all.
TEST(AdoFehlerArt, SqlServerDiagnostics) {
  // An informational record with state 01000 and native error 0, as a PRINT gives; it comes before
  // the real error in several cases to show that such records are passed over.
  const TADODiagnose print{u"01000", 0, u"[FreeTDS][SQL Server]Adresse wird gepr\u00FCft"};
  // Informational as well (5701, the change of database context); the filegroup case must still
  // find the 1105 record that follows it.
  const TADODiagnose kontext{u"01000", 5701, u"[FreeTDS][SQL Server]Changed database context to 'GEOBUERO'."};
  // One case: its records in the order SQL Server sent them, whether the connection is dead, and
  // the kind expected.
  struct Fall {
    const char* name;
    std::vector<TADODiagnose> saetze;
    // Decides the timeouts: HYT00 is afGesperrt on a live connection but afVerbindung on a dead
    // one, and a dead connection turns HYT01 into afVerbindung too.
    bool oTot;
    TADOFehlerArt art;
  } faelle[] = {
      {"log full",
       {{u"42000", 9002, u"The transaction log for database 'GEOBUERO' is full due to 'LOG_BACKUP'."}},
       false,
       afVoll},
      {"PRINT before a full log",
       {print, {u"42000", 9002, u"The transaction log for database 'GEOBUERO' is full due to 'LOG_BACKUP'."}},
       false,
       afVoll},
      {"filegroup full",
       {kontext,
        {u"42000", 1105,
         u"Could not allocate space for object 'dbo.GBAdresse' in database 'GEOBUERO' because the 'PRIMARY' filegroup "
         u"is full."}},
       false,
       afVoll},
      {"PRINT before a read-only database",
       {print, {u"42000", 3906, u"Failed to update database \"GEOBUERO\" because the database is read-only."}},
       false,
       afNurLesen},
      {"read-only at BEGIN",
       {{u"25000", 3908, u"Could not run BEGIN TRANSACTION in database 'GEOBUERO'"}},
       false,
       afNurLesen},
      {"I/O error",
       {{u"HY000", 823, u"The operating system returned error 21 to SQL Server during a read"}},
       false,
       afEinAusgabe},
      {"damaged page",
       {{u"HY000", 824, u"SQL Server detected a logical consistency-based I/O error"}},
       false,
       afEinAusgabe},
      {"torn page",
       {{u"HY000", 605, u"Attempt to fetch logical page (1:224) in database 5 failed."}},
       false,
       afBeschaedigt},
      {"link gone", {{u"08S01", 0, u"Communication link failure"}}, false, afVerbindung},
      {"deadlock",
       {{u"40001", 1205, u"Transaction (Process ID 52) was deadlocked on lock resources"}},
       false,
       afGesperrt},
      {"lock timeout", {{u"HY000", 1222, u"Lock request time out period exceeded."}}, false, afGesperrt},
      {"timeout on a live connection", {{u"HYT00", 0, u"Timeout expired"}}, false, afGesperrt},
      {"timeout on a dead connection", {{u"HYT00", 0, u"Timeout expired"}}, true, afVerbindung},
      {"query timeout on a dead connection", {{u"HYT01", 0, u"Connection timeout expired"}}, true, afVerbindung},
      {"a lock and then a fault",
       {{u"HY000", 1222, u"Lock request time out"}, {u"42000", 9002, u"log full"}},
       false,
       afVoll},
      {"duplicate key",
       {{u"23000", 2627,
         u"Violation of PRIMARY KEY constraint 'PK_GBAdresse'. Cannot insert duplicate key in object 'dbo.GBAdresse'. "
         u"The duplicate key value is (12)."},
        {u"01000", 3621, u"The statement has been terminated."}},
       false,
       afAbgelehnt},
      {"trigger's error after its PRINT", {print, {u"42000", 50000, u"Flurst\u00FCck gesperrt"}}, false, afAbgelehnt},
      {"only information", {print}, false, afAbgelehnt},
      {"nothing", {}, false, afAbgelehnt},
  };
  // Among the rows, 1222 followed by 9002 gives afVoll, so a later record can outweigh an earlier
  // lock; a PRINT alone, or no records at all, falls back to afAbgelehnt.
  for (const Fall& f : faelle) EXPECT_STREQ(Name(ADOServerFehlerArt(f.saetze, f.oTot)), Name(f.art)) << f.name;
}

// The kind of a refusal keeps the names SQL Server quotes and drops the values: different
// constraints stay apart, one constraint's duplicate keys are one kind.
TEST(AdoFehlerArt, SqlServerRefusalKinds) {
  // false selects the SQL Server reading of the text, where SQLite texts above pass true.
  auto art = [](const char16_t* s) { return ADOFehlerTextArt(s, false); };
  const UString fk1 =
      art(u"[FreeTDS][SQL Server]The INSERT statement conflicted with the FOREIGN KEY constraint \"FK_Adresse\". The "
          u"conflict occurred in database \"GEOBUERO\", table \"dbo.GBAdresse\", column 'ID'.");
  const UString fk2 =
      art(u"[FreeTDS][SQL Server]The INSERT statement conflicted with the FOREIGN KEY constraint \"FK_Auftrag\". The "
          u"conflict occurred in database \"GEOBUERO\", table \"dbo.GBAuftrag\", column 'ID'.");
  // The two texts differ only in the constraint and table names in double quotes, and that
  // difference keeps them apart.
  EXPECT_NE(fk1, fk2);
  // Besides the prefix nothing is removed: the double-quoted names and the single-quoted column
  // 'ID' survive.
  EXPECT_EQ(fk1,
            u"The INSERT statement conflicted with the FOREIGN KEY constraint \"FK_Adresse\". The conflict occurred in "
            u"database \"GEOBUERO\", table \"dbo.GBAdresse\", column 'ID'.");
  // Differs from pk2 only in the key value, 12 against 13.
  const UString pk1 =
      art(u"[FreeTDS][SQL Server]Violation of PRIMARY KEY constraint 'PK_GBAdresse'. Cannot insert duplicate key in "
          u"object 'dbo.GBAdresse'. The duplicate key value is (12).");
  const UString pk2 =
      art(u"[FreeTDS][SQL Server]Violation of PRIMARY KEY constraint 'PK_GBAdresse'. Cannot insert duplicate key in "
          u"object 'dbo.GBAdresse'. The duplicate key value is (13).");
  const UString uq =
      art(u"[FreeTDS][SQL Server]Cannot insert duplicate key row in object 'dbo.GBAdresse' with unique index "
          u"'IX_Kurzname'. The duplicate key value is (M\u00DCLLER, Hans).");
  // The key value in parentheses is emptied, so both duplicates of PK_GBAdresse become one kind.
  EXPECT_EQ(pk1, pk2);
  // The value "(12)" is left as "()", while every name in the text stays.
  EXPECT_EQ(pk1,
            u"Violation of PRIMARY KEY constraint 'PK_GBAdresse'. Cannot insert duplicate key in object "
            u"'dbo.GBAdresse'. The duplicate key value is ().");
  // A unique index and a primary key are two kinds even for the same table.
  EXPECT_NE(pk1, uq);
  // Here the expected text has no prefix and a different key value, yet gives the same kind, so
  // one index's duplicates group together however they arrive.
  EXPECT_EQ(uq, art(u"Cannot insert duplicate key row in object 'dbo.GBAdresse' with unique index 'IX_Kurzname'. "
                    u"The duplicate key value is (MEIER, Eva)."));
  // values in single quotes
  EXPECT_EQ(art(u"String or binary data would be truncated in table 'GEOBUERO.dbo.GBAdresse', column 'Ort'. "
                u"Truncated value: 'Neustadt an der Weinstra\u00DFe'."),
            u"String or binary data would be truncated in table 'GEOBUERO.dbo.GBAdresse', column 'Ort'. "
            u"Truncated value: ''.");
  // As with the truncated value above, only the quoted value is emptied: '12a' and '7 b' both
  // become '', so the two conversions are one kind.
  EXPECT_EQ(art(u"Conversion failed when converting the varchar value '12a' to data type int."),
            art(u"Conversion failed when converting the varchar value '7 b' to data type int."));
  // each record a line
  EXPECT_EQ(art(u"[FreeTDS][SQL Server]Flurst\u00FCck gesperrt\r\n[FreeTDS][SQL Server]The statement has been "
                u"terminated."),
            u"Flurst\u00FCck gesperrt\nThe statement has been terminated.");
}
