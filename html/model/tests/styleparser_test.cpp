/*
 * Tests the parser for style sheets and style attributes. Parse feeds text one character at a time
 * through the callback ParseStyleSheet expects, hands in the first character separately, and
 * returns the character left over where parsing stopped. Rules land in a THtmlStyleList under keys
 * built from the selectors, and SheetTest reads single property values back by key. The file test
 * runs each sheet and style element of the CSS 2.1 test material, when present, through the same
 * path.
 */
#include "html/model/styleparser.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "html/model/colorreduce.h"
#include "platform/rtl.h"

namespace {

// Turns text into UTF-8 for failure messages and key lists.
std::string U(const UString& s) { return UStringToUtf8(s); }

// Parses a sheet given as text; answers the character handed back.
char16_t Parse(TStyleList& styles, const UString& text, bool linked = true, const UString& path = UString()) {
  // Reading starts at index 1 because the first character is passed in ch. Past the end the
  // callback answers 0.
  std::size_t pos = 1;
  char16_t ch = text.empty() ? 0 : text[0];
  ParseStyleSheet(styles, ch, [&]() -> char16_t { return pos < text.size() ? text[pos++] : 0; }, linked, path);
  return ch;
}

class SheetTest : public testing::Test {
 protected:
  void SetUp() override { ScreenColorsInit(32); }
  // A missing rule yields an empty value, so a failed lookup fails the check instead of reading
  // through a null pointer.
  const TPropValue& Value(const char16_t* key, int index) {
    static const TPropValue kNone;
    TProperties* rule = list.FindRule(key);
    return rule != nullptr ? rule->Props[static_cast<std::size_t>(index)] : kNone;
  }
  // Lists the rule keys in the list's own order, which the key test shows is sorted.
  std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (int i = 0; i < list.Count(); ++i) keys.push_back(U(list[i]));
    return keys;
  }
  THtmlStyleList list{nullptr};
};

TEST_F(SheetTest, SelectorListAndBoxShorthand) {
  // Two margin values set top and bottom from the first value and right and left from the second.
  Parse(list, u"p, h1 { margin: 0 1em }");
  for (const char16_t* key : {u"p", u"h1"}) {
    EXPECT_TRUE(Value(key, MarginTop).IsTextValue(u"0")) << U(key);
    EXPECT_TRUE(Value(key, MarginRight).IsTextValue(u"1em")) << U(key);
    EXPECT_TRUE(Value(key, MarginBottom).IsTextValue(u"0")) << U(key);
    EXPECT_TRUE(Value(key, MarginLeft).IsTextValue(u"1em")) << U(key);
  }
  // With three padding values, left copies right. border-style fills each side and also the shared
  // BorderStyle.
  Parse(list, u"div { padding: 1px 2px 3px; border-width: 1px 2px 3px 4px; border-style: dotted }");
  EXPECT_TRUE(Value(u"div", PaddingTop).IsTextValue(u"1px"));
  EXPECT_TRUE(Value(u"div", PaddingRight).IsTextValue(u"2px"));
  EXPECT_TRUE(Value(u"div", PaddingBottom).IsTextValue(u"3px"));
  EXPECT_TRUE(Value(u"div", PaddingLeft).IsTextValue(u"2px"));
  EXPECT_TRUE(Value(u"div", BorderLeftWidth).IsTextValue(u"4px"));
  EXPECT_TRUE(Value(u"div", BorderBottomStyle).IsTextValue(u"dotted"));
  EXPECT_TRUE(Value(u"div", BorderStyle).IsTextValue(u"dotted"));
}

TEST_F(SheetTest, SelectorKeys) {
  Parse(list, u"ul li a {color:red} ul   li  a {color:red} div>p {color:red} div > p {color:red} "
              u"a.x:hover#y {color:red} P.B.A {color:red} > em > {color:red} *.k {color:red} a[href] {color:red} "
              u"div + p {color:red} h1 ~ h2, h3 {color:red}");
  // Selectors this parser cannot read drop their rule: "a[href]", "div + p" and "h1 ~ h2, h3" add nothing.
  const std::vector<std::string> want = {".k",          "a 210li ul ", "a 211li ul ", "a.x#y:hover",
                                         "em",          "p 112div> ",  "p 113div> ",  "p.a.b"};
  // Both copies of "ul li a" are kept under separate keys. Descendant parts are stored last first,
  // spacing around ">" does not matter, "*" is dropped, and selectors are lower-cased.
  EXPECT_EQ(Keys(), want);
  // SortSelectorParts puts classes, then the id, then the pseudo-class after the tag, and drops a
  // repeated class.
  EXPECT_EQ(U(SortSelectorParts(u"a.x:hover#y")), "a.x#y:hover");
  EXPECT_EQ(U(SortSelectorParts(u"p.b.a.b")), "p.a.b");
  EXPECT_EQ(U(SortSelectorParts(u"#id.c")), ".c#id");
}

TEST_F(SheetTest, MediaBlocksAndAtRules) {
  Parse(list, u"p{color:blue} @media print { p { color: red } } @import url(x.css); "
              u"@font-face { src: url(f.ttf); x { y: z } } @page { margin: 1in } h1{color:green}");
  // Rules inside @media print are skipped, so p stays blue, stored as 0xFF0000. @import,
  // @font-face with its nested block, and @page are passed over, and h1 is still read.
  EXPECT_EQ(Value(u"p", Color).AsColor(), 0x00FF0000u);
  EXPECT_EQ(Value(u"h1", Color).AsColor(), 0x00008000u);
  EXPECT_EQ(list.FindRule(u"x"), nullptr);

  THtmlStyleList screen(nullptr);
  // A media list that includes screen applies its rules.
  Parse(screen, u"p{color:blue} @media screen, print { p { color: red } h2 {margin:0} } h1{color:green}");
  EXPECT_EQ(screen.FindRule(u"p")->Props[Color].AsColor(), 0x000000FFu);
  EXPECT_NE(screen.FindRule(u"h2"), nullptr);
  EXPECT_EQ(screen.FindRule(u"h1")->Props[Color].AsColor(), 0x00008000u);
}

TEST_F(SheetTest, CommentsAndMalformedInput) {
  // Comments are skipped, even between a property and its colon.
  Parse(list, u"p { color /* note */ : /* more */ red } /* between */ h1 { color: green }");
  EXPECT_EQ(Value(u"p", Color).AsColor(), 0x000000FFu);
  EXPECT_EQ(Value(u"h1", Color).AsColor(), 0x00008000u);

  THtmlStyleList open(nullptr);
  // An unclosed comment swallows the rest of the input.
  Parse(open, u"p { color: red } /* never closed h1 { color: green }");
  EXPECT_NE(open.FindRule(u"p"), nullptr);
  EXPECT_EQ(open.FindRule(u"h1"), nullptr);

  THtmlStyleList broken(nullptr);
  // Truncated or garbled input must not throw. The p colour from the unterminated first text is
  // still recorded.
  for (const char16_t* text : {u"p { color: red", u"{}}}{;:", u"@media screen {", u"@media print { p {", u"p::: {x", u"/"})
    EXPECT_NO_THROW(Parse(broken, text)) << U(text);
  EXPECT_EQ(broken.FindRule(u"p")->Props[Color].AsColor(), 0x000000FFu);
}

TEST_F(SheetTest, StyleElementContentStopsAtEndTag) {
  // <style><!-- p {color:red} --></style>
  const char16_t ch = Parse(list, u"<!-- p {color:red} --></style><p>", false);
  EXPECT_EQ(ch, u'<');
  EXPECT_EQ(Value(u"p", Color).AsColor(), 0x000000FFu);
  EXPECT_EQ(list.FindRule(u"style"), nullptr);

  THtmlStyleList empty(nullptr);
  EXPECT_EQ(Parse(empty, u"</style><h1>", false), u'<');  // an empty <style> keeps its end tag
  EXPECT_EQ(empty.Count(), 0);
}

TEST_F(SheetTest, FontShorthand) {
  // The font shorthand gives style, weight, size, line height after the slash, and family. Family
  // names are lowered, with quotes kept and blanks after commas removed.
  Parse(list, u"p { font: italic bold 12px/1.5 'Times New Roman', serif } h1 { font: 700 larger Arial } "
              u"h2 { font: small-caps 90% \"a b\" }");
  EXPECT_TRUE(Value(u"p", FontStyle).IsTextValue(u"italic"));
  EXPECT_TRUE(Value(u"p", FontWeight).IsTextValue(u"bold"));
  EXPECT_TRUE(Value(u"p", FontSize).IsTextValue(u"12px"));
  EXPECT_TRUE(Value(u"p", LineHeight).IsTextValue(u"1.5"));
  EXPECT_TRUE(Value(u"p", FontFamily).IsTextValue(u"'times new roman',serif"));
  EXPECT_TRUE(Value(u"h1", FontWeight).IsUnassigned());  // a numeric weight is dropped
  EXPECT_TRUE(Value(u"h1", FontSize).IsTextValue(u"larger"));
  EXPECT_TRUE(Value(u"h1", FontFamily).IsTextValue(u"arial"));
  EXPECT_TRUE(Value(u"h2", FontVariant).IsTextValue(u"small-caps"));
  EXPECT_TRUE(Value(u"h2", FontSize).IsTextValue(u"90%"));
  EXPECT_TRUE(Value(u"h2", FontFamily).IsTextValue(u"\"a b\""));
}

TEST_F(SheetTest, BackgroundShorthand) {
  // The folder path is the base that relative image addresses are joined to.
  const auto folder = std::filesystem::temp_directory_path().string() + "/";
  const UString f = Utf8ToUString(folder);
  Parse(list, u"body { background: url(bg.gif) no-repeat right top #ffffff } "
              u"div { background: none fixed } span { background: rgb(1,2,3) left }",
        true, f);
  // url(bg.gif) becomes the folder plus bg.gif. Position words are kept with a trailing blank.
  // "none" sets the colour to clNone, and rgb(1,2,3) is stored as 0x030201.
  EXPECT_EQ(U(Value(u"body", BackgroundImage).Text()), "url(" + folder + "bg.gif)");
  EXPECT_TRUE(Value(u"body", BackgroundRepeat).IsTextValue(u"no-repeat"));
  EXPECT_EQ(Value(u"body", BackgroundColor).AsColor(), 0x00FFFFFFu);
  EXPECT_TRUE(Value(u"body", BackgroundPosition).IsTextValue(u"right top "));
  EXPECT_TRUE(Value(u"div", BackgroundImage).IsTextValue(u"none"));
  EXPECT_EQ(Value(u"div", BackgroundColor).AsColor(), clNone);
  EXPECT_TRUE(Value(u"div", BackgroundAttachment).IsTextValue(u"fixed"));
  EXPECT_EQ(Value(u"span", BackgroundColor).AsColor(), 0x00030201u);
  EXPECT_TRUE(Value(u"span", BackgroundPosition).IsTextValue(u"left "));
}

TEST_F(SheetTest, BorderAndListStyleShorthands) {
  Parse(list, u"p { border: 1px solid red } h1 { border-top: thick double rgb(0,0,255) } "
              u"ul { list-style: square url(dot.gif) }",
        true, u"s://h/css/");
  // border sets the width, style and colour on all four sides, as well as the shared style and
  // colour.
  for (int i = BorderTopWidth; i <= BorderLeftWidth; ++i) EXPECT_TRUE(Value(u"p", i).IsTextValue(u"1px"));
  EXPECT_TRUE(Value(u"p", BorderStyle).IsTextValue(u"solid"));
  EXPECT_TRUE(Value(u"p", BorderRightStyle).IsTextValue(u"solid"));
  EXPECT_EQ(Value(u"p", BorderColor).AsColor(), 0x000000FFu);
  EXPECT_EQ(Value(u"p", BorderLeftColor).AsColor(), 0x000000FFu);
  EXPECT_TRUE(Value(u"h1", BorderTopWidth).IsTextValue(u"thick"));
  EXPECT_TRUE(Value(u"h1", BorderTopStyle).IsTextValue(u"double"));
  EXPECT_EQ(Value(u"h1", BorderTopColor).AsColor(), 0x00FF0000u);
  // border-top touches only the top side; the other sides keep UnsetValue.
  EXPECT_TRUE(Value(u"h1", BorderRightWidth).IsIntValue(UnsetValue));
  EXPECT_TRUE(Value(u"ul", ListStyleType).IsTextValue(u"square"));
  // List image addresses are resolved against the sheet's base too.
  EXPECT_TRUE(Value(u"ul", ListStyleImage).IsTextValue(u"url(s://h/css/dot.gif)"));
}

TEST_F(SheetTest, AbsoluteAddresses) {
  Parse(list, u"a { background-image: url('../img/a.gif') } b { background-image: url(s://other/x.gif) }",
        true, u"s://h/css/");
  // "../" climbs out of css/ to the host root. An address with its own scheme is kept as it is.
  EXPECT_TRUE(Value(u"a", BackgroundImage).IsTextValue(u"url(s://h/img/a.gif)"));
  EXPECT_TRUE(Value(u"b", BackgroundImage).IsTextValue(u"url(s://other/x.gif)"));

  THtmlStyleList files(nullptr);
  // With a drive path as base, a file address becomes a lower-case drive path. A relative address
  // is joined with backslashes, and %20 is decoded to a blank.
  Parse(files, u"a { background-image: url(file:///C|/x.gif) } b { background-image: url(img/y%20z.gif) }", true,
        u"D:\\help\\");
  EXPECT_TRUE(files.FindRule(u"a")->Props[BackgroundImage].IsTextValue(u"url(c:\\x.gif)"));
  EXPECT_TRUE(files.FindRule(u"b")->Props[BackgroundImage].IsTextValue(u"url(D:\\help\\img\\y z.gif)"));

  THtmlStyleList inline_(nullptr);
  // Inline sheets (linked false) leave addresses as written.
  Parse(inline_, u"a { background-image: url(x.gif) }", false);
  EXPECT_TRUE(inline_.FindRule(u"a")->Props[BackgroundImage].IsTextValue(u"url(x.gif)"));
}

TEST(StyleAttribute, DeclarationsAndShorthands) {
  TProperties p;
  // Names match regardless of case, colour words and font families are lowered, and shorthands
  // expand as they do in sheets.
  ParseStyleAttribute(u"COLOR: Red; Margin-Left:5px;padding:1px 2px; font-family: \"Courier New\"; "
                      u"background: url(x.gif) #00ff00; border-left: 2px dashed",
                      p);
  EXPECT_EQ(p.Props[Color].AsColor(), 0x000000FFu);
  EXPECT_TRUE(p.Props[MarginLeft].IsTextValue(u"5px"));
  EXPECT_TRUE(p.Props[PaddingRight].IsTextValue(u"2px"));
  EXPECT_TRUE(p.Props[PaddingBottom].IsTextValue(u"1px"));
  EXPECT_TRUE(p.Props[FontFamily].IsTextValue(u"courier new"));
  EXPECT_TRUE(p.Props[BackgroundImage].IsTextValue(u"url(x.gif)"));
  EXPECT_EQ(p.Props[BackgroundColor].AsColor(), 0x0000FF00u);
  EXPECT_TRUE(p.Props[BorderLeftWidth].IsTextValue(u"2px"));
  EXPECT_TRUE(p.Props[BorderLeftStyle].IsTextValue(u"dashed"));

  TProperties q;  // a value runs to ";" only; nothing odd stops the loop
  ParseStyleAttribute(u"}{ width: 1px} ; <height:2px", q);
  EXPECT_TRUE(q.Props[Width].IsTextValue(u"1px}"));
  EXPECT_TRUE(q.Props[Height].IsTextValue(u"2px"));
  TProperties r;
  // Empty, truncated and separator-only attributes are only checked to return.
  for (const char16_t* text : {u"", u";;;", u"color", u"color:", u":red", u"/* x"}) ParseStyleAttribute(text, r);
}

// The text of a file as the HTML parser hands it over: line feeds removed, tabs as blanks.
UString LoadForParser(const std::filesystem::path& file) {
  TMemoryStream stream;
  stream.LoadFromFile(Utf8ToUString(file.string()));
  UString text;
  ReadStreamAsUtf8(stream, text);
  text.erase(std::remove(text.begin(), text.end(), u'\n'), text.end());
  std::replace(text.begin(), text.end(), u'\t', u' ');
  return text;
}

// The content of the first <style> element and what follows it.
UString StyleContent(const UString& page) {
  // The content starts after the ">" of the first "<style" tag. A page without one gives empty
  // text, which callers skip.
  const std::size_t open = page.find(u"<style");
  if (open == UString::npos) return UString();
  const std::size_t close = page.find(u'>', open);
  return close == UString::npos ? UString() : page.substr(close + 1);
}

TEST(StyleSheetFiles, Css21StyleElements) {
  // QVT_TESTDATA points at the test material, and the test is skipped when the css21 folder is
  // absent.
  const std::filesystem::path root = std::filesystem::path(QVT_TESTDATA) / "html" / "css21";
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no test material";

  THtmlStyleList abspos(nullptr);
  EXPECT_EQ(Parse(abspos, StyleContent(LoadForParser(root / "abspos-001.htm")), false), u'<');
  ASSERT_NE(abspos.FindRule(u".abs"), nullptr);
  EXPECT_TRUE(abspos.FindRule(u".abs")->Props[Position].IsTextValue(u"absolute"));
  EXPECT_EQ(abspos.FindRule(u".abs")->Props[BackgroundColor].AsColor(), 0x00008000u);
  EXPECT_TRUE(abspos.FindRule(u".abs")->Props[Height].IsTextValue(u"1em"));
  EXPECT_TRUE(abspos.FindRule(u".margin")->Props[MarginBottom].IsTextValue(u"2em"));
  EXPECT_TRUE(abspos.FindRule(u"head")->Props[piDisplay].IsTextValue(u"none"));
  EXPECT_TRUE(abspos.FindRule(u"body")->Props[PaddingLeft].IsTextValue(u"1em"));
  EXPECT_TRUE(abspos.FindRule(u"")->Props[BorderTopWidth].IsTextValue(u"0"));  // "*" stands for any element

  // Every page's style element and every support sheet parses to its end without raising.
  int files = 0;
  // Style elements must stop on the '<' of their end tag. Linked .css files must run to the end of
  // input, where the callback answers 0. Other file types and pages without a style element are
  // not counted.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto ext = entry.path().extension().string();
    if (!entry.is_regular_file()) continue;
    THtmlStyleList styles(nullptr);
    if (ext == ".htm") {
      const UString content = StyleContent(LoadForParser(entry.path()));
      if (content.empty()) continue;
      EXPECT_EQ(Parse(styles, content, false), u'<') << entry.path();
    } else if (ext == ".css") {
      EXPECT_EQ(Parse(styles, LoadForParser(entry.path()), true, u"s://h/support/"), 0) << entry.path();
    } else {
      continue;
    }
    ++files;
  }
  // More than 20 parsed files show that the material was actually walked.
  EXPECT_GT(files, 20);
}

}  // namespace
