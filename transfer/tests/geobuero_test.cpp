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
#include "transfer/eigentuemerimport.h"
#include "transfer/tests/officedb.h"

namespace fs = std::filesystem;

namespace {

void WriteBytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string Utf16LeWithBom(const std::string& utf8) {
  std::string out = "\xFF\xFE";
  for (char16_t c : Utf8ToUString(utf8)) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}


struct TMeldungen {
  std::vector<std::pair<TGeobueroMeldung, UString>> list;
  void Attach(TGeobuero& gb) {
    gb.OnMeldung = [this](TGeobueroMeldung art, const UString& text) { list.emplace_back(art, text); };
  }
};

class OfficeDb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (SqliteDriver().empty()) GTEST_SKIP() << "SQLite3 ODBC driver not installed";
    dir = NewTestFolder("qvtgeobuero_");
    db = dir / "office.sqlite";
    CreateOfficeDatabase(db);
    gb.ADOConnection = std::make_unique<TADOConnection>();
    gb.ADOConnection->SetConnectionString(u"Provider=SQLite3;Data Source=" + U(db) + u";");
    gb.ADOConnection->SetConnected(true);
    meldungen.Attach(gb);
  }
  void TearDown() override {
    if (gb.ADOConnection) gb.ADOConnection->Close();
    if (!dir.empty()) fs::remove_all(dir);
  }
  void Sql(const UString& s) { gb.ADOConnection->Execute(s); }

  fs::path dir, db;
  TGeobuero gb;
  TMeldungen meldungen;
};

}  // namespace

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
  EXPECT_EQ(TGeobuero::SQLStringValue(u"ab\U0001F600c", 3, true), u"'ab'");
  EXPECT_EQ(TGeobuero::SQLStringValue(u"ab\U0001F600c", 4, true), u"'ab\U0001F600'");
  for (const UString id : {u"12", u"-1", u"0"}) EXPECT_TRUE(TGeobuero::IstGanzzahl(id)) << UStringToUtf8(id);
  for (const UString id : {u"", u"-", u"1 OR 1=1", u"1;", u"1.5", u" 1", u"1234567890123456789"})
    EXPECT_FALSE(TGeobuero::IstGanzzahl(id)) << UStringToUtf8(id);

  TGeobuero gb;
  EXPECT_EQ(gb.SQLDateTimeValue(u"07.03.1961"), u"'19610307'");
  EXPECT_EQ(gb.SQLDateTimeValue(u"29.02.2024"), u"'20240229'");
  // only real days: no letters, no 31 February, no 29 February outside leap years
  for (const UString s : {u"7.3.1961", u"1961-03-07", u"", u"07.03.19610", u"xx.yy.abcd", u"31.02.1990",
                          u"29.02.1900", u"00.01.2000", u"01.13.2000", u"1'.01.2000"})
    EXPECT_EQ(gb.SQLDateTimeValue(s), u"NULL") << UStringToUtf8(s);
  gb.DBTyp = dbtADO;
  EXPECT_EQ(gb.SQLDateTimeValue(u"07.03.1961"), u"'1961-03-07'");
}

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
  EXPECT_EQ(j.Auftrag(), u"2024-17+A        Am Hang");  // padded to 16, then " " + Lage
  TGBAuftrag k;
  k.Nummer = u"12";
  EXPECT_EQ(k.Auftrag(), u"12");
  k.Nummer = u"12345678901234567890";
  k.Betreff = u"B";
  EXPECT_EQ(k.Auftrag(), u"12345678901234567890 B");
}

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
  EXPECT_EQ(a->PAnrede, u"Frau");
  EXPECT_EQ(a->Titel, u"Dr.");
  EXPECT_EQ(a->Nachname, u"M\u00FCller");
  EXPECT_EQ(a->GebDatum, u"07.03.1961");
  EXPECT_EQ(a->Ort, u"Bonn");
  EXPECT_EQ(gb.GetGBAdresse(u"2")->PAnrede, u"Firma");
  EXPECT_EQ(gb.GetGBAdresse(u"2")->Titel, u"");
  EXPECT_EQ(gb.GetGBAdresse(u"3")->PAnrede, u"Eheleute");
  EXPECT_EQ(gb.GetGBAdresse(u"3")->GebDatum, u"");
  EXPECT_EQ(gb.GetGBAdresse(u"01"), nullptr);

  gb.LadeGBAdressen();
  EXPECT_EQ(gb.obListGBAdresse->size(), 3u);
  Sql(u"UPDATE GBAdresse SET Nachname='Neu' WHERE ID=1;");
  Sql(u"INSERT INTO GBAdresse (ID, Nachname, [#PAnrede]) VALUES (9, 'Neun', 1);");
  Sql(u"INSERT INTO GBAdresse (ID, Nachname, [#PAnrede]) VALUES (4, 'Vier', 0);");
  gb.LadeGBAdressen();
  ASSERT_EQ(gb.obListGBAdresse->size(), 5u);
  // in id order, so that the next reload starts behind the greatest id
  EXPECT_EQ((*gb.obListGBAdresse)[3]->ID, u"4");
  Sql(u"INSERT INTO GBAdresse (ID, Nachname) VALUES (6, 'Sechs');");  // below the greatest: not taken again
  Sql(u"INSERT INTO GBAdresse (ID, Nachname) VALUES (10, 'Zehn');");
  gb.LadeGBAdressen();
  ASSERT_EQ(gb.obListGBAdresse->size(), 6u);
  EXPECT_EQ(gb.obListGBAdresse->back()->ID, u"10");
  EXPECT_EQ(gb.GetGBAdresse(u"4")->PAnrede, u"Herr");
  EXPECT_EQ(gb.GetGBAdresse(u"1")->Nachname, u"M\u00FCller");  // changed rows are not refreshed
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
  ASSERT_TRUE(gb.LadeAdresse(u"5", st, hn, plz, ort, pfplz, pf));
  EXPECT_EQ(st + u"|" + hn + u"|" + plz + u"|" + ort + u"|" + pfplz + u"|" + pf, u"Weg|3a|53111|Bonn|53001|1234");
  EXPECT_FALSE(gb.LadeAdresse(u"99", st, hn, plz, ort, pfplz, pf));

  UString an, fi, ti, vn, nn, gn, ab, gd, an2, ti2, vn2, nn2;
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
  ASSERT_TRUE(gb.LadeKontaktdaten(u"5", &tel, &handy, &fax, &mail, &web));
  EXPECT_EQ(tel.GetCommaText(), u"\"0228 1\",\"0228 2\"");
  EXPECT_EQ(handy.GetCommaText(), u"0171");
  EXPECT_EQ(fax.GetCommaText(), u"fax");
  EXPECT_EQ(mail.GetCommaText(), u"a@b.de");
  EXPECT_EQ(web.GetCommaText(), u"w.de");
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
  ASSERT_TRUE(gb.LadeAuftraege());
  ASSERT_EQ(gb.obGBAuftraege.size(), 2u);
  EXPECT_EQ(gb.obGBAuftraege[0]->AuftragsID, 2);  // ordered by Nummer
  EXPECT_EQ(gb.obGBAuftraege[0]->Auftrag(), u"2024-01+B");
  const TGBAuftrag& j = *gb.obGBAuftraege[1];
  EXPECT_EQ(j.Nummer, u"2024-02");
  EXPECT_EQ(j.Lage, u"Am Hang");
  EXPECT_EQ(j.Rechtswert, u"2512345.5");
  EXPECT_EQ(j.Hochwert, u"5612345.25");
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
  gb.LadeGBAuftragAdressen(1);
  ASSERT_EQ(gb.obGBAuftragAdresseList.size(), 3u);
  EXPECT_EQ(gb.obGBAuftragAdresseList[0]->GMLID, u"DENW1234");
  EXPECT_EQ(gb.obGBAuftragAdresseList[0]->Bemerkung, u"b");
  EXPECT_EQ(gb.GetAdresstypen(u"7", u"1"), u"3|5");
  EXPECT_EQ(gb.GetAdresstypen(u"8", u"1"), u"4");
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
  EXPECT_FALSE(gb.FeldPruefung(u"GBAuftragAdresse", u"GMLID"));
  EXPECT_TRUE(gb.FeldPruefung(u"GBAuftragAdresse", u"Bemerkung"));
  EXPECT_FALSE(gb.FeldPruefung(u"Fehlt", u"ID"));
  EXPECT_TRUE(meldungen.list.empty());
}

TEST_F(OfficeDb, TypesAndWordIndexSettings) {
  Sql(u"INSERT INTO GBAdresstyp (ID, Kurzname, Name, Sortierung) VALUES (1, 'EIG', 'Eigent\u00FCmer', 2), "
      u"(2, 'ANT', 'Antragsteller', 1), (3, 'ALT', 'Alt', 0), (4, 'NB', 'Nachbar', 2);");
  Sql(u"INSERT INTO GBFlurst\u00FCcksinfo (ID, Kurzname, Name) VALUES (1, 'T', 'Teilung');");
  gb.LadeAdresstypen();
  ASSERT_EQ(gb.Adresstypen.size(), 3u);
  EXPECT_EQ(gb.Adresstypen[0].Kurzname, u"ANT");
  EXPECT_EQ(gb.Adresstypen[1].Name, u"Eigent\u00FCmer");
  EXPECT_EQ(gb.Adresstypen[2].ID, 4);
  EXPECT_EQ(gb.GetAdresstypID(u"NB"), u"4");
  EXPECT_EQ(gb.GetAdresstypID(u"nb"), u"");
  EXPECT_EQ(gb.GetAdresstypKurzname(u"1"), u"EIG");
  EXPECT_EQ(gb.GetAdresstypKurzname(u"3"), u"");
  gb.LadeFlurstuecksinfotypen();
  ASSERT_EQ(gb.Flurstuecksinfotypen.size(), 1u);
  EXPECT_EQ(gb.Flurstuecksinfotypen[0].Name, u"Teilung");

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
  EXPECT_FALSE(gb.GetTitel(nullptr));
  EXPECT_TRUE(gb.GetTitel(&titel));
  EXPECT_EQ(titel.GetCommaText(), u"Dr.,O'Dr");

  Sql(u"INSERT INTO GBGemarkungsGemeinde (ID, Name) VALUES (3, 'Sankt Augustin'), (4, 'O''Hara');");
  Sql(u"INSERT INTO GBGemarkung (ID, Name, [#GemarkungsGemeinde], Schl\u00FCssel) VALUES (8, 'Menden', 3, '5310'), "
      u"(9, 'X', 3, '53a1');");
  EXPECT_EQ(gb.GetGemarkungsID(u"5310"), u"8");
  EXPECT_EQ(gb.GetGemarkungsID(u"53a1"), u"9");
  EXPECT_EQ(gb.GetGemarkungsID(u"1111"), u"");
  EXPECT_EQ(gb.GetGemarkungsID(u"1' OR '1'='1"), u"");  // a key is always a quoted text
  EXPECT_EQ(gb.GetGemeindeID(u"O'Hara"), u"4");
  EXPECT_EQ(gb.GetGemeindeID(u"Bonn"), u"");
  // the id of a new row is the one of this insert, not the greatest one
  Sql(u"INSERT INTO GBAdresse (ID, Nachname) VALUES (41, 'a');");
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
  EXPECT_FALSE(gb.GetGBKontoID(u"Z", erg));
  Sql(u"ALTER TABLE GBKontoWeg RENAME TO GBKonto;");
  EXPECT_TRUE(gb.GetGBKontoID(u"Z", erg));
  EXPECT_EQ(erg, u"5");
  ASSERT_EQ(meldungen.list.size(), 1u);
  EXPECT_EQ(meldungen.list[0].second.rfind(u"Fehler beim Lesen der Tabelle GBKonto.", 0), 0u);

  gb.KontoIDsMerken(false);
  EXPECT_TRUE(gb.GetGBKontoID(u"M", erg));
  EXPECT_EQ(erg, u"6");
  EXPECT_TRUE(gb.GetGBKontoID(u"Q", erg));
  EXPECT_EQ(erg, u"7");
}

// ---- Connect ----------------------------------------------------------------------------------

namespace {

// Records every connection string tried; the attempt number `erfolg` (1-based) opens the
// test database, the others fail as a refused login does.
class TTestConnection : public TADOConnection {
 public:
  TTestConnection(std::vector<UString>* _log, int _erfolg, UString _db) : log(_log), erfolg(_erfolg), db(std::move(_db)) {}
  void Open() override {
    log->push_back(GetConnectionString());
    if (static_cast<int>(log->size()) != erfolg) throw EADOError(u"Login failed for user.");
    OpenODBC(u"Driver=" + SqliteDriver() + u";Database=" + db + u";");
  }

 private:
  std::vector<UString>* log;
  int erfolg;
  UString db;
};

class ConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (SqliteDriver().empty()) GTEST_SKIP() << "SQLite3 ODBC driver not installed";
    dir = NewTestFolder("qvtgeobuero_");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old != nullptr) oldConfig = old;
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    db = dir / "office.sqlite";
    CreateOfficeDatabase(db);
    meldungen.Attach(gb);
    gb.OnVerbindungErzeugen = [this]() { return std::make_unique<TTestConnection>(&log, erfolg, U(db)); };
  }
  void TearDown() override {
    if (oldConfig.empty())
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    gb.ADOConnection.reset();
    if (!dir.empty()) fs::remove_all(dir);
  }
  void Registry(const std::string& body) {
    fs::create_directories(dir / "config" / "GEObuero");
    WriteBytes(dir / "config" / "GEObuero" / "registry.ini", body);
  }
  fs::path Udl(const std::string& name, const std::string& provider, bool utf16 = true) {
    const std::string text = "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\nProvider=" + provider +
                             ";Integrated Security=SSPI;Persist Security Info=False;Initial Catalog=GEOBUERO;"
                             "Data Source=SRV\\SQLEXPRESS\r\n";
    const fs::path p = dir / name;
    WriteBytes(p, utf16 ? Utf16LeWithBom(text) : text);
    return p;
  }

  fs::path dir, db;
  std::string oldConfig;
  TGeobuero gb;
  TMeldungen meldungen;
  std::vector<UString> log;
  int erfolg = 1;
};

}  // namespace

TEST_F(ConnectTest, SecondLoginSucceeds) {
  const fs::path udl = Udl("a.udl", "SQLOLEDB.1");
  erfolg = 2;
  ASSERT_TRUE(gb.Connect(U(udl)));
  ASSERT_EQ(log.size(), 2u);
  // no server administrator login: the application logins, then the UDL's own credentials
  for (const auto& versuch : log) EXPECT_EQ(versuch.find(u"User Id=sa;"), UString::npos);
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
  gb2.OnVerbindungErzeugen = [&]() { return std::make_unique<TTestConnection>(&log2, 1, U(db)); };
  ASSERT_TRUE(gb2.Connect(U(Udl("b.udl", "SQLOLEDB.1", false))));
  ASSERT_EQ(log2.size(), 1u);
  EXPECT_EQ(log2[0], log[0]);
}

TEST_F(ConnectTest, AllAttemptsFail) {
  const fs::path udl = Udl("a.udl", "SQLNCLI11.1");
  erfolg = 0;
  EXPECT_FALSE(gb.Connect(U(udl)));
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
  EXPECT_FALSE(gb.Connect(u""));
  ASSERT_EQ(meldungen.list.size(), 2u);
  EXPECT_EQ(meldungen.list[1].second, u"Keine GEOb\u00FCro SQL Datenbank gefunden.");

  // two files, the "udl" value naming one of them: two sorted choices
  fs::path b = dir / "gb" / "B.UDL";
  fs::path a = dir / "gb" / "a.udl";
  WriteBytes(b, Utf16LeWithBom("Provider=SQLOLEDB.1;Initial Catalog=B;Data Source=s\r\n"));
  WriteBytes(a, Utf16LeWithBom("Provider=SQLOLEDB.1;Initial Catalog=A;Data Source=s\r\n"));
  fs::create_directories(dir / "gb" / "ordner.udl");
  Registry("[software\\hhk datentechnik\\geob\xC3\xBCro sql]\r\npath=" + path + "\r\nudl=" + b.string() + "\r\n");
  std::vector<UString> angeboten;
  gb.OnDatenbankWaehlen = [&](const TStringList& l) {
    for (int i = 0; i < l.Count(); ++i) angeboten.push_back(l[i]);
    return UString();
  };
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
  Registry("[Software\\HHK Datentechnik\\GEOb\xC3\xBCro SQL]\nPath=" + dir.string() + "\nudl=" + c.string() + "\n");
  gb.OnDatenbankWaehlen = [&](const TStringList& l) {
    ADD_FAILURE() << "no choice expected";
    return UString();
  };
  log.clear();
  ASSERT_TRUE(gb.Connect(u""));
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(ConnectTest, EmbeddedDatabaseWhenNoUdlNamesOne) {
  const fs::path datei = dir / "daten" / "Eignerbruecke" / "GEObuero.sqlite";
  gb.sEingebetteteDatenbank = U(datei);
  ASSERT_TRUE(gb.Connect(u""));  // no settings of the product at all
  EXPECT_TRUE(gb.oEingebettet);
  EXPECT_TRUE(gb.oEingebettetNeu);
  EXPECT_TRUE(fs::exists(datei));
  EXPECT_TRUE(meldungen.list.empty());
  EXPECT_TRUE(log.empty());  // the test connection of the product's databases is not used
  ASSERT_TRUE(gb.LadeAuftraege());
  ASSERT_EQ(gb.obGBAuftraege.size(), 1u);  // the example job
  // the catalogue entries the program looks up by short name or by name
  gb.LadeAdresstypen();
  EXPECT_EQ(gb.GetAdresstypKurzname(u"5"), u"EI");  // the default type of the options
  EXPECT_NE(gb.GetAdresstypID(u"EB"), u"");
  EXPECT_NE(gb.GetAdresstypID(u"EI"), u"");
  gb.LadeFlurstuecksinfotypen();
  for (const char* name : {"altes Flurst\xC3\xBC" "ck", "neues Flurst\xC3\xBC" "ck", "betroffenes Flurst\xC3\xBC" "ck"})
    EXPECT_GT(GetFlurstuecksinfotypID(&gb, Utf8ToUString(name)), 0) << name;
  gb.LadeGBAdressen();
  EXPECT_TRUE(gb.obListGBAdresse->empty());
  gb.ADOConnection->Execute(u"INSERT INTO GBAdresse (Nachname) VALUES ('Bleibt');");

  // the second start opens the same file without a second example job
  TGeobuero gb2;
  gb2.sEingebetteteDatenbank = U(datei);
  fs::create_directories(dir / "gb");
  Registry("[Software\\HHK Datentechnik\\GEOb\xC3\xBCro SQL]\nPath=" + (dir / "gb").string() + "/\n");
  ASSERT_TRUE(gb2.Connect(u""));  // a folder without UDL files
  EXPECT_TRUE(gb2.oEingebettet);
  EXPECT_FALSE(gb2.oEingebettetNeu);
  ASSERT_TRUE(gb2.LadeAuftraege());
  EXPECT_EQ(gb2.obGBAuftraege.size(), 1u);
  gb2.LadeGBAdressen();
  EXPECT_EQ(gb2.obListGBAdresse->size(), 1u);

  // a UDL file names a database: that one is taken
  const fs::path udl = Udl("gb/x.udl", "SQLOLEDB.1");
  TGeobuero gb3;
  gb3.sEingebetteteDatenbank = U(datei);
  gb3.OnVerbindungErzeugen = [this]() { return std::make_unique<TTestConnection>(&log, 1, U(db)); };
  ASSERT_TRUE(gb3.Connect(u""));
  EXPECT_FALSE(gb3.oEingebettet);
  EXPECT_EQ(log.size(), 1u);

  // a file that cannot be made is reported
  TGeobuero gb4;
  TMeldungen m4;
  m4.Attach(gb4);
  WriteBytes(dir / "blockiert", "x");
  bool oNeu = false;
  EXPECT_FALSE(gb4.ConnectEingebettet(U(dir / "blockiert" / "db.sqlite"), oNeu));
  ASSERT_EQ(m4.list.size(), 1u);
  EXPECT_EQ(m4.list[0].second.rfind(u"Die eingebettete B\u00FCrodatenbank \"", 0), 0u);
}

// Each statement on the embedded database commits on its own into the write-ahead log, which
// is not flushed to the disk per statement; a write killed half-way keeps every statement
// it finished.
TEST_F(ConnectTest, EmbeddedDatabaseKeepsEveryFinishedStatementOfAKilledWrite) {
  const fs::path datei = dir / "eingebettet.sqlite";
  bool oNeu = false;
  {
    TGeobuero einrichten;
    ASSERT_TRUE(einrichten.ConnectEingebettet(U(datei), oNeu));
    EXPECT_TRUE(oNeu);
    TADOQuery q(einrichten.ADOConnection.get());
    for (const auto& [pragma, erwartet] : {std::pair{u"PRAGMA journal_mode;", u"wal"},
                                           {u"PRAGMA synchronous;", u"1"},
                                           {u"PRAGMA page_size;", u"2048"}}) {
      q.SQL = pragma;
      q.Open();
      ASSERT_FALSE(q.Eof());
      EXPECT_EQ(q.Fields(0).AsString(), erwartet) << UStringToUtf8(pragma);
    }
    // a database made before the indexes were added gets them when it is opened
    einrichten.ADOConnection->Execute(u"DROP INDEX GBAdresseWortIndex_Adresse;");
  }
  const pid_t kind = fork();
  ASSERT_GE(kind, 0);
  if (kind == 0) {
    TGeobuero schreiben;
    bool neu = false;
    if (!schreiben.ConnectEingebettet(U(datei), neu)) _exit(3);
    for (int i = 1; i <= 40; ++i)
      schreiben.ADOConnection->Execute(u"INSERT INTO GBAdresse (Nachname) VALUES ('N" + IntToStr(i) + u"');");
    kill(getpid(), SIGKILL);  // no close, no checkpoint
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(kind, &status, 0), kind);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  TGeobuero lesen;
  ASSERT_TRUE(lesen.ConnectEingebettet(U(datei), oNeu));
  EXPECT_FALSE(oNeu);
  TADOQuery q(lesen.ADOConnection.get());
  q.SQL = u"SELECT COUNT(*) FROM GBAdresse WHERE Nachname LIKE 'N%';";
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), u"40");
  q.SQL = u"SELECT COUNT(*) FROM sqlite_master WHERE name='GBAdresseWortIndex_Adresse';";
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), u"1");
}

namespace {

// The first column of every row of a query, joined by ",".
UString Spalte(TADOConnection& c, const UString& sql) {
  TADOQuery q(&c);
  q.SQL = sql;
  q.Open();
  UString s;
  for (; !q.Eof(); q.Next()) s += (s.empty() ? u"" : u",") + q.Fields(0).AsString();
  return s;
}

const UString kSchema = u"SELECT name FROM sqlite_master WHERE name LIKE 'GB%' ORDER BY name;";

// The tables and indexes of the office database file.
UString Schema(const fs::path& datei) {
  TADOConnection c;
  c.SetConnectionString(SqliteConnectionString(datei));
  c.SetConnected(true);
  return Spalte(c, kSchema);
}

// The embedded database on gb is whole and takes writes: every table and index of the office
// schema, the address types and the job, in the write-ahead log's mode.
void ExpectWhole(TGeobuero& gb, const UString& sSchema) {
  TADOConnection& e = *gb.ADOConnection;
  EXPECT_EQ(Spalte(e, kSchema), sSchema);
  EXPECT_EQ(Spalte(e, u"PRAGMA integrity_check;"), u"ok");
  EXPECT_EQ(Spalte(e, u"PRAGMA journal_mode;"), u"wal");
  gb.LadeAdresstypen();
  EXPECT_EQ(gb.Adresstypen.size(), 5u);
  EXPECT_EQ(gb.GetAdresstypKurzname(u"5"), u"EI");
  ASSERT_TRUE(gb.LadeAuftraege());
  EXPECT_EQ(gb.obGBAuftraege.size(), 1u);
  EXPECT_EQ(e.Execute(u"INSERT INTO GBAdresse (Nachname) VALUES ('Neu');"), 1);
}

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// A process making a new embedded database ends itself right before its n-th statement, for
// every n up to past the last: the next start makes the database anew (nothing of it was
// committed) or opens the one made.
TEST_F(ConnectTest, EmbeddedDatabaseIsWholeAfterACutAtAnyStatement) {
  int iAnweisungen = 0;
  {
    TGeobuero zaehlen;
    zaehlen.OnEingebettetVerbunden = [&](TADOConnection& c) {
      c.OnWillExecute = [&](const UString&) { ++iAnweisungen; };
    };
    bool oNeu = false;
    ASSERT_TRUE(zaehlen.ConnectEingebettet(U(dir / "gezaehlt.sqlite"), oNeu));
    ASSERT_TRUE(oNeu);
  }
  ASSERT_GT(iAnweisungen, 30);  // the tables, indexes and example rows among them
  const UString sSchema = Schema(db);
  for (int n = 1; n <= iAnweisungen + 1; ++n) {
    SCOPED_TRACE(n);
    const fs::path datei = dir / ("geschnitten" + std::to_string(n) + ".sqlite");
    const pid_t kind = fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
      TGeobuero anlegen;
      int i = 0;
      anlegen.OnEingebettetVerbunden = [&](TADOConnection& c) {
        c.OnWillExecute = [&](const UString&) {
          if (++i == n) _exit(9);
        };
      };
      bool oNeu = false;
      _exit(anlegen.ConnectEingebettet(U(datei), oNeu) && oNeu ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), n <= iAnweisungen ? 9 : 0);
    TGeobuero naechster;
    TMeldungen m;
    m.Attach(naechster);
    bool oNeu = false;
    ASSERT_TRUE(naechster.ConnectEingebettet(U(datei), oNeu))
        << (m.list.empty() ? std::string() : UStringToUtf8(m.list[0].second));
    EXPECT_EQ(oNeu, n <= iAnweisungen);
    EXPECT_TRUE(m.list.empty());
    ExpectWhole(naechster, sSchema);
  }
}

// A second start that finds the file without tables while the first makes it waits for the
// first one's commit and opens what it made.
TEST_F(ConnectTest, EmbeddedDatabaseMadeMeanwhileByAnotherStartIsOpened) {
  const fs::path datei = dir / "GEObuero.sqlite";
  TGeobuero erster, zweiter;
  bool oErsterNeu = false, oZweiterNeu = false;
  zweiter.OnEingebettetVerbunden = [&](TADOConnection& c) {
    c.OnWillExecute = [&](const UString& sql) {
      if (sql == u"BEGIN") {
        ASSERT_TRUE(erster.ConnectEingebettet(U(datei), oErsterNeu));
      }
    };
  };
  ASSERT_TRUE(zweiter.ConnectEingebettet(U(datei), oZweiterNeu));
  EXPECT_TRUE(oErsterNeu);
  EXPECT_FALSE(oZweiterNeu);
  EXPECT_TRUE(meldungen.list.empty());
  ExpectWhole(zweiter, Schema(db));
}

// A file without any table, as a cut while it was made leaves it, is made anew.
TEST_F(ConnectTest, EmbeddedDatabaseWithoutTablesIsMadeAnew) {
  const std::pair<const char*, std::vector<const char16_t*>> faelle[] = {
      {"zero bytes", {}},
      {"header of the write-ahead log", {u"PRAGMA page_size=2048;", u"PRAGMA journal_mode=WAL;"}},
  };
  for (const auto& [fall, anweisungen] : faelle) {
    SCOPED_TRACE(fall);
    const fs::path datei = dir / (std::string(fall) + ".sqlite");
    WriteBytes(datei, "");
    if (!anweisungen.empty()) {
      TADOConnection c;
      c.SetConnectionString(SqliteConnectionString(datei));
      c.SetConnected(true);
      for (const char16_t* sql : anweisungen) c.Execute(sql);
    }
    TGeobuero gb2;
    gb2.sEingebetteteDatenbank = U(datei);
    meldungen.Attach(gb2);
    ASSERT_TRUE(gb2.Connect(u""));
    EXPECT_TRUE(gb2.oEingebettetNeu);
    EXPECT_TRUE(meldungen.list.empty());
    ExpectWhole(gb2, Schema(db));
  }
}

// A file that holds only some of the office tables is neither changed nor removed: connecting
// fails with a message that names what is missing, where the file is and what to do.
TEST_F(ConnectTest, EmbeddedDatabaseMissingTablesIsReportedAndLeftAsItIs) {
  const std::pair<std::vector<const char16_t*>, const char16_t*> faelle[] = {
      {{u"GBAdresseWortIndex"}, u"Es fehlt die Tabelle GBAdresseWortIndex."},
      {{u"GBFlurst\u00FCcksinfo", u"GBAuftrag", u"GBParameter"},
       u"Es fehlen die Tabellen GBFlurst\u00FCcksinfo, GBAuftrag und GBParameter."},
  };
  int iFall = 0;
  for (const auto& [weg, erwartet] : faelle) {
    SCOPED_TRACE(UStringToUtf8(erwartet));
    const fs::path ordner = dir / ("teil" + std::to_string(++iFall));
    const fs::path datei = ordner / "GEObuero.sqlite";
    {
      TGeobuero anlegen;
      bool oNeu = false;
      ASSERT_TRUE(anlegen.ConnectEingebettet(U(datei), oNeu));
      for (const char16_t* tabelle : weg) anlegen.ADOConnection->Execute(u"DROP TABLE " + UString(tabelle) + u";");
    }
    const std::string vorher = Bytes(datei);
    TGeobuero gb2;
    gb2.sEingebetteteDatenbank = U(datei);
    meldungen.list.clear();
    meldungen.Attach(gb2);
    bool oNeu = true;
    EXPECT_FALSE(gb2.ConnectEingebettet(U(datei), oNeu));
    EXPECT_FALSE(gb2.Connect(u""));
    EXPECT_FALSE(oNeu);
    EXPECT_FALSE(gb2.oEingebettet);
    ASSERT_EQ(meldungen.list.size(), 2u);
    EXPECT_EQ(meldungen.list[1], meldungen.list[0]);
    EXPECT_EQ(meldungen.list[0].first, gbmVerbindung);
    EXPECT_EQ(meldungen.list[0].second,
              u"Die eingebettete B\u00FCrodatenbank \"" + U(datei) + u"\" ist unvollst\u00E4ndig: " + erwartet +
                  u"\r\n\r\nDie Datei wurde nicht ver\u00E4ndert. Verschieben Sie sie in einen anderen Ordner oder "
                  u"benennen Sie sie um; beim n\u00E4chsten Start legt Eignerbr\u00FCcke eine neue eingebettete "
                  u"B\u00FCrodatenbank an.");
    EXPECT_EQ(Bytes(datei), vorher);
    std::vector<fs::path> dateien(fs::directory_iterator(ordner), {});
    EXPECT_EQ(dateien, std::vector<fs::path>{datei});
  }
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

namespace {

// The file at the path and its log and the log's index, as bytes ("-" for none).
std::vector<std::string> MitLog(const fs::path& p) {
  std::vector<std::string> v;
  for (const char* endung : {"", "-wal", "-shm"}) {
    const fs::path f = p.string() + endung;
    v.push_back(fs::is_regular_file(f) ? Bytes(f) : fs::exists(f) ? std::string("<other>") : std::string("-"));
  }
  return v;
}

// Another program's SQLite database made by a process that ends without closing it: its
// last commits stay in its log (-wal, with -shm).
void MitCommitsImLog(const fs::path& datei, const std::vector<const char16_t*>& sql) {
  const pid_t kind = fork();
  if (kind == 0) {
    TADOConnection c;
    c.SetConnectionString(SqliteConnectionString(datei));
    c.SetConnected(true);
    c.Execute(u"PRAGMA journal_mode=WAL;");
    for (const char16_t* s : sql) c.Execute(s);
    kill(getpid(), SIGKILL);  // no checkpoint, the log stays
    _exit(4);
  }
  int status = 0;
  waitpid(kind, &status, 0);
}

}  // namespace

// Whatever lies at the embedded database's path and is no office database is looked at without
// a change: the file, its log and the log's index stay byte for byte; the message says what it
// is, that it was left as it was and what to do. Only an empty file is made into the database.
// What lies beside it where SQLite keeps its log, the log's index or its journal and is no plain
// file is told the same way, at once: a named pipe there would keep every open waiting.
TEST_F(ConnectTest, AnotherFileAtTheEmbeddedDatabasesPathIsLeftAsItIs) {
  const std::vector<const char16_t*> kAndere = {u"CREATE TABLE Kunden (ID INTEGER, Name TEXT);",
                                                u"INSERT INTO Kunden VALUES (1, 'Erster');"};
  struct TFall {
    const char* name;
    std::function<void(const fs::path&)> anlegen;
    const char16_t* was;  // what the message says it is; nullptr: made into the database
    const char16_t* nicht = nullptr;  // what it must not say
    const char* beidatei = nullptr;   // the ending of the file beside it that the message is about
  };
  auto fifo = [](const char* endung) {
    return [endung](const fs::path& p) { ASSERT_EQ(mkfifo((p.string() + endung).c_str(), 0644), 0); };
  };
  auto socket = [](const fs::path& p) { ASSERT_TRUE(sqlitefixtures::SocketAnlegen(p)); };
  auto eigene = [](const fs::path& p) {
    TGeobuero g;
    bool oNeu = false;
    ASSERT_TRUE(g.ConnectEingebettet(U(p), oNeu));
  };
  auto sql = [](std::vector<const char16_t*> anweisungen) {
    return [anweisungen](const fs::path& p) {
      WriteBytes(p, "");
      TADOConnection c;
      c.SetConnectionString(SqliteConnectionString(p));
      c.SetConnected(true);
      for (const char16_t* s : anweisungen) c.Execute(s);
    };
  };
  const TFall faelle[] = {
      {"zero bytes", [](const fs::path& p) { WriteBytes(p, ""); }, nullptr},
      {"header only", sql({u"PRAGMA page_size=2048;", u"PRAGMA journal_mode=WAL;"}), nullptr},
      {"a view only", sql({u"CREATE VIEW Auswertung AS SELECT 1 AS Eins;"}), u"sondern die Sicht Auswertung;"},
      {"tables dropped",
       sql({u"CREATE TABLE GBTitel (ID INTEGER, Name TEXT);", u"INSERT INTO GBTitel VALUES (1, 'Dr.');",
            u"DROP TABLE GBTitel;"}),
       u"ihre Tabellen wurden gel\u00F6scht"},
      {"another program's tables", sql(kAndere), u"sondern die Tabelle Kunden;"},
      {"commits in its log", [&](const fs::path& p) { MitCommitsImLog(p, kAndere); },
       u"\u00C4nderungen, die noch nicht in die Datei \u00FCbernommen sind"},
      {"commits in its log taken into the file",
       [&](const fs::path& p) {
         MitCommitsImLog(p, {kAndere[0], kAndere[1], u"PRAGMA wal_checkpoint(FULL);"});
       },
       u"sondern die Tabelle Kunden;", u"\u00C4nderungen"},
      {"a view with commits in its log",
       [&](const fs::path& p) { MitCommitsImLog(p, {u"CREATE VIEW Auswertung AS SELECT 1 AS Eins;"}); },
       u"sondern die Sicht Auswertung;"},
      {"text", [](const fs::path& p) { WriteBytes(p, "Notizen zum Auftrag\r\n"); }, u"liegt eine Textdatei, keine SQLite-Datenbank."},
      {"zip", [](const fs::path& p) { WriteBytes(p, std::string("PK\x03\x04\x14\0\0\0\x08\0", 10) + "abc"); },
       u"liegt ein ZIP-Archiv, keine SQLite-Datenbank."},
      {"damaged", [](const fs::path& p) { WriteBytes(p, std::string("SQLite format 3\0", 16) + std::string(200, '\x7F')); },
       u"eine SQLite-Datenbank, die sich nicht lesen l\u00E4sst"},
      {"folder", [](const fs::path& p) { fs::create_directories(p / "inhalt"); }, u"liegt ein Ordner, keine Datei."},
      {"named pipe", fifo(""), u"liegt eine benannte Pipe (FIFO), keine gew\u00F6hnliche Datei."},
      {"socket", socket, u"liegt ein Socket, keine gew\u00F6hnliche Datei."},
      {"the office's own database with a named pipe as its log",
       [&](const fs::path& p) {
         eigene(p);
         fifo("-wal")(p);
       },
       u"-wal\": eine benannte Pipe (FIFO), keine gew\u00F6hnliche Datei. Unter diesem Namen legt SQLite das "
       u"Protokoll der Datenbank an",
       nullptr, "-wal"},
      {"a named pipe as the log of no file", fifo("-wal"), u"-wal\": eine benannte Pipe (FIFO)", nullptr, "-wal"},
      {"another program's database with a journal whose pages are holes",
       [&](const fs::path& p) {
         sql(kAndere)(p);
         sqlitefixtures::JournalMitLoechern(p, 1000, 65536);
       },
       u"lie\u00DF sich nicht ansehen: Ihr Journal", u"besch\u00E4digt"},
      {"a folder as the journal of another program's database",
       [&](const fs::path& p) {
         sql(kAndere)(p);
         fs::create_directory(p.string() + "-journal");
       },
       u"-journal\": ein Ordner, keine Datei. Unter diesem Namen legt SQLite ihr Journal an", nullptr, "-journal"},
  };
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path ordner = dir / ("fall" + std::to_string(++n));
    fs::create_directories(ordner);
    const fs::path datei = ordner / "GEObuero.sqlite";
    ASSERT_NO_FATAL_FAILURE(f.anlegen(datei));
    const std::vector<std::string> vorher = MitLog(datei);
    if (std::string(f.name).find("log") != std::string::npos) {
      ASSERT_NE(vorher[1], "-");  // a log with commits
    }
    std::vector<fs::path> dateien(fs::directory_iterator(ordner), {});
    TGeobuero g;
    TMeldungen m;
    m.Attach(g);
    g.sEingebetteteDatenbank = U(datei);
    bool oNeu = false;
    if (f.was == nullptr) {
      ASSERT_TRUE(g.ConnectEingebettet(U(datei), oNeu));
      EXPECT_TRUE(oNeu);
      EXPECT_TRUE(m.list.empty());
      ExpectWhole(g, Schema(db));
      continue;
    }
    alarm(60);  // a start that hangs ends the test program
    EXPECT_FALSE(g.ConnectEingebettet(U(datei), oNeu));
    EXPECT_FALSE(g.Connect(u""));  // the same through the start's way
    alarm(0);
    EXPECT_FALSE(oNeu);
    EXPECT_FALSE(g.oEingebettet);
    ASSERT_EQ(m.list.size(), 2u);
    EXPECT_EQ(m.list[1], m.list[0]);
    EXPECT_EQ(m.list[0].first, gbmVerbindung);
    const UString& text = m.list[0].second;
    EXPECT_NE(text.find(u"\"" + U(datei) + u"\""), UString::npos) << UStringToUtf8(text);
    EXPECT_NE(text.find(f.was), UString::npos) << UStringToUtf8(text);
    if (f.nicht != nullptr) {
      EXPECT_EQ(text.find(f.nicht), UString::npos) << UStringToUtf8(text);
    }
    if (f.beidatei != nullptr) {
      const UString bei = u"\"" + U(datei) + Utf8ToUString(f.beidatei) + u"\"";
      EXPECT_EQ(text.rfind(u"Neben der eingebetteten B\u00FCrodatenbank \"" + U(datei) + u"\" liegt " + bei + u": ", 0),
                0u)
          << UStringToUtf8(text);
      EXPECT_NE(text.find(u"Es wurde nichts ver\u00E4ndert. Entfernen Sie, was unter " + bei +
                          u" liegt, oder benennen Sie es um, und starten Sie Eignerbr\u00FCcke erneut."),
                UString::npos)
          << UStringToUtf8(text);
    } else {
      EXPECT_NE(text.find(u"Die Datei wurde nicht ver\u00E4ndert. Verschieben Sie sie in einen anderen Ordner"),
                UString::npos)
          << UStringToUtf8(text);
      EXPECT_NE(text.find(u"w\u00E4hlen Sie eine andere Datenbank"), UString::npos) << UStringToUtf8(text);
    }
    EXPECT_EQ(MitLog(datei), vorher);
    std::vector<fs::path> nachher(fs::directory_iterator(ordner), {});
    std::sort(dateien.begin(), dateien.end());
    std::sort(nachher.begin(), nachher.end());
    EXPECT_EQ(nachher, dateien);
  }
}

// A disk that fills up while the new embedded database is made: the message says so.
TEST_F(ConnectTest, FullDiskWhileTheEmbeddedDatabaseIsMadeIsTold) {
  const fs::path datei = dir / "voll" / "GEObuero.sqlite";
  fs::create_directories(datei.parent_path());
  int pipe_fd[2];
  ASSERT_EQ(pipe(pipe_fd), 0);
  const pid_t kind = fork();
  ASSERT_GE(kind, 0);
  if (kind == 0) {
    close(pipe_fd[0]);
    TGeobuero g;
    UString text;
    g.OnMeldung = [&](TGeobueroMeldung, const UString& s) { text += s; };
    signal(SIGXFSZ, SIG_IGN);
    const rlimit r{16 * 1024, 16 * 1024};  // the tables need more
    setrlimit(RLIMIT_FSIZE, &r);
    bool oNeu = false;
    const bool ok = g.ConnectEingebettet(U(datei), oNeu);
    const std::string s = UStringToUtf8(text);
    if (write(pipe_fd[1], s.data(), s.size()) < 0) _exit(3);
    _exit(ok ? 2 : 0);
  }
  close(pipe_fd[1]);
  std::string text;
  char puffer[512];
  for (ssize_t k; (k = read(pipe_fd[0], puffer, sizeof puffer)) > 0;) text.append(puffer, static_cast<std::size_t>(k));
  close(pipe_fd[0]);
  int status = 0;
  ASSERT_EQ(waitpid(kind, &status, 0), kind);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << text;
  EXPECT_EQ(Utf8ToUString(text).rfind(u"Die eingebettete B\u00FCrodatenbank \"" + U(datei) +
                                          u"\" konnte nicht angelegt werden: Der Datentr\u00E4ger ist voll.\r\n\r\n"
                                          u"Schaffen Sie Platz",
                                      0),
            0u)
      << text;
  // nothing was committed: with room again it is made
  TGeobuero g;
  bool oNeu = false;
  ASSERT_TRUE(g.ConnectEingebettet(U(datei), oNeu));
  EXPECT_TRUE(oNeu);
}

namespace {

// Runs lauf as AlsBenutzer does; the text it returns (through a pipe), or "<exit N>" where the
// child did not end well.
std::string TextAlsBenutzer(uid_t benutzer, const std::function<std::string()>& lauf) {
  int rohr[2];
  if (pipe(rohr) != 0) return "<pipe>";
  const int code = AlsBenutzer(benutzer, [&] {
    close(rohr[0]);
    const std::string s = lauf();
    return write(rohr[1], s.data(), s.size()) == static_cast<ssize_t>(s.size()) ? 0 : 3;
  });
  close(rohr[1]);
  std::string text;
  char puffer[512];
  for (ssize_t k; (k = read(rohr[0], puffer, sizeof puffer)) > 0;) text.append(puffer, static_cast<std::size_t>(k));
  close(rohr[0]);
  return code == 0 ? text : "<exit " + std::to_string(code) + "> " + text;
}

// Connects a new office object to the embedded database datei: "ok" and what wenn gives where it
// opened, else its messages.
std::string Verbinden(const fs::path& datei, const std::function<std::string(TGeobuero&)>& wenn = nullptr) {
  TGeobuero g;
  TMeldungen m;
  m.Attach(g);
  bool oNeu = false;
  if (g.ConnectEingebettet(U(datei), oNeu)) return "ok" + (wenn ? wenn(g) : std::string());
  std::string text;
  for (const auto& [art, meldung] : m.list) text += UStringToUtf8(meldung);
  return text;
}

// Lets the process write no file beyond iBytes (a full disk for whatever would write more).
void DateiGrenze(rlim_t iBytes) {
  signal(SIGXFSZ, SIG_IGN);
  const rlimit r{iBytes, iBytes};
  setrlimit(RLIMIT_FSIZE, &r);
}

}  // namespace

// The look at the embedded database's file needs no room: with no file to grow beyond 64 KB
// (less than the database), the office's own database opens with the commits of its log, and
// another program's database with commits in its log is told as what it holds, left byte for
// byte.
TEST_F(ConnectTest, TheLookAtAFileWithCommitsInItsLogNeedsNoRoom) {
  const fs::path eigene = dir / "eigen" / "GEObuero.sqlite";
  ASSERT_EQ(Verbinden(eigene, [](TGeobuero& g) {
              for (int i = 0; i < 40; ++i)
                g.ADOConnection->Execute(u"INSERT INTO GBAdresse (Nachname, Notizen) VALUES ('Alt', "
                                         u"hex(randomblob(1500)));");
              return std::string();
            }),
            "ok");
  ASSERT_GT(fs::file_size(eigene), 64u * 1024);
  MitCommitsImLog(eigene, {u"INSERT INTO GBAdresse (Nachname) VALUES ('Neu');"});
  const fs::path fremde = dir / "fremd" / "GEObuero.sqlite";
  fs::create_directories(fremde.parent_path());
  MitCommitsImLog(fremde, {u"CREATE TABLE Kunden (ID INTEGER, Name TEXT);",
                           u"INSERT INTO Kunden VALUES (1, hex(randomblob(40000)));"});
  ASSERT_GT(fs::file_size(fremde.string() + "-wal"), 64u * 1024);
  const std::vector<std::string> vorher = MitLog(fremde);
  const std::string text = TextAlsBenutzer(getuid(), [&] {
    DateiGrenze(64 * 1024);
    return Verbinden(eigene,
                     [](TGeobuero& g) {
                       return UStringToUtf8(Spalte(*g.ADOConnection,
                                                   u"SELECT COUNT(*) FROM GBAdresse WHERE Nachname='Neu';"));
                     }) +
           "|" + Verbinden(fremde);
  });
  EXPECT_EQ(text.rfind("ok1|", 0), 0u) << text;
  const UString fremd = Utf8ToUString(text);
  EXPECT_NE(fremd.find(u"sondern die Tabelle Kunden; sie geh\u00F6rt wohl einem anderen Programm. In ihrem "
                       u"Protokoll"),
            UString::npos)
      << text;
  EXPECT_EQ(MitLog(fremde), vorher);
}

namespace {

// Leaves datei with a hot rollback journal: a writer in rollback-journal mode is killed in a
// DROP TABLE GBAdresse after its changed pages reached the file.
void HeissesJournal(const fs::path& datei) {
  ASSERT_EQ(AlsBenutzer(getuid(), [&] {
              sqlite3* db = nullptr;
              if (sqlite3_open(datei.c_str(), &db) != SQLITE_OK ||
                  sqlite3_exec(db, "PRAGMA journal_mode=DELETE; BEGIN; DROP TABLE GBAdresse;", nullptr, nullptr,
                               nullptr) != SQLITE_OK ||
                  sqlite3_db_cacheflush(db) != SQLITE_OK)
                return 3;
              kill(getpid(), SIGKILL);  // the journal stays, hot
              return 4;
            }),
            -1);
}

}  // namespace

// An office database that another program left with a hot rollback journal (killed in a DROP
// TABLE after its pages reached the file) is the office's own: it opens, and SQLite rolls the
// journal back.
TEST_F(ConnectTest, EmbeddedDatabaseWithAHotJournalIsOpenedWithTheJournalRolledBack) {
  const fs::path datei = dir / "journal" / "GEObuero.sqlite";
  fs::create_directories(datei.parent_path());
  CreateOfficeDatabase(datei);  // with a rollback journal
  {
    TADOConnection c;
    c.SetConnectionString(SqliteConnectionString(datei));
    c.SetConnected(true);
    c.Execute(u"INSERT INTO GBAdresse (Nachname) VALUES ('Bleibt');");
  }
  ASSERT_NO_FATAL_FAILURE(HeissesJournal(datei));
  ASSERT_TRUE(fs::exists(datei.string() + "-journal"));
  EXPECT_EQ(Verbinden(datei,
                      [](TGeobuero& g) { return UStringToUtf8(Spalte(*g.ADOConnection, u"SELECT Nachname FROM GBAdresse;")); }),
            "okBleibt");
  EXPECT_FALSE(fs::exists(datei.string() + "-journal"));
}

// A file the user may not read, or one in a folder the user may not enter, is told so with what
// to do: neither another program's file nor one to put aside. So is a log, its index or a journal
// beside it the user may not read, and another user's log or index the user may not write beside a
// file the user may write: SQLite could not open the database. It stays as it is.
TEST_F(ConnectTest, AnEmbeddedDatabaseTheUserMayNotReadIsToldSo) {
  const uid_t benutzer = getuid() == 0 ? 65534 : getuid();
  struct TFall {
    const char* name;
    mode_t datei, ordner;
    const char* beidatei = nullptr;  // the file beside it of mode beiModus
    mode_t beiModus = 0;
    const char16_t* fehlt = u"";  // the right to it the message tells missing
  };
  const TFall faelle[] = {
      {"file of mode 000", 0, 0755},
      {"folder of mode 000", 0644, 0},
      {"log of mode 000", 0644, 0755, "-wal", 0, u"zu lesen."},
      {"log's index of mode 000", 0644, 0755, "-shm", 0, u"zu lesen."},
      {"journal of mode 000", 0644, 0755, "-journal", 0, u"zu lesen."},
      {"another user's log the user may not write", 0666, 0777, "-wal", 0644, u"zu schreiben."},
  };
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    if (f.beiModus != 0 && getuid() != 0) continue;  // another user's file: made as root only
    const fs::path ordner = dir / ("zugriff" + std::to_string(++n));
    const fs::path datei = ordner / "GEObuero.sqlite";
    ASSERT_EQ(Verbinden(datei), "ok");
    const fs::path bei = datei.string() + (f.beidatei != nullptr ? f.beidatei : "");
    if (f.beidatei != nullptr) {
      if (std::string(f.beidatei) == "-journal") {
        ASSERT_NO_FATAL_FAILURE(HeissesJournal(datei));
      } else {
        MitCommitsImLog(datei, {u"INSERT INTO GBTitel (Name) VALUES ('Dr. h.c.');"});
      }
      ASSERT_TRUE(fs::exists(bei));
    }
    const std::vector<std::string> vorher = MitLog(datei);
    const std::string journal = fs::exists(datei.string() + "-journal") ? Bytes(datei.string() + "-journal") : "-";
    if (f.beidatei != nullptr) {
      ASSERT_EQ(chmod(bei.c_str(), f.beiModus), 0);
    }
    ASSERT_EQ(chmod(datei.c_str(), f.datei), 0);
    ASSERT_EQ(chmod(ordner.c_str(), f.ordner), 0);
    const UString text = Utf8ToUString(TextAlsBenutzer(benutzer, [&] { return Verbinden(datei); }));
    chmod(ordner.c_str(), 0755);
    chmod(datei.c_str(), 0644);
    if (f.beidatei != nullptr) chmod(bei.c_str(), 0644);
    const UString erste =
        f.beidatei == nullptr
            ? u"Die eingebettete B\u00FCrodatenbank \"" + U(datei) +
                  u"\" l\u00E4sst sich nicht lesen: Ihnen fehlt das Recht, die Datei oder ihren Ordner zu lesen.\r\n"
            : u"Die eingebettete B\u00FCrodatenbank \"" + U(datei) + u"\" l\u00E4sst sich nicht \u00F6ffnen: Ihnen "
                  u"fehlt das Recht, \"" + U(bei) + u"\" " + f.fehlt + u"\r\n";
    EXPECT_EQ(text.rfind(erste, 0), 0u) << UStringToUtf8(text);
    EXPECT_NE(text.find(u"zu lesen und zu schreiben"), UString::npos) << UStringToUtf8(text);
    for (const char16_t* nie : {u"anderen Programms", u"Verschieben", u"besch\u00E4digt"})
      EXPECT_EQ(text.find(nie), UString::npos) << UStringToUtf8(text);
    EXPECT_EQ(MitLog(datei), vorher);
    EXPECT_EQ(fs::exists(datei.string() + "-journal") ? Bytes(datei.string() + "-journal") : "-", journal);
  }
}

// A disk that is full when the log's index of an existing embedded database grows at the start:
// the message says so.
TEST_F(ConnectTest, FullDiskWhenTheLogsIndexGrowsAtTheStartIsTold) {
  const fs::path datei = dir / "index" / "GEObuero.sqlite";
  ASSERT_EQ(Verbinden(datei), "ok");
  ASSERT_FALSE(fs::exists(datei.string() + "-shm"));
  const std::string text = TextAlsBenutzer(getuid(), [&] {
    DateiGrenze(16 * 1024);  // the index needs 32 KB
    return Verbinden(datei);
  });
  EXPECT_EQ(Utf8ToUString(text).rfind(u"Die eingebettete B\u00FCrodatenbank \"" + U(datei) +
                                          u"\" konnte nicht ge\u00F6ffnet werden: Der Datentr\u00E4ger ist voll.",
                                      0),
            0u)
      << text;
}

// An office that keeps its database elsewhere and links it into the data folder: the start looks
// at the file the link leads to, as SQLite opens it, and the program reads and writes it there; the
// link stays a link and nothing is made beside it.
TEST_F(ConnectTest, AnEmbeddedDatabaseReachedThroughALinkOpensAsSQLiteOpensIt) {
  const fs::path woanders = dir / "freigabe" / "buero", daten = dir / "daten";
  fs::create_directories(woanders);
  fs::create_directories(daten);
  const fs::path ziel = woanders / "GEObuero.sqlite", verweis = daten / "GEObuero.sqlite";
  ASSERT_EQ(Verbinden(ziel), "ok");
  fs::create_symlink("../freigabe/buero/GEObuero.sqlite", verweis);
  for (const char* inhalt : {"Erste", "Zweite"}) {
    SCOPED_TRACE(inhalt);
    TGeobuero g;
    TMeldungen m;
    m.Attach(g);
    bool oNeu = true;
    ASSERT_TRUE(g.ConnectEingebettet(U(verweis), oNeu)) << (m.list.empty() ? "" : UStringToUtf8(m.list[0].second));
    EXPECT_FALSE(oNeu);
    ASSERT_TRUE(g.LadeAuftraege());
    EXPECT_EQ(g.obGBAuftraege.size(), 1u);
    g.ADOConnection->Execute(u"INSERT INTO GBAdresse (Nachname) VALUES ('" + Utf8ToUString(inhalt) + u"');");
    EXPECT_EQ(sqlitefixtures::Inhalt(daten),
              (std::vector<std::string>{"GEObuero.sqlite: <link to ../freigabe/buero/GEObuero.sqlite>"}));
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(ziel.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT group_concat(Nachname) FROM GBAdresse;", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "Erste,Zweite");
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// What SQLite could not open at the embedded database's path, or would destroy the database with,
// ends the start with one message that says what lies there and what to do; nothing is opened,
// changed or made: a link to nothing or in a circle, a link where SQLite keeps the log, a second
// name of the database as its log or the log's index, an empty database file beside a log with
// commits. A header SQLite does not read is told as such, and where the look stops at its own bound
// the message names the bound, not an error of the system; neither promises that a new start helps.
TEST_F(ConnectTest, WhatSQLiteCouldNotOpenOrWouldDestroyIsToldAndLeftAsItIs) {
  const auto eigene = [](const fs::path& p) { ASSERT_EQ(Verbinden(p), "ok"); };
  const auto andere = [](const fs::path& p) {  // another program's database
    WriteBytes(p, "");
    TADOConnection c;
    c.SetConnectionString(SqliteConnectionString(p));
    c.SetConnected(true);
    c.Execute(u"CREATE TABLE Kunden (ID INTEGER);");
  };
  struct TFall {
    const char* name;
    std::function<void(const fs::path&)> anlegen;
    std::function<UString(const UString&)> anfang;  // the message's start, for the path
    const char16_t* auch = nullptr;                 // what it says further on
    const char16_t* nicht = nullptr;                // what it must not say
  };
  const UString bei = u"Neben der eingebetteten B\u00FCrodatenbank \"";
  const TFall faelle[] = {
      {"a link to nothing", [](const fs::path& p) { fs::create_symlink("fehlt/GEObuero.sqlite", p); },
       [](const UString& d) {
         return u"An der Stelle der eingebetteten B\u00FCrodatenbank \"" + d + u"\" liegt eine Verkn\u00FCpfung "
                u"(symbolischer Link) auf \"" + ExtractFilePath(d) + u"fehlt/GEObuero.sqlite\", und dort liegt keine "
                u"Datei.\r\n\r\nEs wurde nichts ver\u00E4ndert.";
       }},
      {"a link in a circle",
       [](const fs::path& p) {
         fs::create_symlink(p.filename(), p.string() + ".2");
         fs::create_symlink(p.filename().string() + ".2", p);
       },
       [](const UString& d) {
         return u"An der Stelle der eingebetteten B\u00FCrodatenbank \"" + d + u"\" liegt eine Verkn\u00FCpfung "
                u"(symbolischer Link), die im Kreis f\u00FChrt";
       }},
      {"a link as its log",
       [&](const fs::path& p) {
         eigene(p);
         fs::create_symlink("anderswo-wal", p.string() + "-wal");
       },
       [&](const UString& d) {
         return bei + d + u"\" liegt \"" + d + u"-wal\": eine Verkn\u00FCpfung (symbolischer Link). Unter diesem "
                u"Namen legt SQLite das Protokoll der Datenbank an, und \u00FCber eine Verkn\u00FCpfung \u00F6ffnet "
                u"SQLite keine solche Datei";
       }},
      {"a linked database with a link as its log",
       [&](const fs::path& p) {
         eigene(p.string() + ".ziel");
         fs::create_symlink(p.filename().string() + ".ziel", p);
         fs::create_symlink("anderswo-wal", p.string() + ".ziel-wal");
       },
       [&](const UString& d) {
         return bei + d + u".ziel\" (auf die \"" + d + u"\" verweist) liegt \"" + d + u".ziel-wal\": eine "
                u"Verkn\u00FCpfung";
       }},
      {"the database as its log",
       [&](const fs::path& p) {
         eigene(p);
         fs::create_hard_link(p, p.string() + "-wal");
       },
       [&](const UString& d) {
         return bei + d + u"\" liegt \"" + d + u"-wal\", und das ist dieselbe Datei wie \"" + d + u"\" (ein zweiter "
                u"Name derselben Datei).";
       },
       u"Entfernen Sie den Namen \""},
      {"the database as its log's index",
       [&](const fs::path& p) {
         eigene(p);
         fs::create_hard_link(p, p.string() + "-shm");
       },
       [&](const UString& d) { return bei + d + u"\" liegt \"" + d + u"-shm\", und das ist dieselbe Datei wie \""; }},
      {"the database emptied beside a log of commits",
       [&](const fs::path& p) {
         eigene(p);
         MitCommitsImLog(p, {u"INSERT INTO GBAdresse (Nachname) VALUES ('Im Protokoll');"});
         fs::resize_file(p, 0);
       },
       [](const UString& d) {
         return u"Die Datei der eingebetteten B\u00FCrodatenbank \"" + d + u"\" ist leer (0 Bytes), aber neben ihr "
                u"liegt ihr Protokoll \"" + d + u"-wal\" mit \u00C4nderungen.";
       },
       u"Halten Sie die Datei und ihr Protokoll zusammen"},
      {"a header of a format SQLite does not know",
       [&](const fs::path& p) {
         eigene(p);
         std::string bytes = Bytes(p);
         bytes.replace(44, 4, std::string("\0\0\0\x09", 4));
         WriteBytes(p, bytes);
       },
       [](const UString& d) {
         return u"An der Stelle der eingebetteten B\u00FCrodatenbank \"" + d + u"\" liegt eine SQLite-Datenbank, die "
                u"sich nicht lesen l\u00E4sst: Ihr Kopf nennt ein Format, das SQLite nicht kennt;";
       }},
      {"a journal with holes",
       [&](const fs::path& p) {
         andere(p);
         sqlitefixtures::JournalMitLoechern(p, 1000, 65536);
       },
       [](const UString& d) {
         return u"Die Datei an der Stelle der eingebetteten B\u00FCrodatenbank \"" + d + u"\" lie\u00DF sich nicht "
                u"ansehen: Ihr Journal \"" + d + u"-journal\" verlangt zum Lesen weit mehr Speicher, als es auf dem "
                u"Datentr\u00E4ger belegt: Eignerbr\u00FCcke h\u00E4lt beim Ansehen h\u00F6chstens ";
       },
       u" MB im Speicher (das Doppelte dessen, was Journal und Protokoll auf dem Datentr\u00E4ger belegen, und 32 MB).",
       u"Fehlermeldung des Systems"},
      {"a named pipe as the super-journal of its journal",
       [&](const fs::path& p) {
         andere(p);
         ASSERT_EQ(mkfifo((p.string() + "-mj01").c_str(), 0644), 0);
         sqlitefixtures::JournalMitSammeljournal(p, p.string() + "-mj01");
       },
       [](const UString& d) {
         return u"Die Datei an der Stelle der eingebetteten B\u00FCrodatenbank \"" + d + u"\" lie\u00DF sich nicht "
                u"ansehen: Ihr Journal \"" + d + u"-journal\" nennt als Sammeljournal einer Transaktion \u00FCber "
                u"mehrere Datenbanken \"" + d + u"-mj01\", und das ist eine benannte Pipe (FIFO), keine "
                u"gew\u00F6hnliche Datei.";
       },
       nullptr, u"Fehlermeldung des Systems"},
  };
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path ordner = dir / ("eigen" + std::to_string(++n));
    fs::create_directories(ordner);
    const fs::path datei = ordner / "GEObuero.sqlite";
    ASSERT_NO_FATAL_FAILURE(f.anlegen(datei));
    const std::vector<std::string> vorher = sqlitefixtures::Inhalt(ordner);
    TGeobuero g;
    TMeldungen m;
    m.Attach(g);
    bool oNeu = false;
    alarm(60);  // a start that hangs ends the test program
    EXPECT_FALSE(g.ConnectEingebettet(U(datei), oNeu));
    alarm(0);
    EXPECT_FALSE(g.oEingebettet);
    ASSERT_EQ(m.list.size(), 1u);
    const UString& text = m.list[0].second;
    EXPECT_EQ(text.rfind(f.anfang(U(datei)), 0), 0u) << UStringToUtf8(text);
    if (f.auch != nullptr) {
      EXPECT_NE(text.find(f.auch), UString::npos) << UStringToUtf8(text);
    }
    for (const char16_t* nie : {u"jetzt", u"Starten Sie Eignerbr\u00FCcke erneut.", f.nicht}) {
      EXPECT_TRUE(nie == nullptr || text.find(nie) == UString::npos) << UStringToUtf8(text);
    }
    EXPECT_EQ(sqlitefixtures::Inhalt(ordner), vorher);
  }
}
