/*
 * Implements the ALKIS helpers on Windows-1252 byte strings: version tags and their compatibility
 * table, checks and conversions of 16-character GML identifiers and 32-character FIDs, the split
 * of a 20-character parcel designation, and the reading of NAS date and time texts. The
 * identifier, parcel and version functions first trim bytes up to 32 from both ends, then test
 * length and characters. ISODatumZeitGet splits a text, reads the halves with ISODatumGet and
 * ISOZeitGet, and recombines them with DatumUndZeit, moving the date when a zone offset pushed the
 * time over midnight.
 */
#include "datasources/alkisbasis.h"

#include <cmath>

#include "base/qvtbytestring.h"
#include "base/qvtnumbers.h"

const std::array<const char*, cALKISADVVersionAnzahl> ALKISADVVersionGID = {"", "GID60", "GID601", "GID71"};

// Row = selected version, bit = accepted version: GID60 and GID601 accept each other, unknown and
// GID71 accept only themselves.
const std::array<TALKISADVVersionSet, cALKISADVVersionAnzahl> ALKISADVVersionKompatibilitaet = {
    TALKISADVVersionSet(1u << qvtADVUnbekannt),
    TALKISADVVersionSet((1u << qvtADV60) | (1u << qvtADV601)),
    TALKISADVVersionSet((1u << qvtADV60) | (1u << qvtADV601)),
    TALKISADVVersionSet(1u << qvtADV71),
};

namespace {

constexpr std::size_t cGMLIDLaenge = 16;
constexpr std::size_t cFIDLaenge = 32;
constexpr std::size_t cFlurstueckskennzeichenLaenge = 20;

// Every byte up to 32, blank and control characters alike, is stripped from both ends; a text made
// only of such bytes gives an empty result.
RawBytes Trimmed(const RawBytes& s) {
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && static_cast<Byte>(s[first]) <= 32) ++first;
  while (last > first && static_cast<Byte>(s[last - 1]) <= 32) --last;
  return s.substr(first, last - first);
}

bool IsAsciiLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool IdentifierChar(char c, bool oUnterstrichErlaubt) {
  return IsAsciiLetterOrDigit(c) || (oUnterstrichErlaubt && c == '_');
}

bool FIDCheckTrimmed(const RawBytes& s, bool oUnterstrichErlaubt) {
  // Index 24 and 31 are the 25th and 32nd characters; the letter checks below still require every
  // one of the 32 bytes to be a letter, digit or allowed underscore.
  if (s.size() != cFIDLaenge || s[24] != 'T' || s[31] != 'Z') return false;
  for (char c : s)
    if (!IdentifierChar(c, oUnterstrichErlaubt)) return false;
  return true;
}

// Digits only, no sign, no blanks.
bool DigitsToInt(const RawBytes& s, int& value) {
  if (s.empty()) return false;
  // value is overwritten even when a later byte fails, so callers must look at the return value
  // first.
  value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// A date (whole days) and a time of day in [0, 1) as one date-time value. Before
// 30.12.1899 the day number is negative and the time counts away from zero.
TDateTime DatumUndZeit(double dTage, double dZeit) { return dTage >= 0 ? dTage + dZeit : dTage - dZeit; }

[[noreturn]] void ZeitFehler(const RawBytes& sText) {
  throw EConvertError(u"'" + Win1252ToUnicode(sText) + u"' is not a valid time");
}

// "hh", "hh:nn" or "hhnn" of a zone offset, as a day fraction.
TDateTime ZoneOffset(const RawBytes& sOffset, const RawBytes& sText) {
  RawBytes sStunden, sMinuten;
  // "01:00" splits at the colon, "0130" into "01" and "30", and "5" becomes 5 hours, 0 minutes.
  const std::size_t colon = sOffset.find(':');
  if (colon != RawBytes::npos) {
    sStunden = sOffset.substr(0, colon);
    sMinuten = sOffset.substr(colon + 1);
  } else if (sOffset.size() == 4) {
    sStunden = sOffset.substr(0, 2);
    sMinuten = sOffset.substr(2);
  } else {
    sStunden = sOffset;
    sMinuten = "0";
  }
  int h = 0, n = 0;
  // Empty parts, more than two digits, hours above 23 or minutes above 59 are refused: "0130"
  // gives 90 / 1440 = 0.0625 of a day.
  if (!DigitsToInt(sStunden, h) || !DigitsToInt(sMinuten, n) || sStunden.size() > 2 || sMinuten.size() > 2 || h > 23 ||
      n > 59)
    ZeitFehler(sText);
  return (h * 60 + n) / 1440.0;
}

}  // namespace

TALKISADVVersion ALKISADVVersionGet(const RawBytes& sTag) {
  // Upper-casing makes the comparison case-insensitive; a tag not in the table falls through to
  // the unknown version.
  const RawBytes s = AnsiUpperCopy(Trimmed(sTag));
  for (int i = 0; i < cALKISADVVersionAnzahl; ++i)
    if (s == ALKISADVVersionGID[i]) return static_cast<TALKISADVVersion>(i);
  return qvtADVUnbekannt;
}

bool ALKISADVVersionKompatibel(TALKISADVVersion selected, TALKISADVVersion other) {
  return ALKISADVVersionKompatibilitaet[selected].test(other);
}

bool GMLIDCheck(const RawBytes& sText, bool oUnterstrichErlaubt) {
  const RawBytes s = Trimmed(sText);
  if (s.size() != cGMLIDLaenge) return false;
  for (char c : s)
    if (!IdentifierChar(c, oUnterstrichErlaubt)) return false;
  return true;
}

bool FIDCheck(const RawBytes& sText, bool oUnterstrichErlaubt) {
  return FIDCheckTrimmed(Trimmed(sText), oUnterstrichErlaubt);
}

RawBytes GMLIDAusFID(const RawBytes& sText, bool oUnterstrichErlaubt) {
  const RawBytes s = Trimmed(sText);
  // The untrimmed input is returned, so a text that is no FID keeps its surrounding blanks.
  if (!FIDCheckTrimmed(s, oUnterstrichErlaubt)) return sText;
  return s.substr(0, cGMLIDLaenge);
}

bool FIDBilden(const RawBytes& sGMLID, RawBytes& sFID, TDateTime tZeit) {
  sFID.clear();
  // The identifier check allows underscores, as FIDZeitstempelGet and the FID check do below.
  if (!GMLIDCheck(sGMLID, true)) return false;
  const TFormatSettings& fs = ProgrammFormatSettings();
  // 16 + 8 + 1 + 6 + 1 = 32 characters, with "T" at 25 and "Z" at 32, so a built FID passes
  // FIDCheck.
  sFID = Trimmed(sGMLID) + UnicodeToWin1252(FormatDateTime(u"yyyymmdd", tZeit, fs)) + "T" +
         UnicodeToWin1252(FormatDateTime(u"hhnnss", tZeit, fs)) + "Z";
  return true;
}

bool FIDZeitstempelGet(const RawBytes& sText, TDateTime& tZeit) {
  tZeit = 0;
  const RawBytes s = Trimmed(sText);
  if (!FIDCheckTrimmed(s, true)) return false;
  int y, m, d, h, n, sec;
  // 0-based: year 16-19, month 20-21, day 22-23, hour 25-26, minute 27-28, second 29-30; an
  // underscore or letter there fails DigitsToInt.
  if (!DigitsToInt(s.substr(16, 4), y) || !DigitsToInt(s.substr(20, 2), m) || !DigitsToInt(s.substr(22, 2), d) ||
      !DigitsToInt(s.substr(25, 2), h) || !DigitsToInt(s.substr(27, 2), n) || !DigitsToInt(s.substr(29, 2), sec))
    return false;
  TDateTime tDatum, tUhrzeit;
  // Rejects dates and times that do not exist, such as month 13 or hour 24, instead of raising.
  if (!TryEncodeDate(y, m, d, tDatum) || !TryEncodeTime(h, n, sec, 0, tUhrzeit)) return false;
  tZeit = DatumUndZeit(tDatum, tUhrzeit);
  return true;
}

bool FlurstueckskennzeichenZerlegen(const RawBytes& sText, RawBytes& sLand, RawBytes& sGemarkung, RawBytes& sFlur,
                                    RawBytes& sZaehler, RawBytes& sNenner, RawBytes& sFolge) {
  sLand.clear();
  sGemarkung.clear();
  sFlur.clear();
  sZaehler.clear();
  sNenner.clear();
  sFolge.clear();
  const RawBytes s = Trimmed(sText);
  if (s.size() != cFlurstueckskennzeichenLaenge) return false;
  for (char c : s)
    if (!IdentifierChar(c, true)) return false;
  auto part = [&s](std::size_t pos, std::size_t len) {
    RawBytes p = CharTrim(s.substr(pos, len), '_', ctmAll);
    // An empty part skips the zero strip and stays empty.
    return p.empty() ? p : LeadingZerosStrip(p, true);
  };
  sLand = part(0, 2);
  sGemarkung = part(2, 4);
  sFlur = part(6, 3);
  sZaehler = part(9, 5);
  sNenner = part(14, 4);
  sFolge = part(18, 2);
  return true;
}

TDateTime ISODatumGet(const RawBytes& sText, bool oJahrZuerst, const RawBytes& sTrennzeichen) {
  if (sText.empty()) return 0;
  char cTrenner = '.';
  if (!oJahrZuerst) {
    for (char c : sTrennzeichen) {
      const std::size_t p = sText.find(c);
      if (p != RawBytes::npos) {
        cTrenner = c;
        // p is 0-based, so the year comes first when the separator is at index 4 or later:
        // "2017-05-31" gives p 4.
        oJahrZuerst = p + 1 > 4;
        break;
      }
    }
  }
  // A passed oJahrZuerst skips the search and keeps "." as separator, so "2017.05.31" works then.
  RawBytes s = sText;
  if (oJahrZuerst) {
    const std::size_t p1 = s.find(cTrenner);
    const std::size_t p2 = p1 == RawBytes::npos ? RawBytes::npos : s.find(cTrenner, p1 + 1);
    const RawBytes sJahr = s.substr(0, p1);
    const RawBytes sMonat =
        p1 == RawBytes::npos ? RawBytes() : s.substr(p1 + 1, p2 == RawBytes::npos ? RawBytes::npos : p2 - p1 - 1);
    const RawBytes sTag = p2 == RawBytes::npos ? RawBytes() : s.substr(p2 + 1);
    // The parts are rebuilt day first with ".", so "2017-05-31" becomes "31.05.2017".
    s = sTag + "." + sMonat + "." + sJahr;
  }
  if (cTrenner != '.')
    for (char& c : s)
      if (c == cTrenner) c = '.';
  // A text without any of the separators goes on unchanged and is read as is.
  return StrToDate(Win1252ToUnicode(s), ProgrammFormatSettings());
}

TDateTime ISOZeitGet(const RawBytes& sText) {
  if (sText.empty()) return 0;
  // 'Z' is tried before '+' and '-', so only the first kind found marks the zone.
  std::size_t cut = sText.find('Z');
  if (cut == RawBytes::npos) cut = sText.find('+');
  if (cut == RawBytes::npos) cut = sText.find('-');
  const TFormatSettings& fs = ProgrammFormatSettings();
  if (cut == RawBytes::npos) return StrToTime(Win1252ToUnicode(sText), fs);
  TDateTime t = StrToTime(Win1252ToUnicode(sText.substr(0, cut)), fs);
  const RawBytes sRest = sText.substr(cut + 1);
  if (sText[cut] == 'Z') {
    if (!sRest.empty()) ZeitFehler(sText);
    return t;
  }
  // "12:00+01:00": t 0.5, offset 1/24, result 11/24, about 0.4583.
  const TDateTime tOffset = ZoneOffset(sRest, sText);
  // Local time minus the offset is UTC.
  return sText[cut] == '+' ? t - tOffset : t + tOffset;
}

TDateTime ISODatumZeitGet(const RawBytes& sText, bool oJahrZuerst, const RawBytes& sTrennzeichen) {
  if (sText.empty()) return 0;
  std::size_t split = sText.find(' ');
  if (split == RawBytes::npos) split = sText.find('T');
  if (split == RawBytes::npos) {
    TDateTime t;
    if (TryStrToDateTime(Win1252ToUnicode(sText), t, ProgrammFormatSettings())) return t;
    // A date alone in ISO form ("2017-05-31").
    return ISODatumGet(sText, oJahrZuerst, sTrennzeichen);
  }
  // Date first, then time, so an unreadable date raises before the time is read.
  const double dTage = ISODatumGet(sText.substr(0, split), oJahrZuerst, sTrennzeichen);
  const double dZeit = ISOZeitGet(sText.substr(split + 1));
  // A time moved over midnight by its zone offset moves the date.
  double dTagesUebertrag = std::floor(dZeit);
  // "2017-05-31T00:30:00+01:00": time -1/48, floor -1, time of day 47/48, so the result is
  // 30.05.2017 23:30.
  double dTageszeit = dZeit - dTagesUebertrag;
  // Guard against a fraction that rounding left a hair below a whole day.
  if (dTageszeit >= 1.0 - 1e-12) {
    dTageszeit = 0;
    dTagesUebertrag += 1;
  }
  // trunc drops any fraction of the date before the day carry is added.
  return DatumUndZeit(std::trunc(dTage) + dTagesUebertrag, dTageszeit);
}
