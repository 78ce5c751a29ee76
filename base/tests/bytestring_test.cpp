#include "base/qvtbytestring.h"

#include <gtest/gtest.h>

namespace {

RawBytes Bytes(std::initializer_list<int> bytes) {
  RawBytes r;
  for (int b : bytes) r.push_back(static_cast<char>(b));
  return r;
}

TEST(ByteString, UmlautKeepsItsTagAndConvertsOnDemand) {
  TQVTByteString v;
  v.StringSet(u"\u00C4");
  EXPECT_EQ(v.sRawByteString, Bytes({0xC3, 0x84}));
  EXPECT_EQ(v.Encoding(), qvtbeUTF8);
  EXPECT_EQ(v.AnsiStringGet(), Bytes({0xC4}));
  EXPECT_EQ(v.StringGet(), u"\u00C4");
  EXPECT_EQ(v.UTF8StringGet(), Bytes({0xC3, 0x84}));
  // Getters leave the value alone.
  EXPECT_EQ(v.Encoding(), qvtbeUTF8);
  EXPECT_EQ(v.sRawByteString, Bytes({0xC3, 0x84}));

  TQVTByteString a;
  a.AnsiStringSet(Bytes({0xC4, 0x80}));
  EXPECT_EQ(a.Encoding(), qvtbeAnsi);
  EXPECT_EQ(a.UTF8StringGet(), Bytes({0xC3, 0x84, 0xE2, 0x82, 0xAC}));
  EXPECT_EQ(a.StringGet(), u"\u00C4\u20AC");
  EXPECT_EQ(a.sRawByteString, Bytes({0xC4, 0x80}));
}

TEST(ByteString, EmptyValueIsNullWithoutTag) {
  TQVTByteString v;
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.Encoding(), qvtbeNone);
  EXPECT_EQ(v.StringGet(), u"");
  EXPECT_EQ(v.AnsiStringGet(), "");
  v.UTF8StringSet("x");
  v.UTF8StringSet("");
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.Encoding(), qvtbeNone);
  v.AnsiStringSet("y");
  v.Clear();
  EXPECT_EQ(v.Encoding(), qvtbeNone);
}

TEST(ByteString, AppendConvertsIntoTheValuesOwnKind) {
  TQVTByteString u;
  u.UTF8StringSet("a");
  u.AnsiStringAppend(Bytes({0xFC}));
  EXPECT_EQ(u.sRawByteString, Bytes({'a', 0xC3, 0xBC}));
  EXPECT_EQ(u.Encoding(), qvtbeUTF8);
  u.UTF8StringAppend(Bytes({0xC3, 0xA4}));
  EXPECT_EQ(u.sRawByteString, Bytes({'a', 0xC3, 0xBC, 0xC3, 0xA4}));

  TQVTByteString a;
  a.AnsiStringSet("a");
  a.UTF8StringAppend(Bytes({0xC3, 0xBC}));
  EXPECT_EQ(a.sRawByteString, Bytes({'a', 0xFC}));
  EXPECT_EQ(a.Encoding(), qvtbeAnsi);
  a.AnsiStringAppend(Bytes({0xE4}));
  EXPECT_EQ(a.sRawByteString, Bytes({'a', 0xFC, 0xE4}));

  // Appending to a null value takes the appended kind.
  TQVTByteString n1;
  n1.AnsiStringAppend(Bytes({0xFC}));
  EXPECT_EQ(n1.Encoding(), qvtbeAnsi);
  TQVTByteString n2;
  n2.UTF8StringAppend("z");
  EXPECT_EQ(n2.Encoding(), qvtbeUTF8);
}

TEST(ByteString, WhitespaceAndEmpty) {
  struct Case {
    RawBytes bytes;
    bool whitespace;
    bool empty;
  };
  const Case cases[] = {
      {"", false, true},
      {"   ", true, true},
      {"\t\r\n ", true, true},
      {" x ", false, false},
      {RawBytes(" \0x", 3), true, true},  // a NUL ends the test
      {RawBytes("\0", 1), true, true},
  };
  for (const Case& c : cases) {
    TQVTByteString v;
    v.UTF8StringSet(c.bytes);
    EXPECT_EQ(v.IsWhitespace(), c.whitespace) << testing::PrintToString(c.bytes);
    EXPECT_EQ(v.IsEmpty(), c.empty) << testing::PrintToString(c.bytes);
  }
}

// Every byte survives the way through UTF-16 and through UTF-8 and back.
TEST(CodePage, EveryByteRoundTrips) {
  RawBytes all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  const UString wide = Win1252ToUnicode(all);
  ASSERT_EQ(wide.size(), all.size());
  EXPECT_EQ(UnicodeToWin1252(wide), all);
  const RawBytes utf8 = Win1252ToUTF8(all);
  EXPECT_EQ(UTF8ToWin1252(utf8), all);
  EXPECT_EQ(UTF8ToUnicode(utf8), wide);
  EXPECT_EQ(UnicodeToUTF8(wide), utf8);

  // The fixed table, spot checks including the undefined bytes.
  EXPECT_EQ(wide[0x80 - 1], u'\u20AC');
  EXPECT_EQ(wide[0x81 - 1], u'\u0081');
  EXPECT_EQ(wide[0x8A - 1], u'\u0160');
  EXPECT_EQ(wide[0x9D - 1], u'\u009D');
  EXPECT_EQ(wide[0x9F - 1], u'\u0178');
  EXPECT_EQ(wide[0xA0 - 1], u'\u00A0');
  EXPECT_EQ(wide[0xFF - 1], u'\u00FF');
}

TEST(CodePage, UnicodeToWin1252) {
  struct Case {
    UString in;
    RawBytes out;
  };
  const Case cases[] = {
      {u"\u20AC", Bytes({0x80})},
      {u"\u0080", Bytes({0x80})},  // below 256: the same number
      {u"\u0141", Bytes({0xBF})},
      {u"a\U0001F600b", Bytes({'a', 0xBF, 'b'})},  // one byte for the pair
      {u"\xD800x", Bytes({0xBF, 'x'})},            // lone high surrogate
      {u"\xDC00", Bytes({0xBF})},
      {u"\u2122\u0178", Bytes({0x99, 0x9F})},
      {u"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UnicodeToWin1252(c.in), c.out);
  EXPECT_EQ(Win1252ToUnicode(Bytes({0x80})), u"\u20AC");
  EXPECT_EQ(Win1252ToUnicode(Bytes({'a', 0, 'b'})), u"a");  // up to the first NUL
}

// Malformed UTF-8 never throws or reads beyond the text, and gives the same answers in place.
TEST(CodePage, Utf8Decoding) {
  struct Case {
    RawBytes in;
    RawBytes ansi;
    UString wide;
  };
  const Case cases[] = {
      {Bytes({0xC3}), Bytes({0xBF}), u"\uFFFD"},              // lead byte at the end
      {Bytes({0xC3, 0x41}), Bytes({0xC1}), u"\u00C1"},        // follow byte not tested
      {Bytes({0xED, 0xA0, 0x80}), Bytes({0xBF}), u"\uFFFD"},  // encoded surrogate
      {Bytes({0xC5, 0x81}), Bytes({0xBF}), u"\u0141"},        // not in the code page
      {Bytes({0xE2, 0x82, 0xAC}), Bytes({0x80}), u"\u20AC"},
      {Bytes({0xF0, 0x9F, 0x98, 0x80}), Bytes({0xBF}), u"\U0001F600"},  // four bytes
      {Bytes({0x80, 'a'}), Bytes({0xBF, 'a'}), u"\uFFFDa"},             // stray follow byte
      {Bytes({0xF8, 'a'}), Bytes({0xBF, 'a'}), u"\uFFFDa"},
      {Bytes({0xE2, 0x82}), Bytes({0xBF, 0xBF}), u"\uFFFD\uFFFD"},      // cut short
      {Bytes({0xC3, 0x00, 'A'}), Bytes({0xBF, 0x00, 'A'}), u"\uFFFD"},  // NUL ends UTF-16 only
      {Bytes({0xF4, 0x90, 0x80, 0x80}), Bytes({0xBF}), u"\uFFFD"},      // beyond U+10FFFF
      {Bytes({0xF0, 0x80, 0x80, 0x80}), Bytes({0xBF}), u"\uFFFD"},      // overlong four bytes
      {"", "", u""},
      // ASCII before, between and after the rest
      {"plain", "plain", u"plain"},
      {Bytes({'a', 'b', 0xC3, 0xA4, 'c'}), Bytes({'a', 'b', 0xE4, 'c'}), u"ab\u00E4c"},
      {Bytes({'a', 'b', 0x00, 0xC3, 0xA4}), Bytes({'a', 'b', 0x00, 0xE4}), u"ab"},
      {Bytes({'a', 0x80}), Bytes({'a', 0xBF}), u"a\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(UTF8ToWin1252(c.in), c.ansi);
    RawBytes inPlace = c.in;
    UTF8ToWin1252InPlace(inPlace);
    EXPECT_EQ(inPlace, c.ansi);
    EXPECT_EQ(UTF8ToUnicode(c.in), c.wide);
  }
}

// ASCII runs of every length around the eight-byte steps, with multi-byte and broken
// sequences before, between and after them, converted apart and in place.
TEST(CodePage, Utf8AsciiRunsAroundMultiByteCharacters) {
  for (std::size_t vor = 0; vor <= 17; ++vor) {
    for (std::size_t nach = 0; nach <= 17; nach += 3) {
      const RawBytes a(vor, 'a'), b(nach, 'B');
      const RawBytes in = a + "\xC3\xA4" + b + "\xE2\x82\xAC" + a + "\x80" + b + "\x01\x7F";
      const RawBytes ansi = a + "\xE4" + b + "\x80" + a + "\xBF" + b + "\x01\x7F";
      SCOPED_TRACE(std::to_string(vor) + "/" + std::to_string(nach));
      EXPECT_EQ(UTF8ToWin1252(in), ansi);
      RawBytes inPlace = in;
      UTF8ToWin1252InPlace(inPlace);
      EXPECT_EQ(inPlace, ansi);
      EXPECT_EQ(UTF8ToWin1252(a + b), a + b);
    }
  }
}

TEST(CodePage, UnicodeToUtf8) {
  struct Case {
    UString in;
    RawBytes out;
  };
  const Case cases[] = {
      {u"A\u00E4\u20AC", Bytes({'A', 0xC3, 0xA4, 0xE2, 0x82, 0xAC})},
      {u"\U0001F600", Bytes({0xF0, 0x9F, 0x98, 0x80})},
      {u"a\xD83D", Bytes({'a', 0xEF, 0xBF, 0xBD})},  // lone high surrogate at the end
      {u"\xD83Dx", Bytes({0xEF, 0xBF, 0xBD, 'x'})},
      {u"\xDE00", Bytes({0xEF, 0xBF, 0xBD})},  // lone low surrogate
      {UString(u"a\0b", 3), "a"},              // up to the first NUL
  };
  for (const Case& c : cases) EXPECT_EQ(UnicodeToUTF8(c.in), c.out);
}

TEST(CodePage, Utf8Trim) {
  EXPECT_EQ(UTF8Trim(" \t\r\n"), "");
  EXPECT_EQ(UTF8Trim(" \tab c\r\n"), "ab c");
  EXPECT_EQ(UTF8Trim("abc"), "abc");
  EXPECT_EQ(UTF8Trim(""), "");
  EXPECT_EQ(RawToUTF8(Bytes({0xFC})), Bytes({0xFC}));
}

TEST(AnsiText, EqualityAndPrefix) {
  EXPECT_TRUE(AnsiTextEqual("STRASSE", "strasse"));
  EXPECT_TRUE(AnsiTextEqual(Bytes({0xC4, 'R', 0xDC}), Bytes({0xE4, 'r', 0xFC})));  // ÄRÜ / ärü
  EXPECT_FALSE(AnsiTextEqual(Bytes({0xDF}), "SS"));
  EXPECT_FALSE(AnsiTextEqual("", "a"));
  EXPECT_TRUE(AnsiTextEqual("", ""));
  EXPECT_TRUE(AnsiStrEqual("abc", "abc"));
  EXPECT_FALSE(AnsiStrEqual("abc", "ABC"));

  EXPECT_FALSE(AnsiStrStartsWith("", "abc"));
  EXPECT_TRUE(AnsiStrStartsWith("", ""));
  EXPECT_TRUE(AnsiStrStartsWith("ab", "abc"));
  EXPECT_FALSE(AnsiStrStartsWith("AB", "abc"));
  EXPECT_FALSE(AnsiStrStartsWith("abcd", "abc"));
}

TEST(AnsiText, Compare) {
  EXPECT_LT(AnsiStrCompare("abc", "abd"), 0);
  EXPECT_EQ(AnsiStrCompare("ab", "abc"), -1);
  EXPECT_EQ(AnsiStrCompare("abc", "abc"), 0);
  EXPECT_GT(AnsiStrCompare(Bytes({0xC4}), "Z"), 0);  // unsigned bytes
  EXPECT_EQ(AnsiTextCompare("ABC", "abc"), 0);
  EXPECT_EQ(AnsiTextCompare(Bytes({0xE4}), Bytes({0xC4})), 0);
  EXPECT_LT(AnsiTextCompare("abc", "ABD"), 0);
  EXPECT_LT(AnsiStrCompare("B", "a"), 0);
}

TEST(AnsiText, CaseTables) {
  // ä ö ü ß µ ÿ š œ ž ÷ -> Ä Ö Ü ß µ Ÿ Š Œ Ž ÷
  EXPECT_EQ(AnsiUpperCopy(Bytes({0xE4, 0xF6, 0xFC, 0xDF, 0xB5, 0xFF, 0x9A, 0x9C, 0x9E, 0xF7, 'q'})),
            Bytes({0xC4, 0xD6, 0xDC, 0xDF, 0xB5, 0x9F, 0x8A, 0x8C, 0x8E, 0xF7, 'Q'}));
  EXPECT_EQ(AnsiLowerCopy(Bytes({0xC4, 0xD6, 0xDC, 0xD7, 0x9F, 0x8A, 0x8C, 0x8E, 'Q', 0xDF})),
            Bytes({0xE4, 0xF6, 0xFC, 0xD7, 0xFF, 0x9A, 0x9C, 0x9E, 'q', 0xDF}));
  EXPECT_EQ(AnsiUpperCopy(Bytes({'a', 0, 'b'})), "A");  // up to the first NUL
  // The two tables are each other's reverse.
  for (int b = 0; b < 256; ++b) {
    const Byte u = AnsiUpperChar(static_cast<Byte>(b));
    if (u != b) {
      EXPECT_EQ(AnsiLowerChar(u), b) << b;
    }
    const Byte l = AnsiLowerChar(static_cast<Byte>(b));
    if (l != b) {
      EXPECT_EQ(AnsiUpperChar(l), b) << b;
    }
  }
}

}  // namespace
