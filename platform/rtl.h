// The run-time functions the program takes for granted: format settings, number and date
// conversion, text helpers and rounding. Nothing here consults the C locale.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/exceptions.h"
#include "platform/ustring.h"

// The platform's "system ANSI code page": always Windows-1252.
constexpr unsigned kSystemAnsiCodePage = 1252;

// ---- Format settings -------------------------------------------------------------------

struct TFormatSettings {
  char16_t DecimalSeparator = u'.';
  char16_t ThousandSeparator = u',';
  char16_t DateSeparator = u'/';
  char16_t TimeSeparator = u':';
  UString ShortDateFormat = u"dd/mm/yyyy";
  UString LongDateFormat = u"d mmmm yyyy";
  UString ShortTimeFormat = u"hh:nn";
  UString LongTimeFormat = u"hh:nn:ss";
  UString TimeAMString = u"AM";
  UString TimePMString = u"PM";
  int TwoDigitYearCenturyWindow = 50;
  int CurrencyDecimals = 2;
  UString CurrencyString = u"\u20AC";
  int CurrencyFormat = 3;  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"; a negative amount gets a leading "-"
  // German names, as the program's machines give them
  std::array<UString, 12> ShortMonthNames = {u"Jan", u"Feb", u"Mrz", u"Apr", u"Mai", u"Jun",
                                             u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"};
  std::array<UString, 12> LongMonthNames = {u"Januar", u"Februar", u"M\u00E4rz", u"April",
                                            u"Mai", u"Juni", u"Juli", u"August",
                                            u"September", u"Oktober", u"November", u"Dezember"};
  std::array<UString, 7> ShortDayNames = {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"};  // Sunday first
  std::array<UString, 7> LongDayNames = {u"Sonntag", u"Montag", u"Dienstag", u"Mittwoch",
                                         u"Donnerstag", u"Freitag", u"Samstag"};

  // The settings a German Windows installation gives at start (decimal ",", thousands ".",
  // dates "dd.mm.yyyy", German month and day names).
  static TFormatSettings SystemDefault();
  // "." / " " / "dd.mm.yyyy" / "hh:nn:ss": the invariant settings used for data files.
  static TFormatSettings Invariant();
};

// The process-wide settings (starts as SystemDefault()).
TFormatSettings& FormatSettings();

// ---- Integers --------------------------------------------------------------------------

UString IntToStr(std::int64_t value);
UString UIntToStr(std::uint64_t value);
UString IntToHex(std::uint64_t value, int digits);  // upper-case, at least `digits` digits
bool TryStrToInt(const UString& s, int& value);      // decimal or "$"/"0x" hex, blanks around allowed
bool TryStrToInt64(const UString& s, std::int64_t& value);
int StrToInt(const UString& s);  // EConvertError "'%s' is not a valid integer value"
int StrToIntDef(const UString& s, int def);
std::int64_t StrToInt64Def(const UString& s, std::int64_t def);

// ---- Floating point --------------------------------------------------------------------

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// FloatToStr: ffGeneral with 15 significant digits (18 for Extended as the run-time has it
// only on 32-bit; we use 15 like the 64-bit run-time).
UString FloatToStr(Extended value, const TFormatSettings& fs = FormatSettings());
UString FloatToStrF(Extended value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& fs = FormatSettings());
// FormatFloat with the run-time's picture syntax: "0", "#", ".", ",", "E+00", quoted text,
// and ";" sections.
UString FormatFloat(const UString& format, Extended value, const TFormatSettings& fs = FormatSettings());
bool TryStrToFloat(const UString& s, Extended& value, const TFormatSettings& fs = FormatSettings());
bool TryStrToFloat(const UString& s, double& value, const TFormatSettings& fs = FormatSettings());
Extended StrToFloat(const UString& s, const TFormatSettings& fs = FormatSettings());  // EConvertError
Extended StrToFloatDef(const UString& s, Extended def, const TFormatSettings& fs = FormatSettings());

// ---- Rounding ----------------------------------------------------------------------------

std::int64_t Round(Extended x);  // half to even
std::int64_t Trunc(Extended x);  // toward zero
Extended Frac(Extended x);
Extended Int(Extended x);
int MulDiv(int a, int b, int c);  // a*b/c in 64 bits, halves away from zero; c = 0 gives -1

// ---- Format ------------------------------------------------------------------------------

// One argument of Format: integer, floating point, UTF-16 text, 8-bit text or pointer.
// Any integer or enumeration type, float/double/long double, UString (or a u"" literal, or
// one char16_t), RawBytes (or a "" literal; read as UTF-8 when it is valid UTF-8, else as
// Windows-1252) and other pointers convert implicitly.
struct TVarRec {
  std::variant<std::int64_t, Extended, UString, RawBytes, const void*> Value;

  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, char16_t> &&
                                          !std::is_same_v<T, char>, int> = 0>
  TVarRec(T v) : Value(static_cast<std::int64_t>(v)) {}
  template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
  TVarRec(T v) : Value(static_cast<std::int64_t>(v)) {}
  template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
  TVarRec(T v) : Value(static_cast<Extended>(v)) {}
  TVarRec(char16_t c) : Value(UString(1, c)) {}
  TVarRec(const UString& s) : Value(s) {}
  TVarRec(UString&& s) : Value(std::move(s)) {}
  TVarRec(UStringView s) : Value(UString(s)) {}
  TVarRec(const char16_t* s) : Value(UString(s ? s : u"")) {}
  TVarRec(const RawBytes& s) : Value(s) {}
  TVarRec(const char* s) : Value(RawBytes(s ? s : "")) {}
  template <class T, std::enable_if_t<!std::is_same_v<std::remove_cv_t<T>, char> &&
                                          !std::is_same_v<std::remove_cv_t<T>, char16_t>, int> = 0>
  TVarRec(T* p) : Value(static_cast<const void*>(p)) {}
  TVarRec(std::nullptr_t) : Value(static_cast<const void*>(nullptr)) {}
};

// Format(fmt, {args}): %d %u %x %s %f %g %e %n %m %p with index ("%0:s"), width, "-" and
// ".precision" as the run-time has them; "%%" is a percent sign. Raises EConvertError
// "Format '%s' invalid or incompatible with argument" on a mismatch.
UString Format(const UString& fmt, std::initializer_list<TVarRec> args,
               const TFormatSettings& fs = FormatSettings());

// ---- Dates and times ---------------------------------------------------------------------

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
TDateTime EncodeDate(int year, int month, int day);  // EConvertError on a bad date
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
void DecodeDate(TDateTime date, int& year, int& month, int& day);
void DecodeTime(TDateTime time, int& hour, int& min, int& sec, int& msec);
int DayOfWeek(TDateTime date);  // 1 = Sunday
TDateTime Now();
TDateTime Date();
// FormatDateTime with the run-time's picture syntax (d dd ddd dddd m mm mmm mmmm yy yyyy
// h hh n nn s ss z zzz am/pm "/" ":" quoted text, c, ddddd, tt).
UString FormatDateTime(const UString& format, TDateTime value, const TFormatSettings& fs = FormatSettings());
UString DateToStr(TDateTime date, const TFormatSettings& fs = FormatSettings());
UString TimeToStr(TDateTime time, const TFormatSettings& fs = FormatSettings());
UString DateTimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());  // "c"
// Dates in the order of ShortDateFormat with DateSeparator ("5.3." takes the current year;
// two-digit years follow TwoDigitYearCenturyWindow); times h:n[:s[.z]] with an optional
// am/pm; date and time are separated by blanks.
bool TryStrToDate(const UString& s, TDateTime& date, const TFormatSettings& fs = FormatSettings());
bool TryStrToTime(const UString& s, TDateTime& time, const TFormatSettings& fs = FormatSettings());
bool TryStrToDateTime(const UString& s, TDateTime& value, const TFormatSettings& fs = FormatSettings());
// As the Try... forms; EConvertError "'%s' is not a valid date" (time, date and time).
TDateTime StrToDate(const UString& s, const TFormatSettings& fs = FormatSettings());
TDateTime StrToTime(const UString& s, const TFormatSettings& fs = FormatSettings());
TDateTime StrToDateTime(const UString& s, const TFormatSettings& fs = FormatSettings());

// ---- Text --------------------------------------------------------------------------------

UString UpperCase(const UString& s);  // ASCII letters only
UString LowerCase(const UString& s);
UString AnsiUpperCase(const UString& s);  // Unicode letters (Latin, Greek, Cyrillic)
UString AnsiLowerCase(const UString& s);
int CompareStr(const UString& a, const UString& b);   // ordinal
int CompareText(const UString& a, const UString& b);  // ASCII case-insensitive
bool SameText(const UString& a, const UString& b);
int AnsiCompareText(const UString& a, const UString& b);  // Unicode case-insensitive
// Case-sensitive compare in dictionary order: letters compare regardless of case first,
// and only texts that differ in case alone order lower case before upper case.
int AnsiCompareStr(const UString& a, const UString& b);
bool AnsiSameText(const UString& a, const UString& b);
UString Trim(const UString& s);  // removes units <= ' ' at both ends
UString TrimLeft(const UString& s);
UString TrimRight(const UString& s);
int Pos(const UString& sub, const UString& s, int offset = 1);  // 1-based, 0 when absent
UString Copy(const UString& s, int index, int count);            // 1-based, clamped
enum TReplaceFlags : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
UString StringReplace(const UString& s, const UString& oldPattern, const UString& newPattern, unsigned flags);
UString StringOfChar(char16_t ch, int count);
// Text of a byte string of unknown kind: valid UTF-8 is read as UTF-8, anything else as
// Windows-1252 (what files and arguments of the Windows program hold).
UString BytesToUString(std::string_view bytes);
UString QuotedStr(const UString& s);  // 'it''s'
// The text with & < > " written as XML entities (for attribute values and text in XML written by hand).
UString XMLEscape(const UString& s);
UString AnsiDequotedStr(const UString& s, char16_t quote);

// ---- File names (the platform's delimiter is '/'; '\\' is accepted on input) --------------

constexpr char16_t PathDelim = u'/';
UString ExtractFilePath(const UString& fileName);  // with trailing delimiter
UString ExtractFileDir(const UString& fileName);   // without
UString ExtractFileName(const UString& fileName);
UString ExtractFileExt(const UString& fileName);   // with the dot
UString ChangeFileExt(const UString& fileName, const UString& ext);
UString IncludeTrailingPathDelimiter(const UString& s);
UString ExcludeTrailingPathDelimiter(const UString& s);
bool ForceDirectories(const UString& dir);
UString GetCurrentDir();

// A Windows colour value as 0x00BBGGRR: a system colour (top byte 0xFF, low byte the
// system-colour index) takes its value in the standard scheme (black for an unknown index); any
// other value keeps its low three bytes.
std::uint32_t ColorToRGBValue(std::uint32_t color);
