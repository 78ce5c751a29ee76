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
  UString v = s;
  if (n >= 0 && v.size() > static_cast<std::size_t>(n)) {
    std::size_t laenge = static_cast<std::size_t>(n);
    if (laenge > 0 && v[laenge - 1] >= 0xD800 && v[laenge - 1] <= 0xDBFF) --laenge;
    v.resize(laenge);
  }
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

bool PostanschriftGleich(const TGBAdresse& a, const TAdressdaten& b) {
  return OrtGleich(a.Ort, b.Ort, 64) && OrtGleich(a.PLZ, b.PLZ, 8) &&
         StrasseOhneZusatz(a.Strasse) == StrasseOhneZusatz(WertWieGespeichert(b.Strasse, 48)) &&
         a.Hausnr == WertWieGespeichert(b.Hausnummer, 64);
}

// Less than a quarter of the key's length apart (keys under four characters never are).
bool NameNah(const UString& sSchluessel, const UString& sAndererSchluessel) {
  return Levenshtein(sSchluessel, sAndererSchluessel) < static_cast<int>(sSchluessel.size() / 4);
}

// Image 6 in place of 0 when the address has no address type in the selected job.
int BildImAuftrag(int iBild, const TEintrag& eintrag, const TGeobuero& geobuero, const TGBAuftrag* obAuftrag) {
  if (iBild == ciBildVorhanden && obAuftrag != nullptr &&
      geobuero.GetAdresstypen(eintrag.GEObueroAdressID, IntToStr(obAuftrag->AuftragsID)).empty()) {
    return ciBildVorhandenInAnderemAuftrag;
  }
  return iBild;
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
    if (a.SoundExName.empty()) a.SoundExName = SoundExCode(SchluesselAdresse(a), 1, false);
    if (a.SoundExShortName.empty()) a.SoundExShortName = SoundExCode(KurzschluesselAdresse(a), 1, false);
    index.Name[a.SoundExName].push_back(i);
    index.Kurzname[a.SoundExShortName].push_back(i);
    const UString sZweitePerson = Trim(a.Vorname2 + u" " + a.Nachname2);
    if (!sZweitePerson.empty()) index.ZweitePerson[sZweitePerson].push_back(i);
    index.ID.emplace(a.ID, i);  // the first address of an id, as the list search finds it
  }
  index.Stand = adressen.size();
  return index;
}

const std::vector<std::size_t>* Treffer(const std::unordered_map<UString, std::vector<std::size_t>>& m,
                                        const UString& s) {
  const auto it = m.find(s);
  return it == m.end() ? nullptr : &it->second;
}

}  // namespace

int GBAdressIDErmitteln(TEintrag* obEintrag, TGeobuero& geobuero, const TGBAuftrag* obAuftrag, UString& sErgebnis) {
  sErgebnis = u"-1";
  if (obEintrag == nullptr) return ciBildNeu;
  TEintrag& eintrag = *obEintrag;
  const TPersonendaten& person = *eintrag.Person;
  const TAdressdaten& adresse = *eintrag.Adresse;

  if (eintrag.GEObueroAdressIDFixed) {
    sErgebnis = eintrag.GEObueroAdressID;
    return BildImAuftrag(ciBildVorhanden, eintrag, geobuero, obAuftrag);
  }

  static const std::vector<std::unique_ptr<TGBAdresse>> keineAdressen;
  const auto& adressen = geobuero.obListGBAdresse ? *geobuero.obListGBAdresse : keineAdressen;
  const TAdressIndex& index = IndexAktualisieren(geobuero.AdressIndex, adressen);

  const UString sVorname = WertWieGespeichert(person.Vorname, 64);
  const UString sNachname = WertWieGespeichert(person.Nachname, 64);
  const UString sSchluessel = Trim(sVorname + u" " + NachnameOderFirma(sNachname, WertWieGespeichert(person.Firma, 130)));
  const UString sName = Trim(sVorname + u" " + sNachname);
  const UString sCode = SoundExCode(sSchluessel, 1, false);
  TStringList kandidaten;
  kandidaten.SetSorted(true);
  kandidaten.Duplicates = dupIgnore;

  // only the addresses of the same code (or whose second person has the name) can match
  if (const auto* gleich = Treffer(index.Name, sCode))
    for (std::size_t i : *gleich)
      if (NameNah(sSchluessel, SchluesselAdresse(*adressen[i]))) kandidaten.Add(adressen[i]->ID);
  if (!sName.empty())
    if (const auto* gleich = Treffer(index.ZweitePerson, sName))
      for (std::size_t i : *gleich) kandidaten.Add(adressen[i]->ID);

  // Nothing by name alone: first first names and the same postal address. Several
  // candidates of this pass are no choice for the user; the entry stays new.
  const bool oZweiterDurchgang = kandidaten.Count() == 0;
  if (oZweiterDurchgang) {
    const UString sKurzschluessel = Trim(ErsterVorname(sVorname) + u" " + sNachname);
    // The code compared is the one of the entry's full key.
    if (const auto* gleich = Treffer(index.Kurzname, sCode))
      for (std::size_t i : *gleich) {
        const TGBAdresse& a = *adressen[i];
        if (NameNah(sKurzschluessel, KurzschluesselAdresse(a)) && PostanschriftGleich(a, adresse)) kandidaten.Add(a.ID);
      }
  }

  int iBild = ciBildNeu;
  if (kandidaten.Count() == 1) {
    eintrag.GEObueroAdressID = kandidaten[0];
    sErgebnis = kandidaten[0];
    iBild = ciBildVorhanden;
  } else if (kandidaten.Count() > 1 && !oZweiterDurchgang) {
    // Several candidates: the one at the entry's postal address; of several there, the
    // last in sorted order.
    for (int i = 0; i < kandidaten.Count(); ++i) {
      const auto it = index.ID.find(kandidaten[i]);
      if (it == index.ID.end()) continue;
      const TGBAdresse& a = *adressen[it->second];
      if (PostanschriftGleich(a, adresse)) {
        eintrag.GEObueroAdressID = a.ID;
        sErgebnis = a.ID;
        iBild = ciBildVorhanden;
      }
    }
    if (iBild != ciBildVorhanden) {
      UString sListe;
      for (int i = 0; i < kandidaten.Count(); ++i) sListe += (i > 0 ? u"," : u"") + kandidaten[i];
      eintrag.GEObueroAdressID = sListe;
      sErgebnis = sListe;
      iBild = ciBildVorhandenMehrfach;
    }
  }
  return BildImAuftrag(iBild, eintrag, geobuero, obAuftrag);
}
