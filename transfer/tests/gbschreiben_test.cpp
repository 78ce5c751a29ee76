#include "transfer/gbschreiben.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "datasources/defs.h"
#include "platform/ado/ado.h"
#include "platform/rtl.h"
#include "transfer/eigentuemerimport.h"
#include "transfer/geobuero.h"
#include "transfer/meldungen.h"
#include "transfer/namensabgleich.h"
#include "transfer/optionen.h"
#include "transfer/tests/gbschreiben_fixture.h"
#include "transfer/tests/officedb.h"

namespace {

std::vector<UString> Woerter(const UString& s, bool oHausnummer, int iLaenge = 8, const TStringList* stop = nullptr) {
  TStringList leer, w;
  WortindexWoerter(s, oHausnummer, iLaenge, stop ? *stop : leer, w);
  std::vector<UString> v;
  for (int i = 0; i < w.Count(); ++i) v.push_back(w[i]);
  return v;
}

}  // namespace

TEST(GBSchreibenWorte, WordIndexWords) {
  struct Case {
    UString text;
    bool hausnummer;
    std::vector<UString> words;
  } cases[] = {
      {u"Hans-Peter", false, {u"hanspete"}},
      {u"M\u00FCller-L\u00FCdenscheidt", false, {u"muellerl"}},
      {u"12 a-c", true, {u"12", u"a-c"}},
      {u"Neustadt a. d. Weinstra\u00DFe", false, {u"neustadt", u"a", u"d", u"weinstra"}},
      {u"Lange Str. u. Hof", false, {u"lange", u"str", u"und", u"hof"}},
      {u"  G\u00F6the   \u00C4rger ", false, {u"goethe", u"rger"}},  // upper-case umlaut is dropped
      {u"", false, {u""}},
  };
  for (const auto& c : cases) EXPECT_EQ(Woerter(c.text, c.hausnummer), c.words) << UStringToUtf8(c.text);

  TStringList stop;
  stop.Add(u"und");
  stop.Add(u"am");
  EXPECT_EQ(Woerter(u"Haus am See u. Wald", false, 3, &stop), (std::vector<UString>{u"hau", u"see", u"wal"}));
}

TEST(GBSchreibenWorte, RemarkTakesDateAndTime) {
  TOptionen o;
  const TDateTime t = EncodeDate(2026, 3, 7) + (13 * 3600 + 5 * 60 + 9) / 86400.0;
  EXPECT_EQ(BemerkungErzeugen(o, t), U8("eingespielt durch Eignerbrücke am 07.03.2026, 13:05:09"));
  o.sBemerkungText = u"Dd.Mm.yYYY/hh:NN:ss/dd.mm.yyyy";
  EXPECT_EQ(BemerkungErzeugen(o, t), u"07.03.2026/13:05:09/07.03.2026");
  o.oBemerkungSchreiben = false;
  EXPECT_EQ(BemerkungErzeugen(o, t), u"");
}

TEST(GBSchreibenWorte, OnlyEmptyNotesOrOwnRemarksAreReplaced) {
  const UString vorlage = U8("eingespielt durch Eignerbrücke am DD.MM.YYYY, HH:NN:SS");
  const UString eigene = U8("eingespielt durch Eignerbrücke am 01.02.2025, 10:11:12");
  struct Case {
    UString wert;
    UString vorlage;
    int laenge;
    bool ersetzbar;
  } cases[] = {
      {u"", vorlage, 0, true},
      {eigene, vorlage, 0, true},
      {u"Zustimmung liegt vor", vorlage, 0, false},
      {eigene + u" - Erbe angeschrieben", vorlage, 0, false},  // the office added to it
      {U8("eingespielt durch Eignerbrücke am 01.02.2025"), vorlage, 0, false},
      {U8("eingespielt durch Eignerbrücke am 1.2.2025, 10:11:12"), vorlage, 0, false},
      {U8("eingespielt durch Eignerbrücke am 01.02.2025, 10:11:12"), u"", 0, false},
      {U8("eingespielt durch Eignerbrücke am 01.02.2025, 10:11"), vorlage, 51, true},  // cut to the column
      {U8("eingespielt durch Eignerbrücke am 01.02.2025, 10:11"), vorlage, 0, false},
      {u"von O'Brien", u"von O'Brien", 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BemerkungErsetzbar(c.wert, c.vorlage, c.laenge), c.ersetzbar) << UStringToUtf8(c.wert);
}

TEST_F(Schreiben, NewAddressWithWordsContactsJobAndParcel) {
  Sql(u"INSERT INTO GBKonto (ID, Kurzname) VALUES (4, 'M');");
  Sql(u"INSERT INTO GBAdresse (ID, Nachname) VALUES (10, 'Alt');");
  TEintrag* e = NeuerEintrag(u"DENW12AB0000P001", u"herr", u"Hans", u"M\u00FCller");
  e->AdresstypID = u"5|6";
  e->Person->Titel = u"Dr.";
  e->Person2->Vorname = u"Erika";
  e->Person2->Anrede = u"Frau";
  e->Kontaktdaten->Telefon->Add(u" 0228 / 123 45 ");
  e->Kontaktdaten->Email->Add(u"h@m.de");
  e->Flurstuecksdaten->FlurstuecksinfotypID = u"2";
  e->Flurstuecksdaten->Grundbuchblatt = u"0815";
  // the same owner in another row gets the new address
  TEintrag* gleich = NeuerEintrag(u"DENW12AB0000P001", u"Herr", u"Hans", u"M\u00FCller");
  gleich->Checked = false;
  // passed over: no address type, several candidates
  TEintrag* ohneTyp = NeuerEintrag(u"P2", u"Frau", u"Eva", u"Ohne");
  ohneTyp->AdresstypID.clear();
  TEintrag* mehrere = NeuerEintrag(u"P3", u"Frau", u"Ida", u"Zwei");
  mehrere->GEObueroAdressID = u"1,2";

  const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
  EXPECT_EQ(ergebnis.iEintraege, 3);
  EXPECT_EQ(ergebnis.iNeu, 1);
  EXPECT_EQ(ergebnis.iZugeordnet, 0);
  EXPECT_EQ(ergebnis.iOhneAdresstyp, 1);
  EXPECT_EQ(ergebnis.iMehrereKandidaten, 1);
  EXPECT_EQ(ergebnis.iFlurstueckeNeu, 1);
  EXPECT_EQ(ergebnis.Zusammenfassung(),
            u"Von 3 Eintr\u00E4gen: 1 als neue Adresse angelegt, 0 vorhandener Adresse zugeordnet, 2 \u00FCbergangen "
            u"(1 ohne Adresstyp, 1 mit mehreren m\u00F6glichen Adressen). Flurst\u00FCckszeilen: 1 eingef\u00FCgt, 0 "
            u"schon vorhanden.");

  EXPECT_EQ(locks, (std::vector<bool>{true, false}));
  EXPECT_TRUE(meldungen.empty()) << UStringToUtf8(meldungen.front().second);
  ASSERT_EQ(e->GEObueroAdressID, u"11");
  EXPECT_TRUE(e->GEObueroAdressIDFixed);
  EXPECT_FALSE(e->Checked);
  EXPECT_EQ(zeilen[0].Bild, ciBildVorhanden);
  EXPECT_EQ(zeilen[1].Bild, ciBildVorhanden);
  EXPECT_EQ(gleich->GEObueroAdressID, u"11");

  EXPECT_EQ(Zeilen(u"SELECT Anrede, Firma, [#PAnrede], [#PAnrede#PAnrede2], "
                   u"Vorname2, Nachname2, PLZ, Ort, Hausnr, "
                   u"archiviert, dauernd, Notizen, [#Konto], GBTitel.Name FROM "
                   u"GBAdresse LEFT JOIN GBTitel ON "
                   u"GBTitel.ID = GBAdresse.[#Titel] WHERE GBAdresse.ID=11;"),
            (std::vector<UString>{u"<NULL>|<NULL>|0|1|Erika|<NULL>|53115|Bonn|"
                                  u"12 a|0|-1|von O'Brien|4|Dr."}));
  EXPECT_EQ(Zeilen(u"SELECT Wort FROM GBAdresseWortIndex WHERE [#Adresse]=11 "
                   u"ORDER BY ID;"),
            (std::vector<UString>{u"hans", u"mueller", u"53115", u"bonn", u"hauptstr", u"12", u"a"}));
  EXPECT_EQ(Zeilen(u"SELECT Typ, Wert, [_Wert], Sortierung FROM "
                   u"GBAdresseKommunikation WHERE [#Adresse]=11 ORDER BY "
                   u"ID;"),
            (std::vector<UString>{u"0|0228 / 123 45|022812345|0", u"3|h@m.de|hmde|5"}));
  EXPECT_EQ(Zeilen(u"SELECT [#Adresse], [#Auftrag], [#Adresstyp], Bemerkung, "
                   u"GMLID FROM GBAuftragAdresse ORDER BY ID;"),
            (std::vector<UString>{u"11|7|5|von O'Brien|DENW12AB0000P001", u"11|7|6|von O'Brien|DENW12AB0000P001"}));
  EXPECT_EQ(Zeilen(u"SELECT [#Gemarkung], [#Adresse], [#Auftrag], Flur, "
                   u"Flurst\u00FCck, [#Flurst\u00FCcksinfo], "
                   u"Buchfl\u00E4che, Grundbuchblatt, BuchungsNr, GMLID FROM "
                   u"GBAuftragGemarkung;"),
            (std::vector<UString>{u"3|11|7|3|17/2|2|512|0815|<NULL>|DENW12AB00001234"}));
  EXPECT_EQ(Wert(u"SELECT Rechtswert FROM GBAuftrag WHERE ID=7;"), u"32456789.5");

  // the rows passed over stay checked; the one without a type is named
  EXPECT_TRUE(ohneTyp->Checked);
  EXPECT_TRUE(mehrere->Checked);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_NE(Pos(u"Der Person \"Ohne, Eva\" ist kein Adresstyp zugeordnet.", infos[0]), 0);
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;"), u"2");
  // the caches were reloaded
  EXPECT_NE(gb.GetGBAdresse(u"11"), nullptr);
  EXPECT_EQ(gb.GetAdresstypen(u"11", u"7"), u"5|6");
}

TEST_F(Schreiben, WordIndexRowsOfTheNewAddress) {
  NeuerEintrag(u"P1", u"Herr", u"Hans-Peter", u"M\u00FCller-L\u00FCdenscheidt");
  GBSchreiben(umgebung);
  EXPECT_EQ(Zeilen(u"SELECT Wort FROM GBAdresseWortIndex WHERE [#Adresse]=1 "
                   u"ORDER BY ID;"),
            (std::vector<UString>{u"hanspete", u"muellerl", u"53115", u"bonn", u"hauptstr", u"12", u"a"}));
}

TEST_F(Schreiben, CompanyWithoutTownAndSalutationColumns) {
  TEintrag* e = NeuerEintrag(u"P1", u"Firma", u"", u"");
  e->Person->Firma = u"Cafe` a` Bau`";  // "e`" and "a`" become "è" and "à"
  e->Adresse->PLZ.clear();
  e->Adresse->Ort.clear();
  optionen.oBemerkungSchreiben = false;
  optionen.oGeburtsdatum = true;
  e->Person->Geburtsdatum = u"07.03.1961";
  GBSchreiben(umgebung);
  EXPECT_EQ(Zeilen(u"SELECT Anrede, Firma, [#PAnrede], PLZ, Ort, Notizen, "
                   u"GebDatum FROM GBAdresse;"),
            (std::vector<UString>{u"Firma|Caf\u00E8 \u00E0 Bau`|<NULL>|-|-|<NULL>|19610307"}));
  EXPECT_EQ(Zeilen(u"SELECT Bemerkung FROM GBAuftragAdresse;"), (std::vector<UString>{u"<NULL>"}));
}

TEST_F(Schreiben, StoredAddressDecisions) {
  Sql(u"INSERT INTO GBAdresse (ID, Vorname, Nachname, Strasse, Notizen) VALUES "
      u"(1, 'Hans', 'Alt', 'Weg', 'n');");
  Sql(u"INSERT INTO GBAdresse (ID, Vorname, Nachname, Strasse) VALUES (2, "
      u"'Eva', 'Alt', 'Weg');");
  Sql(u"INSERT INTO GBAdresseKommunikation ([#Adresse], Typ, Wert, [_Wert], "
      u"Sortierung) VALUES (1, 0, '0228-1', "
      u"'02281', 0);");
  gb.LadeGBAdressen();
  TEintrag* e1 = NeuerEintrag(u"P1", u"Herr", u"Hans", u"Neu", ciBildVorhanden);
  e1->GEObueroAdressID = u"1";
  e1->Kontaktdaten->Telefon->Add(u"0228 1");
  TEintrag* e2 = NeuerEintrag(u"P2", u"Frau", u"Eva", u"Neu", ciBildVorhanden);
  e2->GEObueroAdressID = u"2";

  // the user keeps the old data of the first row, then takes the new data for all
  std::vector<TEntscheidung> antworten{eAlt, eAlleNeu};
  umgebung.OnEntscheidung = [&](TGBAdresse* a, TEintrag*, bool) {
    gezeigteAdresse = a;
    const TEntscheidung r = antworten[dialoge++];
    return r;
  };
  GBSchreiben(umgebung);
  EXPECT_EQ(dialoge, 2);
  ASSERT_NE(gezeigteAdresse, nullptr);
  EXPECT_EQ(gezeigteAdresse->ID, u"2");
  EXPECT_EQ(entscheidung, eAlleNeu);
  EXPECT_EQ(Zeilen(u"SELECT Nachname, Strasse, Notizen, [#PAnrede], "
                   u"archiviert, dauernd FROM GBAdresse ORDER BY ID;"),
            (std::vector<UString>{u"Alt|Weg|n|<NULL>|0|0", u"Neu|Hauptstr.|von O'Brien|1|0|-1"}));
  // the same normalised number updates the stored row instead of adding one
  EXPECT_EQ(Zeilen(u"SELECT Wert, [_Wert], Sortierung FROM GBAdresseKommunikation;"),
            (std::vector<UString>{u"0228 1|02281|0"}));
  EXPECT_FALSE(e1->Checked);
  // the kept address keeps an index of its own values
  EXPECT_EQ(Zeilen(u"SELECT Wort FROM GBAdresseWortIndex WHERE [#Adresse]=1 ORDER BY ID;"),
            (std::vector<UString>{u"hans", u"alt", u"weg"}));

  // the remembered decision holds for a second run without asking
  e1->Checked = true;
  GBSchreiben(umgebung);
  EXPECT_EQ(dialoge, 2);
  EXPECT_EQ(Wert(u"SELECT Nachname FROM GBAdresse WHERE ID=1;"), u"Neu");
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresseWortIndex WHERE [#Adresse]=1;"), u"7");
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAuftragAdresse WHERE [#Adresse]=1;"), u"1");

  // a new address instead of the stored one, which another program has changed meanwhile
  Sql(u"UPDATE GBAdresse SET Strasse='Andere' WHERE ID=2;");
  entscheidung = eKeine;
  antworten = {eNeueAdresse};
  dialoge = 0;
  e2->Checked = true;
  GBSchreiben(umgebung);
  EXPECT_EQ(e2->GEObueroAdressID, u"3");
  EXPECT_EQ(Wert(u"SELECT Nachname FROM GBAdresse WHERE ID=3;"), u"Neu");
}

TEST_F(Schreiben, ContactPositions) {
  struct Case {
    const char16_t* vorher;  // Sortierung of a stored row (type 4), nullptr: no rows
    const char16_t* typ;
    UString wert;
    int j;
    UString erwartet;  // Sortierung of the new row, "<none>" when nothing is written
  } cases[] = {
      {nullptr, u"0", u"0228 / 12", 0, u"0"}, {nullptr, u"1", u"0171", 0, u"5"}, {u"0", u"1", u"0171", 0, u"1"},
      {u"2", u"1", u"0171", 0, u"5"},         {u"6", u"1", u"0171", 0, u"7"},    {u"2", u"1", u"", 0, u"<none>"},
      {nullptr, u"1", u"", 1, u"<none>"},
  };
  int id = 100;
  for (const auto& c : cases) {
    ++id;
    const UString sid = IntToStr(id);
    if (c.vorher != nullptr)
      Sql(u"INSERT INTO GBAdresseKommunikation ([#Adresse], Typ, Wert, "
          u"[_Wert], Sortierung) VALUES (" +
          sid + u", 4, 'w', 'w', " + c.vorher + u");");
    InsertCommunication(gb, sid, c.j, c.wert, c.typ);
    EXPECT_EQ(
        Wert(u"SELECT Sortierung FROM GBAdresseKommunikation WHERE [#Adresse]=" + sid + u" AND Typ=" + c.typ + u";"),
        c.erwartet)
        << id;
  }
  // the first value of a type overwrites a stored row of that type without a normalised value
  Sql(u"INSERT INTO GBAdresseKommunikation ([#Adresse], Typ, Wert, [_Wert], "
      u"Sortierung) VALUES (200, 2, '', '', 2);");
  InsertCommunication(gb, u"200", 0, u"030-9", u"2");
  EXPECT_EQ(Zeilen(u"SELECT Wert, [_Wert], Sortierung FROM "
                   u"GBAdresseKommunikation WHERE [#Adresse]=200;"),
            (std::vector<UString>{u"030-9|0309|2"}));
  EXPECT_TRUE(meldungen.empty());
}

TEST_F(Schreiben, DistrictsFoundOrCreated) {
  Sql(u"INSERT INTO GBGemarkung (ID, Name, [#GemarkungsGemeinde], "
      u"Schl\u00FCssel) VALUES (4, 'Kessenich', 1, '42');");
  std::vector<UString> gefragt;
  umgebung.OnGemeindename = [&](const UString& s) {
    gefragt.push_back(s);
    return s == u"05314000" ? UString(u"Neustadt") : UString();
  };
  umgebung.OnGemarkungsname = [](const UString& key) { return key == u"9999" ? UString(u"Neudorf") : UString(); };
  struct Case {
    UString key;
    UString gemeinde;
    UString id;
  } cases[] = {
      {u" 1234 ", u"", u"3"},        // trimmed
      {u"051234", u"", u"3"},        // after the state prefix
      {u"0042", u"", u"4"},          // without leading zeros
      {u"", u"05314000", u""},       // no key
      {u"9998", u"", u""},           // unknown, no municipality
      {u"9999", u"05314000", u"5"},  // created with a new municipality
      {u"8888", u"05314000", u""},   // municipality known, district name not listed
  };
  TEintrag e;
  for (const auto& c : cases) {
    e.Flurstuecksdaten->Gemarkung = c.key;
    e.Flurstuecksdaten->Gemeindeschluessel = c.gemeinde;
    EXPECT_EQ(GemarkungsIDErmitteln(umgebung, &e), c.id) << UStringToUtf8(c.key);
  }
  EXPECT_EQ(Zeilen(u"SELECT G.Name, G.Schl\u00FCssel, M.Name FROM GBGemarkung "
                   u"G JOIN GBGemarkungsGemeinde M ON "
                   u"M.ID = G.[#GemarkungsGemeinde] WHERE G.ID=5;"),
            (std::vector<UString>{u"Neudorf|9999|Neustadt"}));
  ASSERT_EQ(meldungen.size(), 1u);
  EXPECT_EQ(meldungen[0].second,
            u"Es konnte weder die Gemarkungsnummer 8888 "
            u"in GEOb\u00FCro gefunden werden, noch "
            u"konnte eine Gemarkung angelegt werden.");
  // a second district of the same municipality reuses it
  EXPECT_EQ(InsertGemarkung(gb, u"7777", u"Altdorf", u"Neustadt"), u"6");
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBGemarkungsGemeinde;"), u"2");
}

TEST_F(Schreiben, MissingDistrictLeavesParcelAndIsNamedAtTheEnd) {
  TEintrag* e = NeuerEintrag(u"P1", u"Herr", u"Hans", u"Ohne");
  e->Flurstuecksdaten->Gemarkung = u"5555";
  TEintrag* f = NeuerEintrag(u"P2", u"Herr", u"Karl", u"Mit");
  GBSchreiben(umgebung);
  EXPECT_FALSE(e->Checked);
  EXPECT_EQ(Zeilen(u"SELECT [#Adresse] FROM GBAuftragGemarkung;"), (std::vector<UString>{f->GEObueroAdressID}));
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0],
            u"Es konnten nicht alle Flurst\u00FCcke zugeordnet "
            u"werden, da die Gemarkung \"5555\" undefiniert "
            u"ist.\r\n\r\nBitte legen Sie die Gemarkung mit dem "
            u"Schl\u00FCssel \"5555\" manuell in GEOb\u00FCro "
            u"an und wiederholen Sie anschlie\u00DFend den Vorgang!");
}

TEST_F(Schreiben, ParcelRowsReplaced) {
  // the parcel 17/2 of Flur 1, and a parcel of the same number in Flur 2, which stays
  Sql(u"INSERT INTO GBAuftragGemarkung ([#Gemarkung], [#Adresse], [#Auftrag], Flur, "
      u"Flurst\u00FCck, [#Flurst\u00FCcksinfo]) "
      u"VALUES (3, 1, 7, '1', '17/2', NULL), (3, NULL, 7, '1', '17/2', 2), (3, 1, 7, "
      u"'1', '17/2', 9), (3, 1, 8, '1', '17/2', NULL), (3, 1, 7, '2', '17/2', NULL);");
  // without a type only the rows without one go; a bad area is written as NULL
  InsertGBAuftragGemarkung(gb, u"1", u"7", u"3", u"1", u"17/2", u"", u"1; DROP TABLE GBAdresse", u"", u"", u"1", u"",
                           u"", u"", u"", u"", u"");
  EXPECT_EQ(Zeilen(u"SELECT [#Adresse], [#Auftrag], [#Flurst\u00FCcksinfo], "
                   u"Buchfl\u00E4che, Rechtswert FROM "
                   u"GBAuftragGemarkung ORDER BY ID;"),
            (std::vector<UString>{u"<NULL>|7|2|<NULL>|<NULL>", u"1|7|9|<NULL>|<NULL>", u"1|8|<NULL>|<NULL>|<NULL>",
                                  u"1|7|<NULL>|<NULL>|<NULL>", u"1|7|<NULL>|<NULL>|<NULL>"}));
  // with a type: its rows and those without one, for this address or for none
  InsertGBAuftragGemarkung(gb, u"1", u"7", u"3", u"1", u"17/2", u"2", u"12.5", u"Am Hang", u"BB1", u"32000001.5",
                           u"5600000", u"", u"Wald", u"", u"", u"");
  EXPECT_EQ(Zeilen(u"SELECT [#Adresse], [#Auftrag], [#Flurst\u00FCcksinfo], "
                   u"Buchfl\u00E4che, Rechtswert FROM "
                   u"GBAuftragGemarkung ORDER BY ID;"),
            (std::vector<UString>{u"1|7|9|<NULL>|<NULL>", u"1|8|<NULL>|<NULL>|<NULL>", u"1|7|<NULL>|<NULL>|<NULL>",
                                  u"1|7|2|12.5|32000001.5"}));
  EXPECT_TRUE(meldungen.empty());
}

TEST_F(Schreiben, FailedInsertWritesNothingElseForTheRow) {
  Sql(u"INSERT INTO GBAdresse (ID, Nachname) VALUES (1, 'Vorhanden');");
  Sql(u"CREATE TRIGGER nein BEFORE INSERT ON GBAdresse BEGIN SELECT "
      u"RAISE(ABORT, 'gesperrt'); END;");
  TEintrag* e = NeuerEintrag(u"P1", u"Herr", u"Hans", u"Neu");
  e->Kontaktdaten->Telefon->Add(u"1");
  GBSchreiben(umgebung);
  ASSERT_EQ(meldungen.size(), 1u);
  EXPECT_EQ(meldungen[0].first, gbmWarnung);
  EXPECT_EQ(Pos(u"Fehler beim Schreiben in die Tabelle GBAdresse.", meldungen[0].second), 1);
  EXPECT_EQ(e->GEObueroAdressID, u"-1");
  EXPECT_TRUE(e->Checked);
  EXPECT_EQ(zeilen[0].Bild, ciBildNeu);
  for (const char16_t* t :
       {u"GBAdresseWortIndex", u"GBAdresseKommunikation", u"GBAuftragAdresse", u"GBAuftragGemarkung"})
    EXPECT_EQ(Wert(UString(u"SELECT COUNT(*) FROM ") + t + u";"), u"0") << UStringToUtf8(t);
}

TEST_F(Schreiben, NoJobWritesAddressOnly) {
  umgebung.Auftrag = nullptr;
  TEintrag* e = NeuerEintrag(u"P1", u"Herr", u"Hans", u"Ohne");
  GBSchreiben(umgebung);
  EXPECT_EQ(e->GEObueroAdressID, u"1");
  EXPECT_FALSE(e->Checked);
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAuftragAdresse;"), u"0");
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAuftragGemarkung;"), u"0");
  EXPECT_EQ(Wert(u"SELECT Rechtswert FROM GBAuftrag WHERE ID=7;"), u"<NULL>");
  EXPECT_TRUE(meldungen.empty());
}

TEST_F(Schreiben, SaveEditedAddress) {
  Sql(u"INSERT INTO GBTitel (ID, Name) VALUES (2, 'Dr.');");
  TGBAdresse a;
  a.Kurzname = u"OBR";
  a.PAnrede = u"FRAU";
  a.Titel = u"Dr.";
  a.Nachname = u"O'Brien";
  a.GebDatum = u"07.03.1961";
  ASSERT_TRUE(GBAdresseSpeichern(a, gb.ADOConnection.get()));
  EXPECT_EQ(a.ID, u"1");
  EXPECT_EQ(Zeilen(u"SELECT Kurzname, [#PAnrede], [#Titel], Nachname, Vorname, "
                   u"GebDatum FROM GBAdresse;"),
            (std::vector<UString>{u"OBR|1|2|O'Brien||1961-03-07"}));

  a.PAnrede = u"Firma";
  a.Titel = u"Prof.";  // not in GBTitel: NULL
  a.GebDatum.clear();
  a.Vorname = u"Ann";
  ASSERT_TRUE(GBAdresseSpeichern(a, gb.ADOConnection.get()));
  EXPECT_EQ(Zeilen(u"SELECT Kurzname, [#PAnrede], [#Titel], Nachname, Vorname, "
                   u"GebDatum FROM GBAdresse;"),
            (std::vector<UString>{u"OBR|<NULL>|<NULL>|O'Brien|Ann|<NULL>"}));

  EXPECT_FALSE(GBAdresseSpeichern(a, nullptr));
  Sql(u"CREATE TRIGGER nein BEFORE INSERT ON GBAdresse BEGIN SELECT "
      u"RAISE(ABORT, 'gesperrt'); END;");
  TGBAdresse b;
  EXPECT_FALSE(GBAdresseSpeichern(b, gb.ADOConnection.get()));
  EXPECT_EQ(b.ID, u"-1");
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(Pos(u"Beim Einf\u00FCgen der Adresse in die GEOb\u00FCro-Datenbank "
                u"ist ein Fehler aufgetreten.",
                infos[0]),
            1);
}

TEST_F(Schreiben, RowIdsSurviveTheRematch) {
  // the matching alone would move the first row to address 2 (same name and place)
  Sql(u"INSERT INTO GBAdresse (ID, Vorname, Nachname, PLZ, Ort, Strasse, Hausnr) VALUES "
      u"(1, 'Hans', 'Alt', '53115', 'Bonn', 'Hauptstr.', '12 a'), (2, 'Hans', 'Neu', '53115', 'Bonn', 'Hauptstr.', "
      u"'12 a');");
  gb.LadeGBAdressen();
  TEintrag* e = NeuerEintrag(u"P1", u"Herr", u"Hans", u"Neu", ciBildVorhanden);
  e->GEObueroAdressID = u"1";
  // rows without a person identifier are not taken for the same owner
  TEintrag* ohneID = NeuerEintrag(u"", u"Herr", u"Otto", u"Ohne");
  TEintrag* auchOhneID = NeuerEintrag(u"", u"Herr", u"Karl", u"Auch");
  auchOhneID->Checked = false;
  antwort = eAlt;
  GBSchreiben(umgebung);
  EXPECT_EQ(e->GEObueroAdressID, u"1");
  EXPECT_EQ(Wert(u"SELECT Nachname FROM GBAdresse WHERE ID=1;"), u"Alt");
  EXPECT_EQ(Zeilen(u"SELECT [#Adresse] FROM GBAuftragAdresse ORDER BY ID;"), (std::vector<UString>{u"1", u"3"}));
  EXPECT_EQ(ohneID->GEObueroAdressID, u"3");
  EXPECT_EQ(auchOhneID->GEObueroAdressID, u"-1");
  EXPECT_EQ(zeilen[2].Bild, ciBildNeu);
}

// Entries whose values cannot be written are refused before anything of them is written, each
// with a message, and stay checked: a birth date that names no day, a type id that is no integer
// or no type of the office database, an owner without any name. Values of the other entries
// that cannot go into SQL text are left out.
TEST_F(Schreiben, ValuesThatCannotGoIntoSqlAreRefused) {
  optionen.oGeburtsdatum = true;
  struct Fall {
    const char16_t *typen, *vorname, *nachname, *firma, *geburtsdatum, *meldung;
  } faelle[] = {
      {u"5", u"Hans", u"Datum", u"", u"31.02.1990", u"Das Geburtsdatum \"31.02.1990\" der Person \"Datum, Hans\""},
      {u"5|5) OR (1=1", u"Eva", u"Typen", u"", u"", u"Den Adresstyp \"5) OR (1=1\" der Person \"Typen, Eva\""},
      {u"0", u"Ida", u"Null", u"", u"", u"Den Adresstyp \"0\" der Person \"Null, Ida\""},
      {u"5|99", u"Udo", u"Fremd", u"", u"", u"Den Adresstyp \"99\" der Person \"Fremd, Udo\""},
      {u"5", u" ", u"", u"  ", u"", u"Die Person \"P5\" des Flurst\u00FCcks \"17/2\" (Flur \"3\", Gemarkung \"1234\") "
                                     u"hat keinen Namen."},
  };
  int i = 0;
  for (const Fall& f : faelle) {
    TEintrag* e = NeuerEintrag(u"P" + IntToStr(++i), u"Herr", f.vorname, f.nachname);
    e->AdresstypID = f.typen;
    e->Person->Firma = f.firma;
    e->Person->Geburtsdatum = f.geburtsdatum;
  }
  // written: a book area that is no number goes in as NULL, an empty piece of the types is none
  TEintrag* e = NeuerEintrag(u"P9", u"Frau", u"Eva", u"Gut");
  e->AdresstypID = u"5|";
  e->Person->Geburtsdatum = u"24.12.1990";
  e->Flurstuecksdaten->Buchflaeche = u"512; DELETE FROM GBAdresse";
  const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
  EXPECT_EQ(ergebnis.iNeu, 1);
  EXPECT_EQ((std::vector<int>{ergebnis.iUngueltigesDatum, ergebnis.iUnbekannterAdresstyp, ergebnis.iOhneNamen}),
            (std::vector<int>{1, 3, 1}));
  EXPECT_EQ(ergebnis.Zusammenfassung(),
            u"Von 6 Eintr\u00E4gen: 1 als neue Adresse angelegt, 0 vorhandener Adresse zugeordnet, 5 \u00FCbergangen "
            u"(3 mit unbekanntem Adresstyp, 1 ohne Namen, 1 mit ung\u00FCltigem Geburtsdatum). Flurst\u00FCckszeilen: "
            u"1 eingef\u00FCgt, 0 schon vorhanden.");
  ASSERT_EQ(meldungen.size(), std::size(faelle));
  for (std::size_t k = 0; k < std::size(faelle); ++k) {
    EXPECT_TRUE(zeilen[k].Eintrag->Checked);
    EXPECT_EQ(zeilen[k].Eintrag->GEObueroAdressID, u"-1");
    EXPECT_EQ(meldungen[k].first, gbmWarnung);
    EXPECT_EQ(meldungen[k].second.rfind(faelle[k].meldung, 0), 0u) << UStringToUtf8(meldungen[k].second);
    EXPECT_NE(meldungen[k].second.find(u"Die Adresse wurde nicht geschrieben."), UString::npos);
  }
  EXPECT_FALSE(e->Checked);
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;"), u"1");
  EXPECT_EQ(Wert(u"SELECT GebDatum FROM GBAdresse;"), u"19901224");  // the server form of the test object
  EXPECT_EQ(Zeilen(u"SELECT [#Adresstyp] FROM GBAuftragAdresse;"), std::vector<UString>{u"5"});
  EXPECT_EQ(Wert(u"SELECT Buchfl\u00E4che FROM GBAuftragGemarkung;"), u"<NULL>");

  // the stored address's own save refuses such a date too
  TGBAdresse a;
  a.Nachname = u"Gespeichert";
  a.GebDatum = u"30.02.2000";
  EXPECT_FALSE(GBAdresseSpeichern(a, gb.ADOConnection.get()));
  EXPECT_EQ(a.ID, u"-1");
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].rfind(u"Das Geburtsdatum \"30.02.2000\" ist kein g\u00FCltiges Datum", 0), 0u);
}

TEST(GBSchreibenVergleich, StoredFormOfTheEntryIsNoChange) {
  const UString lang(70, u'x');
  struct Case {
    const char* was;
    std::function<void(TGBAdresse&, TEintrag&)> aendern;
    bool gleich;
  };
  const Case faelle[] = {
      {"as given", [](TGBAdresse&, TEintrag&) {}, true},
      {"no postcode, no town: the placeholder",
       [](TGBAdresse& a, TEintrag& e) {
         a.PLZ = a.Ort = u"-";
         e.Adresse->PLZ.clear();
         e.Adresse->Ort.clear();
       },
       true},
      {"placeholder stored, empty in the entry's other case",
       [](TGBAdresse& a, TEintrag& e) {
         a.PLZ = u"";
         e.Adresse->PLZ = u"-";
       },
       true},
      {"placeholder against a town", [](TGBAdresse& a, TEintrag&) { a.Ort = u"-"; }, false},
      {"placeholder is no street",
       [](TGBAdresse& a, TEintrag& e) {
         a.Strasse = u"-";
         e.Adresse->Strasse.clear();
       },
       false},
      {"names cut to their columns",
       [&](TGBAdresse& a, TEintrag& e) {
         e.Person->Nachname = lang + u"y";
         a.Nachname = UString(64, u'x');
         e.Person->Firma = UString(140, u'f');
         a.Firma = UString(130, u'f');
         e.Adresse->Strasse = lang;
         a.Strasse = UString(48, u'x');
         e.Adresse->PLZ = u"123456789";
         a.PLZ = u"12345678";
       },
       true},
      {"cut, but a different start", [&](TGBAdresse& a, TEintrag& e) {
         e.Person->Nachname = lang;
         a.Nachname = u"y" + UString(63, u'x');
       },
       false},
      {"salutation in any case", [](TGBAdresse&, TEintrag& e) { e.Person->Anrede = u"fRAU"; }, true},
      {"other salutation cut to its column",
       [](TGBAdresse& a, TEintrag& e) {
         e.Person->Anrede = u"Eheleute und Erbengemeinschaft";
         a.PAnrede = u"Eheleute und Erbengemeins";
         a.PAnrede.pop_back();
       },
       true},
      {"title trimmed",
       [](TGBAdresse& a, TEintrag& e) {
         e.Person->Titel = u" Dr. ";
         a.Titel = u"Dr.";
       },
       true},
      {"a grave accent as the insert writes it",
       [](TGBAdresse& a, TEintrag& e) {
         e.Person->Vorname = u"Andre`a`";
         a.Vorname = u"Andr\u00E8\u00E0";
       },
       true},
      {"one character of the postcode", [](TGBAdresse&, TEintrag& e) { e.Adresse->PLZ = u"53116"; }, false},
      {"case of a name", [](TGBAdresse&, TEintrag& e) { e.Person->Nachname = u"schmidt"; }, false},
      {"a title the address lacks", [](TGBAdresse&, TEintrag& e) { e.Person->Titel = u"Dr."; }, false},
  };
  for (const Case& c : faelle) {
    SCOPED_TRACE(c.was);
    TGBAdresse a;
    TEintrag e;
    a.PAnrede = e.Person->Anrede = u"Frau";
    a.Vorname = e.Person->Vorname = u"Anna";
    a.Nachname = e.Person->Nachname = u"Schmidt";
    a.Strasse = e.Adresse->Strasse = u"Hauptstr.";
    a.Hausnr = e.Adresse->Hausnummer = u"3";
    a.PLZ = e.Adresse->PLZ = u"53115";
    a.Ort = e.Adresse->Ort = u"Bonn";
    c.aendern(a, e);
    EXPECT_EQ(AdresseUnveraendert(&a, e.Person.get(), e.Adresse.get()), c.gleich);
  }
  TEintrag mitOrt;
  mitOrt.Adresse->Ort = u"Bonn";
  EXPECT_FALSE(AdresseUnveraendert(nullptr, mitOrt.Person.get(), mitOrt.Adresse.get()));
}

// Entries of every kind the program meets, written into a fresh database, then read from the
// same source again, matched and written a second time: nothing is new and nothing is asked.
TEST_F(Schreiben, SecondWriteOfTheSameEntriesAsksNothing) {
  struct Person {
    const char16_t *anrede, *titel, *vorname, *nachname, *vorname2, *nachname2, *plz, *ort, *strasse;
  };
  const UString langerName = u"Freiherr von und zu Hohenlohe-Langenburg-Waldenburg-Schillingsf\u00FCrst-Bartenstein";
  const UString langeStrasse = u"An der Alten Ziegelei hinter dem Bahnhof am Stadtwald";
  const Person personen[] = {
      {u"Herr", u"", u"Hans", u"Meier", u"", u"", u"53115", u"Bonn", u"Hauptstr."},
      {u"frau", u"Dr.", u"Erika", u"Schulz", u"", u"", u"53111", u"Bonn", u"Weg"},
      {u"Herr", u"  Prof. Dr. ", u"S\u00F6ren", u"Kr\u00FCger", u"", u"", u"", u"", u""},  // no address
      {u"Eheleute", u"", u"Karl", u"Lehmann", u"Erna", u"Lehmann", u"53225", u"Bonn", u"Ring"},
      {u"Herr", u"", u"Maximilian", langerName.c_str(), u"", u"", u"531159999", u"Bonn-Bad Godesberg",
       langeStrasse.c_str()},
      {u"", u"", u"Ren\u00E9", u"Cafe`", u"", u"", u"", u"K\u00F6ln", u"Dom"},
      {u"Firma", u"", u"", u"", u"", u"", u"50667", u"K\u00F6ln", u"Markt"},
  };
  auto eintraegeAnlegen = [&](bool oVerknuepfen) {
    zeilen.clear();
    int n = 0;
    for (const Person& p : personen)
      for (int flurstueck = 1; flurstueck <= 2; ++flurstueck) {  // every owner of two parcels
        TEintrag* e = NeuerEintrag(u"P" + IntToStr(n), p.anrede, p.vorname, p.nachname);
        e->Person->Titel = p.titel;
        e->Person2->Vorname = p.vorname2;
        e->Person2->Nachname = p.nachname2;
        if (UString(p.anrede) == u"Firma") e->Person->Firma = u"Bau GmbH & Co. KG";
        e->Adresse->PLZ = p.plz;
        e->Adresse->Ort = p.ort;
        e->Adresse->Strasse = p.strasse;
        e->Adresse->Hausnummer = UString(p.strasse).empty() ? u"" : u"1";
        e->Flurstuecksdaten->Flurstueck = IntToStr(10 + flurstueck);
        e->FlurstueckID = u"DENW12AB000000" + IntToStr(10 + flurstueck);
        if (oVerknuepfen) {
          UString ergebnis;
          zeilen.back().Bild = GBAdressIDErmitteln(e, gb, &auftrag, ergebnis);
        }
        if (flurstueck == 2) ++n;
      }
  };
  gb.LadeGBAdressen();
  gb.LadeGBAuftragAdressen(7);
  eintraegeAnlegen(true);
  const TGBSchreibErgebnis erstes = GBSchreiben(umgebung);
  EXPECT_EQ(dialoge, 0);
  EXPECT_EQ(erstes.iEintraege, 14);
  EXPECT_EQ(erstes.iNeu, 7);
  EXPECT_EQ(erstes.iZugeordnet, 7);  // the second parcel of each owner
  EXPECT_EQ(erstes.Uebergangen(), 0);
  EXPECT_EQ(erstes.iFlurstueckeNeu, 14);
  EXPECT_EQ(erstes.iFlurstueckeVorhanden, 0);
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;"), u"7");
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAuftragGemarkung;"), u"14");
  EXPECT_EQ(Wert(u"SELECT PLZ || Ort FROM GBAdresse WHERE Nachname='Kr\u00FCger';"), u"--");

  // the same source read again: fresh entries, matched against what the first write stored
  eintraege.clear();
  eintraegeAnlegen(true);
  for (const TSchreibZeile& z : zeilen) EXPECT_EQ(z.Bild, ciBildVorhanden) << UStringToUtf8(z.Eintrag->GetName());
  const TGBSchreibErgebnis zweites = GBSchreiben(umgebung);
  EXPECT_EQ(dialoge, 0);
  EXPECT_EQ(zweites.iEntscheidungen, 0);
  EXPECT_EQ(zweites.iNeu, 0);
  EXPECT_EQ(zweites.iZugeordnet, 14);
  EXPECT_EQ(zweites.iFlurstueckeNeu, 0);
  EXPECT_EQ(zweites.iFlurstueckeVorhanden, 14);
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;"), u"7");
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAuftragGemarkung;"), u"14");
  EXPECT_EQ(zweites.Zusammenfassung(),
            u"Von 14 Eintr\u00E4gen: 0 als neue Adresse angelegt, 14 vorhandener Adresse zugeordnet, 0 \u00FCbergangen. "
            u"Flurst\u00FCckszeilen: 0 eingef\u00FCgt, 14 schon vorhanden.");
  EXPECT_TRUE(meldungen.empty()) << UStringToUtf8(meldungen.front().second);
}

// The write action places the contact values of an entry as InsertCommunication places them
// value by value: the same rows, values and positions, also against rows stored before.
TEST_F(Schreiben, ContactValuesOfAnEntryLandAsEachAloneLands) {
  struct Case {
    std::vector<UString> vorher;  // "Typ, Wert, [_Wert], Sortierung" of rows stored before
    std::vector<UString> telefon, fax, email;
  } cases[] = {
      {{}, {u"0228 1", u" 0228 1 ", u""}, {u"", u"030-9"}, {u""}},
      {{u"2, '', '', 2", u"4, 'w', 'w', 6"}, {u""}, {u"030-9", u"030 9"}, {u"a@b.de"}},
      {{u"0, NULL, NULL, 0", u"0, '0228 1', '02281', 1"}, {u"0228 1", u"0171"}, {}, {u"x@y.de", u""}},
      {{u"1, 'a', 'a', 3", u"0, 'b', '', 4"}, {u"", u"0228"}, {u""}, {}},
      {{u"3, 'q', 'q', 'abc'"}, {u"1"}, {}, {}},  // a position that is no number
  };
  gb.LadeGBAdressen();
  entscheidung = eAlleAlt;
  int id = 100;
  for (const Case& c : cases) {
    const UString a = IntToStr(++id), b = IntToStr(++id);
    for (const UString& adresse : {a, b}) {
      Sql(u"INSERT INTO GBAdresse (ID, Nachname) VALUES (" + adresse + u", 'K" + adresse + u"');");
      for (const UString& zeile : c.vorher)
        Sql(u"INSERT INTO GBAdresseKommunikation ([#Adresse], Typ, Wert, [_Wert], Sortierung) VALUES (" + adresse +
            u", " + zeile + u");");
    }
    gb.LadeGBAdressen();
    zeilen.clear();
    TEintrag* e = NeuerEintrag(u"P" + a, u"Herr", u"Hans", u"K" + a, ciBildVorhanden);
    e->GEObueroAdressID = a;
    for (const UString& w : c.telefon) e->Kontaktdaten->Telefon->Add(w);
    for (const UString& w : c.fax) e->Kontaktdaten->Fax->Add(w);
    for (const UString& w : c.email) e->Kontaktdaten->Email->Add(w);
    const std::size_t vorher = meldungen.size();
    GBSchreiben(umgebung);
    const std::size_t imSchreiben = meldungen.size() - vorher;
    const std::pair<const std::vector<UString>*, const char16_t*> listen[] = {
        {&c.telefon, u"0"}, {&c.fax, u"2"}, {&c.email, u"3"}};
    for (const auto& [liste, typ] : listen)
      for (std::size_t j = 0; j < liste->size(); ++j) InsertCommunication(gb, b, static_cast<int>(j), Trim((*liste)[j]), typ);
    EXPECT_EQ(meldungen.size() - vorher - imSchreiben, imSchreiben) << id;
    const UString rows = u"SELECT Typ, Wert, [_Wert], Sortierung FROM GBAdresseKommunikation WHERE [#Adresse]=";
    EXPECT_EQ(Zeilen(rows + a + u" ORDER BY ID;"), Zeilen(rows + b + u" ORDER BY ID;")) << id;
  }
}

// While it writes, the embedded database is this program's alone; the addresses it adds are
// found by the later rows of the same owner, and afterwards others can write again.
TEST_F(Schreiben, EmbeddedDatabaseWrittenAloneAndFreeAfterwards) {
  const std::unique_ptr<TGeobuero> eingebettet = Eingebettet("eingebettet.sqlite");
  const std::size_t bekannt = eingebettet->obListGBAdresse->size();
  umgebung.Geobuero = eingebettet.get();
  umgebung.Auftrag = nullptr;
  // three owners of two parcels each, the rows interleaved
  for (const char16_t* p : {u"A", u"B", u"A", u"C", u"B", u"C"}) NeuerEintrag(p, u"Herr", u"Hans", UString(u"Eigner ") + p);
  const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
  EXPECT_EQ(dialoge, 0);
  EXPECT_EQ(ergebnis.iNeu, 3);
  EXPECT_EQ(ergebnis.iZugeordnet, 3);
  EXPECT_EQ(eingebettet->obListGBAdresse->size(), bekannt + 3);
  auto id = [this](std::size_t i) { return zeilen[i].Eintrag->GEObueroAdressID; };
  EXPECT_EQ(id(0), id(2));
  EXPECT_EQ(id(1), id(4));
  EXPECT_EQ(id(3), id(5));
  EXPECT_EQ(std::set<UString>({id(0), id(1), id(3)}).size(), 3u);
  EXPECT_TRUE(meldungen.empty()) << UStringToUtf8(meldungen.front().second);

  EXPECT_NO_THROW(AndereVerbindung(dir / "eingebettet.sqlite")->Execute(u"INSERT INTO GBAdresse (Nachname) VALUES ('Andere');"));
}

// Holding the embedded database alone, the write leaves out the deletes, reads and rewrites that
// cannot change a row of an address it inserted. The tables end as they end when every
// statement runs (the same database not held alone), but for the ids of the rows left in
// place; the counts are the same, also for a second write of the same rows into each.
TEST_F(Schreiben, HeldAloneTheEmbeddedDatabaseEndsAsWithEveryStatement) {
  struct Zeile {
    const char16_t *person, *vorname, *typen, *flurstueck, *info, *telefon;
  };
  const Zeile tabelle[] = {
      {u"A", u"Hans", u"5", u"11", u"", u""},
      {u"B", u"Karl", u"5", u"11", u"", u"0171 2"},  // another owner of the parcel
      {u"A", u"Hans", u"5", u"12", u"", u"0228 1"},  // the first contact after a row without
      {u"A", u"Hans", u"5", u"12", u"", u"0228 1"},  // the parcel again: its row is replaced
      {u"B", u"Karl", u"5", u"12", u"", u""},
      {u"A", u"Hans", u"5", u"13", u"", u"0228 2"},
      {u"A", u"Hans", u"5", u"13", u"2", u""},  // a typed row replaces the one without a type
      {u"A", u"Hans", u"5", u"14", u"2", u""},
      {u"A", u"Hans", u"5", u"14", u"", u""},    // a row without a type leaves the typed one
      {u"A", u"Hans", u"5|4", u"15", u"", u""},  // another address type joins the job's rows
      {u"A", u"Hans", u"5", u"16", u"", u""},    // and stays for the rest of the write
      {u"A", u"Johann", u"5", u"17", u"", u""},  // other words (the address is kept)
      {u"A", u"Johann", u"5", u"18", u"", u""},  // and the same again
      {u"B", u"Karl", u"4", u"18", u"1", u""},
      {u"B", u"Karl", u"4", u"19", u"1", u"/"},  // a value of no letter or digit, twice
      {u"B", u"Karl", u"4", u"19", u"1", u"/"},
  };
  auto anlegen = [this](const char* name, bool oAllein) {
    std::unique_ptr<TGeobuero> g = Eingebettet(name);
    g->oEingebettet = oAllein;  // not embedded: every statement runs
    g->ADOConnection->Execute(u"INSERT INTO GBKonto (ID, Kurzname) VALUES (4, 'M');");
    return g;
  };
  std::map<UString, UString> adressen;  // person -> address id of the first write
  auto schreiben = [&](TGeobuero& g) {
    umgebung.Geobuero = &g;
    zeilen.clear();
    eintraege.clear();
    for (const Zeile& z : tabelle) {
      TEintrag* e = NeuerEintrag(z.person, u"Herr", z.vorname, UString(z.person) == u"A" ? u"Meier" : u"Zander");
      e->AdresstypID = z.typen;
      e->Flurstuecksdaten->Flurstueck = z.flurstueck;
      e->Flurstuecksdaten->FlurstuecksinfotypID = z.info;
      if (*z.telefon != 0) e->Kontaktdaten->Telefon->Add(z.telefon);
      if (const auto it = adressen.find(z.person); it != adressen.end()) {
        e->GEObueroAdressID = it->second;
        zeilen.back().Bild = ciBildVorhanden;
      }
    }
    return GBSchreiben(umgebung);
  };
  auto tabellen = [](TGeobuero& g) {
    std::vector<std::vector<UString>> t;
    for (const char16_t* name :
         {u"GBAdresse", u"GBAdresseWortIndex", u"GBAdresseKommunikation", u"GBAuftragAdresse", u"GBAuftragGemarkung"}) {
      TADOQuery q(g.ADOConnection.get());
      q.SQL = u"SELECT * FROM " + UString(name) + u";";
      q.Open();
      std::vector<UString> zeilen;
      for (; !q.Eof(); q.Next()) {
        UString s;
        for (int i = 0; i < q.FieldCount(); ++i)
          if (q.Fields(i).FieldName != u"ID" || UString(name) == u"GBAdresse")
            s += (q.Fields(i).IsNull() ? UString(u"<NULL>") : q.Fields(i).AsString()) + u"|";
        zeilen.push_back(s);
      }
      std::sort(zeilen.begin(), zeilen.end());
      t.push_back(zeilen);
    }
    return t;
  };
  auto groessteID = [](TGeobuero& g, const UString& tabelle) {
    TADOQuery q(g.ADOConnection.get());
    q.SQL = u"SELECT MAX(ID) FROM " + tabelle + u";";
    q.Open();
    return q.Fields(0).AsInteger();
  };
  auto zahlen = [](const TGBSchreibErgebnis& e) {
    return std::vector<int>{e.iNeu, e.iZugeordnet, e.iFlurstueckeNeu, e.iFlurstueckeVorhanden, e.iEntscheidungen};
  };
  auftrag.AuftragsID = 1;  // the example job
  const std::unique_ptr<TGeobuero> allein = anlegen("allein.sqlite", true);
  const std::unique_ptr<TGeobuero> jede = anlegen("jede.sqlite", false);

  const TGBSchreibErgebnis erstesAllein = schreiben(*allein);
  const TGBSchreibErgebnis erstesJede = schreiben(*jede);
  for (const TSchreibZeile& z : zeilen) adressen.emplace(z.Eintrag->Person->ID, z.Eintrag->GEObueroAdressID);
  EXPECT_EQ(zahlen(erstesAllein), (std::vector<int>{2, 14, 13, 3, 2}));
  EXPECT_EQ(zahlen(erstesJede), zahlen(erstesAllein));
  EXPECT_EQ(tabellen(*allein), tabellen(*jede));
  // statements were left out: the rows kept in place keep their ids (job assignments that stay
  // keep theirs either way)
  EXPECT_LT(groessteID(*allein, u"GBAdresseWortIndex"), groessteID(*jede, u"GBAdresseWortIndex"));
  EXPECT_EQ(groessteID(*allein, u"GBAuftragAdresse"), groessteID(*jede, u"GBAuftragAdresse"));

  // The second write finds every address; the two rows without a type beside a typed one of
  // their parcel are new again, as the typed row removed them.
  const TGBSchreibErgebnis zweitesAllein = schreiben(*allein);
  const TGBSchreibErgebnis zweitesJede = schreiben(*jede);
  EXPECT_EQ(zahlen(zweitesAllein), (std::vector<int>{0, 16, 2, 14, 2}));
  EXPECT_EQ(zahlen(zweitesJede), zahlen(zweitesAllein));
  EXPECT_EQ(tabellen(*allein), tabellen(*jede));
  EXPECT_TRUE(meldungen.empty()) << UStringToUtf8(meldungen.front().second);
}

// A parcel is its district, Flur and number: the same number in another Flur is another parcel
// and keeps its row, in the first write and in every later one. An empty Flur is one parcel,
// whether it is stored as NULL or as ''.
TEST_F(Schreiben, ParcelNumberInAnotherFlurIsAnotherParcel) {
  for (const bool eingebettet : {false, true}) {
    const std::unique_ptr<TGeobuero> eigene = eingebettet ? Eingebettet("flure.sqlite") : nullptr;
    TGeobuero& g = eingebettet ? *eigene : gb;
    umgebung.Geobuero = &g;
    auftrag.AuftragsID = eingebettet ? 1 : 7;  // the embedded database's example job
    auto schreiben = [&] {
      g.LadeGBAdressen();
      g.LadeGBAuftragAdressen(auftrag.AuftragsID);
      zeilen.clear();
      eintraege.clear();
      for (const char16_t* flur : {u"1", u"2", u""}) {
        TEintrag* e = NeuerEintrag(u"P1", u"Herr", u"Hans", u"Meier");
        e->Flurstuecksdaten->Flur = flur;
        e->Flurstuecksdaten->Flurstueck = u"1";
        UString ergebnis;
        zeilen.back().Bild = GBAdressIDErmitteln(e, g, &auftrag, ergebnis);
      }
      return GBSchreiben(umgebung);
    };
    const UString zeilenDesAuftrags =
        u"SELECT COUNT(*) FROM GBAuftragGemarkung WHERE [#Auftrag]=" + IntToStr(auftrag.AuftragsID) + u";";
    const TGBSchreibErgebnis erstes = schreiben();
    EXPECT_EQ(erstes.iFlurstueckeNeu, 3) << eingebettet;
    EXPECT_EQ(erstes.iFlurstueckeVorhanden, 0) << eingebettet;
    EXPECT_EQ(Wert(zeilenDesAuftrags, g.ADOConnection.get()), u"3") << eingebettet;
    g.ADOConnection->Execute(u"UPDATE GBAuftragGemarkung SET Flur='' WHERE Flur IS NULL;");
    const TGBSchreibErgebnis zweites = schreiben();
    EXPECT_EQ(zweites.iNeu, 0) << eingebettet;
    EXPECT_EQ(zweites.iFlurstueckeNeu, 0) << eingebettet;
    EXPECT_EQ(zweites.iFlurstueckeVorhanden, 3) << eingebettet;
    EXPECT_EQ(Wert(zeilenDesAuftrags, g.ADOConnection.get()), u"3") << eingebettet;
  }
  EXPECT_EQ(dialoge, 0);
  EXPECT_TRUE(meldungen.empty()) << UStringToUtf8(meldungen.front().second);
}

// Owners as stock extracts hold them: one owner held by two person objects of the same name
// and address, and people at one address whose names differ by a letter or two or by a legal
// form. Written, read again after a restart and written again, nothing changes; written into
// a second job, every parcel gets the same owners by name.
TEST_F(Schreiben, SecondWriteAfterRestartChangesNothingAndAnotherJobGetsTheSameOwners) {
  struct Eigner {
    const char16_t *person, *anrede, *vorname, *nachname, *firma, *hausnr;
  };
  const Eigner eigner[] = {
      {u"PA", u"Herr", u"Hans", u"Meier", u"", u"1"},  // one owner, two person objects
      {u"PB", u"Herr", u"Hans", u"Meier", u"", u"1"},
      {u"PC", u"Herr", u"Peter", u"Meurer", u"", u"2"},
      {u"PD", u"Frau", u"Petra", u"Meurer", u"", u"2"},
      {u"PE", u"Frau", u"Elfrieda", u"Meurer", u"", u"2"},
      {u"PF", u"Frau", u"Anna Maria", u"Peter", u"", u"3"},
      {u"PG", u"Frau", u"Anna Maria", u"Dieter", u"", u"3"},
      {u"PH", u"Frau", u"Maria", u"Merz", u"", u"4"},
      {u"PI", u"Frau", u"Maria", u"M\u00E4rz", u"", u"4"},
      {u"PJ", u"Herr", u"Peter", u"Meier", u"", u"5"},
      {u"PK", u"Herr", u"Peter", u"Meyer", u"", u"5"},
      {u"PL", u"Firma", u"", u"", u"Gude Handelsgesellschaft", u"6"},
      {u"PM", u"Firma", u"", u"", u"Gude Handelsgesellschaft mbH", u"6"},
  };
  std::unique_ptr<TGeobuero> g = Eingebettet("bestand.sqlite");
  g->ADOConnection->Execute(u"INSERT INTO GBAuftrag (ID, Nummer) VALUES (2, 'zweiter');");
  TGBAuftrag zweiter;
  zweiter.AuftragsID = 2;
  auftrag.AuftragsID = 1;
  // Every owner's parcel of its number in Flur 1 and in Flur 2; Peter and Elfrieda Meurer own
  // 69/2 together. The entries are matched as the program matches them after reading a file.
  auto schreiben = [&](TGBAuftrag& job) {
    umgebung.Geobuero = g.get();
    umgebung.Auftrag = &job;
    g->LadeGBAdressen();
    g->LadeGBAuftragAdressen(job.AuftragsID);
    zeilen.clear();
    eintraege.clear();
    auto eintrag = [&](const Eigner& o, const UString& flur, const UString& flurstueck) {
      TEintrag* e = NeuerEintrag(o.person, o.anrede, o.vorname, o.nachname);
      e->Person->Firma = o.firma;
      e->Adresse->Hausnummer = o.hausnr;
      e->Flurstuecksdaten->Flur = flur;
      e->Flurstuecksdaten->Flurstueck = flurstueck;
      UString ergebnis;
      zeilen.back().Bild = GBAdressIDErmitteln(e, *g, &job, ergebnis);
    };
    for (std::size_t i = 0; i < std::size(eigner); ++i)
      for (const char16_t* flur : {u"1", u"2"}) eintrag(eigner[i], flur, IntToStr(static_cast<int>(i) + 1));
    eintrag(eigner[2], u"3", u"69/2");
    eintrag(eigner[4], u"3", u"69/2");
    return GBSchreiben(umgebung);
  };
  auto adressen = [&] {
    std::map<UString, UString> m;  // person -> address
    for (const TSchreibZeile& z : zeilen) m[z.Eintrag->Person->ID] = z.Eintrag->GEObueroAdressID;
    return m;
  };
  // "Flur|parcel: names" of the job's parcel rows
  auto eignerJeFlurstueck = [&](int job) {
    TADOQuery q(g->ADOConnection.get());
    q.SQL = u"SELECT p.Flur || '|' || p.Flurst\u00FCck || ': ' || group_concat(n, ', ') FROM (SELECT p.Flur, "
            u"p.Flurst\u00FCck, COALESCE(a.Vorname, '') || ' ' || COALESCE(a.Nachname, a.Firma) AS n FROM "
            u"GBAuftragGemarkung p JOIN GBAdresse a ON a.ID = p.[#Adresse] WHERE p.[#Auftrag]=" +
            IntToStr(job) + u" ORDER BY 1, 2, 3) p GROUP BY p.Flur, p.Flurst\u00FCck ORDER BY 1;";
    q.Open();
    std::vector<UString> v;
    for (; !q.Eof(); q.Next()) v.push_back(q.Fields(0).AsString());
    return v;
  };

  const TGBSchreibErgebnis erstes = schreiben(auftrag);
  EXPECT_EQ(erstes.iNeu, 13);
  EXPECT_EQ(erstes.iFlurstueckeNeu, 28);
  EXPECT_EQ(erstes.iFlurstueckeVorhanden, 0);
  const std::map<UString, UString> ersteAdressen = adressen();
  const std::vector<UString> zahlen = Zeilenzahlen(*g);
  const std::vector<UString> ersterAuftrag = eignerJeFlurstueck(1);
  ASSERT_EQ(ersterAuftrag.size(), 27u);
  EXPECT_EQ(ersterAuftrag.back(), u"3|69/2: Elfrieda Meurer, Peter Meurer");

  // a restart: a new connection, caches and entries
  g->ADOConnection->Close();
  g = Eingebettet("bestand.sqlite");
  const TGBSchreibErgebnis zweites = schreiben(auftrag);
  EXPECT_EQ(adressen(), ersteAdressen);
  EXPECT_EQ(zweites.iNeu, 0);
  EXPECT_EQ(zweites.iFlurstueckeNeu, 0);
  EXPECT_EQ(zweites.iFlurstueckeVorhanden, 28);
  EXPECT_EQ(zweites.iEntscheidungen, 0);
  EXPECT_EQ(Zeilenzahlen(*g), zahlen);
  EXPECT_EQ(eignerJeFlurstueck(1), ersterAuftrag);

  // the second job knows no person identifier: the names decide
  const TGBSchreibErgebnis drittes = schreiben(zweiter);
  EXPECT_EQ(drittes.iNeu, 0);
  EXPECT_EQ(drittes.iEntscheidungen, 0);
  EXPECT_EQ(eignerJeFlurstueck(2), ersterAuftrag);
  EXPECT_EQ(dialoge, 0);
  EXPECT_TRUE(meldungen.empty()) << UStringToUtf8(meldungen.front().second);
}

// The decision compares with the stored address as the database holds it now (another program
// may have changed it since the program read it), shows those values and keeps them. While a
// dialog or message of the write waits for the user, others can read the embedded database;
// one that keeps it open afterwards leaves the write to normal locking, and nothing fails.
TEST_F(Schreiben, DecisionSeesTheDatabaseAndWaitsWithoutLock) {
  const fs::path datei = dir / "entscheidung.sqlite";
  const std::unique_ptr<TGeobuero> g = Eingebettet("entscheidung.sqlite");
  umgebung.Geobuero = g.get();
  umgebung.Auftrag = nullptr;
  g->ADOConnection->Execute(
      u"INSERT INTO GBAdresse (ID, [#PAnrede], Vorname, Nachname, PLZ, Ort, Strasse, Hausnr) VALUES "
      u"(500, 0, 'Hans', 'Meier', '53115', 'Bonn', 'Hauptstr.', '12 a'), "
      u"(501, 1, 'Eva', 'Meier', '53115', 'Bonn', 'Alter Weg', '12 a');");
  g->LadeGBAdressen();
  {
    const std::unique_ptr<TADOConnection> andere = AndereVerbindung(datei);
    andere->Execute(u"UPDATE GBAdresse SET Strasse='Brunnenstra\u00DFe' WHERE ID=500;");
    andere->Execute(u"UPDATE GBAdresse SET Strasse='Hauptstr.' WHERE ID=501;");  // now as the entry has it
  }
  NeuerEintrag(u"P3", u"Herr", u"Otto", u"Ohne")->AdresstypID.clear();
  TEintrag* hans = NeuerEintrag(u"P1", u"Herr", u"Hans", u"Meier", ciBildVorhanden);
  hans->GEObueroAdressID = u"500";
  TEintrag* eva = NeuerEintrag(u"P2", u"Frau", u"Eva", u"Meier", ciBildVorhanden);
  eva->GEObueroAdressID = u"501";

  std::vector<UString> gezeigt, gelesen;
  std::unique_ptr<TADOConnection> bleibt;  // opened during the dialog and kept open
  pfMeldungUmleiten = [&](TMeldungsart, const UString&) {
    gelesen.push_back(Wert(u"SELECT COUNT(*) FROM GBAdresse;", AndereVerbindung(datei).get()));
  };
  umgebung.OnEntscheidung = [&](TGBAdresse* a, TEintrag*, bool) {
    ++dialoge;
    gezeigt.push_back(a != nullptr ? a->Strasse : UString(u"<nil>"));
    bleibt = AndereVerbindung(datei);
    gelesen.push_back(Wert(u"SELECT COUNT(*) FROM GBAdresse;", bleibt.get()));
    return eAlt;
  };
  const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
  EXPECT_EQ(dialoge, 1);
  EXPECT_EQ(gezeigt, std::vector<UString>{u"Brunnenstra\u00DFe"});
  EXPECT_EQ(gelesen, (std::vector<UString>{u"2", u"2"}));
  EXPECT_EQ(ergebnis.iZugeordnet, 2);
  EXPECT_EQ(Wert(u"SELECT Strasse FROM GBAdresse WHERE ID=500;", bleibt.get()), u"Brunnenstra\u00DFe");
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresseWortIndex;", bleibt.get()), u"14");
  EXPECT_EQ(g->GetGBAdresse(u"500")->Strasse, u"Brunnenstra\u00DFe");
  for (const auto& m : meldungen) ADD_FAILURE() << UStringToUtf8(m.second);
}

// Where the stored address stays although the entry differs (the owner moved), its word index
// keeps the stored values, so that a search finds the address as it is; taken over, the entry's.
TEST_F(Schreiben, WordIndexFollowsTheAddressAsStored) {
  const std::vector<UString> alt{u"hildegar", u"dewald", u"54429", u"heddert", u"hauptstr", u"29"};
  const std::vector<UString> neu{u"hildegar", u"dewald", u"54411", u"hermeske", u"lindenwe", u"4"};
  struct Case {
    TEntscheidung antwort;   // the dialog's answer
    TEntscheidung vorher;    // the decision remembered before the write
    std::vector<UString> woerter;
    int dialoge;
  } cases[] = {
      {eAlt, eKeine, alt, 1},  {eKeine, eKeine, alt, 1}, {eAlt, eAlleAlt, alt, 0},
      {eNeu, eKeine, neu, 1},  {eAlt, eAlleNeu, neu, 0},
  };
  for (const Case& c : cases) {
    Sql(u"DELETE FROM GBAdresse;");
    Sql(u"DELETE FROM GBAdresseWortIndex;");
    Sql(u"INSERT INTO GBAdresse (ID, [#PAnrede], Vorname, Nachname, PLZ, Ort, Strasse, Hausnr) VALUES "
        u"(1, 1, 'Hildegard', 'Dewald', '54429', 'Heddert', 'Hauptstra\u00DFe', '29');");
    gb.obListGBAdresse.reset();
    gb.LadeGBAdressen();
    zeilen.clear();
    eintraege.clear();
    TEintrag* e = NeuerEintrag(u"P1", u"Frau", u"Hildegard", u"Dewald", ciBildVorhanden);
    e->GEObueroAdressID = u"1";
    e->Adresse->PLZ = u"54411";
    e->Adresse->Ort = u"Hermeskeil";
    e->Adresse->Strasse = u"Lindenweg";
    e->Adresse->Hausnummer = u"4";
    antwort = c.antwort;
    entscheidung = c.vorher;
    dialoge = 0;
    const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
    EXPECT_EQ(dialoge, c.dialoge);
    EXPECT_EQ(ergebnis.iZugeordnet, 1);
    EXPECT_EQ(Zeilen(u"SELECT Wort FROM GBAdresseWortIndex WHERE [#Adresse]=1 ORDER BY ID;"), c.woerter)
        << "answer " << c.antwort << ", remembered " << c.vorher;
  }
}

// A rewrite into the same job keeps the rows of the types that stay, with their id and what the
// office wrote into them; within one write an address holds the types of all its entries.
TEST_F(Schreiben, AssignmentsThatStayAreKept) {
  optionen.sBemerkungText = U8("eingespielt durch Eignerbrücke am DD.MM.YYYY, HH:NN:SS");
  Sql(u"INSERT INTO GBAdresse (ID, [#PAnrede], Vorname, Nachname, PLZ, Ort, Strasse, Hausnr) VALUES "
      u"(1, 0, 'Hans', 'Meier', '53115', 'Bonn', 'Hauptstr.', '12 a');");
  Sql(u"INSERT INTO GBAuftragAdresse (ID, [#Adresse], [#Auftrag], [#Adresstyp], Bemerkung, GMLID, ONR) VALUES "
      u"(50, 1, 7, 1, 'Zustimmung liegt vor', NULL, 'X1'), "
      u"(51, 1, 7, 3, 'eingespielt durch Eignerbr\u00FCcke am 01.02.2025, 10:11:12', 'P1', NULL), "
      u"(52, 1, 7, 4, 'Miteigent\u00FCmer', 'P1', NULL), "
      u"(53, 1, 8, 4, 'anderer Auftrag', 'P1', NULL);");
  gb.LadeGBAdressen();
  // an owner holding one parcel in hereditary building right (types 1 and 2) and, later in the
  // list, another parcel plainly (type 1); type 3 stays from the earlier remark, type 4 (the
  // office's, which no entry gives) stays as it is
  auto eintrag = [&](const char16_t* typen, const char16_t* flurstueck) {
    TEintrag* e = NeuerEintrag(u"P1", u"Herr", u"Hans", u"Meier", ciBildVorhanden);
    e->GEObueroAdressID = u"1";
    e->AdresstypID = typen;
    e->Flurstuecksdaten->Flurstueck = flurstueck;
    return e;
  };
  eintrag(u"1|2|3", u"17/2");
  eintrag(u"1", u"18");
  const TGBSchreibErgebnis erstes = GBSchreiben(umgebung);
  EXPECT_EQ(erstes.iZugeordnet, 2);
  EXPECT_EQ(dialoge, 0);
  const UString bemerkung = Wert(u"SELECT Bemerkung FROM GBAuftragAdresse WHERE [#Adresstyp]=2;");
  EXPECT_TRUE(BemerkungErsetzbar(bemerkung, optionen.sBemerkungText));
  EXPECT_NE(bemerkung, u"<none>");
  const std::vector<UString> nachErstem =
      Zeilen(u"SELECT ID, [#Auftrag], [#Adresstyp], Bemerkung, GMLID, ONR FROM GBAuftragAdresse ORDER BY ID;");
  EXPECT_EQ(nachErstem,
            (std::vector<UString>{u"50|7|1|Zustimmung liegt vor|P1|X1", u"51|7|3|" + bemerkung + u"|P1|<NULL>",
                                  u"52|7|4|Miteigent\u00FCmer|P1|<NULL>", u"53|8|4|anderer Auftrag|P1|<NULL>",
                                  u"54|7|2|" + bemerkung + u"|P1|<NULL>"}));
  EXPECT_EQ(gb.GetAdresstypen(u"1", u"7"), u"1|3|4|2");

  // written again: every row stays as it is, but for the remark of this write
  for (const TSchreibZeile& z : zeilen) z.Eintrag->Checked = true;
  GBSchreiben(umgebung);
  EXPECT_EQ(Zeilen(u"SELECT ID, [#Auftrag], [#Adresstyp], GMLID, ONR FROM GBAuftragAdresse ORDER BY ID;"),
            (std::vector<UString>{u"50|7|1|P1|X1", u"51|7|3|P1|<NULL>", u"52|7|4|P1|<NULL>", u"53|8|4|P1|<NULL>",
                                  u"54|7|2|P1|<NULL>"}));
  EXPECT_EQ(Wert(u"SELECT Bemerkung FROM GBAuftragAdresse WHERE ID=50;"), u"Zustimmung liegt vor");

  // a type taken out of every entry of the address in the window goes; the office's type 4 stays
  for (const TSchreibZeile& z : zeilen) {
    z.Eintrag->Checked = true;
    AdresstypenGewaehlt(*z.Eintrag, u"1");
  }
  GBSchreiben(umgebung);
  EXPECT_EQ(Zeilen(u"SELECT ID, [#Auftrag], [#Adresstyp] FROM GBAuftragAdresse ORDER BY ID;"),
            (std::vector<UString>{u"50|7|1", u"52|7|4", u"53|8|4"}));
  for (const auto& m : meldungen) ADD_FAILURE() << UStringToUtf8(m.second);
}

// "Neu übernehmen" puts the remark into the notes only where they are empty or an earlier remark.
TEST_F(Schreiben, NotesOfTheOfficeStay) {
  optionen.sBemerkungText = U8("eingespielt durch Eignerbrücke am DD.MM.YYYY, HH:NN:SS");
  Sql(u"INSERT INTO GBAdresse (ID, Vorname, Nachname, Notizen) VALUES (1, 'Hans', 'Alt', 'Erbengemeinschaft, "
      u"R\u00FCckfrage'), (2, 'Eva', 'Alt', 'eingespielt durch Eignerbr\u00FCcke am 01.02.2025, 10:11:12'), "
      u"(3, 'Otto', 'Alt', NULL);");
  gb.LadeGBAdressen();
  for (const char16_t* id : {u"1", u"2", u"3"}) NeuerEintrag(u"P" + UString(id), u"Herr", u"Neu", u"Neu", ciBildVorhanden)
                                                   ->GEObueroAdressID = id;
  antwort = eNeu;
  EXPECT_EQ(GBSchreiben(umgebung).iAktualisiert, 3);
  const std::vector<UString> notizen = Zeilen(u"SELECT Nachname, Notizen FROM GBAdresse ORDER BY ID;");
  ASSERT_EQ(notizen.size(), 3u);
  EXPECT_EQ(notizen[0], u"Neu|Erbengemeinschaft, R\u00FCckfrage");
  for (const UString& n : {notizen[1], notizen[2]}) {
    EXPECT_EQ(Copy(n, 1, 4), u"Neu|");
    EXPECT_TRUE(BemerkungErsetzbar(Copy(n, 5, 200), optionen.sBemerkungText)) << UStringToUtf8(n);
    EXPECT_NE(n, u"Neu|<NULL>");
  }
  EXPECT_NE(notizen[1], u"Neu|eingespielt durch Eignerbr\u00FCcke am 01.02.2025, 10:11:12");
}

// A person written in one job is known by its identifier in a new one: renamed, it is asked for
// instead of getting a second address; of a name stored twice, the identifier picks its own.
TEST_F(Schreiben, PersonKnownInAnyJob) {
  Sql(u"INSERT INTO GBAuftrag (ID, Nummer) VALUES (8, '2026-2');");
  Sql(u"INSERT INTO GBAdresse (ID, [#PAnrede], Vorname, Nachname, PLZ, Ort, Strasse, Hausnr) VALUES "
      u"(1, 1, 'Anna', 'Berg', '53115', 'Bonn', 'Hauptstr.', '12 a'), "
      u"(2, 1, 'Eva', 'Kurz', '53115', 'Bonn', 'Hauptstr.', '3'), "
      u"(3, 1, 'Eva', 'Kurz', '53117', 'Bonn', 'Am Hang', '9'), "
      u"(4, 0, 'Karl', 'Doppelt', '53115', 'Bonn', 'Hauptstr.', '1'), "
      u"(5, 0, 'Karl', 'Doppelt', '53115', 'Bonn', 'Hauptstr.', '2');");
  Sql(u"INSERT INTO GBAuftragAdresse ([#Adresse], [#Auftrag], [#Adresstyp], GMLID) VALUES "
      u"(1, 7, 5, 'PA'), (2, 7, 5, 'PE'), (4, 7, 5, 'PK'), (5, 7, 5, 'PK');");
  gb.LadeGBAdressen();
  TGBAuftrag neuer;
  neuer.AuftragsID = 8;
  gb.LadeGBAuftragAdressen(8);
  umgebung.Auftrag = &neuer;
  struct Fall {
    const char16_t *person, *vorname, *nachname, *strasse, *hausnr;
    int bild;
    UString id;
  } faelle[] = {
      {u"PA", u"Anna", u"Winter", u"Hauptstr.", u"12 a", ciBildVorhandenInAnderemAuftrag, u"1"},  // renamed
      {u"PE", u"Eva", u"Kurz", u"Lindenweg", u"4", ciBildVorhandenInAnderemAuftrag, u"2"},  // moved, name twice
      {u"PK", u"Karl", u"Doppelt", u"Hauptstr.", u"2", ciBildVorhandenInAnderemAuftrag, u"5"},  // two: by name
  };
  for (const Fall& f : faelle) {
    TEintrag* e = NeuerEintrag(f.person, u"Frau", f.vorname, f.nachname);
    e->Adresse->Strasse = f.strasse;
    e->Adresse->Hausnummer = f.hausnr;
    UString ergebnis;
    zeilen.back().Bild = GBAdressIDErmitteln(e, gb, &neuer, ergebnis);
    EXPECT_EQ(zeilen.back().Bild, f.bild) << UStringToUtf8(f.person);
    EXPECT_EQ(ergebnis, f.id) << UStringToUtf8(f.person);
  }
  antwort = eAlt;
  const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
  EXPECT_EQ(ergebnis.iNeu, 0);
  EXPECT_EQ(ergebnis.Uebergangen(), 0);
  EXPECT_EQ(ergebnis.iEntscheidungen, 3);  // renamed, moved, and Frau for Herr
  EXPECT_EQ(Zeilen(u"SELECT [#Adresse], GMLID FROM GBAuftragAdresse WHERE [#Auftrag]=8 ORDER BY [#Adresse];"),
            (std::vector<UString>{u"1|PA", u"2|PE", u"5|PK"}));
  EXPECT_EQ(Wert(u"SELECT Nachname FROM GBAdresse WHERE ID=1;"), u"Berg");
}

// An address another program deleted after the program loaded it: the entry gets a new address,
// counted as new, and nothing is written under the missing id.
TEST_F(Schreiben, AddressGoneMeanwhileIsWrittenAnew) {
  Sql(u"INSERT INTO GBAdresse (ID, [#PAnrede], Vorname, Nachname, PLZ, Ort, Strasse, Hausnr) VALUES "
      u"(1, 0, 'Hans', 'Meier', '53115', 'Bonn', 'Hauptstr.', '12 a'), (2, 1, 'Eva', 'Zander', '', '', '', '');");
  gb.LadeGBAdressen();
  AndereVerbindung(db)->Execute(u"DELETE FROM GBAdresse WHERE ID=1;");
  TEintrag* e = NeuerEintrag(u"P1", u"Herr", u"Hans", u"Meier", ciBildVorhanden);
  e->GEObueroAdressID = u"1";
  TEintrag* zweiter = NeuerEintrag(u"P1b", u"Herr", u"Hans", u"Meier", ciBildVorhanden);  // the same address
  zweiter->GEObueroAdressID = u"1";
  zweiter->Flurstuecksdaten->Flurstueck = u"18";
  // an id that neither the program nor the database knows
  TEintrag* unbekannt = NeuerEintrag(u"P9", u"Frau", u"Ida", u"Ohne", ciBildVorhanden);
  unbekannt->GEObueroAdressID = u"9";
  const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
  EXPECT_EQ(ergebnis.iNeu, 2);
  EXPECT_EQ(ergebnis.iZugeordnet, 1);
  EXPECT_EQ(dialoge, 0);
  EXPECT_EQ(e->GEObueroAdressID, u"3");
  EXPECT_EQ(zweiter->GEObueroAdressID, u"3");
  EXPECT_EQ(unbekannt->GEObueroAdressID, u"4");
  for (const char16_t* id : {u"1", u"9"})
    for (const char16_t* t : {u"GBAdresseWortIndex", u"GBAuftragAdresse", u"GBAuftragGemarkung"})
      EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM " + UString(t) + u" WHERE [#Adresse]=" + id + u";"), u"0")
          << UStringToUtf8(t);
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAuftragGemarkung WHERE [#Adresse]=3;"), u"2");
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;"), u"3");
  // the deleted address has left the program's cache
  EXPECT_EQ(gb.GetGBAdresse(u"1"), nullptr);
  EXPECT_NE(gb.GetGBAdresse(u"2"), nullptr);

  // a row that still holds the deleted id, written later in the session, takes the address
  // made for it
  zeilen.clear();
  TEintrag* spaeter = NeuerEintrag(u"P1c", u"Herr", u"Hans", u"Meier", ciBildVorhanden);
  spaeter->GEObueroAdressID = u"1";
  spaeter->Flurstuecksdaten->Flurstueck = u"19";
  const TGBSchreibErgebnis zweites = GBSchreiben(umgebung);
  EXPECT_EQ(zweites.iNeu, 0);
  EXPECT_EQ(zweites.iZugeordnet, 1);
  EXPECT_EQ(spaeter->GEObueroAdressID, u"3");
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAdresse;"), u"3");
  EXPECT_EQ(Wert(u"SELECT COUNT(*) FROM GBAuftragGemarkung WHERE [#Adresse]=3;"), u"3");
}
