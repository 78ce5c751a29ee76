#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "datasources/defs.h"
#include "platform/classes.h"
#include "platform/exceptions.h"
#include "platform/rtl.h"
#include "transfer/geobuero.h"
#include "transfer/namensabgleich.h"

namespace {

UString U(const char* s) { return Utf8ToUString(s); }

}  // namespace

TEST(SoundEx, CodesOfTheFourModes) {
  struct Case {
    const char* text;
    int mode;
    bool dropZero;
    const char* code;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Meyer", 0, false, "M03"},
           {"Meier", 0, false, "M03"},
           {"Schmidt", 0, false, "S1303"},  // the first letter takes only the S of SCH
           {"Schmitt", 0, false, "S1303"},
           {"Lange", 0, false, "L0310"},
           {"Lange", 1, true, "L031"},
           {"Lange", 0, true, "L0310"},  // no removal in mode 0
           {"Lange", 2, false, "40310"},
           {"Lange", 3, true, "4031"},
           {"Lange", 3, false, "40310"},
           {"Hoffmann", 0, false, "O2303"},  // H is skipped, also as first letter
           {"Hans Müller", 0, false, "A3130"},
           {"Hans Müller", 1, false, "A3130403"},
           {"hans müller", 1, false, "A3130403"},  // upper-cased first
           {"Hans Mueller", 1, false, "A3130403"},
           {"Strauß", 1, false, "S301"},             // ß has no upper case and codes as 1
           {"Phillip", 2, false, "20403"},           // PH before P
           {"Quatsch", 3, false, "1031"},            // QU, then T and SCH
           {"Katze", 1, false, "K010"},              // TZ is one pattern
           {"Mahe", 1, false, "M0"},                 // a run across a skipped H gives one digit
           {"Ebert-Öztürk", 1, false, "E303013031"},  // Ö Ü, the hyphen skipped
           {"Éric", 1, false, "R01"},                // É has no entry
           {"A", 1, true, "A"},                      // no digit: nothing removed
           {"Ann-Kathrin Oberhausen-Schwarzkopf", 0, false, "A3103"},
       }) {
    EXPECT_EQ(SoundExCode(U(c.text), static_cast<Byte>(c.mode), c.dropZero), U(c.code))
        << c.text << " mode " << c.mode;
  }
  for (const char* none : {"", "H", "1234", " - . H "}) {
    for (Byte mode = 0; mode <= 3; ++mode) EXPECT_EQ(SoundExCode(U(none), mode, true), u"") << none;
  }
}

TEST(SoundEx, TableHasNoDuplicatePatterns) {
  EXPECT_NO_THROW(SoundExTabellePruefen());
  EXPECT_EQ(SoundExTabelle.size(), 37u);
  EXPECT_EQ(UString(SoundExTabelle[10].Match), u"SCH");
  for (const TSoundExValue& v : SoundExTabelle) EXPECT_EQ(v.Simple, UString(v.Match).size() == 1) << UStringToUtf8(v.Match);
}

TEST(Levenshtein, DistanceIgnoresCaseButNotUmlauts) {
  struct Case {
    const char* a;
    const char* b;
    int d;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"", "", 0},
           {"", "abc", 3},
           {"abcd", "", 4},
           {"Hans Mueller", "Hans Müller", 2},
           {"Hans Müler", "Hans Müller", 1},
           {"MÜLLER", "müller", 0},
           {"Müller", "Muller", 1},
           {"kitten", "sitting", 3},
           {"flaw", "lawn", 2},
           {"abc", "cba", 2},
       }) {
    EXPECT_EQ(Levenshtein(U(c.a), U(c.b)), c.d) << c.a << " / " << c.b;
    EXPECT_EQ(Levenshtein(U(c.b), U(c.a)), c.d) << c.b << " / " << c.a;
  }
}

TEST(Namensschluessel, HelpersOfTheKeys) {
  EXPECT_EQ(NachnameOderFirma(u" Meier ", u"Firma"), u" Meier ");
  EXPECT_EQ(NachnameOderFirma(u"  ", u"Bau GmbH"), u"Bau GmbH");
  EXPECT_EQ(ErsterVorname(u"Anna-Lena Maria"), u"Anna");
  EXPECT_EQ(ErsterVorname(u"Karl-Heinz"), u"Karl");
  EXPECT_EQ(ErsterVorname(u"Erna"), u"Erna");
  EXPECT_EQ(ErsterVorname(u""), u"");
  struct Case {
    const char* street;
    const char* stem;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Hauptstr.", "Haupt"},
           {"Hauptstraße", "Haupt"},
           {"HauptSTRASSE", "Haupt"},
           {"Hauptstrasse 5", "Haupt"},
           {"Am Markt", "Am Markt"},
           {"Straße des 17. Juni", ""},
           {"Hauptstr. (Straße hinten)", "Hauptstr. ("},  // the last pattern found decides
       }) {
    EXPECT_EQ(StrasseOhneZusatz(U(c.street)), U(c.stem)) << c.street;
  }
}

namespace {

// An office database cache filled by hand: addresses and job assignments.
class Abgleich : public ::testing::Test {
 protected:
  void SetUp() override {
    geobuero.obListGBAdresse = std::make_unique<std::vector<std::unique_ptr<TGBAdresse>>>();
    auftrag.AuftragsID = 7;
  }

  TGBAdresse& Adresse(const char* id, const char* vorname, const char* nachname, const char* ort = "Bonn",
                      const char* plz = "53111", const char* strasse = "Hauptstraße", const char* hausnr = "1") {
    auto a = std::make_unique<TGBAdresse>();
    a->ID = U(id);
    a->Vorname = U(vorname);
    a->Nachname = U(nachname);
    a->Ort = U(ort);
    a->PLZ = U(plz);
    a->Strasse = U(strasse);
    a->Hausnr = U(hausnr);
    geobuero.obListGBAdresse->push_back(std::move(a));
    return *geobuero.obListGBAdresse->back();
  }

  void Zuordnung(int adresse, int job, int typ, const char* gmlid = "") {
    auto z = std::make_unique<TGBAuftragAdresse>();
    z->Adresse = adresse;
    z->Auftrag = job;
    z->Adresstyp = typ;
    z->GMLID = U(gmlid);
    geobuero.obGBAuftragAdresseList.push_back(std::move(z));
  }

  static std::unique_ptr<TEintrag> Eintrag(const char* vorname, const char* nachname, const char* ort = "Bonn",
                                           const char* plz = "53111", const char* strasse = "Hauptstr.",
                                           const char* hausnr = "1") {
    auto e = std::make_unique<TEintrag>();
    e->Person->Vorname = U(vorname);
    e->Person->Nachname = U(nachname);
    e->Adresse->Ort = U(ort);
    e->Adresse->PLZ = U(plz);
    e->Adresse->Strasse = U(strasse);
    e->Adresse->Hausnummer = U(hausnr);
    return e;
  }

  // The image, with the result and the entry's id joined as "result|id".
  std::pair<int, std::string> Match(TEintrag* e, const TGBAuftrag* job = nullptr) {
    UString result = u"unset";
    const int image = GBAdressIDErmitteln(e, geobuero, job, result);
    return {image, UStringToUtf8(result) + "|" + (e ? UStringToUtf8(e->GEObueroAdressID) : "")};
  }

  TGeobuero geobuero;
  TGBAuftrag auftrag;
};

using Ergebnis = std::pair<int, std::string>;

}  // namespace

TEST_F(Abgleich, NamesThatSoundAlikeAndDifferLittle) {
  Adresse("11", "Hans", "Müller", "Köln");
  Adresse("12", "Petra", "Schulze", "Köln");
  struct Case {
    const char* vorname;
    const char* nachname;
    Ergebnis expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Hans", "Mueller", {ciBildVorhanden, "11|11"}},  // distance 2 < 12/4
           {"Hans", "Müler", {ciBildVorhanden, "11|11"}},    // distance 1 < 10/4
           {"HANS", "MÜLLER", {ciBildVorhanden, "11|11"}},
           {"Hanns", "Mueller", {ciBildNeu, "-1|-1"}},  // distance 3, not below 13/4
           {"Petra", "Schulz", {ciBildNeu, "-1|-1"}},   // distance 1, but the final E adds a digit
           {"Hans", "Meier", {ciBildNeu, "-1|-1"}},
       }) {
    auto e = Eintrag(c.vorname, c.nachname);
    EXPECT_EQ(Match(e.get()), c.expected) << c.vorname << " " << c.nachname;
  }
  // The codes are cached in the addresses and never refreshed.
  EXPECT_EQ((*geobuero.obListGBAdresse)[0]->SoundExName, u"A3130403");
  (*geobuero.obListGBAdresse)[0]->Nachname = u"Schmidt";
  auto e = Eintrag("Hans", "Schmidt", "Köln");
  EXPECT_EQ(Match(e.get()).first, ciBildNeu);
}

TEST_F(Abgleich, ShortKeysNeverPassTheNameTestButACoupleSecondPersonDoes) {
  Adresse("1", "Al", "Bo", "X");   // "Al Bo": 5 characters, threshold 1
  Adresse("2", "", "Li", "X");     // "Li": threshold 0
  TGBAdresse& paar = Adresse("3", "Karl", "Schulz", "X");
  paar.Vorname2 = u"Erna";
  paar.Nachname2 = u"Schulz";
  TGBAdresse& firma = Adresse("4", "", "", "X");
  firma.Firma = U("Bau & Söhne GmbH");

  auto a = Eintrag("al", "BO");
  EXPECT_EQ(Match(a.get()), Ergebnis(ciBildVorhanden, "1|1"));  // equal but for case
  auto li = Eintrag("", "Li");
  EXPECT_EQ(Match(li.get()), Ergebnis(ciBildNeu, "-1|-1"));
  auto erna = Eintrag("Erna", "Schulz");
  EXPECT_EQ(Match(erna.get()), Ergebnis(ciBildVorhanden, "3|3"));
  auto ernaKlein = Eintrag("erna", "schulz");  // the second person counts only exactly
  EXPECT_EQ(Match(ernaKlein.get()), Ergebnis(ciBildNeu, "-1|-1"));
  auto bau = Eintrag("", "");
  bau->Person->Firma = U("Bau & Sohne GmbH");
  EXPECT_EQ(Match(bau.get()), Ergebnis(ciBildVorhanden, "4|4"));
}

TEST_F(Abgleich, SecondPassTakesTheFirstFirstNameAtTheSamePostalAddress) {
  Adresse("21", "Anna", "Bergmann", "Bonn", "53111", "Hauptstraße", "1");
  // "Anna Ann Bergmann" has the code of "Anna Bergmann" (the code of the entry's full key
  // is compared with the address's short-key code) but is 4 edits away, not below 17/4:
  // only its first first name and the same postal address make it a match.
  auto h = Eintrag("Anna Ann", "Bergmann", "Bonn", "53111", "Hauptstr.", "1");
  EXPECT_EQ(Match(h.get()), Ergebnis(ciBildVorhanden, "21|21"));
  for (auto* other : {"Ort", "PLZ", "Strasse", "Hausnr"}) {
    auto x = Eintrag("Anna Ann", "Bergmann", "Bonn", "53111", "Hauptstr.", "1");
    const std::string o = other;
    if (o == "Ort") x->Adresse->Ort = u"bonn";
    if (o == "PLZ") x->Adresse->PLZ = u"53113";
    if (o == "Strasse") x->Adresse->Strasse = u"Hauptweg";
    if (o == "Hausnr") x->Adresse->Hausnummer = u"1a";
    EXPECT_EQ(Match(x.get()), Ergebnis(ciBildNeu, "-1|-1")) << other;
  }
  EXPECT_EQ((*geobuero.obListGBAdresse)[0]->SoundExShortName, SoundExCode(u"Anna Bergmann", 1, false));
  // "Anna Maria Bergmann" has the same short key but not the same full-key code.
  auto maria = Eintrag("Anna Maria", "Bergmann", "Bonn", "53111", "Hauptstr.", "1");
  EXPECT_EQ(Match(maria.get()), Ergebnis(ciBildNeu, "-1|-1"));

  // Several second-pass candidates are no choice: the entry stays new, its id untouched.
  Adresse("22", "Anna", "Bergmann", "Bonn", "53111", "Hauptstr.", "1");
  auto y = Eintrag("Anna Ann", "Bergmann");
  y->GEObueroAdressID = u"5";
  EXPECT_EQ(Match(y.get()), Ergebnis(ciBildNeu, "-1|5"));
}

TEST_F(Abgleich, SeveralCandidatesAreDecidedByThePostalAddress) {
  Adresse("9", "Hans", "Müller", "Bonn", "53111", "Hauptstraße", "2");
  Adresse("10", "Hans", "Müler", "Köln", "50667", "Ring", "1");
  auto e = Eintrag("Hans", "Müller", "Bonn", "53111", "Hauptstr.", "2");
  EXPECT_EQ(Match(e.get()), Ergebnis(ciBildVorhanden, "9|9"));

  auto f = Eintrag("Hans", "Müller", "Berlin", "10115", "Hauptstr.", "2");
  EXPECT_EQ(Match(f.get()), Ergebnis(ciBildVorhandenMehrfach, "10,9|10,9"));  // sorted as text

  // Both at the entry's address: the last in sorted order wins; duplicates count once.
  Adresse("10", "Hans", "Müller", "Bonn", "53111", "Hauptstr.", "2");
  auto g = Eintrag("Hans", "Müller", "Bonn", "53111", "Hauptstraße", "2");
  EXPECT_EQ(Match(g.get()), Ergebnis(ciBildVorhanden, "9|9"));
}

// People at one address whose names differ by a letter or two or by a legal form: each keeps
// the address of its own name, whichever sorts last. Elsewhere both are candidates.
TEST_F(Abgleich, NearNamesAtOneAddressKeepTheirOwn) {
  const std::pair<const char*, const char*> paare[][2] = {
      {{"Peter", "Meurer"}, {"Petra", "Meurer"}},
      {{"Anna Maria", "Peter"}, {"Anna Maria", "Dieter"}},
      {{"Maria", "Merz"}, {"Maria", "März"}},
      {{"Peter", "Meier"}, {"Peter", "Meyer"}},
      {{"", "Gude Handelsgesellschaft"}, {"", "Gude Handelsgesellschaft mbH"}},
  };
  auto eintrag = [](const std::pair<const char*, const char*>& name, const char* ort) {
    auto e = Eintrag(name.first, *name.first ? name.second : "", ort);
    if (*name.first == 0) e->Person->Firma = U(name.second);
    return e;
  };
  for (const auto& paar : paare) {
    for (const bool vertauscht : {false, true}) {
      SetUp();
      for (int i = 0; i < 2; ++i) {
        const auto& name = paar[vertauscht ? 1 - i : i];
        TGBAdresse& a = Adresse(i == 0 ? "1" : "2", name.first, *name.first ? name.second : "");
        if (*name.first == 0) a.Firma = U(name.second);
      }
      for (int i = 0; i < 2; ++i) {
        auto e = eintrag(paar[vertauscht ? 1 - i : i], "Bonn");
        const std::string id = i == 0 ? "1" : "2";
        EXPECT_EQ(Match(e.get()), Ergebnis(ciBildVorhanden, id + "|" + id)) << paar[0].second << " " << vertauscht;
      }
      auto woanders = eintrag(paar[0], "Köln");
      EXPECT_EQ(Match(woanders.get()), Ergebnis(ciBildVorhandenMehrfach, "1,2|1,2")) << paar[0].second;
    }
  }
}

// The job's assignments name the person identifier a write gave each address: an entry of that
// person gets it back, also when other addresses have its name. Only one address of the selected
// job counts, and only one the cache holds; else the names decide.
TEST_F(Abgleich, PersonIdentifierOfTheJobFindsItsAddress) {
  Adresse("1", "Hans", "Meier");  // one owner held by two person objects
  Adresse("2", "Hans", "Meier");
  Adresse("3", "Eva", "Meier");
  Zuordnung(1, 7, 3, "PA");
  Zuordnung(1, 7, 4, "PA");  // two address types
  Zuordnung(2, 7, 3, "PB");
  Zuordnung(3, 7, 3, "PC");  // two addresses
  Zuordnung(1, 7, 3, "PC");
  Zuordnung(3, 8, 3, "PD");  // another job
  Zuordnung(9, 7, 3, "PE");  // an address that is gone
  TGBAuftrag anderer;
  anderer.AuftragsID = 8;
  struct Fall {
    const char* person;
    const TGBAuftrag* job;
    Ergebnis erwartet;
  } faelle[] = {
      {"PA", &auftrag, {ciBildVorhanden, "1|1"}}, {"PB", &auftrag, {ciBildVorhanden, "2|2"}},
      {"PC", &auftrag, {ciBildVorhanden, "2|2"}}, {"PD", &auftrag, {ciBildVorhanden, "2|2"}},
      {"PE", &auftrag, {ciBildVorhanden, "2|2"}}, {"", &auftrag, {ciBildVorhanden, "2|2"}},
      {"PA", nullptr, {ciBildVorhanden, "2|2"}},  {"PD", &anderer, {ciBildVorhanden, "3|3"}},
  };
  geobuero.oAuftragAdresseGMLID = true;
  for (const Fall& f : faelle) {
    auto e = Eintrag("Hans", "Meier");
    e->Person->ID = U(f.person);
    EXPECT_EQ(Match(e.get(), f.job), f.erwartet) << f.person;
  }
  // without the column the names decide
  geobuero.oAuftragAdresseGMLID = false;
  auto e = Eintrag("Hans", "Meier");
  e->Person->ID = u"PA";
  EXPECT_EQ(Match(e.get(), &auftrag), Ergebnis(ciBildVorhanden, "2|2"));
}

// The street and the house number agree when the stored ones are the entry's as given or as
// writing stores them (cut to the column, "a`" and "e`" as "à" and "è").
TEST_F(Abgleich, StreetAndHouseNumberAgreeAsGivenOrAsStored) {
  const char* lang = "Oberer M\u00FChlenweg hinter der alten Stadtmauer am Bach";
  const std::string gekuerzt = UStringToUtf8(WertWieGespeichert(U(lang), 48));
  struct Fall {
    const char *strasse, *hausnr, *eintragStrasse, *eintragHausnr;
    bool gleich;
  } faelle[] = {
      {lang, "1", lang, "1", true},  // stored whole by another program
      {gekuerzt.c_str(), "1", lang, "1", true},
      {"Cafe`gasse", "1", "Cafe`gasse", "1", true},
      {"Caf\u00E8gasse", "1", "Cafe`gasse", "1", true},
      {"Cafegasse", "1", "Cafe`gasse", "1", false},
      {"Hauptstra\u00DFe", "12 a`", "Hauptstr.", "12 a`", true},
      {"Hauptstra\u00DFe", "12 \u00E0", "Hauptstr.", "12 a`", true},
      {"Hauptstra\u00DFe", "12 a", "Hauptstr.", "12 a`", false},
  };
  for (const Fall& f : faelle) {
    SetUp();
    // the second pass: the first first name, and the postal address must agree
    Adresse("5", "Hans-Peter", "Meier", "Bonn", "53111", f.strasse, f.hausnr);
    auto e = Eintrag("Hans", "Meier", "Bonn", "53111", f.eintragStrasse, f.eintragHausnr);
    EXPECT_EQ(Match(e.get()), f.gleich ? Ergebnis(ciBildVorhanden, "5|5") : Ergebnis(ciBildNeu, "-1|-1"))
        << f.strasse << " " << f.hausnr;
  }
}

TEST_F(Abgleich, FixedIdsAndAddressTypesOfTheSelectedJob) {
  Adresse("31", "Hans", "Müller");
  Zuordnung(31, 7, 3);
  Zuordnung(40, 7, 3);
  TGBAuftrag anderer;
  anderer.AuftragsID = 8;

  auto e = Eintrag("Hans", "Müller");
  EXPECT_EQ(Match(e.get(), &auftrag), Ergebnis(ciBildVorhanden, "31|31"));
  EXPECT_EQ(Match(e.get(), &anderer), Ergebnis(ciBildVorhandenInAnderemAuftrag, "31|31"));
  EXPECT_EQ(Match(e.get(), nullptr), Ergebnis(ciBildVorhanden, "31|31"));

  // A fixed id stays whatever the names say.
  auto fixed = Eintrag("Otto", "Anders");
  fixed->GEObueroAdressID = u"40";
  fixed->GEObueroAdressIDFixed = true;
  EXPECT_EQ(Match(fixed.get(), &auftrag), Ergebnis(ciBildVorhanden, "40|40"));
  EXPECT_EQ(Match(fixed.get(), &anderer), Ergebnis(ciBildVorhandenInAnderemAuftrag, "40|40"));
  auto fixedToo = Eintrag("Hans", "Müller");
  fixedToo->GEObueroAdressID = u"40";
  fixedToo->GEObueroAdressIDFixed = true;
  EXPECT_EQ(Match(fixedToo.get(), nullptr), Ergebnis(ciBildVorhanden, "40|40"));

  // Neither a missing entry nor an address cache that was never loaded breaks anything.
  EXPECT_EQ(Match(nullptr), Ergebnis(ciBildNeu, "-1|"));
  geobuero.obListGBAdresse.reset();
  auto n = Eintrag("Hans", "Müller");
  EXPECT_EQ(Match(n.get(), &auftrag), Ergebnis(ciBildNeu, "-1|-1"));
}

TEST_F(Abgleich, AddressesAddedOrReplacedAfterAMatchAreFound) {
  Adresse("1", "Petra", "Schulze");
  auto e = Eintrag("Hans", "Müller");
  EXPECT_EQ(Match(e.get()).first, ciBildNeu);
  // the cache grows (as after writing a new address): the next match sees the new one
  Adresse("2", "Hans", "Müller");
  EXPECT_EQ(Match(e.get()), (Ergebnis{ciBildVorhanden, "2|2"}));
  // a cache loaded anew
  geobuero.obListGBAdresse = std::make_unique<std::vector<std::unique_ptr<TGBAdresse>>>();
  Adresse("7", "Hans", "Müller");
  Adresse("8", "Petra", "Schulze");
  auto f = Eintrag("Hans", "Müller");
  EXPECT_EQ(Match(f.get()), (Ergebnis{ciBildVorhanden, "7|7"}));
}

namespace {

// The matching as the rules state it, comparing the entry with every cached address.
Ergebnis AbgleichAlleAdressen(TEintrag& e, const std::vector<std::unique_ptr<TGBAdresse>>& adressen) {
  auto wie = [](const UString& s, int n) { return WertWieGespeichert(s, n); };
  auto ort = [&](const UString& gespeichert, const UString& eintrag, int n) {
    const UString e2 = eintrag.empty() ? UString(u"-") : wie(eintrag, n);
    return gespeichert == eintrag || (gespeichert.empty() ? UString(u"-") : gespeichert) == e2;
  };
  auto anschrift = [&](const TGBAdresse& a) {
    const TAdressdaten& b = *e.Adresse;
    const UString strasse = StrasseOhneZusatz(a.Strasse);
    return ort(a.Ort, b.Ort, 64) && ort(a.PLZ, b.PLZ, 8) &&
           (strasse == StrasseOhneZusatz(b.Strasse) || strasse == StrasseOhneZusatz(wie(b.Strasse, 48))) &&
           (a.Hausnr == b.Hausnummer || a.Hausnr == wie(b.Hausnummer, 64));
  };
  auto schluesselVon = [](const TGBAdresse& a) { return Trim(a.Vorname + u" " + NachnameOderFirma(a.Nachname, a.Firma)); };
  auto nah = [](const UString& x, const UString& y) { return Levenshtein(x, y) < static_cast<int>(x.size() / 4); };
  static std::map<UString, UString> codes;  // the codes of the few names, computed once
  auto code_ = [](const UString& s) {
    const auto it = codes.find(s);
    return it != codes.end() ? it->second : codes[s] = SoundExCode(s, 1, false);
  };
  const UString vorname = wie(e.Person->Vorname, 64), nachname = wie(e.Person->Nachname, 64);
  const UString schluessel = Trim(vorname + u" " + NachnameOderFirma(nachname, wie(e.Person->Firma, 130)));
  const UString name = Trim(vorname + u" " + nachname);
  const UString kurz = Trim(ErsterVorname(vorname) + u" " + nachname);
  const UString code = code_(schluessel);
  TStringList kandidaten;
  kandidaten.SetSorted(true);
  kandidaten.Duplicates = dupIgnore;
  for (const auto& a : adressen) {
    const UString sa = schluesselVon(*a);
    const UString zweite = Trim(a->Vorname2 + u" " + a->Nachname2);
    if ((code_(sa) == code && nah(schluessel, sa)) || (!zweite.empty() && zweite == name))
      kandidaten.Add(a->ID);
  }
  const bool zweiterDurchgang = kandidaten.Count() == 0;
  if (zweiterDurchgang)
    for (const auto& a : adressen) {
      const UString ka = Trim(ErsterVorname(a->Vorname) + u" " + NachnameOderFirma(a->Nachname, a->Firma));
      if (code_(ka) == code && nah(kurz, ka) && anschrift(*a)) kandidaten.Add(a->ID);
    }
  if (kandidaten.Count() == 1) return {ciBildVorhanden, UStringToUtf8(kandidaten[0])};
  if (kandidaten.Count() == 0 || zweiterDurchgang) return {ciBildNeu, "-1"};
  // of several at the postal address the one of the entry's own name, else the last
  UString gefunden, exakt;
  for (int i = 0; i < kandidaten.Count(); ++i)
    for (const auto& a : adressen)
      if (a->ID == kandidaten[i] && anschrift(*a)) {
        gefunden = a->ID;
        if (AnsiCompareText(schluesselVon(*a), schluessel) == 0) exakt = a->ID;
      }
  if (!exakt.empty()) return {ciBildVorhanden, UStringToUtf8(exakt)};
  if (!gefunden.empty()) return {ciBildVorhanden, UStringToUtf8(gefunden)};
  UString liste;
  for (int i = 0; i < kandidaten.Count(); ++i) liste += (i > 0 ? u"," : u"") + kandidaten[i];
  return {ciBildVorhandenMehrfach, UStringToUtf8(liste)};
}

// Names, places and spellings drawn from small pools, so that codes, names and postal
// addresses collide often.
struct TZufall {
  unsigned x;
  explicit TZufall(unsigned seed) : x(seed) {}
  const char* Aus(std::initializer_list<const char*> l) {
    x = x * 1103515245u + 12345u;
    return l.begin()[(x >> 16) % l.size()];
  }
};

}  // namespace

TEST_F(Abgleich, IndexedMatchingGivesWhatComparingEveryAddressGives) {
  // With an id twice the matching goes through every candidate; in one large building many
  // addresses share each postal address, and the candidates by name are gone through instead.
  for (const auto& [doppelteID, einHaus] :
       std::initializer_list<std::pair<bool, bool>>{{false, false}, {true, false}, {false, true}}) {
    SetUp();
    TZufall z(doppelteID ? 7 : einHaus ? 5 : 3);
    auto vorname = [&] { return z.Aus({"Hans", "Hans-Peter", "Hanns", "Anna Lena", "Anna", "Jörg", "Jürgen", ""}); };
    auto nachname = [&] { return z.Aus({"Müller", "Mueller", "Müler", "Meyer", "Meier", "Schmidt", "Schmitt", ""}); };
    auto ort = [&] { return einHaus ? z.Aus({"Bonn", "-"}) : z.Aus({"Bonn", "Köln", "", "-", "Bonna`"}); };
    auto plz = [&] { return einHaus ? z.Aus({"53111", ""}) : z.Aus({"53111", "", "-", "531112345"}); };
    auto strasse = [&] {
      return einHaus ? z.Aus({"Hauptstr.", "Hauptstraße"})
                     : z.Aus({"Hauptstr.", "Hauptstraße", "Hauptstrasse", "Am Markt", ""});
    };
    auto hausnr = [&] { return einHaus ? "1" : z.Aus({"1", "2", "1a"}); };
    for (int i = 0; i < 400; ++i) {
      TGBAdresse& a = Adresse(std::to_string(i + 1).c_str(), vorname(), nachname(), ort(), plz(), strasse(), hausnr());
      if (i % 9 == 0) a.Firma = U(z.Aus({"Müller GmbH", "Bau AG"}));
      if (i % 7 == 0) {
        a.Vorname2 = U(vorname());
        a.Nachname2 = U(nachname());
      }
    }
    if (doppelteID) (*geobuero.obListGBAdresse)[5]->ID = u"3";
    std::map<int, int> bilder;
    for (int i = 0; i < 600; ++i) {
      auto e = Eintrag(vorname(), nachname(), ort(), plz(), strasse(), hausnr());
      if (i % 11 == 0) e->Person->Firma = U(z.Aus({"Müller GmbH", "Bau AG"}));
      const Ergebnis erwartet = AbgleichAlleAdressen(*e, *geobuero.obListGBAdresse);
      const Ergebnis ergebnis = Match(e.get());
      EXPECT_EQ(ergebnis.first, erwartet.first) << i;
      EXPECT_EQ(ergebnis.second, erwartet.second + "|" + (erwartet.first == ciBildNeu ? "-1" : erwartet.second)) << i;
      ++bilder[erwartet.first];
    }
    // new, found (by name, by short name, among several) and several to choose from
    EXPECT_EQ(bilder.size(), 3u);
  }
}
