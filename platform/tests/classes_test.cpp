/*
 * Tests for TList, TObjectList and TStringList. They cover index checks and their messages,
 * editing and sorting, including sorting with inconsistent comparators, and object ownership. For
 * string lists they also cover duplicates, case rules, the text, comma and name=value formats,
 * change events, and loading and saving through files and streams. Counted tracks how many objects
 * are still alive, which shows which operations free what. ListErrorText captures EListError
 * messages so their exact wording can be compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

#include "platform/classes.h"
#include "platform/rtl.h"
#include "platform/streams.h"

namespace {

// Counts its live instances, so tests see which list freed what.
struct Counted : TObject {
  // Every construction increments *live and every destruction decrements it, so *live counts
  // instances not yet freed.
  explicit Counted(int* live, int tag = 0) : live(live), tag(tag) { ++*live; }
  ~Counted() override { --*live; }
  int* live;
  int tag;
};

std::vector<UString> Lines(const TStringList& l) {
  std::vector<UString> out;
  for (int i = 0; i < l.Count(); ++i) out.push_back(l[i]);
  return out;
}

// Returns a sentinel when nothing is thrown, so a missing exception shows up as a message mismatch
// instead of passing.
template <class F>
UString ListErrorText(F&& f) {
  try {
    f();
  } catch (const EListError& e) {
    return e.Message();
  }
  return u"(no EListError)";
}

}  // namespace

// Get, Delete and Put accept indices 0..Count-1, while Insert also accepts Count. With two items,
// Get(2) and Insert(3) fail but Insert(2) succeeds.
TEST(List, IndexErrorsCarryTheIndex) {
  TList l;
  int a = 1, b = 2;
  l.Add(&a);
  l.Add(&b);
  EXPECT_EQ(ListErrorText([&] { l.Get(2); }), U8("Listenindex außerhalb des gültigen Bereichs (2)"));
  EXPECT_EQ(ListErrorText([&] { l.Delete(-1); }), U8("Listenindex außerhalb des gültigen Bereichs (-1)"));
  EXPECT_EQ(ListErrorText([&] { l.Insert(3, &a); }), U8("Listenindex außerhalb des gültigen Bereichs (3)"));
  EXPECT_THROW(l.Put(5, &a), EListError);
  EXPECT_THROW(l.Exchange(0, 2), EListError);
  EXPECT_THROW(l.Move(0, 2), EListError);
  EXPECT_THROW(l.SetCount(-1), EListError);
  l.Insert(2, &a);  // inserting at the end is allowed
  EXPECT_EQ(l.Count(), 3);
}

TEST(List, EditingOperations) {
  int v[5] = {0, 1, 2, 3, 4};
  TList l;
  for (auto& x : v) l.Add(&x);
  l.Move(0, 4);  // 1 2 3 4 0
  l.Exchange(0, 1);  // 2 1 3 4 0
  // The list holds 2 1 3 4 0, so v[3] sits at index 2.
  EXPECT_EQ(l.Remove(&v[3]), 2);
  EXPECT_EQ(l.Remove(&v[3]), -1);
  EXPECT_EQ(l.Extract(&v[0]), &v[0]);
  EXPECT_EQ(l.Extract(&v[0]), nullptr);
  // Afterwards the list is 2 nil 1 4. SetCount then appends a nil, and Pack removes both nils,
  // leaving 2 1 4.
  l.Insert(1, nullptr);
  l.SetCount(5);  // grows with nil
  EXPECT_EQ(l.Count(), 5);
  l.Pack();
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l.First(), &v[2]);
  EXPECT_EQ(l[1], &v[1]);
  EXPECT_EQ(l.Last(), &v[4]);
  l.Sort([](void* x, void* y) { return *static_cast<int*>(x) - *static_cast<int*>(y); });
  EXPECT_EQ(l.IndexOf(&v[1]), 0);
  EXPECT_EQ(l.IndexOf(&v[2]), 1);
  l.Put(0, &v[4]);
  EXPECT_EQ(l.Get(0), &v[4]);
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
}

TEST(List, CapacityGrowsAndShrinksButNeverBelowCount) {
  TList list;
  int a = 1, b = 2;
  list.SetCapacity(100);
  EXPECT_GE(list.Capacity(), 100);
  list.Add(&a);
  list.Add(&b);
  list.SetCapacity(2);
  EXPECT_EQ(list.Capacity(), 2);
  EXPECT_EQ(list.Get(1), &b);
  // A capacity below Count is refused, because it would drop items.
  EXPECT_THROW(list.SetCapacity(1), EListError);
}

TEST(List, SortSurvivesAnInconsistentCompare) {
  std::vector<int> v(200);
  TList l;
  for (auto& x : v) l.Add(&x);
  int calls = 0;
  // Successive calls answer -1, 0, 1 in a cycle. Sort must still finish and keep a permutation of
  // its items.
  l.Sort([&](void*, void*) { return (++calls % 3) - 1; });
  // Whatever order came out, it holds every item exactly once.
  ASSERT_EQ(l.Count(), 200);
  std::vector<void*> after;
  for (int i = 0; i < l.Count(); ++i) after.push_back(l.Get(i));
  std::vector<void*> sorted = after;
  // v is contiguous, so ordering the pointers reproduces &v[0], &v[1], and so on.
  std::sort(sorted.begin(), sorted.end(), std::less<void*>());
  for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(sorted[i], &v[i]) << i;

  // A comparator that always answers 0 must leave the order untouched, which shows the sort is
  // stable.
  l.Sort([](void*, void*) { return 0; });
  for (int i = 0; i < l.Count(); ++i) EXPECT_EQ(l.Get(i), after[static_cast<std::size_t>(i)]) << "equal items keep their order";
  l.Sort([](void* a, void* b) { return std::less<void*>()(a, b) ? -1 : std::less<void*>()(b, a) ? 1 : 0; });
  for (int i = 0; i < l.Count(); ++i) EXPECT_EQ(l.Get(i), &v[static_cast<std::size_t>(i)]);
}

TEST(ObjectList, OwnsWhatItHolds) {
  int live = 0;
  {
    TObjectList l;
    for (int i = 0; i < 4; ++i) l.Add(new Counted(&live, i));
    // live counts: 4, then 3 after Delete, 3 after Extract, 2 after delete kept, 1 after Remove,
    // still 1 after Put, 2 after Add, and 0 once the owning list is destroyed.
    l.Delete(0);
    EXPECT_EQ(live, 3);
    auto* kept = l.Items(0);
    EXPECT_EQ(l.Extract(kept), kept);  // extracted: handed back, not freed
    EXPECT_EQ(live, 3);
    delete kept;
    l.Remove(l.Items(0));
    EXPECT_EQ(live, 1);
    l.Put(0, new Counted(&live));  // the replaced item is freed
    EXPECT_EQ(live, 1);
    l.Add(new Counted(&live));
  }
  EXPECT_EQ(live, 0);

  Counted outside(&live);
  {
    // A list built with false frees nothing on Clear or on destruction, so outside stays alive.
    TObjectList notOwning(false);
    notOwning.Add(&outside);
    notOwning.Clear();
    notOwning.Add(&outside);
  }
  EXPECT_EQ(live, 1);
}

TEST(StringList, SortedListsAndDuplicates) {
  TStringList l;
  l.SetSorted(true);
  for (const char16_t* s : {u"mitte", u"Anfang", u"zuletzt", u"beta"}) l.Add(s);
  // The default comparison ignores case, so "Anfang" sorts before "beta".
  EXPECT_EQ(Lines(l), (std::vector<UString>{u"Anfang", u"beta", u"mitte", u"zuletzt"}));
  // dupIgnore: the existing index comes back, nothing is added
  EXPECT_EQ(l.Add(u"BETA"), 1);
  EXPECT_EQ(l.Count(), 4);
  int index = -1;
  EXPECT_TRUE(l.Find(u"MITTE", index));
  EXPECT_EQ(index, 2);
  // On a miss, index receives the insertion point, here between "beta" and "mitte".
  EXPECT_FALSE(l.Find(u"c", index));
  EXPECT_EQ(index, 2);  // where it would go
  EXPECT_EQ(l.IndexOf(u"ZULETZT"), 3);
  EXPECT_EQ(l.IndexOf(u"fehlt"), -1);

  l.Duplicates = dupError;
  EXPECT_EQ(ListErrorText([&] { l.Add(u"beta"); }), U8("In der String-Liste sind Duplikate nicht zulässig"));
  const UString sortedError = U8("Operation für sortierte Listen nicht zulässig");
  // A sorted list rejects every operation that places an item at a chosen index.
  EXPECT_EQ(ListErrorText([&] { l.Insert(0, u"x"); }), sortedError);
  EXPECT_EQ(ListErrorText([&] { l.Put(0, u"x"); }), sortedError);
  EXPECT_EQ(ListErrorText([&] { l.Move(0, 1); }), sortedError);
  EXPECT_EQ(ListErrorText([&] { l[9]; }), U8("Listenindex außerhalb des gültigen Bereichs (9)"));

  // dupAccept: a new equal entry goes before the ones already there
  int live = 0;
  TStringList acc(true);
  acc.Duplicates = dupAccept;
  acc.SetSorted(true);
  acc.AddObject(u"k", new Counted(&live, 1));
  acc.AddObject(u"a", new Counted(&live, 0));
  // Inserting "K" before the equal "k" gives a, K, k. Find then reports the first equal entry,
  // index 1.
  acc.AddObject(u"K", new Counted(&live, 2));
  ASSERT_EQ(acc.Count(), 3);
  EXPECT_EQ(acc[1], u"K");
  EXPECT_EQ(static_cast<Counted*>(acc.GetObject(2))->tag, 1);
  EXPECT_TRUE(acc.Find(u"k", index));
  EXPECT_EQ(index, 1);
}

TEST(StringList, CaseSensitivityAndSorting) {
  TStringList l;
  for (const char16_t* s : {u"b", u"B", u"a", u"A", u"c"}) l.Add(s);
  // The list is b B a A c; without case sensitivity, "a" at index 2 matches first.
  EXPECT_EQ(l.IndexOf(u"A"), 2);  // case-insensitive by default: finds "a" first
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf(u"A"), 3);
  l.Sort();
  // Under case sensitivity, each lower-case letter sorts just before its upper-case form.
  EXPECT_EQ(Lines(l), (std::vector<UString>{u"a", u"A", u"b", u"B", u"c"}));
  l.SetSorted(true);
  l.SetCaseSensitive(false);  // re-sorted under the new rule, still in order
  int index;
  EXPECT_TRUE(l.Find(u"C", index));
  EXPECT_EQ(index, 4);

  TStringList byLength;
  for (const char16_t* s : {u"dddd", u"a", u"ccc", u"bb", u"eeeee", u"f"}) byLength.Add(s);
  // The comparator receives the list and two indices and answers negative, zero or positive, like
  // the TList comparator.
  byLength.CustomSort([](TStringList& list, int i, int j) {
    return static_cast<int>(list[i].size()) - static_cast<int>(list[j].size());
  });
  for (int i = 1; i < byLength.Count(); ++i) EXPECT_LE(byLength[i - 1].size(), byLength[i].size());
  int calls = 0;
  byLength.CustomSort([&](TStringList&, int, int) { return (++calls % 3) - 1; });  // nonsense compare
  EXPECT_EQ(byLength.Count(), 6);
}

TEST(StringList, TextSplitsAtEveryLineBreak) {
  const struct {
    const char16_t* text;
    std::vector<UString> lines;
  } cases[] = {{u"a\r\nb\nc\rd\r\n", {u"a", u"b", u"c", u"d"}},
               {u"a\n\nb", {u"a", u"", u"b"}},
               {u"a\n\rb", {u"a", u"", u"b"}},
               {u"\r\n", {u""}},
               {u"", {}},
               {u"ohne Umbruch", {u"ohne Umbruch"}}};
  TStringList l;
  for (const auto& c : cases) {
    l.SetText(c.text);
    EXPECT_EQ(Lines(l), c.lines) << UStringToUtf8(c.text);
  }
  l.SetText(u"x\ny");
  // GetText puts LineBreak after every line, including the last; the default is CR LF.
  EXPECT_EQ(l.GetText(), u"x\r\ny\r\n");
  l.LineBreak = u"\n";
  EXPECT_EQ(l.GetText(), u"x\ny\n");
}

TEST(StringList, CommaAndDelimitedText) {
  TStringList l;
  for (const char16_t* s : {u"a", u"b c", u"d\"e", u""}) l.Add(s);
  // Items with a blank or a quote are quoted, with inner quotes doubled. An empty last item is
  // written as nothing, but a lone empty item is written as "" so that it differs from an empty
  // list.
  EXPECT_EQ(l.GetCommaText(), u"a,\"b c\",\"d\"\"e\",");
  TStringList back;
  back.SetCommaText(l.GetCommaText());
  EXPECT_EQ(Lines(back), Lines(l));

  const struct {
    const char16_t* text;
    std::vector<UString> lines;
  } cases[] = {{u"a b,c", {u"a", u"b", u"c"}},  // blanks separate outside quotes
               {u" \"x, y\" , z ", {u"x, y", u"z"}},
               {u"a,,b", {u"a", u"", u"b"}},
               {u"\"a\"b", {u"a", u"b"}},
               {u"\"offen", {u"offen"}},
               {u"", {}}};
  for (const auto& c : cases) {
    back.SetCommaText(c.text);
    EXPECT_EQ(Lines(back), c.lines) << UStringToUtf8(c.text);
  }
  TStringList one;
  one.Add(u"");
  EXPECT_EQ(one.GetCommaText(), u"\"\"");

  TStringList strict;
  strict.Delimiter = u';';
  strict.StrictDelimiter = true;
  // With StrictDelimiter, only ';' splits and single quotes are ordinary text. The trailing
  // delimiter yields an empty last item, and the output reproduces the input exactly.
  strict.SetDelimitedText(u"a b;'c';");
  EXPECT_EQ(Lines(strict), (std::vector<UString>{u"a b", u"'c'", u""}));
  EXPECT_EQ(strict.GetDelimitedText(), u"a b;'c';");
  strict.GetCommaText();  // reading comma text keeps the list's settings ...
  EXPECT_EQ(strict.Delimiter, u';');
  strict.SetCommaText(u",x,");  // ... writing it switches them for good
  EXPECT_EQ(Lines(strict), (std::vector<UString>{u"", u"x", u""}));
  EXPECT_EQ(strict.Delimiter, u',');
  strict.Clear();
  strict.Add(std::u16string(u"a\0b", 3));
  // An embedded NUL forces quoting, even under StrictDelimiter.
  EXPECT_EQ(strict.GetDelimitedText(), std::u16string(u"\"a\0b\"", 5));
}

TEST(StringList, AssignAndAddStrings) {
  int live = 0;
  Counted obj(&live);
  TStringList src;
  src.NameValueSeparator = u':';
  src.Delimiter = u'|';
  src.AddObject(u"z:1", &obj);
  src.Add(u"a:2");
  TStringList dst;
  dst.Add(u"alt");
  int changes = 0;
  dst.OnChange = [&](TObject*) { ++changes; };
  // Assign replaces the old line, copies the object pointers, the separator and the delimiter, and
  // raises OnChange only once.
  dst.Assign(src);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Lines(dst), Lines(src));
  EXPECT_EQ(dst.GetObject(0), &obj);
  EXPECT_EQ(dst.GetValue(u"a"), u"2");
  EXPECT_EQ(dst.GetDelimitedText(), u"z:1|a:2");
  TStringList sorted;
  sorted.SetSorted(true);
  sorted.AddStrings(src);
  // The second AddStrings is dropped item by item under the default dupIgnore.
  sorted.AddStrings(src);  // duplicates ignored
  EXPECT_EQ(Lines(sorted), (std::vector<UString>{u"a:2", u"z:1"}));
}

TEST(StringList, NameValueLines) {
  TStringList l;
  l.SetValue(u"Breite", u"10");
  l.SetValue(u"hoehe", u"20");
  l.Add(u"ohne Trenner");
  // Name matching ignores case. SetValue rewrites the whole line, while a missing name is appended
  // as name=value.
  l.SetValue(u"BREITE", u"30");  // names ignore case; the line takes the new name
  EXPECT_EQ(Lines(l), (std::vector<UString>{u"BREITE=30", u"hoehe=20", u"ohne Trenner"}));
  EXPECT_EQ(l.GetValue(u"Hoehe"), u"20");
  EXPECT_EQ(l.GetValue(u"fehlt"), u"");
  EXPECT_EQ(l.Names(1), u"hoehe");
  EXPECT_EQ(l.ValueFromIndex(1), u"20");
  EXPECT_EQ(l.Names(2), u"");
  EXPECT_EQ(l.ValueFromIndex(2), u"");
  EXPECT_EQ(l.IndexOfName(u"ohne Trenner"), -1);
  l.SetValue(u"hoehe", u"");  // an empty value removes the line
  EXPECT_EQ(l.Count(), 2);
  l.Add(u"a=b=c");
  // The split happens at the first separator only, so the rest of the line is the value.
  EXPECT_EQ(l.GetValue(u"a"), u"b=c");
  l.NameValueSeparator = u':';
  l.Add(u"k:v");
  EXPECT_EQ(l.GetValue(u"k"), u"v");
}

TEST(StringList, OwnedObjectsAndChangeEvents) {
  int live = 0;
  {
    TStringList l(true);
    l.AddObject(u"a", new Counted(&live));
    l.AddObject(u"b", new Counted(&live));
    l.InsertObject(0, u"c", new Counted(&live));
    // Starting from c a b, Move gives a b c, Delete(0) gives b c, and Exchange gives c b. Each
    // string carries its object along.
    l.Move(0, 2);
    EXPECT_EQ(live, 3);  // moving keeps the object
    EXPECT_EQ(l.IndexOfObject(l.GetObject(2)), 2);
    l.Delete(0);
    EXPECT_EQ(live, 2);
    l.Exchange(0, 1);
    EXPECT_EQ(l[0], u"c");
  }
  EXPECT_EQ(live, 0);

  TStringList l;
  int changes = 0, changing = 0;
  l.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &l);
    ++changes;
  };
  l.OnChanging = [&](TObject*) { ++changing; };
  l.Add(u"x");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(changing, 1);
  l.BeginUpdate();
  // Between BeginUpdate and EndUpdate no OnChange fires; EndUpdate then fires it once. SetText
  // counts as a single change.
  l.Add(u"y");
  l.SetCommaText(u"1,2,3");
  EXPECT_EQ(changes, 1);
  l.EndUpdate();
  EXPECT_EQ(changes, 2);
  l.SetText(u"p\nq");
  EXPECT_EQ(changes, 3);
}

TEST(StringList, FilesAndStreams) {
  const UString name = Utf8ToUString(::testing::TempDir()) + u"rtl_lines_\u00FC.txt";
  TStringList out;
  out.Add(U8("Flurstück"));
  out.Add(u"\u20AC 5");
  out.SaveToFile(name);
  TMemoryStream raw;
  raw.LoadFromFile(name);
  ASSERT_GE(raw.GetSize(), 3);
  // SaveToFile writes a UTF-8 byte order mark by default.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.Memory()), 3), "\xEF\xBB\xBF");
  TStringList in;
  in.LoadFromFile(name);
  EXPECT_EQ(Lines(in), Lines(out));

  out.WriteBOM = false;
  TMemoryStream ms;
  out.SaveToStream(ms);
  // Without a byte order mark, the stream holds exactly the UTF-8 of GetText.
  EXPECT_EQ(ms.GetSize(), static_cast<std::int64_t>(UStringToUtf8(out.GetText()).size()));

  const struct {
    std::string bytes;
    std::vector<UString> lines;
  } cases[] = {{"a\nb\xC3\xA4", {u"a", U8("bä")}},                       // UTF-8 without BOM
               {"x\xE4\x80y\r\n", {u"x\u00E4\u20ACy"}},                 // not UTF-8: Windows-1252
               {std::string("\xFF\xFE" "a\0\n\0\xAC\x20", 8), {u"a", u"\u20AC"}},  // UTF-16LE with BOM
               {"", {}}};
  for (const auto& c : cases) {
    TMemoryStream src;
    src.WriteBuffer(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size()));
    // Loading reads from the stream's current position, so it is rewound after writing.
    src.SetPosition(0);
    in.LoadFromStream(src);
    EXPECT_EQ(Lines(in), c.lines);
  }
  // The open failure reaches the caller as EStreamError.
  EXPECT_THROW(in.LoadFromFile(name + u".fehlt"), EStreamError);
  DeleteFile(name);
}
