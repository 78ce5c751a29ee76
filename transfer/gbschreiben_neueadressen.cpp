/*
 * Records the addresses a write inserts whose id lies above the highest address id that any
 * dependent table named when first asked, so that such an address is known to start with no rows
 * there. For each of them it keeps which dependent tables were written (Tabellen) and which parcel
 * keys were written. While the database state is tracked, it also keeps the last complete content
 * written per address (words, address types, contacts). Gleich and Merken serve all three kinds
 * through a pointer to a member of TInhalt. GrenzeLesen queries the limit once, and Vergessen
 * clears every record and makes the next call read it again.
 */
#include <algorithm>
#include <climits>

#include "platform/ado/ado.h"
#include "platform/rtl.h"
#include "transfer/gbschreiben_intern.h"

namespace gbschreiben_intern {

// An id is recorded only when tracking is on, it parses as a 64-bit integer, the limit could be
// read and the id lies above it. With a limit of 500, "501" is taken, while "500" or "abc" are
// not.
void TNeueAdressen::Eingefuegt(const UString& sID) {
  std::int64_t id = 0;
  if (!stand.Verfolgt() || !TryStrToInt64(sID, id) || !GrenzeLesen() || id <= iGrenze) return;
  // Assigning a fresh TGeschrieben replaces an earlier record of the same id, together with its
  // tables and parcel keys.
  neu[sID] = TGeschrieben();
}

void TNeueAdressen::Vergessen() {
  neu.clear();
  inhalt.clear();
  // Clearing oGelesen makes the next GrenzeLesen query the database again instead of returning the
  // cached result.
  oGelesen = oGrenze = oOhneNullZeilen = false;
}

// An id that is not recorded gives false, so the caller must assume it may have rows in table t.
bool TNeueAdressen::OhneZeilen(const UString& sID, TTabelle t) const {
  const TGeschrieben* g = Gefunden(sID);
  return g != nullptr && !g->Tabellen[t];
}

bool TNeueAdressen::GleicheWoerter(const UString& sID, const std::vector<UString>& woerter) const {
  return Gleich(sID, &TInhalt::Woerter, woerter);
}

void TNeueAdressen::WoerterGeschrieben(const UString& sID, const std::vector<UString>& woerter, bool oVollstaendig) {
  Merken(sID, tWortIndex, &TInhalt::Woerter, woerter, oVollstaendig);
}

// Job, remark and GMLID must be equal, and every type of b must occur here. With this holding
// {3,5}, b {5} gives true and b {5,7} gives false.
bool TNeueAdressen::TAdresstypZeilen::Umfasst(const TAdresstypZeilen& b) const {
  if (Auftrag != b.Auftrag || Bemerkung != b.Bemerkung || GMLID != b.GMLID) return false;
  const std::vector<UString> diese = TypKennungen(Typen);
  for (const UString& t : TypKennungen(b.Typen))
    if (std::find(diese.begin(), diese.end(), t) == diese.end()) return false;
  return true;
}

bool TNeueAdressen::GleicheAdresstypen(const UString& sID, const TAdresstypZeilen& zeilen) const {
  if (!stand.Verfolgt()) return false;
  const auto it = inhalt.find(sID);
  // A stored set that covers the asked-for one counts as equal, so asking with fewer types still
  // matches.
  return it != inhalt.end() && it->second.Adresstypen && it->second.Adresstypen->Umfasst(zeilen);
}

void TNeueAdressen::AdresstypenGeschrieben(const UString& sID, const TAdresstypZeilen& zeilen, bool oVollstaendig) {
  Merken(sID, tAuftragAdresse, &TInhalt::Adresstypen, zeilen, oVollstaendig);
}

bool TNeueAdressen::GleicheKontakte(const UString& sID, const std::vector<TKontaktWert>& werte) const {
  return Gleich(sID, &TInhalt::Kontakte, werte);
}

// A value without a letter or digit matches (and leaves) a row of an empty value, which the
// next write of it may find elsewhere: such a list is not kept.
void TNeueAdressen::KontakteGeschrieben(const UString& sID, const std::vector<TKontaktWert>& werte, bool oVollstaendig) {
  const bool normalisiert = std::all_of(werte.begin(), werte.end(),
                                        [](const TKontaktWert& w) { return !KontaktwertNormalisiert(w.Wert).empty(); });
  // When any value normalises to empty, Merken receives false and drops a stored contact list
  // instead of keeping one.
  Merken(sID, tKontakte, &TInhalt::Kontakte, werte, oVollstaendig && normalisiert);
}

bool TNeueAdressen::OhneFlurstueckszeile(const UString& sID, const TFlurstueck& f) const {
  const TGeschrieben* g = Gefunden(sID);
  // The address must be new, GBAuftragGemarkung must have had no row with a NULL address when the
  // limit was read, and no key of the address may have been unbuildable.
  if (g == nullptr || !oOhneNullZeilen || g->FlurstueckeUnbekannt) return false;
  const std::optional<UString> ohneInfo = FlurstuecksSchluessel(f, UString());
  const std::optional<UString> mitInfo = FlurstuecksSchluessel(f, f.Infotyp);
  return ohneInfo && mitInfo && !g->Flurstuecke.count(*ohneInfo) && !g->Flurstuecke.count(*mitInfo);
}

void TNeueAdressen::FlurstueckszeileGeschrieben(const UString& sID, const TFlurstueck& f) {
  TGeschrieben* g = Gefunden(sID);
  if (g == nullptr) return;
  // A parcel whose key cannot be built marks the address's parcels unknown, and from then on
  // OhneFlurstueckszeile answers false for it.
  if (const auto s = FlurstuecksSchluessel(f, f.Infotyp))
    g->Flurstuecke.insert(*s);
  else
    g->FlurstueckeUnbekannt = true;
}

const TNeueAdressen::TGeschrieben* TNeueAdressen::Gefunden(const UString& sID) const {
  const auto it = neu.find(sID);
  return it == neu.end() ? nullptr : &it->second;
}

TNeueAdressen::TGeschrieben* TNeueAdressen::Gefunden(const UString& sID) {
  const auto it = neu.find(sID);
  return it == neu.end() ? nullptr : &it->second;
}

template <class T>
void TNeueAdressen::Merken(const UString& sID, TTabelle t, std::optional<T> TInhalt::*feld, const T& wert,
                           bool oVollstaendig) {
  // The table is marked as written even when the content is not kept, so OhneZeilen stops
  // answering true for it.
  if (TGeschrieben* g = Gefunden(sID)) g->Tabellen.set(t);
  // Content that is incomplete or untracked resets an earlier stored value of this kind, so that
  // Gleich cannot match stale content.
  if (oVollstaendig && stand.Verfolgt())
    inhalt[sID].*feld = wert;
  else if (const auto it = inhalt.find(sID); it != inhalt.end())
    (it->second.*feld).reset();
}

template <class T>
bool TNeueAdressen::Gleich(const UString& sID, std::optional<T> TInhalt::*feld, const T& wert) const {
  if (!stand.Verfolgt()) return false;
  const auto it = inhalt.find(sID);
  // For vectors the comparison is ordered: stored {"a","b"} does not equal {"b","a"}.
  return it != inhalt.end() && it->second.*feld && *(it->second.*feld) == wert;
}

namespace {

// Only plain decimal ids are appended, in their normalised form: "0034" passes IstGanzzahl, parses
// to 34 and appends "34|".
bool KennungAnhaengen(const UString& sID, UString& s) {
  std::int64_t n = 0;
  if (!TGeobuero::IstGanzzahl(sID) || !TryStrToInt64(sID, n)) return false;
  s += IntToStr(n) + u"|";
  return true;
}

}  // namespace

// The ids as numbers, no type as NULL, the Flur and the parcel as their literals (without
// regard to case: no collation of the columns can make two rows meet whose keys differ; an
// empty Flur as NULL, which the delete takes for NULL or '').
std::optional<UString> TNeueAdressen::FlurstuecksSchluessel(const TFlurstueck& f, const UString& sInfotypID) const {
  UString s;
  if (!KennungAnhaengen(f.Auftrag, s) || !KennungAnhaengen(f.Gemarkung, s)) return std::nullopt;
  if (sInfotypID.empty())
    s += u"NULL|";
  else if (!KennungAnhaengen(sInfotypID, s))
    return std::nullopt;
  const UString flur = Text(gb, f.Flur, 16);
  // Example: job "12", district "0034", no type, Flur "A", parcel "17/2" give
  // "12|34|NULL|1:a17/2". The length prefix keeps Flur "1" with parcel "12" apart from Flur "11"
  // with parcel "2".
  return s + IntToStr(static_cast<int>(flur.size())) + u":" + LowerCase(flur) + LowerCase(Text(gb, f.Flurstueck, 64));
}

bool TNeueAdressen::GrenzeLesen() {
  // The result of the first call stands until Vergessen, including a failed read, which is not
  // retried.
  if (oGelesen) return oGrenze;
  oGelesen = true;
  try {
    TADOQuery q(gb.ADOConnection.get());
    q.SQL = u"SELECT MAX(m) FROM (SELECT MAX([#Adresse]) AS m FROM GBAdresseWortIndex UNION ALL SELECT "
            u"MAX([#Adresse]) FROM GBAdresseKommunikation UNION ALL SELECT MAX([#Adresse]) FROM GBAuftragAdresse "
            u"UNION ALL SELECT MAX([#Adresse]) FROM GBAuftragGemarkung);";
    q.Open();
    if (q.Eof()) return false;
    // Empty tables give INT64_MIN, so every inserted id counts as new.
    if (q.Fields(0).IsNull())
      iGrenze = INT64_MIN;  // no row names an address
    else if (!TryStrToInt64(q.Fields(0).AsString(), iGrenze) || !TGeobuero::IstGanzzahl(q.Fields(0).AsString()))
      return false;
    q.SQL = u"SELECT COUNT(*) FROM GBAuftragGemarkung WHERE [#Adresse] IS NULL;";
    q.Open();
    // Only an exact count of "0" sets the flag, and an unreadable count leaves it false.
    oOhneNullZeilen = !q.Eof() && q.Fields(0).AsString() == u"0";
    oGrenze = true;
  } catch (const std::exception&) {
  }
  return oGrenze;
}

}  // namespace gbschreiben_intern
