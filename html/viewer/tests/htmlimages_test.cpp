// Images inside text: the parser places them in the section, layout gives them room, and the
// printing copy of the document keeps and draws them.
#include <gtest/gtest.h>

#include <QWidget>

#include "components/tests/qtapp.h"  // panels are widgets: the application comes first

#include "html/model/imageobj.h"
#include "html/model/panels.h"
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

// The height of a line from the top of its room to the top of the next line's.
int LineRoom(const LineRec& L) { return L.SpaceBefore + L.LineHt + L.SpaceAfter; }

// The first line that holds characters (a clear line before it holds none).
const LineRec* FirstTextLine(TSection& S) {
  for (int i = 0; i < S.Lines->Count(); ++i)
    if (S.GetLine(i)->Ln > 0) return S.GetLine(i);
  return nullptr;
}

TEST(HtmlImages, FloatsOfAnyVerticalAlignmentLeaveTheirLineAlone) {
  struct Case {
    const char16_t* objects;  // between "aaaa bbbb" (when afterText) and "cccc dddd"
    bool afterText;
  };
  const Case cases[] = {
      {u"<img src='x.gif' style='float:left' width=60 height=60>", true},
      {u"<img src='x.gif' style='float:right' width=60 height=60>", true},
      {u"<img src='x.gif' style='float:left' width=60 height=60>", false},
      {u"<img src='x.gif' style='float:left;vertical-align:middle' width=60 height=60>", false},
      {u"<img src='x.gif' align=left width=60 height=60>", true},
      {u"<img src='x.gif' align=left width=60 height=60>", false},
      {u"<panel align=left width=60 height=60>", true},
      {u"<panel align=right width=60 height=60>", false},
  };
  TTestPage plain(u"<body marginwidth=0 marginheight=0><p>aaaa bbbb cccc dddd</p>", 400);
  plain.Layout();
  TSection* ps = FirstTextSection(plain.Root);
  ASSERT_NE(ps, nullptr);
  const int textRoom = LineRoom(*ps->GetLine(0));
  for (const Case& c : cases) {
    const std::string what = Utf8(c.objects) + (c.afterText ? " after text" : " at the line start");
    SCOPED_TRACE(what);
    TTestPage page(UString(u"<body marginwidth=0 marginheight=0><p>") + (c.afterText ? u"aaaa bbbb " : u"") + c.objects +
                       u" cccc dddd</p>",
                   400);
    page.Layout();
    const QImage img = page.Paint(200);
    TSection* s = FirstSectionWithImages(page.Root);
    ASSERT_NE(s, nullptr);
    TFloatingObj* obj = s->Images->Items(0);
    const LineRec* first = FirstTextLine(*s);
    ASSERT_NE(first, nullptr);
    // The line is as tall as its text, and its text starts at its top.
    EXPECT_EQ(LineRoom(*first), textRoom);
    EXPECT_EQ(first->SpaceBefore, ps->GetLine(0)->SpaceBefore);
    const int lineTop = first->DrawY - first->SpaceBefore;
    const int lineBottom = lineTop + LineRoom(*first);
    // After text the float hangs from the line's bottom, at the line start from its top.
    EXPECT_EQ(obj->DrawYY, c.afterText ? lineBottom : lineTop);
    // The text of the first line is painted and the float covers none of it.
    const QRect textRow(first->DrawXX, lineTop, 400 - first->DrawXX, LineRoom(*first));
    EXPECT_GT(NonWhite(img, textRow), 0);
    if (c.afterText) {
      const QRect beside(0, lineTop, 400, LineRoom(*first));
      EXPECT_EQ(NonWhite(img, beside), NonWhite(plain.Paint(200), beside));
    }
  }
}

// Pixels of the colour C in R.
int PixelsOf(const QImage& Img, const QRect& R, QRgb C) {
  int n = 0;
  for (int y = std::max(0, R.top()); y <= std::min(Img.height() - 1, R.bottom()); ++y)
    for (int x = std::max(0, R.left()); x <= std::min(Img.width() - 1, R.right()); ++x)
      n += (Img.pixel(x, y) & 0xFFFFFF) == (C & 0xFFFFFF) ? 1 : 0;
  return n;
}

TEST(HtmlImages, TheBoxOfAnInlineElementSurroundsItsPictures) {
  const QRgb green = 0x00FF00;
  const char16_t* cases[] = {
      u"<span style='border:2px solid #0f0'><img src='x.gif' width=60 height=60></span>",
      u"xy <span style='border:2px solid #0f0'><img src='x.gif' width=60 height=60 align=top></span> z",
      u"xy <span style='border:2px solid #0f0'><img src='x.gif' width=60 height=60 align=middle></span> z",
      u"xy <span style='border:2px solid #0f0'><img src='x.gif' width=60 height=60 vspace=5 hspace=7></span> z",
  };
  for (const char16_t* html : cases) {
    SCOPED_TRACE(Utf8(html));
    TTestPage page(UString(u"<body marginwidth=20 marginheight=20><p>") + html, 400);
    page.Layout();
    const QImage img = page.Paint(200);
    TSection* s = FirstSectionWithImages(page.Root);
    ASSERT_NE(s, nullptr);
    const TFloatingObj* pic = s->Images->Items(0);
    const QRect r(pic->DrawXX, pic->DrawYY, 60, 60);
    // Nothing of the border inside the picture, all of it on the two pixels around it.
    EXPECT_EQ(PixelsOf(img, r, green), 0);
    EXPECT_EQ(PixelsOf(img, QRect(r.left(), r.top() - 2, 60, 2), green), 120);
    EXPECT_EQ(PixelsOf(img, QRect(r.left(), r.bottom() + 1, 60, 2), green), 120);
    EXPECT_EQ(PixelsOf(img, QRect(r.left() - 2, r.top(), 2, 60), green), 120);
    EXPECT_EQ(PixelsOf(img, QRect(r.right() + 1, r.top(), 2, 60), green), 120);
  }
  // A box that holds nothing but a float is not drawn.
  TTestPage page(
      u"<body marginwidth=20 marginheight=20><p>ab <span style='border:2px solid #0f0'>"
      u"<img src='x.gif' style='float:left' width=60 height=60></span>cd",
      400);
  page.Layout();
  EXPECT_EQ(PixelsOf(page.Paint(200), QRect(0, 0, 400, 200), green), 0);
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
