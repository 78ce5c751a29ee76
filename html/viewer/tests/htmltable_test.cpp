// Tables read from pages: the grid of spans, table attributes, column widths, row heights,
// painting, and hostile markup.
#include <gtest/gtest.h>

#include <functional>

#include "html/model/tables.h"
#include "html/viewer/tests/htmlpage.h"

namespace {

// The first table found depth-first in the cell.
THtmlTable* FindTable(const TCellBasic& C) {
  for (int i = 0; i < C.Count(); ++i) {
    TSectionBase* e = C.Items(i);
    if (auto* t = dynamic_cast<THtmlTable*>(e)) return t;
    if (auto* b = dynamic_cast<TBlock*>(e))
      if (THtmlTable* t = FindTable(*b->MyCell)) return t;
  }
  return nullptr;
}

THtmlTable* FirstTable(TTestPage& P) { return FindTable(P.Root); }

// Depth of tables nested in cells below T (T itself counts 1).
int NestingDepth(const THtmlTable& T) {
  int deepest = 0;
  for (int r = 0; r < T.Rows.Count(); ++r)
    for (int j = 0; j < T.Row(r)->Count(); ++j)
      if (TCellObj* c = T.Row(r)->getCellObj(j))
        if (THtmlTable* inner = FindTable(*c->Cell)) deepest = std::max(deepest, NestingDepth(*inner));
  return deepest + 1;
}

// Row shapes after the grid is built: "C" a cell, "-" a column-span dummy, "|" a row-span dummy.
std::string Shape(THtmlTable& T) {
  T.AddDummyCells();
  std::string s;
  for (int r = 0; r < T.Rows.Count(); ++r) {
    if (r) s += '/';
    for (int j = 0; j < T.Row(r)->Count(); ++j) {
      const TCellObj* c = T.Row(r)->getCellObj(j);
      s += !c ? '?' : c->ColSpan > 0 ? 'C' : c->RowSpan == 0 ? '|' : '-';
    }
  }
  return s;
}

TEST(HtmlTable, SpansBecomeARectangularGrid) {
  struct Case {
    const char16_t* html;
    const char* shape;
    int cols;
  };
  const Case cases[] = {
      {u"<table><tr><td colspan=3>a<tr><td>b<td>c<td>d</table>", "C--/CCC", 3},
      // A row span is cut at the last row.
      {u"<table><tr><td>a<tr><td rowspan=5>b<td>c<tr><td>d</table>", "C/CC/|C", 2},
      // A row-spanning cell in column 2 above a row of one cell.
      {u"<table><tr><td>a<td>b<td rowspan=2>c<tr><td>d</table>", "CCC/C||", 3},
      // A last column of nothing but column-span dummies goes.
      {u"<table><tr><td colspan=3>a<tr><td>b<td>c</table>", "C-/CC", 2},
      // A column in which no cell starts goes: the spanning cell above loses it, the cell
      // beside that span keeps both its columns.
      {u"<table><tr><td colspan=2>p<td colspan=2 rowspan=2>a<tr><td colspan=2>y</table>", "C-C/C-|", 3},
  };
  for (const Case& c : cases) {
    TTestPage page(c.html);
    THtmlTable* t = FirstTable(page);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Shape(*t), c.shape) << QString::fromStdU16String(c.html).toStdString();
    EXPECT_EQ(t->NumCols, c.cols);
  }
  TTestPage page(u"<table><tr><td>a<tr><td rowspan=5>b<td>c<tr><td>d</table>");
  FirstTable(page)->AddDummyCells();
  EXPECT_EQ(FirstTable(page)->Row(1)->getCellObj(0)->RowSpan, 2);
}

// Row shapes with each cell shown by the first letter of its text.
std::string Letters(THtmlTable& T) {
  std::string s = Shape(T);
  std::size_t k = 0;
  for (int r = 0; r < T.Rows.Count(); ++r, ++k)
    for (int j = 0; j < T.Row(r)->Count(); ++j, ++k)
      if (const TCellObj* c = T.Row(r)->getCellObj(j); c && c->ColSpan > 0)
        s[k] = static_cast<char>(Utf8(TTestPage::DumpCell(*c->Cell)).at(1));
  return s;
}

TEST(HtmlTable, SpanningCellsTakeTheColumnsLeftFreeFromAbove) {
  struct Case {
    const char16_t* rows;
    const char* letters;
  };
  const Case cases[] = {
      // A column span passes a column held from above and goes on behind it.
      {u"<tr><td rowspan=2>a<td>b<td rowspan=3>c<td>d<tr><td colspan=3>e<td>f<tr><td>g<td colspan=2>h<td>i",
       "abcd/|e|--f/gh|-i"},
      // Row spans that end one row apart: each row starts further right.
      {u"<tr><td rowspan=4>a<td>b<tr><td rowspan=3>c<td>d<tr><td rowspan=2>e<td>f<tr><td>g", "ab/|cd/||ef/|||g"},
      // Columns held by a span are free again in the row below it.
      {u"<tr><td rowspan=2 colspan=2>a<td>b<tr><td>c<tr><td colspan=3>d<td>e", "a-b/||c/d--e"},
      // A column span over two held groups and past them.
      {u"<tr><td>a<td rowspan=2>b<td>c<td rowspan=2>d<td>e<tr><td colspan=4>f<td>g", "abcde/f|-|--g"},
      // Spans from several rows above overlap in time but not in place.
      {u"<tr><td>a<td rowspan=3>b<tr><td rowspan=2>c<td>d<tr><td colspan=2>e<td>f", "ab/c|d/||e-f"},
  };
  for (const Case& c : cases) {
    TTestPage page(UString(u"<table>") + c.rows + u"</table>");
    THtmlTable* t = FirstTable(page);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Letters(*t), c.letters) << Utf8(c.rows);
  }
}

TEST(HtmlTable, TableAndCellAttributes) {
  struct Case {
    const char16_t* attrs;
    int border, spacing, padding;
  };
  const Case cases[] = {
      {u"border", 1, 2, 1},
      {u"border=500 cellspacing=-5 cellpadding=90", 100, -1, 50},
      {u"style='border-collapse:collapse' cellspacing=10", 0, -1, 1},
  };
  for (const Case& c : cases) {
    TTestPage page(UString(u"<table ") + c.attrs + u"><tr><td>x</table>");
    THtmlTable* t = FirstTable(page);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->BorderWidth, c.border);
    EXPECT_EQ(t->CellSpacing, c.spacing);
    EXPECT_EQ(t->CellPadding, c.padding);
  }
  TTestPage page(
      u"<table cellpadding=4><tr height=40><td height=20>a<td height=60 style='padding:0'>b"
      u"<tr height='50%'><td height='70%' width='100%'>c<td style='width:100%'>d</table>");
  THtmlTable* t = FirstTable(page);
  t->AddDummyCells();
  const TCellObj* a = t->Row(0)->getCellObj(0);
  const TCellObj* b = t->Row(0)->getCellObj(1);
  const TCellObj* c = t->Row(1)->getCellObj(0);
  const TCellObj* d = t->Row(1)->getCellObj(1);
  EXPECT_EQ(a->SpecHt, 40);
  EXPECT_EQ(b->SpecHt, 60);
  EXPECT_EQ(c->SpecHtPercent, 70);
  EXPECT_EQ(a->PadLeft, 4);
  EXPECT_EQ(b->PadLeft, 0);
  EXPECT_TRUE(c->AsPercent);
  EXPECT_EQ(c->WidthAttr, 1000);
  EXPECT_EQ(d->WidthAttr, 0);
}

TEST(HtmlTable, HostileSpansAndNestingAreBounded) {
  TTestPage wide(u"<table><tr><td colspan=99999>a<td rowspan=999999>b</table>");
  THtmlTable* t = FirstTable(wide);
  ASSERT_NE(t, nullptr);
  t->AddDummyCells();
  EXPECT_EQ(t->Row(0)->getCellObj(0)->ColSpan, kMaxColSpan);
  EXPECT_EQ(t->Row(0)->getCellObj(kMaxColSpan)->RowSpan, 1);
  wide.Layout();

  UString deep;
  for (int i = 0; i < 40; ++i) deep += u"<table><tr><td>x";
  TTestPage nested(deep);
  ASSERT_NE(FirstTable(nested), nullptr);
  EXPECT_LE(NestingDepth(*FirstTable(nested)), kMaxTableDepth);
  nested.Layout();
  nested.Paint(100);
}

// Entries of the grid: cells and dummies.
int GridEntries(const THtmlTable& T) {
  int n = 0;
  for (int r = 0; r < T.Rows.Count(); ++r) n += T.Row(r)->Count();
  return n;
}

UString RepeatedRows(int N) {
  UString s;
  for (int i = 0; i < N; ++i) s += u"<tr></tr>";
  return s;
}

TEST(HtmlTable, HostileGridCostsNoMoreThanItsCells) {
  // One cell over 1000 columns and 400 rows, 399 empty rows: a column of 400 entries.
  TTestPage one(u"<table><tr><td colspan=1000 rowspan=400>x</td></tr>" + RepeatedRows(399) + u"</table>");
  one.Layout();
  THtmlTable* t = FirstTable(one);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->NumCols, 1);
  EXPECT_EQ(GridEntries(*t), 400);
  EXPECT_EQ(t->Row(0)->getCellObj(0)->ColSpan, 1);
  EXPECT_EQ(t->Row(0)->getCellObj(0)->RowSpan, 400);

  // A second cell behind the span keeps its 1000 columns real; 400 rows of them would pass the
  // grid's limit, so the spans go and each cell takes one entry.
  TTestPage capped(u"<table><tr><td colspan=1000 rowspan=400>x<td>y</td></tr>" + RepeatedRows(399) + u"</table>");
  capped.Layout();
  t = FirstTable(capped);
  EXPECT_LE(GridEntries(*t), kMaxGridEntries);
  EXPECT_EQ(Shape(*t).substr(0, 3), "CC/");
  EXPECT_EQ(t->NumCols, 2);

  // A long row span over as many rows: heights are found once per span, not once per row and
  // span length; the spanning cell still grows its rows.
  TTestPage tall(u"<table cellspacing=0 cellpadding=0><tr><td rowspan=3000><div style='height:6000px'></div>"
                 u"<td>a</td></tr>" + RepeatedRows(2999) + u"</table>");
  tall.Layout();
  t = FirstTable(tall);
  ASSERT_EQ(t->Heights.size(), 3000u);
  EXPECT_EQ(t->TableHeight, 6000);
  EXPECT_EQ(t->Heights[1], t->Heights[2]);
  EXPECT_GT(t->Heights[1], 0);
}

TEST(HtmlTable, TableCutShortByAnOpenCommentIsKept) {
  // The page ends in an open comment right after the table tag: the reader's first symbol
  // fails, and the table still belongs to the document.
  TTestPage page(u"<table><<!");
  EXPECT_NE(FirstTable(page), nullptr);
  page.Layout();
}

TEST(HtmlTable, ColumnWidthDistribution) {
  TTestPage page(u"<table><tr><td>a<td>b</table>");
  THtmlTable* t = FirstTable(page);
  t->AddDummyCells();
  // A free table: a 30% column of maximum 60 and a free column of maximum 280.
  t->MinWidths = {10, 10};
  t->MaxWidths = {60, 280};
  t->Percents = {300, 0};
  t->TableNotSpecifiedAndWillFit(20, 340, 600);
  EXPECT_EQ(t->Widths, (std::vector<int>{120, 280}));
  // A 500-pixel table of two 50% columns whose minimums are 400 and 50.
  t->MinWidths = {400, 50};
  t->MaxWidths = {400, 50};
  t->Percents = {500, 500};
  t->TableSpecifiedAndWillFit(500);
  EXPECT_EQ(t->Widths, (std::vector<int>{400, 100}));
  // Percentages above 100% in a free table are ignored: the columns share by their ranges.
  t->MinWidths = {50, 50};
  t->MaxWidths = {100, 300};
  t->Percents = {700, 700};
  t->TableNotSpecifiedAndWillFit(100, 400, 300);
  EXPECT_EQ(t->Widths, (std::vector<int>{83, 217}));
}

TEST(HtmlTable, LayoutWidthsHeightsAndPainting) {
  TTestPage page(
      u"<body marginwidth=0 marginheight=0><table width=400 cellspacing=2 cellpadding=0 height=300>"
      u"<tr><td width=100 bgcolor=#ff0000>a<td>b<tr><td colspan=2 bgcolor=#0000ff>c</table>",
      800);
  page.Layout();
  THtmlTable* t = FirstTable(page);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->TableWidth, 400);
  EXPECT_EQ(t->Widths[0] + t->Widths[1], 398);
  EXPECT_EQ(t->TableHeight, 300);
  EXPECT_EQ(t->Heights[0] + t->Heights[1], 298);
  EXPECT_LE(std::abs(t->Heights[0] - t->Heights[1]), 1);
  const QImage img = page.Paint(400);
  const TCellObj* a = t->Row(0)->getCellObj(0);
  const TCellObj* c = t->Row(1)->getCellObj(0);
  EXPECT_EQ(img.pixelColor(a->Cell->MyRect.center()), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(c->Cell->MyRect.center()), QColor(0, 0, 255));
  // The spacing between the cells stays the page's.
  EXPECT_EQ(img.pixelColor(a->Cell->MyRect.right() + 1, a->Cell->MyRect.center().y()), QColor(255, 255, 255));
}

TEST(HtmlTable, BorderedTableShowsAllFourOuterSidesOnWhite) {
  TTestPage page(u"<body marginwidth=0 marginheight=0><table border=1 width=200><tr><td>x</table>", 400);
  page.Layout();
  const QImage img = page.Paint(100);
  const QColor white(Qt::white);
  // The raised bevel's light top and left sides, drawn in silver on a white page.
  EXPECT_NE(img.pixelColor(100, 0), white);
  EXPECT_NE(img.pixelColor(0, 10), white);
  // Its dark right and bottom sides: the last ink in a row and a column.
  int lastX = 0, lastY = 0;
  for (int x = 0; x < img.width(); ++x)
    if (img.pixelColor(x, 10) != white) lastX = x;
  for (int y = 0; y < img.height(); ++y)
    if (img.pixelColor(100, y) != white) lastY = y;
  EXPECT_EQ(lastX, 199);
  EXPECT_GT(lastY, 15);
  EXPECT_NE(img.pixelColor(100, 0), img.pixelColor(199, 10));
}

TEST(HtmlTable, APositionedBlockInACellIsNotClippedToTheCell) {
  TTestPage page(
      u"<body marginwidth=0 marginheight=0><table cellspacing=0 cellpadding=0><tr><td width=50 height=20>"
      u"<div style='position:relative; left:60px; width:30px; height:10px; background:#ff0000'></div></table>",
      400);
  page.Layout();
  const QImage img = page.Paint(100);
  int red = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 50; x < 120; ++x) red += img.pixelColor(x, y) == QColor(255, 0, 0) ? 1 : 0;
  EXPECT_GE(red, 250);
}

TEST(HtmlTable, RowSpanningCellGrowsItsRows) {
  TTestPage page(
      u"<table cellspacing=0 cellpadding=0><tr><td rowspan=2><div style='height:101px'></div><td>a"
      u"<tr><td>b</table>");
  page.Layout();
  THtmlTable* t = FirstTable(page);
  ASSERT_EQ(t->Heights.size(), 2u);
  EXPECT_EQ(t->Heights[0] + t->Heights[1], 101);
  EXPECT_EQ(t->Heights[1] - t->Heights[0], 1);
}

TEST(HtmlTable, ContentOutsideCellsGoesBeforeTheTable) {
  TTestPage page(u"<table><tr>stray<td>in cell</table>");
  const UString dump = page.Dump();
  EXPECT_NE(dump.find(u"stray"), UString::npos);
  EXPECT_LT(dump.find(u"stray"), dump.find(u"table."));
  THtmlTable* t = FirstTable(page);
  ASSERT_EQ(t->Rows.Count(), 1);
  EXPECT_EQ(t->Row(0)->Count(), 1);
}

}  // namespace

namespace {

TEST(HtmlTableCaption, CaptionAndTableShareAWrapperThatAlignsThem) {
  struct Case {
    const char16_t* Html;
    bool Top;
  };
  for (const Case c : {Case{u"<caption>Eine recht lange Tabellenunterschrift</caption>", true},
                       Case{u"<caption align=bottom>Eine recht lange Tabellenunterschrift</caption>", false}}) {
    TTestPage page(u"<body marginwidth=0 marginheight=0><table id=t align=right><tr><td>a</td></tr>" +
                       UString(c.Html) + u"</table><p>danach</p>",
                   600);
    TBlock* body = static_cast<TBlock*>(page.Root.Items(0));
    auto* wrapper = dynamic_cast<TTableAndCaptionBlock*>(body->MyCell->Items(0));
    ASSERT_NE(wrapper, nullptr);
    ASSERT_EQ(wrapper->MyCell->Count(), 2);
    EXPECT_EQ(wrapper->TopCaption, c.Top);
    EXPECT_EQ(wrapper->MyCell->Items(c.Top ? 0 : 1), wrapper->GetCaptionBlock());
    EXPECT_EQ(wrapper->MyCell->Items(c.Top ? 1 : 0), wrapper->TableBlock);
    EXPECT_TRUE(wrapper->TableBlock->HasCaption);
    EXPECT_EQ(wrapper->FloatLR, ARight);
    EXPECT_EQ(page.Root.IDNameList->IndexOf(u"t") >= 0, true);

    page.Layout();
    // The wrapper floats right as wide as the caption; the narrow table is centred in it.
    const int W = wrapper->NewWidth;
    const TTableBlock* tb = wrapper->TableBlock;
    EXPECT_EQ(wrapper->TableBlock->FloatLR, ANone);
    EXPECT_GT(W, tb->Table->TableWidth + 20);
    EXPECT_LE(W, 600);
    EXPECT_NEAR(tb->MargArray[MarginLeft] * 2 + tb->NewWidth + tb->BorderPadding(), W, 2);
    const TBlock* cap = wrapper->GetCaptionBlock();
    if (c.Top)
      EXPECT_LT(cap->YDraw, tb->YDraw);
    else
      EXPECT_GT(cap->YDraw, tb->YDraw);
    page.Paint(200);
  }
  // Without a caption the table block stands alone and keeps its id.
  TTestPage plain(u"<table id=t><tr><td>a</td></tr></table>");
  TBlock* body = static_cast<TBlock*>(plain.Root.Items(0));
  ASSERT_NE(dynamic_cast<TTableBlock*>(body->MyCell->Items(0)), nullptr);
  const int ix = plain.Root.IDNameList->IndexOf(u"t");
  ASSERT_GE(ix, 0);
  EXPECT_EQ(plain.Root.IDNameList->GetObject(ix), body->MyCell->Items(0));
}

}  // namespace
