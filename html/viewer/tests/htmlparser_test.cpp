/*
 * Checks what the HTML reader builds from source. Each TTestPage parses in its constructor, so
 * most tests inspect the model right away; some call Layout first. Checks cover the block/section
 * tree through Dump, the section buffer with break codes and ordered font runs, and the title/base
 * values the parse leaves in globals. They also cover list numbering, link and anchor
 * registration, font size mapping, NUL runs and the byte-order signature, charset names,
 * ISO-2022-JP conversion and the cap on nesting depth.
 */
#include "html/viewer/htmlparser.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "html/viewer/tests/htmlpage.h"

namespace {

// The model tree the reader builds, for a table of pages. The outer "default{...}" is the body
// block; blocks show their tag, sections their text.
TEST(HtmlParser, BuildsTheModelTree) {
  struct Case {
    const char16_t* html;
    const char16_t* tree;
  };
  // Cases show: empty paragraphs vanish; a class is appended as "tag.class"; br splits a section;
  // h9 and center make no block; an empty li gets a no-break space. Each pre line becomes its own
  // preformatted section, and head and script content leave no text.
  const Case cases[] = {
      {u"<p>a<p>b", u"default{p{\"a\"} p{\"b\"}}"},
      {u"<p></p><p class=x>a", u"default{p.x{\"a\"}}"},
      {u"a<br>b", u"default{\"a\" \"b\"}"},
      {u"<h2>a</h2>b", u"default{h2{\"a\"} \"b\"}"},
      {u"<h9>a", u"default{\"a\"}"},
      {u"<center>x</center>", u"default{\"x\"}"},
      {u"<div>a<div>b</div>c</div>", u"default{div{\"a\" div{\"b\"} \"c\"}}"},
      {u"<ul><li>a<li>b</ul>", u"default{ul{li{\"a\"} li{\"b\"}}}"},
      {u"<ul></ul>x", u"default{ul{} \"x\"}"},
      {u"<li></li>", u"default{li{\"\u00A0\"}}"},
      {u"<ul><li>a<p>b</ul>", u"default{ul{li{\"a\" p{\"b\"}}}}"},
      {u"<pre>a\r\n  b</pre>", u"default{pre{pre\"a\" pre\"  b\"}}"},
      {u"<pre>\nx</pre>", u"default{pre{pre\"\" pre\"x\"}}"},
      {u"<pre>x<tt>y</tt>z</pre>", u"default{pre{pre\"xyz\"}}"},
      {u"<pre>a < b</pre>", u"default{pre{pre\"a < b\"}}"},
      {u"<b>bold</b> <i>it</i>", u"default{\"bold it\"}"},
      {u"<p>a</p> <p>b</p>", u"default{p{\"a\"} p{\"b\"}}"},
      {u"<title>T</title><style>p{color:red}</style><p>x", u"default{p{\"x\"}}"},
      {u"<script>if (a<b) x();</script>y", u"default{\"y\"}"},
  };
  for (const Case& c : cases) {
    TTestPage page(c.html);
    EXPECT_EQ(page.Dump(), c.tree) << "page: " << Utf8(c.html);
  }
}

TEST(HtmlParser, SpacesAndSoftHyphensCollapseAndTheRunsStayInOrder) {
  struct Case {
    const char16_t* html;
    // \x04 in the buffer marks an image and is shown here as "*".
    const char16_t* text;  // "*" an image, the appended space dropped
    const char* breaks;    // the break codes of the text
  };
  // For the soft-hyphen case the code before the hyphens is expected to be 's' and every other
  // character 'y'.
  const Case cases[] = {
      {u"<p> <b> </b> a <i> </i> b</p>", u"a b", "yyy"},
      {u"<p>x&shy;&shy;y z</p>", u"xy z", "syyy"},
      {u"<p>a <img src=x.gif align=left> b <img src=x.gif> c</p>", u"a *b * c", "yyyyyyyy"},
      {u"<p><a href=a.htm> one </a> <a href=b.htm> <b>two</b> </a> <i> </i> <a href=c.htm>three</a></p>",
       u"one two three", "yyyyyyyyyyyyy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.html));
    TTestPage page(c.html);
    TSection* s = FirstTextSection(page.Root);
    ASSERT_NE(s, nullptr);
    // The buffer's last character, the appended space, is left out before comparing.
    UString text = s->BuffS.substr(0, s->BuffS.size() - 1);
    std::replace(text.begin(), text.end(), u'\x04', u'*');
    EXPECT_EQ(Utf8(text), Utf8(c.text));
    EXPECT_EQ(s->Brk.substr(0, text.size()), c.breaks);
    // The runs start at 0 and rise; every link run left is one of the section's runs.
    ASSERT_GT(s->Fonts->Count(), 0);
    EXPECT_EQ(s->Fonts->Items(0)->Pos, 0);
    for (int i = 1; i < s->Fonts->Count(); ++i) EXPECT_LT(s->Fonts->Items(i - 1)->Pos, s->Fonts->Items(i)->Pos);
    for (int i = 0; i < page.Root.LinkList->Count(); ++i)
      EXPECT_GE(s->Fonts->IndexOf(page.Root.LinkList->Get(i)), 0);
    // Each image's Pos must point at its \x04 marker in the buffer.
    for (int i = 0; i < s->Images->Count(); ++i) EXPECT_EQ(s->BuffS[static_cast<std::size_t>(s->Images->Items(i)->Pos)], 4);
  }
}

TEST(HtmlParser, TitleAndBase) {
  TTestPage page(u"<title>A &amp; B</title><base href=\"http://x/\" target=main>");
  // The title has its entity decoded. In page2 a tag ends the title text, leaving "A".
  EXPECT_EQ(ParsedTitle, u"A & B");
  EXPECT_EQ(ParsedBase, u"http://x/");
  EXPECT_EQ(ParsedBaseTarget, u"main");
  TTestPage page2(u"<title>A<b>B</b></title>");
  EXPECT_EQ(ParsedTitle, u"A");
}

TEST(HtmlParser, ListItemsCountFromStartAndValue) {
  // start=5 numbers the first item 5, value=10 resets the count and the next item follows with 11,
  // and type=a reaches every item.
  TTestPage page(u"<ol start=5 type=a><li>a<li value=10>b<li>c</ol>");
  auto* body = dynamic_cast<TBlock*>(page.Root.Items(0));
  ASSERT_NE(body, nullptr);
  auto* list = dynamic_cast<TBlock*>(body->MyCell->Items(0));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->MyCell->Count(), 3);
  const int expected[] = {5, 10, 11};
  for (int i = 0; i < 3; ++i) {
    auto* li = dynamic_cast<TBlockLI*>(list->MyCell->Items(i));
    ASSERT_NE(li, nullptr);
    EXPECT_EQ(li->FListNumb, expected[i]);
    EXPECT_EQ(li->FListStyleType, lbLowerAlpha);
  }
}

TEST(HtmlParser, LinksDoNotNestAndAnchorsRegisterUpperCase) {
  // A second <a> before </a> ends the first link, so both x and y show up as link runs. The anchor
  // '#Top' is found under "TOP".
  TTestPage page(u"<a href=x>1<a href=y>2</a><a name='#Top'>t</a>");
  int found = 0;
  for (int i = 0; i < page.Root.LinkList->Count(); ++i) {
    auto* run = static_cast<TFontObj*>(static_cast<TFontObjBase*>(page.Root.LinkList->Get(i)));
    if (run->URL() == u"x" || run->URL() == u"y") ++found;
  }
  EXPECT_EQ(found, 2);
  int index = -1;
  EXPECT_TRUE(page.Root.IDNameList->Find(u"TOP", index));
}

// Style attributes of elements still open outlive the reader's reused attribute list.
TEST(HtmlParser, OpenElementsKeepTheirStyleAttributes) {
  // The tags close out of order. Only a finished layout with positive height is checked.
  TTestPage page(u"<b><a href=x style='color:red'><i style='font-size:20px'>a</b>b</i>c");
  page.Layout();
  EXPECT_GT(page.Height, 0);
}

TEST(HtmlParser, FontSizes) {
  struct Case {
    const char16_t* html;
    int size;
  };
  // +2 from the default base gives 5; 9 is held to 7 and 0 to 1; -1 from basefont 5 gives 4. Each
  // is compared by pixel size with an absolute font of that size.
  const Case cases[] = {{u"<font size=+2>x", 5},
                        {u"<font size=9>x", 7},
                        {u"<font size=0>x", 1},
                        {u"<basefont size=5><font size=-1>x", 4}};
  for (const Case& c : cases) {
    TTestPage sized(c.html);
    TTestPage reference(UString(u"<font size=") + IntToStr(c.size) + u">x");
    auto font = [](TTestPage& p) {
      auto* body = static_cast<TBlock*>(p.Root.Items(0));
      auto* s = static_cast<TSection*>(body->MyCell->Items(0));
      return s->Fonts->Items(s->Fonts->Count() - 1)->TheFont->pixelSize();
    };
    EXPECT_EQ(font(sized), font(reference)) << Utf8(c.html);
  }
}

TEST(HtmlParser, NulCharactersAndSignature) {
  UString text(100, u'\0');
  // A run of 100 NULs keeps the text after it; with 101 the final "b" no longer ends a section.
  TTestPage hundred(u"a" + text + u"b");
  EXPECT_NE(hundred.Dump().find(u"b"), UString::npos);
  TTestPage cut(u"a" + UString(101, u'\0') + u"b");
  EXPECT_EQ(cut.Dump().find(u"b\""), UString::npos);
  // The first section starts three source positions in, after the three-character signature.
  TTestPage bom(UString{0xEF, 0xBB, 0xBF} + u"x");
  auto* body = static_cast<TBlock*>(bom.Root.Items(0));
  auto* s = static_cast<TSection*>(body->MyCell->Items(0));
  EXPECT_EQ(s->FindSourcePos(s->StartCurs), 3);
}

TEST(HtmlParser, CharsetNames) {
  struct Case {
    const char16_t* text;
    bool found;
    int charset;
  };
  const Case cases[] = {{u"text/html; charset=windows-1251", true, 204},
                        {u"charset=iso-8859-2", true, 31},
                        {u"charset=utf-8", false, 0},
                        {u"iso-8859-15", true, 0}};
  // The charset number is checked only when a name was matched; utf-8 is expected not to match.
  for (const Case& c : cases) {
    int cs = -1;
    EXPECT_EQ(MatchCharsetName(c.text, cs), c.found) << Utf8(c.text);
    if (c.found) {
      EXPECT_EQ(cs, c.charset);
    }
  }
}

TEST(HtmlParser, Iso2022JpBecomesShiftJis) {
  // One escape into a two-byte set, one character pair, and an escape back; the result is the
  // single converted pair.
  const UString in = UString{27, u'$', u'B', 0x30, 0x21, 27, u'(', u'B'};
  EXPECT_TRUE(IsIso2022Jp(in));
  EXPECT_EQ(Iso2022JpToShiftJis(in), (UString{0x88, 0x9F}));
}

// The deepest nesting of blocks below a cell.
int BlockDepth(const TCellBasic& C) {
  // A cell without blocks gives 0, and each block level adds one.
  int deepest = 0;
  for (int i = 0; i < C.Count(); ++i)
    if (auto* b = dynamic_cast<TBlock*>(C.Items(i))) deepest = std::max(deepest, 1 + BlockDepth(*b->MyCell));
  return deepest;
}

// Deep nesting ends in a page of bounded depth, not in a stack overflow, and the text after
// it stays.
TEST(HtmlParser, DeepNestingIsBounded) {
  UString html;
  // 5000 rounds of div, ul and li would nest 15000 blocks deep without a cap.
  for (int i = 0; i < 5000; ++i) html += u"<div><ul><li>";
  html += u"innen";
  for (int i = 0; i < 5000; ++i) html += u"</li></ul></div>";
  html += u"<p>danach</p>";
  TTestPage page(html);
  EXPECT_GT(page.Layout(), 0);
  const int depth = BlockDepth(page.Root);
  EXPECT_GT(depth, 20);              // nested as written up to the cap
  EXPECT_LE(depth, kMaxParseDepth);  // and no deeper
  const std::string dump = Utf8(page.Dump());
  EXPECT_TRUE(dump.ends_with("}}} p{\"danach\"}}")) << "back in the body: " << dump.substr(dump.size() - 40);
}

}  // namespace
