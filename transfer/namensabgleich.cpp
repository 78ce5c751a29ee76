#include "transfer/namensabgleich.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <vector>

#include "datasources/defs.h"
#include "platform/classes.h"
#include "platform/exceptions.h"
#include "platform/rtl.h"
#include "transfer/geobuero.h"

const std::array<TSoundExValue, 37> SoundExTabelle{{
    {u"\u00C4", true, 0}, {u"\u00D6", true, 0}, {u"\u00DC", true, 0}, {u"A", true, 0},    {u"E", true, 0},
    {u"I", true, 0},      {u"O", true, 0},      {u"U", true, 0},      {u"Y", true, 0},    {u"J", true, 0},
    {u"SCH", false, 1},   {u"SH", false, 1},    {u"SZ", false, 1},    {u"CH", false, 1},  {u"CK", false, 1},
    {u"QU", false, 1},    {u"TZ", false, 1},    {u"S", true, 1},      {u"Z", true, 1},    {u"X", true, 1},
    {u"C", true, 1},      {u"G", true, 1},      {u"K", true, 1},      {u"Q", true, 1},    {u"\u00DF", true, 1},
    {u"PH", false, 2},    {u"F", true, 2},      {u"V", true, 2},      {u"W", true, 2},    {u"M", true, 3},
    {u"N", true, 3},      {u"P", true, 3},      {u"B", true, 3},      {u"T", true, 3},    {u"D", true, 3},
    {u"R", true, 3},      {u"L", true, 4},
}};

namespace {

std::atomic<bool> oTabelleGeprueft{false};

// The table entry that matches sText at position p (0-based), or nullptr.
const TSoundExValue* MusterAn(const UString& sText, std::size_t p) {
  const UStringView rest = UStringView(sText).substr(p);
  for (const TSoundExValue& v : SoundExTabelle) {
    const UStringView match(v.Match);
    if (v.Simple ? rest.front() == match.front() : rest.substr(0, match.size()) == match) return &v;
  }
  return nullptr;
}

// The first character from p on that has a one-character pattern; p ends behind it.
UString SoundExErsterBuchstabe(const UString& sText, std::size_t& p) {
  while (p < sText.size()) {
    const char16_t c = sText[p++];
    for (const TSoundExValue& v : SoundExTabelle) {
      if (v.Match[0] == c && v.Match[1] == 0) return UString(1, c);
    }
  }
  return UString();
}

}  // namespace

void SoundExTabellePruefen() {
  if (oTabelleGeprueft.load()) return;
  for (std::size_t i = 0; i < SoundExTabelle.size(); ++i) {
    for (std::size_t j = i + 1; j < SoundExTabelle.size(); ++j) {
      if (UStringView(SoundExTabelle[i].Match) == UStringView(SoundExTabelle[j].Match)) {
        throw Exception(u"At least two equal SoundEx match pairs do exist.");
      }
    }
  }
  oTabelleGeprueft = true;
}

UString SoundExCode(const UString& sText, Byte iModus, bool oNullEntfernen) {
  SoundExTabellePruefen();
  const UString sUpper = AnsiUpperCase(sText);
  std::size_t p = 0;
  UString sCode;
  if (iModus == 0 || iModus == 1) sCode = SoundExErsterBuchstabe(sUpper, p);
  const bool oBegrenzt = iModus == 0 || iModus == 2;
  int iLetzteGruppe = -1;
  bool oZiffer = false;
  while (p < sUpper.size() && !(oBegrenzt && sCode.size() >= 5)) {
    const TSoundExValue* v = MusterAn(sUpper, p);
    if (v == nullptr) {
      ++p;
      continue;
    }
    p += std::char_traits<char16_t>::length(v->Match);
    if (v->Group != iLetzteGruppe) {
      sCode += static_cast<char16_t>(u'0' + v->Group);
      iLetzteGruppe = v->Group;
      oZiffer = true;
    }
  }
  if (oNullEntfernen && (iModus == 1 || iModus == 3) && oZiffer && sCode.back() == u'0') sCode.pop_back();
  return sCode;
}

int Levenshtein(const UString& a, const UString& b) {
  const UString x = AnsiLowerCase(a);
  const UString y = AnsiLowerCase(b);
  if (x.empty()) return static_cast<int>(y.size());
  if (y.empty()) return static_cast<int>(x.size());
  // Two rows of the table d[i][j]: the distance of the first i characters of x and the
  // first j of y.
  std::vector<int> prev(y.size() + 1), cur(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) prev[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= x.size(); ++i) {
    cur[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const int cost = x[i - 1] == y[j - 1] ? 0 : 1;
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
    }
    std::swap(prev, cur);
  }
  return prev[y.size()];
}

UString WertWieGespeichert(const UString& s, int n) {
  UString v = n >= 0 ? TGeobuero::Gekuerzt(s, n) : s;
  if (v.find(u'`') == UString::npos) return v;
  v = StringReplace(v, u"a`", u"\u00E0", rfReplaceAll);
  return StringReplace(v, u"e`", u"\u00E8", rfReplaceAll);
}

UString NachnameOderFirma(const UString& sNachname, const UString& sFirma) {
  return Trim(sNachname).empty() ? sFirma : sNachname;
}

UString ErsterVorname(const UString& sVorname) {
  std::size_t k = sVorname.find(u' ');
  if (k == UString::npos) k = sVorname.find(u'-');
  return k == UString::npos ? sVorname : ErsterVorname(sVorname.substr(0, k));
}

UString StrasseOhneZusatz(const UString& sStrasse) {
  const UString sKlein = AnsiLowerCase(sStrasse);  // same length: positions carry over
  UString sErgebnis = sStrasse;
  for (const char16_t* muster : {u"str.", u"strasse", u"stra\u00DFe"}) {
    const std::size_t k = sKlein.find(muster);
    if (k != UString::npos) sErgebnis = sStrasse.substr(0, k);
  }
  return sErgebnis;
}

namespace {

UString SchluesselAdresse(const TGBAdresse& a) { return Trim(a.Vorname + u" " + NachnameOderFirma(a.Nachname, a.Firma)); }

UString KurzschluesselAdresse(const TGBAdresse& a) {
  return Trim(ErsterVorname(a.Vorname) + u" " + NachnameOderFirma(a.Nachname, a.Firma));
}

// A postcode or town the way the address stores it: '-' for an empty one.
UString OrtWieGespeichert(const UString& s, int n) { return s.empty() ? UString(u"-") : WertWieGespeichert(s, n); }
bool OrtGleich(const UString& sGespeichert, const UString& sEintrag, int n) {
  return sGespeichert == sEintrag ||
         (sGespeichert.empty() ? UString(u"-") : sGespeichert) == OrtWieGespeichert(sEintrag, n);
}

// The entry's value as given and as writing stores it (the second only where it differs).
std::vector<UString> WerteWieGegebenUndGespeichert(const UString& s, int n) {
  std::vector<UString> werte{s};
  if (UString gespeichert = WertWieGespeichert(s, n); gespeichert != s) werte.push_back(std::move(gespeichert));
  return werte;
}

// A street or house number agrees with the entry's as given or as stored.
bool WertGleich(const UString& sGespeichert, const UString& sEintrag, int n) {
  return sGespeichert == sEintrag || sGespeichert == WertWieGespeichert(sEintrag, n);
}

bool PostanschriftGleich(const TGBAdresse& a, const TAdressdaten& b) {
  const UString sStrasse = StrasseOhneZusatz(a.Strasse);
  return OrtGleich(a.Ort, b.Ort, 64) && OrtGleich(a.PLZ, b.PLZ, 8) &&
         (sStrasse == StrasseOhneZusatz(b.Strasse) ||
          sStrasse == StrasseOhneZusatz(WertWieGespeichert(b.Strasse, 48))) &&
         WertGleich(a.Hausnr, b.Hausnummer, 64);
}

// The key of a name as the exact comparison takes it: without regard to case.
bool SchluesselGleich(const UString& a, const UString& b) { return AnsiCompareText(a, b) == 0; }

// Less than a quarter of the key's length apart (keys under four characters never are).
bool NameNah(const UString& sSchluessel, const UString& sAndererSchluessel) {
  const std::size_t grenze = sSchluessel.size() / 4;
  // the distance is at least the difference of the lengths
  const std::size_t differenz = sSchluessel.size() > sAndererSchluessel.size()
                                    ? sSchluessel.size() - sAndererSchluessel.size()
                                    : sAndererSchluessel.size() - sSchluessel.size();
  if (differenz >= grenze) return false;
  return Levenshtein(sSchluessel, sAndererSchluessel) < static_cast<int>(grenze);
}

// Image 6 in place of 0 when the address has no address type in the selected job.
int BildImAuftrag(int iBild, const TEintrag& eintrag, const TGeobuero& geobuero, const TGBAuftrag* obAuftrag) {
  if (iBild == ciBildVorhanden && obAuftrag != nullptr &&
      geobuero.GetAdresstypen(eintrag.GEObueroAdressID, IntToStr(obAuftrag->AuftragsID)).empty()) {
    return ciBildVorhandenInAnderemAuftrag;
  }
  return iBild;
}

// The key of a postal address as it must agree exactly: town, postcode, street without its
// suffix and house number, each behind its length.
UString AnschriftSchluessel(const UString& sOrt, const UString& sPLZ, const UString& sStrasse,
                            const UString& sHausnr) {
  UString k;
  for (const UString* t : {&sOrt, &sPLZ, &sStrasse, &sHausnr}) k += IntToStr(static_cast<int>(t->size())) + u":" + *t;
  return k;
}

// The stored towns (or postcodes) that OrtGleich takes for the entry's: the entry's own, its
// stored form and, where that is the placeholder "-", an empty one.
std::vector<UString> GleicheOrte(const UString& sEintrag, int n) {
  const UString gespeichert = OrtWieGespeichert(sEintrag, n);
  std::vector<UString> orte{sEintrag};
  if (gespeichert != sEintrag) orte.push_back(gespeichert);
  if (gespeichert == u"-" && !sEintrag.empty()) orte.push_back(UString());
  return orte;
}

// Takes the addresses the index does not hold yet (all after the cache was replaced),
// computing their codes where they are still empty.
const TAdressIndex& IndexAktualisieren(TAdressIndex& index, const std::vector<std::unique_ptr<TGBAdresse>>& adressen) {
  const void* erste = adressen.empty() ? nullptr : adressen.front().get();
  if (index.Liste != &adressen || index.Stand > adressen.size() || (index.Stand > 0 && index.Erste != erste)) {
    index.Verwerfen();
    index.Liste = &adressen;
  }
  index.Erste = erste;
  for (std::size_t i = index.Stand; i < adressen.size(); ++i) {
    TGBAdresse& a = *adressen[i];
    const UString sSchluessel = SchluesselAdresse(a), sKurzschluessel = KurzschluesselAdresse(a);
    if (a.SoundExName.empty()) a.SoundExName = SoundExCode(sSchluessel, 1, false);
    if (a.SoundExShortName.empty()) a.SoundExShortName = SoundExCode(sKurzschluessel, 1, false);
    index.Name[a.SoundExName][sSchluessel].push_back(i);
    index.Kurzname[a.SoundExShortName][sKurzschluessel].push_back(i);
    const UString sZweitePerson = Trim(a.Vorname2 + u" " + a.Nachname2);
    if (!sZweitePerson.empty()) index.ZweitePerson[sZweitePerson].push_back(i);
    index.Anschrift[AnschriftSchluessel(a.Ort, a.PLZ, StrasseOhneZusatz(a.Strasse), a.Hausnr)].push_back(i);
    // the first address of an id, as the list search finds it
    if (!index.ID.emplace(a.ID, i).second || !TGeobuero::IstGanzzahl(a.ID)) index.oEindeutigeIDs = false;
  }
  index.Stand = adressen.size();
  return index;
}

const TAdressIndex::TPositionen* Treffer(const TAdressIndex::TNachSchluessel& m, const UString& s) {
  const auto it = m.find(s);
  return it == m.end() ? nullptr : &it->second;
}

// The addresses at the entry's postal address (PostanschriftGleich), found by their key.
std::vector<std::size_t> GleicheAnschrift(const TAdressIndex& index, const TAdressdaten& b) {
  std::vector<std::size_t> positionen;
  std::vector<UString> strassen;
  for (const UString& s : WerteWieGegebenUndGespeichert(b.Strasse, 48))
    if (UString ohne = StrasseOhneZusatz(s); std::find(strassen.begin(), strassen.end(), ohne) == strassen.end())
      strassen.push_back(std::move(ohne));
  for (const UString& ort : GleicheOrte(b.Ort, 64))
    for (const UString& plz : GleicheOrte(b.PLZ, 8))
      for (const UString& strasse : strassen)
        for (const UString& hausnr : WerteWieGegebenUndGespeichert(b.Hausnummer, 64))
          if (const auto* p = Treffer(index.Anschrift, AnschriftSchluessel(ort, plz, strasse, hausnr)))
            positionen.insert(positionen.end(), p->begin(), p->end());
  return positionen;
}

// What the matching compares of the entry.
struct TEintragsSchluessel {
  UString sSchluessel;      // "Vorname Nachname", the firm without a surname
  UString sName;            // "Vorname Nachname"
  UString sKurzschluessel;  // first first name and surname
  UString sCode;            // the code of sSchluessel
};

// Candidates by name: the same code and a name near the entry's, or a second person of the
// entry's name. The ids in sorted order (case-insensitive), each once.
// The addresses of the code whose name is near the entry's, in list order (the edit distance
// once per name).
std::vector<std::size_t> NaheNamen(const std::unordered_map<UString, TAdressIndex::TNachSchluessel>& m,
                                   const UString& sCode, const UString& sSchluessel) {
  std::vector<std::size_t> positionen;
  const auto it = m.find(sCode);
  if (it == m.end()) return positionen;
  for (const auto& [sName, p] : it->second)
    if (NameNah(sSchluessel, sName)) positionen.insert(positionen.end(), p.begin(), p.end());
  std::sort(positionen.begin(), positionen.end());
  return positionen;
}

// The second persons of the entry's name.
const TAdressIndex::TPositionen& ZweitePersonen(const TAdressIndex& index, const UString& sName) {
  static const TAdressIndex::TPositionen keine;
  const auto* p = sName.empty() ? nullptr : Treffer(index.ZweitePerson, sName);
  return p != nullptr ? *p : keine;
}

// First pass: the ids of the addresses whose name is near the entry's or whose second person
// has its name, sorted as text (case-insensitive), each once.
void NamensKandidaten(const TAdressIndex& index, const std::vector<std::unique_ptr<TGBAdresse>>& adressen,
                      const TEintragsSchluessel& k, TStringList& kandidaten) {
  for (std::size_t i : NaheNamen(index.Name, k.sCode, k.sSchluessel)) kandidaten.Add(adressen[i]->ID);
  for (std::size_t i : ZweitePersonen(index, k.sName)) kandidaten.Add(adressen[i]->ID);
}

// What the matching found: the id, "-1" or the candidates joined by ",", and the image.
struct TTreffer {
  UString sID = u"-1";
  int iBild = ciBildNeu;
};

// The matching as written: candidates by name; none: by short name at the same postal
// address; several: the one at the entry's postal address, else all for the user.
TTreffer AbgleichVoll(const TAdressIndex& index, const std::vector<std::unique_ptr<TGBAdresse>>& adressen,
                      const TEintragsSchluessel& k, const TAdressdaten& adresse) {
  TStringList kandidaten;
  kandidaten.SetSorted(true);
  kandidaten.Duplicates = dupIgnore;
  NamensKandidaten(index, adressen, k, kandidaten);
  // Nothing by name alone: first first names and the same postal address. Several
  // candidates of this pass are no choice for the user; the entry stays new.
  const bool oZweiterDurchgang = kandidaten.Count() == 0;
  if (oZweiterDurchgang)
    for (std::size_t i : NaheNamen(index.Kurzname, k.sCode, k.sKurzschluessel))  // the code of the full name
      if (PostanschriftGleich(*adressen[i], adresse)) kandidaten.Add(adressen[i]->ID);
  TTreffer t;
  if (kandidaten.Count() == 1) return {kandidaten[0], ciBildVorhanden};
  if (kandidaten.Count() < 2 || oZweiterDurchgang) return t;
  // Several candidates: the one at the entry's postal address; of several there, the one of
  // the entry's own name, else (none or several of it) the last in sorted order.
  TTreffer exakt;
  for (int i = 0; i < kandidaten.Count(); ++i) {
    const auto it = index.ID.find(kandidaten[i]);
    if (it == index.ID.end() || !PostanschriftGleich(*adressen[it->second], adresse)) continue;
    const TGBAdresse& a = *adressen[it->second];
    t = {a.ID, ciBildVorhanden};
    if (SchluesselGleich(SchluesselAdresse(a), k.sSchluessel)) exakt = {a.ID, ciBildVorhanden};
  }
  if (exakt.iBild == ciBildVorhanden) return exakt;
  if (t.iBild == ciBildVorhanden) return t;
  t.sID.clear();
  for (int i = 0; i < kandidaten.Count(); ++i) t.sID += (i > 0 ? u"," : u"") + kandidaten[i];
  t.iBild = ciBildVorhandenMehrfach;
  return t;
}

// The same result without going through every candidate when the ids are whole numbers, each
// once (an id is then one address): the candidates are counted, and of several the one at the
// entry's postal address is looked for among the addresses there (or among the candidates,
// where they are fewer); only when none of them is there, the candidates are listed.
TTreffer Abgleich(const TAdressIndex& index, const std::vector<std::unique_ptr<TGBAdresse>>& adressen,
                  const TEintragsSchluessel& k, const TAdressdaten& adresse) {
  if (!index.oEindeutigeIDs) return AbgleichVoll(index, adressen, k, adresse);
  auto zweitePerson = [&](std::size_t i) {
    return !k.sName.empty() && Trim(adressen[i]->Vorname2 + u" " + adressen[i]->Nachname2) == k.sName;
  };
  const std::vector<std::size_t> nahe = NaheNamen(index.Name, k.sCode, k.sSchluessel);
  const TAdressIndex::TPositionen& zweite = ZweitePersonen(index, k.sName);
  std::size_t n = nahe.size() + zweite.size();
  if (nahe.size() == 1 && zweitePerson(nahe[0])) --n;  // the same address twice
  if (n == 1) return {adressen[nahe.empty() ? zweite[0] : nahe[0]]->ID, ciBildVorhanden};

  // The addresses at the entry's postal address, or the candidates by name where they are fewer:
  // both lead to the same ones, and a postal address can hold many (a large building).
  const std::vector<std::size_t> anschrift = GleicheAnschrift(index, adresse);
  constexpr std::size_t cWenige = 16;
  if (n == 0) {
    // by short name at the same postal address: exactly one or none
    std::vector<std::size_t> kurz;
    if (anschrift.size() > cWenige) kurz = NaheNamen(index.Kurzname, k.sCode, k.sKurzschluessel);
    std::size_t gefunden = 0, anzahl = 0;
    for (std::size_t i : anschrift.size() > cWenige && kurz.size() < anschrift.size() ? kurz : anschrift) {
      const TGBAdresse& a = *adressen[i];
      if (a.SoundExShortName == k.sCode && NameNah(k.sKurzschluessel, KurzschluesselAdresse(a)) &&
          PostanschriftGleich(a, adresse)) {
        gefunden = i;
        ++anzahl;
      }
    }
    return anzahl == 1 ? TTreffer{adressen[gefunden]->ID, ciBildVorhanden} : TTreffer{};
  }
  // several: of the candidates at the postal address the one of the entry's own name, else
  // (none or several of it) the last in sorted order
  std::vector<std::size_t> kandidaten;
  if (n < anschrift.size()) {
    kandidaten = nahe;
    kandidaten.insert(kandidaten.end(), zweite.begin(), zweite.end());
  }
  const TGBAdresse* letzte = nullptr;
  const TGBAdresse* letzteExakte = nullptr;
  auto spaeter = [](const TGBAdresse& a, const TGBAdresse* b) { return b == nullptr || AnsiCompareText(a.ID, b->ID) > 0; };
  for (std::size_t i : n < anschrift.size() ? kandidaten : anschrift) {
    const TGBAdresse& a = *adressen[i];
    const UString sSchluessel = SchluesselAdresse(a);
    const bool kandidat = (a.SoundExName == k.sCode && NameNah(k.sSchluessel, sSchluessel)) || zweitePerson(i);
    if (!kandidat || !PostanschriftGleich(a, adresse)) continue;
    if (spaeter(a, letzte)) letzte = &a;
    if (SchluesselGleich(sSchluessel, k.sSchluessel) && spaeter(a, letzteExakte)) letzteExakte = &a;
  }
  if (letzteExakte != nullptr) return {letzteExakte->ID, ciBildVorhanden};
  if (letzte != nullptr) return {letzte->ID, ciBildVorhanden};
  // None there: all candidates for the user. Ids of digits sort as text by their characters.
  std::vector<const UString*> ids;
  for (std::size_t i : nahe) ids.push_back(&adressen[i]->ID);
  for (std::size_t i : zweite)
    if (!std::binary_search(nahe.begin(), nahe.end(), i)) ids.push_back(&adressen[i]->ID);
  std::sort(ids.begin(), ids.end(), [](const UString* a, const UString* b) { return *a < *b; });
  TTreffer t{UString(), ciBildVorhandenMehrfach};
  for (const UString* id : ids) t.sID += (t.sID.empty() ? u"" : u",") + *id;
  return t;
}
}  // namespace

int GBAdressIDErmitteln(TEintrag* obEintrag, TGeobuero& geobuero, const TGBAuftrag* obAuftrag, UString& sErgebnis) {
  sErgebnis = u"-1";
  if (obEintrag == nullptr) return ciBildNeu;
  TEintrag& eintrag = *obEintrag;
  const TPersonendaten& person = *eintrag.Person;

  if (eintrag.GEObueroAdressIDFixed) {
    sErgebnis = eintrag.GEObueroAdressID;
    return BildImAuftrag(ciBildVorhanden, eintrag, geobuero, obAuftrag);
  }

  // The address the job's assignments give the person: the one a write gave this person
  // object, whatever other addresses its name would find. A person the job does not know yet
  // may have been written in another job.
  if (obAuftrag != nullptr) {
    UString id = geobuero.AdresseDerPerson(person.ID, obAuftrag->AuftragsID);
    if (id.empty()) id = geobuero.AdresseDerPersonInAllenAuftraegen(person.ID);
    if (!id.empty()) {
      eintrag.GEObueroAdressID = id;
      sErgebnis = id;
      return BildImAuftrag(ciBildVorhanden, eintrag, geobuero, obAuftrag);
    }
  }

  static const std::vector<std::unique_ptr<TGBAdresse>> keineAdressen;
  const auto& adressen = geobuero.obListGBAdresse ? *geobuero.obListGBAdresse : keineAdressen;
  const TAdressIndex& index = IndexAktualisieren(geobuero.AdressIndex, adressen);

  TEintragsSchluessel k;
  const UString sVorname = WertWieGespeichert(person.Vorname, 64);
  const UString sNachname = WertWieGespeichert(person.Nachname, 64);
  k.sSchluessel = Trim(sVorname + u" " + NachnameOderFirma(sNachname, WertWieGespeichert(person.Firma, 130)));
  k.sName = Trim(sVorname + u" " + sNachname);
  k.sKurzschluessel = Trim(ErsterVorname(sVorname) + u" " + sNachname);
  k.sCode = SoundExCode(k.sSchluessel, 1, false);

  const TTreffer t = Abgleich(index, adressen, k, *eintrag.Adresse);
  if (t.iBild != ciBildNeu) eintrag.GEObueroAdressID = t.sID;
  sErgebnis = t.sID;
  return BildImAuftrag(t.iBild, eintrag, geobuero, obAuftrag);
}
