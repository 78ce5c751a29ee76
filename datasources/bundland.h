// The German federal states: two-letter code, display name and two-digit state key.
#pragma once

#include <array>

#include "platform/ustring.h"

// The order is the program's own: neither alphabetical nor by state key.
enum Bundesland {
  blUnknown,
  blHE,
  blNW,
  blBW,
  blNI,
  blSN,
  blSL,
  blRP,
  blTH,
  blBB,
  blMV,
  blST,
  blSH,
  blBE,
  blHH,
  blHB,
  blBY
};
constexpr int cBundeslandAnzahl = 17;

// Indexed by Bundesland.
extern const std::array<const char*, cBundeslandAnzahl> BundeslandKuerzel;
extern const std::array<const char16_t*, cBundeslandAnzahl> BundeslandName;
extern const std::array<const char*, cBundeslandAnzahl> BundeslandSchluessel;

// The state of a code, compared without regard to case ("X" gives blUnknown); also the
// older codes "BR" (Brandenburg), "NS" (Niedersachsen) and "SA" (Saarland). Anything else,
// and a code with blanks around it, gives blUnknown.
Bundesland BundeslandGet(const RawBytes& sKuerzel);
