/*
 * Unit tests for the in-memory XML model: the document and its lazily made root, elements with
 * child and attribute lists, typed value access, interned names, namespace registries and the
 * scope stack that maps prefixes. Each test builds a tree directly through the element API,
 * without reading or writing text. The tests check how ownership is handed over (extract,
 * exchange, add), lookup by name and by path, deep copying, and the conversions between stored
 * text and numbers or booleans. They also pin edge cases such as empty names, out-of-range indexes
 * and very deep trees.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/qvtxml.h"

TEST(XmlDocument, RootIsCreatedOnceAndCanBeExtracted) {
  TQVTXML doc;
  EXPECT_FALSE(doc.HasRoot());
  // GetRoot makes an empty-named root on its first call and returns the same pointer afterwards;
  // HasRoot turns true only once it has been called.
  TQVTXMLElement* r = doc.GetRoot();
  EXPECT_EQ(r->GetName(), "");
  EXPECT_EQ(doc.GetRoot(), r);
  // RootExtract hands ownership of the root to the caller and leaves the document without one.
  std::unique_ptr<TQVTXMLElement> taken = doc.RootExtract();
  EXPECT_EQ(taken.get(), r);
  EXPECT_FALSE(doc.HasRoot());

  auto other = std::make_unique<TQVTXMLElement>("x");
  // RootExchange swaps: the document takes "x", and other receives the previous root. There is
  // none here, so other ends up null.
  doc.RootExchange(other);
  EXPECT_EQ(doc.GetRoot()->GetName(), "x");
  EXPECT_EQ(other, nullptr);
}

TEST(XmlDocument, SharedRegistryOutlivesDocuments) {
  TQVTXMLNamespaceList registry;
  {
    TQVTXML a(&registry);
    // A registry passed in by pointer is shared, not owned, so the namespace added through
    // document a stays in it after a is destroyed.
    EXPECT_TRUE(a.NamespaceAdd("urn:u", "x", false));
    // With the last argument false, a second prefix for a known URI is accepted but does not
    // rename the entry, so the registry keeps one entry named "x".
    EXPECT_TRUE(a.NamespaceAdd("urn:u", "y", false));  // the earlier prefix stays
  }
  ASSERT_EQ(registry.GetCount(), 1);
  EXPECT_EQ(registry.ItemURIGet("urn:u")->GetName(), "x");
}

TEST(XmlElement, ChildFindCreatesOnceAndFollowsPaths) {
  TQVTXMLElement e("r");
  // With create true, ChildFind appends a missing child; a second call finds it instead of adding
  // another, as the count of 1 shows.
  TQVTXMLElement* a = e.ChildFind("a", true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(e.ChildFind("a", true), a);
  EXPECT_EQ(e.GetChildCount(), 1);
  EXPECT_EQ(e.ChildFind("A", false), nullptr);  // case-sensitive
  // An empty name neither matches nor creates, and ChildNew refuses it too.
  EXPECT_EQ(e.ChildFind("", true), nullptr);
  EXPECT_EQ(e.ChildNew(""), nullptr);

  // A path lookup without create stops at the first missing step and adds nothing, so the count
  // stays 1.
  EXPECT_EQ(e.ChildFind(std::vector<RawBytes>{"x", "y", "z"}, false), nullptr);
  EXPECT_EQ(e.GetChildCount(), 1);
  // With create true, each missing step of the path is made, giving r > a > b > c, and the
  // returned pointer is the last one.
  TQVTXMLElement* c = e.ChildFind(std::vector<RawBytes>{"a", "b", "c"}, true);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(a->ChildFind("b", false)->ChildFind("c", false), c);
  // ChildClear drops b's children but leaves b itself under a.
  a->ChildFind("b", false)->ChildClear();
  EXPECT_EQ(e.ChildFind(std::vector<RawBytes>{"a", "b", "c"}, false), nullptr);
  EXPECT_EQ(a->GetChildCount(), 1);
}

TEST(XmlElement, ChildValues) {
  TQVTXMLElement e("r");
  EXPECT_TRUE(e.ChildValueSet(RawBytes("n"), RawBytes("12.5")));
  EXPECT_TRUE(e.ChildValueSet(RawBytes("k"), RawBytes("12,5")));
  EXPECT_TRUE(e.ChildValueSet(RawBytes("u"), U8("Straße")));
  EXPECT_FALSE(e.ChildValueSet(RawBytes(""), RawBytes("x")));

  Extended v = 0;
  EXPECT_TRUE(e.ChildValueGetExtended("n", v));
  EXPECT_EQ(v, 12.5L);
  // A value that does not parse with a dot as the decimal separator reads as 1e30, the same value
  // a null value gives further down. The call still returns true because the child exists.
  EXPECT_TRUE(e.ChildValueGetExtended("k", v));
  EXPECT_EQ(v, 1e30L);
  // For a missing child the call returns false, and v reads 1e30 afterwards.
  EXPECT_FALSE(e.ChildValueGetExtended("missing", v));
  EXPECT_EQ(v, 1e30L);

  RawBytes ansi;
  // Reading into RawBytes converts a UTF-8 value to its single-byte ANSI form. Reading into
  // UString gives back the original text, and the stored value keeps its UTF-8 encoding.
  EXPECT_TRUE(e.ChildValueGet("u", ansi));
  EXPECT_EQ(ansi, "Stra\xDF" "e");
  UString wide;
  EXPECT_TRUE(e.ChildValueGet("u", wide));
  EXPECT_EQ(wide, U8("Straße"));
  EXPECT_EQ(e.ChildFind("u", false)->tValue.Encoding(), qvtbeUTF8);
  // A missing child clears the UString output.
  EXPECT_FALSE(e.ChildValueGet("missing", wide));
  EXPECT_TRUE(wide.empty());

  EXPECT_TRUE(e.ChildValueSet(std::vector<RawBytes>{"p", "q"}, u"tief"));
  EXPECT_TRUE(e.ChildValueGet(std::vector<RawBytes>{"p", "q"}, ansi));
  EXPECT_EQ(ansi, "tief");

  int i = -1;
  EXPECT_TRUE(e.ChildValueSetInteger("i", -42));
  EXPECT_TRUE(e.ChildValueGetInteger("i", i));
  EXPECT_EQ(i, -42);
  // A missing child sets the integer output to 0, overwriting the -42 read before.
  EXPECT_FALSE(e.ChildValueGetInteger("missing", i));
  EXPECT_EQ(i, 0);
  bool b = true;
  EXPECT_TRUE(e.ChildValueSetBoolean("b", false));
  EXPECT_TRUE(e.ChildValueGetBoolean("b", b));
  EXPECT_FALSE(b);
  // Booleans are stored as words; false becomes "nein", which reads as 0 when taken as an integer.
  EXPECT_EQ(e.ChildFind("b", false)->tValue.AnsiStringGet(), "nein");
  EXPECT_EQ(e.ChildFind("b", false)->ValueGetInteger(), 0);

  // ChildFindValue matches on both name and value. With create true it adds a child when none has
  // that value, so asking for "3" makes a second "w" beside the first.
  TQVTXMLElement* f = e.ChildFindValue("w", u"2", true);
  EXPECT_EQ(e.ChildFindValue("w", u"2", false), f);
  EXPECT_EQ(e.ChildFindValue("w", u"3", false), nullptr);
  EXPECT_NE(e.ChildFindValue("w", u"3", true), f);
}

TEST(XmlValue, BooleanIntegerCardinal) {
  // Only "ja", "yes" and "true", in any letter case, count as true. Digits, other words, the empty
  // string and padded text all read false.
  const struct {
    const char* text;
    bool expected;
  } booleans[] = {{"JA", true}, {"Yes", true}, {"true", true}, {"1", false}, {"wahr", false}, {"", false}, {" ja ", false}};
  for (const auto& c : booleans) {
    TQVTXMLValue v(RawBytes(c.text), qvtbeAnsi);
    EXPECT_EQ(v.ValueGetBoolean(), c.expected) << c.text;
  }
  TQVTXMLValue v;
  v.ValueSetBoolean(true);
  EXPECT_EQ(v.tValue.AnsiStringGet(), "ja");
  v.tValue.AnsiStringSet("4294967295");
  // 4294967295 fits the unsigned reading but not int, so ValueGetInteger falls back to 0; likewise
  // -7 reads 0 as a cardinal.
  EXPECT_EQ(v.ValueGetCardinal(), 4294967295u);
  EXPECT_EQ(v.ValueGetInteger(), 0);  // out of range
  v.tValue.AnsiStringSet("-7");
  EXPECT_EQ(v.ValueGetInteger(), -7);
  EXPECT_EQ(v.ValueGetCardinal(), 0u);
  // ValueSet(nullptr) makes the value null, and a null value reads 1e30 as Extended.
  v.ValueSet(nullptr);
  EXPECT_TRUE(v.tValue.IsNull());
  EXPECT_EQ(v.ValueGetExtended(), 1e30L);
}

TEST(XmlElement, AttributesSetGetOverwrite) {
  TQVTXMLElement e("r");
  e.AttributeSet(RawBytes("a"), RawBytes("1"));
  e.AttributeSet(RawBytes("b"), U8("ä"));
  // Setting an existing attribute overwrites its value in place, so "a" stays at index 0 and the
  // count stays 2.
  e.AttributeSet(RawBytes("a"), RawBytes("2"));
  ASSERT_EQ(e.GetAttributeCount(), 2);
  EXPECT_EQ(e.GetAttribute(0)->GetName(), "a");
  EXPECT_EQ(e.GetAttribute(0)->tValue.AnsiStringGet(), "2");
  // Any index outside 0..count-1, negative ones included, gives null.
  EXPECT_EQ(e.GetAttribute(2), nullptr);
  EXPECT_EQ(e.GetAttribute(-1), nullptr);
  RawBytes s;
  // AttributeGet converts a UTF-8 value to ANSI, as the child value getters do. For a missing name
  // it returns false and clears the output.
  EXPECT_TRUE(e.AttributeGet("b", s));
  EXPECT_EQ(s, "\xE4");
  EXPECT_FALSE(e.AttributeGet("c", s));
  EXPECT_EQ(s, "");
  EXPECT_EQ(e.GetAttributeByName(""), nullptr);
  EXPECT_TRUE(e.AttributeExist("b"));
}

TEST(XmlElement, ExtractAndCopyAreIndependent) {
  TQVTXMLElement src("r");
  src.tValue.AnsiStringSet("v");
  src.AttributeSet(RawBytes("a"), RawBytes("1"));
  src.SetNamespaceURI("urn:d");
  src.NamespaceAdd("urn:g", "g");
  src.ChildNew("c")->ChildNew("g")->tValue.UTF8StringSet("x");

  TQVTXMLElement copy;
  // CopyFrom makes a deep copy: the name, namespace URI, declared namespaces and the encoding of
  // nested values all carry over. Changes to the copy leave src untouched.
  copy.CopyFrom(&src);
  EXPECT_EQ(copy.GetName(), "r");
  EXPECT_EQ(copy.GetNamespaceURI(), "urn:d");
  ASSERT_NE(copy.GetNamespace()->ItemURIGet("urn:g"), nullptr);
  EXPECT_EQ(copy.GetNamespace()->ItemURIGet("urn:g")->GetName(), "g");
  TQVTXMLElement* g = copy.ChildFind(std::vector<RawBytes>{"c", "g"}, false);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->tValue.Encoding(), qvtbeUTF8);
  g->tValue.AnsiStringSet("changed");
  copy.AttributeSet(RawBytes("a"), RawBytes("2"));
  EXPECT_EQ(src.ChildFind(std::vector<RawBytes>{"c", "g"}, false)->tValue.AnsiStringGet(), "x");
  EXPECT_EQ(src.GetAttribute(0)->tValue.AnsiStringGet(), "1");

  // ChildExtract moves the child out together with its whole subtree. A second extract at index 0
  // finds nothing and gives null.
  std::unique_ptr<TQVTXMLElement> c = src.ChildExtract(0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(src.GetChildCount(), 0);
  EXPECT_EQ(c->GetChildCount(), 1);
  EXPECT_EQ(src.ChildExtract(0), nullptr);

  // CopyFrom(nullptr) resets the element, clearing its name, children and namespace declarations.
  copy.CopyFrom(nullptr);
  EXPECT_EQ(copy.GetName(), "");
  EXPECT_EQ(copy.GetChildCount(), 0);
  EXPECT_EQ(copy.GetNamespace(), nullptr);
}

TEST(XmlElement, ChildAndAttributeListsKeepOrderThroughExtractAndAdd) {
  TQVTXMLElement e("r");
  auto names = [&e] {
    std::string s;
    for (int i = 0; i < e.GetChildCount(); ++i) s += e.GetChild(i)->GetName();
    return s;
  };
  // Children keep insertion order, so names() reads them back as one string.
  for (const char* n : {"a", "b", "c", "d", "e"}) e.ChildNew(n);
  EXPECT_EQ(names(), "abcde");
  e.ListsTrim();
  // Extracting shifts later children down. From "abcde", index 2 removes "c" to give "abde"; then
  // index 0 gives "bde", and index 2 takes "e", leaving "bd".
  std::unique_ptr<TQVTXMLElement> c = e.ChildExtract(2);
  EXPECT_EQ(c->GetName(), "c");
  EXPECT_EQ(names(), "abde");
  e.ChildExtract(0);
  e.ChildExtract(2);
  EXPECT_EQ(names(), "bd");
  e.ChildExtract(1);
  e.ListsTrim();  // one child left
  EXPECT_EQ(names(), "b");
  // ChildAdd appends the extracted "c" at the end, and a null pointer is ignored.
  e.ChildAdd(std::move(c));
  e.ChildAdd(nullptr);
  EXPECT_EQ(names(), "bc");
  EXPECT_EQ(e.GetChild(2), nullptr);
  EXPECT_EQ(e.GetChild(-1), nullptr);
  e.ChildExtract(0);
  e.ChildExtract(0);
  EXPECT_EQ(e.GetChildCount(), 0);
  EXPECT_EQ(e.ChildFind("b", false), nullptr);

  // The twenty single-letter names run from 'a' to 't', so index 19 is 't'; Clear then empties the
  // attribute list as well.
  for (int i = 0; i < 20; ++i) e.AttributeSet(RawBytes(1, static_cast<char>('a' + i)), RawBytes("v"));
  ASSERT_EQ(e.GetAttributeCount(), 20);
  EXPECT_EQ(e.GetAttribute(19)->GetName(), "t");
  e.Clear();
  EXPECT_EQ(e.GetAttributeCount(), 0);
}

TEST(XmlElement, DeepTreesAreFreedAndCopiedWithoutRecursion) {
  auto root = std::make_unique<TQVTXMLElement>("a");
  TQVTXMLElement* e = root.get();
  // Builds a chain of 200000 nested elements; copying it and freeing the source must both finish,
  // and the copy must keep the full depth.
  for (int i = 0; i < 200000; ++i) e = e->ChildNew("a");
  TQVTXMLElement copy;
  copy.CopyFrom(root.get());
  root.reset();
  int depth = 0;
  for (const TQVTXMLElement* p = &copy; p->GetChildCount() > 0; p = p->GetChild(0)) ++depth;
  EXPECT_EQ(depth, 200000);
}

TEST(XmlName, OneSharedTextPerNameReadAndAssignedLikeText) {
  TQVTXMLName a("gml:pos");
  const TQVTXMLName b(RawBytes("gml:pos"));
  TQVTXMLElement e(RawBytes("gml:pos"));
  // Equal names share one interned text, so str() returns the same object for a, b and the
  // element's name.
  EXPECT_EQ(&a.str(), &b.str());
  EXPECT_EQ(&a.str(), &e.sElementName.str());
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == "gml:pos");
  EXPECT_TRUE(a == RawBytes("gml:pos"));
  EXPECT_FALSE(a == "gml:po");
  EXPECT_EQ(a.find(':'), 3u);
  EXPECT_EQ(RawBytes("<") + a + ">", "<gml:pos>");

  // Assigning to a name rebinds only that name, so b keeps "gml:pos".
  a = RawBytes("gml:posList");
  EXPECT_EQ(b, "gml:pos");  // the other names keep their text
  EXPECT_FALSE(a == b);
  e.SetName("x");
  EXPECT_EQ(e.GetName(), "x");
  a.clear();
  EXPECT_TRUE(a.empty());
  // An empty name and a default-constructed one compare equal.
  EXPECT_TRUE(a == TQVTXMLName());
  EXPECT_TRUE(TQVTXMLName("") == TQVTXMLName());
}

TEST(XmlName, NamesBeyondTheSharedBudgetKeepTheirOwnCopy) {
  // Ever new names fill the shared store up to its budget; the names after that must still
  // compare, copy and free like the shared ones.
  std::vector<TQVTXMLName> namen;
  // 70000 distinct names fill the shared store past its budget, so names made after them hold
  // their own text.
  for (int i = 0; i < 70000; ++i) namen.emplace_back("n" + std::to_string(i));
  TQVTXMLName spaet("spaet:name");
  TQVTXMLName kopie = spaet;
  // A copy of such a name has its own storage, yet it compares equal to the original and to a
  // freshly built name.
  EXPECT_NE(&kopie.str(), &spaet.str());
  EXPECT_TRUE(kopie == spaet);
  EXPECT_TRUE(spaet == TQVTXMLName("spaet:name"));
  EXPECT_FALSE(spaet == namen.back());
  kopie = namen.front();
  EXPECT_EQ(kopie, "n0");
  TQVTXMLName verschoben = std::move(spaet);
  EXPECT_EQ(verschoben, "spaet:name");
  spaet = verschoben;
  kopie = spaet;
  EXPECT_EQ(kopie, "spaet:name");
  TQVTXMLElement e("spaet:element");
  e.AttributeSet(RawBytes("spaet:attribut"), RawBytes("1"));
  TQVTXMLElement c;
  c.CopyFrom(&e);
  EXPECT_EQ(c.GetName(), "spaet:element");
  EXPECT_TRUE(c.AttributeExist("spaet:attribut"));
}

TEST(XmlElement, DeclarationsBesideAnyNumberOfAttributes) {
  // The declarations share their place with the attribute list: no count of attributes,
  // before or after them, may lose or mix up either.
  for (int vorher : {0, 1, 3}) {
    for (int nachher : {0, 1, 3}) {
      TQVTXMLElement e("r");
      // Puts vorher attributes before the declarations and nachher after them. For each pair, the
      // count, the first and last attribute, the default URI and the declared prefix must survive
      // ListsTrim, CopyFrom and Clear.
      for (int i = 0; i < vorher; ++i) e.AttributeSet("v" + std::to_string(i), RawBytes("1"));
      e.NamespaceAdd("urn:g", "g");
      e.SetNamespaceURI("urn:d");
      for (int i = 0; i < nachher; ++i) e.AttributeSet("n" + std::to_string(i), RawBytes("2"));
      e.ListsTrim();
      const std::string wo = std::to_string(vorher) + "/" + std::to_string(nachher);
      ASSERT_EQ(e.GetAttributeCount(), vorher + nachher) << wo;
      if (vorher > 0) {
        EXPECT_EQ(e.GetAttribute(0)->GetName(), "v0") << wo;
      }
      if (nachher > 0) {
        EXPECT_EQ(e.GetAttribute(vorher + nachher - 1)->GetName(), "n" + std::to_string(nachher - 1)) << wo;
      }
      ASSERT_NE(e.GetNamespace(), nullptr) << wo;
      EXPECT_EQ(e.GetNamespaceURI(), "urn:d") << wo;
      EXPECT_NE(e.GetNamespace()->ItemURIGet("urn:g"), nullptr) << wo;

      TQVTXMLElement copy;
      copy.CopyFrom(&e);
      EXPECT_EQ(copy.GetAttributeCount(), vorher + nachher) << wo;
      EXPECT_EQ(copy.GetNamespaceURI(), "urn:d") << wo;

      e.Clear();
      EXPECT_EQ(e.GetAttributeCount(), 0) << wo;
      EXPECT_EQ(e.GetNamespace(), nullptr) << wo;
      e.AttributeSet(RawBytes("a"), RawBytes("3"));
      e.SetNamespaceURI("urn:neu");
      EXPECT_EQ(e.GetAttributeCount(), 1) << wo;
      EXPECT_EQ(e.GetNamespaceURI(), "urn:neu") << wo;
    }
  }
}

TEST(XmlNamespaces, RegistryAddAndDerivedPrefixes) {
  TQVTXMLNamespaceList l;
  l.Add("u", "x", false);
  // With the last argument false, a prefix already in use is not handed out again, so "v" gets an
  // empty name.
  TQVTXMLNamespace* v = l.Add("v", "x", false);
  EXPECT_EQ(v->GetName(), "");
  TQVTXMLNamespace* d = l.Add("urn:a.b/c-d", "", false);
  // Adding a known URI returns the same entry, and an entry without a prefix takes the first one
  // offered, here "late".
  EXPECT_EQ(l.Add("urn:a.b/c-d", "late", false), d);
  EXPECT_EQ(d->GetName(), "late");  // an entry without prefix takes the first one offered
  // NamesDerive gives every entry still lacking a prefix one made from its URI: "v" stays "v", and
  // in "urn:a.b/c-d" each ':', '.', '/' and '-' becomes '_'.
  l.NamesDerive();
  EXPECT_EQ(v->GetName(), "v");
  EXPECT_EQ(l.ItemNameGet("late"), d);

  TQVTXMLNamespaceList dup;
  // With true, a duplicate prefix is allowed, so both URIs are named "x".
  dup.Add("u", "x", true);
  EXPECT_EQ(dup.Add("v", "x", true)->GetName(), "x");

  TQVTXMLNamespaceList derived;
  derived.Add("urn:a.b/c-d", "", false);
  derived.NamesDerive();
  EXPECT_EQ(derived.ItemGet(0)->GetName(), "urn_a_b_c_d");
  EXPECT_EQ(derived.ItemGet(1), nullptr);
}

TEST(XmlNamespaces, StackMapsNamesBothWays) {
  TQVTXMLNamespaceList reg;
  reg.Add("urn:gml", "gml", false);
  reg.Add("urn:adv", "adv", false);
  TQVTXMLNamespaceStack st(&reg);
  TQVTXMLElement outer("o"), inner("i");
  // ElementNamespace needs an open scope, so it fails before ElementOpen.
  EXPECT_FALSE(st.ElementNamespace("urn:gml", "g32"));  // no scope open
  EXPECT_TRUE(st.ElementOpen(&outer));
  EXPECT_TRUE(st.ElementNamespace("urn:gml", "g32"));
  st.ElementDefault("urn:adv");
  // NameIntern maps a text prefix to the registry's prefix and leaves unknown prefixes as they
  // are. It adds the default prefix to unprefixed element names, but not to attribute names
  // (second argument false). NameExtern maps the other way.
  EXPECT_EQ(st.NameIntern("g32:pos", true), "gml:pos");
  EXPECT_EQ(st.NameIntern("Flurstueck", true), "adv:Flurstueck");
  EXPECT_EQ(st.NameIntern("id", false), "id");
  EXPECT_EQ(st.NameIntern("q:x", true), "q:x");
  EXPECT_EQ(st.NameExtern("gml:pos", true), "g32:pos");
  EXPECT_EQ(st.NameExtern("adv:Flurstueck", true), "Flurstueck");
  EXPECT_EQ(st.NameExtern("adv:Flurstueck", false), "adv:Flurstueck");

  // An inner scope redeclares the same URI as "h"; the innermost mapping wins until its element
  // closes.
  EXPECT_TRUE(st.ElementOpen(&inner));
  st.ElementNamespace("urn:gml", "h");
  EXPECT_EQ(st.NameIntern("h:pos", true), "gml:pos");
  EXPECT_EQ(st.NameExtern("gml:pos", true), "h:pos");  // the innermost declaration wins
  // ElementClose accepts only the element on top of the stack.
  EXPECT_FALSE(st.ElementClose(&outer));               // not on top
  EXPECT_TRUE(st.ElementClose(&inner));
  EXPECT_EQ(st.NameExtern("gml:pos", true), "g32:pos");
  EXPECT_EQ(st.GetDefault(), reg.ItemURIGet("urn:adv"));
  EXPECT_TRUE(st.ElementClose(&outer));
  // Closing the outer scope drops its default namespace as well.
  EXPECT_EQ(st.GetDefault(), nullptr);
  EXPECT_FALSE(st.ElementClose(&outer));
  EXPECT_FALSE(st.ElementOpen(nullptr));
}

TEST(XmlNamespaces, QualifiedNameParts) {
  // The split is at the first colon, so "a:b:c" has the local part "b:c".
  EXPECT_EQ(XMLNamePrefix("gml:pos"), "gml");
  EXPECT_EQ(XMLNameLocal("gml:pos"), "pos");
  EXPECT_EQ(XMLNamePrefix("pos"), "");
  EXPECT_EQ(XMLNameLocal("pos"), "pos");
  EXPECT_EQ(XMLNameLocal("a:b:c"), "b:c");
}

TEST(XmlElementStack, PushPop) {
  TQVTXMLElementStack s;
  TQVTXMLElement a;
  // Pop on an empty stack returns null.
  EXPECT_EQ(s.Pop(), nullptr);
  s.Push(&a);
  EXPECT_EQ(s.GetCount(), 1);
  EXPECT_EQ(s.Pop(), &a);
  EXPECT_EQ(s.Pop(), nullptr);
}
