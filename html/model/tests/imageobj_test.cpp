// Image objects: attributes, picture requests with placeholders, sizing before and after the
// picture is known, painting (also from a printing copy and through the deferred list),
// hover frames, hit tests with image maps, and the bevel helpers.
#include "html/model/imageobj.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <map>
#include <string>
#include <vector>

#include "html/model/htmlsubs.h"
#include "html/model/sectionlist.h"
#include "html/model/tests/guiapp.h"
#include "html/model/textsection.h"

namespace {

using Bytes = std::vector<Byte>;

Bytes Bmp(int w, int h, QRgb colour) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(colour);
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "BMP");
  // Encodes a solid picture as BMP bytes, which the fixture's GetImage handler serves as a file.
  return Bytes(data.begin(), data.end());
}

// A 1 x 1 GIF of `frames` frames; frame n shows colour n of the table.
Bytes Gif(int frames) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a', 0x01, 0x00, 0x01, 0x00, 0x81, 0x00, 0x00,
             0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  const std::vector<Byte> codes = {0x44, 0x01, 0x4C, 0x01, 0x54, 0x01};  // pixel 0, 1, 2 (clear, value, end)
  for (int i = 0; i < frames; ++i) {
    b.insert(b.end(), {0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00});
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0x02, 0x02});
    // Frame i reads entry 2 * (i % 3), so frames cycle through three entries and a fourth frame
    // would repeat the first.
    b.push_back(codes[static_cast<std::size_t>(2 * (i % 3))]);
    b.push_back(0x01);
    b.push_back(0x00);
  }
  b.push_back(0x3B);
  return b;
}

// Every digit in the value is collected and every other character is skipped, and any '-' makes
// the number negative. So "-50" gives -50 and "150%" gives 150; the text is passed along as well.
std::unique_ptr<TAttributeList> Attrs(const std::vector<std::pair<Symb, std::string>>& list) {
  auto l = std::make_unique<TAttributeList>();
  for (const auto& [sym, value] : list) {
    int number = 0;
    bool neg = false;
    for (char c : value) {
      if (c == '-') neg = true;
      if (c < '0' || c > '9') continue;
      number = number * 10 + (c - '0');
    }
    const UString text = Utf8ToUString(value);
    l->Add(static_cast<TObject*>(new TAttribute(sym, neg ? -number : number, u"", text, 1252)));
  }
  return l;
}

class ImageObjects : public testing::Test {
 protected:
  ImageObjects() : root(nullptr, nullptr) {
    root.BitmapList = &cache;
    // Counts each request by name. "later.png" gets the wait stream, and a known name gets a fresh
    // stream holding its bytes. Any other name leaves stream as it came, which the tests treat as
    // an unreadable picture.
    root.GetImage = [this](TObject*, const UString& name, TMemoryStream*& stream) {
      ++requests[name];
      const auto it = files.find(name);
      if (name == u"later.png") {
        stream = ImageWaitStream();
      } else if (it != files.end()) {
        stream = new TMemoryStream();
        stream->WriteBuffer(it->second.data(), static_cast<std::int64_t>(it->second.size()));
      }
    };
    // Frees the stream handed out by GetImage once the image code has read it.
    root.GottenImage = [](TObject*, const UString&, TMemoryStream*& stream) {
      delete stream;
      stream = nullptr;
    };
    files[u"pic.bmp"] = Bmp(100, 50, qRgb(255, 0, 0));
    files[u"anim.gif"] = Gif(3);
  }
  ~ImageObjects() override {
    // The images are destroyed before root is cleared, so they can drop their cache usage and
    // their list entries while root still exists.
    objects.clear();
    root.Clear();
  }

  TImageObj* Make(const std::vector<std::pair<Symb, std::string>>& list, int avail = 400, TFontObjBase* fo = nullptr) {
    auto attrs = Attrs(list);
    objects.push_back(std::make_unique<TImageObj>(&root, 0, attrs.get()));
    // Layout runs straight away with the given available width and a height of 300, so sizes and
    // the picture request are settled on return.
    objects.back()->DrawLogic(&root, nullptr, fo, avail, 300);
    return objects.back().get();
  }

  TStringBitmapList cache;
  TSectionList root;
  std::map<UString, Bytes> files;
  std::map<UString, int> requests;
  std::vector<std::unique_ptr<TImageObj>> objects;
};

TEST_F(ImageObjects, AttributesSetAlignmentSpacingBorderAndMap) {
  struct Case {
    std::vector<std::pair<Symb, std::string>> attrs;
    AlignmentType vert, horz;
    int hspace, border;
    bool noBorder;
  } cases[] = {
      {{}, ABottom, ANone, 0, 0, false},
      {{{AlignSy, "bottom"}}, ABottom, ANone, 0, 0, false},
      {{{AlignSy, "top"}}, ATop, ANone, 0, 0, false},
      {{{AlignSy, "absmiddle"}}, AMiddle, ANone, 0, 0, false},
      {{{AlignSy, "right"}}, ANone, ARight, 3, 0, false},
      {{{AlignSy, "left"}, {HSpaceSy, "-50"}}, ANone, ALeft, 40, 0, false},
      {{{BorderSy, "15"}}, ABottom, ANone, 0, 10, false},
      {{{BorderSy, "0"}}, ABottom, ANone, 0, 0, true},
  };
  for (const Case& c : cases) {
    auto l = Attrs(c.attrs);
    TImageObj obj(&root, 5, l.get());
    EXPECT_EQ(obj.VertAlign, c.vert);
    EXPECT_EQ(obj.HorzAlign, c.horz);
    EXPECT_EQ(obj.HSpaceL, c.hspace);
    EXPECT_EQ(obj.HSpaceR, c.hspace);
    EXPECT_EQ(obj.BorderSize, c.border);
    EXPECT_EQ(obj.NoBorder, c.noBorder);
    EXPECT_EQ(obj.Pos, 5);
  }
  auto l = Attrs({{SrcSy, "  a.gif "}, {AltSy, "Alt\r\n"}, {TitleSy, "Tip"}, {UseMapSy, " #nav"}, {VSpaceSy, "-7"},
                  {WidthSy, "150%"}, {HeightSy, "30%"}, {TranspSy, ""}, {IsMapSy, ""}});
  TImageObj obj(&root, 0, l.get());
  // Source is trimmed, the alt text loses its trailing CR LF, and the map name drops '#' and is
  // upper-cased. A negative VSPACE is taken as 7 on both sides, and a 150% width is dropped while
  // a 30% height is kept.
  EXPECT_EQ(obj.Source, u"a.gif");
  EXPECT_EQ(obj.GetAltW(), u"Alt");
  EXPECT_EQ(obj.ImageTitle, u"Tip");
  EXPECT_EQ(obj.MapName, u"NAV");
  EXPECT_TRUE(obj.UseMap && obj.IsMap);
  EXPECT_EQ(obj.VSpaceT, 7);
  EXPECT_EQ(obj.VSpaceB, 7);
  EXPECT_EQ(obj.SpecWidth, -1);  // a percentage above 100 is ignored
  EXPECT_EQ(obj.SpecHeight, 30);
  EXPECT_TRUE(obj.PercentHeight);
  EXPECT_EQ(obj.Transparent, LLCorner);
}

TEST_F(ImageObjects, SizeFollowsThePicturesAspectRatio) {
  TImageObj* natural = Make({{SrcSy, "pic.bmp"}});
  EXPECT_EQ(natural->ObjWidth, 100);
  EXPECT_EQ(natural->ObjHeight, 50);
  EXPECT_TRUE(natural->ImageKnown);
  TImageObj* byHeight = Make({{SrcSy, "pic.bmp"}, {HeightSy, "40"}});
  // The 100 x 50 picture keeps its 2:1 ratio, so a height of 40 gives a width of 80.
  EXPECT_EQ(byHeight->ObjWidth, 80);
  EXPECT_EQ(byHeight->ImageHeight, 40);
  TImageObj* percent = Make({{SrcSy, "pic.bmp"}, {WidthSy, "50%"}, {BorderSy, "2"}});
  // 50% of 400 is 200, less 2 gives ObjWidth 198, and the height follows the 2:1 ratio (99).
  // ImageWidth adds the border on both sides: 198 + 4 = 202. With 200 available the same steps
  // give 98 and 49.
  EXPECT_EQ(percent->ObjWidth, 198);
  EXPECT_EQ(percent->ObjHeight, 99);
  EXPECT_EQ(percent->ImageWidth, 202);
  percent->DrawLogic(&root, nullptr, nullptr, 200, 300);
  EXPECT_EQ(percent->ObjWidth, 98);
  EXPECT_EQ(percent->ObjHeight, 49);
  // One picture for all of them, three users.
  EXPECT_EQ(requests[u"pic.bmp"], 1);
  ASSERT_EQ(cache.Count(), 1);
  EXPECT_EQ(cache.Item(0)->UsageCount, 3);
  objects.clear();
  EXPECT_EQ(cache.Item(0)->UsageCount, 0);
}

TEST_F(ImageObjects, BrokenAndDelayedPicturesShowPlaceholderBoxes) {
  TImageObj* noSrc = Make({});
  EXPECT_EQ(noSrc->Image, BrokenImageBitmap());
  EXPECT_EQ(noSrc->Mask, BrokenImageMask());
  EXPECT_EQ(noSrc->ImageWidth, 24);
  EXPECT_EQ(noSrc->ImageHeight, 24);
  EXPECT_FALSE(noSrc->ImageKnown);
  TImageObj* unreadable = Make({{SrcSy, "missing.jpg"}, {AltSy, "A fairly long alternate text"}});
  EXPECT_EQ(unreadable->Image, BrokenImageBitmap());
  // Alternate text widens the broken-image box beyond the bare 24-pixel icon, while an explicit 10
  // x 10 size shrinks the box.
  EXPECT_GT(unreadable->ImageWidth, 26 + 60);
  EXPECT_GE(unreadable->ImageHeight, 24);
  TImageObj* small = Make({{SrcSy, "missing.jpg"}, {WidthSy, "10"}, {HeightSy, "10"}});
  EXPECT_EQ(small->ImageWidth, 10);
  EXPECT_EQ(small->ImageHeight, 10);

  // A delayed picture is asked for once per page.
  TImageObj* later = Make({{SrcSy, "later.png"}});
  TImageObj* again = Make({{SrcSy, "later.png"}});
  EXPECT_EQ(later->Image, DelayedImageBitmap());
  EXPECT_TRUE(later->Missing && again->Missing);
  EXPECT_EQ(again->Image, DelayedImageBitmap());
  // The second image with the same delayed name is expected to reuse the first request. Both wait
  // in MissingImages, and nothing enters the cache.
  EXPECT_EQ(requests[u"later.png"], 1);
  EXPECT_EQ(root.MissingImages->Count(), 2);  // both wait for the picture
  EXPECT_EQ(cache.Count(), 0);
  // The objects are noSrc, unreadable, small, later and again in that order, so index 3 is later.
  objects.erase(objects.begin() + 3);  // `later` goes, and its entry with it
  ASSERT_EQ(root.MissingImages->Count(), 1);
  EXPECT_EQ(root.MissingImages->GetObject(0), again);

  // Not showing images: the placeholder's size, nothing requested.
  root.ShowImages = false;
  TImageObj* hidden = Make({{SrcSy, "pic.bmp"}});
  EXPECT_EQ(hidden->Image, nullptr);
  EXPECT_EQ(hidden->ImageWidth, 24);
  EXPECT_EQ(requests[u"pic.bmp"], 0);
}

TEST_F(ImageObjects, ImagesInLinksGetABorderUnlessBorderZero) {
  TFontObjBase link;
  link.UrlTarget = std::make_unique<TUrlTarget>();
  link.UrlTarget->URL = u"page.htm";
  TImageObj* framed = Make({{SrcSy, "pic.bmp"}}, 400, &link);
  // Inside a link with no BORDER attribute, a 1-pixel border is added on each side: 100 x 50
  // becomes 102 x 52.
  EXPECT_EQ(framed->BorderSize, 1);
  EXPECT_EQ(framed->ImageWidth, 102);
  EXPECT_EQ(framed->ImageHeight, 52);
  TImageObj* bare = Make({{SrcSy, "pic.bmp"}, {BorderSy, "0"}}, 400, &link);
  EXPECT_EQ(bare->BorderSize, 0);
  EXPECT_EQ(bare->ImageWidth, 100);
  TImageObj* background = Make({{SrcSy, "pic.bmp"}});  // no font run: no link
  EXPECT_EQ(background->BorderSize, 0);
}

TEST_F(ImageObjects, PaintsThePictureAndFromAPrintingCopy) {
  TImageObj* image = Make({{SrcSy, "pic.bmp"}, {AlignSy, "top"}, {VSpaceSy, "3"}});
  QImage canvas(200, 100, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter p(&canvas);
    root.YOff = 10;
    image->Draw(&p, 20, 15, 40, nullptr);
  }
  EXPECT_EQ(image->DrawXX, 20);
  // VSpace 3 moves the picture from y 15 to 18. DrawYY is in document coordinates, while the
  // canvas is shifted up by YOff 10, so the picture starts at canvas row 8.
  EXPECT_EQ(image->DrawYY, 18);  // document coordinates
  EXPECT_EQ(canvas.pixel(20, 8), qRgb(255, 0, 0));
  // The 100 x 50 picture drawn at (20, 8) ends at (119, 57); the next column and the row above
  // stay white.
  EXPECT_EQ(canvas.pixel(119, 57), qRgb(255, 0, 0));
  EXPECT_EQ(canvas.pixel(120, 8), qRgb(255, 255, 255));
  EXPECT_EQ(canvas.pixel(20, 7), qRgb(255, 255, 255));

  // The copy shares the picture and never releases it.
  {
    TSectionList copyRoot(root);
    std::unique_ptr<TImageObj> copy = TImageObj::CreateCopy(&copyRoot, *image);
    EXPECT_EQ(copy->Image, image->Image);
    QImage page(200, 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    copyRoot.YOff = 0;
    copy->DrawLogic(&copyRoot, &p, nullptr, 400, 300);
    copy->Draw(&p, 0, 0, 60, nullptr);
    EXPECT_EQ(page.pixel(50, 25), qRgb(255, 0, 0));
  }
  // After the copy and its root are gone, the original's cache entry still counts one user.
  EXPECT_EQ(cache.Item(0)->UsageCount, 1);
}

TEST_F(ImageObjects, FloatsWaitInTheDrawListAndBrokenIconsNeedRoom) {
  TImageObj* broken = Make({{SrcSy, "missing.gif"}});
  TImageObj* tiny = Make({{SrcSy, "missing.gif"}, {WidthSy, "10"}, {HeightSy, "10"}});
  QImage canvas(100, 60, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  TDrawList list;
  list.AddImage(broken, &p, 0, 0, 30, nullptr);
  list.AddImage(tiny, &p, 50, 0, 30, nullptr);
  // AddImage only queues the image, so nothing is painted until DrawImages runs.
  EXPECT_EQ(canvas.pixel(8, 22), qRgb(255, 255, 255));
  list.DrawImages();
  p.end();
  EXPECT_EQ(canvas.pixel(8, 22), qRgb(255, 255, 0));  // the sign, 4 pixels into its box
  // The 10 x 10 box is expected to stay blank inside, so the broken icon is left out when it lacks
  // room.
  for (int y = 21; y < 30; ++y)
    for (int x = 51; x < 59; ++x) ASSERT_EQ(canvas.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
}

TEST_F(ImageObjects, HoverGifOfThreeFramesFollowsTheMouse) {
  TImageObj* hover = Make({{SrcSy, "anim.gif"}, {ActiveSy, ""}});
  auto* gif = dynamic_cast<TGIFImage*>(hover->Image);
  ASSERT_NE(gif, nullptr);
  // An image with ACTIVE keeps its GIF still and out of the animation list, and it picks frames by
  // hover state instead.
  EXPECT_FALSE(gif->GetAnimate());
  EXPECT_EQ(root.AGifList->IndexOf(gif), -1);
  hover->SetHover(hvOverDown);
  // Frame numbers start at 1: pressed over the image shows frame 3, hovering shows frame 2, and
  // leaving shows frame 1.
  EXPECT_EQ(gif->GetCurrentFrame(), 3);
  hover->SetHover(hvOverUp);
  EXPECT_EQ(gif->GetCurrentFrame(), 2);
  hover->SetHover(hvOff);
  EXPECT_EQ(gif->GetCurrentFrame(), 1);

  // Two images of one cached GIF animate on their own copies.
  TImageObj* a = Make({{SrcSy, "anim.gif"}});
  TImageObj* b = Make({{SrcSy, "anim.gif"}});
  // Plain images of the same cached GIF each get their own copy, both animating, from a single
  // request. Destroying one removes its copy from the list.
  EXPECT_NE(a->Image, b->Image);
  EXPECT_NE(a->Image, hover->Image);
  EXPECT_EQ(root.AGifList->Count(), 2);
  EXPECT_EQ(requests[u"anim.gif"], 1);
  objects.pop_back();
  EXPECT_EQ(root.AGifList->Count(), 1);
}

TEST_F(ImageObjects, HitsOnThePictureFindTheImageMap) {
  auto map = std::make_unique<TMapItem>();
  map->MapName = u"Nav";
  TMapItem* mapPtr = map.get();
  root.MapList->Add(static_cast<TObject*>(map.release()));
  TImageObjList list;
  auto attrs = Attrs({{SrcSy, "pic.bmp"}, {UseMapSy, "#nav"}, {BorderSy, "2"}});
  auto* image = new TImageObj(&root, 3, attrs.get());
  list.Add(static_cast<TObject*>(image));
  image->DrawLogic(&root, nullptr, nullptr, 400, 300);
  QImage canvas(200, 100, QImage::Format_RGB32);
  {
    QPainter p(&canvas);
    image->Draw(&p, 10, 0, 60, nullptr);
  }
  // BORDER 2 moves the picture 2 pixels in from x 10, to x 12.
  ASSERT_EQ(image->DrawXX, 12);
  int ix = 0, iy = 0, posn = -1;
  bool amap = true, umap = false;
  TMapItem* item = nullptr;
  TImageObj* hit = nullptr;
  ASSERT_TRUE(PtInImage(list, 15, image->DrawYY + 5, ix, iy, posn, amap, umap, item, hit));
  EXPECT_EQ(hit, image);
  // x 15 is 3 pixels into the picture, and the hit reports the image's Pos, 3. The map item named
  // "Nav" matches the attribute "#nav". amap is cleared because ISMAP is not set.
  EXPECT_EQ(ix, 3);
  EXPECT_EQ(iy, 5);
  EXPECT_EQ(posn, 3);
  EXPECT_FALSE(amap);
  EXPECT_TRUE(umap);
  EXPECT_EQ(item, mapPtr);
  // The border is not the picture.
  EXPECT_FALSE(PtInImage(list, 11, image->DrawYY + 5, ix, iy, posn, amap, umap, item, hit));
  EXPECT_FALSE(PtInImage(list, 12 + 100, image->DrawYY + 5, ix, iy, posn, amap, umap, item, hit));
  TObject* obj = nullptr;
  // PtInObject accepts (111, DrawYY + 49), the picture's bottom-right pixel.
  EXPECT_TRUE(PtInObject(list, 111, image->DrawYY + 49, obj, ix, iy));
  EXPECT_EQ(obj, image);

  TImageObjList copies;
  CopyFloatingObjects(&root, list, copies);
  ASSERT_EQ(copies.Count(), 1);
  // Copied floating objects share the original's picture.
  EXPECT_EQ(static_cast<TImageObj*>(copies.Items(0))->Image, image->Image);
}

TEST_F(ImageObjects, ListAnswersByPosition) {
  TImageObjList list;
  EXPECT_EQ(list.GetImageCountAt(0), 99999999);
  for (int pos : {2, 7}) {
    auto* image = new TImageObj(&root, pos, nullptr);
    image->ImageWidth = 10 * pos;
    image->ImageHeight = 5 * pos;
    image->VSpaceT = 1;
    image->VSpaceB = 2;
    image->HSpaceL = 3;
    image->HSpaceR = 4;
    image->VertAlign = AMiddle;
    image->HorzAlign = pos == 7 ? ARight : ANone;
    list.Add(static_cast<TObject*>(image));
  }
  EXPECT_EQ(list.FindImage(7), list.Items(1));
  EXPECT_EQ(list.FindImage(3), nullptr);
  // The count is the distance to the next image at or after the position: 0 gives 2, 2 gives 0 and
  // 3 gives 4. Past the last image the count is the same as for an empty list.
  EXPECT_EQ(list.GetImageCountAt(0), 2);
  EXPECT_EQ(list.GetImageCountAt(2), 0);
  EXPECT_EQ(list.GetImageCountAt(3), 4);
  EXPECT_EQ(list.GetImageCountAt(8), 99999999);
  AlignmentType align = ANone;
  TFloatingObj* obj = nullptr;
  // The height at position 2 is 5 * 2 plus VSpace 1 + 2, which gives 13. A position without an
  // image gives -1.
  EXPECT_EQ(list.GetHeightAt(2, align, obj), 13);
  EXPECT_EQ(align, AMiddle);
  EXPECT_EQ(obj, list.Items(0));
  EXPECT_EQ(list.GetHeightAt(4, align, obj), -1);
  int l = 0, r = 0;
  // The width at position 7 is 10 * 7, and the side spaces come back separately as 3 + 4.
  EXPECT_EQ(list.GetWidthAt(7, align, obj, l, r), 70);
  EXPECT_EQ(align, ARight);
  EXPECT_EQ(l + r, 7);
  EXPECT_EQ(list.GetWidthAt(0, align, obj, l, r), -1);
}

TEST(Bevels, SideColoursAndPackedStyles) {
  EXPECT_EQ(PackBorderStyles(bssSolid, bssSolid, bssSolid, bssSolid), 0x01010101u);
  // Each style takes one byte, the first in the low byte. Here the second style appears in bits 8
  // to 15 and the fourth in bits 24 to 31.
  EXPECT_EQ(PackBorderStyles(bssNone, bssInset, bssNone, bssDouble), 0x08000200u);
  EXPECT_EQ(BevelSideColors(1, 2, true), (TSideColors{1, 1, 2, 2}));
  // With the flag set, the first colour goes to the first two sides; without it, the two colours
  // swap.
  EXPECT_EQ(BevelSideColors(1, 2, false), (TSideColors{2, 2, 1, 1}));
  TSectionList doc(nullptr, nullptr);
  TColor light = 0, dark = 0;
  doc.BackGround = 0xFFFFFF;
  PickBevelColors(&doc, nullptr, light, dark);
  EXPECT_EQ(light, 0xC0C0C0u);
  EXPECT_EQ(dark, 0xFF000010u);
  doc.BackGround = 0x808080;
  PickBevelColors(&doc, nullptr, light, dark);
  EXPECT_EQ(light, 0xFF000014u);
  QImage mono(10, 10, QImage::Format_Mono);
  QPainter p(&mono);
  doc.Printing = doc.PrintMonoBlack = true;
  PickBevelColors(&doc, &p, light, dark);
  // Printing in mono black is expected to make both bevel colours 0.
  EXPECT_EQ(light, 0u);
  EXPECT_EQ(dark, 0u);
}

}  // namespace
