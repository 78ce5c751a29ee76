// The SVG image list (fitting, quality, master and dependent lists, names, disabled drawing, the
// items' text and binary forms) and the SVG picture (stream prefix, natural size, sharing,
// printer scaling).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/exceptions.h"
#include "platform/ustring.h"
#include "svg/document/vqsvgimagelist.h"
#include "svg/graphics/vqgdipimage.h"

namespace {

// A square filling its whole view box.
const char16_t* kFull = uR"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#ff0000"/></svg>)";
const char16_t* kBlue = uR"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#0000ff"/></svg>)";

std::uint32_t Pixel(const TSVGImagePixels& image, int x, int y) {
  return image.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.Width) + static_cast<std::size_t>(x)];
}

std::uint8_t Alpha(std::uint32_t p) { return static_cast<std::uint8_t>(p >> 24); }

TSVGCollectionItem* AddIcon(TVQSVGImageList& list, const char16_t* text) {
  TSVGCollectionItem* item = list.Add();
  item->SVG()->LoadFromText(text);
  return item;
}

UString Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"(nothing raised)";
}

}  // namespace

// Icons fill the whole bitmap (0, 0, width, height): the two halves of a view box meet between
// pixels 7 and 8 of a 16 x 16 image and reach its last column and row, drawn directly and
// supersampled; the grey and embossed disabled images reach them too; a square view box in a
// 32 x 16 list is scaled by 16/24 and centred (moved right by 8).
TEST(SVGImageList, ItemsFillTheWholeBitmap) {
  for (int quality : {1, 2}) {
    TVQSVGImageList list;
    list.SetQuality(quality);
    AddIcon(list,
            uR"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="12" height="24" fill="red"/>)"
            uR"(<rect x="12" width="12" height="24" fill="blue"/></svg>)");
    ASSERT_EQ(list.ImageCount(), 1);
    const TSVGImagePixels& halves = list.Image(0);
    ASSERT_EQ(halves.Width, 16);
    for (int y : {0, 7, 15}) {
      EXPECT_EQ(Pixel(halves, 0, y), 0xFFFF0000u) << "quality " << quality << " row " << y;
      EXPECT_EQ(Pixel(halves, 7, y), 0xFFFF0000u) << "quality " << quality << " row " << y;
      EXPECT_EQ(Pixel(halves, 8, y), 0xFF0000FFu) << "quality " << quality << " row " << y;
      EXPECT_EQ(Pixel(halves, 15, y), 0xFF0000FFu) << "quality " << quality << " row " << y;
    }
  }

  // A red square filling its view box, as it is stored and as the grey and the embossed disabled
  // image (shadow on the shape, highlight one pixel lower right).
  TVQSVGImageList list;
  AddIcon(list, kFull);
  EXPECT_EQ(Pixel(list.Image(0), 15, 7), 0xFFFF0000u);
  EXPECT_EQ(Pixel(list.Image(0), 15, 15), 0xFFFF0000u);
  struct Case {
    std::uint8_t factor;
    std::uint32_t lastPixel;  // at (15, 15) of the 16 x 16 item
  };
  for (const Case& c : {Case{255, 0xFF4C4C4Cu}, Case{0, SVGButtonShadowColor}}) {
    TVQGPBitmap bitmap;
    bitmap.SetSize(40, 40);
    TVQGPCanvas canvas(&bitmap);
    canvas.Clear(0);
    list.DrawItem(0, &canvas, 10, 10, 16, 16, c.factor, false);
    EXPECT_EQ(bitmap.GetPixel(25, 17), c.lastPixel) << int(c.factor);
    EXPECT_EQ(bitmap.GetPixel(17, 25), c.lastPixel) << int(c.factor);
    EXPECT_EQ(bitmap.GetPixel(25, 25), c.lastPixel) << int(c.factor);
    if (c.factor == 0) {
      EXPECT_EQ(bitmap.GetPixel(26, 26), SVGButtonHighlightColor);
    }
  }

  list.SetSize(32, 16);
  const TSVGImagePixels& wide = list.Image(0);
  for (int y : {0, 8, 15}) {
    EXPECT_EQ(Alpha(Pixel(wide, 7, y)), 0) << y;
    EXPECT_EQ(Pixel(wide, 8, y), 0xFFFF0000u) << y;
    EXPECT_EQ(Pixel(wide, 23, y), 0xFFFF0000u) << y;
    EXPECT_EQ(Alpha(Pixel(wide, 24, y)), 0) << y;
  }
}

// Quality is clamped to 1..8; setting the same value, or the same width, renders nothing again;
// a supersampled image keeps the list's size.
TEST(SVGImageList, QualityAndSizeChangesRenderAgainOnlyWhenTheyChange) {
  TVQSVGImageList list;
  AddIcon(list, kFull);
  const std::uint32_t* before = list.Image(0).Pixels.data();
  list.SetQuality(0);
  EXPECT_EQ(list.GetQuality(), 1);
  list.SetWidth(16);
  EXPECT_EQ(list.Image(0).Pixels.data(), before) << "nothing was rendered again";
  list.SetQuality(9);
  EXPECT_EQ(list.GetQuality(), 8);
  EXPECT_EQ(list.Image(0).Width, 16);
  EXPECT_EQ(Pixel(list.Image(0), 7, 7), 0xFFFF0000u);
}

// A list that gets a master drops its own items and draws the master's at its own size; adding
// to its own collection makes it leave the master; changes and deletions reach every list.
TEST(SVGImageList, MasterAndDependentListsStayInStep) {
  TVQSVGImageList master;
  master.SetSize(24, 24);
  TSVGCollectionItem* red = AddIcon(master, kFull);
  AddIcon(master, kBlue);

  auto dependent = std::make_unique<TVQSVGImageList>();
  AddIcon(*dependent, kBlue);
  dependent->SetMasterImageList(&master);
  EXPECT_EQ(master.DependentImageListCount(), 1);
  EXPECT_EQ(dependent->Count(), 2);
  ASSERT_EQ(dependent->ImageCount(), 2);
  EXPECT_EQ(dependent->Image(0).Width, 16);
  EXPECT_EQ(Pixel(dependent->Image(0), 8, 8), 0xFFFF0000u);

  // A change of an item's document renders it again in both lists.
  red->SVG()->LoadFromText(kBlue);
  EXPECT_EQ(Pixel(master.Image(0), 8, 8), 0xFF0000FFu);
  EXPECT_EQ(Pixel(dependent->Image(0), 8, 8), 0xFF0000FFu);
  // A new item of the master gets an image in the dependent list as well.
  AddIcon(master, kFull);
  EXPECT_EQ(dependent->ImageCount(), 3);
  EXPECT_EQ(Pixel(dependent->Image(2), 8, 8), 0xFFFF0000u);
  // A deleted item takes its image out of every list, so indexes keep matching the items.
  master.Delete(0);
  EXPECT_EQ(master.ImageCount(), 2);
  EXPECT_EQ(dependent->ImageCount(), 2);
  EXPECT_EQ(Pixel(dependent->Image(1), 8, 8), 0xFFFF0000u);

  // Adding to the dependent list's own collection leaves the master, with one image per item.
  AddIcon(*dependent, kFull);
  EXPECT_EQ(dependent->GetMasterImageList(), nullptr);
  EXPECT_EQ(master.DependentImageListCount(), 0);
  EXPECT_EQ(dependent->Count(), 1);
  EXPECT_EQ(dependent->ImageCount(), 1);

  // A master that goes away leaves its dependents without master.
  auto other = std::make_unique<TVQSVGImageList>();
  dependent->SetMasterImageList(other.get());
  other.reset();
  EXPECT_EQ(dependent->GetMasterImageList(), nullptr);
}

// The list itself, or a list that depends on it directly or further down, cannot be its master.
TEST(SVGImageList, CircularMastersAreRefused) {
  TVQSVGImageList a, b, c;
  b.SetMasterImageList(&a);
  c.SetMasterImageList(&b);
  EXPECT_EQ(UStringToUtf8(Message([&] { a.SetMasterImageList(&a); })), "Circular reference detected");
  EXPECT_EQ(UStringToUtf8(Message([&] { a.SetMasterImageList(&b); })), "Circular reference detected");
  EXPECT_EQ(UStringToUtf8(Message([&] { a.SetMasterImageList(&c); })), "Circular reference detected");
  EXPECT_EQ(a.GetMasterImageList(), nullptr);
  EXPECT_EQ(b.GetMasterImageList(), &a);
}

// Names: the own display name, else the document's title, else the class name; a dependent list
// answers with its master's items.
TEST(SVGImageList, ItemsAreFoundByDisplayName) {
  TVQSVGImageList master, dependent;
  AddIcon(master, kFull)->SetDisplayName(u"open");
  AddIcon(master, uR"(<svg xmlns="http://www.w3.org/2000/svg"><title>save</title></svg>)");
  AddIcon(master, kBlue);
  dependent.SetMasterImageList(&master);
  struct Case {
    const char16_t* name;
    int index;
  };
  for (const Case& c : {Case{u"open", 0}, Case{u"save", 1}, Case{u"TSVGCollectionItem", 2}, Case{u"Open", -1}}) {
    EXPECT_EQ(master.GetIndexByName(c.name), c.index) << UStringToUtf8(c.name);
    EXPECT_EQ(dependent.GetIndexByName(c.name), c.index) << UStringToUtf8(c.name);
  }
  EXPECT_EQ(UStringToUtf8(dependent.GetNameByIndex(1)), "save");
  EXPECT_EQ(UStringToUtf8(master.GetNameByIndex(3)), "");
}

// Grey levels by the list's weights: with factor 255 a pure red pixel becomes 76, pure white 255;
// the factor scales them; alpha stays.
TEST(SVGImageList, GrayscaleUsesTheListsWeights) {
  struct Case {
    std::uint32_t pixel;
    std::uint8_t factor;
    std::uint32_t grey;
  };
  const Case cases[] = {
      {0xFFFF0000, 255, 0xFF4C4C4C},  // 0.299 x 255 = 76.245
      {0x80FFFFFF, 255, 0x80FFFFFF},
      {0xFF00FF00, 128, 0xFF4B4B4B},  // 0.50196 x 149.685 = 75.14
      {0xFF0000FF, 0, 0xFF000000},
  };
  for (const Case& c : cases) {
    TSVGImagePixels image{1, 1, {c.pixel}};
    ToGrayscale(image, c.factor);
    EXPECT_EQ(image.Pixels[0], c.grey) << std::hex << c.pixel << " " << int(c.factor);
  }
}

// Enabled items are drawn as vectors at the requested size; disabled ones in grey, or embossed
// (highlight one pixel lower right, shadow on the shape) without grey factor.
TEST(SVGImageList, DisabledItemsAreDrawnGreyOrEmbossed) {
  TVQSVGImageList list;
  AddIcon(list, uR"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20"><rect x="5" y="5" width="10" height="10" fill="#ff0000"/></svg>)");
  auto draw = [&](bool enabled, std::uint8_t factor) {
    TVQGPBitmap bitmap;
    bitmap.SetSize(40, 40);
    TVQGPCanvas canvas(&bitmap);
    canvas.Clear(0);
    list.GrayscaleFactor = factor;
    list.DrawItem(0, &canvas, 10, 10, 20, 20, enabled);
    return std::pair<std::uint32_t, std::uint32_t>{bitmap.GetPixel(20, 20), bitmap.GetPixel(25, 25)};
  };
  EXPECT_EQ(draw(true, 0).first, 0xFFFF0000u);
  EXPECT_EQ(draw(false, 255).first, 0xFF4C4C4Cu);
  const auto embossed = draw(false, 0);
  EXPECT_EQ(embossed.first, SVGButtonShadowColor);
  EXPECT_EQ(embossed.second, SVGButtonHighlightColor) << "the highlight shows below and right of the shape";

  // A dependent list draws its master's item with its own grey factor and leaves the master's.
  TVQSVGImageList dependent;
  dependent.SetMasterImageList(&list);
  dependent.GrayscaleFactor = 255;
  list.GrayscaleFactor = 0;
  TVQGPBitmap bitmap;
  bitmap.SetSize(40, 40);
  TVQGPCanvas canvas(&bitmap);
  canvas.Clear(0);
  dependent.DrawItem(0, &canvas, 10, 10, 20, 20, false);
  EXPECT_EQ(bitmap.GetPixel(20, 20), 0xFF4C4C4Cu);
  EXPECT_EQ(list.GrayscaleFactor, 0);
}

// An item's lines load its document; its binary "SVGX" form and Assign carry the document too.
TEST(SVGImageList, ItemLinesBinaryFormAndAssign) {
  TVQSVGImageList list;
  TSVGCollectionItem* item = list.Add();
  item->Lines()->SetText(kBlue);
  EXPECT_EQ(Pixel(list.Image(0), 8, 8), 0xFF0000FFu);
  EXPECT_TRUE(item->IsLinesStored());

  item->SetEmbedSVGAsBinary(true);
  TMemoryStream svgx;
  item->WriteSVGX(svgx);
  svgx.SetPosition(0);
  TSVGCollectionItem* copy = list.Add();
  copy->ReadSVGX(svgx);
  EXPECT_EQ(Pixel(list.Image(1), 8, 8), 0xFF0000FFu);

  // A source that embeds its document without lines hands over the document itself.
  TSVGCollectionItem* assigned = list.Add();
  copy->SetEmbedSVGAsBinary(true);
  assigned->Assign(copy);
  EXPECT_TRUE(assigned->GetEmbedSVGAsBinary());
  EXPECT_EQ(assigned->Lines()->Count(), 0);
  EXPECT_EQ(Pixel(list.Image(2), 8, 8), 0xFF0000FFu);
}

// The picture reads the SVG behind a form's class-name prefix; its natural size comes from width
// and height, from the view box where they are 0; copies share the document.
TEST(SVGPicture, PrefixNaturalSizeAndSharing) {
  struct Case {
    const char* stream;
    int width, height;
  };
  const Case cases[] = {
      {"<svg xmlns='http://www.w3.org/2000/svg' width='40.5' height='30'/>", 40, 30},
      {"\x0DTSVGImageFile<svg xmlns='http://www.w3.org/2000/svg' width='0' height='12' viewBox='0 0 24 8'/>", 24, 12},
      {"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 8'/>", 100, 100},
  };
  for (const Case& c : cases) {
    TSVGImageFile picture;
    TMemoryStream ms;
    ms.WriteBuffer(c.stream, static_cast<std::int64_t>(std::string(c.stream).size()));
    ms.SetPosition(0);
    int changes = 0;
    picture.OnChange = [&](TObject*) { ++changes; };
    picture.LoadFromStream(ms);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(picture.GetWidth(), c.width) << c.stream;
    EXPECT_EQ(picture.GetHeight(), c.height) << c.stream;
  }

  TSVGImageFile empty;
  EXPECT_TRUE(empty.Empty());
  EXPECT_EQ(UStringToUtf8(Message([&] { empty.SaveToClipboardFormat(); })), "Unsupported operation for SVG");
  empty.SetSize(7, 9);
  EXPECT_FALSE(empty.Empty());
  EXPECT_EQ(empty.GetWidth(), 7);

  TSVGImageFile source, copy;
  source.LoadFromText(kFull);
  copy.Assign(&source);
  EXPECT_EQ(copy.SVG(), source.SVG());
  TMemoryStream out;
  copy.SaveToStream(out);
  const std::string text(reinterpret_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize()));
  EXPECT_NE(text.find("<rect"), std::string::npos) << text;
}

// On a printer at 600 pixels per inch a document of 96 DPI is drawn into the rectangle scaled by
// 100/600; on a raster display into the rectangle itself.
TEST(SVGPicture, PrinterScalesTheTargetRectangle) {
  TSVGImageFile picture;
  picture.LoadFromText(kFull);
  for (bool printer : {false, true}) {
    TVQGPBitmap bitmap;
    bitmap.SetSize(120, 120);
    bitmap.SetHorizontalResolution(600);
    bitmap.SetVerticalResolution(600);
    TVQGPCanvas canvas(&bitmap);
    canvas.Clear(0);
    ASSERT_EQ(canvas.PixelsPerInchX(), 600);
    picture.Draw(&canvas, TRect{0, 0, 120, 120}, printer);
    EXPECT_EQ(bitmap.GetPixel(10, 10), 0xFFFF0000u) << printer;
    EXPECT_EQ(Alpha(bitmap.GetPixel(60, 60)) == 0, printer) << printer;
  }
}

// The picture fills exactly the size asked for: two halves of a 10 x 10 view box meet between
// pixels 4 and 5, with no column blending them (a bitmap one pixel larger would scale by 11/10).
TEST(SVGPicture, RendersAtExactlyTheAskedSize) {
  TSVGImageFile picture;
  picture.LoadFromText(
      uR"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="5" height="10" fill="#ff0000"/>)"
      uR"(<rect x="5" width="5" height="10" fill="#0000ff"/></svg>)");
  const TSVGImagePixels image = picture.Render(10, 10);
  ASSERT_EQ(image.Width, 10);
  ASSERT_EQ(image.Height, 10);
  for (int y : {0, 9}) {
    EXPECT_EQ(Pixel(image, 0, y), 0xFFFF0000u) << y;
    EXPECT_EQ(Pixel(image, 4, y), 0xFFFF0000u) << y;
    EXPECT_EQ(Pixel(image, 5, y), 0xFF0000FFu) << y;
    EXPECT_EQ(Pixel(image, 9, y), 0xFF0000FFu) << y;
  }
}
