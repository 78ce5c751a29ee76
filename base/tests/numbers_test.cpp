/*
 * Tests for the number, angle, format and byte-string helpers, each driven by a table of cases or
 * a list of checks against free functions that share no state, so the tests can run in any order.
 * The numeric half covers rounding to decimals, bearings from coordinate differences, angle
 * wrapping, validity and near-zero checks, and gon conversion. The text half covers float parsing,
 * trimming and padding, tokenising with quote pairs, quoted extraction, field splitting and
 * name/value splitting. NaN, infinity and cUndefined recur as edge cases, and several functions
 * hand them back unchanged.
 */
#include "base/qvtnumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Ties, taken as the value is written in decimal, go to the even digit: 2.5 gives 2, 3.5 gives 4,
// 1.005 gives 1.00, 1.015 gives 1.02, and 123456.123455 gives 123456.12346. Anything past the
// half, such as 1.0051, rounds away from zero to 1.01. A negative count still rounds 2.7 to 3.
TEST(Numbers, RoundDecimals) {
  struct Case {
    int n;
    Extended x;
    Extended expected;
  };
  const Case cases[] = {
      {2, 1.005L, 1.00L},  {2, 1.015L, 1.02L}, {0, 2.5L, 2},           {0, 3.5L, 4},
      {0, -2.5L, -2},      {0, -3.5L, -4},     {-1, 2.7L, 3},          {0, 0.0000004L, 0},
      {2, 2.675L, 2.68L},  {3, -1.2345L, -1.234L}, {2, 1.0051L, 1.01L}, {2, -1.0051L, -1.01L},
      {1, 19.96L, 20.0L},  {1, -19.96L, -20.0L},  {5, 123456.123455L, 123456.12346L},
      {0, 12345678.5L, 12345678}, {3, 1e15L + 0.5L, 1e15L + 0.5L},
  };
  for (const Case& c : cases) {
    // The comparison is made in double with a tolerance of 1e-9, which is far below the 0.01 step
    // that separates the cases at two decimals.
    EXPECT_NEAR(static_cast<double>(RoundDecimals(c.n, c.x)), static_cast<double>(c.expected), 1e-9)
        << "N=" << c.n << " x=" << static_cast<double>(c.x);
  }
  // Unchanged: invalid values, six decimals or more, integer parts beyond 64 bits.
  EXPECT_EQ(RoundDecimals(3, 1e21L), 1e21L);
  // Rounding 1.23456789 to six decimals would give 1.234568, so exact equality shows that six or
  // more decimals leave the value untouched.
  EXPECT_EQ(RoundDecimals(7, 1.23456789L), 1.23456789L);
  EXPECT_EQ(RoundDecimals(6, 1.23456789L), 1.23456789L);
  // 1e19 lies outside the signed 64-bit range of about ±9.22e18, so both signs come back exactly
  // as given.
  EXPECT_EQ(RoundDecimals(2, 1e19L), 1e19L);
  EXPECT_EQ(RoundDecimals(2, -1e19L), -1e19L);
  // NaN never compares equal to itself, so the result is checked by classification instead.
  EXPECT_TRUE(std::isnan(RoundDecimals(2, std::numeric_limits<Extended>::quiet_NaN())));
  EXPECT_TRUE(std::isinf(RoundDecimals(2, std::numeric_limits<Extended>::infinity())));
}

// The angle turns from the b axis towards the a axis and stays in [0, 2π): (0,1) gives 0, (1,0)
// gives π/2 and (-1,1) gives 7π/4. A component of 1e-7 or less counts as zero, so (1, 1e-7) gives
// exactly π/2 and (-1e-9, 5) gives 0 rather than a value just under 2π. (0,0) gives π/2.
TEST(Numbers, Richtungswinkel) {
  struct Case {
    Extended a, b, expected;
  };
  const Case cases[] = {
      {0, 1, 0},           {1, 0, cPiHalf},          {0, -1, cPi},     {-1, 0, 3 * cPiHalf},
      {-1, 1, 7 * cPi / 4}, {-1, -1, 5 * cPi / 4},   {1, 1, cPi / 4},  {1, -1, 3 * cPi / 4},
      {0, 0, cPiHalf},     {1, 1e-7L, cPiHalf},      {1e-7L, -1, cPi}, {-1e-9L, 5, 0},
  };
  for (const Case& c : cases) {
    const Extended t = Richtungswinkel(c.a, c.b);
    EXPECT_NEAR(static_cast<double>(t), static_cast<double>(c.expected), 1e-12)
        << static_cast<double>(c.a) << "," << static_cast<double>(c.b);
    // Each result must also fall in [0, c2Pi), whatever the signs of the inputs.
    EXPECT_GE(t, 0);
    EXPECT_LT(t, c2Pi);
  }
}

TEST(Numbers, AngleNormalize) {
  // An angle just under a full turn wraps below zero: 2π − 1e-7 gives −1e-7. The loop further down
  // therefore bounds the results from −cEpsilon to 2π − cEpsilon.
  EXPECT_NEAR(static_cast<double>(AngleNormalize(-cPiHalf)), static_cast<double>(3 * cPiHalf), 1e-15);
  EXPECT_NEAR(static_cast<double>(AngleNormalize(c2Pi - 1e-7L)), -1e-7, 1e-15);
  EXPECT_NEAR(static_cast<double>(AngleNormalize(5 * c2Pi + 1)), 1.0, 1e-12);
  EXPECT_NEAR(static_cast<double>(AngleNormalize(-5 * c2Pi - 1)), static_cast<double>(c2Pi - 1), 1e-12);
  EXPECT_EQ(AngleNormalize(0), 0);

  // AngleNormalizePi maps into (−π, π]: −π becomes π, π stays π, and 3π/2 becomes −π/2.
  EXPECT_NEAR(static_cast<double>(AngleNormalizePi(-cPi)), static_cast<double>(cPi), 1e-15);
  EXPECT_NEAR(static_cast<double>(AngleNormalizePi(3 * cPiHalf)), static_cast<double>(-cPiHalf), 1e-15);
  EXPECT_NEAR(static_cast<double>(AngleNormalizePi(cPi)), static_cast<double>(cPi), 1e-15);

  // Invalid values come back unchanged; huge valid ones finish in reasonable time and land
  // in the range.
  EXPECT_EQ(AngleNormalize(cUndefined), cUndefined);
  // Invalidity is recognised on either sign of cUndefined.
  EXPECT_EQ(AngleNormalizePi(-cUndefined), -cUndefined);
  EXPECT_TRUE(std::isnan(AngleNormalize(std::numeric_limits<Extended>::quiet_NaN())));
  // 1e19 is about 1.6e18 full turns, and these values still count as valid because the bound sits
  // above 1e20.
  for (Extended big : {1e19L, -1e19L, 9e19L}) {
    const Extended t = AngleNormalize(big);
    EXPECT_GE(t, -cEpsilon);
    EXPECT_LE(t, c2Pi - cEpsilon);
    const Extended p = AngleNormalizePi(big);
    EXPECT_GE(p, -cPi + cEpsilon);
    EXPECT_LE(p, cPi + cEpsilon);
  }
}

// a is moved by whole turns so that it lies next to b. With b = 2, the input 2π + 1 becomes 1, and
// 0.1 next to 2π − 0.2 becomes 2π + 0.1. Pairs that are already close, such as 1 and 2 or −0.1 and
// 0.2, are left as they are.
TEST(Numbers, AngleSameSide) {
  // Across north: a just west of north is moved below 0 when b is just east of it.
  EXPECT_NEAR(static_cast<double>(AngleSameSide(c2Pi - 0.1L, 0.2L)), -0.1, 1e-12);
  EXPECT_NEAR(static_cast<double>(AngleSameSide(0.1L, c2Pi - 0.2L)), static_cast<double>(c2Pi + 0.1L), 1e-12);
  EXPECT_NEAR(static_cast<double>(AngleSameSide(-0.1L, 0.2L)), -0.1, 1e-12);
  EXPECT_NEAR(static_cast<double>(AngleSameSide(1.0L, 2.0L)), 1.0, 1e-12);
  EXPECT_NEAR(static_cast<double>(AngleSameSide(c2Pi + 1.0L, 2.0L)), 1.0, 1e-12);
}

TEST(Numbers, ValidityTests) {
  const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
  const Extended inf = std::numeric_limits<Extended>::infinity();
  EXPECT_TRUE(IsInvalidFloat(nan));
  EXPECT_TRUE(IsInvalidFloat(inf));
  EXPECT_TRUE(IsInvalidFloat(-inf));
  EXPECT_TRUE(IsInvalidFloat(cUndefined));
  // The bound lies between magnitudes 1e20 and 1.0001e20: a value just past −1e20 is invalid,
  // while 1e20 itself is valid.
  EXPECT_TRUE(IsInvalidFloat(-1.0001e20L));
  EXPECT_FALSE(IsInvalidFloat(1e20L));
  EXPECT_FALSE(IsInvalidFloat(0));

  // Near zero means a magnitude strictly below 1e-6, so 9.9e-7 counts and 1e-6 does not. The
  // double variant behaves the same for negative values.
  EXPECT_TRUE(IsNearZero(9.9e-7L));
  EXPECT_FALSE(IsNearZero(1e-6L));
  EXPECT_TRUE(IsNearZeroDouble(-9.9e-7));
  EXPECT_FALSE(IsNearZeroDouble(-2e-6));
  EXPECT_TRUE(IsInvalidOrZero(0));
  EXPECT_TRUE(IsInvalidOrZero(nan));
  EXPECT_FALSE(IsInvalidOrZero(1));
  EXPECT_EQ(ValidOrZero(cUndefined), 0);
  EXPECT_EQ(ValidOrZero(-3.5L), -3.5L);

  // 400 gon is a full turn and 100 gon a right angle. An infinite input gives cUndefined rather
  // than infinity.
  EXPECT_NEAR(static_cast<double>(GonToRadian(100)), static_cast<double>(cPiHalf), 1e-15);
  EXPECT_NEAR(static_cast<double>(GonToRadian(400)), static_cast<double>(c2Pi), 1e-15);
  EXPECT_EQ(GonToRadian(inf), cUndefined);
}

TEST(ProgrammFormat, SettingsAreFixed) {
  const TFormatSettings& fs = ProgrammFormatSettings();
  // Separators, date formats and the two-digit-year window are fixed whatever the locale, while
  // fields not set here, such as LongTimeFormat and LongMonthNames, equal those of SystemDefault.
  EXPECT_EQ(fs.DecimalSeparator, u'.');
  EXPECT_EQ(fs.ThousandSeparator, u' ');
  EXPECT_EQ(fs.DateSeparator, u'.');
  EXPECT_EQ(fs.ShortDateFormat, u"dd.mm.yyyy");
  EXPECT_EQ(fs.LongDateFormat, u"d. mmmm yyyy");
  EXPECT_EQ(fs.TwoDigitYearCenturyWindow, 49);
  // The process-wide settings carry them too; the rest stays as the system gives it.
  EXPECT_EQ(FormatSettings().DecimalSeparator, u'.');
  EXPECT_EQ(FormatSettings().ShortDateFormat, u"dd.mm.yyyy");
  EXPECT_EQ(fs.LongTimeFormat, TFormatSettings::SystemDefault().LongTimeFormat);
  EXPECT_EQ(fs.LongMonthNames, TFormatSettings::SystemDefault().LongMonthNames);
}

TEST(TextFunctions, AnsiToFloat) {
  struct Case {
    RawBytes s;
    Extended plain, comma, orUndefined;
  };
  // AnsiToFloat accepts only a point as decimal separator and gives 0 on anything else. The Comma
  // variant also takes a comma, and OrUndefined gives cUndefined instead of 0 but rejects "12,5".
  // Surrounding blanks and an exponent are allowed, "1,234,5" is rejected by all three, and the
  // whole byte length counts, so an embedded zero byte makes "1\0 2" invalid.
  const Case cases[] = {
      {"12.5", 12.5L, 12.5L, 12.5L},
      {"12,5", 0, 12.5L, cUndefined},
      {"1,234,5", 0, 0, cUndefined},
      {"", 0, 0, cUndefined},
      {"abc", 0, 0, cUndefined},
      {" -3.25e2 ", -325, -325, -325},
      {RawBytes("1\0" "2", 3), 0, 0, cUndefined},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(AnsiToFloat(c.s), c.plain);
    EXPECT_EQ(AnsiToFloatComma(c.s), c.comma);
    EXPECT_EQ(AnsiToFloatOrUndefined(c.s), c.orUndefined);
  }
}

TEST(TextFunctions, TrimPadAndZeros) {
  // The mode chooses the side: 0 strips the leading run and 1 the trailing one, 2 strips both
  // ends, 3 removes every occurrence ("01020" becomes "12"), and the unknown mode 7 returns the
  // text unchanged.
  EXPECT_EQ(CharTrim("00120", '0', 0), "120");
  EXPECT_EQ(CharTrim("00120", '0', 1), "0012");
  EXPECT_EQ(CharTrim("00120", '0', 2), "12");
  EXPECT_EQ(CharTrim("01020", '0', 3), "12");
  EXPECT_EQ(CharTrim("000", '0', 2), "");
  EXPECT_EQ(CharTrim("x0", '0', 7), "x0");

  // A target length at or below the current length, or a negative one, returns the text unchanged.
  EXPECT_EQ(StringPadLeft(u'0', 5, u"42"), u"00042");
  EXPECT_EQ(StringPadLeft(u'0', 2, u"1234"), u"1234");
  EXPECT_EQ(StringPadLeft(u' ', -1, u"a"), u"a");
  EXPECT_EQ(AnsiPadLeft(' ', 4, "ab"), "  ab");
  EXPECT_EQ(AnsiPadLeft(' ', 1, "ab"), "ab");

  // Leading zeros are stripped together with any blanks among them, so " 012" gives "12" and "0 0
  // 7 0" gives "7 0". With the flag true, a run made only of zeros leaves a single "0".
  EXPECT_EQ(LeadingZerosStrip("000", true), "0");
  EXPECT_EQ(LeadingZerosStrip("000", false), "");
  EXPECT_EQ(LeadingZerosStrip(" 012", true), "12");
  EXPECT_EQ(LeadingZerosStrip("0 0 7 0", false), "7 0");
  EXPECT_EQ(LeadingZerosStrip("   ", true), "");  // no "0" among the run
  EXPECT_EQ(LeadingZerosStrip("", true), "");

  // Surrounding whitespace, tabs included, is allowed, but inner blanks, a sign and an all-blank
  // string are not.
  EXPECT_TRUE(IsDigitsOnly(" 0123\t"));
  EXPECT_FALSE(IsDigitsOnly("12a"));
  EXPECT_FALSE(IsDigitsOnly("1 2"));
  EXPECT_FALSE(IsDigitsOnly("  "));
  EXPECT_FALSE(IsDigitsOnly("-1"));
}

TEST(TextFunctions, TokenNext) {
  // Each call removes one token from the front of source, up to a delimiter that lies outside the
  // quote pairs, and keeps the quote characters in the token. The quote argument lists open and
  // close characters in pairs, so "\"\"''" means a double-quote pair and an apostrophe pair. On
  // empty source these arguments return false and clear the token.
  RawBytes source = "a \"b c\" d";
  RawBytes token;
  ASSERT_TRUE(TokenNext(source, token, " ", true, true, "\"\"''"));
  EXPECT_EQ(token, "a");
  ASSERT_TRUE(TokenNext(source, token, " ", true, true, "\"\"''"));
  EXPECT_EQ(token, "\"b c\"");
  ASSERT_TRUE(TokenNext(source, token, " ", true, true, "\"\"''"));
  EXPECT_EQ(token, "d");
  EXPECT_EQ(source, "");
  EXPECT_FALSE(TokenNext(source, token, " ", true, true, "\"\"''"));
  EXPECT_EQ(token, "");

  token = "kept";
  // With false as the fifth argument and no quote pairs, a failed call leaves the previous token
  // in place.
  EXPECT_FALSE(TokenNext(source, token, " ", true, false, ""));
  EXPECT_EQ(token, "kept");

  // Nesting: with brackets as a pair, an apostrophe inside opens a quote of its own only
  // when nesting is allowed.
  source = "(a'b),c'),d";
  // With the fourth argument true the apostrophe inside the brackets is plain text, and the token
  // ends at the first comma after ')'. With it false the apostrophe opens a quote up to c', so the
  // token takes in ",c')" and only "d" remains.
  ASSERT_TRUE(TokenNext(source, token, ",", true, true, "()''"));
  EXPECT_EQ(token, "(a'b)");
  source = "(a'b),c'),d";
  ASSERT_TRUE(TokenNext(source, token, ",", false, true, "()''"));
  EXPECT_EQ(token, "(a'b),c')");
  EXPECT_EQ(source, "d");

  // Empty tokens between delimiters, blanks trimmed, an unclosed quote runs to the end.
  source = " x ;;\"y;z";
  ASSERT_TRUE(TokenNext(source, token, ";", true, true, "\"\""));
  EXPECT_EQ(token, "x");
  ASSERT_TRUE(TokenNext(source, token, ";", true, true, "\"\""));
  EXPECT_EQ(token, "");
  ASSERT_TRUE(TokenNext(source, token, ";", true, true, "\"\""));
  EXPECT_EQ(token, "\"y;z");
  EXPECT_EQ(source, "");
}

// The first quoted section is found and its inner text returned without the quotes; with remove
// true, the quotes and the inner text are cut from source. Bracket pairs nest, so "f(a(b)c)d"
// gives "a(b)c". An unclosed quote runs to the end unless strict is set. Pairs are tried in the
// order given rather than by position, so '"' beats an earlier '['. With firstCharIsQuote, the
// first byte opens and closes the section, and a missing closing byte counts as not found.
TEST(TextFunctions, QuotedExtract) {
  struct Case {
    RawBytes source;
    RawBytes pairs;
    bool firstCharIsQuote;
    bool strict;
    bool found;
    RawBytes result;
    RawBytes afterRemove;
  };
  const Case cases[] = {
      {"say \"hi\" now", "\"\"''", false, false, true, "hi", "say  now"},
      {"it's 'x'", "\"\"", false, false, false, "", "it's 'x'"},
      {"it's 'x'", "\"\"''", false, false, true, "s ", "itx'"},
      {"f(a(b)c)d", "()", false, false, true, "a(b)c", "fd"},
      {"f(a(b", "()", false, false, true, "a(b", "f"},      // open to the end
      {"f(a(b", "()", false, true, false, "", "f(a(b"},     // strict: not found
      {"\"open", "\"\"", false, false, true, "open", ""},
      {"\"open", "\"\"", false, true, false, "", "\"open"},
      {"|a|b", "", true, false, true, "a", "b"},            // first byte is the quote
      {"|ab", "", true, false, false, "", "|ab"},           // which makes it strict
      {"[x] \"y\"", "\"\"[]", false, false, true, "y", "[x] "},  // pairs in order
      {"", "\"\"", true, false, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " / " + c.pairs);
    RawBytes source = c.source;
    RawBytes result = "junk";
    // When nothing is found the result is emptied, replacing "junk", and source is left alone.
    EXPECT_EQ(QuotedExtract(source, c.pairs, false, result, c.firstCharIsQuote, c.strict), c.found);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(QuotedExtract(source, c.pairs, true, result, c.firstCharIsQuote, c.strict), c.found);
    EXPECT_EQ(source, c.afterRemove);

    source = c.source;
    // The OrKeep variant hands back the whole source when no quoted section exists.
    QuotedExtractOrKeep(source, c.pairs, false, result, c.firstCharIsQuote, c.strict);
    EXPECT_EQ(result, c.found ? c.result : c.source);
  }
}

TEST(TextFunctions, LineFieldsSplit) {
  RawBytes line = "\"a,b\", c ,'d',e";
  std::vector<RawBytes> fields = {"stale", "stale", "stale", "stale", "stale", "stale"};
  // At most the requested number of fields is taken, the unread rest stays in line ("e"), and
  // fields is resized to that count. With the fourth argument true, quotes are removed and blanks
  // trimmed, so " c " becomes "c".
  EXPECT_EQ(LineFieldsSplit(line, ",", "\"\"''", true, 3, fields), 3);
  EXPECT_EQ(fields, (std::vector<RawBytes>{"a,b", "c", "d"}));
  EXPECT_EQ(line, "e");

  line = "\"a,b\",c";
  // Here quotes are kept, 2 fields are found and returned, and the two missing fields are filled
  // with "".
  EXPECT_EQ(LineFieldsSplit(line, ",", "\"\"", false, 4, fields), 2);
  EXPECT_EQ(fields, (std::vector<RawBytes>{"\"a,b\"", "c", "", ""}));

  line = "";
  EXPECT_EQ(LineFieldsSplit(line, ",", "\"\"", true, 2, fields), 0);
  EXPECT_EQ(fields, (std::vector<RawBytes>{"", ""}));
  // A negative count finds nothing and leaves fields empty.
  EXPECT_EQ(LineFieldsSplit(line, ",", "\"\"", true, -1, fields), 0);
  EXPECT_TRUE(fields.empty());
}

TEST(TextFunctions, NameValueSplit) {
  struct Case {
    RawBytes source;
    bool upper;
    RawBytes name;
    RawBytes rest;
  };
  // The name is the text before the first separator, upper-cased on request, including single-byte
  // letters beyond ASCII. The value that stays in source loses its leading blanks and its quotes,
  // and text after a closing quote is dropped ("tail"). A trailing blank outside quotes stays ("12
  // "). Without a separator the name is empty and source is unchanged.
  const Case cases[] = {
      {"Verzeichnis= \"C:\\a b\" tail", true, "VERZEICHNIS", "C:\\a b"},
      {"k='v", false, "k", "v"},  // no closing quote: kept whole
      {"k=\t 12 ", false, "k", "12 "},
      {"novalue", true, "", "novalue"},
      {"a=b=c", false, "a", "b=c"},
      {"stra\xdf" "e=x", true, "STRA\xdf" "E", "x"},  // ß has no upper case
      {"\xe4=x", true, "\xc4", "x"},
  };
  for (const Case& c : cases) {
    RawBytes source = c.source;
    RawBytes name = "junk";
    NameValueSplit(source, name, '=', c.upper);
    EXPECT_EQ(name, c.name) << c.source;
    EXPECT_EQ(source, c.rest) << c.source;
  }
}

}  // namespace
