/*
 * Checks the data definitions that turn XML object documents into owner records: state and country
 * code lookups, leading-zero removal, loading person, address and contact data, and entry origin,
 * naming and couple detection. The small documents come from Doc and El, which wrap field elements
 * in a namespaced root whose Name attribute becomes the loaded ID. EntriesOfParcel walks one
 * parcel's references to build entries, and the last test feeds it documents directly, after a
 * wide-text round trip and after an ANSI round trip, and expects the same entries. The parcel test
 * sets the global pfGetFlurstuecksinfotypID hook and resets it to nullptr at its end.
 */
#include "datasources/defs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/qvtbytestring.h"
#include "datasources/bundland.h"
#include "objektfixtures.h"

namespace {

// Copies a string list into a vector, so gtest can compare whole lists at once and print both
// sides on a mismatch.
std::vector<UString> Lines(const TStringList& list) {
  std::vector<UString> v;
  for (int i = 0; i < list.Count(); ++i) v.push_back(list[i]);
  return v;
}

// The Name attribute defaults to one fixed ID, which TKontaktdaten::Load reports back as its ID.
// EXPECT_TRUE rather than ASSERT_TRUE lets the helper still return, with the offending text
// printed on failure.
std::unique_ptr<TQVTXML> Doc(const char* type, const std::string& body, const char* name = "DERP12340000X001") {
  const std::string text =
      std::string("<") + type + R"( xmlns="{NS}/ns/moxtBasis" Name=")" + name + "\">" + body + "</" + type + ">";
  std::unique_ptr<TQVTXML> doc = fixtures::Load(text.c_str());
  EXPECT_TRUE(doc) << text;
  return doc;
}

std::string El(const char* name, const std::string& value) {
  // An empty value gives no element at all, so a case row writes "" for an absent field:
  // El("vorname", "") is "", and El("vorname", "Hans") is "<vorname>Hans</vorname>".
  return value.empty() ? std::string() : std::string("<") + name + ">" + value + "</" + name + ">";
}

// Follows the owner chain of the fixtures from the parcel to its owners, one entry per
// person, as the owner import does it.
std::vector<std::unique_ptr<TEintrag>> EntriesOfParcel(
    const std::function<std::unique_ptr<TQVTXML>(const UString&)>& fetch) {
  std::vector<std::unique_ptr<TEintrag>> entries;
  std::unique_ptr<TQVTXML> parcel = fetch(u"DERP1234000002DE");
  // The parcel's istGebucht names the booking, whose istBestandteilVon names the sheet that
  // carries the Buchungsblattkennzeichen.
  std::unique_ptr<TQVTXML> booking = fetch(ElementChildValueGet(parcel->GetRoot(), "moxtBasis:istGebucht"));
  std::unique_ptr<TQVTXML> sheet = fetch(ElementChildValueGet(booking->GetRoot(), "moxtBasis:istBestandteilVon"));
  // Each number that points back to the sheet names one person, and each of that person's
  // AX_Anschrift references adds one entry. A person with two addresses yields two entries, and
  // one with none yields none.
  for (const UString& nn : ReferenzListeGet(sheet->GetRoot(), "moxtBasis:inversZu_istBestandteilVon")) {
    std::unique_ptr<TQVTXML> number = fetch(nn);
    std::unique_ptr<TQVTXML> person = fetch(ElementChildValueGet(number->GetRoot(), "moxtBasis:benennt"));
    for (const UString& a : ReferenzListeGet(person->GetRoot(), "moxtBasis:hat", "moxtBasis:AX_Anschrift")) {
      std::unique_ptr<TQVTXML> address = fetch(a);
      auto e = std::make_unique<TEintrag>();
      // Parcel ID and sheet sign are repeated on every entry, while contact data and origin come
      // from the address document, not from the person.
      e->FlurstueckID = GMLIDGet(parcel.get());
      e->Buchungsblattkennzeichen = ElementChildValueGet(sheet->GetRoot(), "moxtBasis:buchungsblattkennzeichen");
      e->AdressID = GMLIDGet(address.get());
      e->Person->Load(person.get());
      e->Adresse->Load(address.get());
      e->Kontaktdaten->Load(address.get());
      e->SetHerkunft(address.get());
      entries.push_back(std::move(e));
    }
  }
  return entries;
}

void ExpectSameEntry(const TEintrag& a, const TEintrag& b) {
  // IDs are compared one by one because IsEqual ignores them, as CopyAndCompare shows, and the
  // contact lists have no IsEqual here at all.
  EXPECT_EQ(a.FlurstueckID, b.FlurstueckID);
  EXPECT_EQ(a.AdressID, b.AdressID);
  EXPECT_EQ(a.Buchungsblattkennzeichen, b.Buchungsblattkennzeichen);
  EXPECT_EQ(a.Herkunft, b.Herkunft);
  EXPECT_EQ(a.Person->ID, b.Person->ID);
  EXPECT_TRUE(a.Person->IsEqual(b.Person.get()));
  EXPECT_EQ(a.Adresse->ID, b.Adresse->ID);
  EXPECT_TRUE(a.Adresse->IsEqual(b.Adresse.get()));
  EXPECT_EQ(a.Kontaktdaten->ID, b.Kontaktdaten->ID);
  EXPECT_EQ(Lines(*a.Kontaktdaten->Telefon), Lines(*b.Kontaktdaten->Telefon));
  EXPECT_EQ(Lines(*a.Kontaktdaten->Fax), Lines(*b.Kontaktdaten->Fax));
  EXPECT_EQ(Lines(*a.Kontaktdaten->Handy), Lines(*b.Kontaktdaten->Handy));
  EXPECT_EQ(Lines(*a.Kontaktdaten->Email), Lines(*b.Kontaktdaten->Email));
  EXPECT_EQ(Lines(*a.Kontaktdaten->Web), Lines(*b.Kontaktdaten->Web));
}

}  // namespace

TEST(Bundesland, CodesAndAliases) {
  struct Case {
    const char* code;
    Bundesland expected;
  };
  // Lookup ignores case ("he" and "HE") and accepts some other codes (BR gives blBB, ns gives
  // blNI, SA gives blSL). Padded codes, full names and unknown codes give blUnknown.
  const Case cases[] = {{"he", blHE},      {"HE", blHE},       {"X", blUnknown},     {"by", blBY},
                        {"BR", blBB},      {"ns", blNI},       {"SA", blSL},         {"", blUnknown},
                        {"XY", blUnknown}, {" HE", blUnknown}, {"Hessen", blUnknown}};
  for (const Case& c : cases) EXPECT_EQ(BundeslandGet(c.code), c.expected) << c.code;

  EXPECT_STREQ(BundeslandKuerzel[blSH], "SH");
  EXPECT_STREQ(BundeslandSchluessel[blSH], "01");
  EXPECT_STREQ(BundeslandSchluessel[blBY], "09");
  EXPECT_EQ(UString(BundeslandName[blBW]), U8("Baden-Württemberg"));
  // If two states shared a key the set would be smaller than cBundeslandAnzahl, so this proves
  // every key is distinct.
  std::set<std::string> keys(BundeslandSchluessel.begin(), BundeslandSchluessel.end());
  EXPECT_EQ(keys.size(), std::size_t{cBundeslandAnzahl});
}

TEST(Laenderkennzeichen, NamesToSigns) {
  struct Case {
    const char* land;  // UTF-8
    const char* expected;
  };
  // Names match regardless of case ("DEUTSCHLAND", "zypern") and compare UTF-8 umlauts correctly.
  // An unknown or space-padded name comes back unchanged rather than empty.
  const Case cases[] = {
      {"Österreich", "A"},
      {"DEUTSCHLAND", "D"},
      {"Ägypten", "ET"},
      {"Côte d'Ivoire", "CI"},
      {"Großbritannien", "GB"},
      {"Färöer", "FR"},
      {"Russische Föderation", "RUS"},
      {"Südafrika", "ZA"},
      {"Vereinigte Staaten von Amerika", "USA"},
      {"zypern", "CY"},
      {"Atlantis", "Atlantis"},
      {" deutschland", " deutschland"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LaenderkennzeichenGet(U8(c.land)), U8(c.expected)) << c.land;

  std::set<std::string> names;
  // The same uniqueness check as for the state keys, applied to the country names of the table.
  for (const TLaenderkennzeichen& t : Laenderkennzeichen) names.insert(t.sLand);
  EXPECT_EQ(names.size(), std::size_t{cLaenderkennzeichenAnzahl});
}

TEST(DataModelText, LeadingZeros) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"007", u"7"}, {u"000", u"0"}, {u"0", u"0"}, {u"00", u"0"}, {u"", u""}, {u"0a0", u"a0"}, {u"100", u"100"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(FuehrendeNullenEntfernen(in), out);
}

TEST(Personendaten, LoadsThePersonObject) {
  std::unique_ptr<TQVTXML> doc = fixtures::Load(fixtures::kPerson1);
  ASSERT_TRUE(doc);
  TPersonendaten p;
  p.Load(doc.get());
  EXPECT_EQ(p.ID, u"DERP12340000P001");
  EXPECT_EQ(p.Anrede, u"Herr");
  EXPECT_EQ(p.Titel, u"Dr.");
  EXPECT_EQ(p.Vorname, u"Hans");
  EXPECT_EQ(p.Nachname, U8("von Müller"));
  EXPECT_EQ(p.Firma, u"");
  EXPECT_EQ(p.Geburtsname, u"Meier");
  EXPECT_EQ(p.Geburtsdatum, u"03.07.1950");
  EXPECT_EQ(p.Beruf, u"Landwirt");

  // Loading null resets every compared field and the ID to empty, unlike TAdressdaten, whose null
  // load keeps its data.
  p.Load(nullptr);
  EXPECT_TRUE(p.IsEqual(std::make_unique<TPersonendaten>().get()));
  EXPECT_EQ(p.ID, u"");
}

TEST(Personendaten, SalutationNameAndBirthDate) {
  struct Case {
    const char* anrede;
    const char* vorname;
    const char* geburtsdatum;
    const char16_t* expAnrede;
    const char16_t* expFirma;
    const char16_t* expNachname;
    const char16_t* expGeburtsdatum;
  };
  // Anrede codes 1000, 2000 and 3000 give Frau, Herr and Firma, and any other code gives "".
  // nachnameOderFirma goes to Firma when the salutation is Firma or the first name is missing,
  // otherwise to Nachname. Only a yyyy-mm-dd date becomes dd.mm.yyyy ("1950-07-03" gives
  // "03.07.1950"); other forms stay as given.
  const Case cases[] = {
      {"1000", "Erika", "1950-07-03", u"Frau", u"", u"Bau AG", u"03.07.1950"},
      {"2000", "", "03.07.1950", u"Herr", u"Bau AG", u"", u"03.07.1950"},   // no first name: a company
      {"3000", "Hans", "1950-7-3", u"Firma", u"Bau AG", u"", u"1950-7-3"},  // Firma wins over a first name
      {"4000", "Hans", "1950/07/03", u"", u"", u"Bau AG", u"1950/07/03"},
      {"", "Hans", "19500703xx", u"", u"", u"Bau AG", u"19500703xx"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TQVTXML> doc =
        Doc("AX_Person", El("anrede", c.anrede) + El("vorname", c.vorname) + El("geburtsdatum", c.geburtsdatum) +
                             "<nachnameOderFirma>Bau AG</nachnameOderFirma>");
    TPersonendaten p;
    p.Load(doc.get());
    EXPECT_EQ(p.Anrede, c.expAnrede) << c.anrede;
    EXPECT_EQ(p.Firma, c.expFirma) << c.anrede;
    EXPECT_EQ(p.Nachname, c.expNachname) << c.anrede;
    EXPECT_EQ(p.Geburtsdatum, c.expGeburtsdatum) << c.anrede;
  }
}

TEST(Personendaten, CopyAndCompare) {
  TPersonendaten a, b;
  a.ID = u"P1";
  a.Vorname = u"Hans";
  a.Nachname = u"Müller";
  // CopyFrom carries the ID across even though IsEqual ignores it, so the copy is both equal and
  // has the same identity.
  b.CopyFrom(&a);
  EXPECT_EQ(b.ID, u"P1");
  EXPECT_TRUE(b.IsEqual(&a));
  b.ID = u"P2";
  EXPECT_TRUE(b.IsEqual(&a));  // the identifier is not compared
  b.Nachname = u"m\u00FCller";
  EXPECT_FALSE(b.IsEqual(&a));  // case counts
  EXPECT_FALSE(a.IsEqual(nullptr));
  // Copying from null empties the target rather than leaving its old values.
  b.CopyFrom(nullptr);
  EXPECT_EQ(b.Vorname, u"");

  TAdressdaten x, y;
  x.ID = u"A1";
  x.Ort = u"Mainz";
  x.Postfach = u"12";
  y.CopyFrom(&x);
  EXPECT_EQ(y.ID, u"A1");
  y.ID = u"A2";
  EXPECT_TRUE(y.IsEqual(&x));
  // Postfach is one of the fields IsEqual compares, so a different box number makes two addresses
  // unequal despite the same town.
  y.Postfach = u"13";
  EXPECT_FALSE(y.IsEqual(&x));
  EXPECT_FALSE(x.IsEqual(nullptr));
}

TEST(Adressdaten, TownWithCountryAndDistrict) {
  struct Case {
    const char* land;
    const char* ortsteil;
    const char* ort;
    const char* expected;  // UTF-8
  };
  // A known foreign country is shortened to its sign only when there is no district, "Österreich",
  // "", "Wien" giving "A, Wien". With a district the full name stays in front and the district
  // follows the town. German names in any case, "D" and an empty country drop the country, and an
  // unknown country is kept as its name.
  const Case cases[] = {
      {"Österreich", "", "Wien", "A, Wien"},
      {"Österreich", "Innere Stadt", "Wien", "Österreich, Wien, Innere Stadt"},
      {"Deutschland", "", "Mainz", "Mainz"},
      {"deutschland", "Gonsenheim", "Mainz", "Mainz, Gonsenheim"},
      {"D", "", "Mainz", "Mainz"},
      {"", "Gonsenheim", "Mainz", "Mainz, Gonsenheim"},
      {"Atlantis", "", "Poseidonia", "Atlantis, Poseidonia"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TQVTXML> doc =
        Doc("AX_Anschrift", El("bestimmungsland", c.land) + El("ortsteil", c.ortsteil) + El("ort_Post", c.ort));
    TAdressdaten a;
    a.Load(doc.get());
    EXPECT_EQ(a.Ort, U8(c.expected)) << c.land << "/" << c.ortsteil;
  }
}

TEST(Adressdaten, LoadsTheAddressObject) {
  std::unique_ptr<TQVTXML> doc = fixtures::Load(fixtures::kAddress);
  ASSERT_TRUE(doc);
  TAdressdaten a;
  a.Load(doc.get());
  EXPECT_EQ(a.ID, u"DERP12340000A001");
  EXPECT_EQ(a.PLZ, u"55122");
  // The fixture's district is appended to the town after a comma, as in the town table above.
  EXPECT_EQ(a.Ort, u"Mainz, Gonsenheim");
  EXPECT_EQ(a.Strasse, U8("Lindenstraße"));
  EXPECT_EQ(a.Hausnummer, u"7a");
  EXPECT_EQ(a.PLZPostfach, u"55001");
  EXPECT_EQ(a.Postfach, u"1234");

  a.Load(nullptr);  // changes nothing
  EXPECT_EQ(a.PLZ, u"55122");
}

TEST(Kontaktdaten, SplitsTelephoneAndFurtherAddresses) {
  std::unique_ptr<TQVTXML> doc =
      Doc("AX_Anschrift",
          "<telefon>0171 1234|+49151 12|06221 4711|0049176 12|+49 151 998|a||b</telefon>"
          "<fax>06131 1|06131 1</fax>"
          "<weitereAdressen>hans@example.org|www.example.org|Hof|https://example.org|http://x.de</weitereAdressen>");
  TKontaktdaten k;
  k.Load(doc.get());
  EXPECT_EQ(k.ID, u"DERP12340000X001");
  EXPECT_EQ(Lines(*k.Handy), (std::vector<UString>{u"0171 1234", u"+49151 12", u"0049176 12"}));
  EXPECT_EQ(Lines(*k.Telefon), (std::vector<UString>{u"06221 4711", u"+49 151 998", u"a", u"", u"b"}));
  EXPECT_EQ(Lines(*k.Fax), (std::vector<UString>{u"06131 1", u"06131 1"}));
  EXPECT_EQ(Lines(*k.Email), std::vector<UString>{u"hans@example.org"});
  EXPECT_EQ(Lines(*k.Web), (std::vector<UString>{u"www.example.org", u"http://x.de"}));

  // A second load appends.
  k.Load(doc.get());
  // Handy had three lines from the first load, and the identical second load adds three more,
  // giving 6.
  EXPECT_EQ(k.Handy->Count(), 6);

  TKontaktdaten copy;
  copy.CopyFrom(&k);
  EXPECT_EQ(copy.ID, k.ID);
  EXPECT_EQ(Lines(*copy.Telefon), Lines(*k.Telefon));
  EXPECT_EQ(Lines(*copy.Web), Lines(*k.Web));
  // Copying from null leaves every list with zero lines, not with the single empty line an empty
  // load gives.
  copy.CopyFrom(nullptr);
  EXPECT_EQ(copy.Telefon->Count(), 0);
}

TEST(Kontaktdaten, EmptyListsGetOneEmptyLine) {
  std::unique_ptr<TQVTXML> doc = Doc("AX_Person", "<vorname>Hans</vorname>");
  TKontaktdaten k;
  k.Load(doc.get());
  // Every list the document has nothing for holds exactly one empty line after loading.
  for (TStringList* l : {k.Telefon.get(), k.Fax.get(), k.Handy.get(), k.Email.get(), k.Web.get()})
    EXPECT_EQ(Lines(*l), std::vector<UString>{u""});
  // A null load adds nothing, so the one empty line from before is still the only one.
  k.Load(nullptr);
  EXPECT_EQ(k.Telefon->Count(), 1);
}

// The lists are made on first write; until then const reads see a shared list that no
// record may change through another.
TEST(Kontaktdaten, ListsMadeOnFirstWriteShareNothingVisible) {
  std::unique_ptr<TQVTXML> ohne = Doc("AX_Anschrift", "");
  std::unique_ptr<TQVTXML> mit = Doc("AX_Anschrift", "<telefon>06221 4711</telefon>");
  // Reading through a const record and a pointer to member goes through the const access, so it
  // can check contents without making the list.
  auto liste = [](const TKontaktdaten& k, const TBeiBedarf<TStringList> TKontaktdaten::*l) { return Lines(*(k.*l)); };
  const std::vector<UString> eineLeere{u""};
  const std::vector<UString> keine;

  TKontaktdaten a, b;
  a.Load(ohne.get());
  b.Load(ohne.get());
  for (const auto* k : {&a, &b})
    for (auto l : {&TKontaktdaten::Telefon, &TKontaktdaten::Fax, &TKontaktdaten::Handy, &TKontaktdaten::Email,
                   &TKontaktdaten::Web}) {
      EXPECT_EQ(liste(*k, l), eineLeere);
      EXPECT_FALSE((k->*l).Vorhanden());  // reading made nothing
    }

  // Writing into one record's list leaves the other and later loads alone.
  a.Telefon->Add(u"0228 1");
  // The first write makes a private list that starts from the shared one-empty-line content, so
  // the new number follows "".
  EXPECT_EQ(Lines(*a.Telefon), (std::vector<UString>{u"", u"0228 1"}));
  EXPECT_EQ(liste(b, &TKontaktdaten::Telefon), eineLeere);
  TKontaktdaten c;
  c.Load(ohne.get());
  EXPECT_EQ(liste(c, &TKontaktdaten::Telefon), eineLeere);

  // Clear empties made and unmade lists alike; a made list stays the same object.
  TStringList* const gemacht = a.Telefon.get();
  a.Clear();
  b.Clear();
  EXPECT_EQ(a.Telefon.get(), gemacht);
  EXPECT_EQ(liste(a, &TKontaktdaten::Telefon), keine);
  EXPECT_EQ(liste(b, &TKontaktdaten::Fax), keine);
  EXPECT_EQ(b.Fax->Count(), 0);  // made from the empty list, not the one with a line

  // Copies of made and unmade lists, in either direction; a second load appends.
  c.Handy->Add(u"0171 2");
  struct Case {
    const TKontaktdaten* quelle;
    std::vector<UString> telefon, handy;
  };
  // c has an unmade Telefon and a made Handy, while b was cleared and so holds empty lists.
  const Case cases[] = {{&c, eineLeere, {u"", u"0171 2"}}, {&b, keine, keine}};
  for (const Case& f : cases) {
    for (bool vorherGemacht : {false, true}) {
      TKontaktdaten ziel;
      // With the target's Handy already made, the copy must replace "alt" rather than append to
      // it, since the expected Handy never contains it.
      if (vorherGemacht) ziel.Handy->Add(u"alt");
      ziel.CopyFrom(f.quelle);
      EXPECT_EQ(liste(ziel, &TKontaktdaten::Telefon), f.telefon);
      EXPECT_EQ(liste(ziel, &TKontaktdaten::Handy), f.handy);
      ziel.Load(mit.get());
      EXPECT_EQ(Lines(*ziel.Telefon).back(), u"06221 4711");
      // The load appends one phone line to whatever the copy brought: 1 + 1 = 2 lines when copying
      // from c, and 0 + 1 = 1 from b.
      EXPECT_EQ(ziel.Telefon->Count(), static_cast<int>(f.telefon.size()) + 1);
    }
  }
}

TEST(Eintrag, OriginFromQualityData) {
  auto party = [](const char* name) {
    return std::string("<processStep><LI_ProcessStep><processor><CI_ResponsibleParty><organisationName>") + name +
           "</organisationName></CI_ResponsibleParty></processor></LI_ProcessStep></processStep>";
  };
  struct Case {
    std::string herkunft;
    TAdresseHerkunft expected;
  };
  // Per processStep, organisationName "Kataster" gives ahKataster, while "Grundbuch" and
  // "Grundbuchamt" give ahGrundbuch. Other names such as "Vermessung" keep the earlier result, and
  // lower-case "grundbuch" matches nothing. With no matching step the result is
  // ahGrundbuchUndKataster.
  const Case cases[] = {
      {"", ahGrundbuchUndKataster},
      {party("Kataster"), ahKataster},
      {party("Grundbuch"), ahGrundbuch},
      {party("Kataster") + party("Grundbuchamt"), ahGrundbuch},
      {party("Grundbuch") + party("Kataster"), ahKataster},  // the last one decides
      {party("Grundbuch") + party("Vermessung"), ahGrundbuch},
      {party("grundbuch"), ahGrundbuchUndKataster},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TQVTXML> doc =
        Doc("AX_Anschrift", "<qualitaetsangaben><herkunft>" + c.herkunft + "</herkunft></qualitaetsangaben>");
    TEintrag e;
    e.SetHerkunft(doc.get());
    EXPECT_EQ(e.Herkunft, c.expected) << c.herkunft;
  }
  TEintrag e;
  // A fresh entry starts at ahKataster, as checked below, so this shows SetHerkunft overwrites the
  // origin even when given null.
  e.SetHerkunft(nullptr);
  EXPECT_EQ(e.Herkunft, ahGrundbuchUndKataster);
}

TEST(Eintrag, NameAndCouple) {
  struct Case {
    const char* firma;
    const char* nachname;
    const char* vorname;
    const char* nachname2;
    const char* vorname2;
    const char* expected;  // UTF-8
  };
  // The name is "Nachname, Vorname", or Firma alone when set. A spouse with the exact same surname
  // adds only "und" and the first name, while a different surname, even just in case, adds the
  // spouse's full name. Empty parts are left out, as in "Müller, Hans und müller".
  const Case cases[] = {
      {"", "Müller", "Hans", "Müller", "Erika", "Müller, Hans und Erika"},
      {"", "Müller", "Hans", "Schmidt", "Erika", "Müller, Hans und Schmidt, Erika"},
      {"Bau AG", "", "", "", "", "Bau AG"},
      {"", "Müller", "Hans", "müller", "", "Müller, Hans und müller"},
      {"", "Müller", "Hans", "", "Erika", "Müller, Hans und Erika"},
      {"", "", "", "Schmidt", "Erika", "Schmidt, Erika"},
      {"", "", "", "", "Erika", "Erika"},
  };
  for (const Case& c : cases) {
    TEintrag e;
    e.Person->Firma = U8(c.firma);
    e.Person->Nachname = U8(c.nachname);
    e.Person->Vorname = U8(c.vorname);
    e.Person2->Nachname = U8(c.nachname2);
    e.Person2->Vorname = U8(c.vorname2);
    EXPECT_EQ(e.GetName(), U8(c.expected)) << c.expected;
  }

  TEintrag e;
  // A new entry has the address ID "-1", is unchecked and unfixed, and starts with origin
  // ahKataster.
  EXPECT_EQ(e.GEObueroAdressID, u"-1");
  EXPECT_FALSE(e.Checked);
  EXPECT_FALSE(e.GEObueroAdressIDFixed);
  EXPECT_EQ(e.Herkunft, ahKataster);
  EXPECT_FALSE(e.GetEhepaar());
  e.Person->ID = u"P1";
  EXPECT_FALSE(e.GetEhepaar());
  EXPECT_EQ(e.GetName(), u"");
  EXPECT_FALSE(e.Person2.Vorhanden());  // reading the absent spouse made none
  // Setting the ID through -> makes the second person, and an ID on it is what turns the entry
  // into a couple; the first person's ID alone did not.
  e.Person2->ID = u"P2";
  EXPECT_TRUE(e.GetEhepaar());
}

TEST(Flurstuecksdaten, InfoTypeGoesThroughTheLookup) {
  // The test installs its own ID lookup for info types, and it is set back to nullptr at the end
  // so no other test sees it.
  pfGetFlurstuecksinfotypID = [](const UString& name) { return name == u"Eigentum" ? 7 : 0; };
  TFlurstuecksdaten f;
  f.SetFlurstuecksinfotyp(u"Eigentum");
  EXPECT_EQ(f.GetFlurstuecksinfotyp(), u"Eigentum");
  // The lookup's integer result is stored as text, so 7 becomes "7".
  EXPECT_EQ(f.FlurstuecksinfotypID, u"7");
  f.ID = u"F1";
  f.Grundbuchblatt = u"1234";

  // Clear and CopyFrom leave the type name alone.
  TFlurstuecksdaten g;
  g.CopyFrom(&f);
  EXPECT_EQ(g.ID, u"F1");
  EXPECT_EQ(g.Grundbuchblatt, u"1234");
  EXPECT_EQ(g.FlurstuecksinfotypID, u"7");
  EXPECT_EQ(g.GetFlurstuecksinfotyp(), u"");
  f.Clear();
  EXPECT_EQ(f.ID, u"");
  EXPECT_EQ(f.FlurstuecksinfotypID, u"");
  EXPECT_EQ(f.GetFlurstuecksinfotyp(), u"Eigentum");

  // The lookup returns 0 for the lower-case name, and a zero ID leaves both the name and the ID
  // empty.
  f.SetFlurstuecksinfotyp(u"eigentum");
  EXPECT_EQ(f.GetFlurstuecksinfotyp(), u"");
  EXPECT_EQ(f.FlurstuecksinfotypID, u"");
  pfGetFlurstuecksinfotypID = nullptr;
  // With no lookup installed, the name is not kept either.
  f.SetFlurstuecksinfotyp(u"Eigentum");
  EXPECT_EQ(f.GetFlurstuecksinfotyp(), u"");
}

TEST(OwnerChain, EntriesFromTheObjectDocuments) {
  const auto objects = fixtures::Objects();
  // Each fixture is found by its ID as UTF-8, and a missing ID is reported with the ID that was
  // asked for.
  auto fetch = [&objects](const UString& id) {
    auto it = objects.find(UStringToUtf8(id));
    EXPECT_NE(it, objects.end()) << UStringToUtf8(id);
    return fixtures::Load(it->second);
  };
  std::vector<std::unique_ptr<TEintrag>> entries = EntriesOfParcel(fetch);
  // The fixture sheet leads to two person and address pairs, so two entries come out, in the order
  // of the references.
  ASSERT_EQ(entries.size(), 2u);
  const TEintrag& e = *entries[0];
  EXPECT_EQ(e.FlurstueckID, u"DERP1234000002DE");
  EXPECT_EQ(e.Buchungsblattkennzeichen, u"071234000001234");
  EXPECT_EQ(e.AdressID, u"DERP12340000A001");
  EXPECT_EQ(e.GetName(), U8("von Müller, Hans"));
  EXPECT_EQ(entries[1]->Person->Anrede, u"Frau");
  // The fixture address's quality data names the land registry, so the origin is ahGrundbuch.
  EXPECT_EQ(e.Herkunft, ahGrundbuch);
  EXPECT_EQ(Lines(*e.Kontaktdaten->Handy), (std::vector<UString>{u"0171 1234", u"+49151 12"}));
  EXPECT_EQ(Lines(*e.Kontaktdaten->Telefon), std::vector<UString>{u"06221 4711"});
  EXPECT_EQ(Lines(*e.Kontaktdaten->Email), std::vector<UString>{u"hans@example.org"});
  EXPECT_EQ(Lines(*e.Kontaktdaten->Web), std::vector<UString>{u"www.example.org"});

  // Every document written out and read back, as wide text and as ANSI text, gives the
  // same entries.
  auto viaText = [&fetch](const UString& id) {
    std::unique_ptr<TQVTXML> original = fetch(id);
    // The document is written out as wide text and parsed again from that string.
    return MakeTERAXXMLObjektFromString(TERAXXMLObjektText(original.get()));
  };
  auto viaAnsi = [&fetch](const UString& id) {
    std::unique_ptr<TQVTXML> original = fetch(id);
    RawBytes ansi;
    // XMLToString with true fills a byte buffer, which is then parsed back just like the text
    // form.
    EXPECT_TRUE(original->XMLToString(ansi, true));
    return MakeTERAXXMLObjektFromString(ansi);
  };
  // Each round trip builds the entries again through the same chain, and they must match the
  // direct ones in number and order.
  for (const auto& reread : {EntriesOfParcel(viaText), EntriesOfParcel(viaAnsi)}) {
    ASSERT_EQ(reread.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) ExpectSameEntry(*reread[i], *entries[i]);
  }

  // The address with other prefixes for the same namespace reads identically.
  std::unique_ptr<TQVTXML> other = fixtures::Load(fixtures::kAddressOtherPrefixes);
  ASSERT_TRUE(other);
  TEintrag o;
  // The other-prefix fixture holds only an address, so the parcel, sheet and person are taken from
  // the first entry.
  o.FlurstueckID = e.FlurstueckID;
  o.Buchungsblattkennzeichen = e.Buchungsblattkennzeichen;
  o.AdressID = GMLIDGet(other.get());
  o.Person->CopyFrom(e.Person.get());
  o.Adresse->Load(other.get());
  o.Kontaktdaten->Load(other.get());
  o.SetHerkunft(other.get());
  ExpectSameEntry(o, e);
}
