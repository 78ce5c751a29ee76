/*
 * Sets the program's number and date formats once at startup and keeps a copy that the
 * text-to-number functions parse with. It also offers rounding to a fixed number of decimals,
 * bearings and angle normalisation, and splitting of Windows-1252 byte strings into tokens, quoted
 * parts, fields and name/value pairs. LineFieldsSplit is built on TokenNext and
 * QuotedExtractOrKeep, so their quoting rules hold for fields too.
 */
#include "base/qvtnumbers.h"

#include <cmath>
#include <type_traits>
#include <cstdint>

#include "base/qvtansistringlist.h"
#include "base/qvtbytestring.h"

// ---- Format settings -----------------------------------------------------------------------

namespace {

// A function-local static is built on first use, so it exists even when the static initialiser
// below runs before other statics of this file.
TFormatSettings& ProgramSettingsCopy() {
  static TFormatSettings settings;
  return settings;
}

bool& ProgramSettingsTaken() {
  static bool taken = false;
  return taken;
}

// Applied when the library starts, before anything else of the program runs.
[[maybe_unused]] const bool kProgramSettingsApplied = (ProgrammFormatSettingsSet(), true);

}  // namespace

// Changes the global FormatSettings and then snapshots them. Later changes to the global settings
// leave the snapshot, and so AnsiToFloat, unchanged.
void ProgrammFormatSettingsSet() {
  TFormatSettings& fs = FormatSettings();
  fs.ThousandSeparator = u' ';
  fs.DecimalSeparator = u'.';
  fs.DateSeparator = u'.';
  fs.ShortDateFormat = u"dd.mm.yyyy";
  fs.LongDateFormat = u"d. mmmm yyyy";
  fs.TwoDigitYearCenturyWindow = 49;
  ProgramSettingsCopy() = fs;
  ProgramSettingsTaken() = true;
}

// Sets the settings itself if it is called before the static initialiser has run, for example from
// another file's static initialisation.
const TFormatSettings& ProgrammFormatSettings() {
  if (!ProgramSettingsTaken()) ProgrammFormatSettingsSet();
  return ProgramSettingsCopy();
}

// ---- Numeric functions ---------------------------------------------------------------------

bool IsNearZeroDouble(double x) { return std::fabs(x) < static_cast<double>(cEpsilon); }

bool IsInvalidOrZero(Extended x) { return IsInvalidFloat(x) || IsNearZero(x); }

Extended ValidOrZero(Extended x) { return IsInvalidFloat(x) ? 0 : x; }

// An invalid input gives cUndefined rather than a scaled invalid value.
Extended GonToRadian(Extended x) { return IsInvalidFloat(x) ? cUndefined : x / cGonPerRadian; }

Extended RoundDecimals(int N, Extended x) {
  if (IsInvalidFloat(x) || N >= 6) return x;
  if (N < 0) N = 0;
  if (IsNearZero(x)) return 0;
  // The integer part must fit a signed 64-bit integer.
  if (!(x > -9223372036854775808.0L && x < 9223372036854775808.0L)) return x;

  std::int64_t I = static_cast<std::int64_t>(x);  // toward zero
  // The first seven decimals, rounded half to even.
  std::int64_t f = Round((x - static_cast<Extended>(I)) * 1e7L);
  // The units digit joins them: f holds the units digit and seven decimals.
  const std::int64_t units = I % 10;  // sign of x
  f += units * 10000000;
  I -= units;

  // p = 10^(7 - N): the divisions by a constant, for each N, cost a multiplication.
  auto runden = [&](auto p) {
    std::int64_t q = f / p;
    const std::int64_t r = (f % p) / (p / 10);  // first dropped digit
    const std::int64_t s = f % (p / 10);        // the digits after it
    const std::int64_t k = (f % (10 * p)) / p;  // last kept digit
    const bool kOdd = k % 2 != 0;
    // C++ remainders take the sign of f, so for negative x the digits are negative: they are
    // compared with -5, and q is lowered.
    if (x > 0) {
      if (r > 5 || (r == 5 && (kOdd || s > 0))) ++q;
    } else {
      if (r < -5 || (r == -5 && (kOdd || s < 0))) --q;
    }
    return q;
  };
  std::int64_t q = 0;
  // Each case passes p as a compile-time constant. Trace for f = 23450000 and N = 2: q = 234, r =
  // 5, s = 0 and k = 4, which is even, so q stays 234.
  switch (N) {
    case 0: q = runden(std::integral_constant<std::int64_t, 10000000>()); break;
    case 1: q = runden(std::integral_constant<std::int64_t, 1000000>()); break;
    case 2: q = runden(std::integral_constant<std::int64_t, 100000>()); break;
    case 3: q = runden(std::integral_constant<std::int64_t, 10000>()); break;
    case 4: q = runden(std::integral_constant<std::int64_t, 1000>()); break;
    default: q = runden(std::integral_constant<std::int64_t, 100>()); break;  // 5
  }
  // q is scaled back by the cPowersOf10 entry for N, and the integer part is added again.
  return static_cast<Extended>(q) / cPowersOf10[8 - N] + static_cast<Extended>(I);
}

// Near-zero inputs are snapped to 0 so that their signs pick the quadrant. Traces: a = 1, b = -1
// gives -pi/4 + pi = 3pi/4. a = -1, b = 0 gives -pi/2 + 2pi = 3pi/2. a = 0, b = 0 gives pi/2.
Extended Richtungswinkel(Extended a, Extended b) {
  if (IsNearZero(a)) a = 0;
  if (IsNearZero(b)) b = 0;
  Extended t = b == 0 ? -cPiHalf : std::atan(a / b);
  if (a < 0 && b >= 0) {
    t += c2Pi;
  } else if (a < 0 && b < 0) {
    t += cPi;
  } else if (a >= 0 && b <= 0) {
    t += cPi;
  }
  return t;
}

namespace {

// Far from the range, whole turns are taken off at once; adding 2 pi step by step would
// take practically forever for a value near the validity bound.
Extended WholeTurnsOff(Extended x) {
  // fmod keeps the sign of x, so the loops of the callers still bring a negative remainder into
  // range.
  if (std::fabs(x) > 1e4L) return std::fmod(x, c2Pi);
  return x;
}

}  // namespace

// Gives a value from -cEpsilon up to just below 2pi - cEpsilon; an angle of exactly 2pi becomes 0.
Extended AngleNormalize(Extended x) {
  if (IsInvalidFloat(x)) return x;
  x = WholeTurnsOff(x);
  while (x < -cEpsilon) x += c2Pi;
  while (x - c2Pi > -cEpsilon) x -= c2Pi;
  return x;
}

// The range ends at pi: an input of -pi comes out as pi.
Extended AngleNormalizePi(Extended x) {
  if (IsInvalidFloat(x)) return x;
  x = WholeTurnsOff(x);
  while (x + cPi < cEpsilon) x += c2Pi;
  while (x - cPi > cEpsilon) x -= c2Pi;
  return x;
}

// Shifts a by a whole turn when a and b lie on either side of 0. Example: a at 350 degrees and b
// at 10 degrees gives a at -10 degrees.
Extended AngleSameSide(Extended a, Extended b) {
  a = AngleNormalize(a);
  b = AngleNormalize(b);
  if (b <= cPiHalf && a >= 3 * cPiHalf) return a - c2Pi;
  if (a <= cPiHalf && b >= 3 * cPiHalf) return a + c2Pi;
  return a;
}

// ---- Text functions ------------------------------------------------------------------------

Extended AnsiToFloat(const RawBytes& S) {
  Extended v = 0;
  // Empty and unparsable text both give 0; AnsiToFloatOrUndefined tells them apart.
  if (S.empty() || !AnsiTryStrToFloat(S, v, ProgrammFormatSettings())) return 0;
  return v;
}

// Only the last comma becomes a dot, so "1,5" parses as 1.5.
Extended AnsiToFloatComma(const RawBytes& S) {
  const auto comma = S.rfind(',');
  if (comma == RawBytes::npos) return AnsiToFloat(S);
  RawBytes t = S;
  t[comma] = '.';
  return AnsiToFloat(t);
}

Extended AnsiToFloatOrUndefined(const RawBytes& S) {
  Extended v = 0;
  if (S.empty() || !AnsiTryStrToFloat(S, v, ProgrammFormatSettings())) return cUndefined;
  return v;
}

RawBytes CharTrim(const RawBytes& S, char Ch, int Mode) {
  std::size_t first = 0;
  std::size_t last = S.size();
  switch (Mode) {
    case ctmLeft:
    case ctmRight:
    case ctmBoth:
      if (Mode != ctmRight) {
        while (first < last && S[first] == Ch) ++first;
      }
      if (Mode != ctmLeft) {
        while (last > first && S[last - 1] == Ch) --last;
      }
      return S.substr(first, last - first);
    case ctmAll: {
      RawBytes r;
      r.reserve(S.size());
      for (char c : S) {
        if (c != Ch) r.push_back(c);
      }
      return r;
    }
    default:
      return S;
  }
}

UString StringPadLeft(char16_t Ch, int Width, const UString& S) {
  if (Width <= static_cast<int>(S.size())) return S;
  return UString(static_cast<std::size_t>(Width) - S.size(), Ch) + S;
}

RawBytes AnsiPadLeft(char Ch, int Width, const RawBytes& S) {
  if (Width <= static_cast<int>(S.size())) return S;
  return RawBytes(static_cast<std::size_t>(Width) - S.size(), Ch) + S;
}

// Leading blanks and zeros go: "  007" gives "7" and "0.5" gives ".5". Text made only of blanks
// and zeros gives "0" with oKeepZero, and empty without it.
RawBytes LeadingZerosStrip(const RawBytes& S, bool oKeepZero) {
  std::size_t i = 0;
  bool zeroSeen = false;
  while (i < S.size() && (S[i] == ' ' || S[i] == '0')) {
    if (S[i] == '0') zeroSeen = true;
    ++i;
  }
  if (i == S.size() && zeroSeen && oKeepZero) return "0";
  return S.substr(i);
}

namespace {

bool IsBlankByte(char c) { return static_cast<Byte>(c) <= 32; }

RawBytes TrimBlankBytes(const RawBytes& s) {
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && IsBlankByte(s[first])) ++first;
  while (last > first && IsBlankByte(s[last - 1])) --last;
  return s.substr(first, last - first);
}

// Index of the pair whose opener is c, or -1.
int OpenerIndex(const RawBytes& pairs, char c) {
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    if (pairs[i] == c) return static_cast<int>(i / 2);
  }
  return -1;
}

}  // namespace

// Delimiters inside quotes do not split. With the delimiter "," and the quote pair "", the text a
// "b,c",d gives the token a "b,c" and leaves d. With oNoNesting, only the expected closer counts
// inside quotes. An unclosed quote takes the rest of the text as the token. An empty token still
// returns True.
bool TokenNext(RawBytes& sSource, RawBytes& sToken, const RawBytes& sDelimiters, bool oNoNesting,
               bool oClearOnEmpty, const RawBytes& sQuotePairs) {
  if (sSource.empty()) {
    if (oClearOnEmpty) sToken.clear();
    return false;
  }
  RawBytes closers;  // stack of the expected closing quotes
  std::size_t delimiter = RawBytes::npos;
  for (std::size_t i = 0; i < sSource.size(); ++i) {
    const char c = sSource[i];
    if (closers.empty()) {
      if (sDelimiters.find(c) != RawBytes::npos) {
        delimiter = i;
        break;
      }
      const int pair = OpenerIndex(sQuotePairs, c);
      if (pair >= 0) closers.push_back(sQuotePairs[2 * pair + 1]);
    } else if (c == closers.back()) {
      closers.pop_back();
    } else if (!oNoNesting) {
      const int pair = OpenerIndex(sQuotePairs, c);
      if (pair >= 0) closers.push_back(sQuotePairs[2 * pair + 1]);
    }
  }
  RawBytes token;
  if (delimiter == RawBytes::npos) {
    token = sSource;
    sSource.clear();
  } else {
    token = sSource.substr(0, delimiter);
    sSource.erase(0, delimiter + 1);
  }
  sToken = TrimBlankBytes(token);
  return true;
}

// Pairs are tried in their order, not by position in the text. With "()", the text x(a(b)c)y gives
// a(b)c, and with oRemove the text becomes xy. When opener and closer are the same character, the
// closer test comes first, so such quotes never nest.
bool QuotedExtract(RawBytes& sSource, const RawBytes& sQuotePairs, bool oRemove, RawBytes& sResult,
                   bool oFirstCharIsQuote, bool oStrict) {
  sResult.clear();
  RawBytes pairs = sQuotePairs;
  if (pairs.empty() && oFirstCharIsQuote) {
    if (sSource.empty()) return false;
    // With no pairs given, the first character serves as both opener and closer, and strict mode
    // is forced.
    pairs.assign(2, sSource[0]);
    oStrict = true;
  }
  const std::size_t n = sSource.size();
  for (std::size_t p = 0; p + 1 < pairs.size(); p += 2) {
    const char opener = pairs[p];
    const char closer = pairs[p + 1];
    const std::size_t start = sSource.find(opener);
    if (start == RawBytes::npos) continue;
    // Count levels from the opener on; the closer that brings the level to 0 is the end.
    std::size_t end = RawBytes::npos;
    int level = 1;
    for (std::size_t i = start + 1; i < n; ++i) {
      if (sSource[i] == closer) {
        if (--level == 0) {
          end = i;
          break;
        }
      } else if (sSource[i] == opener) {
        ++level;
      }
    }
    if (end == RawBytes::npos) {
      if (oStrict) continue;
      end = n;  // open to the end of the text
    }
    sResult = sSource.substr(start + 1, end - start - 1);
    if (oRemove) sSource.erase(start, end < n ? end - start + 1 : n - start);
    return true;
  }
  return false;
}

bool QuotedExtractOrKeep(RawBytes& sSource, const RawBytes& sQuotePairs, bool oRemove, RawBytes& sResult,
                         bool oFirstCharIsQuote, bool oStrict) {
  if (QuotedExtract(sSource, sQuotePairs, oRemove, sResult, oFirstCharIsQuote, oStrict)) return true;
  sResult = sSource;
  return false;
}

// asFields always gets Count entries, and those not filled stay empty. The return value is the
// number filled. The text not yet split stays in sLine.
int LineFieldsSplit(RawBytes& sLine, const RawBytes& sDelimiters, const RawBytes& sQuotePairs, bool oUnquote,
                    int Count, std::vector<RawBytes>& asFields) {
  if (Count < 0) Count = 0;
  asFields.assign(static_cast<std::size_t>(Count), RawBytes());
  int taken = 0;
  while (taken < Count) {
    RawBytes token;
    if (!TokenNext(sLine, token, sDelimiters, true, true, sQuotePairs)) break;
    if (oUnquote) {
      RawBytes field = token;
      QuotedExtractOrKeep(field, sQuotePairs, false, token, false, false);
    }
    asFields[static_cast<std::size_t>(taken++)] = token;
  }
  return taken;
}

// Blanks around the digits are allowed; a sign or a decimal point makes it False.
bool IsDigitsOnly(const RawBytes& S) {
  const RawBytes t = TrimBlankBytes(S);
  if (t.empty()) return false;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Without a separator, sName is empty and the whole text is the value. The name is not trimmed. A
// leading quote is removed, and the value ends at the matching quote: key = "a b" x gives the
// value a b.
void NameValueSplit(RawBytes& sSource, RawBytes& sName, char cSeparator, bool oUpperCase) {
  const std::size_t sep = sSource.find(cSeparator);
  RawBytes rest;
  if (sep == RawBytes::npos) {
    sName.clear();
    rest = sSource;
  } else {
    sName = sSource.substr(0, sep);
    if (oUpperCase) sName = AnsiUpperCopy(sName);
    rest = sSource.substr(sep + 1);
  }
  std::size_t first = 0;
  while (first < rest.size() && IsBlankByte(rest[first])) ++first;
  rest.erase(0, first);
  if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) {
    const char quote = rest[0];
    rest.erase(0, 1);
    const std::size_t close = rest.find(quote);
    if (close != RawBytes::npos) rest.resize(close);
  }
  sSource = rest;
}
