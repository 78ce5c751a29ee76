/*
 * Tests for reading XML text into the model and writing it back out. They cover declaration and
 * encoding handling, the three output layouts, when values go into CDATA, escaping in both
 * directions, whitespace modes, comments, namespace prefix remapping, and lenient or broken input.
 * Write and Read wrap a string stream around a RawBytes buffer, so most tests write a document,
 * compare the bytes, and read them back into a fresh document to check the round trip. The later
 * tests push long tokens, quoted markup and deep nesting across the reader's block size. The last
 * test reads from a queue stream and from a byte-transforming reader.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/qvtstreams.h"
#include "base/qvtxml.h"

namespace {

std::string Write(TQVTXML& doc, bool declaration = false) {
  RawBytes out;
  QVTAnsiStringStream s(&out);
  // A failed write is reported here as a test failure, so callers need not check it.
  EXPECT_TRUE(doc.XMLToStream(&s, declaration));
  return out;
}

bool Read(TQVTXML& doc, const std::string& text) {
  RawBytes in = text;
  QVTAnsiStringStream s(&in);
  return doc.XMLFromStream(&s);
}

// A small tree: r > (c1 > g, c2)
void Fill(TQVTXML& doc) {
  TQVTXMLElement* r = doc.GetRoot();
  r->SetName("r");
  TQVTXMLElement* c1 = r->ChildNew("c1");
  c1->ChildNew("g")->tValue.AnsiStringSet("v");
  r->ChildNew("c2");
}

// A stream that takes at most `limit` bytes per write.
class ShortStream : public TStream {
 public:
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  // Write accepts at most 3 bytes per call, less than the writer asks for, so the writer must
  // treat it as a failed write.
  std::int64_t Write(const void*, std::int64_t count) override { return count > 3 ? 3 : count; }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return 0; }
};

}  // namespace

TEST(XmlWriter, DeclarationAndCompactLine) {
  TQVTXML doc;
  TQVTXMLElement* a = doc.GetRoot();
  a->SetName("a");
  a->tValue.AnsiStringSet("x");
  a->AttributeSet(RawBytes("b"), RawBytes("1"));
  // Without SetEncoding, the declaration names ISO-8859-1 and a line feed follows each line.
  // qvtxaKeinZeilenvorschub drops every line feed, the one after the declaration included.
  EXPECT_EQ(Write(doc, true), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<a b=\"1\">x</a>\n");
  doc.SetEncoding(qvtxeUTF8);
  doc.SetAusgabe(qvtxaKeinZeilenvorschub);
  EXPECT_EQ(Write(doc, true), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><a b=\"1\">x</a>");
}

TEST(XmlWriter, ThreeLayouts) {
  TQVTXML doc;
  Fill(doc);
  // The default layout puts each tag on its own line without indent, and qvtxaEinrueckung indents
  // two spaces per level. An element with neither value nor children is written as an empty tag.
  EXPECT_EQ(Write(doc), "<r>\n<c1>\n<g>v</g>\n</c1>\n<c2/>\n</r>\n");
  doc.SetAusgabe(qvtxaEinrueckung);
  EXPECT_EQ(Write(doc), "<r>\n  <c1>\n    <g>v</g>\n  </c1>\n  <c2/>\n</r>\n");
  doc.SetAusgabe(qvtxaKeinZeilenvorschub);
  EXPECT_EQ(Write(doc), "<r><c1><g>v</g></c1><c2/></r>");
}

TEST(XmlWriter, EncodingsOfValuesAndNames) {
  TQVTXML doc;
  TQVTXMLElement* r = doc.GetRoot();
  r->SetName("Stra\xDF" "e");  // names are ANSI
  r->ChildNew("u")->tValue.StringSet(U8("ä€"));
  r->ChildNew("w")->tValue.AnsiStringSet("\xE4\x80");
  doc.SetAusgabe(qvtxaKeinZeilenvorschub);
  const std::string ansi = "<Stra\xDF" "e><u>\xE4\x80</u><w>\xE4\x80</w></Stra\xDF" "e>";
  // In the default and Windows-1252 encodings, UTF-8 values are converted to single bytes, so both
  // outputs match the bytes of the ANSI value. With UTF-8 output, names and ANSI values are
  // converted the other way.
  EXPECT_EQ(Write(doc), ansi);
  doc.SetEncoding(qvtxeWindows_1252);
  EXPECT_EQ(Write(doc), ansi);
  doc.SetEncoding(qvtxeUTF8);
  const std::string utf8 = "<Straße><u>ä€</u><w>ä€</w></Straße>";
  EXPECT_EQ(Write(doc), utf8);

  // and back: names become ANSI again, values keep the text's encoding
  for (TQVTXMLEncoding enc : {qvtxeUTF8, qvtxeISO_8859_1, qvtxeWindows_1252}) {
    // Each encoding is written with its declaration, so the reader picks it up from the text.
    // Names come back as ANSI, and values stay UTF-8 only when the document was UTF-8.
    TQVTXML src;
    src.GetRoot()->CopyFrom(doc.GetRoot());
    src.SetEncoding(enc);
    const std::string text = Write(src, true);
    TQVTXML back;
    ASSERT_TRUE(Read(back, text)) << enc;
    EXPECT_EQ(back.GetEncoding(), enc);
    EXPECT_EQ(back.GetRoot()->GetName(), "Stra\xDF" "e");
    const TQVTXMLElement* u = back.GetRoot()->ChildFind("u", false);
    EXPECT_EQ(u->tValue.StringGet(), U8("ä€"));
    EXPECT_EQ(u->tValue.Encoding(), enc == qvtxeUTF8 ? qvtbeUTF8 : qvtbeAnsi);
  }
}

TEST(XmlWriter, CdataRuleAndEscaping) {
  // Under qvtxwsDefault, a value with doubled, leading or tab whitespace goes into CDATA so that
  // reading keeps it, while the preserve modes write it plainly. A value starting with "<?xml" is
  // wrapped even under preserve, "<?xm" is only escaped, and "]]>" inside CDATA is split over two
  // sections.
  const struct {
    const char* value;
    TQVTXMLWhiteSpaces ws;
    const char* written;
  } cases[] = {
      {"a  b", qvtxwsDefault, "<![CDATA[a  b]]>"},
      {" a", qvtxwsDefault, "<![CDATA[ a]]>"},
      {"a\tb", qvtxwsDefault, "<![CDATA[a\tb]]>"},
      {"a  b", qvtxwsPreserve, "a  b"},
      {" a", qvtxwsPreserveComplete, " a"},
      {"a\nb", qvtxwsPreserve, "a\nb"},
      {"a b", qvtxwsDefault, "a b"},
      {"<?xml x", qvtxwsPreserve, "<![CDATA[<?xml x]]>"},
      {"<?xml", qvtxwsPreserve, "<![CDATA[<?xml]]>"},
      {"<?xm", qvtxwsPreserve, "&lt;?xm"},
      {"x&<>\"'", qvtxwsDefault, "x&amp;&lt;&gt;&quot;&apos;"},
      {"  ]]>z", qvtxwsDefault, "<![CDATA[  ]]]]><![CDATA[>z]]>"},
  };
  for (const auto& c : cases) {
    TQVTXML doc;
    doc.SetWhiteSpaces(c.ws);
    doc.SetAusgabe(qvtxaKeinZeilenvorschub);
    doc.GetRoot()->SetName("a");
    doc.GetRoot()->tValue.AnsiStringSet(c.value);
    EXPECT_EQ(Write(doc), std::string("<a>") + c.written + "</a>") << c.value;
    TQVTXML back;
    back.SetWhiteSpaces(c.ws);
    // Reading the written text back with the same whitespace mode must give the original value.
    ASSERT_TRUE(Read(back, Write(doc)));
    EXPECT_EQ(back.GetRoot()->tValue.AnsiStringGet(), c.value) << c.value;
  }
}

TEST(XmlWriter, AttributeEscapingRoundTrips) {
  TQVTXML doc;
  doc.SetAusgabe(qvtxaKeinZeilenvorschub);
  doc.GetRoot()->SetName("a");
  doc.GetRoot()->AttributeSet(RawBytes("t"), RawBytes("x&\"y\"\nz"));
  // In attribute values, a line feed is written as a character reference under the default mode
  // and left raw under qvtxwsPreserve. Reading turns the reference back into a line feed.
  EXPECT_EQ(Write(doc), "<a t=\"x&amp;&quot;y&quot;&#10;z\"/>");
  TQVTXML back;
  ASSERT_TRUE(Read(back, Write(doc)));
  RawBytes v;
  back.GetRoot()->AttributeGet("t", v);
  EXPECT_EQ(v, "x&\"y\"\nz");
  doc.SetWhiteSpaces(qvtxwsPreserve);
  EXPECT_EQ(Write(doc), "<a t=\"x&amp;&quot;y&quot;\nz\"/>");
}

TEST(XmlWriter, ShortWriteAndNilStreamFail) {
  TQVTXML doc;
  Fill(doc);
  ShortStream s;
  int calls = 0;
  // With a callback for every node, Fill's four nodes (r, c1, g, c2) give 4 calls. The writer
  // keeps going after the short write and reports false only at the end; a null stream fails at
  // once.
  EXPECT_FALSE(doc.XMLToStream(&s, true, [&](void*) { ++calls; }, nullptr, 1));
  EXPECT_EQ(calls, 4);  // it still writes to the end
  EXPECT_FALSE(doc.XMLToStream(nullptr, true));
}

TEST(XmlWriter, NodeCallbackEveryNNodes) {
  TQVTXML doc;
  TQVTXMLElement* r = doc.GetRoot();
  r->SetName("r");
  for (int i = 0; i < 9; ++i) r->ChildNew("c");
  int calls = 0;
  int data = 7;
  RawBytes out;
  // The callback receives the data pointer given here. With step 5, the ten nodes (r and its nine
  // children) give 2 calls, and the document's encoding stays Windows-1252.
  doc.XMLToString(out, false, [&](void* p) { calls += *static_cast<int*>(p) == 7; }, &data, 5);
  EXPECT_EQ(calls, 2);  // 10 nodes
  EXPECT_EQ(doc.GetEncoding(), qvtxeWindows_1252);
}

TEST(XmlReader, WhitespaceModes) {
  const struct {
    TQVTXMLWhiteSpaces ws;
    const char* expected;
  } cases[] = {
      {qvtxwsDefault, "a b"},
      {qvtxwsPreserve, "a\n  b"},
      {qvtxwsPreserveComplete, " a\n  b "},
  };
  for (const auto& c : cases) {
    TQVTXML doc;
    doc.SetWhiteSpaces(c.ws);
    // Default mode collapses the whitespace to "a b", qvtxwsPreserve trims only the ends, and
    // qvtxwsPreserveComplete keeps everything.
    ASSERT_TRUE(Read(doc, "<r> a\n  b </r>"));
    EXPECT_EQ(doc.GetRoot()->tValue.AnsiStringGet(), c.expected);
  }
  TQVTXML doc;
  doc.SetWhiteSpaces(qvtxwsPreserveComplete);
  ASSERT_TRUE(Read(doc, "<r>\n  <c>  </c>\n</r>"));
  // Even with qvtxwsPreserveComplete, whitespace-only text beside child elements is dropped, while
  // a child whose value is only spaces keeps them.
  EXPECT_TRUE(doc.GetRoot()->tValue.IsNull());  // whitespace beside children goes
  EXPECT_EQ(doc.GetRoot()->GetChild(0)->tValue.AnsiStringGet(), "  ");
}

TEST(XmlReader, EntitiesAndCharacterReferences) {
  // Character references become bytes in the document's encoding: a code point the code page lacks
  // still yields one byte, and UTF-8 takes four-byte code points too. Unknown entities, and
  // references that do not parse or name zero, stay as literal text. "&amp" without its semicolon
  // at the end of the text still decodes.
  const struct {
    const char* text;
    TQVTXMLEncoding enc;
    const char* expected;  // in the value's encoding
  } cases[] = {
      {"a&#10;b", qvtxeISO_8859_1, "a\nb"},
      {"&#228;&#xE4;", qvtxeISO_8859_1, "\xE4\xE4"},
      {"&#228;&#x20AC;&#x141;", qvtxeWindows_1252, "\xE4\x80\xBF"},
      {"&#228;&#x20AC;&#x1F600;", qvtxeUTF8, "ä€\xF0\x9F\x98\x80"},
      {"&amp;&lt;&gt;&apos;&quot;", qvtxeISO_8859_1, "&<>'\""},
      {"&nbsp;&#xZZ;&#0;", qvtxeISO_8859_1, "&nbsp;&#xZZ;&#0;"},
      {"x &amp", qvtxeISO_8859_1, "x &"},
      {"&#32;a&#32;", qvtxeISO_8859_1, " a "},
  };
  for (const auto& c : cases) {
    TQVTXML doc;
    doc.SetEncoding(c.enc);
    ASSERT_TRUE(Read(doc, std::string("<r>") + c.text + "</r>"));
    // sRawByteString is compared directly, so the bytes are checked without any conversion.
    EXPECT_EQ(doc.GetRoot()->tValue.sRawByteString, c.expected) << c.text;
  }
}

TEST(XmlReader, DeclarationSelectsEncoding) {
  TQVTXML doc;
  // The declaration's encoding sets the document's encoding and marks values as UTF-8;
  // AnsiStringGet converts them back to one byte.
  ASSERT_TRUE(Read(doc, "<?xml version=\"1.0\" encoding=\"utf-8\"?><r>\xC3\xA4</r>"));
  EXPECT_EQ(doc.GetEncoding(), qvtxeUTF8);
  EXPECT_EQ(doc.GetRoot()->tValue.Encoding(), qvtbeUTF8);
  EXPECT_EQ(doc.GetRoot()->tValue.AnsiStringGet(), "\xE4");

  TQVTXML bad;
  // An encoding the reader does not take fails the read and leaves no root.
  EXPECT_FALSE(Read(bad, "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>"));
  EXPECT_FALSE(bad.HasRoot());

  // the string reader ignores the declaration's encoding
  TQVTXML fromString;
  // XMLFromString ignores the declaration's encoding: the plain byte string reads as Windows-1252
  // and the U8 text as UTF-8, while ProcessingInstructionEncodingCheck stays on.
  EXPECT_TRUE(fromString.XMLFromString(RawBytes("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\xE4</r>")));
  EXPECT_EQ(fromString.GetEncoding(), qvtxeWindows_1252);
  EXPECT_EQ(fromString.GetRoot()->tValue.AnsiStringGet(), "\xE4");
  EXPECT_TRUE(fromString.tFormatParameter.ProcessingInstructionEncodingCheck);
  EXPECT_TRUE(fromString.XMLFromString(U8("<?xml encoding=\"x\"?><r a=\"ö\">ä</r>")));
  EXPECT_EQ(fromString.GetEncoding(), qvtxeUTF8);
  EXPECT_EQ(fromString.GetRoot()->tValue.sRawByteString, "ä");
  EXPECT_EQ(fromString.GetRoot()->GetAttribute(0)->tValue.StringGet(), U8("ö"));

  TQVTXML pi;
  // Other processing instructions and a DOCTYPE before the root are skipped.
  EXPECT_TRUE(Read(pi, "<?xml-stylesheet href=\"a\"?><!DOCTYPE r><r/>"));
  EXPECT_EQ(pi.GetRoot()->GetName(), "r");
}

TEST(XmlReader, TagsAttributesAndLenience) {
  TQVTXML doc;
  // The reader is lenient. Unquoted values read as empty, spaces around '=' and single quotes are
  // accepted, and an attribute with no value is not added. A repeated name overwrites in place,
  // and '>' inside quotes does not end the tag.
  ASSERT_TRUE(Read(doc, "<r><a /><b/><c x=y z = 'q r' w=\"1\" w=\"2\" flag/><d a=\"1>2\">t</d></r>"));
  const TQVTXMLElement* r = doc.GetRoot();
  ASSERT_EQ(r->GetChildCount(), 4);
  EXPECT_EQ(r->GetChild(0)->GetName(), "a");
  EXPECT_EQ(r->GetChild(1)->GetName(), "b");
  const TQVTXMLElement* c = r->GetChild(2);
  ASSERT_EQ(c->GetAttributeCount(), 3);
  EXPECT_EQ(c->GetAttribute(0)->tValue.AnsiStringGet(), "");  // unquoted value reads as empty
  EXPECT_EQ(c->GetAttribute(1)->GetName(), "z");
  EXPECT_EQ(c->GetAttribute(1)->tValue.AnsiStringGet(), "q r");
  EXPECT_EQ(c->GetAttribute(2)->tValue.AnsiStringGet(), "2");  // a repeated name overwrites
  RawBytes v;
  r->GetChild(3)->AttributeGet("a", v);
  EXPECT_EQ(v, "1>2");
  EXPECT_EQ(r->GetChild(3)->tValue.AnsiStringGet(), "t");
}

TEST(XmlReader, ManyAttributesInOneTag) {
  std::string text = "<r";
  // Names cycle through a0..a29, so a0..a9 are set twice: a0 ends at "30", while a10, set only
  // once at i = 10, keeps "10".
  for (int i = 0; i < 40; ++i) text += " a" + std::to_string(i % 30) + "=\"" + std::to_string(i) + "\"";
  text += "/>";
  TQVTXML doc;
  ASSERT_TRUE(Read(doc, text));
  const TQVTXMLElement* r = doc.GetRoot();
  ASSERT_EQ(r->GetAttributeCount(), 30);
  EXPECT_EQ(r->GetAttribute(0)->tValue.AnsiStringGet(), "30");  // later duplicates overwrite
  EXPECT_EQ(r->GetAttribute(10)->tValue.AnsiStringGet(), "10");
  EXPECT_EQ(r->GetAttribute(29)->GetName(), "a29");
}

TEST(XmlReader, MalformedInputKeepsWhatWasBuilt) {
  const struct {
    const char* text;
    int children;  // of the root kept
  } cases[] = {
      {"<r><a/><b></r>", 2},         // end tag does not match
      {"<r><a/>", 1},                // still open at the end
      {"<r><a/></r><s/>", 0},        // second top-level element
      {"<r><a/></r></x>", 1},        // end tag without an open element
      {"<r><a x=\"1/>", 1},          // ends inside a quoted attribute
  };
  // Each broken text fails but keeps the tree built so far. A second top-level element replaces
  // the root, so the kept root is the childless "s".
  for (const auto& c : cases) {
    TQVTXML doc;
    EXPECT_FALSE(Read(doc, c.text)) << c.text;
    ASSERT_TRUE(doc.HasRoot()) << c.text;
    EXPECT_EQ(doc.GetRoot()->GetChildCount(), c.children) << c.text;
  }
  TQVTXML second;
  EXPECT_FALSE(Read(second, "<r><a/></r><s/>"));
  EXPECT_EQ(second.GetRoot()->GetName(), "s");

  TQVTXML empty;
  // Text without any element reads successfully but gives no root, while a null stream fails.
  EXPECT_TRUE(Read(empty, "just text"));
  EXPECT_FALSE(empty.HasRoot());
  EXPECT_FALSE(empty.XMLFromStream(nullptr));

  TQVTXML nul;  // a NUL byte ends the text
  // Bytes after a NUL are not read, so the "<s/>" that would be a second root causes no failure.
  EXPECT_TRUE(Read(nul, std::string("<r/>\0<s/>", 9)));
}

TEST(XmlReader, CdataSectionsContinueTheText) {
  TQVTXML doc;
  // Adjacent CDATA sections and text join into one value; "]]]]><![CDATA[>" splits a literal "]]>"
  // over two sections.
  ASSERT_TRUE(Read(doc, "<r>x<![CDATA[a<b]]><![CDATA[]]]]><![CDATA[>c]]></r>"));
  EXPECT_EQ(doc.GetRoot()->tValue.AnsiStringGet(), "xa<b]]>c");
  ASSERT_TRUE(Read(doc, "<r><![CDATA[a]]>y<![CDATA[b]]></r>"));
  EXPECT_EQ(doc.GetRoot()->tValue.AnsiStringGet(), "ayb");
  {
    TQVTXML keep;
    keep.tFormatParameter.WhiteSpaces = qvtxwsPreserveComplete;
    // With qvtxwsPreserveComplete, the spaces around a CDATA section are kept. The second case
    // shows that a line feed starting a plain text run is skipped, while the one inside CDATA
    // stays.
    ASSERT_TRUE(Read(keep, "<a>foo <![CDATA[bar]]> baz</a>"));
    EXPECT_EQ(keep.GetRoot()->tValue.AnsiStringGet(), "foo bar baz");
    // line feeds at the start of a text are still skipped
    ASSERT_TRUE(Read(keep, "<a>\nfoo<![CDATA[\nbar]]>\n baz</a>"));
    EXPECT_EQ(keep.GetRoot()->tValue.AnsiStringGet(), "foo\nbar baz");
  }
}

TEST(XmlReader, CommentsBeforeRootAndInside) {
  const std::string text = "<!-- erste --><!--zweite--><r><!--  innen --><a/></r>";
  TQVTXML off;
  ASSERT_TRUE(Read(off, text));
  // With comments off, comments are kept neither as the description nor as children.
  EXPECT_EQ(off.GetBeschreibung(), "");
  EXPECT_EQ(off.GetRoot()->GetChildCount(), 1);

  TQVTXML on;
  on.SetKommentare(true);
  ASSERT_TRUE(Read(on, text));
  // With comments on, the comments before the root are trimmed and joined by line feeds into the
  // description. One inside the root becomes a child named "!--" with the trimmed text as its
  // value, and writing puts the spaces back.
  EXPECT_EQ(on.GetBeschreibung(), "erste\nzweite");
  ASSERT_EQ(on.GetRoot()->GetChildCount(), 2);
  EXPECT_EQ(on.GetRoot()->GetChild(0)->GetName(), "!--");
  EXPECT_EQ(on.GetRoot()->GetChild(0)->tValue.AnsiStringGet(), "innen");
  on.SetAusgabe(qvtxaEinrueckung);
  EXPECT_EQ(Write(on), "<!-- erste -->\n<!-- zweite -->\n<r>\n  <!-- innen -->\n  <a/>\n</r>\n");

  // without comments a comment element is left out instead of written as a tag
  on.SetKommentare(false);
  // Turning comments off again leaves comment children out of the output instead of writing them
  // as tags.
  EXPECT_EQ(Write(on), "<r>\n  <a/>\n</r>\n");

  TQVTXML dashes;
  dashes.SetKommentare(true);
  dashes.SetBeschreibung("a--b\n  c---  ");
  dashes.GetRoot()->SetName("r");
  dashes.SetAusgabe(qvtxaKeinZeilenvorschub);
  // Each description line becomes its own trimmed comment, and the dash runs "--" and "---" are
  // each reduced to one dash.
  EXPECT_EQ(Write(dashes), "<!-- a-b --><!-- c- --><r/>");
}

TEST(XmlNamespacesText, PrefixesRemappedOnReadAndRestoredOnWrite) {
  TQVTXMLNamespaceList reg;
  reg.Add("http://www.opengis.net/gml/3.2", "gml", false);
  TQVTXML doc(&reg);
  doc.SetAusgabe(qvtxaKeinZeilenvorschub);
  const std::string text =
      "<r xmlns:g32=\"http://www.opengis.net/gml/3.2\"><g32:pos g32:id=\"1\">1 2</g32:pos></r>";
  ASSERT_TRUE(Read(doc, text));
  const TQVTXMLElement* pos = doc.GetRoot()->GetChild(0);
  // On read, the text prefix "g32" is mapped to the registry's "gml" for names and attributes.
  // Writing restores the original prefix and declaration, and the registry gains no entry.
  EXPECT_EQ(pos->GetName(), "gml:pos");
  EXPECT_EQ(pos->GetAttribute(0)->GetName(), "gml:id");
  EXPECT_EQ(Write(doc), text);
  EXPECT_EQ(reg.GetCount(), 1);
}

TEST(XmlNamespacesText, DeclarationsHoldOnlyWithinTheirElement) {
  // The same text name stands for another internal name in each scope; the end tags must
  // match their start tags in every one of them.
  TQVTXMLNamespaceList reg;
  reg.Add("urn:eins", "e", false);
  reg.Add("urn:zwei", "z", false);
  TQVTXML doc(&reg);
  ASSERT_TRUE(Read(doc,
                   "<r><a xmlns:p=\"urn:eins\"><p:x p:k=\"1\"/><p:y></p:y></a>"
                   "<b xmlns:p=\"urn:zwei\"><p:x p:k=\"2\"/><p:y></p:y></b>"
                   "<c xmlns=\"urn:eins\"><x/><d xmlns=\"urn:zwei\"><x/></d><x/></c>"
                   "<p:x p:k=\"3\"/><x/></r>"));
  const TQVTXMLElement* r = doc.GetRoot();
  const struct {
    std::vector<RawBytes> pfad;
    const char* name;
  } faelle[] = {
      {{"a", "e:x"}, "e:x"},       {{"a", "e:y"}, "e:y"},       {{"b", "z:x"}, "z:x"},
      {{"b", "z:y"}, "z:y"},       {{"e:c", "e:x"}, "e:x"},     {{"e:c", "z:d", "z:x"}, "z:x"},
      {{"p:x"}, "p:x"},            {{"x"}, "x"},
  };
  for (const auto& f : faelle) {
    // Each scope maps "p" and the default namespace to its own registered prefix, so the text name
    // p:x becomes e:x in a and z:x in b. Outside any declaration, "p:x" and "x" stay as written.
    const TQVTXMLElement* e = const_cast<TQVTXMLElement*>(r)->ChildFind(f.pfad, false);
    ASSERT_NE(e, nullptr) << f.name;
    EXPECT_EQ(e->GetName(), f.name);
  }
  EXPECT_EQ(r->GetChild(0)->GetChild(0)->GetAttribute(0)->GetName(), "e:k");
  EXPECT_EQ(r->GetChild(1)->GetChild(0)->GetAttribute(0)->GetName(), "z:k");
  EXPECT_EQ(r->GetChild(3)->GetAttribute(0)->GetName(), "p:k");
  ASSERT_EQ(r->GetChild(2)->GetChildCount(), 3);
  // After d's inner default ends, x is in c's namespace again.
  EXPECT_EQ(r->GetChild(2)->GetChild(2)->GetName(), "e:x");  // after the inner default ended

  // an end tag that names another element than the open one is an error in every scope
  TQVTXML bad(&reg);
  // The start tag p:x is closed by a differently named end tag, so the read fails.
  EXPECT_FALSE(Read(bad, "<r><a xmlns:p=\"urn:eins\"><p:x></p:x></a><b xmlns:p=\"urn:zwei\"><p:x></e:x></b></r>"));
}

TEST(XmlNamespacesText, DefaultNamespaceGetsRegisteredPrefix) {
  TQVTXMLNamespaceList reg;
  reg.Add("http://www.adv-online.de/namespaces/adv/gid/7.1", "adv", false);
  TQVTXML doc(&reg);
  doc.SetAusgabe(qvtxaKeinZeilenvorschub);
  ASSERT_TRUE(Read(doc, "<r xmlns=\"http://www.adv-online.de/namespaces/adv/gid/7.1\" a=\"1\"><c/></r>"));
  // A default namespace found in the registry prefixes element names but not attribute names.
  // Writing adds an xmlns: declaration for that prefix beside the default one.
  EXPECT_EQ(doc.GetRoot()->GetName(), "adv:r");
  EXPECT_EQ(doc.GetRoot()->GetChild(0)->GetName(), "adv:c");
  EXPECT_EQ(doc.GetRoot()->GetAttribute(0)->GetName(), "a");
  EXPECT_EQ(Write(doc),
            "<r xmlns=\"http://www.adv-online.de/namespaces/adv/gid/7.1\" "
            "xmlns:adv=\"http://www.adv-online.de/namespaces/adv/gid/7.1\" a=\"1\"><c/></r>");

  // an unregistered default namespace gets its URI as prefix
  TQVTXML other;
  // An unregistered default namespace is added to the document's own list, with a prefix derived
  // from its URI.
  ASSERT_TRUE(Read(other, "<r xmlns=\"urn:a.b/c-d\"><c/></r>"));
  EXPECT_EQ(other.GetRoot()->GetChild(0)->GetName(), "urn_a_b_c_d:c");
  ASSERT_NE(other.GetNamespaceList()->ItemURIGet("urn:a.b/c-d"), nullptr);
}

TEST(XmlReader, ProgressCallbackCountsBlocks) {
  std::string text = "<r>";
  for (int i = 0; i < 20000; ++i) text += "<e>12345</e>";
  text += "</r>";
  TQVTXML doc;
  RawBytes in = text;
  QVTAnsiStringStream s(&in);
  std::vector<std::int64_t> seen;
  // With step 2, the callback gets the count of bytes read so far. The first report comes at 2 ×
  // 10235 = 20470, and each later one 3 × 10235 = 30705 after the previous.
  ASSERT_TRUE(doc.XMLFromStream(&s, [&](std::int64_t n, void*) { seen.push_back(n); }, nullptr, 2));
  EXPECT_EQ(doc.GetRoot()->GetChildCount(), 20000);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], 2 * 10235);  // the count exceeds 2 before the 3rd block is read
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i] - seen[i - 1], 3 * 10235);
}

TEST(XmlReader, TokensAcrossBlockBoundaries) {
  // Long names, values, comments and CDATA crossing the reader's block size.
  const std::string longValue(30000, 'v');
  const std::string longName(12000, 'n');
  std::string text = "<r>";
  // Each round adds a long element and a c element, 2 × 12 = 24 children; comments are off by
  // default, so the long comment adds none. The growing pad shifts each round against the block
  // boundary.
  for (int pad = 0; pad < 12; ++pad) {
    text += std::string(static_cast<std::size_t>(pad), ' ');
    text += "<" + longName + " a=\"" + longValue + "\">" + longValue + "</" + longName + ">";
    text += "<c><![CDATA[" + longValue + "]]></c><!--" + longValue + "-->";
  }
  text += "</r>";
  TQVTXML doc;
  ASSERT_TRUE(Read(doc, text));
  ASSERT_EQ(doc.GetRoot()->GetChildCount(), 24);
  for (int i = 0; i < 24; i += 2) {
    const TQVTXMLElement* e = doc.GetRoot()->GetChild(i);
    EXPECT_EQ(e->GetName(), longName);
    EXPECT_EQ(e->tValue.AnsiStringGet(), longValue);
    EXPECT_EQ(e->GetAttribute(0)->tValue.AnsiStringGet(), longValue);
    EXPECT_EQ(doc.GetRoot()->GetChild(i + 1)->tValue.AnsiStringGet(), longValue);
  }
}

TEST(XmlReader, QuotedMarkupInTagsAtEveryBlockOffset) {
  // Tags whose quoted values hold ">" and the other quote, placed so that every part of a
  // tag meets the reader's block boundary once.
  const std::string tag = "<e a=\"x'>y\" b='p\">q' c=\">\">t</e>";
  // The prefix, filler and "</f>" take 10239 - 2 × tag.size() bytes, so the first block boundary
  // falls 2 × tag.size() - 4 bytes into the run of tags. The alternating one-space pads shift each
  // following tag by one.
  std::string text = "<r><f>" + std::string(10235 - 6 - 2 * tag.size(), 'f') + "</f>";
  for (std::size_t pad = 0; pad < 2 * tag.size(); ++pad) text += std::string(pad % 2, ' ') + tag;
  text += "</r>";
  TQVTXML doc;
  ASSERT_TRUE(Read(doc, text));
  const TQVTXMLElement* r = doc.GetRoot();
  // One f child plus 2 × tag.size() tags.
  ASSERT_EQ(r->GetChildCount(), static_cast<int>(1 + 2 * tag.size()));
  for (int i = 1; i < r->GetChildCount(); ++i) {
    const TQVTXMLElement* e = r->GetChild(i);
    SCOPED_TRACE(i);
    ASSERT_EQ(e->GetAttributeCount(), 3);
    EXPECT_EQ(e->GetAttribute(0)->tValue.AnsiStringGet(), "x'>y");
    EXPECT_EQ(e->GetAttribute(1)->tValue.AnsiStringGet(), "p\">q");
    EXPECT_EQ(e->GetAttribute(2)->tValue.AnsiStringGet(), ">");
    EXPECT_EQ(e->tValue.AnsiStringGet(), "t");
  }
}

TEST(XmlReader, DeepNestingReadsAndWrites) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "<a>";
  for (int i = 0; i < 100000; ++i) text += "</a>";
  TQVTXML doc;
  doc.SetAusgabe(qvtxaKeinZeilenvorschub);
  ASSERT_TRUE(Read(doc, text));
  RawBytes out;
  QVTAnsiStringStream s(&out);
  ASSERT_TRUE(doc.XMLToStream(&s, false));
  // Each of the 99999 outer levels writes "<a>" and "</a>" (7 bytes), and the innermost is written
  // as "<a/>" (4 bytes).
  EXPECT_EQ(out.size(), 99999u * 7 + 4);  // the innermost is written as an empty tag
}

TEST(XmlStreams, ReadsFromQueueAndDescramblingReader) {
  TQVTXML doc;
  doc.SetEncoding(qvtxeUTF8);
  Fill(doc);
  doc.GetRoot()->AttributeSet(RawBytes("n"), U8("Müller"));
  QVTMemStream queue;
  // The queue stream is read right after writing, without a seek.
  ASSERT_TRUE(doc.XMLToStream(&queue, true));
  TQVTXML fromQueue;
  ASSERT_TRUE(fromQueue.XMLFromStream(&queue));
  UString n;
  fromQueue.GetRoot()->AttributeGet("n", n);
  EXPECT_EQ(n, U8("Müller"));
  EXPECT_EQ(fromQueue.GetRoot()->GetChildCount(), 2);

  RawBytes plain;
  QVTUTF8StringStream ps(&plain);
  ASSERT_TRUE(doc.XMLToStream(&ps, true));
  // Each byte is passed through CryptByte; the crypt reader, given those bytes, must yield the
  // original UTF-8 document together with its declared encoding.
  for (char& c : plain) c = static_cast<char>(CryptByte(static_cast<Byte>(c)));
  TQVTMemoryStreamCryptReader crypt;
  crypt.Write(plain.data(), static_cast<std::int64_t>(plain.size()));
  crypt.SetPosition(0);
  TQVTXML fromCrypt;
  ASSERT_TRUE(fromCrypt.XMLFromStream(&crypt));
  EXPECT_EQ(fromCrypt.GetEncoding(), qvtxeUTF8);
  EXPECT_EQ(fromCrypt.GetRoot()->ChildFind(std::vector<RawBytes>{"c1", "g"}, false)->tValue.AnsiStringGet(), "v");
}
