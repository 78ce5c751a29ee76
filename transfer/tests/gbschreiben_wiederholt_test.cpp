// A write cut off anywhere and written again as the program does after a restart ends as the
// whole write: an entry whose parcel row the job does not hold yet brings the types of the
// delivery, also where an earlier entry of its owner went in before the cut; an entry whose row
// the job holds keeps the job's types as the office left them.
#include <map>

#include "transfer/eigentuemerimport.h"
#include "transfer/tests/gbschreiben_fixture.h"

namespace {

// The office's type "Erbbauberechtigter" in the fixture's catalogue.
constexpr char16_t kEB[] = u"2";

class Wiederholt : public Schreiben {
 protected:
  void SetUp() override {
    Schreiben::SetUp();
    if (IsSkipped()) return;
    Sql(u"UPDATE GBAdresstyp SET Kurzname='EB' WHERE ID=" + UString(kEB) + u";");
  }
};

}  // namespace

// The delivery: an owner's plain parcel, an owner without a type (his message makes the write
// commit what it has), the first owner's parcel in hereditary building right, two more owners,
// one of whom the office gave type 3 in the job by hand (which stays, with its note and ONR).
// The write is cut at every statement n (the connection fails from the n-th statement on and is
// closed, as a killed process leaves it), then the program starts again: the file loaded, the
// entries matched and given their types as the import gives them, and written. The database
// then holds what the uncut write leaves, with the parcel rows told apart by their GMLID and, in
// a table without that column, by district key, Flur and number.
TEST_F(Wiederholt, ACutWriteWrittenAgainEndsAsTheWholeWrite) {
  struct Teil {
    const char16_t *person, *vorname, *nachname, *flurstueck, *gmlid;
    bool oErbbaurecht, oOhneTyp;
  };
  const Teil lieferung[] = {{u"PA", u"Anna", u"Albers", u"10/1", u"DENW12AB00000101", false, false},
                            {u"PX", u"Xaver", u"Ohne", u"99", u"DENW12AB00000999", false, true},
                            {u"PA", u"Anna", u"Albers", u"30", u"DENW12AB00000300", true, false},
                            {u"PB", u"Bernd", u"Brandt", u"11", u"DENW12AB00000110", false, false},
                            {u"PC", u"Clara", u"Clausen", u"12", u"DENW12AB00000120", true, false}};
  struct Fall {
    bool oGMLID;
    const char16_t* gemarkung;  // the district key of the delivery
  } const faelle[] = {{true, u"1234"}, {false, u"051234"}};
  const fs::path vorher = dir / "vorher.sqlite", ganz = dir / "ganz.sqlite", versuch = dir / "versuch.sqlite";
  // Brandt's address, given type 3 in the job by hand with a note and an ONR, no parcel row yet
  Sql(u"INSERT INTO GBAdresse (ID, [#PAnrede], Vorname, Nachname, PLZ, Ort, Strasse, Hausnr) VALUES "
      u"(100, 1, 'Bernd', 'Brandt', '53115', 'Bonn', 'Hauptstr.', '12 a');");
  Sql(u"INSERT INTO GBAuftragAdresse (ID, [#Adresse], [#Auftrag], [#Adresstyp], Bemerkung, ONR) VALUES "
      u"(60, 100, 7, 3, 'Nachbar', 'X1');");
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.oGMLID ? "parcel rows with GMLID" : "parcel rows without GMLID");
    if (!f.oGMLID) Sql(u"ALTER TABLE GBAuftragGemarkung DROP COLUMN GMLID;");
    gb.ADOConnection->Close();
    fs::copy_file(db, vorher, fs::copy_options::overwrite_existing);

    // The program on the file after a start, writing the delivery; fails every statement from
    // the n-th on (0: none) and is then ended. The number of statements it ran.
    auto schreiben = [&](const fs::path& datei, int n) {
      TGeobuero g;
      g.ADOConnection = std::make_unique<TADOConnection>();
      g.ADOConnection->SetConnectionString(u"Provider=SQLite3;Data Source=" + U(datei) + u";");
      g.ADOConnection->SetConnected(true);
      g.LadeAdresstypen();
      g.LadeGBAdressen();
      g.LadeGBAuftragAdressen(auftrag.AuftragsID);
      zeilen.clear();
      eintraege.clear();
      for (const Teil& t : lieferung) {
        TEintrag* e = NeuerEintrag(t.person, u"Frau", t.vorname, t.nachname);
        e->FlurstueckID = t.gmlid;
        e->Flurstuecksdaten->Gemarkung = f.gemarkung;
        e->Flurstuecksdaten->Flurstueck = t.flurstueck;
        UString ergebnis;
        zeilen.back().Bild = GBAdressIDErmitteln(e, g, &auftrag, ergebnis);
        AdresstypenSetzen(e, t.oErbbaurecht, &g, &auftrag, optionen);
        if (t.oOhneTyp) e->AdresstypID.clear();
      }
      pfMeldungUmleiten = [](TMeldungsart, const UString&) {};  // a transaction cut off stays open
      int i = 0;
      g.ADOConnection->OnWillExecute = [&i, n](const UString&) {
        if (++i >= n && n > 0) throw EADOError(u"abgebrochen");
      };
      umgebung.Geobuero = &g;
      GBSchreiben(umgebung);
      umgebung.Geobuero = nullptr;
      g.ADOConnection->Close();  // what is not committed goes
      return i;
    };
    auto stand = [](const fs::path& datei) {
      TADOConnection c;
      c.SetConnectionString(SqliteConnectionString(datei));
      c.SetConnected(true);
      return PersonenStand(c);
    };

    fs::copy_file(vorher, ganz, fs::copy_options::overwrite_existing);
    const int n = schreiben(ganz, 0);
    const std::map<UString, UString> soll = stand(ganz);
    {
      TADOConnection c;
      c.SetConnectionString(SqliteConnectionString(ganz));
      c.SetConnected(true);
      EXPECT_EQ(Text(c,
                     u"SELECT a.Nachname, z.[#Adresstyp] FROM GBAuftragAdresse z JOIN GBAdresse a ON a.ID = "
                     u"z.[#Adresse] ORDER BY 1, 2;"),
                u"Albers|" + UString(kEB) + u";Albers|5;Brandt|3;Brandt|5;Clausen|" + UString(kEB) + u";Clausen|5;");
      EXPECT_EQ(Text(c, u"SELECT ID, Bemerkung, ONR FROM GBAuftragAdresse WHERE [#Adresstyp]=3;"), u"60|Nachbar|X1;");
      EXPECT_EQ(Text(c, u"SELECT COUNT(*) FROM GBAuftragGemarkung;"), u"4;");
    }
    for (int k = 1; k <= n + 1; ++k) {
      fs::copy_file(vorher, versuch, fs::copy_options::overwrite_existing);
      schreiben(versuch, k);
      schreiben(versuch, 0);
      const std::map<UString, UString> ist = stand(versuch);
      EXPECT_EQ(ist, soll) << "cut at statement " << k;
      if (ist != soll) break;
    }
    gb.ADOConnection->SetConnected(true);
  }
}

// The rule on its own: the job's types where the job holds the entry's parcel row for the
// address, found as the write finds the district; the delivery's types where it does not, or
// where the job gives the address no type.
TEST_F(Wiederholt, AnEntryTakesTheJobsTypesWhereTheJobHoldsItsParcelRow) {
  Sql(u"INSERT INTO GBGemarkung (ID, Name, [#GemarkungsGemeinde], Schl\u00FCssel) VALUES (4, 'Kessenich', 1, "
      u"'999');");
  Sql(u"INSERT INTO GBAdresse (ID, [#PAnrede], Vorname, Nachname, PLZ, Ort, Strasse, Hausnr) VALUES "
      u"(1, 0, 'Hans', 'Albers', '53115', 'Bonn', 'Hauptstr.', '12 a');");
  gb.LadeAdresstypen();
  const UString delivery = u"5|" + UString(kEB);
  struct Fall {
    const char* name;
    const char16_t* zeile;  // the job's parcel row of address 1: district, Flur, number, GMLID
    const char16_t* typ;    // the job's type of address 1 (nullptr: none)
    const char16_t *gemarkung, *flur, *flurstueck;
    bool oFlurstuecksdaten;
    bool oAuftrag;  // the job's types hold
  } const faelle[] = {
      {"the same GMLID", u"3, '3', '17/2', 'DENW12AB00001234'", u"5", u"1234", u"9", u"1", true, true},
      {"the same place, key as it stands", u"3, '3', '17/2', NULL", u"5", u"1234", u"3", u"17/2", true, true},
      {"the same place, key after a state prefix", u"3, '3', '17/2', NULL", u"5", u"051234", u"3", u"17/2", true, true},
      {"the same place, key without its zeros", u"4, '3', '17/2', NULL", u"5", u"0999", u"3", u"17/2", true, true},
      {"the same place, Flur stored as empty", u"3, NULL, '17/2', NULL", u"5", u"1234", u"", u"17/2", true, true},
      {"another parcel of the address", u"3, '3', '17/3', NULL", u"5", u"1234", u"3", u"17/2", true, false},
      {"another Flur", u"3, '4', '17/2', NULL", u"5", u"1234", u"3", u"17/2", true, false},
      {"another district", u"4, '3', '17/2', NULL", u"5", u"1234", u"3", u"17/2", true, false},
      {"no parcel row", nullptr, u"5", u"1234", u"3", u"17/2", true, false},
      {"no parcel row, none is written", nullptr, u"5", u"1234", u"3", u"17/2", false, true},
      {"no parcel row, no district key", nullptr, u"5", u"", u"3", u"17/2", true, true},
      {"the parcel row, no type", u"3, '3', '17/2', NULL", nullptr, u"1234", u"3", u"17/2", true, false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    Sql(u"DELETE FROM GBAuftragAdresse;");
    Sql(u"DELETE FROM GBAuftragGemarkung;");
    if (f.typ != nullptr)
      Sql(u"INSERT INTO GBAuftragAdresse ([#Adresse], [#Auftrag], [#Adresstyp]) VALUES (1, 7, " + UString(f.typ) +
          u");");
    if (f.zeile != nullptr)
      Sql(u"INSERT INTO GBAuftragGemarkung ([#Adresse], [#Auftrag], [#Gemarkung], Flur, Flurst\u00FCck, GMLID) "
          u"VALUES (1, 7, " +
          UString(f.zeile) + u");");
    gb.LadeGBAuftragAdressen(7);
    eintraege.clear();
    TEintrag* e = NeuerEintrag(u"P1", u"Herr", u"Hans", u"Albers", ciBildVorhanden);
    e->GEObueroAdressID = u"1";
    e->Flurstuecksdaten->Gemarkung = f.gemarkung;
    e->Flurstuecksdaten->Flur = f.flur;
    e->Flurstuecksdaten->Flurstueck = f.flurstueck;
    optionen.oFlurstuecksdaten = f.oFlurstuecksdaten;
    AdresstypenSetzen(e, true, &gb, &auftrag, optionen);
    EXPECT_EQ(e->AdresstypID, f.oAuftrag ? UString(f.typ) : delivery);
  }
}

// The assignments' data version is kept only when every row was read: a load that fails at any
// of its statements leaves it empty, also after an earlier load that succeeded.
TEST_F(Wiederholt, AFailedLoadOfTheAssignmentsKeepsNoDataVersion) {
  Sql(u"INSERT INTO GBAuftragAdresse ([#Adresse], [#Auftrag], [#Adresstyp], GMLID) VALUES (1, 7, 5, 'P1');");
  int n = 0;
  gb.ADOConnection->OnWillExecute = [&n](const UString&) { ++n; };
  gb.LadeGBAuftragAdressen(7);
  ASSERT_NE(gb.sZuordnungenStand, u"");
  for (int k = 1; k <= n; ++k) {
    SCOPED_TRACE(k);
    gb.ADOConnection->OnWillExecute = nullptr;
    gb.LadeGBAuftragAdressen(7);
    ASSERT_NE(gb.sZuordnungenStand, u"");
    int i = 0;
    gb.ADOConnection->OnWillExecute = [&i, k](const UString&) {
      if (++i == k) throw EADOError(u"abgebrochen");
    };
    try {
      gb.LadeGBAuftragAdressen(7);
    } catch (const EADOError&) {
    }
    EXPECT_EQ(gb.sZuordnungenStand, u"");
  }
}
