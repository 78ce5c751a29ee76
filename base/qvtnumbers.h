// Numbers and small text functions of the base library: the program's fixed format
// settings, decimal rounding, validity tests, direction angles, and parsing, trimming and
// splitting of ANSI text (Windows-1252 bytes).
#pragma once

#include <cmath>
#include <vector>

#include "platform/rtl.h"
#include "platform/ustring.h"

// ---- Constants ---------------------------------------------------------------------------

constexpr Extended cEpsilon = 1e-6L;        // the library's tolerance
constexpr Extended cUndefined = 1e30L;      // stands for a number that cannot be had
constexpr Extended cInvalidLimit = 1e20L;   // a larger magnitude is invalid
constexpr Extended cPi = 3.141592653589793238462643383279502884L;
constexpr Extended cPiHalf = cPi / 2;
constexpr Extended c2Pi = cPi * 2;
constexpr Extended cGonPerRadian = 200 / cPi;
// 10^8, 10^7, ..., 10^0 (index i holds 10^(8-i)).
constexpr Extended cPowersOf10[9] = {1e8L, 1e7L, 1e6L, 1e5L, 1e4L, 1e3L, 1e2L, 1e1L, 1e0L};

// ---- Format settings ---------------------------------------------------------------------

// The program's number and date format: thousands separator " ", decimal separator ".",
// date separator ".", "dd.mm.yyyy", "d. mmmm yyyy", two-digit year window 49; everything
// else as the system gives it. The program's own parsing and formatting uses it.
// The first call applies ProgrammFormatSettingsSet.
const TFormatSettings& ProgrammFormatSettings();
// Writes the fixed fields into the process-wide FormatSettings() and takes the copy that
// ProgrammFormatSettings() returns. Runs when the library starts.
void ProgrammFormatSettingsSet();

// ---- Numeric functions -------------------------------------------------------------------

// x rounded to N decimals (N < 0 counts as 0), half to even on the decimal digits. Invalid
// values, N >= 6 and values beyond the 64-bit integer range come back unchanged.
Extended RoundDecimals(int N, Extended x);
// Direction angle of the difference a (easting) and b (northing), clockwise from north,
// in [0, 2 pi). A zero difference gives pi/2.
Extended Richtungswinkel(Extended a, Extended b);
// NaN, infinite or of magnitude above 1e20.
// Inline: the geometry asks these for every coordinate it touches. NaN and the
// infinities fail the comparison.
inline bool IsInvalidFloat(Extended x) { return !(std::fabs(x) <= cInvalidLimit); }
inline bool IsNearZero(Extended x) { return std::fabs(x) < cEpsilon; }
bool IsNearZeroDouble(double x);
bool IsInvalidOrZero(Extended x);
Extended ValidOrZero(Extended x);
// Gon to radian; an invalid value gives the undefined value.
Extended GonToRadian(Extended x);
// Into [-1e-6, 2 pi - 1e-6]; invalid values come back unchanged.
Extended AngleNormalize(Extended x);
// Into [-pi + 1e-6, pi + 1e-6]; invalid values come back unchanged.
Extended AngleNormalizePi(Extended x);
// a normalised, moved below 0 or above 2 pi when a and b lie on either side of north.
Extended AngleSameSide(Extended a, Extended b);

// ---- Text functions (ANSI text unless stated) -------------------------------------------

// The number in S by ProgrammFormatSettings(); 0 for an empty text or one that is no number.
Extended AnsiToFloat(const RawBytes& S);
// As AnsiToFloat after the last "," of S became ".".
Extended AnsiToFloatComma(const RawBytes& S);
// As AnsiToFloat, but the undefined value for an empty text or one that is no number.
Extended AnsiToFloatOrUndefined(const RawBytes& S);

// Mode of CharTrim.
enum TCharTrimMode { ctmLeft = 0, ctmRight = 1, ctmBoth = 2, ctmAll = 3 };
// Removes Ch at the left end, the right end, both ends or everywhere.
RawBytes CharTrim(const RawBytes& S, char Ch, int Mode);
// S preceded by as many Ch as make it Width long; a longer S comes back whole.
UString StringPadLeft(char16_t Ch, int Width, const UString& S);
RawBytes AnsiPadLeft(char Ch, int Width, const RawBytes& S);
// S without its leading run of blanks and "0"; "0" instead of nothing when oKeepZero is set
// and the run held a "0".
RawBytes LeadingZerosStrip(const RawBytes& S, bool oKeepZero);

// A quote-pair text lists opener and closer of each pair: "\"\"''" for double quotes and
// apostrophes.
//
// Takes the next token off the front of sSource: up to the first byte of sDelimiters that
// stands outside quotes; sSource keeps the text after that delimiter (or becomes empty).
// The token is trimmed of bytes up to 32. False for an empty source (sToken emptied then
// when oClearOnEmpty). oNoNesting: inside quotes only the expected closer counts.
bool TokenNext(RawBytes& sSource, RawBytes& sToken, const RawBytes& sDelimiters, bool oNoNesting,
               bool oClearOnEmpty, const RawBytes& sQuotePairs);
// sResult = the content of the first quoted part of sSource (pairs tried in order, nested
// openers counted); oRemove cuts the quoted part, quotes included, out of sSource. A quote
// left open runs to the end of the text, or counts as not found with oStrict. With no pairs
// and oFirstCharIsQuote, the first byte of the source is the quote (and oStrict holds).
// True when a quoted part was found.
bool QuotedExtract(RawBytes& sSource, const RawBytes& sQuotePairs, bool oRemove, RawBytes& sResult,
                   bool oFirstCharIsQuote, bool oStrict);
// As QuotedExtract, but sResult is the whole text when no quoted part is found.
bool QuotedExtractOrKeep(RawBytes& sSource, const RawBytes& sQuotePairs, bool oRemove, RawBytes& sResult,
                         bool oFirstCharIsQuote, bool oStrict);
// Takes up to Count tokens from sLine (TokenNext) into asFields[0..Count-1], each unquoted
// when oUnquote; the rest of asFields is emptied. Returns the number of fields taken.
int LineFieldsSplit(RawBytes& sLine, const RawBytes& sDelimiters, const RawBytes& sQuotePairs, bool oUnquote,
                    int Count, std::vector<RawBytes>& asFields);
// S trimmed of bytes up to 32 is not empty and holds only 0-9.
bool IsDigitsOnly(const RawBytes& S);
// sName = the text before the first cSeparator (upper-cased when oUpperCase; empty when
// there is none); sSource = the rest after it without leading bytes up to 32, unquoted when
// it starts with a double quote or apostrophe.
void NameValueSplit(RawBytes& sSource, RawBytes& sName, char cSeparator, bool oUpperCase);
