// A parsed page laid out, painted, searched, selected and copied.
#include "html/viewer/tests/htmlpage.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const char16_t* const kHelpPage =
    u"<html><head><title>Hilfe</title><style>h1 {color: navy} .note {background-color: #FFFF00}</style></head>"
    u"<body><h1>Kapitel Eins</h1><p>Der erste Absatz mit <b>fettem</b> und <i>kursivem</i> Text, der lang genug "
    u"ist, um in einer schmalen Spalte umzubrechen.</p><ul><li>Punkt eins<li>Punkt zwei</ul>"
    u"<ol><li>Erstens<li>Zweitens</ol><pre>code  line\n  indented</pre>"
    u"<p class=note>Ein <a href=\"ziel.htm\">Verweis</a> zum Schluss.</p></body></html>";

TEST(HtmlPage, LaysOutAndPaints) {
  TTestPage page(kHelpPage);
  const int h = page.Layout();
  EXPECT_GT(h, 150);
  EXPECT_LT(h, 600);
  const QImage img = page.Paint();
  if (const char* out = std::getenv("QVT_HTML_PNG")) img.save(out);
  EXPECT_GT(InkPixels(img), 1000);
  // A narrow column makes the page taller.
  TTestPage narrow(kHelpPage, 200);
  EXPECT_GT(narrow.Layout(), h);
}

TEST(HtmlPage, FindsSelectsAndCopies) {
  TTestPage page(u"<p>Hello world</p><p>Second para</p>");
  page.Layout();
  TSectionList& root = page.Root;
  // Forward search wants the caller's lower case; matches never reach into another section.
  const int second = root.FindString(0, u"second", false);
  EXPECT_GE(second, 0);
  EXPECT_EQ(root.FindString(0, u"Second", false), -1);
  EXPECT_EQ(root.FindString(0, u"Second", true), second);
  EXPECT_EQ(root.FindString(0, u"world second", false), -1);
  // Backwards from a position finds an occurrence that ends before it.
  EXPECT_EQ(root.FindStringR(second + 6, u"second", false), second);
  EXPECT_EQ(root.FindStringR(second + 5, u"second", false), -1);
  // Selecting across both paragraphs copies both, each paragraph ending with a line break, without
  // the appended spaces.
  root.SelB = 0;
  root.SelE = root.Len;
  char16_t buf[100];
  const int n = root.GetSelTextBuf(buf, 100);
  EXPECT_EQ(UString(buf, static_cast<std::size_t>(n - 1)), u"Hello world\r\n\r\nSecond para");
  EXPECT_EQ(root.GetSelLength(), n - 1);
  // Part of one word.
  root.SelB = 1;
  root.SelE = 4;
  root.GetSelTextBuf(buf, 100);
  EXPECT_EQ(UString(buf), u"ell");
}

TEST(HtmlPage, CursorPositionsAndCharacters) {
  TTestPage page(u"<p>Hello world</p>");
  page.Layout();
  QImage img(800, 100, QImage::Format_RGB32);
  QPainter p(&img);
  page.Paint();
  TSectionList& root = page.Root;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ASSERT_TRUE(root.CursorToXY(&p, 0, x0, y0));
  ASSERT_TRUE(root.CursorToXY(&p, 1, x1, y1));
  EXPECT_GT(x1, x0);
  EXPECT_EQ(y0, y1);
  // The left and the right half of the first character.
  int xr = 0, yr = 0, ht = 0;
  bool intext = false;
  EXPECT_EQ(root.FindCursor(&p, x0 + 1, y0 + 5, xr, yr, ht, intext), 0);
  EXPECT_TRUE(intext);
  EXPECT_EQ(root.FindCursor(&p, x1 - 1, y0 + 5, xr, yr, ht, intext), 1);
  EXPECT_EQ(xr, x1);
  // Up to 10 pixels left of the line: its start, not in the text.
  EXPECT_EQ(root.FindCursor(&p, x0 - 5, y0 + 5, xr, yr, ht, intext), 0);
  EXPECT_FALSE(intext);
  EXPECT_EQ(root.FindCursor(&p, x0 - 20, y0 + 5, xr, yr, ht, intext), -1);
  char16_t ch = 0;
  TObject* obj = nullptr;
  EXPECT_TRUE(root.GetChAtPos(4, ch, obj));
  EXPECT_EQ(ch, u'o');
}

TEST(HtmlPage, LinkUnderTheMouse) {
  TTestPage page(u"<p>go <a href=\"x.htm\" title=tip>there</a></p>");
  page.Layout();
  QImage img(800, 100, QImage::Format_RGB32);
  QPainter p(&img);
  page.Paint();
  int x = 0, y = 0;
  ASSERT_TRUE(page.Root.CursorToXY(&p, 4, x, y));
  std::unique_ptr<TUrlTarget> target;
  TFormControlObj* control = nullptr;
  UString title;
  const guResultType r = page.Root.GetURL(&p, x + 2, y + 8, target, control, title);
  EXPECT_TRUE(r & guUrl);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->URL, u"x.htm");
  EXPECT_EQ(page.Root.GetURL(&p, 2, y + 8, target, control, title) & guUrl, 0u);
}

// Selected text is painted inverted: black background pixels appear where the selection is.
TEST(HtmlPage, SelectionPaintsInverted) {
  TTestPage page(u"<p>Hello world</p>");
  page.Layout();
  auto blackRuns = [](const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == 0 ? 1 : 0;
    return n;
  };
  const int plain = blackRuns(page.Paint(100));
  page.Root.SelB = 0;
  page.Root.SelE = 5;
  const int selected = blackRuns(page.Paint(100));
  EXPECT_GT(selected, plain + 100);
}

}  // namespace
