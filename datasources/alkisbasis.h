// What the ALKIS code shares: the versions of the AdV data model the program reads, the
// shape of object identifiers (GML identifier, identifier with timestamp), the split of a
// parcel designation, and the date and time texts of NAS files.
//
// Texts are ANSI (Windows-1252 bytes). All functions are pure and may run on any thread.
// Character positions in comments are 1-based.
#pragma once

#include <array>
#include <bitset>

#include "platform/rtl.h"
#include "platform/ustring.h"

enum TALKISADVVersion { qvtADVUnbekannt, qvtADV60, qvtADV601, qvtADV71 };
constexpr int cALKISADVVersionAnzahl = 4;

// A set of versions: bit n stands for the version of value n.
using TALKISADVVersionSet = std::bitset<cALKISADVVersionAnzahl>;

// Version tags, indexed by TALKISADVVersion ("" for the unknown version).
extern const std::array<const char*, cALKISADVVersionAnzahl> ALKISADVVersionGID;
// The versions whose files and rule packages a selected version accepts.
extern const std::array<TALKISADVVersionSet, cALKISADVVersionAnzahl> ALKISADVVersionKompatibilitaet;

// The version of a tag (trimmed, compared without regard to case); qvtADVUnbekannt when
// the tag is none of "GID60", "GID601", "GID71".
TALKISADVVersion ALKISADVVersionGet(const RawBytes& sTag);
// True when files of version other fit the selected version.
bool ALKISADVVersionKompatibel(TALKISADVVersion selected, TALKISADVVersion other);

// A GML identifier: 16 letters or digits ("_" too when allowed), blanks and control
// characters around it ignored.
bool GMLIDCheck(const RawBytes& sText, bool oUnterstrichErlaubt);
// An identifier with timestamp (FID): 32 letters or digits ("_" too when allowed) with "T"
// at 25 and "Z" at 32, blanks and control characters around it ignored.
bool FIDCheck(const RawBytes& sText, bool oUnterstrichErlaubt);
// The GML identifier of a FID (its first 16 characters, blanks around the FID dropped);
// any other text comes back unchanged.
RawBytes GMLIDAusFID(const RawBytes& sText, bool oUnterstrichErlaubt);
// sFID = identifier + "yyyymmdd" "T" "hhnnss" "Z" of the time. False (and sFID empty) when
// the identifier is no GML identifier (underscores allowed).
bool FIDBilden(const RawBytes& sGMLID, RawBytes& sFID, TDateTime tZeit);
// The timestamp of a FID (milliseconds 0). False and 0 for anything else or a date or time
// that does not exist.
bool FIDZeitstempelGet(const RawBytes& sText, TDateTime& tZeit);

// Splits a 20-character parcel designation into Land (1-2), Gemarkung (3-6), Flur (7-9),
// Zaehler (10-14), Nenner (15-18) and Folge (19-20). Every part loses its "_" and its
// leading blanks and zeros; a part of zeros only becomes "0", one of "_" only is empty.
// False (all parts empty) unless the trimmed text has 20 letters, digits or "_".
bool FlurstueckskennzeichenZerlegen(const RawBytes& sText, RawBytes& sLand, RawBytes& sGemarkung, RawBytes& sFlur,
                                    RawBytes& sZaehler, RawBytes& sNenner, RawBytes& sFolge);

// Date and time of a NAS text: "2017-05-31T12:30:00Z", "2017-05-31 12:30:00+01:00",
// "31.05.2017 12:30:00", "2017-05-31". The date and time are split at the first blank, else
// at the first "T". A zone offset is applied with its sign ("12:00+01:00" is 11:00 UTC) and
// a time that so crosses midnight moves the date. An empty text gives 0; a text that cannot
// be read raises EConvertError.
TDateTime ISODatumZeitGet(const RawBytes& sText, bool oJahrZuerst, const RawBytes& sTrennzeichen);
// The date half: without oJahrZuerst the first of sTrennzeichen found in the text is the
// separator, and the year comes first when that separator stands after position 4.
// Raises EConvertError for a text that is no date.
TDateTime ISODatumGet(const RawBytes& sText, bool oJahrZuerst, const RawBytes& sTrennzeichen);
// The time half: "hh:nn[:ss[.zzz]]" followed by nothing, "Z", or an offset "+hh[:nn]",
// "-hh[:nn]" (also "+hhnn"). The result is the time in UTC as a day fraction, which lies
// below 0 or at 1 and above when the offset carries it over midnight. Raises EConvertError
// for a text that is no time.
TDateTime ISOZeitGet(const RawBytes& sText);
