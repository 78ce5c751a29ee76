/*
 * Checks the ALKIS helpers against fixed texts: reading ADV version tags and deciding which
 * versions are compatible, checking the shape of a GML identifier, building a FID from an
 * identifier and a timestamp and cutting it apart again, splitting a parcel designation, and
 * parsing date and time texts with zone offsets. Each test stands alone and shares no state. Date
 * results are compared through Text, so a TDateTime is checked as a readable day and time.
 */
#include "datasources/alkisbasis.h"

#include <gtest/gtest.h>

#include "base/qvtnumbers.h"

namespace {

// Renders a TDateTime to whole seconds in the program's format settings. Fractions of a second
// therefore vanish, which is why "12:30:00.250Z" below compares equal to "12:30:00".
UString Text(TDateTime t) { return FormatDateTime(u"dd.mm.yyyy hh:nn:ss", t, ProgrammFormatSettings()); }

}  // namespace

// Tags are matched after trimming blanks and without regard to case, and a dotted number is not a
// tag. 6.0 and 6.0.1 are compatible both ways, 7.1 is compatible with neither of them, and the
// unknown version is compatible only with itself.
TEST(ALKISVersion, TagsAndCompatibility) {
  EXPECT_EQ(ALKISADVVersionGet(" gid601 "), qvtADV601);
  EXPECT_EQ(ALKISADVVersionGet("GID60"), qvtADV60);
  EXPECT_EQ(ALKISADVVersionGet("gid71"), qvtADV71);
  EXPECT_EQ(ALKISADVVersionGet("6.0.1"), qvtADVUnbekannt);
  EXPECT_EQ(ALKISADVVersionGet(""), qvtADVUnbekannt);
  // The GID table is indexed by the version enum and gives the tag in upper case.
  EXPECT_STREQ(ALKISADVVersionGID[qvtADV601], "GID601");

  EXPECT_TRUE(ALKISADVVersionKompatibel(qvtADV601, qvtADV60));
  EXPECT_TRUE(ALKISADVVersionKompatibel(qvtADV60, qvtADV601));
  EXPECT_FALSE(ALKISADVVersionKompatibel(qvtADV71, qvtADV601));
  EXPECT_FALSE(ALKISADVVersionKompatibel(qvtADV60, qvtADV71));
  EXPECT_TRUE(ALKISADVVersionKompatibel(qvtADVUnbekannt, qvtADVUnbekannt));
  EXPECT_FALSE(ALKISADVVersionKompatibel(qvtADVUnbekannt, qvtADV60));
}

// A valid identifier has 16 characters after blanks and tabs are trimmed, letters and digits only.
// An underscore passes only when allowed, and an inner blank or a non-ASCII byte fails even then.
// 15 or 17 characters fail.
TEST(ALKISIdentifier, GMLIDShape) {
  struct Case {
    const char* text;
    bool underscore;
    bool expected;
  };
  const Case cases[] = {
      {"DERP1234000002DE", false, true},
      {" DERP1234000002DE\t", false, true},
      {"DERP1234000002D", false, false},
      {"DERP1234000002DEX", false, false},
      {"DERP12340000_2DE", false, false},
      {"DERP12340000_2DE", true, true},
      {"DERP1234 00002DE", true, false},
      {"DERP12340000\xE4"
       "2DE",
       true, false},
  };
  for (const Case& c : cases) EXPECT_EQ(GMLIDCheck(c.text, c.underscore), c.expected) << c.text;
}

// The FID is the 16-character identifier followed by yyyymmddThhnnssZ, 32 characters in all:
// 13:04:05 on 31.05.2017 gives the tail 20170531T130405Z. FIDZeitstempelGet reads that tail back,
// and GMLIDAusFID cuts it off.
TEST(ALKISIdentifier, FIDBuiltReadAndCut) {
  const TDateTime t = EncodeDate(2017, 5, 31) + EncodeTime(13, 4, 5, 0);
  RawBytes fid;
  ASSERT_TRUE(FIDBilden("DENW44AL00000HJU", fid, t));
  EXPECT_EQ(fid, "DENW44AL00000HJU20170531T130405Z");
  EXPECT_TRUE(FIDCheck(fid, false));

  TDateTime back;
  ASSERT_TRUE(FIDZeitstempelGet(fid, back));
  EXPECT_EQ(Text(back), u"31.05.2017 13:04:05");
  EXPECT_EQ(GMLIDAusFID(fid, false), "DENW44AL00000HJU");
  EXPECT_EQ(GMLIDAusFID("DENW44AL00000HJU", false), "DENW44AL00000HJU");  // no FID: unchanged

  // Blanks around the identifier or the FID do not end up inside the result.
  ASSERT_TRUE(FIDBilden(" DENW44AL00000HJU ", fid, t));
  EXPECT_EQ(fid, "DENW44AL00000HJU20170531T130405Z");
  EXPECT_EQ(GMLIDAusFID("  DENW44AL00000HJU20170531T130405Z", false), "DENW44AL00000HJU");

  // A 15-character identifier is refused, and the output is cleared instead of keeping the
  // previous FID.
  EXPECT_FALSE(FIDBilden("DENW44AL0000HJU", fid, t));
  EXPECT_EQ(fid, "");
}

// Every bad text must both return false and reset the output to 0, which is why t starts at 1 for
// each case.
TEST(ALKISIdentifier, TimestampRejectsImpossibleTimes) {
  const char* bad[] = {
      "DENW44AL00000HJU20171331T130405Z",  // month 13
      "DENW44AL00000HJU20170230T130405Z",  // 30 February
      "DENW44AL00000HJU20170531T240405Z",  // hour 24
      "DENW44AL00000HJU2017053AT130405Z",  // a letter in the day
      "DENW44AL00000HJU20170531X130405Z",  // no "T"
      "DENW44AL00000HJU20170531T130405",   // too short
  };
  for (const char* text : bad) {
    TDateTime t = 1;
    EXPECT_FALSE(FIDZeitstempelGet(text, t)) << text;
    EXPECT_EQ(t, 0) << text;
  }
  // An underscore inside the identifier part is accepted here.
  TDateTime t;
  EXPECT_TRUE(FIDZeitstempelGet("DENW44AL0000_HJU20170531T130405Z", t));
}

// The 20 characters split as 2 state, 4 district, 3 field, 5 numerator, 4 denominator and 2
// sequence. Leading zeros go, so "05" gives "5" and "001" gives "1". An all-zero part keeps one
// "0", and underscores alone give an empty part.
TEST(ALKISIdentifier, ParcelDesignationSplit) {
  RawBytes land, gemarkung, flur, zaehler, nenner, folge;
  ASSERT_TRUE(FlurstueckskennzeichenZerlegen("051234001000120003__", land, gemarkung, flur, zaehler, nenner, folge));
  EXPECT_EQ(land, "5");
  EXPECT_EQ(gemarkung, "1234");
  EXPECT_EQ(flur, "1");
  EXPECT_EQ(zaehler, "12");
  EXPECT_EQ(nenner, "3");
  EXPECT_EQ(folge, "");

  ASSERT_TRUE(FlurstueckskennzeichenZerlegen(" 05123400100012____00 ", land, gemarkung, flur, zaehler, nenner, folge));
  EXPECT_EQ(nenner, "");
  EXPECT_EQ(folge, "0");
  ASSERT_TRUE(FlurstueckskennzeichenZerlegen("0512340010001200000_", land, gemarkung, flur, zaehler, nenner, folge));
  EXPECT_EQ(nenner, "0");

  // A text of 17 characters fails and clears the outputs, and a hyphen among the digits fails as
  // well.
  EXPECT_FALSE(FlurstueckskennzeichenZerlegen("05123400100012000", land, gemarkung, flur, zaehler, nenner, folge));
  EXPECT_EQ(land, "");
  EXPECT_FALSE(FlurstueckskennzeichenZerlegen("05123400100012-0003_", land, gemarkung, flur, zaehler, nenner, folge));
}

// Year-first texts with "T" or a blank and day-first dotted texts are all read. "Z" and fractions
// are dropped, a date alone gives midnight, and an empty text gives 0 instead of raising.
TEST(ALKISDate, DateTimeForms) {
  struct Case {
    const char* text;
    const char16_t* expected;
  };
  const Case cases[] = {
      {"2017-05-31T12:30:00Z", u"31.05.2017 12:30:00"},
      {"31.05.2017 12:30:00", u"31.05.2017 12:30:00"},
      {"2017.05.31T12:30:00", u"31.05.2017 12:30:00"},
      {"2017-05-31 12:30:00.250Z", u"31.05.2017 12:30:00"},
      {"31.05.2017", u"31.05.2017 00:00:00"},
      {"2017-05-31", u"31.05.2017 00:00:00"},
      // zone offsets carry their sign: local time minus offset is UTC
      {"2017-05-31T12:00:00+01:00", u"31.05.2017 11:00:00"},
      {"2017-05-31T12:00:00-05:00", u"31.05.2017 17:00:00"},
      {"2017-05-31T12:00:00+0130", u"31.05.2017 10:30:00"},
      // and a time carried over midnight moves the date, also over a month's end
      {"2017-05-31T00:30:00+01:00", u"30.05.2017 23:30:00"},
      {"2017-05-31T23:30:00-01:00", u"01.06.2017 00:30:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(ISODatumZeitGet(c.text, false, ".-")), c.expected) << c.text;
  EXPECT_EQ(ISODatumZeitGet("", false, ".-"), 0);
}

// Each of these throws EConvertError instead of returning 0: a month name, a three-part offset,
// text after "Z", month 13 and a word in place of the time.
TEST(ALKISDate, UnreadableTextsRaise) {
  const char* bad[] = {"31. Mai 2017", "2017-05-31T12:00:00+1:00:00", "2017-05-31T12:00:00Z01", "2017-13-01T10:00:00",
                       "2017-05-31Tmittags"};
  for (const char* text : bad) EXPECT_THROW(ISODatumZeitGet(text, false, ".-"), EConvertError) << text;
}

// ISODatumGet and ISOZeitGet each read one half of a timestamp, and both give 0 for an empty text.
TEST(ALKISDate, Halves) {
  EXPECT_EQ(Text(ISODatumGet("31-05-2017", false, ".-")), u"31.05.2017 00:00:00");  // "-" at 3: day first
  EXPECT_EQ(Text(ISODatumGet("2017.05.31", true, ".-")), u"31.05.2017 00:00:00");
  EXPECT_EQ(ISODatumGet("", false, ".-"), 0);
  EXPECT_EQ(ISOZeitGet(""), 0);
  EXPECT_EQ(FormatDateTime(u"hh:nn:ss", ISOZeitGet("08:15:30Z")), u"08:15:30");
  // A negative result is the time before midnight of the day before.
  EXPECT_NEAR(ISOZeitGet("00:30+01:00"), -0.5 / 24, 1e-9);
}
