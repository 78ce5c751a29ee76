/*
 * Tests the section list that holds a document's top-level elements, using FakeSection elements
 * whose positions, cursor spans and layout heights can be worked out by hand. The Root fixture
 * puts three such elements into the list and into its position index, so lookups by vertical
 * position, source position and cursor resolve to exact numbers. The other tests build their own
 * lists and check layout, painting, link hover, selection text gathered through the collector CB,
 * inline box conversion, and what the copy constructor shares or leaves null. SetFonts and
 * ScaleFontSizeTables change global size tables, so the last test puts the 12-point scale back.
 */
#include "html/model/sectionlist.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <stdexcept>

#include "html/model/gifimage.h"
#include "html/model/stylefonts.h"
#include "html/model/tests/guiapp.h"

namespace {


// A top-level element holding Text at cursor positions StartCurs.., source
// positions from SourceStart on, laid out at Top with 10 pixels per character.
class FakeSection : public TSectionBase {
 public:
  FakeSection(TSectionList *root, int top, int startCurs, const UString &text, int sourceStart)
      : TSectionBase(root, pdBlock), Text(text), SourceStart(sourceStart) {
    SetParent(root);
    ContentTop = DrawTop = top;
    DrawBot = top + 100;  // hit tests ask only the elements painted at the point
    StartCurs = startCurs;
    Len = static_cast<int>(text.size());
  }
  // A copy keeps the top, cursor start, text and source start, but not Link, Throws or the
  // counters. Its constructor makes the new master list its parent, and the copy test checks that
  // parent.
  std::unique_ptr<TSectionBase> CreateCopy(TSectionBaseList *AMasterList) const override {
    return std::make_unique<FakeSection>(static_cast<TSectionList *>(AMasterList), ContentTop, StartCurs, Text,
                                         SourceStart);
  }
  // Maps a source position to a cursor. With SourceStart 200 and StartCurs 5, source 202 gives 7.
  // Anything outside the text answers -1.
  int FindDocPos(int SourcePos, bool) override {
    const int rel = SourcePos - SourceStart;
    return rel >= 0 && rel < Len ? StartCurs + rel : -1;
  }
  bool CursorToXY(QPainter *, int Cursor, int &X, int &Y) override {
    if (Cursor < StartCurs || Cursor >= StartCurs + Len) return false;
    X = 10 * (Cursor - StartCurs);
    Y = ContentTop;
    return true;
  }
  // Places the element at Y with a fixed height of 20 and a width of 10 per character, and takes
  // the next Len cursor positions. The layout test sums three heights to 60.
  int DrawLogic(QPainter *, int, int Y, int, int, int, int, int, TIndentManager *, int &MaxWidth, int &Curs) override {
    ContentTop = Y;
    StartCurs = Curs;
    Curs += Len;
    MaxWidth = 10 * Len;
    return 20;
  }
  // Reports a hit only when a link run is attached and Y lies in the 20 pixel band below
  // ContentTop. On a hit it sets the root's ActiveLink itself, which the hover test then reads.
  guResultType GetURL(QPainter *, int, int Y, std::unique_ptr<TUrlTarget> &UrlTarg, TFormControlObj *&,
                      UString &) override {
    if (!Link || Y < ContentTop || Y >= ContentTop + 20) return 0;
    static_cast<TSectionList *>(GetParentSectionList())->ActiveLink = Link;
    UrlTarg = std::make_unique<TUrlTarget>();
    UrlTarg->Copy(*Link->UrlTarget);
    return guUrl;
  }
  int Draw1(QPainter *, const QRect &, TIndentManager *, int, int, int) override {
    ++Drawn;
    return ContentTop + 20;
  }
  // Appends the part of [SelB, SelE) that falls inside this element to the root's collector CB.
  // For SelB 7, SelE 10 and the element at cursors 5..9, from is 2 and to is 5, giving "rld".
  // Asked counts the calls, so tests can see which elements were consulted.
  void CopyToClipboard() override {
    if (Throws) throw std::runtime_error("copy failed");
    auto *root = static_cast<TSectionList *>(GetParentSectionList());
    ++Asked;
    const int from = std::max(root->SelB, StartCurs) - StartCurs;
    const int to = std::min(root->SelE, StartCurs + Len) - StartCurs;
    if (to > from) root->CB->AddText(Text.data() + from, to - from);
  }

  UString Text;
  int SourceStart;
  int Asked = 0;
  int Drawn = 0;
  TFontObj *Link = nullptr;  // the link run under the element's area
  bool Throws = false;
};

// Three elements "Hello" (0..4), "World" (5..9), "Again" (10..14) at tops 0,
// 100, 200, from source positions 100, 200 and 300.
class Root : public testing::Test {
 protected:
  // Each element goes into the list and into its position index, so FindSectionAtPosition can
  // reach it. Len is set by hand because no layout runs here.
  void SetUp() override {
    const UString texts[] = {u"Hello", u"World", u"Again"};
    for (int i = 0; i < 3; ++i) {
      auto *s = new FakeSection(&root, 100 * i, 5 * i, texts[i], 100 * (i + 1));
      sections[i] = s;
      root.TList::Add(static_cast<TObject *>(s));
      root.AddSectionToPositions(s);
    }
    root.Len = 15;
  }

  TSectionList root{nullptr, nullptr};
  FakeSection *sections[3] = {};
};

TEST_F(Root, FindSectionAtPosition) {
  struct Case {
    int pos, want;
  } cases[] = {{0, 0}, {99, 0}, {100, 1}, {250, 2}, {100000, 2}};
  // Each position maps to the element whose band holds it: 250 lies in the element at top 200.
  // Anything below the last top still answers the last element.
  for (const auto &c : cases) {
    int top = -1, index = -1;
    EXPECT_EQ(root.FindSectionAtPosition(c.pos, top, index), sections[c.want]) << c.pos;
    EXPECT_EQ(index, c.want);
    EXPECT_EQ(top, 100 * c.want);
  }
  // Once the first element starts at 50, position 10 lies above every element. The lookup answers
  // nullptr and leaves both out parameters as they were.
  sections[0]->ContentTop = 50;
  int top = -7, index = -8;
  EXPECT_EQ(root.FindSectionAtPosition(10, top, index), nullptr);
  EXPECT_EQ(top, -7);
  EXPECT_EQ(index, -8);
}

TEST_F(Root, DocumentPositionsAndCursor) {
  // Source 202 falls in "World" (sources 200..204, cursors 5..9) and maps to 5 + 2 = 7.
  EXPECT_EQ(root.FindDocPos(202, false), 7);
  EXPECT_EQ(root.FindDocPos(50, false), 15);  // nothing there: the document end
  int x = 0, y = 0;
  // Cursor 6 is the second character of "World", so x is 10 * 1 and y is that element's top.
  EXPECT_TRUE(root.CursorToXY(nullptr, 6, x, y));
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 100);
  // A cursor at or past the document end (15) lands on the last element's line, 15 pixels right of
  // its last character at x 40.
  for (int cursor : {15, 40}) {
    x = y = 0;
    EXPECT_TRUE(root.CursorToXY(nullptr, cursor, x, y));
    EXPECT_EQ(x, 40 + 15);
    EXPECT_EQ(y, 200);
  }
}

TEST_F(Root, SelectionAsksOnlyOverlappingElements) {
  root.SelB = 7;
  root.SelE = 10;
  // The selection 7..10 covers cursors 7, 8 and 9. The buffer count of 4 includes the terminating
  // zero.
  EXPECT_EQ(root.GetSelLength(), 3);
  char16_t buf[16];
  EXPECT_EQ(root.GetSelTextBuf(buf, 16), 4);
  EXPECT_EQ(UString(buf), u"rld");
  // "Again" starts at cursor 10, the exclusive end, so neither it nor "Hello" is asked for text.
  // The collector is gone afterwards.
  EXPECT_EQ(sections[0]->Asked, 0);
  EXPECT_EQ(sections[2]->Asked, 0);
  EXPECT_EQ(root.CB, nullptr);

  root.SelB = 3;
  root.SelE = 12;
  // The range 3..12 gathers "lo", "World" and "Ag": 9 characters plus the terminator.
  EXPECT_EQ(root.GetSelTextBuf(buf, 16), 10);
  EXPECT_EQ(UString(buf), u"loWorldAg");
}

TEST_F(Root, SelectionBufferEdges) {
  char16_t buf[4] = {u'x', u'x', u'x', u'x'};
  // A zero-sized buffer gets nothing written and the call answers 0.
  EXPECT_EQ(root.GetSelTextBuf(buf, 0), 0);
  EXPECT_EQ(buf[0], u'x');
  EXPECT_EQ(root.GetSelTextBuf(buf, 1), 1);  // empty selection
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(root.GetSelLength(), 0);

  // A failing element passes its error on and leaves no collector behind.
  root.SelB = 0;
  root.SelE = 15;
  sections[1]->Throws = true;
  EXPECT_THROW(root.GetSelLength(), std::runtime_error);
  EXPECT_EQ(root.CB, nullptr);
}

TEST_F(Root, InlineBoxesBecomeDocumentPositions) {
  TProperties a, b;
  a.ID = 11;
  b.ID = 12;
  // A call with true opens a box for the given properties at a source position; a call with false
  // closes the open box for the same properties. Entries keep the order in which their boxes
  // opened.
  root.ProcessInlines(101, &a, true);
  root.ProcessInlines(201, &b, true);
  // Here start and end both map to cursor 6 in "World", and the box is expected as 5..6, one
  // position wide.
  root.ProcessInlines(201, &b, false);  // starts and ends on one position
  root.ProcessInlines(303, &a, false);
  TProperties c;
  c.ID = 99;
  root.ProcessInlines(5, &c, false);  // no open box: nothing
  TInlineList &list = *root.InlineList;
  // Box a runs from source 101 ("Hello", cursor 1) to source 303 ("Again", cursor 13).
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetStartB(0), 1);
  EXPECT_EQ(list.GetEndB(0), 13);
  EXPECT_EQ(list.GetStartB(1), 5);
  EXPECT_EQ(list.GetEndB(1), 6);
  // Indexes outside the list answer 99999999 for both ends.
  for (int i : {-1, 2}) {
    EXPECT_EQ(list.GetStartB(i), 99999999);
    EXPECT_EQ(list.GetEndB(i), 99999999);
  }
  // Source positions outside every element map to the document end.
  root.ProcessInlines(0, &c, true);
  root.ProcessInlines(1, &c, false);
  list.NeedsConverting = true;
  EXPECT_EQ(list.GetStartB(2), 14);
  EXPECT_EQ(list.GetEndB(2), 15);

  // Clear empties the list and marks it for conversion again.
  root.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.NeedsConverting);
}

TEST_F(Root, PrintingCopySharesAndClearsOnlyItsOwn) {
  TProperties a;
  a.ID = 5;
  root.ProcessInlines(101, &a, true);
  root.SetFonts(u"Arial", u"Courier New", 12, 0, 0xFF0000, 0x800080, 0x0000FF, 0xFFFFFF, false, true, DEFAULT_CHARSET,
                8, 10);
  const int rules = root.Styles->Count();
  root.SelB = 2;
  root.SelE = 8;
  root.YOff = 33;
  root.BitmapList = reinterpret_cast<TStringBitmapList *>(&a);  // only compared, never used
  {
    // The copy shares InlineList and BitmapList with the original and leaves the other lists
    // checked here null. It takes over the scroll offset, the background and the pre font name set
    // by SetFonts.
    TSectionList copy(root);
    EXPECT_TRUE(copy.IsCopy);
    EXPECT_EQ(copy.InlineList, root.InlineList);
    EXPECT_EQ(copy.BitmapList, root.BitmapList);
    EXPECT_EQ(copy.LinkList, nullptr);
    EXPECT_EQ(copy.Styles, nullptr);
    EXPECT_EQ(copy.IDNameList, nullptr);
    EXPECT_EQ(copy.PositionList, nullptr);
    EXPECT_EQ(copy.TabOrderList, nullptr);
    EXPECT_EQ(copy.FormControlList, nullptr);
    EXPECT_EQ(copy.YOff, 33);
    EXPECT_EQ(copy.BackGround, 0xFFFFFFu);
    EXPECT_EQ(copy.PreFontName, u"Courier New");
    ASSERT_EQ(copy.Count(), 3);
    // Elements are duplicated through CreateCopy, so the copy holds its own objects, each parented
    // to the copy.
    EXPECT_NE(copy.Items(1), root.Items(1));
    EXPECT_EQ(copy.Items(1)->GetParentSectionList(), &copy);
    char16_t buf[8];
    // The selection 2..8 is copied too: "llo" plus "Wor" is 6 characters, plus the terminator.
    EXPECT_EQ(copy.GetSelTextBuf(buf, 8), 7);
    EXPECT_EQ(UString(buf), u"lloWor");

    // Clearing the copy must leave the shared inline list and the original's styles and elements
    // in place, as checked after the copy is destroyed.
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
  }
  EXPECT_EQ(root.InlineList->Count(), 1);
  EXPECT_EQ(root.Styles->Count(), rules);
  EXPECT_EQ(root.Count(), 3);
  root.BitmapList = nullptr;

  // Clear on the original empties its elements, its position index and its style rules, and resets
  // the selection end to 0.
  root.Clear();
  EXPECT_EQ(root.Count(), 0);
  EXPECT_EQ(root.PositionList->Count(), 0);
  EXPECT_EQ(root.Styles->Count(), 0);
  EXPECT_EQ(root.SelE, 0);
}

TEST(SectionList, LinkUnderTheMouseLightsUp) {
  TSectionList root(nullptr, nullptr);
  root.LinksActive = true;
  TFontList runs;
  // Runs 0 and 1 share link ID 1 and the URL "a.htm"; run 2 has ID 2.
  const int ids[] = {1, 1, 2};
  for (int i = 0; i < 3; ++i) {
    auto run = std::make_unique<TFontObj>(nullptr, i, std::make_unique<TMyFont>());
    run->UrlTarget->ID = ids[i];
    run->UrlTarget->URL = i < 2 ? u"a.htm" : u"b.htm";
    root.LinkList->Add(static_cast<TFontObjBase *>(run.get()));
    runs.Add(std::move(run));
  }
  // Elements at 0 (link 1, second run), 100 (link 2) and 200 (no link).
  for (int i = 0; i < 3; ++i) {
    auto *s = new FakeSection(&root, 100 * i, 0, u"x", 0);
    s->Link = i < 2 ? runs.Items(i + 1) : nullptr;
    root.TList::Add(static_cast<TObject *>(s));
  }
  // Builds one digit per run, 1 where Hover() is set.
  auto hovered = [&] {
    UString h;
    for (int i = 0; i < 3; ++i) h += runs.Items(i)->Hover() ? u'1' : u'0';
    return h;
  };
  std::unique_ptr<TUrlTarget> target;
  TFormControlObj *control = nullptr;
  UString title;
  EXPECT_EQ(root.GetURL(nullptr, 5, 5, target, control, title), guUrl);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->URL, u"a.htm");
  // The hit on element 0 lights every run with ID 1, not only the run under the mouse.
  EXPECT_EQ(hovered(), u"110");
  root.GetURL(nullptr, 5, 105, target, control, title);
  EXPECT_EQ(hovered(), u"001");
  // Nothing is linked at 205, so the call returns 0, clears ActiveLink and turns off every hover.
  EXPECT_EQ(root.GetURL(nullptr, 5, 205, target, control, title), 0u);
  EXPECT_EQ(root.ActiveLink, nullptr);
  EXPECT_EQ(hovered(), u"000");

  root.GetURL(nullptr, 5, 5, target, control, title);
  root.CancelActives();
  EXPECT_EQ(root.ActiveLink, nullptr);
  EXPECT_EQ(hovered(), u"000");

  // Without active links the runs keep their look.
  root.LinksActive = false;
  // With LinksActive false a hit still sets ActiveLink, but no run's Hover changes.
  root.GetURL(nullptr, 5, 5, target, control, title);
  EXPECT_EQ(root.ActiveLink, runs.Items(1));
  EXPECT_EQ(hovered(), u"000");

  // A run merged away by a deletion is no longer the active link.
  root.ActiveLink = runs.Items(0);
  // Decrement is given the root and clears ActiveLink, which pointed at the run that goes.
  // LinkList falls from 3 entries to 2.
  runs.Decrement(0, &root);  // the run at 1 moves onto 0 and replaces the first
  EXPECT_EQ(root.ActiveLink, nullptr);
  EXPECT_EQ(root.LinkList->Count(), 2);

  root.Clear();
  EXPECT_EQ(root.LinkList->Count(), 0);
}

TEST(SectionList, LayoutPlacesElementsAndRunsTheGifTimer) {
  TSectionList root(nullptr, nullptr);
  const UString texts[] = {u"ab", u"cdef", u"g"};
  FakeSection *sections[3];
  for (int i = 0; i < 3; ++i) {
    sections[i] = new FakeSection(&root, 0, 0, texts[i], 0);
    root.TList::Add(static_cast<TObject *>(sections[i]));
  }
  // A tab order entry and a cleared conversion flag let the test see DoLogic reset both.
  root.TabOrderList->Add(u"0000100001");
  root.InlineList->NeedsConverting = false;

  int scrollWidth = 0, curs = 3;
  // Layout starts at Y 10 with cursor 3. The heights of 20 sum to 60, and the widest text, "cdef",
  // gives 40. Cursors run 3 + 2 + 4 + 1 to end at 10, so Len is 7, "cdef" sits at 10 + 20 = 30,
  // and "g" starts at cursor 9.
  EXPECT_EQ(root.DoLogic(nullptr, 10, 500, 400, 0, scrollWidth, curs), 60);
  EXPECT_EQ(scrollWidth, 40);
  EXPECT_EQ(curs, 10);
  EXPECT_EQ(root.Len, 7);
  EXPECT_EQ(sections[1]->ContentTop, 30);
  EXPECT_EQ(sections[2]->StartCurs, 9);
  EXPECT_EQ(root.TabOrderList->Count(), 0);
  EXPECT_TRUE(root.InlineList->NeedsConverting);
  // The first layout fills the position index with all three elements and creates the GIF timer at
  // 50 ms, idle while no GIF animates.
  EXPECT_EQ(root.CycleNumber, 1);
  ASSERT_EQ(root.PositionList->Count(), 3);
  EXPECT_EQ(root.PositionList->Get(1), sections[1]);
  ASSERT_NE(root.Timer, nullptr);
  EXPECT_EQ(root.Timer->interval(), 50);
  EXPECT_FALSE(root.Timer->isActive());  // nothing to animate

  // A second layout keeps the position list and switches the timer on for a GIF
  // in use.
  TGIFImage gif;
  root.AGifList->Add(&gif);
  curs = 0;
  // A second layout from 0 reuses the index instead of adding the elements twice, and it sets the
  // listed GIF animating and starts the timer. The elements now sit at 0, 20 and 40, so position
  // 25 falls in the second.
  root.DoLogic(nullptr, 0, 500, 400, 0, scrollWidth, curs);
  EXPECT_EQ(root.PositionList->Count(), 3);
  EXPECT_TRUE(gif.GetAnimate());
  EXPECT_TRUE(root.Timer->isActive());
  int top = 0, index = 0;
  EXPECT_EQ(root.FindSectionAtPosition(25, top, index), sections[1]);

  // Painting shows only what it paints; the tick then runs every 40 ms.
  gif.SetVisible(true);
  TGIFImage background;
  root.BackgroundAniGif = &background;
  root.SetYOffset(100);
  // Draw hides the listed GIF, which no element paints, but shows the background GIF. PageBottom
  // is the offset 100 plus the rect height 200.
  EXPECT_EQ(root.Draw(nullptr, QRect(0, 0, 300, 200), 300, 0, 0, 0, 0), 60);
  EXPECT_EQ(sections[0]->Drawn, 1);
  EXPECT_FALSE(gif.GetVisible());
  EXPECT_TRUE(background.GetVisible());
  EXPECT_EQ(root.PageBottom, 300);
  EXPECT_FALSE(root.YOffChange);
  EXPECT_TRUE(root.Timer->isActive());
  // After a paint, CheckGIFList sets the tick to 40 ms.
  root.CheckGIFList();
  EXPECT_EQ(root.Timer->interval(), 40);

  {
    // A copy gets no timer, and its layout leaves the GIF not animating.
    TSectionList copy(root);
    copy.AGifList->Add(&gif);
    curs = 0;
    copy.DoLogic(nullptr, 0, 500, 400, 0, scrollWidth, curs);
    EXPECT_EQ(copy.Timer, nullptr);
    EXPECT_FALSE(gif.GetAnimate());
  }

  // Clear drops the timer, the GIF list and the background GIF.
  root.Clear();
  EXPECT_EQ(root.Timer, nullptr);
  EXPECT_EQ(root.AGifList->Count(), 0);
  EXPECT_EQ(root.BackgroundAniGif, nullptr);
}

TEST(SectionList, SetFontsScalesSizesAndReportsBackground) {
  TSectionList root(nullptr, nullptr);
  TColor seen = 0;
  int calls = 0;
  // The handler sees BackGround already holding the new colour when SetFonts calls it.
  root.OnBackgroundChange = [&](TObject *sender) {
    EXPECT_EQ(sender, static_cast<TObject *>(&root));
    seen = root.BackGround;
    ++calls;
  };
  root.SetFonts(u"Arial", u"Courier New", 10, 0x000000, 0xFF0000, 0x800080, 0x0000FF, 0xFFFFFF, true, true,
                DEFAULT_CHARSET, 8, 10);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, 0xFFFFFFu);
  // With a base size of 10, 6.67 is 8 * 10/12 and 30 is 36 * 10/12.
  EXPECT_NEAR(FontSizeTable[1], 6.67, 0.01);
  EXPECT_NEAR(FontSizeTable[7], 30, 1e-9);
  EXPECT_NEAR(PreFontSizeTable[5], 12.5, 1e-9);
  EXPECT_EQ(root.PreFontName, u"Courier New");
  EXPECT_EQ(root.HotSpotColor, 0xFF0000u);
  EXPECT_EQ(root.LinkVisitedColor, 0x800080u);
  EXPECT_EQ(root.LinkActiveColor, 0x0000FFu);
  EXPECT_TRUE(root.LinksActive);
  EXPECT_GT(root.Styles->Count(), 0);
  // The size tables are globals, so the 12-point scale is put back for later tests.
  ScaleFontSizeTables(12);
}

}  // namespace
