/*
 * Unit tests for the HTML model's helper routines: counting and copying selected text, parsing
 * image-map areas and hit-testing them, searching wide strings, converting case and code pages,
 * allocating buffers, and drawing through a QPainter onto a QImage. Each test builds its input
 * directly, calls the routine and checks the result. Canvas tests read pixels back through
 * PixelColor, which packs them as 0x00BBGGRR so they compare directly with TColor values. The Area
 * helper turns shape, coords and href strings into the attribute list that TMapItem::AddArea
 * takes.
 */
#include "html/model/htmlsubs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "html/model/borders.h"
#include "html/model/colorreduce.h"
#include "html/model/tests/guiapp.h"

namespace {


// ---- Selected text ----------------------------------------------------------------------------

TEST(SelText, ObjectCodesAreNeitherCountedNorCopied) {
  // The characters 0x0004, 0x0002 and 0x0008 act as object codes; the expectations below show they
  // are skipped, so this run adds only a, b and c.
  const UString run = u"a\x0004" u"b\x0002\x0008" u"c";
  SelTextCount count;
  count.AddText(run.data(), static_cast<int>(run.size()));
  count.AddTextCR(u"x", 1);
  // AddTextCR appends a CR LF pair after its text: 3 letters + x + 2 = 6, and the counter's
  // Terminate reports that count with no terminator.
  EXPECT_EQ(count.Terminate(), 6);  // a b c x CR LF

  char16_t buffer[16];
  SelTextBuf buf(buffer, 16);
  buf.AddText(run.data(), static_cast<int>(run.size()));
  buf.AddTextCR(u"x", 1);
  // The buffer's Terminate gives 7, one more than the counter's 6, so it also counts the
  // terminating zero it writes.
  EXPECT_EQ(buf.Terminate(), 7);
  EXPECT_EQ(UString(buffer), u"abcx\r\n");
}

TEST(SelText, BufferKeepsRoomForTheTerminatingZero) {
  char16_t buffer[5] = {u'#', u'#', u'#', u'#', u'#'};
  // Ten characters go into five slots. Only four are stored and the fifth holds the zero, so
  // Terminate reports 5 and the text reads 0123.
  SelTextBuf buf(buffer, 5);
  buf.AddText(u"0123456789", 10);
  EXPECT_EQ(buf.Terminate(), 5);
  EXPECT_EQ(UString(buffer), u"0123");
}

TEST(SelText, ClipBufferPutsTheTextOnTheClipboard) {
  const UString run = u"Hallo \x0004Welt";
  SelTextCount count;
  count.AddText(run.data(), static_cast<int>(run.size()));
  // The counter's result plus one sizes the clipboard buffer so the terminator fits. Hallo Welt is
  // 10 characters, and Terminate then gives 11.
  ClipBuffer clip(count.Terminate() + 1);
  clip.AddText(run.data(), static_cast<int>(run.size()));
  EXPECT_EQ(clip.Terminate(), 11);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("Hallo Welt"));
}

// ---- Image maps ---------------------------------------------------------------------------------

std::unique_ptr<TAttributeList> Area(const UString& Shape, const UString& Coords, const UString& Href,
                                     const UString& Target = u"", const UString& Title = u"") {
  // An empty Shape leaves the shape attribute out, and the Href value nohref becomes a NoHref
  // attribute instead of an href.
  auto list = std::make_unique<TAttributeList>();
  if (!Shape.empty()) list->Add(new TAttribute(ShapeSy, 0, u"shape", Shape, 1252));
  list->Add(new TAttribute(CoordsSy, 0, u"coords", Coords, 1252));
  if (Href == u"nohref")
    list->Add(new TAttribute(NoHrefSy, 0, u"nohref", u"", 1252));
  else
    list->Add(new TAttribute(HrefSy, 0, u"href", Href, 1252));
  if (!Target.empty()) list->Add(new TAttribute(TargetSy, 0, u"target", Target, 1252));
  if (!Title.empty()) list->Add(new TAttribute(TitleSy, 0, u"title", Title, 1252));
  return list;
}

TEST(ImageMap, CoordsAreSplitAtCommasAndBlanks) {
  const struct {
    UString text;
    std::vector<int> numbers;
  } cases[] = {
      {u"10,20 30, 40", {10, 20, 30, 40}},
      {u"  10 ,20 , 30 40  ", {10, 20, 30, 40}},
      {u"1,,2 ,, 3", {1, 2, 3}},
      {u"5,x,7", {5, 0, 7}},
      {u",5,6", {}},
      {u"", {}},
  };
  // Commas and blanks in any mix separate numbers, and runs of separators count as one. A
  // non-numeric field gives 0, while a leading comma or empty text gives no numbers at all.
  for (const auto& c : cases) EXPECT_EQ(ParseAreaCoords(c.text), c.numbers) << UStringToUtf8(c.text);

  UString many;
  for (int i = 0; i < 400; ++i) many += u"1,";
  // 400 fields go in but only 301 numbers come out, so the parser stops at 301.
  EXPECT_EQ(ParseAreaCoords(many).size(), 301u);
}

TEST(ImageMap, ShapesCoverTheirPixels) {
  TMapItem map;
  map.AddArea(*Area(u"rect", u"0,0,9,9", u"rect.htm", u"_top", u"Rechteck"));
  // Shape names match regardless of letter case, and polygon is taken as a polygon.
  map.AddArea(*Area(u"CIRCLE", u"50,50,10", u"circle.htm"));
  map.AddArea(*Area(u"polygon", u"100,0 120,0 100,20", u"poly.htm"));
  ASSERT_EQ(map.Areas->Count(), 3);

  const struct {
    int x, y;
    const char16_t* url;  // nullptr: no hit
  } cases[] = {
      {0, 0, u"rect.htm"},    {9, 9, u"rect.htm"},   {10, 5, nullptr},       {60, 50, u"circle.htm"},
      {61, 50, nullptr},      {50, 40, u"circle.htm"}, {101, 1, u"poly.htm"}, {119, 19, nullptr},
  };
  for (const auto& c : cases) {
    std::unique_ptr<TUrlTarget> target;
    UString title;
    // GetURL returns whether an area with an href was hit, and fills target and title from that
    // area.
    const bool hit = map.GetURL(c.x, c.y, target, title);
    EXPECT_EQ(hit, c.url != nullptr) << c.x << "," << c.y;
    if (hit && c.url) {
      EXPECT_EQ(target->URL, c.url);
    }
  }
  std::unique_ptr<TUrlTarget> target;
  UString title;
  ASSERT_TRUE(map.GetURL(3, 3, target, title));
  EXPECT_EQ(target->Target, u"_top");
  EXPECT_EQ(title, u"Rechteck");
}

// Coordinates at the ends of the int range must not overflow the distance or edge arithmetic.
TEST(ImageMap, HugeCoordinatesAreSafe) {
  TMapItem map;
  map.AddArea(*Area(u"circle", u"-2147483648,0,2147483647", u"c"));
  map.AddArea(*Area(u"rect", u"2147483647,2147483647,-2147483648,-2147483648", u"r"));
  map.AddArea(*Area(u"poly", u"-2147483648,-2147483648,2147483647,-2147483648,0,2147483647", u"p"));
  ASSERT_EQ(map.Areas->Count(), 3);
  std::unique_ptr<TUrlTarget> target;
  UString title;
  // Point -2147483647,5 is about 5 from the circle's centre at INT_MIN,0, well inside radius
  // INT_MAX.
  ASSERT_TRUE(map.GetURL(-2147483647, 5, target, title));
  EXPECT_EQ(target->URL, u"c");
  // Point 0,5 is 2147483648 from the circle's centre, one more than the radius, so the reversed
  // rectangle answers; its corners cover the point even though they are given high first.
  ASSERT_TRUE(map.GetURL(0, 5, target, title));
  EXPECT_EQ(target->URL, u"r");
}

TEST(ImageMap, NoHrefAreaHidesLaterAreas) {
  TMapItem map;
  map.AddArea(*Area(u"rect", u"0,0,9,9", u"nohref"));
  map.AddArea(*Area(u"rect", u"0,0,20,20", u"big.htm"));
  std::unique_ptr<TUrlTarget> target;
  UString title;
  // A nohref area containing the point stops the search and reports no hit with a null target,
  // even though a later area also covers the point.
  EXPECT_FALSE(map.GetURL(5, 5, target, title));
  EXPECT_EQ(target, nullptr);
  EXPECT_TRUE(map.GetURL(15, 15, target, title));
}

TEST(ImageMap, TooFewCoordinatesOrAFullMapAddNothing) {
  TMapItem map;
  map.AddArea(*Area(u"poly", u"1,2,3,4,5", u"a"));
  map.AddArea(*Area(u"circle", u"1,2", u"a"));
  map.AddArea(*Area(u"", u"1,2,3", u"a"));
  // A poly with five numbers, a circle with two, and an area without a shape attribute are all
  // rejected.
  EXPECT_EQ(map.Areas->Count(), 0);
  for (int i = 0; i < 1001; ++i) map.AddArea(*Area(u"rect", u"0,0,1,1", i == 1000 ? u"last" : u"a"));
  EXPECT_EQ(map.Areas->Count(), 1000);
  EXPECT_EQ(map.AreaTargets->Count(), 1000);
  // The map holds at most 1000 areas. The 1001st, with href last, is added neither to Areas nor to
  // AreaTargets, which stay the same length; Areas is searched by href.
  EXPECT_EQ(map.Areas->IndexOf(u"last"), -1);
}

// ---- Text ---------------------------------------------------------------------------------------

TEST(WideText, ZeroTerminatedSearches) {
  const char16_t* text = u"abcabc";
  EXPECT_EQ(WideStrPos(text, u"abcabc"), text);
  EXPECT_EQ(WideStrPos(text, u"cab"), text + 2);
  EXPECT_EQ(WideStrPos(text, u"abcabcd"), nullptr);
  // An empty pattern or a null text gives nullptr rather than a match.
  EXPECT_EQ(WideStrPos(text, u""), nullptr);
  EXPECT_EQ(WideStrPos(nullptr, u"a"), nullptr);
  EXPECT_EQ(WideStrScan(text, u'c'), text + 2);
  // Scanning for the zero character returns the address of the terminator, as strchr does.
  EXPECT_EQ(WideStrScan(text, u'\0'), text + 6);
  EXPECT_EQ(WideStrScan(text, u'x'), nullptr);
  // WideStrRScan returns the last occurrence, here the second a at offset 3.
  EXPECT_EQ(WideStrRScan(text, u'a'), text + 3);
  EXPECT_EQ(WideStrRScan(text, u'x'), nullptr);
}

TEST(WideText, PositionsAndCase) {
  // WidePos returns a 1-based position, or 0 when the pattern is absent.
  EXPECT_EQ(WidePos(u"bc", u"abcbc"), 2);
  EXPECT_EQ(WidePos(u"x", u"abc"), 0);
  EXPECT_EQ(PosFromIndex(u"bc", u"abcbc", 0), 2);
  // PosFromIndex still returns 1-based positions: from index 3 it finds the second bc at 4, and
  // from index 5 nothing is left.
  EXPECT_EQ(PosFromIndex(u"bc", u"abcbc", 3), 4);
  EXPECT_EQ(PosFromIndex(u"bc", u"abcbc", 5), 0);
  EXPECT_TRUE(WideStrEqual(u"Ab", u"Ab"));
  EXPECT_FALSE(WideStrEqual(u"Ab", u"ab"));
  // One character for one, so that positions in a lower-cased copy stay valid.
  EXPECT_EQ(HtUpperCase(U8("straße äöü ωσ")), U8("STRAßE ÄÖÜ ΩΣ"));
  EXPECT_EQ(HtLowerCase(U8("İSTANBUL ÄÖÜ ΩΣ")), U8("istanbul äöü ωσ"));
  // WideTrim strips blanks and control characters such as 0x0001 from both ends but keeps inner
  // blanks.
  EXPECT_EQ(WideTrim(u"\t\r\n x y \x0001"), u"x y");
}

TEST(WideText, ExpandDosFileName) {
  // Outer blanks are trimmed, a leading slash is joined to the root, slashes become backslashes
  // and %20 becomes a blank.
  EXPECT_EQ(ExpandDosFileName(u" /pics/a%20b.gif ", u"C:\\root"), u"C:\\root\\pics\\a b.gif");
  // UNC names pass unchanged, and so do root-relative names with an empty root and names that are
  // plain relative.
  EXPECT_EQ(ExpandDosFileName(u"\\\\server\\x.htm", u"C:\\root"), u"\\\\server\\x.htm");
  EXPECT_EQ(ExpandDosFileName(u"\\x.htm", u""), u"\\x.htm");
  EXPECT_EQ(ExpandDosFileName(u"x.htm", u"C:\\root"), u"x.htm");
}

TEST(WideText, CodePages) {
  EXPECT_EQ(WideStringToCodePage(65001, U8("Grüße")), "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(WideStringToCodePage(1252, U8("Grüße €")), "Gr\xFC\xDF" "e \x80");
  EXPECT_EQ(WideStringToCodePage(1252, U8("a\u0416b")), "a?b");
  EXPECT_EQ(WideStringToCodePage(1251, U8("Жук")), "\xC6\xF3\xEA");
  EXPECT_EQ(WideStringToCodePage(1251, U8("Жü")), "\xC6?");
  // A character outside the BMP, stored as a surrogate pair, becomes one question mark, not two.
  EXPECT_EQ(WideStringToCodePage(1251, U8("a\U0001F600b")), "a?b");
  EXPECT_EQ(WideStringToCodePage(1252, U8("a\U0001F600b")), "a?b");
  EXPECT_EQ(WideStringToCodePage(932, U8("日")), "\x93\xFA");
  EXPECT_EQ(WideStringToCodePage(99999, U8("Grüße")), "Gr\xFC\xDF" "e");  // unknown: system code page
  EXPECT_EQ(WideStringToCodePage(1252, u""), "");

  const struct {
    int codePage;
    const char* bytes;
    int length;
  } cases[] = {
      {65001, "\xC3\xBC", 2}, {65001, "\xE2\x82\xAC", 3}, {65001, "\xF0\x9F\x98\x80", 4}, {65001, "\x80", 1},
      {65001, "a", 1},        {65001, "", 0},             {932, "\x93\xFA", 2},          {932, "\x93", 1},
      {932, "a", 1},          {1252, "\xFC", 1},          {1252, "", 0},
  };
  // CharByteLength measures the character at the start of the bytes. For UTF-8 the lead byte
  // decides, and a stray 0x80 counts 1. For 932 a lead byte counts 2 only when a trail byte
  // follows. Single-byte pages give 1, and empty text gives 0.
  for (const auto& c : cases) EXPECT_EQ(CharByteLength(c.codePage, c.bytes), c.length) << c.codePage << " " << c.bytes;
}

TEST(Buffers, AllocRecGivesUsableMemoryOfBothSizes) {
  for (int size : {16, 65280}) {
    auto rec = AllocRecCreate(size);
    ASSERT_NE(rec->Ptr, nullptr);
    EXPECT_EQ(rec->ASize, size);
    // The last byte of each block must be writable.
    static_cast<Byte*>(rec->Ptr)[size - 1] = 7;
    AllocRecFree(rec);
    // AllocRecFree takes the pointer by reference and sets it to null.
    EXPECT_EQ(rec, nullptr);
  }
}

// ---- Canvas -------------------------------------------------------------------------------------

QImage WhiteImage(int W, int H, QImage::Format Format = QImage::Format_RGB32) {
  QImage image(W, H, Format);
  image.fill(Qt::white);
  return image;
}

TColor PixelColor(const QImage& Image, int X, int Y) {
  const QRgb c = Image.pixel(X, Y);
  return static_cast<TColor>(qRed(c)) | (static_cast<TColor>(qGreen(c)) << 8) | (static_cast<TColor>(qBlue(c)) << 16);
}

TEST(Canvas, FitTextAgreesWithTextWidthOf) {
  QImage image = WhiteImage(10, 10);
  QPainter painter(&image);
  QFont font("DejaVu Sans");
  font.setPixelSize(14);
  painter.setFont(font);
  const UString text = u"The quick brown fox";
  const int n = static_cast<int>(text.size());
  const int full = TextWidthOf(painter, text.data(), n);
  ASSERT_GT(full, 50);

  int width = -1;
  // FitText returns how many characters fit in the given width and reports their width through the
  // last argument.
  EXPECT_EQ(FitText(painter, text.data(), n, full, width), n);
  EXPECT_EQ(width, full);
  EXPECT_EQ(FitText(painter, text.data(), n, 0, width), 0);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(FitText(painter, text.data(), 0, 100, width), 0);

  const int seven = TextWidthOf(painter, text.data(), 7);
  for (bool win9x : {false, true}) {
    // PlatformIsWin9x is a global switch that selects the other fitting path, so it is reset after
    // the loop to keep later tests on the default path.
    PlatformIsWin9x = win9x;
    EXPECT_EQ(FitText(painter, text.data(), n, seven, width), 7) << win9x;
    EXPECT_EQ(width, seven);
    const int count = FitText(painter, text.data(), n, seven - 1, width);
    EXPECT_LT(count, 7);
    // One pixel less than seven characters' width must give fewer characters and a width that
    // still fits.
    EXPECT_LE(width, seven - 1);
  }
  PlatformIsWin9x = false;

  // Justification (word spacing on the canvas font) widens every blank.
  QFont spaced = font;
  spaced.setWordSpacing(10);
  painter.setFont(spaced);
  // Word spacing of 10 on each of the text's three blanks adds 30.
  EXPECT_EQ(TextWidthOf(painter, text.data(), n), full + 30);
}

TEST(Canvas, ScaleAndDeviceRects) {
  // Halves go to the even neighbour: 1.5 -> 2, 2.5 -> 2, 7.5 -> 8.
  EXPECT_EQ(ScaleRect(QRect(3, 5, 2, 10), 0.5, 1.5), QRect(2, 8, 0, 14));  // edges 1.5, 7.5, 2.5, 22.5

  QImage image = WhiteImage(200, 200);
  QPainter painter(&image);
  painter.setWindow(10, 20, 100, 100);
  // The 100x100 window maps to a 200x50 viewport, so logical x doubles and logical y halves after
  // the origin 10,20 is subtracted.
  painter.setViewport(0, 0, 200, 50);
  QRect r;
  CanvasToDeviceRect(painter, QRect(10, 20, 30, 40), false, r);
  EXPECT_EQ(r, QRect(0, 0, 30, 40));
  CanvasToDeviceRect(painter, QRect(20, 30, 30, 40), true, r);
  // With the flag set, 20,30,30,40 maps to x (20−10)·2 = 20, width 60, y (30−20)·0.5 = 5, height
  // 20; without it, the rectangle came back unchanged.
  EXPECT_EQ(r, QRect(20, 5, 60, 20));
}

TEST(Canvas, ClipToRectIntersectsAndRestores) {
  QImage image = WhiteImage(100, 100);
  {
    QPainter painter(&image);
    painter.setWindow(10, 0, 100, 100);  // logical x 10 is device x 0
    std::unique_ptr<QRegion> oldRgn, newRgn;
    // With no clip in force, oldRgn stays null, and the new region is in device units (logical x
    // 20 → device 10).
    ClipToRect(painter, QRect(20, 10, 50, 50), false, oldRgn, newRgn);
    EXPECT_EQ(oldRgn, nullptr);
    EXPECT_EQ(*newRgn, QRegion(10, 10, 50, 50));

    std::unique_ptr<QRegion> outerRgn, innerRgn;
    ClipToRect(painter, QRect(50, 30, 100, 100), false, outerRgn, innerRgn);
    ASSERT_NE(outerRgn, nullptr);
    EXPECT_EQ(*outerRgn, QRegion(10, 10, 50, 50));
    // The second call hands back the first clip as its old region. The new region is the
    // intersection: device x 40..59 and y 30..59 inside 10..59.
    EXPECT_EQ(*innerRgn, QRegion(40, 30, 20, 30));
    painter.fillRect(QRect(0, 0, 300, 300), Qt::black);
    SelectClipRgn(painter, outerRgn.get());
    painter.fillRect(QRect(0, 0, 300, 300), Qt::red);
    // Selecting the null old region removes clipping altogether.
    SelectClipRgn(painter, oldRgn.get());
    EXPECT_FALSE(painter.hasClipping());
  }
  EXPECT_EQ(PixelColor(image, 45, 35), 0x0000FFu);   // inner clip, painted black then red
  EXPECT_EQ(PixelColor(image, 15, 15), 0x0000FFu);   // outer clip only
  EXPECT_EQ(PixelColor(image, 5, 5), 0xFFFFFFu);     // outside both
  EXPECT_EQ(PixelColor(image, 60, 60), 0xFFFFFFu);
}

TEST(Canvas, FormControlFrameShadesAndRestoresTools) {
  const TColor silver = 0xC0C0C0, shadow = ColorToRGB(0xFF000010), face = ColorToRGB(0xFF00000F);
  for (bool raised : {true, false}) {
    QImage image = WhiteImage(20, 20);
    QPainter painter(&image);
    painter.setPen(Qt::green);
    painter.setBrush(Qt::blue);
    // raised chooses which edges are light: top and left silver when raised, shadow when sunken,
    // with the opposite for right and bottom. The inside takes the given colour, and pen and brush
    // come back unchanged.
    FormControlFrame(painter, 0, 0, 11, 11, raised, false, false, 0x0000FF);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::green));
    EXPECT_EQ(painter.brush().color(), QColor(Qt::blue));
    painter.end();
    EXPECT_EQ(PixelColor(image, 1, 5), raised ? silver : shadow);
    EXPECT_EQ(PixelColor(image, 5, 1), raised ? silver : shadow);
    EXPECT_EQ(PixelColor(image, 9, 5), raised ? shadow : silver);
    EXPECT_EQ(PixelColor(image, 5, 9), raised ? shadow : silver);
    EXPECT_EQ(PixelColor(image, 5, 5), 0x0000FFu);
    // An 11-pixel frame at 0 paints columns and rows 0..9 only.
    EXPECT_EQ(PixelColor(image, 10, 10), 0xFFFFFFu);  // right and bottom edge stay free
  }
  {
    QImage image = WhiteImage(20, 20);
    QPainter painter(&image);
    FormControlFrame(painter, 0, 0, 11, 11, true, true, true, 0x0000FF);  // not a monochrome device
    painter.end();
    // With both flags set on a colour image, the inside takes the face colour instead of the blue
    // passed in.
    EXPECT_EQ(PixelColor(image, 5, 5), face);
  }
  {
    QImage image = WhiteImage(20, 20, QImage::Format_Mono);
    QPainter painter(&image);
    FormControlFrame(painter, 0, 0, 11, 11, true, true, true, 0xFFFFFF);
    painter.end();
    EXPECT_EQ(PixelColor(image, 0, 5), 0u);
    EXPECT_EQ(PixelColor(image, 9, 5), 0u);
    EXPECT_EQ(PixelColor(image, 1, 5), 0xFFFFFFu);
    // On a mono image the outer line at 0 and at 9 is black, and the inner edge and the inside are
    // white.
    EXPECT_EQ(PixelColor(image, 5, 5), 0xFFFFFFu);
  }
}

TEST(Canvas, FillAndWrappedText) {
  QImage image = WhiteImage(100, 100);
  QPainter painter(&image);
  painter.setBrush(Qt::blue);
  FillRectColor(painter, 0, 0, 10, 10, 0x00FF00);
  // FillRectColor fills x and y 0..9 in the given colour and restores the caller's brush.
  EXPECT_EQ(painter.brush().color(), QColor(Qt::blue));
  QFont font("DejaVu Sans");
  font.setPixelSize(10);
  painter.setFont(font);
  painter.setPen(Qt::black);
  DrawWrappedText(painter, 20, 20, 60, 100, u"wrapped words wrapped words wrapped words");
  painter.end();
  EXPECT_EQ(PixelColor(image, 5, 5), 0x00FF00u);
  EXPECT_EQ(PixelColor(image, 10, 10), 0xFFFFFFu);
  // The text stays inside the rectangle's width and takes several lines.
  int lowest = -1;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (PixelColor(image, x, y) != 0xFFFFFFu && !(x < 10 && y < 10)) {
        EXPECT_GE(x, 20);
        EXPECT_LT(x, 60);
        lowest = std::max(lowest, y);
      }
  // Text in 10-pixel type reaching below y 40 from a top of 20 means it wrapped onto several
  // lines.
  EXPECT_GT(lowest, 40);
}

}  // namespace
