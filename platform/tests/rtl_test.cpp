/*
 * Checks the runtime library's number, date, text and file-name helpers against fixed expected
 * results. Most tests run a table of inputs and expected outputs through one function and stream
 * the input on failure, so the failing row is named. Two format settings run through the file: an
 * invariant set with a point as decimal separator and a blank as thousand separator, and a
 * system-default set with comma and point. Date values are serial day numbers counted from
 * 30.12.1899, with the time of day as the fraction, so every date and time test relies on that
 * scale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/rtl.h"
#include "platform/streams.h"

namespace {

// Built once at static initialisation. The expected texts below depend on its separators: '.' for
// decimals, ' ' for thousands and '.' between date parts.
const TFormatSettings kInv = TFormatSettings::Invariant();
// The expected texts that use it ("1234,5", "1.234,50") show a comma as decimal separator and a
// point as thousand separator.
const TFormatSettings kGerman = TFormatSettings::SystemDefault();

// Converts to UTF-8 so gtest failure output is readable and results can be compared with byte
// literals.
std::string Str(const UString& s) { return UStringToUtf8(s); }

// Adds the whole-day serial of the date to the time fraction; for example, 14:07:09.045 adds a
// little under 0.59 to the day number of 5.3.2024.
TDateTime Stamp(int y, int mo, int d, int h, int mi, int s, int ms) {
  return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

}  // namespace

// Round sends exact halves to the even neighbour (2.5 to 2, 3.5 to 4, -2.5 to -2), while Trunc
// only drops the fraction (-2.51 to -2). The 1e15 + 0.5 row shows the half is still seen at that
// size and goes to the even 1e15.
TEST(Rounding, RoundIsHalfToEvenTruncTowardZero) {
  const struct {
    Extended x;
    std::int64_t round, trunc;
  } cases[] = {{0.5, 0, 0},   {1.5, 2, 1},   {2.5, 2, 2},     {3.5, 4, 3},     {-0.5, 0, 0},
               {-1.5, -2, -1}, {-2.5, -2, -2}, {2.4999, 2, 2}, {-2.51, -3, -2}, {1e15 + 0.5, 1000000000000000, 1000000000000000}};
  for (const auto& c : cases) {
    EXPECT_EQ(Round(c.x), c.round) << static_cast<double>(c.x);
    EXPECT_EQ(Trunc(c.x), c.trunc) << static_cast<double>(c.x);
  }
  // Frac keeps the sign of its argument, and Int cuts toward zero, so -2.75 gives -2, not -3.
  EXPECT_DOUBLE_EQ(static_cast<double>(Frac(-2.25L)), -0.25);
  EXPECT_DOUBLE_EQ(static_cast<double>(Int(-2.75L)), -2.0);
}

// MulDiv rounds a*b/c with halves away from zero: 5*3/2 = 7.5 gives 8, and -7/2 = -3.5 gives -4.
// 100000*100000 overflows 32 bits, yet the row expects 100000, so the product must be held wider.
// A zero divisor, or a result such as 2^30*4/2 = 2^31 that does not fit, gives -1.
TEST(Rounding, MulDivRoundsHalvesAwayAndFailsWithMinusOne) {
  const struct {
    int a, b, c, want;
  } cases[] = {{5, 3, 2, 8},      {-5, 3, 2, -8},   {5, -3, 2, -8},     {-5, -3, -2, -8}, {7, 1, 3, 2},
               {8, 1, 3, 3},      {1, 1, 0, -1},    {100000, 100000, 100000, 100000},
               {1 << 30, 4, 2, -1},  // result beyond 32 bits
               {-7, 1, 2, -4}};
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Integers, ConversionAndParsing) {
  // The int64 minimum has no positive counterpart, so it cannot be printed by negating it first.
  // IntToHex pads to the given width but never cuts digits off.
  EXPECT_EQ(IntToStr(-9223372036854775807LL - 1), u"-9223372036854775808");
  EXPECT_EQ(UIntToStr(18446744073709551615ULL), u"18446744073709551615");
  EXPECT_EQ(IntToHex(255, 4), u"00FF");
  EXPECT_EQ(IntToHex(0xABCDEF, 2), u"ABCDEF");

  // Blanks around the number, a sign, and '$' or '0x' hex prefixes are accepted. Hex reads as a
  // 32-bit pattern, so "$FFFFFFFF" gives -1, while decimal 2147483648 and nine hex digits are
  // refused.
  const struct {
    const char16_t* text;
    bool ok;
    int value;
  } cases[] = {{u" 12 ", true, 12},          {u"+5", true, 5},           {u"-0", true, 0},
               {u"$FF", true, 255},          {u"0x10", true, 16},        {u"-$10", true, -16},
               {u"$FFFFFFFF", true, -1},     {u"2147483647", true, 2147483647},
               {u"-2147483648", true, -2147483647 - 1},
               {u"2147483648", false, 0},    {u"$100000000", false, 0},  {u"12a", false, 0},
               {u"", false, 0},              {u"-", false, 0},           {u"$", false, 0},
               {u"1 2", false, 0},           {u"1.0", false, 0}};
  for (const auto& c : cases) {
    // The preset 777 is not checked on failure, so the table asserts nothing about what a failed
    // parse leaves in v.
    int v = 777;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << Str(c.text);
    if (c.ok) {
      EXPECT_EQ(v, c.value) << Str(c.text);
    }
  }
  std::int64_t big;
  // Both ends of the int64 range: the minimum parses, and one past the maximum fails.
  EXPECT_TRUE(TryStrToInt64(u"-9223372036854775808", big));
  EXPECT_EQ(big, std::numeric_limits<std::int64_t>::min());
  EXPECT_FALSE(TryStrToInt64(u"9223372036854775808", big));
  EXPECT_EQ(StrToIntDef(u"x", -3), -3);
  EXPECT_EQ(StrToInt64Def(u"12345678901", 0), 12345678901LL);
  // The message quotes the input in single quotes and keeps non-ASCII letters intact.
  try {
    StrToInt(u"zwölf");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), U8("'zwölf' is not a valid integer value"));
  }
}

// FloatToStr rounds to 15 significant digits, so 0.1 + 0.2 prints as 0.3. The exponent form starts
// at 1e15 and below 1e-4. 999999999999999.9 rounds up to 1e15 at 15 digits and therefore appears
// as "1E15". Negative zero loses its sign.
TEST(FloatText, FloatToStrUsesFifteenDigitsAndRuntimeExponentForm) {
  const struct {
    double v;
    const char16_t* want;
  } cases[] = {{0.0, u"0"},
               {-0.0, u"0"},
               {1.5, u"1.5"},
               {-1.5, u"-1.5"},
               {0.1 + 0.2, u"0.3"},
               {1.0 / 3, u"0.333333333333333"},
               {2.0 / 3, u"0.666666666666667"},
               {100, u"100"},
               {1e14, u"100000000000000"},
               {1e15, u"1E15"},
               {1e20, u"1E20"},
               {123456789012345678.0, u"1.23456789012346E17"},
               {0.0001, u"0.0001"},
               {0.00001, u"1E-5"},
               {-1.5e-7, u"-1.5E-7"},
               {999999999999999.9, u"1E15"},
               {std::numeric_limits<double>::infinity(), u"INF"},
               {-std::numeric_limits<double>::infinity(), u"-INF"},
               {std::nan(""), u"NAN"}};
  for (const auto& c : cases) EXPECT_EQ(Str(FloatToStr(c.v, kInv)), Str(c.want)) << c.v;
  EXPECT_EQ(FloatToStr(1234.5, kGerman), u"1234,5");
}

TEST(FloatText, FloatToStrFFormats) {
  const struct {
    double v;
    TFloatFormat f;
    int precision, digits;
    const char* want;
  } cases[] = {
      {1234.5678, TFloatFormat::ffFixed, 15, 2, "1234.57"},
      {1234.5678, TFloatFormat::ffNumber, 15, 2, "1 234.57"},
      {1234567.5, TFloatFormat::ffNumber, 15, 0, "1 234 568"},
      {-999.996, TFloatFormat::ffNumber, 15, 2, "-1 000.00"},
      {-0.001, TFloatFormat::ffFixed, 15, 2, "0.00"},
      {0.125, TFloatFormat::ffFixed, 15, 2, "0.13"},
      {2.5, TFloatFormat::ffFixed, 15, 0, "3"},
      {1e20, TFloatFormat::ffFixed, 15, 2, "1E20"},  // more integer digits than precision
      {1234.5678, TFloatFormat::ffExponent, 4, 2, "1.235E+03"},
      {-0.000123, TFloatFormat::ffExponent, 3, 3, "-1.23E-004"},
      {0.0, TFloatFormat::ffExponent, 3, 1, "0.00E+0"},
      {1234.5678, TFloatFormat::ffGeneral, 4, 0, "1235"},
      {123456, TFloatFormat::ffGeneral, 4, 0, "1.235E5"},
      {99999, TFloatFormat::ffGeneral, 4, 0, "1E5"},
      {1234.5, TFloatFormat::ffCurrency, 15, 2, "1 234.50 \xE2\x82\xAC"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Str(FloatToStrF(c.v, c.f, c.precision, c.digits, kInv)), c.want) << c.v;
  // With the system-default settings the sign leads, points group the thousands and the comma
  // separates the decimals.
  EXPECT_EQ(Str(FloatToStrF(-1234.5, TFloatFormat::ffCurrency, 15, 2, kGerman)), "-1.234,50 \xE2\x82\xAC");
}

// In a picture, '0' forces a digit and '#' adds one only if needed. A ',' anywhere switches
// grouping on, and E+/E- set the exponent style. ';' separates the sections for positive, negative
// and zero. 0.285 is stored just below its decimal value, yet the row expects 0.29, so the
// rounding must treat it as an exact half. Texts in either kind of quote are copied literally, and
// an 'E+' inside quotes is not an exponent.
TEST(FloatText, FormatFloatPictures) {
  const struct {
    const char* picture;
    double v;
    const char* want;
  } cases[] = {
      // the writers' plain number pictures
      {"0.#########", 0.1 + 0.2, "0.3"},
      {"0.#########", 1.0 / 3, "0.333333333"},
      {"0.#########", -12.5, "-12.5"},
      {"0.#########", 1e20, "100000000000000000000"},
      {"0.###", 1.0005, "1.001"},
      {"0.###", -0.0001, "0"},
      {"0.##", 0.285, "0.29"},
      {"0.##", 12, "12"},
      {"0.##", 1e-20, "0"},
      // halves go away from zero
      {"0", 0.5, "1"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0.00", 2.5, "2.50"},
      // placeholders
      {"000", 7, "007"},
      {"#", 12345, "12345"},
      {"#.00", 0.5, ".50"},
      {"00.0#", 3.14159, "03.14"},
      {"#,##0.00", 1234567.891, "1 234 567.89"},
      {"#,##0", 999.5, "1 000"},
      {"#,##0", -12, "-12"},
      {"0.00", 1e15, "1000000000000000.00"},
      // exponent
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.###E-0", 0.00012, "1.2E-4"},
      {"0.0E+0", 0, "0.0E+0"},
      {"00.0e+000", -123456, "-12.3e+004"},
      // sections and literal text
      {"0.0;(0.0);'zero'", 1.25, "1.3"},
      {"0.0;(0.0);'zero'", -1.25, "(1.3)"},
      {"0.0;(0.0);'zero'", 0, "zero"},
      {"0.0;(0.0);'zero'", 0.01, "zero"},
      {"0.0;;'nix'", -2, "-2.0"},
      {"'x = '0.0\" m\"", 3, "x = 3.0 m"},
      {"0.0 'E+'", 2, "2.0 E+"},
      // no picture: general form
      {"", 1.5e-7, "1.5E-7"},
  };
  // The pictures are written as UTF-8 literals and converted with U8 before use.
  for (const auto& c : cases) EXPECT_EQ(Str(FormatFloat(U8(c.picture), c.v, kInv)), c.want) << c.picture << " " << c.v;
  // The picture's ',' and '.' are placeholders; the printed separators come from the settings
  // passed in.
  EXPECT_EQ(Str(FormatFloat(u"#,##0.00", 1234.5, kGerman)), "1.234,50");
}

// Blanks around the number, a leading '+' and a missing integer or fraction part are accepted.
// Underflow (1e-400) reads as 0, while overflow (1e400), a lone exponent, hex, "nan", inner blanks
// and a comma under invariant settings all fail.
TEST(FloatText, TryStrToFloat) {
  const struct {
    const char16_t* text;
    bool ok;
    double value;
  } cases[] = {{u"1.5", true, 1.5},      {u" -2.5e3 ", true, -2500}, {u"+.5", true, 0.5},  {u"5.", true, 5},
               {u"1E-2", true, 0.01},    {u"1e-400", true, 0},       {u"1,5", false, 0},   {u"1e", false, 0},
               {u"e5", false, 0},        {u"", false, 0},            {u".", false, 0},     {u"1e400", false, 0},
               {u"1 000", false, 0},     {u"0x10", false, 0},        {u"nan", false, 0},   {u"1.5x", false, 0}};
  for (const auto& c : cases) {
    double v = -1;
    EXPECT_EQ(TryStrToFloat(c.text, v, kInv), c.ok) << Str(c.text);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << Str(c.text);
    }
  }
  Extended e = 0;
  // The Extended overload takes the decimal separator from the settings it is given.
  EXPECT_TRUE(TryStrToFloat(u"1,25", e, kGerman));
  EXPECT_EQ(e, 1.25L);
  EXPECT_EQ(StrToFloatDef(u"kaputt", 7, kInv), 7);
  EXPECT_THROW(StrToFloat(u"kaputt", kInv), EConvertError);
  // every FloatToStr text reads back
  for (const double v : {0.1, 1.0 / 3, -123.456e-12, 9.87654321e200}) {
    double back;
    ASSERT_TRUE(TryStrToFloat(FloatToStr(v, kInv), back, kInv));
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14);
  }
}

// A precision on %d pads the digits only, with the sign outside: -7 gives "-007". %u shows -1 as
// its 32-bit unsigned value. After the explicit "%1:s", the plain %s goes on from index 2 minus…
// rather, from the index that follows, which wraps the row to "b a b" as its expected text shows.
// '*' takes a width or precision from the next argument. A bool and an enum format as their
// integer values, and a char16_t formats as a character.
TEST(FormatText, Specifiers) {
  const struct {
    UString got;
    const char* want;
  } cases[] = {
      {Format(u"%d|%5d|%-5d|%.3d|%.3d", {42, 42, 42, 7, -7}, kInv), "42|   42|42   |007|-007"},
      {Format(u"%.5d%.3d", {12, 3}, kInv), "00012003"},
      {Format(u"%x %.4X %u", {255, 255, -1}, kInv), "FF 00FF 4294967295"},
      {Format(u"%s|%.2s|%5s|%-4s|", {u"abc", u"abc", u"ab", UString(u"x")}, kInv), "abc|ab|   ab|x   |"},
      {Format(u"%s %s", {RawBytes("\xC3\xA4"), RawBytes("\xE4\x80")}, kInv), "\xC3\xA4 \xC3\xA4\xE2\x82\xAC"},
      {Format(u"%.2f %.0f %f", {2.345, 2.5, 1.0}, kInv), "2.35 3 1.00"},
      {Format(u"%n %1.0n %.1n", {1234567.891, 150.0, -0.04}, kInv), "1 234 567.89 150 0.0"},
      {Format(u"%e %.3e", {1.5, -12345.0}, kInv), "1.50000000000000E+000 -1.23E+004"},
      {Format(u"%g %g %.3g", {0.5, 1e20, 1234.5}, kInv), "0.5 1E20 1.23E3"},
      {Format(u"%m", {1234.5}, kGerman), "1.234,50 \xE2\x82\xAC"},
      {Format(u"%1:s %0:s %s", {u"a", u"b"}, kInv), "b a b"},
      {Format(u"%*d|%-*d|%.*f", {5, 42, 3, 1, 2, 3.14159}, kInv), "   42|1  |3.14"},
      {Format(u"100%% %s", {u"sicher"}, kInv), "100% sicher"},
      {Format(u"%p", {nullptr}, kInv), "0000000000000000"},
      {Format(u"%d %s %d", {true, u'x', TFloatFormat::ffNumber}, kInv), "1 x 3"},
      {Format(u"Seite %d von %d", {3, 10}, kInv), "Seite 3 von 10"},
  };
  // Each row is built when the table is initialised, so an exception in any Format call would
  // abort the whole test rather than fail only one row.
  for (const auto& c : cases) EXPECT_EQ(Str(c.got), c.want);
}

// This call uses the overload without settings. A type mismatch raises EConvertError with the
// offending specifier in its message.
TEST(FormatText, MismatchAndMissingArgumentsRaise) {
  try {
    Format(u"%d", {1.5});
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Format '%d' invalid or incompatible with argument");
  }
  // An unknown letter, a lone '%' or a width with no conversion letter raises, as do too few
  // arguments and an index past the end of the list.
  for (const char16_t* fmt : {u"%f", u"%e", u"%s", u"%k", u"%", u"%5"}) EXPECT_THROW(Format(fmt, {1}), EConvertError) << Str(fmt);
  EXPECT_THROW(Format(u"%d %d", {1}), EConvertError);
  EXPECT_THROW(Format(u"%2:d", {1, 2}), EConvertError);
  EXPECT_THROW(Format(u"%p", {u"x"}), EConvertError);
}

// 1900 was no leap year, so 1.3.1900 is serial 61. DayOfWeek counts Sunday as 1, so Saturday,
// 30.12.1899, gives 7. Year 1 lies 693593 days before serial zero.
TEST(Dates, EncodeDecodeAcrossTheRange) {
  const struct {
    int y, m, d;
    double serial;
    int dow;
  } cases[] = {{1899, 12, 30, 0, 7},     {1900, 1, 1, 2, 2},        {1900, 3, 1, 61, 5},
               {2000, 1, 1, 36526, 7},   {2000, 2, 29, 36585, 3},   {2024, 1, 1, 45292, 2},
               {1, 1, 1, -693593, 2},    {9999, 12, 31, 2958465, 6}, {1899, 12, 29, -1, 6}};
  for (const auto& c : cases) {
    TDateTime dt;
    ASSERT_TRUE(TryEncodeDate(c.y, c.m, c.d, dt)) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(dt, c.serial);
    int y, m, d;
    // the time of day counts away from 30.12.1899 on both sides
    DecodeDate(dt < 0 ? dt - 0.75 : dt + 0.75, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    EXPECT_EQ(DayOfWeek(dt), c.dow) << c.serial;
  }
  TDateTime dt;
  // The invalid dates are 29.2. in a century year not divisible by 400, a year outside 1..9999,
  // month 13, the 31st of a 30-day month, and day 0.
  for (const auto& bad : {std::array<int, 3>{1900, 2, 29}, {2023, 2, 29}, {2024, 13, 1}, {2024, 4, 31}, {0, 1, 1},
                          {10000, 1, 1}, {2024, 1, 0}})
    EXPECT_FALSE(TryEncodeDate(bad[0], bad[1], bad[2], dt)) << bad[0] << "-" << bad[1] << "-" << bad[2];
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
}

TEST(Dates, TimeOfDayAndNegativeValues) {
  int h, n, s, ms, y, m, d;
  DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
  // The four parts are packed into one number so a single comparison shows all of them.
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235959999);
  // -1.25: the day before 30.12.1899 at 06:00, the fraction counts forward
  DecodeDate(-1.25, y, m, d);
  // The fraction .25 of -1.25 counts forward from the start of the day, giving 06:00, not 18:00.
  DecodeTime(-1.25, h, n, s, ms);
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
  EXPECT_EQ(h, 6);
  // a value a hair below midnight is midnight of the next day, not 23:59:59.999 plus noise
  const TDateTime almost = EncodeDate(2024, 5, 1) - 1e-10;
  DecodeDate(almost, y, m, d);
  DecodeTime(almost, h, n, s, ms);
  // 1e-10 days is under a millisecond, so both date and time must land on the next midnight.
  EXPECT_EQ(y * 10000 + m * 100 + d, 20240501);
  EXPECT_EQ(h + n + s + ms, 0);
  TDateTime t;
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, t));
  EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0, t));
  EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
  const TDateTime now = Now();
  EXPECT_GT(now, EncodeDate(2020, 1, 1));
  // Date carries no time of day, so its value is already a whole number.
  EXPECT_EQ(Date(), std::trunc(Date()));
}

// 'n' is always the minute, and 'm' is the minute only right after an hour. "z" gives the
// milliseconds unpadded and "zzz" pads them to three digits. am/pm switches to a 12-hour clock
// where 0:30 shows as 12. '/' prints the date separator, a point here. 'c' leaves out the time
// when it is exactly midnight.
TEST(Dates, FormatDateTimePictures) {
  const TDateTime v = Stamp(2024, 3, 5, 14, 7, 9, 45);
  const struct {
    const char* picture;
    TDateTime value;
    const char* want;
  } cases[] = {
      {"dd.mm.yyyy hh:nn:ss", v, "05.03.2024 14:07:09"},
      {"d.m.yy h:n:s.zzz z", v, "5.3.24 14:7:9.045 45"},
      {"dddd, d. mmmm yyyy", v, "Dienstag, 5. M\xC3\xA4rz 2024"},
      {"ddd mmm", v, "Di Mrz"},
      {"hh:mm", v, "14:07"},          // m right after h is the minute
      {"mm/dd hh.mm", v, "03.05 14.07"},
      {"h:nn am/pm", v, "2:07 pm"},
      {"hh AM/PM", Stamp(2024, 3, 5, 0, 30, 0, 0), "12 AM"},
      {"h a/p", v, "2 p"},
      {"yyyy/mm/dd", v, "2024.03.05"},  // '/' is the date separator
      {"'Datum:' dd \"h\"", v, "Datum: 05 h"},
      {"c", v, "05.03.2024 14:07:09"},
      {"c", EncodeDate(2024, 3, 5), "05.03.2024"},
      {"ddddd tt", v, "05.03.2024 14:07:09"},
      {"hh:nn:ss", 0.5 - 1e-10, "12:00:00"},
      {"dd.mm.yyyy", -1.25, "29.12.1899"},
  };
  // Each picture is converted from UTF-8 before formatting and printed on failure.
  for (const auto& c : cases) EXPECT_EQ(Str(FormatDateTime(U8(c.picture), c.value, kInv)), c.want) << c.picture;
  EXPECT_EQ(DateToStr(v, kInv), u"05.03.2024");
  EXPECT_EQ(TimeToStr(v, kInv), u"14:07:09");
  // dddddd prints the long date format of the settings it is given.
  EXPECT_EQ(Str(FormatDateTime(u"dddddd", v, kGerman)), "Dienstag, 5. M\xC3\xA4rz 2024");
}

// Dates parse in day.month.year order with '.' between the parts. A missing year means the current
// one, and a four-digit year such as 0024 is kept as written. '/' and trailing text are refused.
TEST(Dates, ParseDatesAndTimes) {
  int cy, cm, cd;
  DecodeDate(Date(), cy, cm, cd);
  const struct {
    const char16_t* text;
    bool ok;
    int y, m, d;
  } cases[] = {{u"05.03.2024", true, 2024, 3, 5}, {u" 5.3.2024 ", true, 2024, 3, 5},
               {u"29.02.2024", true, 2024, 2, 29}, {u"29.02.2023", false, 0, 0, 0},
               {u"1.2.0024", true, 24, 2, 1},      {u"5.3.", true, cy, 3, 5},
               {u"5/3/2024", false, 0, 0, 0},      {u"05.03.2024x", false, 0, 0, 0},
               {u"", false, 0, 0, 0},              {u"5", false, 0, 0, 0}};
  for (const auto& c : cases) {
    TDateTime dt = 0;
    EXPECT_EQ(TryStrToDate(c.text, dt, kInv), c.ok) << Str(c.text);
    if (!c.ok) continue;
    int y, m, d;
    DecodeDate(dt, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << Str(c.text);
  }
  // two-digit years fall into the 100 years that end 50 years after the current year
  TDateTime dt;
  int y, m, d;
  // With cy = 2024, "73" stays inside the window and gives 2073, while "75" lies beyond 2074 and
  // gives 1975.
  ASSERT_TRUE(TryStrToDate(u"1.2." + IntToStr((cy + 49) % 100), dt, kInv));
  DecodeDate(dt, y, m, d);
  EXPECT_EQ(y, cy + 49);
  ASSERT_TRUE(TryStrToDate(u"1.2." + IntToStr((cy + 51) % 100), dt, kInv));
  DecodeDate(dt, y, m, d);
  EXPECT_EQ(y, cy + 51 - 100);

  // Date and time are separated by blanks, and 'T' is refused. The row for 06:00 on 29.12.1899
  // gives -1.25, the negative encoding traced above.
  const struct {
    const char16_t* text;
    bool ok;
    TDateTime value;
  } dateTimes[] = {{u"05.03.2024 14:07", true, Stamp(2024, 3, 5, 14, 7, 0, 0)},
                   {u" 05.03.2024  1:02:03 ", true, Stamp(2024, 3, 5, 1, 2, 3, 0)},
                   {u"05.03.2024", true, EncodeDate(2024, 3, 5)},
                   {u"14:07", true, EncodeTime(14, 7, 0, 0)},
                   {u"29.12.1899 06:00", true, -1.25},
                   {u"05.03.2024 25:00", false, 0},
                   {u"05.03.2024T14:07", false, 0}};
  for (const auto& c : dateTimes) {
    TDateTime v = 0;
    EXPECT_EQ(TryStrToDateTime(c.text, v, kInv), c.ok) << Str(c.text);
    if (c.ok) {
      // A tolerance is used because the time is a binary fraction of a day.
      EXPECT_NEAR(v, c.value, 1e-9) << Str(c.text);
    }
  }
  // This agrees with the serial for 1.1.2000 in the encoding table.
  EXPECT_EQ(StrToDate(u"1.1.2000", kInv), 36526);
  try {
    StrToDateTime(u"gestern", kInv);
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'gestern' is not a valid date and time");
  }
  EXPECT_THROW(StrToTime(u"x", kInv), EConvertError);
  EXPECT_EQ(DateTimeToStr(Stamp(2024, 3, 5, 0, 0, 1, 0), kInv), u"05.03.2024 00:00:01");

  // Hours alone are refused, while a seconds fraction such as .5 gives 500 ms. With am/pm, 12 am
  // is 0 hours, 12 pm is 12, and 13 pm is invalid.
  const struct {
    const char16_t* text;
    bool ok;
    int h, n, s, ms;
  } times[] = {{u"14:07:09", true, 14, 7, 9, 0}, {u"14:07", true, 14, 7, 0, 0}, {u"1:2:3.5", true, 1, 2, 3, 500},
               {u"2:07 PM", true, 14, 7, 0, 0},  {u"12:00 am", true, 0, 0, 0, 0}, {u"12 pm", true, 12, 0, 0, 0},
               {u"25:00", false, 0, 0, 0, 0},                {u"14", false, 0, 0, 0, 0},                 {u"13:00 pm", false, 0, 0, 0, 0},
               {u"10:61", false, 0, 0, 0, 0},                {u"a:b", false, 0, 0, 0, 0}};
  for (const auto& c : times) {
    TDateTime t = 0;
    EXPECT_EQ(TryStrToTime(c.text, t, kInv), c.ok) << Str(c.text);
    if (!c.ok) continue;
    int h, n, s, ms;
    DecodeTime(t, h, n, s, ms);
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, c.h * 10000000 + c.n * 100000 + c.s * 1000 + c.ms)
        << Str(c.text);
  }
}

TEST(Text, CaseMappingAndComparison) {
  // UpperCase and LowerCase change ASCII letters only. The Ansi variants map all the alphabets
  // shown, but ß stays ß, and the final ς becomes Σ.
  EXPECT_EQ(UpperCase(U8("äbc")), U8("äBC"));
  EXPECT_EQ(LowerCase(U8("ÄBC")), U8("Äbc"));
  EXPECT_EQ(AnsiUpperCase(U8("äöü ß straße ÿ ł αβγς жук ё")), U8("ÄÖÜ ß STRAßE Ÿ Ł ΑΒΓΣ ЖУК Ё"));
  EXPECT_EQ(AnsiLowerCase(U8("ÄÖÜ STRAßE Ÿ Ł ΑΒΓ ЖУК Ё")), U8("äöü straße ÿ ł αβγ жук ё"));
  // CompareText and SameText ignore case for ASCII letters only, so ä and Ä differ. CompareStr
  // compares code units, so 'B' (66) sorts before 'a' (97).
  EXPECT_LT(CompareText(u"a", u"B"), 0);
  EXPECT_EQ(CompareText(u"abc", u"ABC"), 0);
  EXPECT_GT(CompareText(u"abcd", u"ABC"), 0);
  EXPECT_TRUE(SameText(u"Flur", u"fLUR"));
  EXPECT_FALSE(SameText(U8("ä"), U8("Ä")));
  EXPECT_TRUE(AnsiSameText(U8("Äpfel"), U8("äPFEL")));
  EXPECT_LT(AnsiCompareText(u"a", u"B"), 0);
  EXPECT_LT(CompareStr(u"B", u"a"), 0);
  // dictionary order: case decides only between otherwise equal texts, lower case first
  EXPECT_LT(AnsiCompareStr(u"a", u"B"), 0);
  EXPECT_LT(AnsiCompareStr(u"a", u"A"), 0);
  EXPECT_LT(AnsiCompareStr(u"Ab", u"aC"), 0);
  EXPECT_EQ(AnsiCompareStr(u"x", u"x"), 0);
}

TEST(Text, PositionsCopiesAndReplacing) {
  // Positions are 1-based, with 0 for not found. An empty pattern, or a start of 0 or past the
  // end, also gives 0.
  EXPECT_EQ(Pos(u"b", u"abcb"), 2);
  EXPECT_EQ(Pos(u"b", u"abcb", 3), 4);
  EXPECT_EQ(Pos(u"x", u"abc"), 0);
  EXPECT_EQ(Pos(u"", u"abc"), 0);
  EXPECT_EQ(Pos(u"a", u"abc", 0), 0);
  EXPECT_EQ(Pos(u"a", u"abc", 9), 0);
  // Copy treats a start of 0 like 1 and clips the count to the text. A start past the end or a
  // negative count gives an empty text.
  EXPECT_EQ(Copy(u"abcdef", 2, 3), u"bcd");
  EXPECT_EQ(Copy(u"abc", 0, 2), u"ab");
  EXPECT_EQ(Copy(u"abc", 2, 100), u"bc");
  EXPECT_EQ(Copy(u"abc", 4, 1), u"");
  EXPECT_EQ(Copy(u"abc", 1, -1), u"");
  // Without rfReplaceAll only the first match is replaced. Replacements are not searched again, so
  // "aaa" doubles to six letters. With rfIgnoreCase, ß does not match SS.
  EXPECT_EQ(StringReplace(u"aXbxc", u"x", u"-", rfReplaceAll | rfIgnoreCase), u"a-b-c");
  EXPECT_EQ(StringReplace(u"aXbxcx", u"x", u"-", 0), u"aXb-cx");
  EXPECT_EQ(StringReplace(u"aaa", u"a", u"aa", rfReplaceAll), u"aaaaaa");
  EXPECT_EQ(StringReplace(U8("Größe GRÖSSE"), U8("größe"), u"x", rfReplaceAll | rfIgnoreCase), U8("x GRÖSSE"));
  EXPECT_EQ(Trim(u"\t a b \r\n"), u"a b");
  EXPECT_EQ(TrimLeft(u"  a "), u"a ");
  EXPECT_EQ(TrimRight(u"  a "), u"  a");
  EXPECT_EQ(StringOfChar(u'-', 3), u"---");
  EXPECT_EQ(StringOfChar(u'-', -1), u"");
  EXPECT_EQ(QuotedStr(u"it's"), u"'it''s'");
  const struct {
    const char16_t* in;
    const char16_t* out;
  } dequote[] = {{u"'it''s'", u"it's"}, {u"'abc", u"'abc"}, {u"abc", u"abc"}, {u"''", u""}, {u"'a'b", u"a"}, {u"", u""}};
  // An unterminated quote returns the input unchanged, and text after the closing quote is
  // dropped.
  for (const auto& c : dequote) EXPECT_EQ(AnsiDequotedStr(c.in, u'\''), c.out) << Str(c.in);
}

// Both '/' and '\' count as delimiters. The path keeps its trailing delimiter; the directory drops
// it, except at the root. The extension is taken only from the last name part.
TEST(FileNames, PartsOfNames) {
  const struct {
    const char16_t *name, *path, *dir, *file, *ext;
  } cases[] = {{u"/a/b/c.txt", u"/a/b/", u"/a/b", u"c.txt", u".txt"},
               {u"/c.txt", u"/", u"/", u"c.txt", u".txt"},
               {u"a.b/c", u"a.b/", u"a.b", u"c", u""},
               {u"x.tar.gz", u"", u"", u"x.tar.gz", u".gz"},
               {u"C:\\daten\\y.xml", u"C:\\daten\\", u"C:\\daten", u"y.xml", u".xml"},
               {u"dir/", u"dir/", u"dir", u"", u""}};
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.name), c.path) << Str(c.name);
    EXPECT_EQ(ExtractFileDir(c.name), c.dir) << Str(c.name);
    EXPECT_EQ(ExtractFileName(c.name), c.file) << Str(c.name);
    EXPECT_EQ(ExtractFileExt(c.name), c.ext) << Str(c.name);
  }
  // An empty extension removes the old one, and a name without an extension gets the new one
  // appended.
  EXPECT_EQ(ChangeFileExt(u"a/b.txt", u".xml"), u"a/b.xml");
  EXPECT_EQ(ChangeFileExt(u"a.b/c", u".x"), u"a.b/c.x");
  EXPECT_EQ(ChangeFileExt(u"a/b.txt", u""), u"a/b");
  EXPECT_EQ(IncludeTrailingPathDelimiter(u"/tmp"), u"/tmp/");
  EXPECT_EQ(IncludeTrailingPathDelimiter(u"/tmp/"), u"/tmp/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter(u"/tmp/"), u"/tmp");
  EXPECT_EQ(ExcludeTrailingPathDelimiter(u"/"), u"/");
}

TEST(FileNames, ForceDirectoriesAndCurrentDir) {
  // The non-ASCII folder name checks that the UTF-8 conversion reaches the file system.
  const UString base = Utf8ToUString(::testing::TempDir()) + u"rtl_force_\u00E4/";
  const UString deep = base + u"a/b/c/";
  EXPECT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(DirectoryExists(ExcludeTrailingPathDelimiter(deep)));
  EXPECT_TRUE(ForceDirectories(deep));  // already there
  {
    // The scope closes the stream at once, leaving a plain file in the way for the next call.
    TFileStream f(base + u"file", fmCreate);
  }
  EXPECT_FALSE(ForceDirectories(base + u"file/sub"));  // a file is in the way
  EXPECT_FALSE(ForceDirectories(u""));
  std::filesystem::remove_all(FileNameToNative(base));
  EXPECT_FALSE(GetCurrentDir().empty());
}

TEST(Settings, ProcessSettingsStartGermanAndInvariantIsFixed) {
  // The process settings are asserted to start with comma decimals and point thousands, unlike
  // kInv.
  EXPECT_EQ(FormatSettings().DecimalSeparator, u',');
  EXPECT_EQ(FormatSettings().ThousandSeparator, u'.');
  EXPECT_EQ(FormatSettings().ShortDateFormat, u"dd.mm.yyyy");
  EXPECT_EQ(kInv.DecimalSeparator, u'.');
  EXPECT_EQ(kInv.ThousandSeparator, u' ');
  EXPECT_EQ(kInv.LongTimeFormat, u"hh:nn:ss");
  // The name arrays are zero-based, so index 2 is the third month.
  EXPECT_EQ(Str(kInv.LongMonthNames[2]), "M\xC3\xA4rz");
  EXPECT_EQ(kInv.ShortDayNames[0], u"So");
}
