/*
 * Exercises the HTML reader through the global state it shares with the parser. Start resets the
 * document text, include fields, flags and property stack, then reads the first character; after
 * that, each NextSymbol call leaves its result in CurrentSymbol, TextToken, HeadingLevel and
 * TagAttributes. Tokens and AllText take a snapshot of that state after every call until EofSy, so
 * most cases compare token lists or joined text. Tests that need InScript, a MasterList or a
 * ViewerObject change those globals after Start and put them back afterwards. One QApplication
 * lives for the whole run, held by a global test environment.
 */
#include "html/viewer/htmltokenizer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "html/model/sectionlist.h"

namespace {

// Creates the single QApplication before the first test and deletes it after the last; once
// registered, the environment object belongs to gtest.
class QtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // These are static because QApplication keeps references to argc and argv, which must stay
    // valid while the application object exists.
    static int argc = 1;
    static char name[] = "htmltokenizer_test";
    static char *argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  QApplication *app_ = nullptr;
};
// Registration happens during static initialisation, so the environment is in place before any
// test runs; the pointer itself is never read.
[[maybe_unused]] testing::Environment *const gQt = testing::AddGlobalTestEnvironment(new QtEnvironment);

// Sets the reader up on Text as a parse does, with one style record of code page CodePage.
void Start(const UString &Text, TIncludeType Include = nullptr, int CodePage = 1252) {
  // Every field the reader keeps between calls is reset here, so a case starts free of what an
  // earlier one left, including a test that threw in the middle of a comment.
  DocumentText = Text;
  DocumentPos = 0;
  DocumentEnd = static_cast<int>(Text.size());
  IncludeText.clear();
  IncludePos = -1;
  IncludeEnd = 0;
  SourceKind = SavedSourceKind = skDocument;
  LineEndState = 0;
  InComment = InScript = false;
  CurrentSymbol = OtherSy;
  ViewerObject = nullptr;
  // A null handler makes include directives read as plain comments, as the last line of the
  // include test shows.
  IncludeHandler = std::move(Include);
  // The stack is rebuilt with exactly one record, and attributes read later carry its CodePage;
  // the attribute test checks that this is 1252.
  ParserPropStack->Clear();
  auto *Prop = new TProperties(ParserPropStack.get());
  Prop->CodePage = CodePage;
  ParserPropStack->Add(Prop);
  // No section list receives IDs unless a test sets MasterList after Start, as the progress test
  // does.
  ParserPropStack->MasterList = nullptr;
  ParserPropStack->SIndex = -1;
  // Loads the first character into CurrentChar, so a test can inspect characters before any
  // NextSymbol call.
  NextChar();
}

// One NextSymbol result: the symbol, its text run, the source index of each character of that run,
// and the heading level.
struct Token {
  Symb Sym;
  UString Text;
  std::vector<int> Indices;
  int Level = 0;
};

// Reads at most 1000 symbols, so a reader that stops advancing cannot hang the test; the last
// entry is EofSy unless that cap ends the loop first.
std::vector<Token> Tokens(const UString &Text, TIncludeType Include = nullptr) {
  Start(Text, std::move(Include));
  std::vector<Token> Result;
  do {
    NextSymbol();
    Token T{CurrentSymbol, TextToken->S(), {}, HeadingLevel};
    for (int i = 0; i < TextToken->Leng; ++i) T.Indices.push_back(TextToken->I[static_cast<std::size_t>(i)]);
    Result.push_back(T);
  } while (CurrentSymbol != EofSy && Result.size() < 1000);
  return Result;
}

// The text of all text tokens joined.
UString AllText(const UString &Text, TIncludeType Include = nullptr) {
  UString S;
  for (const Token &T : Tokens(Text, std::move(Include)))
    if (T.Sym == TextSy) S += T.Text;
  return S;
}

std::string Narrow(const UString &S) {
  std::string R;
  // Characters at or above 128 become '#', so "é" prints as "#" in failure messages.
  for (char16_t C : S) R += C < 128 ? static_cast<char>(C) : '#';
  return R;
}

// Line-end pairs are taken greedily: "\r\n\n" reads as CRLF then LF and gives two CRs, and
// "\n\r\r" reads as LFCR then CR.
TEST(HtmlTokenizer, LineEndsBecomeOneCrAndTabsSpaces) {
  const struct {
    const char16_t *In;
    const char16_t *Out;
  } Cases[] = {
      {u"a\r\nb", u"a\rb"}, {u"a\n\rb", u"a\rb"},   {u"a\rb", u"a\rb"},   {u"a\nb", u"a\rb"},
      {u"\r\n\n", u"\r\r"}, {u"\r\n\r\n", u"\r\r"}, {u"\n\r\r", u"\r\r"}, {u"x\ty", u"x y"},
  };
  for (const auto &C : Cases) {
    Start(C.In);
    UString Got;
    // CurrentChar reads 0 at the end of the text, which ends the loop.
    while (CurrentChar != 0) {
      Got += CurrentChar;
      ReadNormalizedChar();
    }
    EXPECT_EQ(Got, UString(C.Out)) << Narrow(C.In);
  }
}

// A named reference need not end with ';' ("&amp" decodes), but it must stand alone ("&ampx"
// stays), match case ("&Amp;" stays) and be known. A numeric one ends at its first non-digit
// ("&#65x" gives "Ax"). 9 gives a space and 1 gives '?'. Values above 0xFFFF become surrogate
// pairs, and a lone surrogate or a value past 0x10FFFF becomes U+FFFD.
TEST(HtmlTokenizer, TextRunsCollapseWhiteSpaceAndDecodeReferences) {
  const struct {
    const char16_t *In;
    UString Out;
  } Cases[] = {
      {u"x  \t\n y", u"x y"},
      {u"x &amp; y", u"x & y"},
      {u"&amp", u"&"},
      {u"&ampx", u"&ampx"},
      {u"&Amp;", u"&Amp;"},
      {u"&#65;&#x41;&#X41;", u"AAA"},
      {u"&#xZ;", u"&#xZ;"},
      {u"&#;", u"&#;"},
      {u"&#65x", u"Ax"},
      {u"&abcdefghijkl;", u"&abcdefghijkl;"},
      {u"&eacute;&Eacute;", u"\u00E9\u00C9"},
      {u"&apos;&euro;&nbsp", u"\u2019\u20AC\u00A0"},
      {u"&#9;|&#1;", u" |?"},
      {u"&#150;", u"\u2013"},                          // 128-159 through Windows-1252
      {u"&#128512;", UString{0xD83D, 0xDE00}},          // a surrogate pair
      {u"&#65540;", UString{0xD800, 0xDC04}},           // never the object marker 4
      {u"&#xD800;&#x110000;", u"\uFFFD\uFFFD"},
      {u"a & b", u"a & b"},
  };
  for (const auto &C : Cases) {
    EXPECT_EQ(AllText(C.In), C.Out) << Narrow(C.In);
  }
  // A number too long for any integer still gives one character.
  EXPECT_EQ(AllText(u"&#99999999999999999999999999;").size(), 1u);
}

// The collapsed spaces keep the first space's index 1, the reference keeps the index 4 of its '&',
// and the comment from 10 to 19 vanishes, so "d" at 20 joins the same run.
TEST(HtmlTokenizer, EveryCharacterKeepsItsSourceIndex) {
  const auto T = Tokens(u"a  b&amp;c<!-- c -->d");
  ASSERT_EQ(T[0].Sym, TextSy);
  EXPECT_EQ(T[0].Text, u"a b&cd");
  EXPECT_EQ(T[0].Indices, (std::vector<int>{0, 1, 3, 4, 9, 20}));
}

// H7 and the end tag "</br>" are not recognised and give CommandSy with level 0; only headings set
// a level, for start and end tags alike.
TEST(HtmlTokenizer, TagWordsAndHeadingLevels) {
  const struct {
    const char16_t *In;
    Symb Sym;
    int Level;
  } Cases[] = {
      {u"<H2>", HeadingSy, 2},        {u"</h3 >", HeadingEndSy, 3},
      {u"<H7>", CommandSy, 0},        {u"<br/>", BRSy, 0},
      {u"</br>", CommandSy, 0},       {u"<p class=x>", PSy, 0},
      {u"</P>", PEndSy, 0},           {u"<TaBlE>", TableSy, 0},
      {u"</legend>", LegendEndSy, 0}, {u"<readonly>", ReadonlySy, 0},
      {u"<unknown>", CommandSy, 0},   {u"<?xml version=\"1.0\"?>", CommandSy, 0},
  };
  for (const auto &C : Cases) {
    // The trailing "z" must come back as the next token.
    const auto T = Tokens(UString(C.In) + u"z");
    EXPECT_EQ(T[0].Sym, C.Sym) << Narrow(C.In);
    EXPECT_EQ(T[0].Level, C.Level) << Narrow(C.In);
    EXPECT_EQ(T[1].Text, u"z") << Narrow(C.In);  // the ">" was consumed
  }
  // A very long tag word is read to its end and stays unknown.
  const auto Long = Tokens(u"<" + UString(600, u'X') + u" a=1>z");
  EXPECT_EQ(Long[0].Sym, CommandSy);
  EXPECT_EQ(Long[1].Text, u"z");
}

TEST(HtmlTokenizer, LessThanWithoutTagIsText) {
  // A '<' followed by a space is its own one-character text run at source index 2. It splits the
  // text into separate runs, so there are four tokens in all, counting EofSy.
  const auto T = Tokens(u"a < b");
  ASSERT_EQ(T.size(), 4u);
  EXPECT_EQ(T[0].Text, u"a ");
  EXPECT_EQ(T[1].Sym, TextSy);
  EXPECT_EQ(T[1].Text, u"<");
  EXPECT_EQ(T[1].Indices, std::vector<int>{2});
  EXPECT_EQ(T[2].Text, u" b");
  EXPECT_EQ(T[3].Sym, EofSy);
}

// Unlike the tags in the cases above, these two stop with '>' still in CurrentChar instead of
// consuming it.
TEST(HtmlTokenizer, ScriptAndStyleTagsLeaveTheClosingBracketCurrent) {
  Start(u"<script language=js>x");
  NextSymbol();
  EXPECT_EQ(CurrentSymbol, ScriptSy);
  EXPECT_EQ(CurrentChar, u'>');
  Start(u"<style>x");
  NextSymbol();
  EXPECT_EQ(CurrentSymbol, StyleSy);
  EXPECT_EQ(CurrentChar, u'>');
}

TEST(HtmlTokenizer, CommentsDeclarationsAndServerBlocksAreRemoved) {
  // Covers comment ends written as "-- >", "--!>" and "--->", an empty comment, tags and stray
  // dashes inside a comment, a declaration, and server blocks, including "<%>%>", where the first
  // '>' does not end the block.
  for (const char16_t *In : {u"a<!-- x -- >b", u"a<!-- x --!>b", u"a<!-- x --->b", u"a<!---->b",
                             u"a<!-- <b> - -- -\n- -->b", u"a<!DOCTYPE html>b", u"a<% code %>b", u"a<%>%>b"})
    EXPECT_EQ(AllText(In), u"ab") << Narrow(In);
  // Inside a script nothing is removed.
  Start(u"<!--x-->");
  // InScript is set only after Start has read the first character. The reader is therefore
  // rewound, and NextChar reads position 0 again under script rules; CurrentChar staying '<' shows
  // the comment was not skipped.
  InScript = true;
  DocumentPos = 0;
  ParserPropStack->SIndex = -1;
  NextChar();
  EXPECT_EQ(CurrentChar, u'<');
}

TEST(HtmlTokenizer, UnterminatedCommentRaises) {
  for (const char16_t *In : {u"a<!-- x", u"a<!-- x --", u"a<!DOCTYPE", u"a<!--#include x=\"y"}) {
    try {
      // The handler frees the parameter list it receives, as the include test's handler also does.
      // With a handler present, the unterminated include directive raises the same error.
      Tokens(In, [](TObject *, const UString &, TStringList *P, UString &) { delete P; });
      ADD_FAILURE() << Narrow(In);
    } catch (const EParseError &E) {
      EXPECT_EQ(E.Message(), u"Open Comment at End of HTML File");
    }
  }
  // An unterminated server block only ends the text.
  EXPECT_EQ(AllText(u"a<% x"), u"a");
}

// Value holds the leading number, rounded half to even (2.5 gives 2, 3.5 gives 4), clamped to the
// int maximum, and 0 when the text starts with no number; BORDER gets 1 with no value or a word.
// WhichName is the upper-cased name. An unquoted "50 %" takes the '%' too. TITLE and ALT turn line
// ends into CRLF, while VALUE drops them. In VALUE, "&euro" needs its ';' but "&eacute" does not.
// An unterminated quote takes the rest of the tag, '>' included.
TEST(HtmlTokenizer, AttributeValuesAndNumbers) {
  const struct {
    const char16_t *In;
    Symb Sym;
    const char16_t *Name;
    UString Text;
    int Value;
  } Cases[] = {
      {u"width=\"50%\"", WidthSy, u"WIDTH", u"50%", 50},
      {u"width=50 %", WidthSy, u"WIDTH", u"50%", 50},
      {u"width=\"100px\"", WidthSy, u"WIDTH", u"100px", 100},
      {u"width=' 2.5 '", WidthSy, u"WIDTH", u" 2.5 ", 2},
      {u"width=\"3.5\"", WidthSy, u"WIDTH", u"3.5", 4},
      {u"width=\"-.5e1\"", WidthSy, u"WIDTH", u"-.5e1", -5},
      {u"width=\"5%%\"", WidthSy, u"WIDTH", u"5%%", 5},
      {u"width=\"x5\"", WidthSy, u"WIDTH", u"x5", 0},
      {u"width=\"1e999\"", WidthSy, u"WIDTH", u"1e999", 2147483647},
      {u"size=+3", SizeSy, u"SIZE", u"+3", 3},
      {u"border", BorderSy, u"BORDER", u"", 1},
      {u"border=thick", BorderSy, u"BORDER", u"thick", 1},
      {u"Http-Equiv = refresh", HttpEqSy, u"HTTP-EQUIV", u"refresh", 0},
      {u"data-x=1", OtherAttribute, u"DATA-X", u"1", 1},
      {u"href=a&amp;b", HrefSy, u"HREF", u"a&b", 0},
      {u"title=\"a\r\nb\"", TitleSy, u"TITLE", u"a\r\nb", 0},
      {u"alt='a\nb'", AltSy, u"ALT", u"a\r\nb", 0},
      {u"value=\"a\r\nb\"", ValueSy, u"VALUE", u"ab", 0},
      {u"value=\"&euro\"", ValueSy, u"VALUE", u"&euro", 0},
      {u"value=\"&euro;\"", ValueSy, u"VALUE", u"\u20AC", 0},
      {u"value=\"&eacute\"", ValueSy, u"VALUE", u"\u00E9", 0},
      {u"value=\"&#150;&#9;&#1;&#x\"", ValueSy, u"VALUE", u"\u2013 ?&#x", 0},
      {u"value=\"open", ValueSy, u"VALUE", u"open>", 0},
  };
  for (const auto &C : Cases) {
    Start(u"<input " + UString(C.In) + u">");
    NextSymbol();
    ASSERT_EQ(CurrentSymbol, InputSy) << Narrow(C.In);
    ASSERT_EQ(TagAttributes->Count(), 1) << Narrow(C.In);
    const TAttribute *A = TagAttributes->Items(0);
    EXPECT_EQ(A->Which, C.Sym) << Narrow(C.In);
    EXPECT_EQ(A->WhichName, UString(C.Name)) << Narrow(C.In);
    EXPECT_EQ(A->Name, C.Text) << Narrow(C.In);
    EXPECT_EQ(A->Value, C.Value) << Narrow(C.In);
    EXPECT_EQ(A->CodePage, 1252);
  }
  // Several attributes, each cleared with the next tag.
  Start(u"<td colspan=2 rowspan='3' nowrap><td>");
  // One tag gives three attributes; the next NextSymbol starts with an empty list.
  NextSymbol();
  ASSERT_EQ(TagAttributes->Count(), 3);
  EXPECT_EQ(TagAttributes->Items(2)->Which, NoWrapSy);
  NextSymbol();
  EXPECT_EQ(TagAttributes->Count(), 0);
}

TEST(HtmlTokenizer, ReferencesInAttributesGiveUnicode) {
  // Even under code page 65001, the references decode to Unicode characters.
  Start(u"<img alt=\"K&auml;se &euro;\">", nullptr, 65001);
  NextSymbol();
  ASSERT_EQ(TagAttributes->Count(), 1);
  EXPECT_EQ(TagAttributes->Items(0)->Name, u"K\u00E4se \u20AC");
}

TEST(HtmlTokenizer, ControlCharacterGivesEmptyRunAndQuestionMark) {
  // The control character ends the run "a", gives an empty text token of its own, and comes back
  // as '?' at the start of the next run.
  const auto T = Tokens(
      u"a\x01"
      u"b");
  ASSERT_EQ(T.size(), 4u);
  EXPECT_EQ(T[0].Text, u"a");
  EXPECT_EQ(T[1].Sym, TextSy);
  EXPECT_EQ(T[1].Text, u"");
  EXPECT_EQ(T[2].Text, u"?b");
}

TEST(HtmlTokenizer, IncludeDirectivesSpliceTheHandlersText) {
  UString Command;
  std::vector<UString> Params;
  // The handler gets the word after '#' as Cmd and a list of "name=value" strings. In those
  // strings quotes are removed, references decoded and the line break turned into a space; "flag"
  // after "--" is not passed. The handler frees the list and answers through Text.
  auto Handler = [&](TObject *, const UString &Cmd, TStringList *P, UString &Text) {
    Command = Cmd;
    Params.clear();
    for (int i = 0; i < P->Count(); ++i) Params.push_back(P->Get(i));
    delete P;
    if (Cmd == u"inc") Text = u"<b>in</b>";
    // The answer for "outer" holds another directive, so the nested include is read before the
    // rest of the outer answer.
    if (Cmd == u"outer") Text = u"[<!--#inc-->]";
  };
  const UString Src = u"a<!--#inc File=\"x &amp;\ny.htm\" n=5-- flag -->b";
  const auto T = Tokens(Src, Handler);
  EXPECT_EQ(Command, u"inc");
  EXPECT_EQ(Params, (std::vector<UString>{u"File=x & y.htm", u"n=5"}));
  ASSERT_EQ(T.size(), 6u);
  EXPECT_EQ(T[1].Sym, BSy);
  EXPECT_EQ(T[2].Text, u"in");
  // Close is the index of the directive's closing '>'. Every included character carries that
  // index, and the "b" after it carries Close + 1.
  const int Close = static_cast<int>(Src.find(u"-->")) + 2;
  EXPECT_EQ(T[2].Indices, (std::vector<int>{Close, Close}));
  EXPECT_EQ(T[3].Sym, BEndSy);
  EXPECT_EQ(T[4].Text, u"b");
  EXPECT_EQ(T[4].Indices, std::vector<int>{Close + 1});

  // An include inside included text goes before the rest of that text.
  EXPECT_EQ(AllText(u"a<!--#outer-->b", Handler), u"a[in]b");
  // An empty answer changes nothing; without a handler the directive is a comment.
  EXPECT_EQ(AllText(u"a<!--#none x=1-->b", Handler), u"ab");
  EXPECT_EQ(AllText(u"a<!--#inc-->b"), u"ab");
}

class FakeViewer : public THtmlViewerBase {
 public:
  // Keeps each reported percent; the other overrides do nothing.
  void htProgress(int Percent) override { Reports.push_back(Percent); }
  void ControlMouseMove(TObject *, TShiftState, int, int) override {}
  UString HtmlExpandFilename(const UString &Filename) override { return Filename; }
  bool ShowFocusRect() override { return false; }
  std::vector<int> Reports;
};

TEST(HtmlTokenizer, IdsAreRegisteredAndProgressIsReported) {
  FakeViewer Viewer;
  TSectionList Root(&Viewer, nullptr);
  Root.ProgressStart = 100;
  // The source is 13 + 5000 + 9 = 5022 characters long, and the reports come out as 204800 / 5022
  // = 40 and 409600 / 5022 = 81. The empty ID on the link is not registered.
  const UString Src = u"<p id=first>x" + UString(5000, u'y') + u"<a ID=\"\">";
  Start(Src);
  ParserPropStack->MasterList = &Root;
  ViewerObject = &Viewer;
  while (CurrentSymbol != EofSy) NextSymbol();
  // Root and Viewer are locals, so the globals are cleared before those objects go out of scope.
  ParserPropStack->MasterList = nullptr;
  ViewerObject = nullptr;
  EXPECT_EQ(Viewer.Reports,
            (std::vector<int>{2048 * 100 / static_cast<int>(Src.size()), 4096 * 100 / static_cast<int>(Src.size())}));
  int Index = -1;
  EXPECT_TRUE(Root.IDNameList->Find(u"first", Index));
  EXPECT_EQ(Root.IDNameList->Count(), 1);
}

TEST(HtmlTokenizer, TagNamesOfSymbols) {
  // A heading maps to "h" with no level. An attribute symbol or CommandSy gives an empty name, and
  // a symbol with no end tag, such as BRSy, maps to CommandSy. FindEntity matches names
  // case-sensitively and stores the character code in Value.
  EXPECT_EQ(TagNameOfStartSymbol(BRSy), u"br");
  EXPECT_EQ(TagNameOfStartSymbol(HeadingSy), u"h");
  EXPECT_EQ(TagNameOfStartSymbol(HrefSy), u"");
  EXPECT_EQ(TagNameOfEndSymbol(PEndSy), u"p");
  EXPECT_EQ(TagNameOfEndSymbol(LegendEndSy), u"legend");
  EXPECT_EQ(TagNameOfEndSymbol(CommandSy), u"");
  EXPECT_EQ(EndSymbolOf(TableSy), TableEndSy);
  EXPECT_EQ(EndSymbolOf(BRSy), CommandSy);
  int Value = 0;
  EXPECT_TRUE(FindEntity(u"thetasym", Value));
  EXPECT_EQ(Value, 977);
  EXPECT_FALSE(FindEntity(u"AMP", Value));
}

TEST(HtmlTokenizer, SamplePagesTokenizeToTheirEnd) {
  // QVT_TESTDATA names the test-data folder; the test skips when the pages are absent.
  const std::filesystem::path Dir = std::filesystem::path(QVT_TESTDATA) / "html" / "css21";
  if (!std::filesystem::is_directory(Dir)) GTEST_SKIP() << "no test pages";
  int Pages = 0;
  for (const auto &Entry : std::filesystem::directory_iterator(Dir)) {
    if (Entry.path().extension() != ".htm") continue;
    std::ifstream In(Entry.path(), std::ios::binary);
    const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    UString Text;
    // Each byte becomes one character as it stands, with no charset decoding.
    for (unsigned char B : Bytes) Text += static_cast<char16_t>(B);
    Start(Text);
    int Tags = 0, Count = 0;
    // The 100000 cap ends a reader that stops advancing. A page passes when it reaches EofSy with
    // DocumentPos at DocumentEnd and has more than three tag tokens.
    while (CurrentSymbol != EofSy && Count < 100000) {
      NextSymbol();
      ++Count;
      if (CurrentSymbol != TextSy && CurrentSymbol != EofSy) ++Tags;
    }
    EXPECT_EQ(CurrentSymbol, EofSy) << Entry.path();
    EXPECT_EQ(DocumentPos, DocumentEnd) << Entry.path();
    EXPECT_GT(Tags, 3) << Entry.path();
    ++Pages;
  }
  EXPECT_GT(Pages, 0);
}

}  // namespace
