// Images inside text: the parser places them in the section, layout gives them room, and the
// printing copy of the document keeps and draws them.
#include <gtest/gtest.h>

#include "html/model/imageobj.h"
#include "html/viewer/tests/htmlpage.h"

namespace {

TSection* FirstSectionWithImages(const TCellBasic& C) {
  for (int i = 0; i < C.Count(); ++i) {
    TSectionBase* e = C.Items(i);
    if (auto* s = dynamic_cast<TSection*>(e); s && s->Images->Count() > 0) return s;
    if (auto* b = dynamic_cast<TBlock*>(e))
      if (TSection* s = FirstSectionWithImages(*b->MyCell)) return s;
  }
  return nullptr;
}

int NonWhite(const QImage& Img, const QRect& R) {
  int n = 0;
  for (int y = std::max(0, R.top()); y <= std::min(Img.height() - 1, R.bottom()); ++y)
    for (int x = std::max(0, R.left()); x <= std::min(Img.width() - 1, R.right()); ++x)
      n += Img.pixelColor(x, y) != QColor(255, 255, 255) ? 1 : 0;
  return n;
}

QImage PaintRoot(TSectionList& Root) {
  QImage img(400, 200, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  int scrollWidth = 0, curs = 0;
  Root.DoLogic(&p, 0, 400, 200, 0, scrollWidth, curs);
  Root.Draw(&p, QRect(0, 0, 400, 200), 400, 0, 0, 0, 0);
  return img;
}

TEST(HtmlImages, ImagesJoinTheTextAndThePrintingCopyDrawsThem) {
  TTestPage page(u"<body marginwidth=0 marginheight=0><p>ab<img src='missing.gif' width=40 height=30 alt='x'>cd</p>",
                 400);
  TSection* s = FirstSectionWithImages(page.Root);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Images->Count(), 1);
  EXPECT_EQ(s->BuffS.find(u'\x04'), 2u);
  const QImage screen = PaintRoot(page.Root);
  auto* img = dynamic_cast<TImageObj*>(s->Images->Items(0));
  ASSERT_NE(img, nullptr);
  const QRect box(img->DrawXX, img->DrawYY, 40, 30);
  EXPECT_GT(NonWhite(screen, box), 0);

  TSectionList copy(page.Root);
  TSection* cs = FirstSectionWithImages(copy);
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(cs->Images->Count(), 1);
  const QImage printed = PaintRoot(copy);
  EXPECT_GT(NonWhite(printed, box), 0);
}

// The first row from the top in which nearly all pixels of [Left, Left + Width) have the
// colour Frame: the top side of a placeholder's frame.
int FrameTop(const QImage& Img, int Left, int Width, const QColor& Frame) {
  for (int y = 0; y < Img.height(); ++y) {
    int n = 0;
    for (int x = Left; x < Left + Width; ++x) n += Img.pixelColor(x, y) == Frame ? 1 : 0;
    if (n >= Width - 4) return y;
  }
  return -1;
}

TEST(HtmlImages, AFloatAfterTextStartsBelowThatLine) {
  struct Case {
    const char16_t* html;
    bool afterText;
  };
  const Case cases[] = {
      {u"<body marginwidth=0 marginheight=0><p>Erste Zeile <img src='x.gif' align=left width=40 height=30 hspace=0>"
       u" und weiter mit Text, der neben dem Bild steht.</p>",
       true},
      {u"<body marginwidth=0 marginheight=0><p><img src='x.gif' align=left width=40 height=30 hspace=0>"
       u"Text neben dem Bild.</p>",
       false},
  };
  for (const Case& c : cases) {
    TTestPage page(c.html, 400);
    page.Layout();
    const QImage img = page.Paint(200);
    TSection* s = FirstSectionWithImages(page.Root);
    ASSERT_NE(s, nullptr);
    auto* image = dynamic_cast<TImageObj*>(s->Images->Items(0));
    const LineRec* first = s->GetLine(0);
    const int lineTop = first->DrawY - first->SpaceBefore;
    const int expected = c.afterText ? first->DrawY + first->LineHt + first->SpaceAfter : lineTop;
    EXPECT_EQ(image->DrawYY, expected) << c.afterText;
    const QColor frame = img.pixelColor(image->DrawXX + 20, expected);
    EXPECT_NE(frame, QColor(Qt::white));
    EXPECT_EQ(FrameTop(img, image->DrawXX, 40, frame), expected) << c.afterText;
  }
}

TEST(HtmlImages, PrintedLinksAreReportedWhereTheyLie) {
  TTestPage page(
      u"<body marginwidth=0 marginheight=0><p><a href='text.htm' target=f>Verweis</a> und "
      u"<a href='bild.htm'><img src='x.gif' width=40 height=30></a></p>",
      400);
  page.Layout();
  TSectionList copy(page.Root);
  struct TReport {
    std::string Url, Target;
    QRect R;
  };
  std::vector<TReport> reports;
  copy.LinkDrawnEvent = [&](TObject*, int, const UString& Url, const UString& Target, const QRect& R) {
    reports.push_back({Utf8(Url), Utf8(Target), R});
  };
  const QImage printed = PaintRoot(copy);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].Url, "text.htm");
  EXPECT_EQ(reports[0].Target, "f");
  EXPECT_EQ(reports[0].R.left(), 0);
  EXPECT_GT(reports[0].R.width(), 30);
  EXPECT_GT(NonWhite(printed, reports[0].R), 0);
  EXPECT_EQ(reports[1].Url, "bild.htm");
  EXPECT_EQ(reports[1].R.size(), QSize(42, 32));  // the picture with its link border
  // The screen reports nothing.
  reports.clear();
  page.Root.LinkDrawnEvent = copy.LinkDrawnEvent;
  PaintRoot(page.Root);
  EXPECT_TRUE(reports.empty());
}

}  // namespace
