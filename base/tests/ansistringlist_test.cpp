/*
 * Checks the byte-string list TAnsiStringList, the string hash TAnsiStringHash and the byte-text
 * number conversions, using only their public calls. Each test builds its own lists and hashes, so
 * tests share no state apart from the three expected messages. List contents are compared as whole
 * vectors through Entries. Expected list errors go through ExpectListError, which also checks the
 * exact message text. The float tests use the UTF-16 reading, TryStrToFloat, as the yardstick that
 * the byte readings must match.
 */
#include "base/qvtansistringlist.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/qvtbytestring.h"
#include "platform/rtl.h"

namespace {

// Messages are compared in full, so any change of wording in the list code fails these tests. The
// index message ends with the bad index in parentheses, as the -1 and 6 cases further down show.
const UString kIndexError5 = u"Listenindex au\u00DFerhalb des g\u00FCltigen Bereichs (5)";
const UString kSortedError = u"Operation f\u00FCr sortierte Listen nicht zul\u00E4ssig";
const UString kDuplicateError = u"In der String-Liste sind Duplikate nicht zul\u00E4ssig";

// Copies every entry in index order, so one EXPECT_EQ checks both content and order and prints the
// whole list on failure.
std::vector<RawBytes> Entries(const TAnsiStrings& list) {
  std::vector<RawBytes> r;
  for (int i = 0; i < list.Count(); ++i) r.push_back(list.Get(i));
  return r;
}

using Lines = std::vector<RawBytes>;

// Runs f, expects the list error with exactly this message.
template <typename F>
void ExpectListError(F f, const UString& message) {
  try {
    f();
    // Reached only when f returns normally. An exception of any other type is not caught here and
    // is left for gtest to report.
    ADD_FAILURE() << "no EListError";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), message);
  }
}

TEST(AnsiStringList, SortedDuplicateRules) {
  // The second argument sorts the list and the third makes comparisons case-sensitive. With
  // dupIgnore, the insensitive duplicate "ABC" is dropped and Add returns the index of the entry
  // that already holds it.
  TAnsiStringList ignore(dupIgnore, true, false);
  ignore.Add("Abc");
  ignore.Add("x");
  EXPECT_EQ(ignore.Add("ABC"), 0);
  EXPECT_EQ(Entries(ignore), (Lines{"Abc", "x"}));

  TAnsiStringList error(dupError, true, false);
  error.Add("Abc");
  ExpectListError([&] { error.Add("ABC"); }, kDuplicateError);
  EXPECT_EQ(Entries(error), (Lines{"Abc"}));

  // dupAccept: an equal string goes before the first of its equals.
  TObject marker;
  // After b and a the list is a, b. B equals b, so it goes before it, giving a, B, b. The second b
  // then lands at index 1 ahead of both equals, so the list becomes a, b(marker), B, b.
  TAnsiStringList accept(dupAccept, true, false);
  accept.Add("b");
  accept.Add("a");
  accept.Add("B");
  EXPECT_EQ(accept.AddObject("b", &marker), 1);
  EXPECT_EQ(accept.GetObject(1), &marker);
  EXPECT_EQ(accept.Count(), 4);
  int index = -1;
  // Find reports the first of the equal entries, which is index 1. On a miss it returns the insert
  // position, here 4, which is after every entry.
  EXPECT_TRUE(accept.Find("B", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(accept.Find("c", index));
  EXPECT_EQ(index, 4);
  EXPECT_EQ(accept.IndexOf("A"), 0);
  EXPECT_EQ(accept.IndexOf("zz"), -1);

  // Case-sensitive sorted list keeps both forms.
  TAnsiStringList sensitive(dupIgnore, true, true);
  sensitive.Add("abc");
  sensitive.Add("ABC");
  // Bytewise, 'A' (0x41) sorts before 'a' (0x61). An IndexOf that differs only in case finds
  // nothing.
  EXPECT_EQ(Entries(sensitive), (Lines{"ABC", "abc"}));
  EXPECT_EQ(sensitive.IndexOf("Abc"), -1);
}

TEST(AnsiStringList, SortingIsBytewise) {
  TAnsiStringList list;
  for (const char* s : {"b", "B", "a"}) list.Add(s);
  list.SetSorted(true);
  // A new list compares case-insensitively. Switching to case-sensitive on a sorted list re-sorts
  // it: B (0x42) < a (0x61) < b.
  ASSERT_EQ(list.CompareStrings("B", "b"), 0);
  list.SetCaseSensitive(true);
  EXPECT_EQ(Entries(list), (Lines{"B", "a", "b"}));

  TAnsiStringList umlauts;
  for (const char* s : {"\xC4pfel", "zebra", "Zahn", "apfel"}) umlauts.Add(s);
  umlauts.Sort();
  // Case-insensitive, so Zahn sorts before zebra ('a' < 'e'). The byte 0xC4 is above every ASCII
  // letter, so that word ends up last.
  EXPECT_EQ(Entries(umlauts), (Lines{"apfel", "Zahn", "zebra", "\xC4pfel"}));

  // A larger unsorted list ends up ordered, objects travelling with their strings.
  TAnsiStringList big;
  std::vector<TObject> objects(200);
  for (int i = 0; i < 200; ++i) {
    // 73 and 200 share no factor, so v runs through every value 0..199 exactly once, in a
    // scrambled order.
    const int v = (i * 73) % 200;
    big.AddObject(AnsiIntToStr(1000 + v), &objects[static_cast<std::size_t>(v)]);
  }
  big.SetSorted(true);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(big.Get(i), AnsiIntToStr(1000 + i));
    EXPECT_EQ(big.GetObject(i), &objects[static_cast<std::size_t>(i)]);
  }

  // CustomSort does nothing on a list flagged sorted.
  big.CustomSort([](TAnsiStringList& l, int a, int b) { return -l.CompareStrings(l.Get(a), l.Get(b)); });
  // The descending comparator would put 1199 first. The list still starting with 1000 shows the
  // call did nothing.
  EXPECT_EQ(big.Get(0), "1000");
  big.SetSorted(false);
  big.CustomSort([](TAnsiStringList& l, int a, int b) { return -l.CompareStrings(l.Get(a), l.Get(b)); });
  EXPECT_EQ(big.Get(0), "1199");
}

TEST(AnsiStringList, ErrorsLeaveTheListUnchanged) {
  TAnsiStringList list;
  for (const char* s : {"a", "b", "c", "d", "e"}) list.Add(s);
  // Count is 5, so 5 is the first invalid index for reading, writing, deleting and exchanging.
  ExpectListError([&] { list.Put(5, "x"); }, kIndexError5);
  ExpectListError([&] { list.PutObject(5, nullptr); }, kIndexError5);
  ExpectListError([&] { list.Get(5); }, kIndexError5);
  ExpectListError([&] { list.GetObject(-1); }, u"Listenindex au\u00DFerhalb des g\u00FCltigen Bereichs (-1)");
  ExpectListError([&] { list.Delete(5); }, kIndexError5);
  // Insert accepts Count itself, so 6 is the first invalid insert index here.
  ExpectListError([&] { list.Insert(6, "x"); }, u"Listenindex au\u00DFerhalb des g\u00FCltigen Bereichs (6)");
  ExpectListError([&] { list.Exchange(0, 5); }, kIndexError5);
  // A bad target of Move does not lose the entry taken out.
  ExpectListError([&] { list.Move(1, 5); }, kIndexError5);
  // None of the failed calls above changed the list, including the Move whose target was out of
  // range.
  EXPECT_EQ(Entries(list), (Lines{"a", "b", "c", "d", "e"}));

  list.Insert(5, "f");  // Count itself is a valid insert position
  // Takes the entry at 0 out and puts it at the last index, 5, so "a" moves to the end.
  list.Move(0, 5);
  EXPECT_EQ(Entries(list), (Lines{"b", "c", "d", "e", "f", "a"}));
  list.Exchange(0, 5);
  EXPECT_EQ(Entries(list), (Lines{"a", "c", "d", "e", "f", "b"}));

  list.SetSorted(true);
  // Turning sorting on has just re-sorted the list to a..f. Any call that places a string at a
  // chosen index is now refused with the sorted-list message.
  ExpectListError([&] { list.Insert(0, "x"); }, kSortedError);
  ExpectListError([&] { list.Put(0, "x"); }, kSortedError);
  ExpectListError([&] { list.Move(0, 2); }, kSortedError);
  EXPECT_EQ(Entries(list), (Lines{"a", "b", "c", "d", "e", "f"}));
  TObject o;
  list.PutObject(0, &o);  // objects may change on a sorted list
  EXPECT_EQ(list.GetObject(0), &o);
  EXPECT_EQ(list.IndexOfObject(&o), 0);
  // Only entry 0 holds an object, so the first entry with a null object is at index 1.
  EXPECT_EQ(list.IndexOfObject(nullptr), 1);
}

TEST(AnsiStringList, TextProperty) {
  TAnsiStringList list;
  list.Add("a");
  list.Add("b");
  // Every line, including the last, is followed by CR LF.
  EXPECT_EQ(list.GetTextStr(), "a\r\nb\r\n");
  EXPECT_STREQ(list.GetText().get(), "a\r\nb\r\n");

  struct Case {
    RawBytes text;
    Lines lines;
  };
  // A lone CR or LF also ends a line, so "\n\r" gives two breaks and an empty line between them. A
  // break at the very end adds no empty entry, and a NUL ends the text.
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"\r\n", {""}},
      {"", {}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {RawBytes("a\0b\r\nc", 6), {"a"}},
  };
  for (const Case& c : cases) {
    list.SetTextStr(c.text);
    EXPECT_EQ(Entries(list), c.lines) << testing::PrintToString(c.text);
  }

  // Another line break is cut by substring search.
  list.SetLineBreak("|");
  list.SetTextStr("a|b||c|");
  // Each "|" ends one line, so "||" yields an empty entry. The trailing "|" adds none.
  EXPECT_EQ(Entries(list), (Lines{"a", "b", "", "c"}));
  EXPECT_EQ(list.GetTextStr(), "a|b||c|");
  list.SetText("x|y");
  EXPECT_EQ(Entries(list), (Lines{"x", "y"}));
}

TEST(AnsiStringList, DelimitedText) {
  TAnsiStringList list;
  list.Add("a b");
  list.Add("c");
  // "a b" is quoted because it contains a blank. "c" needs no quotes.
  EXPECT_EQ(list.GetCommaText(), "\"a b\",c");

  struct Case {
    RawBytes text;
    Lines lines;
  };
  // Outside quotes, blanks around a field are skipped. A doubled quote inside quotes stands for
  // one quote character, and an unclosed quote runs to the end of the text.
  const Case reads[] = {
      {",x,", {"", "x", ""}},
      {"\"\"", {""}},
      {" a , b ,c", {"a", "b", "c"}},
      {"a b", {"a", "b"}},  // a blank ends an unquoted field
      {"\"say \"\"hi\"\"\",z", {"say \"hi\"", "z"}},
      {"\"open", {"open"}},
      {"", {}},
  };
  for (const Case& c : reads) {
    list.SetCommaText(c.text);
    EXPECT_EQ(Entries(list), c.lines) << c.text;
  }

  // A list holding one empty string is written as a pair of quotes, so that it reads back as one
  // entry and not as an empty list. An empty field in the middle needs no quotes.
  const Case writes[] = {
      {"\"\"", {""}},
      {"a,\"b,c\",\"d\"\"e\",\"f\tg\"", {"a", "b,c", "d\"e", "f\tg"}},
      {"a,,b", {"a", "", "b"}},
      {"", {}},
  };
  for (const Case& c : writes) {
    list.Clear();
    for (const RawBytes& s : c.lines) list.Add(s);
    EXPECT_EQ(list.GetCommaText(), c.text);
    // And back again.
    list.SetCommaText(c.text);
    EXPECT_EQ(Entries(list), c.lines);
  }

  // Own delimiter and quote; strict delimiter keeps blanks inside fields.
  TAnsiStringList own;
  own.SetDelimiter(';');
  own.SetQuoteChar('\'');
  own.SetDelimitedText("a b;'c;d'; e");
  // Without the strict setting, the blank in "a b" splits it into two fields. The quoted "c;d"
  // keeps its delimiter.
  EXPECT_EQ(Entries(own), (Lines{"a", "b", "c;d", "e"}));
  EXPECT_EQ(own.GetDelimitedText(), "a;b;'c;d';e");
  own.SetStrictDelimiter(true);
  own.SetDelimitedText("a b; e ;");
  // With the strict setting, only the delimiter splits fields and blanks stay in place. The
  // trailing ";" yields a final empty entry.
  EXPECT_EQ(Entries(own), (Lines{"a b", " e ", ""}));
  EXPECT_EQ(own.GetDelimitedText(), "a b; e ;");
  // Reading CommaText leaves the list's own settings alone.
  EXPECT_EQ(own.GetCommaText(), "a b, e ,");
  EXPECT_EQ(own.GetDelimiter(), ';');
  EXPECT_EQ(own.GetQuoteChar(), '\'');
}

TEST(AnsiStringList, ChangeEventsAndUpdates) {
  TAnsiStringList list;
  int changing = 0;
  int changed = 0;
  TObject* sender = nullptr;
  list.OnChanging = [&](TObject* s) { ++changing; };
  list.OnChange = [&](TObject* s) {
    ++changed;
    sender = s;
  };
  list.Add("a");
  // A single Add fires OnChanging once and OnChange once. OnChange passes the list itself as its
  // sender.
  EXPECT_EQ(changing, 1);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(sender, &list);

  // One pair for a whole update, however much happens inside.
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add("b");
  list.Delete(0);
  list.EndUpdate();
  // The inner EndUpdate leaves one level of update open, so nothing fires yet. The pair fires only
  // when the outer level ends.
  EXPECT_EQ(changed, 1);
  list.EndUpdate();
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(changed, 2);

  list.SetTextStr("x\r\ny\r\nz");
  // Replacing the whole text counts as one change, however many lines it holds.
  EXPECT_EQ(changing, 3);
  EXPECT_EQ(changed, 3);

  // Errors notify nothing; Clear of an empty list notifies nothing.
  EXPECT_THROW(list.Delete(7), EListError);
  list.Clear();
  list.Clear();
  // Only the first Clear fires, taking changed from 3 to 4. The failed Delete and the Clear of an
  // empty list fire nothing.
  EXPECT_EQ(changed, 4);
}

TEST(AnsiStringList, CapacityGrowth) {
  TAnsiStringList list;
  std::vector<int> capacities;
  for (int i = 0; i < 100; ++i) {
    list.Add("x");
    if (capacities.empty() || capacities.back() != list.GetCapacity()) capacities.push_back(list.GetCapacity());
  }
  // The expected steps are +4 while capacity is at most 8, then +16 up to 76, then a quarter of
  // the capacity: 76 + 19 = 95 and 95 + 23 = 118.
  EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
  list.SetCapacity(50);  // below Count: ignored
  EXPECT_EQ(list.GetCapacity(), 118);
  list.SetCapacity(100);
  EXPECT_EQ(list.GetCapacity(), 100);
  list.Clear();
  EXPECT_EQ(list.GetCapacity(), 0);
}

TEST(AnsiStringList, AssignNamesAndObjects) {
  TObject o1, o2;
  TAnsiStringList source;
  source.SetDelimiter(';');
  source.SetNameValueSeparator(':');
  source.AddObject("Key:1", &o1);
  source.AddObject("other:2", &o2);

  TAnsiStringList copy;
  copy.Add("old");
  // Assign replaces the old contents and takes over the objects, the delimiter and the name-value
  // separator.
  copy.Assign(source);
  EXPECT_EQ(Entries(copy), (Lines{"Key:1", "other:2"}));
  EXPECT_EQ(copy.GetObject(1), &o2);
  EXPECT_EQ(copy.GetDelimiter(), ';');
  // Names are cut at the ':' taken over from the source and compared without case. A whole
  // "name:value" text is therefore not a name.
  EXPECT_EQ(copy.IndexOfName("KEY"), 0);
  EXPECT_EQ(copy.IndexOfName("Key:1"), -1);
  EXPECT_EQ(copy.IndexOfName("missing"), -1);
  EXPECT_EQ(copy.IndexOf("OTHER:2"), 1);
  copy.Assign(copy);  // assigning a list to itself keeps it
  EXPECT_EQ(copy.Count(), 2);

  // Put keeps the object.
  copy.Put(0, "new");
  EXPECT_EQ(copy.Get(0), "new");
  EXPECT_EQ(copy.GetObject(0), &o1);
}

TEST(AnsiStringList, StreamsAndFiles) {
  TAnsiStringList list;
  list.Add("\xE4");
  list.Add("b");
  TMemoryStream stream;
  list.SaveToStream(stream);
  // One byte for 0xE4, one for b, and CR LF after each: 6 bytes in all. The byte is written as it
  // is, without conversion.
  ASSERT_EQ(stream.GetSize(), 6);
  EXPECT_EQ(RawBytes(reinterpret_cast<const char*>(stream.Memory()), 6), "\xE4\r\nb\r\n");

  // Loading reads from the current position; a BOM is just bytes.
  TMemoryStream in;
  const RawBytes content = "skip\xEF\xBB\xBFx\ny";
  in.WriteBuffer(content.data(), static_cast<std::int64_t>(content.size()));
  in.SetPosition(4);
  list.LoadFromStream(in);
  // Loading starts at position 4, after "skip". The three BOM bytes are kept as part of the first
  // entry.
  EXPECT_EQ(Entries(list), (Lines{"\xEF\xBB\xBFx", "y"}));

  char dir[] = "/tmp/ansilistXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const UString file = Utf8ToUString(std::string(dir) + "/list.txt");
  list.SaveToFile(file);
  TAnsiStringList loaded;
  loaded.LoadFromFile(file);
  EXPECT_EQ(Entries(loaded), Entries(list));
  EXPECT_THROW(loaded.LoadFromFile(Utf8ToUString(std::string(dir) + "/missing.txt")), EStreamError);
  // A failed load throws and leaves the previously loaded entries in place.
  EXPECT_EQ(Entries(loaded), Entries(list));
  DeleteFile(file);
  rmdir(dir);
}

TEST(AnsiStringHash, BucketsAndLookup) {
  // With one bucket every key lands in the same chain, so lookup must tell keys apart by comparing
  // the whole key. A repeated key returns its later value, and a lookup that differs only in case
  // finds nothing.
  TAnsiStringHash one(1);
  one.Add("k", 1);
  one.Add("k", 2);
  one.Add("other", 3);
  EXPECT_EQ(one.ValueOf("k"), 2);
  EXPECT_EQ(one.ValueOf("other"), 3);
  EXPECT_EQ(one.ValueOf("never"), -1);
  EXPECT_EQ(one.ValueOf("K"), -1);
  one.Clear();
  EXPECT_EQ(one.ValueOf("k"), -1);
  // Clear empties the entries but keeps the bucket count.
  EXPECT_EQ(one.Size(), 1u);

  EXPECT_EQ(one.HashOf(""), 0u);
  EXPECT_EQ(one.HashOf("A"), 0x41u);
  // The expected 0x146 equals 0x41 times four plus 0x42.
  EXPECT_EQ(one.HashOf("AB"), 0x146u);
  // The rotation carries the top bits round.
  EXPECT_EQ(one.HashOf("ABCDEFGHIJKLMNOPQ"), 0xF18E5B35u);

  TAnsiStringHash many(256);
  for (int i = 0; i < 2000; ++i) many.Add("key" + AnsiIntToStr(i), i);
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(many.ValueOf("key" + AnsiIntToStr(i)), i);

  TAnsiStringHash zero(0);  // no buckets would leave nothing to take a modulo of
  zero.Add("a", 5);
  EXPECT_EQ(zero.ValueOf("a"), 5);
}

TEST(AnsiNumbers, IntegerConversions) {
  EXPECT_EQ(AnsiIntToStr(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(AnsiIntToStr(42), "42");

  struct Case {
    RawBytes text;
    bool ok;
    std::int32_t value;
  };
  const Case ints[] = {
      {"123", true, 123},       {"  -45", true, -45},   {"+7", true, 7},
      {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"-2147483649", false, 0},
      {"12a", false, 0},        {"", false, 0},         {"1 ", false, 0},
      {"$1F", true, 31},        {RawBytes("1\0" "2", 3), false, 0},
  };
  for (const Case& c : ints) {
    std::int32_t v = -99;
    EXPECT_EQ(AnsiTryStrToInt(c.text, v), c.ok) << testing::PrintToString(c.text);
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }

  struct UCase {
    RawBytes text;
    bool ok;
    Cardinal value;
  };
  const UCase uints[] = {
      {"4294967295", true, 4294967295u}, {"4294967296", false, 0}, {"-1", false, 0},
      {"0", true, 0},                    {"x", false, 0},
  };
  for (const UCase& c : uints) {
    Cardinal v = 7;
    EXPECT_EQ(AnsiTryStrToUInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(AnsiNumbers, FloatConversions) {
  TFormatSettings point = TFormatSettings::Invariant();
  TFormatSettings comma = TFormatSettings::Invariant();
  comma.DecimalSeparator = u',';

  Extended v = 0;
  // Blanks around the number are accepted. The decimal separator comes only from the given
  // settings, so "12,5" is read only with the comma settings.
  EXPECT_TRUE(AnsiTryStrToFloat(" 12.5 ", v, point));
  EXPECT_EQ(v, 12.5L);
  EXPECT_TRUE(AnsiTryStrToFloat("-1.5E3", v, point));
  EXPECT_EQ(v, -1500);
  EXPECT_FALSE(AnsiTryStrToFloat("12,5", v, point));
  EXPECT_TRUE(AnsiTryStrToFloat("12,5", v, comma));
  EXPECT_EQ(v, 12.5L);
  EXPECT_FALSE(AnsiTryStrToFloat("", v, point));
  EXPECT_FALSE(AnsiTryStrToFloat("  ", v, point));
  EXPECT_FALSE(AnsiTryStrToFloat("1.5x", v, point));

  EXPECT_EQ(AnsiFloatToStrF(3.14159L, TFloatFormat::ffFixed, 15, 2, point), "3.14");
  EXPECT_EQ(AnsiFloatToStrF(3.14159L, TFloatFormat::ffFixed, 15, 2, comma), "3,14");
}

// Plain decimal texts are read from their bytes; every text must come out as the general
// reading of its UTF-16 form gives it: same answer, same value, same sign of zero.
TEST(AnsiNumbers, FloatTextsReadLikeTheGeneralReading) {
  const TFormatSettings point = TFormatSettings::Invariant();
  // A 1 followed by 400 zeros, and its counterpart with 400 zeros after the point, test readings
  // far beyond the range of ordinary digits.
  const std::string grosseZahl = "1" + std::string(400, '0');
  const std::string kleineZahl = "0." + std::string(400, '0') + "1";
  const std::vector<std::string> texte = {
      "12.5", " 412345.67 ", "-0", "-0.0", "+3.25", "-.5", "5.", ".", "-", "+", "+-1", "--1", "1.2.3",
      "1e5", "1E-3", "0.1", "00012.50", "123456789012345678901234567890", "9007199254740993",
      "5654321.000000000001", grosseZahl, kleineZahl, "-" + grosseZahl, "1,5", "1 5", "\t7", "7\t", "0x10",
      "\xB9", "", "9007199254740992", "900719925474099.1", "0.0000000000000000000001",
      "0.00000000000000000000001", "32351365.241", "-5500104.000", "0.3", "123456789.987654321",
  };
  for (const std::string& t : texte) {
    Extended schnell = 7, allgemein = 7;
    const bool oSchnell = AnsiTryStrToFloat(t, schnell, point);
    // Only blanks are trimmed before the general reading, so the tab cases are compared untrimmed.
    // An empty or all-blank text counts as refused without calling TryStrToFloat.
    std::size_t a = 0, b = t.size();
    while (a < b && t[a] == ' ') ++a;
    while (b > a && t[b - 1] == ' ') --b;
    const bool oAllgemein = a < b && TryStrToFloat(Win1252ToUnicode(t.substr(a, b - a)), allgemein, point);
    EXPECT_EQ(oSchnell, oAllgemein) << t;
    if (oSchnell && oAllgemein) {
      EXPECT_EQ(schnell, allgemein) << t;
      EXPECT_EQ(std::signbit(schnell), std::signbit(allgemein)) << t;
    }
    // the plain reading alone takes no text the general one refuses, nor reads one otherwise
    Extended einfach = 7;
    if (AnsiTryStrToFloatEinfach(t, einfach, point)) {
      EXPECT_TRUE(oAllgemein) << t;
      EXPECT_EQ(einfach, allgemein) << t;
      EXPECT_EQ(std::signbit(einfach), std::signbit(allgemein)) << t;
    }
  }
  // Coordinate-like texts of every length of whole part and decimals, with the digits of a
  // fixed sequence: the plain reading gives the very double of the general one.
  unsigned long long x = 88172645463325252ULL;
  // 17 whole lengths times 13 decimal counts times 40 texts gives 8840 texts. The xorshift steps
  // from a fixed seed make them the same on every run.
  for (int iGanz = 1; iGanz <= 17; ++iGanz)
    for (int iStellen = 0; iStellen <= 12; ++iStellen)
      for (int n = 0; n < 40; ++n) {
        std::string t;
        for (int i = 0; i < iGanz + iStellen; ++i) {
          x ^= x << 13, x ^= x >> 7, x ^= x << 17;
          // When iStellen is 0, i never reaches iGanz, so no point is written and the text is a
          // whole number. A leading 0 digit can occur.
          if (i == iGanz) t += '.';
          t += static_cast<char>('0' + x % 10);
        }
        Extended einfach = 7, allgemein = 7;
        ASSERT_TRUE(AnsiTryStrToFloatEinfach(t, einfach, point)) << t;
        ASSERT_TRUE(TryStrToFloat(Win1252ToUnicode(t), allgemein, point)) << t;
        ASSERT_EQ(einfach, allgemein) << t;
      }
}

}  // namespace
