/*
 * Tests TSVGHelperImageList, which renders SVG icons into image lists of several pixel sizes and
 * hands out QIcons, together with the colour helpers SystemfarbeARGB and GedimmteFarbe. Every
 * SVGAdd puts two images in the list, the second of them dimmed; black and white are recoloured to
 * follow the palette, and SVGAddOhneEinfaerben keeps an icon's own colours. The tests change the
 * application palette, so the fixture saves it before each test and restores it afterwards.
 */
#include "transfer/svghelper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include "svg/document/vqsvgimagelist.h"
#include "transfer/svgicons.h"

namespace {

class SVGHelperTest : public ::testing::Test {
 protected:
  // QApplication keeps a reference to argc and argv, so they are static and outlive it; the app is
  // made only when none exists yet.
  static void SetUpTestSuite() {
    if (!QApplication::instance()) {
      static int argc = 1;
      static char name[] = "svghelper_test";
      static char* argv[] = {name, nullptr};
      static QApplication app(argc, argv);
    }
  }
  void SetUp() override { saved = QApplication::palette(); }
  void TearDown() override { QApplication::setPalette(saved); }
  // The colour in the middle of the image of that index at 32 px.
  static TVQGPColor Centre(TSVGHelperImageList& list, int index, int x = 16, int y = 16) {
    // Pixels are stored row by row, so the pixel (x, y) sits at y times the width plus x; for 32
    // px wide, (16, 4) is at index 144.
    const TSVGImagePixels& image = list.ImageListGet(32, 32)->Image(index);
    return image.Pixels[static_cast<std::size_t>(y * image.Width + x)];
  }
  QPalette saved;
};

TEST_F(SVGHelperTest, IconsAreAddedInPairsAndListsAreSharedPerSize) {
  TSVGHelperImageList list;
  // SVGAdd returns the index of the first image of its pair, so the second icon starts at 2 and
  // two icons give a count of 4.
  EXPECT_EQ(list.SVGAdd(svgicons::ButtonIcons()[0]), 0);
  EXPECT_EQ(list.SVGAdd(svgicons::ButtonIcons()[1]), 2);
  EXPECT_EQ(list.Count(), 4);
  TVQSVGImageList* big = list.ImageListGet(300, 300);
  // A request for 300 px yields a list of 256 px, and asking twice for one size returns the same
  // list.
  EXPECT_EQ(big->GetWidth(), 256);
  EXPECT_EQ(big->GetHeight(), 256);
  EXPECT_EQ(list.ImageListGet(24, 24), list.ImageListGet(24, 24));
  EXPECT_EQ(list.ImageListGet(24, 24)->Count(), 4);
  EXPECT_EQ(list.ImageListGet(24, 24)->Image(0).Width, 24);
  // One icon per image and size, shared by every row of a long list; a new image drops them.
  const QIcon a = list.Icon(2, 16);
  EXPECT_EQ(list.Icon(2, 16).cacheKey(), a.cacheKey());
  EXPECT_NE(list.Icon(0, 16).cacheKey(), a.cacheKey());
  EXPECT_NE(list.Icon(2, 24).cacheKey(), a.cacheKey());
  // Each of these icons holds one image for the disabled state.
  EXPECT_EQ(list.Icon(2, 16).availableSizes(QIcon::Disabled).size(), 1);
  // A third icon brings the count to 6: index 4 is its first image, while index 6 lies past the
  // end and gives a null icon.
  list.SVGAdd(svgicons::ButtonIcons()[2]);
  EXPECT_NE(list.Icon(2, 16).cacheKey(), a.cacheKey());
  EXPECT_TRUE(list.Icon(4, 16).availableSizes(QIcon::Disabled).size() == 1);
  EXPECT_TRUE(list.Icon(6, 16).isNull());
}

TEST_F(SVGHelperTest, BlackAndWhiteFollowTheWindowStyleAndDiscsKeepTheirColour) {
  const RawBytes icon =
      "<svg xmlns='http://www.w3.org/2000/svg' width='512' height='512' viewBox='0 0 512 512'>"
      "<path d='M0 0 L512 0 L512 256 L0 256 Z'/><path fill='#ffffff' d='M0 256 L512 256 L512 512 L0 512 Z'/></svg>";
  QPalette dark;
  dark.setColor(QPalette::Text, Qt::white);
  dark.setColor(QPalette::Base, Qt::black);
  QApplication::setPalette(dark);
  // The palette above has made the value that the test passes map to white; the checks below rely
  // on that.
  ASSERT_EQ(SystemfarbeARGB(0xFF000008), 0xFFFFFFFFu);
  TSVGHelperImageList list;
  list.SVGAdd(icon);
  list.SVGAddOhneEinfaerben(svgicons::StateIcons()[1]);
  // The upper half of the test icon is black by default and the lower half white; at 32 px, y = 4
  // lies in the upper half and y = 28 in the lower.
  EXPECT_EQ(Centre(list, 0, 16, 4), 0xFFFFFFFFu) << "black turns into the white window text";
  EXPECT_EQ(Centre(list, 0, 16, 28), 0xFF000000u) << "white turns into the black window";
  EXPECT_EQ(Centre(list, 1, 16, 4), 0xFFFFFFFFu) << "the dimmed window text: 0.32 x 255 + 175 is capped";
  EXPECT_EQ(Centre(list, 1, 16, 28), 0xFFAFAFAFu) << "the dimmed black is grey 175";
  // Index 2 is the first image of the state icon added without recolouring, so its centre keeps
  // its own colour.
  EXPECT_EQ(Centre(list, 2), 0xFF22B14Cu);
}

TEST_F(SVGHelperTest, ColourHelpers) {
  // The expected values show the three low bytes reversed and the result made opaque: 0x00FF8000
  // becomes 0xFF0080FF.
  EXPECT_EQ(SystemfarbeARGB(0x00FF8000), 0xFF0080FFu);
  EXPECT_EQ(SystemfarbeARGB(0x03000000), 0xFF000000u);
  EXPECT_EQ(GedimmteFarbe(0xFF000000), 0xFFAFAFAFu);
  EXPECT_EQ(GedimmteFarbe(0x80FFFFFF), 0x80FFFFFFu);
}

TEST_F(SVGHelperTest, EveryIconOfTheProgramDraws) {
  TSVGHelperImageList list;
  for (const char* const* p = svgicons::ButtonIcons(); *p; ++p) list.SVGAdd(*p);
  for (const char* const* p = svgicons::StateIcons(); *p; ++p) list.SVGAddOhneEinfaerben(*p);
  // Each icon adds two images: 18 button icons and 4 state icons give 44. The loop steps by 2,
  // checking only the first image of each pair.
  EXPECT_EQ(list.Count(), 2 * (18 + 4));
  for (int i = 0; i < list.Count(); i += 2) {
    const TSVGImagePixels& image = list.ImageListGet(16, 16)->Image(i);
    int painted = 0;
    // Counts pixels more than half opaque; more than 16 of the 256 at 16 px means the icon really
    // drew something.
    for (std::uint32_t p : image.Pixels) painted += (p >> 24) > 0x80;
    EXPECT_GT(painted, 16) << "icon " << i;
  }
  for (const char* picture : {svgicons::sWarnung, svgicons::sLogo}) {
    TSVGHelperImage image(picture);
    EXPECT_FALSE(image.Image(80, 40).isNull());
    EXPECT_GT(image.Width(), 0);
  }
}

}  // namespace
