/*
 * Tests TGeobuero against a small office database on SQLite: the SQL literal and date helpers, the
 * display texts, the cache loaders for addresses, jobs, types and settings, the one-value
 * look-ups, the connection through UDL files and registry settings, and the failure a loader
 * raises when a table cannot be read. Most tests run on OfficeDb, which gives each test a fresh
 * folder and database and a gb already connected to it. Each message gb reports is collected in
 * meldungen.list, so a test can check both what a call returns and what it told. The loader tables
 * near the end drive one test over every table read.
 */
#include "transfer/geobuero.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "platform/ado/tests/sqlitefixtures.h"
#include "platform/rtl.h"
#include "transfer/tests/connect_fixture.h"

namespace {

// Each test gets its own folder holding a newly created office database, with gb connected to it
// through the SQLite3 provider and meldungen attached to gb.
class OfficeDb : public ::testing::Test {
 protected:
  void SetUp() override {
    // When the test is skipped here, dir stays empty and gb has no connection, so TearDown closes
    // nothing and removes nothing.
    if (SqliteDriver().empty()) GTEST_SKIP() << "SQLite3 ODBC driver not installed";
    dir = NewTestFolder("qvtgeobuero_");
    db = dir / "office.sqlite";
    CreateOfficeDatabase(db);
    gb.ADOConnection = std::make_unique<TADOConnection>();
    gb.ADOConnection->SetConnectionString(u"Provider=SQLite3;Data Source=" + U(db) + u";");
    gb.ADOConnection->SetConnected(true);
    // From here on, each message gb reports is recorded as a pair of kind and text; tests expect
    // the list to be empty, or to hold an exact count.
    meldungen.Attach(gb);
  }
  void TearDown() override {
    // The connection is closed before its folder is removed, so the database file is no longer in
    // use when it is deleted.
    if (gb.ADOConnection) gb.ADOConnection->Close();
    if (!dir.empty()) fs::remove_all(dir);
  }
  // Statements run on gb's own connection, so the rows a test sets up are what the loaders then
  // read.
  void Sql(const UString& s) { gb.ADOConnection->Execute(s); }

  fs::path dir, db;
  TGeobuero gb;
  TMeldungen meldungen;
};


}  // namespace

// SQLStringValue(s, n, oNull) cuts s to n characters, doubles each quote and wraps the result in
// quotes; an empty s gives NULL when oNull is set and '' when it is not. The cut comes before the
// doubling: "abcdefg'ij" with n = 8 becomes "abcdefg'", then 'abcdefg'''.
TEST(GeobueroWerte, SqlLiterals) {
  struct Case {
    UString s;
    int n;
    bool oNull;
    UString expected;
  } cases[] = {
      {u"O'Neill", 64, true, u"'O''Neill'"},
      {u"", 64, true, u"NULL"},
      {u"", 64, false, u"''"},
      {u"abcdefghij", 8, true, u"'abcdefgh'"},
      {u"abcdefg'ij", 8, true, u"'abcdefg'''"},  // cut before doubling
  };
  for (const auto& c : cases) EXPECT_EQ(TGeobuero::SQLStringValue(c.s, c.n, c.oNull), c.expected);
  // SQL Server takes Unicode literals; a cut never splits a surrogate pair
  EXPECT_EQ(TGeobuero::SQLStringValue(u"O'Neill", 64, true, true), u"N'O''Neill'");
  EXPECT_EQ(TGeobuero::SQLStringValue(u"", 64, true, true), u"NULL");
  // "ab😀c" is five UTF-16 units. A cut at 3 would fall inside the pair, so only "ab" stays; at 4
  // the whole pair fits.
  EXPECT_EQ(TGeobuero::SQLStringValue(u"ab\U0001F600c", 3, true), u"'ab'");
  EXPECT_EQ(TGeobuero::SQLStringValue(u"ab\U0001F600c", 4, true), u"'ab\U0001F600'");
  // Only an optional minus sign followed by digits passes. The 19-digit string is refused too, so
  // digits alone are not enough; spaces, a trailing semicolon and a decimal point all fail.
  for (const UString id : {u"12", u"-1", u"0"}) EXPECT_TRUE(TGeobuero::IstGanzzahl(id)) << UStringToUtf8(id);
  for (const UString id : {u"", u"-", u"1 OR 1=1", u"1;", u"1.5", u" 1", u"1234567890123456789"})
    EXPECT_FALSE(TGeobuero::IstGanzzahl(id)) << UStringToUtf8(id);

  TGeobuero gb;
  // With the default DBTyp, dd.mm.yyyy becomes 'yyyymmdd'. 29.02.2024 is accepted because 2024 is
  // a leap year, while 29.02.1900 is refused because 1900 is not.
  EXPECT_EQ(gb.SQLDateTimeValue(u"07.03.1961"), u"'19610307'");
  EXPECT_EQ(gb.SQLDateTimeValue(u"29.02.2024"), u"'20240229'");
  // only real days: no letters, no 31 February, no 29 February outside leap years
  for (const UString s : {u"7.3.1961", u"1961-03-07", u"", u"07.03.19610", u"xx.yy.abcd", u"31.02.1990",
                          u"29.02.1900", u"00.01.2000", u"01.13.2000", u"1'.01.2000"})
    EXPECT_EQ(gb.SQLDateTimeValue(s), u"NULL") << UStringToUtf8(s);
  // With dbtADO the same date comes out with dashes.
  gb.DBTyp = dbtADO;
  EXPECT_EQ(gb.SQLDateTimeValue(u"07.03.1961"), u"'1961-03-07'");
}

// AnzeigeText joins the non-empty parts with ", ". Strasse and Hausnr are joined by a space, and
// so are PLZ and Ort; with no street, the house number stands on its own.
TEST(GeobueroWerte, DisplayTexts) {
  TGBAdresse a;
  EXPECT_EQ(a.ID, u"-1");
  EXPECT_EQ(a.AnzeigeText(), u"");
  a.Nachname = u"M\u00FCller";
  a.Hausnr = u"5";
  a.Ort = u"Bonn";
  EXPECT_EQ(a.AnzeigeText(), u"M\u00FCller, 5, Bonn");
  a.Kurzname = u"MUE";
  a.Firma = u"Bau GmbH";
  a.Vorname = u"Hans";
  a.Strasse = u"Hauptstr.";
  a.PLZ = u"53111";
  EXPECT_EQ(a.AnzeigeText(), u"MUE, Bau GmbH, M\u00FCller, Hans, Hauptstr. 5, 53111 Bonn");

  TGBAuftrag j;
  j.Nummer = u"2024-17";
  j.Abschnitt = u"A";
  j.Lage = u"Am Hang";
  // "2024-17" + "+" + "A" is 9 characters, so 7 spaces pad it to 16; one more space goes before
  // Lage.
  EXPECT_EQ(j.Auftrag(), u"2024-17+A        Am Hang");  // padded to 16, then " " + Lage
  TGBAuftrag k;
  k.Nummer = u"12";
  EXPECT_EQ(k.Auftrag(), u"12");
  // A Nummer longer than 16 gets no padding, just one space; with Lage empty, Betreff follows.
  k.Nummer = u"12345678901234567890";
  k.Betreff = u"B";
  EXPECT_EQ(k.Auftrag(), u"12345678901234567890 B");
}

// The first load reads every row; each later load only appends rows whose ID is above the greatest
// one already loaded.
TEST_F(OfficeDb, AddressCacheLoadsAllThenOnlyNewRows) {
  Sql(u"INSERT INTO GBTitel (ID, Name) VALUES (1, 'Dr.'), (2, 'Prof.');");
  Sql(u"INSERT INTO GBAdresse (ID, Kurzname, Anrede, [#PAnrede], [#Titel], Vorname, Nachname, GebDatum, PLZ, Ort) "
      u"VALUES (1, 'MUE', 'Herr', 1, 1, 'Erika', 'M\u00FCller', '1961-03-07', '53111', 'Bonn');");
  Sql(u"INSERT INTO GBAdresse (ID, Firma, Anrede, [#PAnrede]) VALUES (2, 'Bau GmbH', 'Firma', NULL);");
  Sql(u"INSERT INTO GBAdresse (ID, Nachname, Anrede, [#PAnrede], GebDatum) VALUES (3, 'X', 'Eheleute', 7, '');");
  gb.LadeGBAdressen();
  ASSERT_TRUE(gb.obListGBAdresse);
  ASSERT_EQ(gb.obListGBAdresse->size(), 3u);
  TGBAdresse* a = gb.GetGBAdresse(u"1");
  ASSERT_NE(a, nullptr);
  // PAnrede comes from #PAnrede, not from the Anrede text: 1 gives Frau even though Anrede says
  // Herr. With NULL (row 2) or 7 (row 3), the Anrede text is kept.
  EXPECT_EQ(a->PAnrede, u"Frau");
  EXPECT_EQ(a->Titel, u"Dr.");
  EXPECT_EQ(a->Nachname, u"M\u00FCller");
  // A stored ISO date is shown as dd.mm.yyyy under the default DBTyp; an empty date stays empty.
  EXPECT_EQ(a->GebDatum, u"07.03.1961");
  EXPECT_EQ(a->Ort, u"Bonn");
  EXPECT_EQ(gb.GetGBAdresse(u"2")->PAnrede, u"Firma");
  EXPECT_EQ(gb.GetGBAdresse(u"2")->Titel, u"");
  EXPECT_EQ(gb.GetGBAdresse(u"3")->PAnrede, u"Eheleute");
  EXPECT_EQ(gb.GetGBAdresse(u"3")->GebDatum, u"");
  // IDs are compared as text, so "01" does not find "1".
  EXPECT_EQ(gb.GetGBAdresse(u"01"), nullptr);

  gb.LadeGBAdressen();
  EXPECT_EQ(gb.obListGBAdresse->size(), 3u);
  Sql(u"UPDATE GBAdresse SET Nachname='Neu' WHERE ID=1;");
  Sql(u"INSERT INTO GBAdresse (ID, Nachname, [#PAnrede]) VALUES (9, 'Neun', 1);");
  Sql(u"INSERT INTO GBAdresse (ID, Nachname, [#PAnrede]) VALUES (4, 'Vier', 0);");
  // Three rows are loaded, so this load takes 4 and 9 and appends them in ID order; index 3 is
  // therefore ID 4.
  gb.LadeGBAdressen();
  ASSERT_EQ(gb.obListGBAdresse->size(), 5u);
  // in id order, so that the next reload starts behind the greatest id
  EXPECT_EQ((*gb.obListGBAdresse)[3]->ID, u"4");
  // 6 is below the greatest loaded ID, 9, so it is never read; 10 is above it and is appended
  // last.
  Sql(u"INSERT INTO GBAdresse (ID, Nachname) VALUES (6, 'Sechs');");  // below the greatest: not taken again
  Sql(u"INSERT INTO GBAdresse (ID, Nachname) VALUES (10, 'Zehn');");
  gb.LadeGBAdressen();
  ASSERT_EQ(gb.obListGBAdresse->size(), 6u);
  EXPECT_EQ(gb.obListGBAdresse->back()->ID, u"10");
  EXPECT_EQ(gb.GetGBAdresse(u"4")->PAnrede, u"Herr");
  // Because a reload only appends, the update made to row 1 is never seen in the cache.
  EXPECT_EQ(gb.GetGBAdresse(u"1")->Nachname, u"M\u00FCller");  // changed rows are not refreshed
  // Resetting the cache forces a full reload, and under dbtADO the date keeps its ISO form.
  gb.DBTyp = dbtADO;
  gb.obListGBAdresse.reset();
  gb.LadeGBAdressen();
  EXPECT_EQ(gb.GetGBAdresse(u"1")->GebDatum, u"1961-03-07");
  EXPECT_TRUE(meldungen.list.empty());
}

TEST_F(OfficeDb, SingleAddressReaders) {
  Sql(u"INSERT INTO GBTitel (ID, Name) VALUES (1, 'Dr.'), (2, 'Prof.');");
  Sql(u"INSERT INTO GBAdresse (ID, Firma, [#PAnrede], [#PAnrede#PAnrede2], [#Titel], [#Titel#Titel2], Vorname, "
      u"Vorname2, Nachname, Nachname2, GebName, Abteilung, GebDatum, PLZ, Ort, Strasse, Hausnr, PostfachPLZ, "
      u"Postfach) VALUES (5, 'F', 0, 1, 1, 2, 'Hans', 'Erika', 'Meier', 'Schulz', 'Lehmann', 'Landwirt', "
      u"'1961-03-07 00:00:00', '53111', 'Bonn', 'Weg', '3a', '53001', '1234');");
  Sql(u"INSERT INTO GBAdresse (ID, Firma, [#PAnrede]) VALUES (6, 'Bau GmbH', NULL);");
  Sql(u"INSERT INTO GBAdresseKommunikation ([#Adresse], Typ, Wert) VALUES (5, 0, '0228 1'), (5, 3, 'a@b.de'), "
      u"(5, 0, '0228 2'), (5, 7, 'x'), (5, 2, NULL), (5, 4, 'w.de'), (5, 1, '0171'), (5, 2, 'fax');");

  UString st, hn, plz, ort, pfplz, pf;
  // LadeAdresse fills six out-strings and returns false for an ID with no row.
  ASSERT_TRUE(gb.LadeAdresse(u"5", st, hn, plz, ort, pfplz, pf));
  EXPECT_EQ(st + u"|" + hn + u"|" + plz + u"|" + ort + u"|" + pfplz + u"|" + pf, u"Weg|3a|53111|Bonn|53001|1234");
  EXPECT_FALSE(gb.LadeAdresse(u"99", st, hn, plz, ort, pfplz, pf));

  UString an, fi, ti, vn, nn, gn, ab, gd, an2, ti2, vn2, nn2;
  // Here #PAnrede 0 gives Herr and the second person's 1 gives Frau. Titles are resolved through
  // GBTitel, and a date stored with a time part is shown as a date alone.
  ASSERT_TRUE(gb.LadePerson(u"5", an, fi, ti, vn, nn, gn, ab, gd, an2, ti2, vn2, nn2));
  EXPECT_EQ(an, u"Herr");
  EXPECT_EQ(an2, u"Frau");
  EXPECT_EQ(ti, u"Dr.");
  EXPECT_EQ(ti2, u"Prof.");
  EXPECT_EQ(vn + u" " + nn + u"/" + vn2 + u" " + nn2, u"Hans Meier/Erika Schulz");
  EXPECT_EQ(gn + u"|" + ab + u"|" + fi, u"Lehmann|Landwirt|F");
  EXPECT_EQ(gd, u"07.03.1961");
  // a stored address without salutation keeps none
  ASSERT_TRUE(gb.LadePerson(u"6", an, fi, ti, vn, nn, gn, ab, gd, an2, ti2, vn2, nn2));
  EXPECT_EQ(an, u"");
  EXPECT_EQ(an2, u"");
  EXPECT_EQ(ti2, u"");
  EXPECT_FALSE(gb.LadePerson(u"99", an, fi, ti, vn, nn, gn, ab, gd, an2, ti2, vn2, nn2));

  TStringList tel, handy, fax, mail, web;
  // Rows are sorted into lists by Typ: 0 phone, 1 mobile, 2 fax, 3 mail, 4 web. Typ 7 and the NULL
  // value are left out. The two phone numbers keep their insert order, and the comma text quotes
  // them because they contain spaces.
  ASSERT_TRUE(gb.LadeKontaktdaten(u"5", &tel, &handy, &fax, &mail, &web));
  EXPECT_EQ(tel.GetCommaText(), u"\"0228 1\",\"0228 2\"");
  EXPECT_EQ(handy.GetCommaText(), u"0171");
  EXPECT_EQ(fax.GetCommaText(), u"fax");
  EXPECT_EQ(mail.GetCommaText(), u"a@b.de");
  EXPECT_EQ(web.GetCommaText(), u"w.de");
  // Address 6 has no communication rows, which gives false.
  EXPECT_FALSE(gb.LadeKontaktdaten(u"6", &tel, &handy, &fax, &mail, &web));
  EXPECT_TRUE(meldungen.list.empty());

  // an id that is no integer never reaches the SQL text
  EXPECT_FALSE(gb.LadeAdresse(u"5 OR 1=1", st, hn, plz, ort, pfplz, pf));
  EXPECT_FALSE(gb.LadePerson(u"5;", an, fi, ti, vn, nn, gn, ab, gd, an2, ti2, vn2, nn2));
  EXPECT_FALSE(gb.LadeKontaktdaten(u"", &tel, &handy, &fax, &mail, &web));
  EXPECT_TRUE(meldungen.list.empty());

  // failing statements: the message names what failed and carries the driver's text
  Sql(u"DROP TABLE GBAdresse;");
  Sql(u"DROP TABLE GBAdresseKommunikation;");
  EXPECT_FALSE(gb.LadeAdresse(u"5", st, hn, plz, ort, pfplz, pf));
  EXPECT_FALSE(gb.LadePerson(u"5", an, fi, ti, vn, nn, gn, ab, gd, an2, ti2, vn2, nn2));
  EXPECT_FALSE(gb.LadeKontaktdaten(u"5", &tel, &handy, &fax, &mail, &web));
  ASSERT_EQ(meldungen.list.size(), 3u);
  EXPECT_EQ(meldungen.list[0].first, gbmFehler);
  const UString prefix = u"Fehler beim Abfragen der Adressdaten.\r\n\r\nDie Fehlermeldung des Systems lautet:\r\n";
  EXPECT_EQ(meldungen.list[0].second.substr(0, prefix.size()), prefix);
  EXPECT_GT(meldungen.list[0].second.size(), prefix.size());
  EXPECT_EQ(meldungen.list[1].second.rfind(u"Fehler beim Abfragen der Personendaten.", 0), 0u);
  EXPECT_EQ(meldungen.list[2].second.substr(0, prefix.size()), prefix);
}

TEST_F(OfficeDb, JobsListsAndAssignments) {
  Sql(u"INSERT INTO GBAuftrag (ID, Nummer, Abschnitt, Lage, Betreff, Rechtswert, Hochwert, archiviert) VALUES "
      u"(1, '2024-02 ', '', ' Am Hang ', 'Teilung', 2512345.5, 5612345.25, 0), "
      u"(2, '2024-01', 'B', NULL, NULL, NULL, NULL, 0), (3, '2023-99', '', '', '', NULL, NULL, 1);");
  Sql(u"INSERT INTO GBAuftragsliste (ID, Name) VALUES (10, 'Offen'), (11, NULL);");
  Sql(u"INSERT INTO GBAuftragAuftragsliste ([#Auftrag], [#Auftragsliste]) VALUES (1, 10), (2, 11), (2, 10), "
      u"(NULL, 11), (3, 12);");
  // Job 3 is archived and left out. The rest are ordered by Nummer, with Nummer and Lage trimmed
  // and the coordinates turned into text.
  ASSERT_TRUE(gb.LadeAuftraege());
  ASSERT_EQ(gb.obGBAuftraege.size(), 2u);
  EXPECT_EQ(gb.obGBAuftraege[0]->AuftragsID, 2);  // ordered by Nummer
  EXPECT_EQ(gb.obGBAuftraege[0]->Auftrag(), u"2024-01+B");
  const TGBAuftrag& j = *gb.obGBAuftraege[1];
  EXPECT_EQ(j.Nummer, u"2024-02");
  EXPECT_EQ(j.Lage, u"Am Hang");
  EXPECT_EQ(j.Rechtswert, u"2512345.5");
  EXPECT_EQ(j.Hochwert, u"5612345.25");
  // List 11 has a NULL name, which gives an empty name. Assignments with a NULL job, or with the
  // unknown list 12, are ignored, so list 10 holds jobs 1 and 2 and list 11 holds job 2 only.
  ASSERT_EQ(gb.obGBAuftragslisten.size(), 2u);
  EXPECT_EQ(gb.obGBAuftragslisten[0]->AuftragsListeID, 10);
  EXPECT_EQ(gb.obGBAuftragslisten[0]->AuftragsListeName, u"Offen");
  EXPECT_EQ(gb.obGBAuftragslisten[0]->Auftraege->Count(), 2);
  EXPECT_EQ(gb.obGBAuftragslisten[1]->AuftragsListeName, u"");
  EXPECT_EQ(gb.obGBAuftragslisten[1]->Auftraege->GetCommaText(), u"2");
  // a second load replaces the caches
  ASSERT_TRUE(gb.LadeAuftraege());
  EXPECT_EQ(gb.obGBAuftraege.size(), 2u);
  EXPECT_EQ(gb.obGBAuftragslisten.size(), 2u);

  Sql(u"INSERT INTO GBAuftragAdresse ([#Adresse], [#Auftrag], [#Adresstyp], Bemerkung, GMLID) VALUES "
      u"(7, 1, 3, 'b', 'DENW1234'), (8, 1, 4, NULL, NULL), (7, 1, 5, NULL, NULL), (7, 2, 6, NULL, NULL);");
  // Only job 1's assignments are loaded. GetAdresstypen joins the type IDs of one address in one
  // job with "|".
  gb.LadeGBAuftragAdressen(1);
  ASSERT_EQ(gb.obGBAuftragAdresseList.size(), 3u);
  EXPECT_EQ(gb.obGBAuftragAdresseList[0]->GMLID, u"DENW1234");
  EXPECT_EQ(gb.obGBAuftragAdresseList[0]->Bemerkung, u"b");
  EXPECT_EQ(gb.GetAdresstypen(u"7", u"1"), u"3|5");
  EXPECT_EQ(gb.GetAdresstypen(u"8", u"1"), u"4");
  // Job 2 has a row in the table, but only job 1 was loaded.
  EXPECT_EQ(gb.GetAdresstypen(u"7", u"2"), u"");  // not loaded
  // a table without the optional columns
  Sql(u"DROP TABLE GBAuftragAdresse;");
  Sql(u"CREATE TABLE GBAuftragAdresse (ID INTEGER PRIMARY KEY, [#Adresse] INTEGER, [#Auftrag] INTEGER, "
      u"[#Adresstyp] INTEGER, Bemerkung TEXT);");
  Sql(u"INSERT INTO GBAuftragAdresse ([#Adresse], [#Auftrag], [#Adresstyp]) VALUES (7, 1, 3);");
  gb.LadeGBAuftragAdressen(1);
  ASSERT_EQ(gb.obGBAuftragAdresseList.size(), 1u);
  EXPECT_EQ(gb.obGBAuftragAdresseList[0]->GMLID, u"");
  // the assignments asked for are those loaded last
  EXPECT_EQ(gb.GetAdresstypen(u"7", u"1"), u"3");
  EXPECT_EQ(gb.GetAdresstypen(u"8", u"1"), u"");
  // FeldPruefung reports whether the column exists; for a missing table it gives false.
  EXPECT_FALSE(gb.FeldPruefung(u"GBAuftragAdresse", u"GMLID"));
  EXPECT_TRUE(gb.FeldPruefung(u"GBAuftragAdresse", u"Bemerkung"));
  EXPECT_FALSE(gb.FeldPruefung(u"Fehlt", u"ID"));
  EXPECT_TRUE(meldungen.list.empty());
}

TEST_F(OfficeDb, TypesAndWordIndexSettings) {
  Sql(u"INSERT INTO GBAdresstyp (ID, Kurzname, Name, Sortierung) VALUES (1, 'EIG', 'Eigent\u00FCmer', 2), "
      u"(2, 'ANT', 'Antragsteller', 1), (3, 'ALT', 'Alt', 0), (4, 'NB', 'Nachbar', 2);");
  Sql(u"INSERT INTO GBFlurst\u00FCcksinfo (ID, Kurzname, Name) VALUES (1, 'T', 'Teilung');");
  // Only types with Sortierung above 0 are kept, ordered by it: ANT (1), then EIG and NB (both 2),
  // with ID 1 before 4. ALT has 0 and is dropped.
  gb.LadeAdresstypen();
  ASSERT_EQ(gb.Adresstypen.size(), 3u);
  EXPECT_EQ(gb.Adresstypen[0].Kurzname, u"ANT");
  EXPECT_EQ(gb.Adresstypen[1].Name, u"Eigent\u00FCmer");
  EXPECT_EQ(gb.Adresstypen[2].ID, 4);
  // Short names are matched case-sensitively. ID 3 belongs to the dropped ALT, so its short name
  // is empty.
  EXPECT_EQ(gb.GetAdresstypID(u"NB"), u"4");
  EXPECT_EQ(gb.GetAdresstypID(u"nb"), u"");
  EXPECT_EQ(gb.GetAdresstypKurzname(u"1"), u"EIG");
  EXPECT_EQ(gb.GetAdresstypKurzname(u"3"), u"");
  gb.LadeFlurstuecksinfotypen();
  ASSERT_EQ(gb.Flurstuecksinfotypen.size(), 1u);
  EXPECT_EQ(gb.Flurstuecksinfotypen[0].Name, u"Teilung");

  // With no parameter row, the length defaults to 8. The Dubletten text is split on whitespace, a
  // length element sets the length, and XML that cannot be parsed resets both the length and the
  // list.
  gb.LadeWortIndexEinstellungen();
  EXPECT_EQ(gb.iLaengeWortindex, 8);
  Sql(u"INSERT INTO GBParameter (Name, Wert) VALUES ('gbeinstellungen', '<?xml version=\"1.0\"?><Einstellungen>"
      u"<Dubletten>  und   der  Von </Dubletten></Einstellungen>');");
  gb.LadeWortIndexEinstellungen();
  EXPECT_EQ(gb.iLaengeWortindex, 8);
  EXPECT_EQ(gb.obDublettenList->GetCommaText(), u"und,der,Von");
  Sql(u"UPDATE GBParameter SET Wert='<Einstellungen><AdressenWortIndexL\u00E4nge>12</AdressenWortIndexL\u00E4nge>"
      u"<Dubletten>a</Dubletten></Einstellungen>';");
  gb.LadeWortIndexEinstellungen();
  EXPECT_EQ(gb.iLaengeWortindex, 12);
  EXPECT_EQ(gb.obDublettenList->GetCommaText(), u"a");
  Sql(u"UPDATE GBParameter SET Wert='<kaputt';");
  gb.LadeWortIndexEinstellungen();
  EXPECT_EQ(gb.iLaengeWortindex, 8);
  EXPECT_EQ(gb.obDublettenList->Count(), 0);
}

TEST_F(OfficeDb, LookupsOfOneValue) {
  Sql(u"INSERT INTO GBKonto (ID, Kurzname) VALUES (4, 'M');");
  UString erg;
  // The short name is trimmed before the look-up; a blank one is refused.
  EXPECT_TRUE(gb.GetGBKontoID(u" M ", erg));
  EXPECT_EQ(erg, u"4");
  EXPECT_FALSE(gb.GetGBKontoID(u"Q", erg));
  EXPECT_FALSE(gb.GetGBKontoID(u"  ", erg));

  // a missing title is inserted, an existing one found
  EXPECT_TRUE(gb.GetTitelID(u" Dr. ", erg));
  const UString id = erg;
  EXPECT_TRUE(gb.GetTitelID(u"Dr.", erg));
  EXPECT_EQ(erg, id);
  EXPECT_TRUE(gb.GetTitelID(u"O'Dr", erg));
  EXPECT_FALSE(gb.GetTitelID(u"", erg));
  EXPECT_EQ(gb.GetTitelName(id), u"Dr.");
  EXPECT_EQ(gb.GetTitelName(u""), u"");
  TStringList titel;
  // Without a list to fill, GetTitel returns false.
  EXPECT_FALSE(gb.GetTitel(nullptr));
  EXPECT_TRUE(gb.GetTitel(&titel));
  EXPECT_EQ(titel.GetCommaText(), u"Dr.,O'Dr");

  Sql(u"INSERT INTO GBGemarkungsGemeinde (ID, Name) VALUES (3, 'Sankt Augustin'), (4, 'O''Hara');");
  Sql(u"INSERT INTO GBGemarkung (ID, Name, [#GemarkungsGemeinde], Schl\u00FCssel) VALUES (8, 'Menden', 3, '5310'), "
      u"(9, 'X', 3, '53a1');");
  EXPECT_EQ(gb.GetGemarkungsID(u"5310"), u"8");
  EXPECT_EQ(gb.GetGemarkungsID(u"53a1"), u"9");
  EXPECT_EQ(gb.GetGemarkungsID(u"1111"), u"");
  // The key is quoted as text, so the injected condition matches nothing.
  EXPECT_EQ(gb.GetGemarkungsID(u"1' OR '1'='1"), u"");  // a key is always a quoted text
  EXPECT_EQ(gb.GetGemeindeID(u"O'Hara"), u"4");
  EXPECT_EQ(gb.GetGemeindeID(u"Bonn"), u"");
  // the id of a new row is the one of this insert, not the greatest one
  Sql(u"INSERT INTO GBAdresse (ID, Nachname) VALUES (41, 'a');");
  // EinfuegenMitID returns the ID of its own insert: 7 although 41 exists, and 42 for a row given
  // no ID. The trailing semicolon is optional, and a failing insert throws instead of reporting.
  EXPECT_EQ(TGeobuero::EinfuegenMitID(*gb.ADOConnection, u"INSERT INTO GBAdresse (ID, Nachname) VALUES (7, 'b');"),
            u"7");
  EXPECT_EQ(TGeobuero::EinfuegenMitID(*gb.ADOConnection, u"INSERT INTO GBAdresse (Nachname) VALUES ('c')"), u"42");
  EXPECT_THROW(TGeobuero::EinfuegenMitID(*gb.ADOConnection, u"INSERT INTO GBAdresse (Unbekannt) VALUES (1);"),
               EADOError);
  EXPECT_TRUE(meldungen.list.empty());

  Sql(u"DROP TABLE GBGemarkung;");
  Sql(u"DROP TABLE GBGemarkungsGemeinde;");
  Sql(u"DROP TABLE GBKonto;");
  Sql(u"DROP TABLE GBAdresse;");
  // Each failing look-up returns its empty or false value and reports exactly one message; the
  // Gemarkung message names the key and the table.
  EXPECT_EQ(gb.GetGemarkungsID(u"5310"), u"");
  EXPECT_EQ(gb.GetGemeindeID(u"Bonn"), u"");
  EXPECT_FALSE(gb.GetGBKontoID(u"M", erg));
  ASSERT_EQ(meldungen.list.size(), 3u);
  const UString& m = meldungen.list[0].second;
  EXPECT_EQ(m.rfind(u"Fehler bei der Suche nach dem Gemarkungschl\u00FCssel \"5310\" in der Tabelle GBGemarkung.\r\n\r\n"
                    u"Die Fehlermeldung des Systems lautet:\r\n",
                    0),
            0u);
  EXPECT_EQ(meldungen.list[1].second.rfind(u"Es ist ein Fehler beim Abfragen der GemeindeID aufgetreten.", 0), 0u);
  EXPECT_EQ(meldungen.list[2].second.rfind(u"Fehler beim Lesen der Tabelle GBKonto.", 0), 0u);
  // the loaders let the error through
  EXPECT_THROW(gb.LadeGBAdressen(), EADOError);
}

// While asked to, the account look-up answers a short name from what it read before, found or
// not; a read that failed is not kept. Afterwards it reads again.
TEST_F(OfficeDb, AccountIdsKeptWhileAsked) {
  // While KontoIDsMerken(true) is on, answers come from what was read first. The changed ID, the
  // new Q row and the earlier miss are not seen, and a miss also empties erg.
  Sql(u"INSERT INTO GBKonto (ID, Kurzname) VALUES (4, 'M'), (5, 'Z');");
  UString erg;
  gb.KontoIDsMerken(true);
  EXPECT_TRUE(gb.GetGBKontoID(u"M", erg));
  EXPECT_FALSE(gb.GetGBKontoID(u"Q", erg));
  Sql(u"UPDATE GBKonto SET ID=6 WHERE ID=4;");
  Sql(u"INSERT INTO GBKonto (ID, Kurzname) VALUES (7, 'Q');");
  EXPECT_TRUE(gb.GetGBKontoID(u" M ", erg));
  EXPECT_EQ(erg, u"4");
  EXPECT_FALSE(gb.GetGBKontoID(u"Q", erg));
  EXPECT_EQ(erg, u"");

  Sql(u"ALTER TABLE GBKonto RENAME TO GBKontoWeg;");
  // The failed read is reported once and is not kept, so after the rename back Z is read and
  // found.
  EXPECT_FALSE(gb.GetGBKontoID(u"Z", erg));
  Sql(u"ALTER TABLE GBKontoWeg RENAME TO GBKonto;");
  EXPECT_TRUE(gb.GetGBKontoID(u"Z", erg));
  EXPECT_EQ(erg, u"5");
  ASSERT_EQ(meldungen.list.size(), 1u);
  EXPECT_EQ(meldungen.list[0].second.rfind(u"Fehler beim Lesen der Tabelle GBKonto.", 0), 0u);

  // Once keeping is switched off, each look-up reads again and sees ID 6 and the new Q.
  gb.KontoIDsMerken(false);
  EXPECT_TRUE(gb.GetGBKontoID(u"M", erg));
  EXPECT_EQ(erg, u"6");
  EXPECT_TRUE(gb.GetGBKontoID(u"Q", erg));
  EXPECT_EQ(erg, u"7");
}

// ---- Connect ----------------------------------------------------------------------------------


TEST_F(ConnectTest, SecondLoginSucceeds) {
  const fs::path udl = Udl("a.udl", "SQLOLEDB.1");
  // erfolg names the attempt the test lets succeed: 2 here gives two logged attempts, 0 gives none
  // that succeeds.
  erfolg = 2;
  ASSERT_TRUE(gb.Connect(U(udl)));
  ASSERT_EQ(log.size(), 2u);
  // no server administrator login: the application logins, then the UDL's own credentials
  for (const auto& versuch : log) EXPECT_EQ(versuch.find(u"User Id=sa;"), UString::npos);
  // The first attempt uses an application login together with the catalog and server from the UDL.
  EXPECT_EQ(log[0], u"Provider=SQLOLEDB.1;Persist Security Info=False;User Id=TERAX_2GEOb\u00FCro;"
                    u"Password=5b1f03c2-7e4a-9d16-a0c8-3f27e9b45d61;Initial Catalog=GEOBUERO;"
                    u"Data Source=SRV\\SQLEXPRESS;");
  EXPECT_TRUE(meldungen.list.empty());
  EXPECT_EQ(gb.DBTyp, dbtMSSQL);
  gb.LadeGBAdressen();  // the connection is usable
  EXPECT_TRUE(gb.obListGBAdresse->empty());

  // an 8-bit UDL file gives the same attempt
  TGeobuero gb2;
  std::vector<UString> log2;
  // The connection factory is replaced, so gb2's attempts are logged in log2 and its first attempt
  // succeeds.
  gb2.OnVerbindungErzeugen = [&]() { return std::make_unique<TTestConnection>(&log2, 1, U(db)); };
  // The UDL is written with 8-bit encoding; the first attempt is identical to the one built from
  // the UTF-16 file.
  ASSERT_TRUE(gb2.Connect(U(Udl("b.udl", "SQLOLEDB.1", false))));
  ASSERT_EQ(log2.size(), 1u);
  EXPECT_EQ(log2[0], log[0]);
}

TEST_F(ConnectTest, AllAttemptsFail) {
  const fs::path udl = Udl("a.udl", "SQLNCLI11.1");
  erfolg = 0;
  EXPECT_FALSE(gb.Connect(U(udl)));
  // All three attempts fail: two application logins, then the UDL file itself through "File
  // Name=". Only one gbmVerbindung message follows, naming the catalog and server and ending with
  // the driver's text.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_NE(log[1].find(u";User Id=GEOb\u00FCro;Password=C84A19F0-3D6B-47E2-9A05-B2E71F6C8D34;"), UString::npos);
  EXPECT_EQ(log[2], u"File Name=" + U(udl));
  ASSERT_EQ(meldungen.list.size(), 1u);
  EXPECT_EQ(meldungen.list[0].first, gbmVerbindung);
  const UString& m = meldungen.list[0].second;
  EXPECT_EQ(m.rfind(u"Die Verbindung zur GEOb\u00FCro-Datenbank \"GEOBUERO\" auf dem Server \"SRV\\SQLEXPRESS\" "
                    u"konnte nicht hergestellt werden.\r\n\r\n",
                    0),
            0u);
  const UString ende = u"\r\n\r\nDie Fehlermeldung des Systems lautet:\r\nLogin failed for user.";
  EXPECT_EQ(m.substr(m.size() - ende.size()), ende);
  EXPECT_NE(gb.ADOConnection, nullptr);
}

// A non-SQL Server provider, an empty file, a file without a catalog and a missing file all give
// false without any attempt or message. The Jet provider still sets DBTyp to dbtADO.
TEST_F(ConnectTest, UnusableUdlFilesFailSilently) {
  EXPECT_FALSE(gb.Connect(U(Udl("a.udl", "Microsoft.Jet.OLEDB.4.0"))));
  EXPECT_EQ(gb.DBTyp, dbtADO);
  WriteBytes(dir / "leer.udl", "");
  WriteBytes(dir / "ohne.udl", "Provider=SQLOLEDB.1;Data Source=x\r\n");  // no catalog
  EXPECT_FALSE(gb.Connect(U(dir / "leer.udl")));
  EXPECT_FALSE(gb.Connect(U(dir / "ohne.udl")));
  EXPECT_FALSE(gb.Connect(U(dir / "fehlt.udl")));
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(meldungen.list.empty());
}

TEST_F(ConnectTest, DatabaseFoundThroughRegistrySettings) {
  // no settings at all
  EXPECT_FALSE(gb.Connect(u""));
  ASSERT_EQ(meldungen.list.size(), 1u);
  EXPECT_EQ(meldungen.list[0].second.rfind(u"Kein GEOb\u00FCro SQL Registryeintrag vorhanden.\r\n\r\n", 0), 0u);

  // a folder without UDL files
  fs::create_directories(dir / "gb");
  const std::string path = (dir / "gb").string() + "/";
  Registry("[Software\\HHK Datentechnik\\GEOb\xC3\xBCro SQL]\nPath=" + path + "\nCurrentVersion=5\n");
  // A folder with no UDL files gives its own message.
  EXPECT_FALSE(gb.Connect(u""));
  ASSERT_EQ(meldungen.list.size(), 2u);
  EXPECT_EQ(meldungen.list[1].second, u"Keine GEOb\u00FCro SQL Datenbank gefunden.");

  // two files, the "udl" value naming one of them: two sorted choices
  fs::path b = dir / "gb" / "B.UDL";
  fs::path a = dir / "gb" / "a.udl";
  WriteBytes(b, Utf16LeWithBom("Provider=SQLOLEDB.1;Initial Catalog=B;Data Source=s\r\n"));
  WriteBytes(a, Utf16LeWithBom("Provider=SQLOLEDB.1;Initial Catalog=A;Data Source=s\r\n"));
  fs::create_directories(dir / "gb" / "ordner.udl");
  // The section and value names are matched regardless of case. The folder named ordner.udl is not
  // offered, and the two files are offered sorted, a.udl before B.UDL.
  Registry("[software\\hhk datentechnik\\geob\xC3\xBCro sql]\r\npath=" + path + "\r\nudl=" + b.string() + "\r\n");
  std::vector<UString> angeboten;
  gb.OnDatenbankWaehlen = [&](const TStringList& l) {
    for (int i = 0; i < l.Count(); ++i) angeboten.push_back(l[i]);
    return UString();
  };
  // Returning an empty choice cancels the connect without a message.
  EXPECT_FALSE(gb.Connect(u""));
  EXPECT_EQ(meldungen.list.size(), 2u);  // cancelling the choice is silent
  ASSERT_EQ(angeboten.size(), 2u);
  EXPECT_EQ(angeboten[0], U(a));
  EXPECT_EQ(angeboten[1], U(b));

  gb.OnDatenbankWaehlen = [&](const TStringList& l) { return l[1]; };
  ASSERT_TRUE(gb.Connect(u""));
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find(u"Initial Catalog=B;"), UString::npos);

  // the folder written without delimiter, the "udl" value naming its only file: one choice
  const fs::path c = Udl("c.udl", "SQLOLEDB.1");
  // With the folder written without a trailing separator and holding only c.udl, the connect uses
  // it directly and asks nothing.
  Registry("[Software\\HHK Datentechnik\\GEOb\xC3\xBCro SQL]\nPath=" + dir.string() + "\nudl=" + c.string() + "\n");
  gb.OnDatenbankWaehlen = [&](const TStringList& l) {
    ADD_FAILURE() << "no choice expected";
    return UString();
  };
  log.clear();
  ASSERT_TRUE(gb.Connect(u""));
  EXPECT_EQ(log.size(), 1u);
}


namespace {

// The cache loaders as the window runs them at its start and for a job.
struct TLader {
  const char* name;
  std::function<void(TGeobuero&)> laden;
};
const TLader kLader[] = {
    {"jobs", [](TGeobuero& gb) { gb.LadeAuftraege(); }},
    {"word index", [](TGeobuero& gb) { gb.LadeWortIndexEinstellungen(); }},
    {"address types", [](TGeobuero& gb) { gb.LadeAdresstypen(); }},
    {"parcel types", [](TGeobuero& gb) { gb.LadeFlurstuecksinfotypen(); }},
    {"addresses", [](TGeobuero& gb) { gb.LadeGBAdressen(); }},
    {"assignments", [](TGeobuero& gb) { gb.LadeGBAuftragAdressen(1); }},
};

// The loader's read of the table that fails, and the column the office's schema lacks there.
struct TLesefall {
  std::size_t lader;
  const char16_t* tabelle;
  const char16_t* spalte;
};
// GBTitel is read by the address loader (index 4), so in the damaged case its failure is told
// under GBAdresse.
const TLesefall kLesefaelle[] = {
    {0, u"GBAuftrag", u"Betreff"},
    {0, u"GBAuftragsliste", u"Name"},
    {1, u"GBParameter", u"Wert"},
    {2, u"GBAdresstyp", u"Sortierung"},
    {3, u"GBFlurst\u00FCcksinfo", u"Kurzname"},
    {4, u"GBAdresse", u"GebDatum"},
    {4, u"GBTitel", u"Name"},
    {5, u"GBAuftragAdresse", u"Bemerkung"},
};

}  // namespace

// A read of a table the office's schema lacks a column of, or of one with a damaged page, raises
// one failure that names the table, the column, the database file and what to do.
TEST_F(OfficeDb, FailedReadsNameTheTableTheColumnAndTheDatabase) {
  Sql(u"INSERT INTO GBAuftrag (ID, Nummer) VALUES (1, 'A');");
  Sql(u"INSERT INTO GBAuftragsliste (ID, Name) VALUES (1, 'L');");
  Sql(u"INSERT INTO GBAuftragAuftragsliste ([#Auftrag], [#Auftragsliste]) VALUES (1, 1);");
  Sql(u"INSERT INTO GBParameter (Name, Wert) VALUES ('gbeinstellungen', '<x/>');");
  Sql(u"INSERT INTO GBAdresstyp (ID, Kurzname, Name, Sortierung) VALUES (5, 'EI', 'Eigent\u00FCmer', 1);");
  Sql(u"INSERT INTO GBFlurst\u00FCcksinfo (ID, Kurzname, Name) VALUES (1, 'AF', 'alt');");
  Sql(u"INSERT INTO GBAdresse (ID, Nachname) VALUES (7, 'Sieben');");
  Sql(u"INSERT INTO GBAuftragAdresse ([#Adresse], [#Auftrag], [#Adresstyp]) VALUES (7, 1, 5);");
  // A row in every table makes each loader read something; the bytes are kept so every case starts
  // from this same file.
  for (const TLader& l : kLader) l.laden(gb);  // all of them read
  gb.ADOConnection->Close();
  const std::string ganz = Bytes(db);
  for (const bool oBeschaedigt : {false, true})
    for (const TLesefall& f : kLesefaelle) {
      SCOPED_TRACE(std::string(kLader[f.lader].name) + " " + UStringToUtf8(f.tabelle) +
                   (oBeschaedigt ? " damaged" : " without column"));
      WriteBytes(db, ganz);
      TGeobuero g;
      g.ADOConnection = std::make_unique<TADOConnection>();
      g.ADOConnection->SetConnectionString(u"Provider=SQLite3;Data Source=" + U(db) + u";");
      g.ADOConnection->SetConnected(true);
      // Damage is imitated by throwing SQLite's malformed-image text for any statement naming the
      // table; GBTitel is also caught in its upper-case spelling.
      if (oBeschaedigt)
        g.ADOConnection->OnWillExecute = [&f](const UString& sql) {
          // a page of the table that the database cannot read
          if (sql.find(u"FROM " + UString(f.tabelle)) != UString::npos ||
              sql.find(u"JOIN " + UString(f.tabelle)) != UString::npos ||
              (UString(f.tabelle) == u"GBTitel" && sql.find(u"GBTITEL") != UString::npos))
            throw EADOError(u"database disk image is malformed (11)");
        };
      else
        g.ADOConnection->Execute(u"ALTER TABLE " + UString(f.tabelle) + u" DROP COLUMN " + f.spalte + u";");
      try {
        kLader[f.lader].laden(g);
        ADD_FAILURE() << "read without failure";
      } catch (const EGeobueroLesefehler& e) {
        const UString& m = e.Message();
        // The failure carries the table and column (the column empty when damaged), the database
        // file, the reason, and advice: a backup for damage, an update for a missing column.
        EXPECT_EQ(e.Tabelle, oBeschaedigt && UString(f.tabelle) == u"GBTitel" ? u"GBAdresse" : f.tabelle);
        EXPECT_EQ(e.Spalte, oBeschaedigt ? u"" : f.spalte);
        EXPECT_EQ(m.rfind(u"Die Tabelle " + e.Tabelle + u" der GEOb\u00FCro-Datenbank konnte nicht gelesen werden: ", 0),
                  0u)
            << UStringToUtf8(m);
        EXPECT_NE(m.find(u"Datenbank: die Datei \"" + U(db) + u"\""), UString::npos) << UStringToUtf8(m);
        EXPECT_NE(m.find(oBeschaedigt ? u"Die Datenbank ist besch\u00E4digt.\r\n"
                                      : u"Ihr fehlt die Spalte " + UString(f.spalte) + u".\r\n"),
                  UString::npos)
            << UStringToUtf8(m);
        EXPECT_NE(m.find(oBeschaedigt ? u"Sicherung" : u"auf den aktuellen Stand"), UString::npos) << UStringToUtf8(m);
      }
      g.ADOConnection->Close();
    }
  // a column the schema lacks is told also while the table has no row
  WriteBytes(db, ganz);
  TGeobuero g;
  g.ADOConnection = std::make_unique<TADOConnection>();
  g.ADOConnection->SetConnectionString(u"Provider=SQLite3;Data Source=" + U(db) + u";");
  g.ADOConnection->SetConnected(true);
  for (const char16_t* sql : {u"DELETE FROM GBAdresse;", u"DELETE FROM GBAuftragAdresse;",
                              u"ALTER TABLE GBAdresse DROP COLUMN GebDatum;",
                              u"ALTER TABLE GBAuftragAdresse DROP COLUMN Bemerkung;"})
    g.ADOConnection->Execute(sql);
  for (const auto& [lader, spalte] : {std::pair{4, u"GebDatum"}, {5, u"Bemerkung"}}) {
    try {
      kLader[lader].laden(g);
      ADD_FAILURE() << kLader[lader].name << " read without failure";
    } catch (const EGeobueroLesefehler& e) {
      EXPECT_EQ(e.Spalte, spalte);
    }
  }
}
