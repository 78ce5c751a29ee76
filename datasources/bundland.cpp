/*
 * Three parallel tables indexed by Bundesland hold each state's code, display name and two-digit
 * key. BundeslandGet maps a code back to its state.
 */
#include "datasources/bundland.h"

#include "base/qvtbytestring.h"

// Entry i belongs to static_cast<Bundesland>(i). Reordering the enum means reordering all three
// tables together.
const std::array<const char*, cBundeslandAnzahl> BundeslandKuerzel = {
    "X", "HE", "NW", "BW", "NI", "SN", "SL", "RP", "TH", "BB", "MV", "ST", "SH", "BE", "HH", "HB", "BY"};

const std::array<const char16_t*, cBundeslandAnzahl> BundeslandName = {
    u"Unbekannt",       u"Hessen",         u"Nordrhein-Westfalen",    u"Baden-W\u00FCrttemberg",
    u"Niedersachsen",   u"Sachsen",        u"Saarland",               u"Rheinland-Pfalz",
    u"Th\u00FCringen",  u"Brandenburg",    u"Mecklenburg-Vorpommern", u"Sachsen-Anhalt",
    u"Schleswig-Holstein", u"Berlin",      u"Hamburg",                u"Bremen",
    u"Bayern"};

const std::array<const char*, cBundeslandAnzahl> BundeslandSchluessel = {
    "00", "06", "05", "08", "03", "14", "10", "07", "16", "12", "13", "15", "01", "11", "02", "04", "09"};

Bundesland BundeslandGet(const RawBytes& sKuerzel) {
  // The current codes are tried before the older ones. Index 0 is why "X" gives blUnknown.
  for (int i = 0; i < cBundeslandAnzahl; ++i)
    if (AnsiTextEqual(sKuerzel, BundeslandKuerzel[i])) return static_cast<Bundesland>(i);
  // These older codes are reached only when no current code matched.
  if (AnsiTextEqual(sKuerzel, "BR")) return blBB;
  if (AnsiTextEqual(sKuerzel, "NS")) return blNI;
  if (AnsiTextEqual(sKuerzel, "SA")) return blSL;
  return blUnknown;
}
