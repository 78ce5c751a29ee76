/*
 * Tests TFontObj runs, each a font that starts at a text position with its metrics copied from a
 * TMyFont, and TFontList, which finds the run covering a position, counts the characters left in
 * it and shifts runs when a character is deleted. A link run carries a URL target and four state
 * fonts in FIArray. Its visited and hover flags pick which of these is the current font; the
 * colour of each state font identifies it. A printing copy of a list keeps positions and link
 * targets but shows every link in its normal state.
 */
#include "html/model/fontruns.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "html/model/sectionlist.h"
#include "platform/rtl.h"
#include "html/model/tests/guiapp.h"

namespace {


// Sets the metric fields by hand, so the expected heights follow from the arguments. The maximum
// character width is twice the height, so 19 gives 38.
std::unique_ptr<TMyFont> MetricFont(int height, bool italic = false, int leading = 0, int descent = 0) {
  auto f = std::make_unique<TMyFont>();
  f->setItalic(italic);
  f->tmHeight = height;
  f->tmExternalLeading = leading;
  f->tmDescent = descent;
  f->tmMaxCharWidth = 2 * height;
  return f;
}

// A run with no owning section at text position pos.
std::unique_ptr<TFontObj> MakeRun(int pos, int height = 10) {
  return std::make_unique<TFontObj>(nullptr, pos, MetricFont(height));
}

// A run inside link `id` whose four state fonts differ in size: 10, 20, 30 and
// 40 points.
std::unique_ptr<TFontObj> LinkRun(int id, int pos = 0) {
  auto run = MakeRun(pos);
  run->UrlTarget->URL = u"page.htm";
  run->UrlTarget->ID = id;
  // CreateFIArray makes the four state font infos. Each gets size 10*(k+1) and colour k+1, so
  // StateOf can read the active state from the colour alone.
  run->CreateFIArray();
  for (int k = 0; k < 4; ++k) {
    ThtFontInfo &fi = run->FIArray->Ar[static_cast<std::size_t>(k)];
    fi.iName = u"Arial";
    fi.iSize = 10.0 * (k + 1);
    fi.iColor = static_cast<TColor>(k + 1);
  }
  // Converting entry 0 makes the normal state the current font.
  run->ConvertFont(run->FIArray->Ar[0]);
  return run;
}

// Colour minus one gives the state index. In these tests 0 is normal, 1 is visited, 2 is hover
// alone, and 3 is visited with hover.
int StateOf(const TFontObj &run) { return static_cast<int>(run.TheFont->Color) - 1; }

void AddRunsAt(TFontList &list, std::initializer_list<int> positions) {
  // Giving each run the height 10 + p makes the runs' fonts differ from one another.
  for (int p : positions) list.Add(MakeRun(p, 10 + p));
}

TEST(FontRuns, MetricsFollowTheFont) {
  TFontObj italic(nullptr, 0, MetricFont(19, true, 3, 4));
  // The italic font gets an overhang of 1. GetHeight gives 19 + 3 leading = 22 and returns the
  // descent 4 through its argument. After a non-italic font replaces it, the overhang drops to 0.
  EXPECT_EQ(italic.Overhang, 1);
  EXPECT_EQ(italic.tmHeight, 19);
  EXPECT_EQ(italic.tmMaxCharWidth, 38);
  int desc = 0;
  EXPECT_EQ(italic.GetHeight(desc), 22);
  EXPECT_EQ(desc, 4);
  EXPECT_TRUE(italic.URL().empty());

  italic.ReplaceFont(MetricFont(30));
  EXPECT_EQ(italic.Overhang, 0);
  EXPECT_EQ(italic.FontHeight, 30);
}

TEST(FontRuns, LookupByPosition) {
  TFontList list;
  AddRunsAt(list, {0, 5, 9});
  struct Case {
    int posn, count, run;
  } cases[] = {{0, 5, 0}, {3, 2, 0}, {5, 4, 1}, {8, 1, 1}, {9, 3, 2}, {10, 2, 2}, {11, 1, 2}, {-1, 1, 0}, {12, 0, 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.posn);
    EXPECT_EQ(list.GetFontCountAt(c.posn, 12), c.count);
    int index = -7;
    EXPECT_EQ(list.GetFontObjAt(c.posn, index), list.Items(c.run));
    EXPECT_EQ(index, c.run);
    int ohang = -1;
    EXPECT_EQ(list.GetFontAt(c.posn, ohang), list.Items(c.run)->TheFont.get());
    EXPECT_EQ(ohang, 0);
  }
  TFontList empty;
  int index = 0, ohang = 0;
  EXPECT_EQ(empty.GetFontObjAt(3, index), nullptr);
  EXPECT_EQ(empty.GetFontAt(3, ohang), nullptr);
  // On an empty list both lookups give null, and the count runs to the end: 8 - 3 = 5.
  EXPECT_EQ(empty.GetFontCountAt(3, 8), 5);
}

TEST(FontRuns, DecrementShiftsAndMergesRuns) {
  TFontList plain;
  AddRunsAt(plain, {0, 5, 9});
  // Deleting character 4 moves every run after it back by one: 5 becomes 4 and 9 becomes 8.
  plain.Decrement(4, nullptr);
  ASSERT_EQ(plain.Count(), 3);
  EXPECT_EQ(plain.Items(1)->Pos, 4);
  EXPECT_EQ(plain.Items(2)->Pos, 8);

  // Runs at 0, 4, 5: the third moves onto 4 and the second, a link run, goes
  // away.
  TSectionList root(nullptr, nullptr);
  TFontList list;
  list.Add(MakeRun(0));
  list.Add(LinkRun(1, 4));
  list.Add(MakeRun(5, 33));
  TFontObj *third = list.Items(2);
  root.LinkList->Add(static_cast<TFontObjBase *>(list.Items(1)));
  // The third run moves from 5 onto 4, where the link run starts. The link run is deleted and also
  // taken out of the section's LinkList.
  list.Decrement(4, &root);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(1), third);
  EXPECT_EQ(third->Pos, 4);
  EXPECT_EQ(root.LinkList->Count(), 0);

  // Deleting the first character merges the first two runs; later runs move
  // too.
  TFontList front;
  AddRunsAt(front, {0, 1, 3});
  TFontObj *second = front.Items(1);
  // Deleting the first character moves run 1 onto 0, so it replaces the first run; the run at 3
  // moves to 2.
  front.Decrement(0, &root);
  ASSERT_EQ(front.Count(), 2);
  EXPECT_EQ(front.Items(0), second);
  EXPECT_EQ(front.Items(0)->Pos, 0);
  EXPECT_EQ(front.Items(1)->Pos, 2);
}

TEST(FontRuns, LinkStatesPickTheirFont) {
  auto run = LinkRun(1);
  EXPECT_EQ(StateOf(*run), 0);
  const int normalHeight = run->tmHeight;
  // Each flag change swaps in the matching state font. Visited with hover is the 40-point font,
  // whose pixel size is 40/72 of the style's pixels per inch.
  run->SetVisited(true);
  EXPECT_EQ(StateOf(*run), 1);
  run->SetHover(true);
  EXPECT_EQ(StateOf(*run), 3);
  EXPECT_GT(run->tmHeight, normalHeight);
  EXPECT_EQ(run->TheFont->pixelSize(), static_cast<int>(Round(StylePixelsPerInch() * 40.0 / 72)));
  run->SetHover(false);
  EXPECT_EQ(StateOf(*run), 1);

  // Setting a flag to the value it has leaves the font alone.
  run->TheFont->Color = 99;
  // Colour 99 is a marker. A font swap would overwrite it with a state colour from 1 to 4, so
  // keeping 99 proves that nothing was swapped.
  run->SetVisited(true);
  run->SetHover(false);
  EXPECT_EQ(run->TheFont->Color, 99u);

  // A run without link fonts keeps only the flag.
  auto plain = MakeRun(0, 12);
  // Without FIArray only the flag changes, and the 12-pixel font stays.
  plain->SetHover(true);
  EXPECT_TRUE(plain->Hover());
  EXPECT_EQ(plain->tmHeight, 12);
}

TEST(FontRuns, LinkHoverCoversAdjacentRunsOfTheLink) {
  TFontList runs;
  // Run 3 belongs to link 2 and splits the runs of link 1 into 0 to 2 and 4.
  const int ids[] = {1, 1, 1, 2, 1};
  for (int i = 0; i < 5; ++i) runs.Add(LinkRun(ids[i], i));
  TList links;
  for (int i = 0; i < 5; ++i) links.Add(static_cast<TFontObjBase *>(runs.Items(i)));

  // Hover spreads from run 1 to the neighbouring runs in the list with the same link ID. Run 3
  // stops the walk, so run 4 is not lit even though it has ID 1. Run 0 is not visited, so it shows
  // state 2.
  runs.Items(1)->SetLinkHover(links, true);
  const bool want[] = {true, true, true, false, false};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(runs.Items(i)->Hover(), want[i]) << i;
  EXPECT_EQ(StateOf(*runs.Items(0)), 2);

  runs.Items(2)->SetLinkHover(links, false);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(runs.Items(i)->Hover()) << i;

  // A run that is not in the list changes alone.
  auto stray = LinkRun(1);
  // A run that is not in the list only sets its own flag and leaves the listed runs alone.
  stray->SetLinkHover(links, true);
  EXPECT_TRUE(stray->Hover());
  EXPECT_FALSE(runs.Items(0)->Hover());
}

TEST(FontRuns, PrintingCopyShowsTheNormalLinkState) {
  TFontList list;
  list.Add(MakeRun(0, 14));
  list.Add(LinkRun(7, 3));
  TFontObj *link = list.Items(1);
  link->Title = u"tip";
  link->SScript = ASuper;
  link->UrlTarget->Target = u"_blank";
  link->SetVisited(true);
  link->SetHover(true);

  // Copying with no owner gives the printing copy. It keeps Pos, SScript and the URL target,
  // starts the link in the normal state without FIArray or Title, and owns a separate font and
  // UrlTarget.
  TFontList copy(nullptr, list);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Items(0)->tmHeight, 14);
  const TFontObj *c = copy.Items(1);
  EXPECT_EQ(c->Pos, 3);
  EXPECT_EQ(c->SScript, ASuper);
  EXPECT_EQ(StateOf(*c), 0);
  EXPECT_FALSE(c->Visited());
  EXPECT_FALSE(c->Hover());
  EXPECT_EQ(c->FIArray, nullptr);
  EXPECT_TRUE(c->Title.empty());
  EXPECT_EQ(c->URL(), u"page.htm");
  EXPECT_EQ(c->UrlTarget->Target, u"_blank");
  EXPECT_EQ(c->UrlTarget->ID, 7);
  EXPECT_NE(c->TheFont.get(), link->TheFont.get());
  EXPECT_NE(c->UrlTarget.get(), link->UrlTarget.get());
}

}  // namespace
