// Run-time functions on dates and times: TDateTime from and to calendar values, the clock,
// and dates and times as text.
#include "platform/rtl.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

#include "platform/rtlchars.h"

using rtl_detail::AsciiUpper;
using rtl_detail::IsDigit;

// ---- Dates and times ---------------------------------------------------------------------

namespace {
// Milliseconds in one day; TDateTime counts days in its whole part and the time of day as a
// fraction of this.
constexpr std::int64_t kMSecsPerDay = 86400000;
constexpr int kUnixDateDelta = 25569;  // 01.01.1970 as TDateTime

// Counts the days from 1.1.1970 to a date in the proleptic Gregorian calendar, with years taken as
// starting in March so the leap day falls last. For 1.1.1970: y = 1969, era = 4, yoe = 369, doy =
// 306, doe = 135080, and 584388 + 135080 - 719468 = 0.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Turns a day count since 1.1.1970 back into year, month and day; it inverts DaysFromCivil, so
// CivilFromDays(0) gives 1.1.1970.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

// Splits a TDateTime into whole days and milliseconds of the day; negative values keep
// the time of day as the absolute fraction (-1.25 is 29.12.1899 06:00).
void SplitDateTime(TDateTime value, std::int64_t& days, std::int64_t& msecs) {
  if (!std::isfinite(value)) {
    days = 0;
    msecs = 0;
    return;
  }
  // Truncating toward zero keeps days and fraction on the same side of zero, so -1.25 gives days
  // -1 and msecs 21600000.
  const double whole = std::trunc(value);
  days = static_cast<std::int64_t>(whole);
  msecs = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * kMSecsPerDay));
  // Rounding can push the fraction up to a full day (0.9999999999 rounds to 86400000 ms); that
  // carries into the day count, away from zero for negative values.
  if (msecs >= kMSecsPerDay) {
    msecs -= kMSecsPerDay;
    days += value < 0 ? -1 : 1;
  }
}
}  // namespace

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInAMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month outside 1..12 has 0 days, so TryEncodeDate rejects it through its day check.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  // Only years 1..9999 are accepted, and the day must exist in that month (29.2. only in leap
  // years).
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
    return false;
  // The offset moves the count from 1.1.1970 to TDateTime's day 0 (30.12.1899); 1.1.1970 encodes
  // as 25569.0.
  date = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                             kUnixDateDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime d;
  if (!TryEncodeDate(year, month, day, d)) throw EConvertError(u"Invalid argument to date encode");
  return d;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time) {
  if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
    return false;
  // 06:00:00.000 gives 21600000 / 86400000 = 0.25.
  time = static_cast<double>(((hour * 60 + min) * 60 + sec) * 1000 + msec) / kMSecsPerDay;
  return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime t;
  if (!TryEncodeTime(hour, min, sec, msec, t)) throw EConvertError(u"Invalid argument to time encode");
  return t;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
  std::int64_t days, ms;
  SplitDateTime(date, days, ms);
  // The day number is shifted back to the 1970 base that CivilFromDays expects; -1.25 decodes to
  // 29.12.1899.
  CivilFromDays(days - kUnixDateDelta, year, month, day);
}

void DecodeTime(TDateTime time, int& hour, int& min, int& sec, int& msec) {
  std::int64_t days, ms;
  SplitDateTime(time, days, ms);
  // 45296789 ms splits into 12 h, 34 min, 56 s and 789 ms.
  hour = static_cast<int>(ms / 3600000);
  min = static_cast<int>(ms / 60000 % 60);
  sec = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime date) {
  std::int64_t days, ms;
  SplitDateTime(date, days, ms);
  // 30.12.1899 (day 0) was a Saturday
  return static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
}

// Reads the clock as local time, then builds the date and the time of day separately and adds
// them.
TDateTime Now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  // The milliseconds come from the same clock reading; tm_sec can be 60 in a leap second, so it is
  // held at 59 to pass TryEncodeTime.
  localtime_r(&t, &tm);
  const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  TDateTime d = 0, tod = 0;
  TryEncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, d);
  TryEncodeTime(tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59), ms, tod);
  return d + tod;
}

// Dropping the fraction leaves midnight of the current local day.
TDateTime Date() { return std::trunc(Now()); }

namespace {

// Pads with leading zeros up to width and never shortens: Pad(7, 2) is "07", Pad(12345, 4) is
// "12345".
UString Pad(int v, int width) {
  UString s = IntToStr(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), u'0');
  return s;
}

bool StartsWithNoCase(const UString& s, std::size_t at, std::u16string_view what) {
  if (at + what.size() > s.size()) return false;
  for (std::size_t k = 0; k < what.size(); ++k)
    if (AsciiUpper(s[at + k]) != AsciiUpper(what[k])) return false;
  return true;
}

// Walks the picture one run of equal letters at a time; c, ddddd, dddddd, t and tt recurse into
// the picture held in fs, and the depth limit ends that recursion when a settings picture itself
// names c, d or t runs.
void AppendDateTime(UString& out, const UString& format, TDateTime value, const TFormatSettings& fs, int depth) {
  if (depth > 2) return;
  int year, month, day, hour, minute, sec, msec;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, sec, msec);
  // a 12-hour clock when the picture has an am/pm part
  bool twelve = false;
  // The whole picture is scanned first, so an "h" ahead of a later "am/pm" already uses the
  // 12-hour clock.
  for (std::size_t k = 0; k < format.size(); ++k) {
    if (StartsWithNoCase(format, k, u"am/pm") || StartsWithNoCase(format, k, u"a/p") ||
        StartsWithNoCase(format, k, u"ampm")) {
      twelve = true;
      break;
    }
  }
  char16_t lastToken = 0;
  const std::size_t n = format.size();
  std::size_t i = 0;
  while (i < n) {
    const char16_t c = format[i];
    const char16_t token = AsciiUpper(c);
    std::size_t count = 1;
    auto countRun = [&]() {
      while (i + count < n && AsciiUpper(format[i + count]) == token) ++count;
    };
    switch (token) {
      case u'Y':
        countRun();
        // "y" and "yy" give two digits; three or more give four.
        out += count <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
        break;
      case u'M':
        countRun();
        // An "m" or "mm" following an hour (only non-letters between, as in "hh:mm") means
        // minutes, since lastToken changes only on letters.
        if (lastToken == u'H' && count <= 2) {
          out += count == 1 ? IntToStr(minute) : Pad(minute, 2);
        } else if (count == 1) {
          out += IntToStr(month);
        } else if (count == 2) {
          out += Pad(month, 2);
        } else if (count == 3) {
          out += fs.ShortMonthNames[static_cast<std::size_t>(month - 1)];
        } else {
          out += fs.LongMonthNames[static_cast<std::size_t>(month - 1)];
        }
        break;
      case u'D': {
        countRun();
        const std::size_t dow = static_cast<std::size_t>(DayOfWeek(value) - 1);
        switch (count) {
          case 1: out += IntToStr(day); break;
          case 2: out += Pad(day, 2); break;
          case 3: out += fs.ShortDayNames[dow]; break;
          case 4: out += fs.LongDayNames[dow]; break;
          // Five d's use ShortDateFormat and six or more LongDateFormat.
          case 5: AppendDateTime(out, fs.ShortDateFormat, value, fs, depth + 1); break;
          default: AppendDateTime(out, fs.LongDateFormat, value, fs, depth + 1); break;
        }
        break;
      }
      case u'H': {
        countRun();
        int h = hour;
        if (twelve) {
          h %= 12;
          if (h == 0) h = 12;
        }
        // In 12-hour mode hour 0 shows as 12 and 13 as 1.
        out += count == 1 ? IntToStr(h) : Pad(h, 2);
        break;
      }
      case u'N':
        countRun();
        out += count == 1 ? IntToStr(minute) : Pad(minute, 2);
        break;
      case u'S':
        countRun();
        out += count == 1 ? IntToStr(sec) : Pad(sec, 2);
        break;
      case u'Z':
        countRun();
        // Any run of two or more z's pads to three digits.
        out += count == 1 ? IntToStr(msec) : Pad(msec, 3);
        break;
      case u'T':
        countRun();
        AppendDateTime(out, count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, value, fs, depth + 1);
        break;
      case u'C':
        countRun();
        AppendDateTime(out, fs.ShortDateFormat, value, fs, depth + 1);
        // Only hours, minutes and seconds count here, so midnight, even with milliseconds, shows
        // the date alone.
        if (hour != 0 || minute != 0 || sec != 0) {
          out += u' ';
          AppendDateTime(out, fs.LongTimeFormat, value, fs, depth + 1);
        }
        break;
      case u'A':
        if (StartsWithNoCase(format, i, u"am/pm")) {
          // The letters are copied from the picture itself, so its case is kept: "AM/PM" at 13:00
          // gives "PM", "am/pm" gives "pm".
          out.append(format, hour >= 12 ? i + 3 : i, 2);
          count = 5;
        } else if (StartsWithNoCase(format, i, u"a/p")) {
          out += format[hour >= 12 ? i + 2 : i];
          count = 3;
        } else if (StartsWithNoCase(format, i, u"ampm")) {
          out += hour >= 12 ? fs.TimePMString : fs.TimeAMString;
          count = 4;
        } else {
          out += c;
        }
        break;
      case u'/':
        out += fs.DateSeparator;
        break;
      case u':':
        out += fs.TimeSeparator;
        break;
      case u'\'':
      case u'"': {
        const std::size_t close = format.find(c, i + 1);
        // An unclosed quote copies the rest of the picture as literal text.
        if (close == UString::npos) {
          out.append(format, i + 1, UString::npos);
          count = n - i;
        } else {
          out.append(format, i + 1, close - i - 1);
          count = close - i + 1;
        }
        break;
      }
      default:
        out += c;
        break;
    }
    if (token >= u'A' && token <= u'Z') lastToken = token;
    i += count;
  }
}

// Reads an unsigned number; digits gives how many digits it had.
bool ScanNumber(const UString& s, std::size_t& i, int& value, int& digits) {
  value = 0;
  digits = 0;
  while (i < s.size() && IsDigit(s[i])) {
    // Only the first nine digits build the value, which keeps it within int; "1234567890" gives
    // value 123456789 and digits 10.
    if (digits < 9) value = value * 10 + (s[i] - u'0');
    ++digits;
    ++i;
  }
  return digits > 0;
}

// Only the space character counts as a blank here, not tabs.
void SkipBlanks(const UString& s, std::size_t& i) {
  while (i < s.size() && s[i] == u' ') ++i;
}

}  // namespace

UString FormatDateTime(const UString& format, TDateTime value, const TFormatSettings& fs) {
  UString out;
  // An empty picture is taken as "c", date plus time unless midnight.
  AppendDateTime(out, format.empty() ? UString(u"c") : format, value, fs, 0);
  return out;
}

// "ddddd" formats with fs.ShortDateFormat and "tt" with fs.LongTimeFormat.
UString DateToStr(TDateTime date, const TFormatSettings& fs) { return FormatDateTime(u"ddddd", date, fs); }

UString TimeToStr(TDateTime time, const TFormatSettings& fs) { return FormatDateTime(u"tt", time, fs); }

bool TryStrToDate(const UString& s, TDateTime& date, const TFormatSettings& fs) {
  // order of day, month and year as the short date format has them
  enum { kDMY, kMDY, kYMD } order = kDMY;
  {
    const UString f = UpperCase(fs.ShortDateFormat);
    const std::size_t d = f.find(u'D'), m = f.find(u'M'), y = f.find(u'Y');
    // A year ahead of both day and month means year first ("yyyy-mm-dd"); else a month ahead of
    // the day means month first ("mm/dd/yy"); anything else reads as day first.
    if (y != UString::npos && (d == UString::npos || y < d) && (m == UString::npos || y < m))
      order = kYMD;
    else if (m != UString::npos && d != UString::npos && m < d)
      order = kMDY;
  }
  std::size_t i = 0;
  int n[3] = {0, 0, 0}, digits[3] = {0, 0, 0};
  int parts = 0;
  SkipBlanks(s, i);
  // Reads up to three numbers, each after the separator; a missing separator ends the loop early,
  // so parts counts the numbers read.
  for (; parts < 3; ++parts) {
    if (parts > 0) {
      SkipBlanks(s, i);
      if (i >= s.size() || s[i] != fs.DateSeparator) break;
      ++i;
      SkipBlanks(s, i);
      if (parts == 2 && i == s.size()) break;  // a trailing separator ("24.12.")
    }
    if (!ScanNumber(s, i, n[parts], digits[parts])) return false;
  }
  SkipBlanks(s, i);
  // Only blanks may follow, and at least day and month must be present.
  if (i != s.size() || parts < 2) return false;
  int y, m, d, yDigits = 4;
  // With two numbers the current year is used; both the year-first and month-first orders then
  // read month before day.
  if (parts == 2) {
    int cy, cm, cd;
    DecodeDate(Now(), cy, cm, cd);
    y = cy;
    if (order == kMDY) {
      m = n[0];
      d = n[1];
    } else if (order == kYMD) {
      m = n[0];
      d = n[1];
    } else {
      d = n[0];
      m = n[1];
    }
  } else if (order == kYMD) {
    y = n[0], yDigits = digits[0], m = n[1], d = n[2];
  } else if (order == kMDY) {
    m = n[0], d = n[1], y = n[2], yDigits = digits[2];
  } else {
    d = n[0], m = n[1], y = n[2], yDigits = digits[2];
  }
  // A year typed with at most two digits is placed in the century window; "0024" keeps year 24.
  // With the year being 2030 and a window of 50, cy is 1980 and century 1900, so 79 becomes 2079
  // and 85 becomes 1985.
  if (yDigits <= 2 && y <= 99) {
    int cy, cm, cd;
    DecodeDate(Now(), cy, cm, cd);
    cy -= fs.TwoDigitYearCenturyWindow;
    int century = cy / 100 * 100;
    if (fs.TwoDigitYearCenturyWindow > 0 && y < cy % 100) century += 100;
    y += century;
  }
  return TryEncodeDate(y, m, d, date);
}

bool TryStrToTime(const UString& s, TDateTime& time, const TFormatSettings& fs) {
  std::size_t i = 0;
  int h = 0, m = 0, sec = 0, ms = 0, digits;
  SkipBlanks(s, i);
  // Accepts h, h:m, h:m:s or h:m:s.f with no blanks around the separators, followed by an optional
  // am/pm word.
  if (!ScanNumber(s, i, h, digits)) return false;
  bool haveMinutes = false;
  if (i < s.size() && s[i] == fs.TimeSeparator) {
    ++i;
    if (!ScanNumber(s, i, m, digits)) return false;
    haveMinutes = true;
    if (i < s.size() && s[i] == fs.TimeSeparator) {
      ++i;
      if (!ScanNumber(s, i, sec, digits)) return false;
      if (i < s.size() && (s[i] == fs.DecimalSeparator || s[i] == u'.')) {
        ++i;
        int frac;
        if (!ScanNumber(s, i, frac, digits)) return false;
        // milliseconds from the first three fraction digits
        ms = frac;
        // The fraction is scaled to three digits: ".5" gives 500, ".12" gives 120, ".1234" gives
        // 123.
        for (int k = digits; k < 3; ++k) ms *= 10;
        for (int k = std::min(digits, 9); k > 3; --k) ms /= 10;
      }
    }
  }
  SkipBlanks(s, i);
  int ampm = 0;  // 1 am, 2 pm
  const UString rest = s.substr(i);
  const UString trimmed = TrimRight(rest);
  if (!trimmed.empty()) {
    const UString up = AnsiUpperCase(trimmed);
    // Both the fixed English forms and the settings' own strings are matched, ignoring case; any
    // other trailing text fails the parse.
    if (up == u"AM" || up == u"A" || (!fs.TimeAMString.empty() && up == AnsiUpperCase(fs.TimeAMString)))
      ampm = 1;
    else if (up == u"PM" || up == u"P" || (!fs.TimePMString.empty() && up == AnsiUpperCase(fs.TimePMString)))
      ampm = 2;
    else
      return false;
  }
  // A bare hour such as "7" counts as a time only with am/pm ("7 pm").
  if (!haveMinutes && !ampm) return false;
  if (ampm) {
    if (h < 1 || h > 12) return false;
    // With am/pm the hour must be 1..12: 12 am becomes 0, 12 pm stays 12, and 1 pm becomes 13.
    if (ampm == 1 && h == 12) h = 0;
    if (ampm == 2 && h < 12) h += 12;
  }
  return TryEncodeTime(h, m, sec, ms, time);
}

bool TryStrToDateTime(const UString& s, TDateTime& value, const TFormatSettings& fs) {
  const UString text = Trim(s);
  TDateTime date, time;
  // The whole text is tried as a date first, then every blank as the split between date and time,
  // and finally as a time alone.
  if (TryStrToDate(text, date, fs)) {
    value = date;
    return true;
  }
  for (std::size_t k = text.find(u' '); k != UString::npos; k = text.find(u' ', k + 1)) {
    if (TryStrToDate(text.substr(0, k), date, fs) && TryStrToTime(text.substr(k + 1), time, fs)) {
      // Negative dates store the time of day as the fraction's magnitude, so -1 with 06:00 gives
      // -1.25, which SplitDateTime reads back as 29.12.1899 06:00.
      value = date < 0 ? date - time : date + time;
      return true;
    }
  }
  if (TryStrToTime(text, time, fs)) {
    value = time;
    return true;
  }
  return false;
}

TDateTime StrToDate(const UString& s, const TFormatSettings& fs) {
  TDateTime v;
  // The message quotes the text as given, before any trimming.
  if (!TryStrToDate(s, v, fs)) throw EConvertError(u"'" + s + u"' is not a valid date");
  return v;
}

TDateTime StrToTime(const UString& s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToTime(s, v, fs)) throw EConvertError(u"'" + s + u"' is not a valid time");
  return v;
}

TDateTime StrToDateTime(const UString& s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToDateTime(s, v, fs)) throw EConvertError(u"'" + s + u"' is not a valid date and time");
  return v;
}

// "c" gives the short date, then the long time unless the time is midnight.
UString DateTimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime(u"c", value, fs); }
