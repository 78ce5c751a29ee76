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

}  // namespace
