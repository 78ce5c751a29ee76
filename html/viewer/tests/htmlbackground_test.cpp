// The page's background image: looked up once after loading, painted behind the page, and
// handed back to the image cache when the page goes. Background pictures of table cells and
// rows: tiled over the cell, under the content, and left out when they cannot be drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <memory>

#include "html/model/bgtiles.h"
#include "html/model/imagecache.h"
#include "html/viewer/htmlview.h"
#include "components/tests/qtapp.h"
#include "platform/gui/qtext.h"

namespace {


// Saves a Size x Size picture of one colour as Name in Dir.
bool SaveSolidPicture(const QTemporaryDir& Dir, const char* Name, int Size, QRgb Colour) {
  QImage picture(Size, Size, QImage::Format_RGB32);
  picture.fill(Colour);
  return Dir.isValid() && picture.save(Dir.filePath(QString::fromLatin1(Name)));
}

TEST(HtmlBackground, ListItemsShowTheirPictureMarkerOnTheBaseline) {
  QTemporaryDir dir;
  ASSERT_TRUE(SaveSolidPicture(dir, "m.png", 6, qRgb(255, 0, 0)));
  auto V = std::make_unique<THtmlViewer>();
  V->resize(300, 200);
  struct Case {
    const char16_t* html;
    bool picture;
  };
  for (const Case c : {Case{u"<ul style=\"list-style-image: url(m.png)\"><li>Punkt</ul>", true},
                       Case{u"<ul style=\"list-style-image: url(fehlt.png)\"><li>Punkt</ul>", false}}) {
    V->LoadFromString(c.html, FromQ(dir.filePath(QStringLiteral("page.htm"))));
    const QImage shot = V->GetPaintPanel()->grab().toImage();
    int red = 0, lowest = -1;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < 60; ++x)
        if ((shot.pixel(x, y) & 0xFFFFFF) == (qRgb(255, 0, 0) & 0xFFFFFF)) {
          ++red;
          lowest = y;
        }
    EXPECT_EQ(red, c.picture ? 36 : 0);
    if (!c.picture) continue;
    // Its bottom row lies on the first line's baseline: just above the text's lowest ink.
    int x = 0, y = 0;
    ASSERT_TRUE(V->DisplayPosToXy(0, x, y));
    EXPECT_GT(lowest, y);
    EXPECT_LT(lowest, y + 20);
  }
}

TEST(HtmlBackground, BodyImageIsLoadedPaintedAndReleased) {
  QTemporaryDir dir;
  ASSERT_TRUE(SaveSolidPicture(dir, "bg.png", 8, qRgb(0, 128, 255)));
  auto V = std::make_unique<THtmlViewer>();
  V->resize(300, 200);
  V->LoadFromString(u"<body background=\"bg.png\"><p>Text</p></body>", FromQ(dir.filePath(QStringLiteral("page.htm"))));
  TSectionList* root = V->SectionList();
  ASSERT_NE(root->BackgroundBitmap, nullptr);
  EXPECT_TRUE(root->BitmapLoaded);
  // Painted behind the page.
  const QImage shot = V->GetPaintPanel()->grab().toImage();
  EXPECT_EQ(shot.pixel(shot.width() - 5, shot.height() - 5) & 0xFFFFFF, qRgb(0, 128, 255) & 0xFFFFFF);
  // The cache holds the picture for the page until the page goes.
  ASSERT_NE(root->BitmapList, nullptr);
  const int ix = root->BitmapList->IndexOf(root->BitmapName);
  ASSERT_GE(ix, 0);
  const int used = root->BitmapList->Item(ix)->UsageCount;
  EXPECT_GE(used, 1);
  TBitmapItem* item = root->BitmapList->Item(ix);
  V->LoadFromString(u"<p>ohne</p>");
  EXPECT_EQ(root->BackgroundBitmap, nullptr);
  if (root->BitmapList->IndexOfObject(item) >= 0) {
    EXPECT_EQ(item->UsageCount, used - 1);
  }

  // A missing picture leaves the page without a background, looked up once.
  V->LoadFromString(u"<body background=\"fehlt.png\"><p>Text</p></body>",
                    FromQ(dir.filePath(QStringLiteral("page.htm"))));
  EXPECT_EQ(root->BackgroundBitmap, nullptr);
  EXPECT_TRUE(root->BitmapLoaded);
}


// A 2 x 2 picture of four colours, so that tiling and its origin show in the pixels.
QImage Checker() {
  QImage img(2, 2, QImage::Format_RGB32);
  img.setPixel(0, 0, qRgb(255, 0, 0));
  img.setPixel(1, 0, qRgb(0, 255, 0));
  img.setPixel(0, 1, qRgb(0, 0, 255));
  img.setPixel(1, 1, qRgb(255, 255, 0));
  return img;
}

PtPositionRec Place(TPositionType X, int XV, bool XRep, TPositionType Y, int YV, bool YRep) {
  PtPositionRec P{};
  P[1] = PositionRec{X, XV, XRep, false};
  P[2] = PositionRec{Y, YV, YRep, false};
  return P;
}

TEST(BackgroundTiles, PlacesAndRepeatsThePicture) {
  const QImage pic = Checker();
  struct Case {
    PtPositionRec P;
    QPoint At;
    QRgb Expect;  // 0: transparent
  };
  const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255), yellow = qRgb(255, 255, 0);
  const Case cases[] = {
      {Place(pDim, 0, true, pDim, 0, true), QPoint(0, 0), red},
      {Place(pDim, 0, true, pDim, 0, true), QPoint(9, 9), yellow},
      {Place(pDim, 0, true, pDim, 0, true), QPoint(8, 3), blue},
      {Place(pDim, 1, true, pDim, 0, true), QPoint(0, 0), green},  // the start moves back a whole tile
      {Place(pRight, 0, false, pBottom, 0, false), QPoint(9, 9), yellow},
      {Place(pRight, 0, false, pBottom, 0, false), QPoint(7, 9), 0},
      {Place(pCenter, 0, false, pTop, 0, true), QPoint(4, 7), blue},
      {Place(pCenter, 0, false, pTop, 0, true), QPoint(3, 6), 0},
  };
  for (const Case& c : cases) {
    QImage tiles;
    ASSERT_TRUE(BuildBackgroundTiles(10, 10, c.P, pic, nullptr, tiles));
    ASSERT_EQ(tiles.size(), QSize(10, 10));
    const QRgb px = tiles.pixel(c.At);
    if (c.Expect == 0)
      EXPECT_EQ(qAlpha(px), 0) << c.At.x() << "," << c.At.y();
    else
      EXPECT_EQ(px, c.Expect | 0xFF000000u) << c.At.x() << "," << c.At.y();
  }
  // The mask's white pixels stay transparent.
  QImage mask(2, 2, QImage::Format_RGB32);
  mask.fill(qRgb(0, 0, 0));
  mask.setPixel(1, 1, qRgb(255, 255, 255));
  QImage tiles;
  ASSERT_TRUE(BuildBackgroundTiles(4, 4, Place(pDim, 0, true, pDim, 0, true), pic, &mask, tiles));
  EXPECT_EQ(qAlpha(tiles.pixel(3, 3)), 0);
  EXPECT_EQ(tiles.pixel(2, 2), red | 0xFF000000u);
}

TEST(BackgroundTiles, ZeroSizeBuildsNothing) {
  QImage tiles(3, 3, QImage::Format_RGB32);
  const PtPositionRec P = Place(pDim, 0, true, pDim, 0, true);
  EXPECT_FALSE(BuildBackgroundTiles(10, 10, P, QImage(), nullptr, tiles));
  EXPECT_FALSE(BuildBackgroundTiles(10, 10, P, QImage(0, 5, QImage::Format_RGB32), nullptr, tiles));
  EXPECT_FALSE(BuildBackgroundTiles(0, 10, P, Checker(), nullptr, tiles));
  EXPECT_EQ(tiles.size(), QSize(3, 3));
}

TEST(HtmlBackground, CellAndRowPicturesAreTiledUnderTheContent) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(Checker().save(dir.filePath(QStringLiteral("c.png"))));
  const UString base = FromQ(dir.filePath(QStringLiteral("page.htm")));
  auto V = std::make_unique<THtmlViewer>();
  V->resize(400, 300);
  struct Case {
    const char16_t* Html;
    bool Tiled;
  };
  // Each page holds one box of 100 x 60 near the page's top left, most with a green colour.
  const Case cases[] = {
      {u"<table cellspacing=0 cellpadding=0><tr><td background=\"c.png\" bgcolor=#00ff00 width=100 height=60>"
       u"</td></tr></table>",
       true},
      {u"<table cellspacing=0 cellpadding=0><tr background=\"c.png\"><td bgcolor=#00ff00 width=100 height=60>"
       u"</td></tr></table>",
       true},
      {u"<table cellspacing=0 cellpadding=0><tr><td style=\"background: #00ff00 url(c.png)\" width=100 height=60>"
       u"</td></tr></table>",
       true},
      {u"<table cellspacing=0 cellpadding=0><tr><td background=\"fehlt.png\" bgcolor=#00ff00 width=100 "
       u"height=60></td></tr></table>",
       false},
      // Blocks: a div and a table with the picture of its own.
      {u"<div style=\"background-image: url(c.png); width: 100px; height: 60px\"></div>", true},
      {u"<table background=\"c.png\" bgcolor=#00ff00 cellspacing=0 cellpadding=0><tr><td width=100 height=60>"
       u"</td></tr></table>",
       true},
  };
  for (const Case& c : cases) {
    V->LoadFromString(c.Html, base);
    const QImage shot = V->GetPaintPanel()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Find the cell: the first pixel that differs from the page's own colour.
    const QRgb page = shot.pixel(0, 0);
    QPoint origin(-1, -1);
    for (int y = 0; y < 60 && origin.x() < 0; ++y)
      for (int x = 0; x < 60; ++x)
        if (shot.pixel(x, y) != page) {
          origin = QPoint(x, y);
          break;
        }
    ASSERT_GE(origin.x(), 0);
    if (c.Tiled) {
      // Even offsets from the cell's corner repeat the picture's top left pixel across the cell.
      for (const QPoint d : {QPoint(0, 0), QPoint(40, 20), QPoint(90, 50)})
        EXPECT_EQ(shot.pixel(origin + d) & 0xFFFFFF, 0xFF0000u) << d.x() << "," << d.y();
      EXPECT_EQ(shot.pixel(origin + QPoint(41, 21)) & 0xFFFFFF, 0xFFFF00u);
    } else {
      EXPECT_EQ(shot.pixel(origin + QPoint(40, 20)) & 0xFFFFFF, 0x00FF00u);
    }
  }
}

TEST(HtmlBackground, ZeroSizeCellPictureDrawsNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A GIF whose screen and image are 0 x 0.
  const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
                               0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x02, 0x44, 0x01, 0, 0x3B};
  QFile f(dir.filePath(QStringLiteral("z.gif")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(gif), sizeof gif);
  f.close();
  auto V = std::make_unique<THtmlViewer>();
  V->resize(300, 200);
  V->LoadFromString(u"<table cellspacing=0><tr><td background=\"z.gif\" bgcolor=#00ff00 width=80 height=40>x"
                    u"</td></tr></table>",
                    FromQ(dir.filePath(QStringLiteral("page.htm"))));
  const QImage shot = V->GetPaintPanel()->grab().toImage();
  bool green = false;
  for (int y = 0; y < 60 && !green; ++y)
    for (int x = 0; x < 60 && !green; ++x) green = (shot.pixel(x, y) & 0xFFFFFF) == 0x00FF00u;
  EXPECT_TRUE(green);
}

}  // namespace
