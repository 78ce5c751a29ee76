// The owner import over a real stock extract read by the NAS data source with the shipped
// rule package: every parcel gives exactly the owners its booking chain holds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datasources/datenquellenasdatei.h"
#include "datasources/defs.h"
#include "platform/rtl.h"
#include "platform/threadpool.h"
#include "transfer/eigentuemerimport.h"
#include "transfer/geobuero.h"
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

// ---- generated stock extracts --------------------------------------------------------------

namespace {

// A stock extract the NAS document generator writes with the given shapes, read by a NAS
// source with the 7.1 rule package, and every parcel's owners imported; on request also its
// later delivery, read and imported the same way.
class GenerierterBestand : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& s : {sDatei, sSpaeter, sAenderungen})
      if (!s.empty()) std::remove(s.c_str());
  }

  // With oSpaeter the generator writes the later delivery as well (sFormen holds its
  // changes), which goes to quelleSpaeter, and what it changed to sAenderungen.
  void Laden(const std::string& sGroesse, const std::string& sFormen, bool oSpaeter = false) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string sName = (std::filesystem::temp_directory_path() /
                               ("eigentuemerimport-" + std::string(info->name()) + "-" + std::to_string(getpid())))
                                  .string();
    sDatei = sName + ".xml";
    std::string befehl = std::string("python3 '") + QVT_SOURCE_DIR + "/tools/gen-nas-document' " + sGroesse + " '" +
                         sDatei + "' --bestand " + sFormen;
    if (oSpaeter) {
      sSpaeter = sName + "-spaeter.xml";
      sAenderungen = sName + ".txt";
      befehl += " --spaeter '" + sSpaeter + "' 2>'" + sAenderungen + "'";
    } else {
      befehl += " 2>/dev/null";
    }
    ASSERT_EQ(std::system(befehl.c_str()), 0) << befehl;
    Lesen(sDatei, quelle, flurstuecke);
    if (oSpaeter) Lesen(sSpaeter, quelleSpaeter, flurstueckeSpaeter);
  }

  static void Lesen(const std::string& sPfad, TDatenquelleNASDatei& q, std::vector<UString>& ids) {
    q.GetNASUmgebung()->OnMeldung = [&](const UString& s, bool) { ADD_FAILURE() << U(s); };
    ASSERT_TRUE(q.GetNASUmgebung()->RegelnLaden("ADV", qvtADV71,
                                                Utf8ToUString(std::string(QVT_REGELPAKET_DIR) + "/AdV-GID71.beo"), 0));
    TStringList dateien;
    dateien.Add(Utf8ToUString(sPfad));
    ASSERT_TRUE(q.Load(&dateien));
    if (TALKISNASObjekttypListe* l = q.GetNASDatei()->ObjekttypListeNameGet("adv:AX_Flurstueck"))
      for (int i = 0; i < l->Count(); ++i) {
        RawBytes s;
        l->ItemOpen(i)->AttributeGet("gml:id", s);
        ids.push_back(Win1252ToUnicode(s));
      }
  }

  // The owners of the first n parcels (all for -1), in one import.
  void Importieren(int n = -1) { Importieren(quelle, flurstuecke, eintraege, n); }
  void Importieren(TDatenquelleNASDatei& q, const std::vector<UString>& ids, TObjectList& liste, int n = -1) {
    TEigentuemerImport import(TEigentuemerImportUmgebung{.obDatenquelle = &q,
                                                         .optionen = &optionen,
                                                         .obGeobuero = obGeobuero,
                                                         .obListEintraege = &liste,
                                                         .obListGemarkung = &gemarkungen,
                                                         .OnEintragNeu = nullptr});
    const std::size_t m = n < 0 ? ids.size() : std::min(ids.size(), static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < m; ++i) EXPECT_NE(import.DatenSuchen(ids[i]), nullptr);
  }

  // The changes the generator made, per kind: the GML ids of each, as it prints them
  // ("verkauft: PARCEL/BUYER ...").
  std::map<std::string, std::vector<std::vector<std::string>>> Aenderungen() const {
    std::map<std::string, std::vector<std::vector<std::string>>> m;
    std::ifstream in(sAenderungen);
    std::string zeile;
    while (std::getline(in, zeile)) {
      const std::size_t d = zeile.find(": ");
      if (d == std::string::npos || zeile.ends_with(" bytes")) continue;
      std::istringstream woerter(zeile.substr(d + 2));
      for (std::string wort; woerter >> wort;) {
        std::vector<std::string> ids;
        std::istringstream teile(wort);
        for (std::string id; std::getline(teile, id, '/');) ids.push_back(id);
        m[zeile.substr(0, d)].push_back(ids);
      }
    }
    return m;
  }

  // The person ids of the entries, per parcel.
  std::map<std::string, std::set<std::string>> PersonenJeFlurstueck() const {
    std::map<std::string, std::set<std::string>> m;
    for (int i = 0; i < eintraege.Count(); ++i) {
      const auto* e = static_cast<const TEintrag*>(eintraege.Items(i));
      m[U(e->FlurstueckID)].insert(U(e->Person->ID));
    }
    return m;
  }

  std::string sDatei, sSpaeter, sAenderungen;
  TDatenquelleNASDatei quelle, quelleSpaeter;
  TOptionen optionen;
  TGeobuero* obGeobuero = nullptr;                       // the office's address types, when set
  std::vector<UString> flurstuecke, flurstueckeSpaeter;  // the parcels' GML ids
  TObjectList eintraege{true}, eintraegeSpaeter{true};
  TObjectList gemarkungen{true};
};

}  // namespace

// A chain of bookings, each "an" the one before, is followed to its end however long it is
// (this one is deep enough to overflow the stack when followed by recursion): the parcel
// gets the owner of its own sheet and the one of the last booking's sheet.
TEST_F(GenerierterBestand, LongChainOfBookingsIsFollowedToItsEnd) {
  Laden("1", "--kette 20000");
  ASSERT_EQ(flurstuecke.size(), 1u);
  Importieren();
  const auto personen = PersonenJeFlurstueck();
  ASSERT_EQ(personen.size(), 1u);
  EXPECT_EQ(personen.begin()->second.size(), 2u);
}

// One sheet holding 20,000 bookings: every part is named once in the sheet's back-references,
// and the parcels get the sheet's two owners (the first 500 of them here, which with a
// sheet walked per parcel took ten million steps).
TEST_F(GenerierterBestand, SheetOfManyBookingsIsReadOnceForAllItsParcels) {
  Laden("1", "--blatt-buchungen 20000");
  ASSERT_EQ(flurstuecke.size(), 20000u);
  TALKISNASObjekttypListe* blaetter = quelle.GetNASDatei()->ObjekttypListeNameGet("adv:AX_Buchungsblatt");
  ASSERT_NE(blaetter, nullptr);
  ASSERT_EQ(blaetter->Count(), 1);
  const std::vector<TQVTXMLElement*> teile =
      NASElementeListenpfad(blaetter->ItemOpen(0), {"adv:inversZu_istBestandteilVon"});
  std::set<RawBytes> verschieden;
  for (TQVTXMLElement* e : teile) {
    RawBytes s;
    if (e->AttributeGet("xlink:href", s)) verschieden.insert(s);
  }
  EXPECT_EQ(teile.size(), 20002u);
  EXPECT_EQ(verschieden.size(), teile.size());

  Importieren(500);
  const auto personen = PersonenJeFlurstueck();
  ASSERT_EQ(personen.size(), 500u);
  for (const auto& [flurstueck, ids] : personen) ASSERT_EQ(ids, personen.begin()->second) << flurstueck;
  EXPECT_EQ(personen.begin()->second.size(), 2u);
}

// The shapes of real extracts: a sheet naming 355 persons, condominium parcels (1100 <- 2101
// <- 2202 <- N x 2302, each 2302 on a sheet of its own) and sheets that name a person twice
// under two GML ids. Every parcel gets all the owners of its chain, and no two entries of a
// parcel are alike in person and address.
TEST_F(GenerierterBestand, CondominiumsLargeSheetsAndTwinPersons) {
  Laden("1200K", "--blatt-personen 355 --wohnungseigentum 1 --eigentuemer-max 20 --doppelte 1");
  ASSERT_GT(flurstuecke.size(), 3u);
  Importieren();
  const auto personen = PersonenJeFlurstueck();
  ASSERT_EQ(personen.size(), flurstuecke.size());
  EXPECT_EQ(personen.at(U(flurstuecke[0])).size(), 355u);
  // the owners of the land, of the hereditary building right, of the flat right and at least
  // one condominium owner
  for (std::size_t i = 1; i < flurstuecke.size(); ++i) EXPECT_GE(personen.at(U(flurstuecke[i])).size(), 4u) << i;

  std::map<std::string, std::vector<const TEintrag*>> jeFlurstueck;
  std::set<std::string> eingetragen;
  for (int i = 0; i < eintraege.Count(); ++i) {
    const auto* e = static_cast<const TEintrag*>(eintraege.Items(i));
    jeFlurstueck[U(e->FlurstueckID)].push_back(e);
    eingetragen.insert(U(e->Person->ID));
  }
  for (const auto& [flurstueck, liste] : jeFlurstueck)
    for (std::size_t a = 0; a < liste.size(); ++a)
      for (std::size_t b = a + 1; b < liste.size(); ++b)
        EXPECT_FALSE(liste[a]->Person->IsEqual(liste[b]->Person.get()) &&
                     liste[a]->Adresse->IsEqual(liste[b]->Adresse.get()))
            << flurstueck << " " << U(liste[a]->Person->ID) << " " << U(liste[b]->Person->ID);
  // the twins are the persons left out
  TALKISNASObjekttypListe* alle = quelle.GetNASDatei()->ObjekttypListeNameGet("adv:AX_Person");
  ASSERT_NE(alle, nullptr);
  EXPECT_LT(eingetragen.size(), static_cast<std::size_t>(alle->Count()));
}

// Condominium parcels of up to 1,500 owners, each on a booking and a sheet of its own: a call
// this large does not hold every person and address it loaded to its end, and every person of
// the file still becomes an owner.
TEST_F(GenerierterBestand, CondominiumOfAThousandOwnersGivesEveryPerson) {
  Laden("300K", "--wohnungseigentum 1 --eigentuemer-max 1500");
  ASSERT_FALSE(flurstuecke.empty());
  Importieren();
  std::size_t iMeiste = 0;
  std::set<std::string> eingetragen;
  for (const auto& [flurstueck, ids] : PersonenJeFlurstueck()) {
    iMeiste = std::max(iMeiste, ids.size());
    eingetragen.insert(ids.begin(), ids.end());
  }
  EXPECT_GT(iMeiste, 500u);
  TALKISNASObjekttypListe* alle = quelle.GetNASDatei()->ObjekttypListeNameGet("adv:AX_Person");
  ASSERT_NE(alle, nullptr);
  EXPECT_EQ(eingetragen.size(), static_cast<std::size_t>(alle->Count()));
}

// Parcels imported as a list (read ahead on several threads, entered in order) give the entries of the same parcels imported one by one, in the same order and
// with the same land use, land-law areas and reference points, whether given by id or as
// documents of an owning list (freed as their blocks are done), and however the readers run.
TEST_F(GenerierterBestand, ListImportGivesWhatOneByOneGives) {
  Laden("4000K", "--nutzung --nutzung-ecken 60 --wohnungseigentum 0.05 --eigentuemer-max 5 --blatt-personen 60 --doppelte 0.1");
  ASSERT_GT(flurstuecke.size(), 3 * 128u);  // more blocks than are computed ahead at a time
  auto zeilen = [](const TObjectList& l) {
    std::vector<std::string> z;
    for (int i = 0; i < l.Count(); ++i) {
      const auto* e = static_cast<const TEintrag*>(l.Items(i));
      const TFlurstuecksdaten& f = *e->Flurstuecksdaten;
      z.push_back(U(e->FlurstueckID) + " " + Zeile(*e) + " | " + U(f.Nutzungsart) + " | " + U(f.Baulastnr) + " | " +
                  U(f.Rechtswert) + " " + U(f.Hochwert) + " | " + U(f.Flurstueckslage));
    }
    return z;
  };
  Importieren();
  const std::vector<std::string> einzeln = zeilen(eintraege);
  ASSERT_FALSE(einzeln.empty());
  int iMitNutzung = 0;
  for (int i = 0; i < eintraege.Count(); ++i)
    iMitNutzung += static_cast<const TEintrag*>(eintraege.Items(i))->Flurstuecksdaten->Nutzungsart.empty() ? 0 : 1;
  EXPECT_GT(iMitNutzung, 0);

  TStringList ids;
  for (const UString& id : flurstuecke) ids.Add(id);
  // With two processors one reader works beside the importing thread on a thread of its own,
  // with more several do as tasks of the pool: by ids the one, as documents the other.
  struct TPoolGroesse {
    int iAlt = TThreadPool::Default().GetMaxWorkerThreads();
    ~TPoolGroesse() { TThreadPool::Default().SetMaxWorkerThreads(iAlt); }
  } poolGroesse;
  for (const bool oDokumente : {false, true}) {
    TThreadPool::Default().SetMaxWorkerThreads(oDokumente ? 4 : 2);
    TObjectList liste(true);
    TEigentuemerImport import(TEigentuemerImportUmgebung{.obDatenquelle = &quelle,
                                                         .optionen = &optionen,
                                                         .obListEintraege = &liste,
                                                         .obListGemarkung = &gemarkungen,
                                                         .OnEintragNeu = nullptr});
    int iSchritte = 0;
    const auto schritt = [&](int i) { EXPECT_EQ(i, iSchritte++); };
    if (oDokumente) {
      TObjectList docs(true);
      ASSERT_TRUE(quelle.FlurstueckeGet(&docs));
      import.DatenSuchen(docs, schritt);
      // the documents went as their blocks were done
      ASSERT_EQ(docs.Count(), static_cast<int>(flurstuecke.size()));
      for (int i = 0; i < docs.Count(); ++i) EXPECT_EQ(docs.Items(i), nullptr) << i;
    } else {
      import.DatenSuchen(ids, schritt);
    }
    EXPECT_EQ(iSchritte, static_cast<int>(flurstuecke.size()));
    EXPECT_EQ(zeilen(liste), einzeln) << (oDokumente ? "documents" : "ids");
  }
}

// Parcels numbered per Flur as the offices number them (1, 2, 3, ... and 69/1, 69/2 in every
// Flur): every entry keeps its parcel's own Flur and number, so that the parcels of one
// number in several Flure stay apart, also for the owner holding most of them, the
// municipality (a firm) with roads through neighbouring Flure.
TEST_F(GenerierterBestand, ParcelsOfOneNumberInSeveralFlureStayApart) {
  Laden("600K", "--fluren 5");
  Importieren();
  std::map<std::string, std::pair<std::string, std::string>> lage;  // parcel -> Flur, number
  std::map<std::string, std::set<std::string>> jePerson;            // person -> parcels
  std::map<std::string, const TEintrag*> person;                    // person -> an entry of it
  for (int i = 0; i < eintraege.Count(); ++i) {
    const auto* e = static_cast<const TEintrag*>(eintraege.Items(i));
    const std::pair l{U(e->Flurstuecksdaten->Flur), U(e->Flurstuecksdaten->Flurstueck)};
    EXPECT_EQ(lage.emplace(U(e->FlurstueckID), l).first->second, l) << U(e->FlurstueckID);
    jePerson[U(e->Person->ID)].insert(U(e->FlurstueckID));
    person.emplace(U(e->Person->ID), e);
  }
  ASSERT_EQ(lage.size(), flurstuecke.size());
  // most numbers recur in other Flure, none in one Flur
  std::map<std::string, std::set<std::string>> flureJeNummer;
  std::set<std::pair<std::string, std::string>> verschieden;
  for (const auto& [flurstueck, l] : lage) {
    flureJeNummer[l.second].insert(l.first);
    verschieden.insert(l);
  }
  EXPECT_EQ(verschieden.size(), lage.size());
  std::size_t iWiederkehrend = 0;
  for (const auto& [flurstueck, l] : lage) iWiederkehrend += flureJeNummer.at(l.second).size() > 1;
  EXPECT_GT(2 * iWiederkehrend, lage.size());

  // the owner of most parcels: the municipality, with an address, holding parcels of one
  // number in several Flure
  const auto meiste = std::max_element(jePerson.begin(), jePerson.end(),
                                       [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
  const TEintrag& gemeinde = *person.at(meiste->first);
  EXPECT_FALSE(gemeinde.Person->Firma.empty());
  EXPECT_TRUE(gemeinde.Person->Vorname.empty() && gemeinde.Person->Nachname.empty());
  EXPECT_FALSE(gemeinde.Adresse->PLZ.empty());
  std::map<std::string, std::set<std::string>> flureDerGemeinde;
  for (const std::string& flurstueck : meiste->second)
    flureDerGemeinde[lage.at(flurstueck).second].insert(lage.at(flurstueck).first);
  std::size_t iInMehrerenFluren = 0;
  for (const auto& [nummer, fluren] : flureDerGemeinde) iInMehrerenFluren += fluren.size() > 1;
  EXPECT_GT(iInMehrerenFluren, 1u);
}

// Owners alike and nearly alike, every person of the file an owner of its own: a person held
// by two or three person objects of equal name and address, each named on a sheet of its own,
// and persons at one address whose names differ by a letter or two ("Peter Meier", "Peter
// Meyer") or by a firm's legal form, each owning parcels of its own.
TEST_F(GenerierterBestand, TwinsOnOtherSheetsAndNearNamesAtOneAddress) {
  Laden("200K", "--mehrfach 0.3 --nahe-namen 0.3");
  Importieren();
  std::set<std::string> eingetragen;
  int iZwillinge = 0, iNaheNamen = 0, iFirmen = 0;
  for (int i = 0; i < eintraege.Count(); ++i) {
    const auto* x = static_cast<const TEintrag*>(eintraege.Items(i));
    eingetragen.insert(U(x->Person->ID));
    for (int j = i + 1; j < eintraege.Count(); ++j) {
      const auto* y = static_cast<const TEintrag*>(eintraege.Items(j));
      if (x->Person->ID == y->Person->ID || x->Adresse->PLZ.empty() || !x->Adresse->IsEqual(y->Adresse.get())) continue;
      const TPersonendaten& p = *x->Person;
      const TPersonendaten& q = *y->Person;
      if (p.IsEqual(&q)) {
        EXPECT_NE(x->Buchungsblattkennzeichen, y->Buchungsblattkennzeichen) << U(p.ID) << " " << U(q.ID);
        ++iZwillinge;
      } else if (x->FlurstueckID != y->FlurstueckID) {
        if (!p.Firma.empty() && !q.Firma.empty())
          iFirmen += q.Firma.starts_with(p.Firma + u" ") || p.Firma.starts_with(q.Firma + u" ");
        else if (p.Vorname == q.Vorname || p.Nachname == q.Nachname)
          ++iNaheNamen;
      }
    }
  }
  EXPECT_GT(iZwillinge, 0);
  EXPECT_GT(iNaheNamen, 0);
  EXPECT_GT(iFirmen, 0);
  TALKISNASObjekttypListe* alle = quelle.GetNASDatei()->ObjekttypListeNameGet("adv:AX_Person");
  ASSERT_NE(alle, nullptr);
  EXPECT_EQ(eingetragen.size(), static_cast<std::size_t>(alle->Count()));
}

// The later delivery of an extract, both imported: every change the generator names shows as
// the office will see it, and nothing else changes. A person moved keeps its id under another
// address, one renamed its id and address under another surname; one removed is gone and its
// co-owners keep the parcels; one with a second address gets two entries per parcel; a
// co-owner joins the owners of a sheet's parcels; a parcel sold has its buyer for its owner
// (the first one a person of the extract, the second a new one) and the sellers keep their
// other parcels. In both deliveries the owner of a hereditary building right who holds
// another parcel plainly, at one address, gets an entry of both address types and, later in
// the list, one of the plain type.
TEST_F(GenerierterBestand, LaterDeliveryShowsItsChangesAndNothingElse) {
  TGeobuero geo;
  geo.Adresstypen = {{5, u"EI", u"Eigent\u00FCmer"}, {7, u"EB", u"Erbbauberechtigter"}};
  obGeobuero = &geo;
  optionen.sStandardAdresstypID = u"5";
  Laden("150K",
        "--erbbau-gemischt 2 --umgezogen 2 --umbenannt 2 --verkauft 2 --miteigentuemer 2 --entfernt 2 "
        "--zweite-anschrift 2",
        true);
  ASSERT_EQ(std::set<UString>(flurstueckeSpaeter.begin(), flurstueckeSpaeter.end()),
            std::set<UString>(flurstuecke.begin(), flurstuecke.end()));
  Importieren();
  Importieren(quelleSpaeter, flurstueckeSpaeter, eintraegeSpaeter);

  // What the office sees of one delivery.
  struct TSicht {
    std::map<std::string, std::multiset<std::string>> zeilen;      // parcel -> its entries
    std::map<std::string, std::set<std::string>> eigentuemer;      // parcel -> its persons
    std::map<std::string, std::vector<const TEintrag*>> jePerson;  // person -> its entries, in order
    explicit TSicht(const TObjectList& l) {
      for (int i = 0; i < l.Count(); ++i) {
        const auto* e = static_cast<const TEintrag*>(l.Items(i));
        zeilen[U(e->FlurstueckID)].insert(Zeile(*e));
        eigentuemer[U(e->FlurstueckID)].insert(U(e->Person->ID));
        jePerson[U(e->Person->ID)].push_back(e);
      }
    }
    bool Kennt(const std::string& p) const { return jePerson.count(p) > 0; }
    const TEintrag& Erster(const std::string& p) const { return *jePerson.at(p).front(); }
    std::set<std::string> Adressen(const std::string& p) const {
      std::set<std::string> s;
      for (const TEintrag* e : jePerson.at(p))
        s.insert(
            U(e->Adresse->PLZ + u" " + e->Adresse->Ort + u", " + e->Adresse->Strasse + u" " + e->Adresse->Hausnummer));
      return s;
    }
    std::set<std::string> Flurstuecke(const std::string& p) const {
      std::set<std::string> s;
      for (const TEintrag* e : jePerson.at(p)) s.insert(U(e->FlurstueckID));
      return s;
    }
  };
  const TSicht vorher(eintraege), nachher(eintraegeSpaeter);

  using TIds = std::vector<std::string>;
  const std::size_t n = 2;
  const struct {
    std::string art;
    std::function<void(const TIds&, std::size_t)> pruefen;  // the ids of a change and its index
  } faelle[] = {
      {"umgezogen",
       [&](const TIds& ids, std::size_t) {
         const std::string& p = ids[0];
         ASSERT_TRUE(vorher.Kennt(p) && nachher.Kennt(p));
         EXPECT_EQ(vorher.Adressen(p).size(), 1u);
         EXPECT_EQ(nachher.Adressen(p).size(), 1u);
         EXPECT_NE(vorher.Adressen(p), nachher.Adressen(p));
         EXPECT_NE(vorher.Erster(p).AdressID, nachher.Erster(p).AdressID);
         EXPECT_EQ(nachher.Erster(p).AdressID.find(cOhneAdresse), UString::npos);
         EXPECT_EQ(vorher.Erster(p).GetName(), nachher.Erster(p).GetName());
         EXPECT_EQ(vorher.Flurstuecke(p), nachher.Flurstuecke(p));
       }},
      {"umbenannt",
       [&](const TIds& ids, std::size_t) {
         const std::string& p = ids[0];
         ASSERT_TRUE(vorher.Kennt(p) && nachher.Kennt(p));
         EXPECT_NE(vorher.Erster(p).Person->Nachname, nachher.Erster(p).Person->Nachname);
         EXPECT_EQ(vorher.Erster(p).Person->Vorname, nachher.Erster(p).Person->Vorname);
         EXPECT_EQ(vorher.Adressen(p), nachher.Adressen(p));
         EXPECT_EQ(vorher.Flurstuecke(p), nachher.Flurstuecke(p));
       }},
      {"verkauft",
       [&](const TIds& ids, std::size_t i) {
         ASSERT_EQ(ids.size(), 2u);
         const std::string &f = ids[0], &kaeufer = ids[1];
         EXPECT_EQ(vorher.Kennt(kaeufer), i < (n + 1) / 2);
         EXPECT_EQ(vorher.eigentuemer.at(f).count(kaeufer), 0u);
         EXPECT_EQ(nachher.eigentuemer.at(f), std::set<std::string>{kaeufer});
         if (vorher.Kennt(kaeufer)) {
           for (const std::string& g : vorher.Flurstuecke(kaeufer))
             EXPECT_EQ(nachher.Flurstuecke(kaeufer).count(g), 1u);
         }
         for (const std::string& verkaeufer : vorher.eigentuemer.at(f)) {
           ASSERT_TRUE(nachher.Kennt(verkaeufer)) << verkaeufer;
           std::set<std::string> rest = vorher.Flurstuecke(verkaeufer);
           rest.erase(f);
           EXPECT_EQ(nachher.Flurstuecke(verkaeufer), rest) << verkaeufer;
         }
       }},
      {"miteigentuemer",
       [&](const TIds& ids, std::size_t) {
         const std::string& p = ids[0];
         EXPECT_FALSE(vorher.Kennt(p));
         ASSERT_TRUE(nachher.Kennt(p));
         for (const std::string& f : nachher.Flurstuecke(p)) {
           std::set<std::string> mit = vorher.eigentuemer.at(f);
           mit.insert(p);
           EXPECT_EQ(nachher.eigentuemer.at(f), mit) << f;
         }
       }},
      {"entfernt",
       [&](const TIds& ids, std::size_t) {
         const std::string& p = ids[0];
         ASSERT_TRUE(vorher.Kennt(p));
         EXPECT_FALSE(nachher.Kennt(p));
         for (const std::string& f : vorher.Flurstuecke(p)) {
           std::set<std::string> ohne = vorher.eigentuemer.at(f);
           ohne.erase(p);
           EXPECT_FALSE(ohne.empty()) << f;
           EXPECT_EQ(nachher.eigentuemer.at(f), ohne) << f;
         }
       }},
      {"zweite-anschrift",
       [&](const TIds& ids, std::size_t) {
         const std::string& p = ids[0];
         ASSERT_TRUE(vorher.Kennt(p) && nachher.Kennt(p));
         const std::set<std::string> alt = vorher.Adressen(p), neu = nachher.Adressen(p);
         ASSERT_EQ(alt.size(), 1u);
         EXPECT_EQ(neu.size(), 2u);
         EXPECT_EQ(neu.count(*alt.begin()), 1u);
         for (const TEintrag* e : nachher.jePerson.at(p)) EXPECT_EQ(e->AdressID.find(cOhneAdresse), UString::npos);
         EXPECT_EQ(vorher.Flurstuecke(p), nachher.Flurstuecke(p));
         EXPECT_EQ(nachher.jePerson.at(p).size(), 2 * vorher.jePerson.at(p).size());
       }},
      {"erbbau-gemischt",
       [&](const TIds& ids, std::size_t) {
         ASSERT_EQ(ids.size(), 3u);
         for (const TSicht* sicht : {&vorher, &nachher}) {
           ASSERT_TRUE(sicht->Kennt(ids[0]));
           const std::vector<const TEintrag*>& l = sicht->jePerson.at(ids[0]);
           ASSERT_EQ(l.size(), 2u);
           EXPECT_EQ(U(l[0]->FlurstueckID), ids[1]);
           EXPECT_EQ(l[0]->AdresstypID, u"5|7");
           EXPECT_EQ(U(l[1]->FlurstueckID), ids[2]);
           EXPECT_EQ(l[1]->AdresstypID, u"5");
           EXPECT_EQ(l[0]->AdressID, l[1]->AdressID);
           EXPECT_FALSE(l[0]->Adresse->PLZ.empty());
         }
       }},
  };
  const auto aenderungen = Aenderungen();
  std::set<std::string> geaendert;  // the persons and parcels changed
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.art);
    const auto it = aenderungen.find(fall.art);
    ASSERT_NE(it, aenderungen.end());
    ASSERT_EQ(it->second.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(it->second[i][0]);
      fall.pruefen(it->second[i], i);
      if (fall.art != "erbbau-gemischt") geaendert.insert(it->second[i][0]);
    }
  }
  EXPECT_EQ(geaendert.size(), 6 * n);  // no person or parcel changed twice

  // The entries of a parcel differ only where a change names the parcel or one of its owners.
  for (const auto& [f, zeilen] : vorher.zeilen) {
    if (zeilen == nachher.zeilen.at(f)) continue;
    std::set<std::string> beteiligt = vorher.eigentuemer.at(f);
    beteiligt.insert(nachher.eigentuemer.at(f).begin(), nachher.eigentuemer.at(f).end());
    beteiligt.insert(f);
    EXPECT_TRUE(std::any_of(beteiligt.begin(), beteiligt.end(), [&](const std::string& x) {
      return geaendert.count(x);
    })) << f;
  }
}
