// The owner import over a real stock extract read by the NAS data source with the shipped
// rule package: every parcel gives exactly the owners its booking chain holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "datasources/datenquellenasdatei.h"
#include "datasources/defs.h"
#include "platform/rtl.h"
#include "transfer/eigentuemerimport.h"
#include "transfer/namensabgleich.h"
#include "transfer/optionen.h"

namespace {

std::string U(const UString& s) { return UStringToUtf8(s); }

std::string Testdaten() {
  const char* td = std::getenv("QVT_TESTDATA");
  return td ? td : QVT_TESTDATA;
}

// One entry as a line: person, address id, name, sheet mark, sheet, booking number, parcel
// number, address.
std::string Zeile(const TEintrag& e) {
  const TAdressdaten& a = *e.Adresse;
  const TFlurstuecksdaten& f = *e.Flurstuecksdaten;
  return U(e.Person->ID) + " | " + U(e.AdressID) + " | " + U(e.GetName()) + " | " + U(e.Buchungsblattkennzeichen) +
         " | " + U(f.Grundbuchblatt) + " | " + U(f.BuchungsNr) + " | " + U(e.Flurstuecksnummer) + " | " + U(a.PLZ) +
         " " + U(a.Ort) + " | " + U(a.Strasse) + " " + U(a.Hausnummer);
}

}  // namespace

TEST(EigentuemerimportNAS, RhinelandPalatinateExcerptGivesTheOwnersOfEveryBookingChain) {
  const std::string datei = Testdaten() + "/nas/rlp-gm2566-owner-excerpt.xml";
  if (!FileExists(Utf8ToUString(datei))) GTEST_SKIP() << datei;

  TDatenquelleNASDatei quelle;
  std::vector<std::string> meldungen;
  quelle.GetNASUmgebung()->OnMeldung = [&](const UString& s, bool) { meldungen.push_back(U(s)); };
  ASSERT_TRUE(quelle.GetNASUmgebung()->RegelnLaden(
      "ADV", qvtADV60, Utf8ToUString(std::string(QVT_REGELPAKET_DIR) + "/AdV-GID60.beo"), 0));
  TStringList dateien;
  dateien.Add(Utf8ToUString(datei));
  ASSERT_TRUE(quelle.Load(&dateien));
  EXPECT_TRUE(meldungen.empty()) << meldungen.front();

  // Every parcel of the file, imported without office database.
  TOptionen optionen;
  TObjectList eintraege(true);
  TObjectList gemarkungen(true);
  TEigentuemerImportUmgebung u;
  u.obDatenquelle = &quelle;
  u.optionen = &optionen;
  u.obListEintraege = &eintraege;
  u.obListGemarkung = &gemarkungen;
  int iZeilen = 0;
  u.OnEintragNeu = [&](TEintrag*, int iBild) {
    ++iZeilen;
    EXPECT_EQ(iBild, ciBildNeu);
  };
  TObjectList flurstuecke(true);
  ASSERT_TRUE(quelle.FlurstueckeGet(&flurstuecke));
  ASSERT_EQ(flurstuecke.Count(), 5);
  TEigentuemerImport import(u);
  for (int i = 0; i < flurstuecke.Count(); ++i) import.DatenSuchen(static_cast<TQVTXML*>(flurstuecke.Items(i)));
  EXPECT_EQ(import.EintraegeNeu(), eintraege.Count());
  EXPECT_EQ(iZeilen, eintraege.Count());

  std::map<std::string, std::multiset<std::string>> ist;
  for (int i = 0; i < eintraege.Count(); ++i) {
    const auto* e = static_cast<const TEintrag*>(eintraege.Items(i));
    ist[U(e->FlurstueckID)].insert(Zeile(*e));
    EXPECT_EQ(e->Flurstuecksdaten->ID, e->FlurstueckID);
    EXPECT_EQ(e->Flurstuecksdaten->Gemarkung, u"072566");
    EXPECT_TRUE(e->Checked);
  }

  const std::string novianderweg = " | 54518 Osann-Monzel | Novianderweg 18";
  const std::map<std::string, std::multiset<std::string>> erwartet = {
      // one owner without address, on the sheet of the parcel's own booking
      {"DERP1234000002Iz",
       {"DERP123400000b9B | DERP1234000002Iz|+|DERP123400000b9B | Ortsgemeinde Osann-Monzel | 0725660002080 | 2080 | "
        "5045 | 3 |   |  "}},
      {"DERP1234000002DE",
       {"DERP123400000b9B | DERP1234000002DE|+|DERP123400000b9B | Ortsgemeinde Osann-Monzel | 0725660002080 | 2080 | "
        "5001 | 1 |   |  "}},
      // the owner of the land and the hereditary building right booked "an" it on its own sheet
      {"DERP123400000382",
       {"DERP123400000byn | DERP123400000bDo | Katholische Kirchengemeinde, Pfarrdotalgut | 0725660001266 | 1266 | "
        "5004 | 52 | 54518 Osann-Monzel/Monzel |  ",
        "DERP123400000dNW | DERP123400000dTL | Mann, Hans | 0725660002611 | 2611 | 1 | 52 | 54518 Osann-Monzel | "
        "Brunnenstra\xC3\x9F" "e 11"}},
      // the fictitious sheet of the shared land has no owners; the six flat owners do
      {"DERP123400000301",
       {"DERP123400000glq | DERP123400000glk | Valsmann, Ehrenfried | 0725660002542 | 2542 | 1 | 30" + novianderweg,
        "DERP123400000glp | DERP123400000glj | Valsmann, Ralf | 0725660002543 | 2543 | 1 | 30" + novianderweg,
        "DERP123400000glo | DERP123400000gli | Valsmann, Ralf | 0725660002544 | 2544 | 1 | 30" + novianderweg,
        "DERP123400000gln | DERP123400000glh | Valsmann, Ralf | 0725660002545 | 2545 | 1 | 30" + novianderweg,
        "DERP123400000glm | DERP123400000glg | Ludtker, Vollmer | 0725660002546 | 2546 | 1 | 30" + novianderweg,
        "DERP123400000gll | DERP123400000glf | Valsmann, Ralf | 0725660002547 | 2547 | 1 | 30" + novianderweg}},
      // six owners on one sheet, one without address, one abroad
      {"DERP1234000002DD",
       {"DERP123400000b7s | DERP123400000bc0 | Seifert, Jutta | 0725660001421 | 1421 | 5001 | 7 | 54518 Osann-Monzel | "
        "Hofstra\xC3\x9F" "e 1",
        "DERP123400000b7t | DERP123400000bc1 | Seifert, Karola | 0725660001421 | 1421 | 5001 | 7 | 54518 Osann-Monzel | "
        "Moselstra\xC3\x9F" "e 15",
        "DERP123400000b7u | DERP123400000bc2 | Bladowitz, Christel Maja | 0725660001421 | 1421 | 5001 | 7 | 54331 "
        "Oberbillig | Flurstra\xC3\x9F" "e 8",
        "DERP123400000b7v | DERP1234000002DD|+|DERP123400000b7v | Kasel, Anna Klara | 0725660001421 | 1421 | 5001 | 7 "
        "|   |  ",
        "DERP123400000b7w | DERP123400000bc3 | Lorbeer, Ingrid Karin Susann | 0725660001421 | 1421 | 5001 | 7 |  LUX, "
        "23936 Steinfort |  ",
        "DERP123400000b7x | DERP123400000bc4 | Bleth, Ingrid Antonia | 0725660001421 | 1421 | 5001 | 7 | 40213 "
        "D\xC3\xBCsseldorf | Wallstra\xC3\x9F" "e 27"}},
  };
  EXPECT_EQ(ist, erwartet);

  // Imported again, nothing is added.
  for (int i = 0; i < flurstuecke.Count(); ++i) import.DatenSuchen(static_cast<TQVTXML*>(flurstuecke.Items(i)));
  EXPECT_EQ(eintraege.Count(), 16);
}
