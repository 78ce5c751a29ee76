// Matching of owner entries against the addresses of the office database: the phonetic
// code for German names (SoundEx with its own code table), the case-insensitive edit
// distance (Levenshtein), the text helpers of the matching keys, and the matching
// procedure GBAdressIDErmitteln.
#pragma once

#include <array>

#include "platform/ustring.h"

class TEintrag;
class TGBAuftrag;
class TGeobuero;

// One entry of the code table.
struct TSoundExValue {
  const char16_t* Match;  // the pattern, upper-case
  bool Simple;            // the pattern is one character
  Byte Group;             // the code digit 0 to 4
};
// The code table; at one position the first entry in this order that matches wins.
extern const std::array<TSoundExValue, 37> SoundExTabelle;

// Checks once per run that no two table entries share a pattern; raises Exception
// "At least two equal SoundEx match pairs do exist." when they do.
void SoundExTabellePruefen();

// Phonetic code of a text, upper-cased first (ß stays ß). Characters without a table
// entry (H, digits, blanks, punctuation, other letters) are skipped wherever they stand.
//   iModus 0: first letter + digits, at most 5 characters
//   iModus 1: first letter + digits, no limit
//   iModus 2: digits only, at most 5
//   iModus 3: digits only, no limit
// The first letter is the first character with a one-character pattern; the digits
// begin after it, one per run of positions of the same group. With oNullEntfernen a
// trailing "0" digit is removed in modes 1 and 3. The code is not padded.
UString SoundExCode(const UString& sText, Byte iModus, bool oNullEntfernen);

// Edit distance (insert, delete, substitute, each 1) of the two texts after both are
// lower-cased; ä and a differ.
int Levenshtein(const UString& a, const UString& b);

// The surname when it is not blank (untrimmed), else the firm.
UString NachnameOderFirma(const UString& sNachname, const UString& sFirma);
// The first of several first names: the part before the first blank, else before the
// first hyphen, taken again until neither is left ("Anna-Lena Maria" gives "Anna").
UString ErsterVorname(const UString& sVorname);
// The street without "str.", "strasse" or "straße" (any case) and what follows; of the
// three the last one found in this order decides. "Hauptstr." and "Hauptstraße" agree.
UString StrasseOhneZusatz(const UString& sStrasse);

// A text value as writing an address stores it and the address cache reads it back: cut to
// n UTF-16 units (never inside a surrogate pair), "a`" and "e`" as "à" and "è".
UString WertWieGespeichert(const UString& s, int n);

// State images of the rows of the main list.
constexpr int ciBildVorhanden = 0;                 // the office address is known
constexpr int ciBildNeu = 2;                       // no office address: a new one
constexpr int ciBildVorhandenMehrfach = 4;         // several candidates, the user chooses
constexpr int ciBildVorhandenInAnderemAuftrag = 6;  // known, but without a type in the job

// Looks the entry up among the cached office addresses of geobuero (obListGBAdresse;
// not loaded yet: none) and returns the state image of its row; sErgebnis is the office
// address id found, "-1" for none, or the candidate ids joined by "," when the user has to
// choose. Sets the entry's GEObueroAdressID to what it finds; an entry whose id is fixed
// keeps it. obAuftrag is the job selected in the job box (nullptr: none): a found address
// without an address type in that job (GetAdresstypen) gives ciBildVorhandenInAnderemAuftrag.
// Fills the phonetic codes of the addresses (SoundExName, SoundExShortName) where they
// are still empty. Without an entry: "-1" and ciBildNeu.
//
// An entry whose person identifier the selected job's loaded assignments (their GMLID) give
// exactly one cached address is that address's: a write stored it so. Where the job gives
// none, the assignments of all jobs are asked the same (the address then has no type in the
// job yet).
//
// Matching keys: "Vorname Nachname" (the firm when the surname is blank) of the entry's
// first person and of each address; the entry's values as writing stores them
// (WertWieGespeichert), so that an entry finds the address written for it. An address is a candidate when its key has the same
// code (SoundExCode mode 1) and an edit distance below a quarter of the entry's key length,
// or when its second person's "Vorname2 Nachname2" equals the entry's "Vorname Nachname".
// Without a candidate, only the first first names count, but the postal address (town,
// postcode, street without its suffix, house number) must agree; the entry's street and house
// number as given or as writing stores them. Of several candidates the one at the entry's
// postal address is taken; of several there, the one whose key is the entry's (without regard
// to case), else the last in sorted order.
int GBAdressIDErmitteln(TEintrag* obEintrag, TGeobuero& geobuero, const TGBAuftrag* obAuftrag, UString& sErgebnis);
