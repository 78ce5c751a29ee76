// The document component, the image control and the threaded image control, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/exceptions.h"
#include "svg/document/controls/vqsvgcontrolexport.h"
#include "svg/document/controls/vqsvgdocumentcomponent.h"
#include "svg/document/controls/vqsvgimage.h"
#include "svg/document/controls/vqsvgscreen.h"
#include "svg/document/controls/vqsvgthreadimage.h"
#include "svg/document/vqsvgviewbox.h"
#include "svg/document/vqsvgxmlutils.h"

namespace {

// Creates the single QApplication the widgets need, once per process; every later SetUp finds it
// through instance() and returns at once.
void EnsureApp() {
  if (QApplication::instance()) return;
  // argc and argv are static because QApplication keeps references to them for its whole life, and
  // locals would be gone when this function returns.
  static int argc = 1;
  static char name[] = "vqsvgcontrols_test";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

// A red square on the left half and a blue one on the right, 200 x 100.
const char16_t* kTwoSquares =
    uR"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 100">
      <rect id="left" width="100" height="100" fill="#ff0000"/>
      <rect id="right" x="100" width="100" height="100" fill="#0000ff"/></svg>)x";

// Replaces the whole list in one call; the tests use this to hand a component or control its SVG
// source.
void SetLines(TStringList* lines, const UString& text) { lines->SetText(text); }

class SVGControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApp(); }
};

}  // namespace

// The same picture is checked buffered and unbuffered, so both drawing paths must give the same
// pixels. The fit scale is min(80 / 200, 80 / 100) = 0.4, giving 80 x 40 with (80 - 40) / 2 = 20
// rows free above and below; rows 5 and 75 stay transparent.
TEST_F(SVGControlsTest, ImagePaintsItsDocumentFittedIntoItsSize) {
  TVQSVGDocument component;
  SetLines(component.Lines(), kTwoSquares);
  TVQSVGImage image;
  image.resize(80, 80);
  image.SetSVGDocument(&component);
  for (bool buffered : {true, false}) {
    image.SetBuffered(buffered);
    image.grab();
    const QImage& shown = image.LastPaint();
    ASSERT_EQ(shown.width(), 80);
    // 200 x 100 fitted into 80 x 80: 80 x 40, centred (rows 20 .. 59)
    EXPECT_EQ(shown.pixel(20, 40), qRgba(255, 0, 0, 255)) << buffered;
    EXPECT_EQ(shown.pixel(60, 40), qRgba(0, 0, 255, 255)) << buffered;
    EXPECT_EQ(qAlpha(shown.pixel(40, 5)), 0) << buffered;
    EXPECT_EQ(qAlpha(shown.pixel(40, 75)), 0) << buffered;
  }
  // The root id shows one element alone.
  image.SetBuffered(true);
  // With the whole document, (40, 40) would fall in the red left square, so blue there shows that
  // only the right element is drawn.
  image.SetSVGRootID(u"right");
  image.grab();
  EXPECT_EQ(image.LastPaint().pixel(40, 40), qRgba(0, 0, 255, 255));
  // An id that matches nothing leaves no root at all, and the control then paints nothing.
  image.SetSVGRootID(u"nothing");
  EXPECT_EQ(image.SVGRoot(), nullptr);
  image.grab();
  EXPECT_EQ(qAlpha(image.LastPaint().pixel(40, 40)), 0);
}

// The screen fills its area with its own colour, so (40, 5), above the fitted rows 20 to 59, shows
// green while the picture pixels stay as drawn.
TEST_F(SVGControlsTest, ScreenPaintsThePictureOnItsOpaqueColour) {
  TVQSVGDocument component;
  SetLines(component.Lines(), kTwoSquares);
  TVQSVGScreen screen;
  screen.resize(80, 80);
  screen.SetColor(0x0000FF00);  // drawn opaque
  screen.SetSVGDocument(&component);
  for (bool buffered : {true, false}) {
    screen.SetBuffered(buffered);
    screen.grab();
    EXPECT_EQ(screen.LastPaint().pixel(40, 5), qRgba(0, 255, 0, 255)) << buffered;
    EXPECT_EQ(screen.LastPaint().pixel(20, 40), qRgba(255, 0, 0, 255)) << buffered;
  }
  // With no root element the whole control shows only the colour, even where the red square was.
  screen.SetSVGRootID(u"nothing");
  screen.grab();
  EXPECT_EQ(screen.LastPaint().pixel(20, 40), qRgba(0, 255, 0, 255));
}

// Buffering starts on; an opacity below 1 or tile wrap mode switch it back on even after
// SetBuffered(false). Quality is kept in 1 to 8, the original scale in 0.01 to 100, and opacity at
// most 1 (7 reads back as 1).
TEST_F(SVGControlsTest, ImageSettingsAreBoundedAndChooseTheBuffer) {
  TVQSVGImage image;
  EXPECT_TRUE(image.IsBuffered());
  image.SetBuffered(false);
  EXPECT_FALSE(image.IsBuffered());
  image.SetOpacity(0.5f);
  EXPECT_TRUE(image.IsBuffered());
  image.SetOpacity(1);
  image.SetWrapMode(iwTile);
  EXPECT_TRUE(image.IsBuffered());
  const std::pair<int, int> qualities[] = {{0, 1}, {9, 8}, {3, 3}};
  for (const auto& [in, out] : qualities) {
    image.SetQuality(in);
    EXPECT_EQ(image.GetQuality(), out);
  }
  const std::pair<float, float> scales[] = {{0, 0.01f}, {150, 100}, {2, 2}};
  for (const auto& [in, out] : scales) {
    image.SetScaleOriginal(in);
    EXPECT_EQ(image.GetScaleOriginal(), out);
  }
  image.SetOpacity(7);
  EXPECT_EQ(image.GetOpacity(), 1);
}

// Quality 3 renders at three times the control size: 100 x 50 gives a 300 x 150 target, which the
// 2 : 1 document fills exactly.
TEST_F(SVGControlsTest, ImageRendersAgainOnlyWhenEnlarged) {
  TVQSVGDocument component;
  SetLines(component.Lines(), kTwoSquares);
  TVQSVGImage image;
  image.resize(100, 50);
  image.SetQuality(3);
  image.SetSVGDocument(&component);
  ASSERT_NE(image.Bitmap(), nullptr);
  EXPECT_EQ(image.Bitmap()->GetWidth(), 300u);  // 300 x 150 target, fitted: 300 x 150
  EXPECT_EQ(image.Bitmap()->GetHeight(), 150u);
  image.show();  // a hidden control gets its resize events only when shown
  // Shrinking keeps the 300 x 150 bitmap, which still covers 60 x 30; growing to 200 x 100 asks
  // for more than it holds, so a new render is due.
  image.resize(60, 30);
  EXPECT_FALSE(image.NeedsBitmapUpdate());
  image.resize(200, 100);
  EXPECT_TRUE(image.NeedsBitmapUpdate());
}

// At 200 x 100 the control matches the viewBox one to one, so (150, 50) lies in the right square.
TEST_F(SVGControlsTest, ClicksFindTheElementUnderTheMouseAlsoInLaterTiles) {
  TVQSVGDocument component;
  SetLines(component.Lines(), kTwoSquares);
  TVQSVGImage image;
  image.resize(200, 100);
  image.SetSVGDocument(&component);
  UString clicked = u"-";
  image.OnClickElement = [&](TObject*, TSVGElement* e) { clicked = e ? e->GetID() : UString(); };
  image.ClickAt({150, 50});
  EXPECT_EQ(clicked, u"right");
  // With tiles of 100 x 50, the point (230, 70) is (230 mod 100, 70 mod 50) = (30, 20) in its
  // tile, which at scale 0.5 is document point (60, 40) in the left square.
  image.SetWrapMode(iwTile);
  image.SetScaleOriginal(0.5f);  // tiles of 100 x 50
  image.ClickAt({230, 70});      // third tile: (30, 20) of the first
  EXPECT_EQ(clicked, u"left");
}

// One marker rect is drawn at the start of each path; a click on either copy must report the path
// that uses it, not the rect inside the marker. Strokes are none, so only the markers can be hit:
// (120, 70) lies in the copy at 110 to 130, 60 to 80, and (20, 20) in the one at 10 to 30.
TEST_F(SVGControlsTest, AClickOnASharedMarkerNamesItsShape) {
  TVQSVGDocument component;
  SetLines(component.Lines(),
           u"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 200 100'>"
           u"<marker id='m' markerWidth='20' markerHeight='20' markerUnits='userSpaceOnUse'>"
           u"<rect width='20' height='20' fill='red'/></marker>"
           u"<path id='first' d='M 10 10 L 90 10' stroke='none' marker-start='url(#m)'/>"
           u"<path id='second' d='M 110 60 L 190 60' stroke='none' marker-start='url(#m)'/></svg>");
  TVQSVGImage image;
  image.resize(200, 100);
  image.SetSVGDocument(&component);
  UString clicked = u"-";
  image.OnClickElement = [&](TObject*, TSVGElement* e) { clicked = e ? e->GetID() : UString(); };
  image.ClickAt({120, 70});
  EXPECT_EQ(clicked, u"second");
  image.ClickAt({20, 20});
  EXPECT_EQ(clicked, u"first");
}

// Lines and file name are alternative sources: loading the file empties Lines, and setting Lines
// afterwards clears the file name.
TEST_F(SVGControlsTest, DocumentComponentSwitchesSourcesAndReleasesItsViewers) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "vqsvgcontrols_test_squares.svg";
  {
    std::ofstream out(file, std::ios::binary);
    out << UStringToUtf8(kTwoSquares);
  }
  auto component = std::make_unique<TVQSVGDocument>();
  SetLines(component->Lines(), u"<svg xmlns='http://www.w3.org/2000/svg'><circle r='5'/></svg>");
  EXPECT_EQ(component->SVG()->ItemCount(), 1);
  component->SetFilename(Utf8ToUString(file.string()));
  EXPECT_EQ(component->Lines()->Count(), 0);
  EXPECT_EQ(component->SVG()->ItemCount(), 2);
  SetLines(component->Lines(), u"<svg xmlns='http://www.w3.org/2000/svg'/>");
  EXPECT_TRUE(component->GetFilename().empty());
  std::filesystem::remove(file);

  TVQSVGImage image;
  image.SetSVGDocument(component.get());
  // The image counts as a viewer of the component; destroying the component must clear the image's
  // pointer, so the later grab sees no document.
  EXPECT_EQ(component->ViewerCount(), 1);
  component.reset();
  EXPECT_EQ(image.GetSVGDocument(), nullptr);
  image.grab();  // draws nothing, and does not touch the freed component
}

namespace {

// Serves events until the control shows a bitmap or reports an error, at most ms milliseconds.
void WaitForPicture(bool& done, int ms) {
  // Each round serves events for at most 20 ms, so the loop checks the flag set by the handler and
  // the deadline about that often.
  QElapsedTimer timer;
  timer.start();
  while (!done && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

// The thread exists only once the control has text to render; before that Thread() is null.
TEST_F(SVGControlsTest, ThreadImageShowsTheBitmapItsThreadRendered) {
  TVQSVGThreadImage image;
  image.resize(80, 80);
  bool painted = false;
  image.OnPainted = [&](TObject*) { painted = true; };
  EXPECT_EQ(image.Thread(), nullptr);
  SetLines(image.Lines(), kTwoSquares);
  ASSERT_NE(image.Thread(), nullptr);
  WaitForPicture(painted, 5000);
  ASSERT_TRUE(painted);
  ASSERT_NE(image.Bitmap(), nullptr);
  // The bitmap has the fitted picture size, 80 x 40, not the control size of 80 x 80.
  EXPECT_EQ(image.Bitmap()->GetWidth(), 80u);
  EXPECT_EQ(image.Bitmap()->GetHeight(), 40u);

  // The same document is drawn synchronously into a bitmap of the same size, and every third pixel
  // must match the threaded result.
  TVQGPBitmap direct;
  direct.SetSize(80, 40);
  DrawSVGToBitmap(&direct, image.SVG().get(), 2, true, false);
  for (int y = 0; y < 40; y += 3)
    for (int x = 0; x < 80; x += 3) ASSERT_EQ(image.Bitmap()->GetPixel(x, y), direct.GetPixel(x, y)) << x << "," << y;

  image.grab();
  EXPECT_EQ(image.LastPaint().pixel(20, 40), qRgba(255, 0, 0, 255));
}

// Both controls must map control coordinates back through the same fit they draw with; (60, 10)
// lies above the picture and finds no element.
TEST_F(SVGControlsTest, ScreenAndThreadImageHitTestWhereTheyDraw) {
  // 200 x 100 fitted into 80 x 80: left square at x 0 .. 39, right at 40 .. 79, rows 20 .. 59.
  struct Probe {
    TPointF pt;
    const char16_t* id;
  };
  const Probe probes[] = {{{20, 40}, u"left"}, {{60, 40}, u"right"}, {{60, 25}, u"right"}, {{60, 10}, nullptr}};
  auto idOf = [](TSVGElement* e) { return e ? e->GetID() : UString(u"(none)"); };

  TVQSVGDocument component;
  SetLines(component.Lines(), kTwoSquares);
  TVQSVGScreen screen;
  screen.resize(80, 80);
  screen.SetSVGDocument(&component);
  TVQSVGThreadImage image;
  image.resize(80, 80);
  bool painted = false;
  image.OnPainted = [&](TObject*) { painted = true; };
  SetLines(image.Lines(), kTwoSquares);
  WaitForPicture(painted, 5000);
  ASSERT_TRUE(painted);
  for (const Probe& p : probes) {
    // A null id in a probe means no element is expected at that point.
    const UString expected = p.id ? UString(p.id) : UString(u"(none)");
    EXPECT_EQ(idOf(screen.ElementAt(p.pt)), expected) << "screen " << p.pt.X << "," << p.pt.Y;
    EXPECT_EQ(idOf(image.ElementAt(p.pt)), expected) << "thread image " << p.pt.X << "," << p.pt.Y;
  }
}

// The unclosed rect tag makes loading fail on the thread; the message arrives through OnLoadError,
// stays readable from LoadError(), and nothing is painted.
TEST_F(SVGControlsTest, ThreadImageReportsADamagedDocumentAndShowsNothing) {
  TVQSVGThreadImage image;
  bool failed = false;
  UString message;
  image.OnLoadError = [&](TObject*, const UString& m) {
    failed = true;
    message = m;
  };
  SetLines(image.Lines(), u"<svg xmlns='http://www.w3.org/2000/svg'><rect width='5'");
  WaitForPicture(failed, 5000);
  ASSERT_TRUE(failed);
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(image.LoadError(), message);
  image.grab();
  EXPECT_EQ(qAlpha(image.LastPaint().pixel(50, 50)), 0);
  // A file that cannot be opened raises EFOpenError at once from SetFilename instead of being
  // reported through the event.
  EXPECT_THROW(image.SetFilename(u"/nonexistent/folder/picture.svg"), EFOpenError);
}

// Fill and fill-opacity come from the group: 0.5 of 255 gives alpha 0x80, hence 0x80FF0000. The
// stroke and the 0.25 opacity are the rect's own.
TEST_F(SVGControlsTest, ElementPresentationGoesToAShapeControl) {
  TSVGDocument doc;
  doc.LoadFromText(uR"x(<svg xmlns="http://www.w3.org/2000/svg"><g fill="#ff0000" fill-opacity="0.5">
      <rect id="r" width="5" height="5" stroke="#0000ff" opacity="0.25"/>
      <a><rect id="hidden" width="5" height="5" display="none"/></a></g></svg>)x");
  TSVGElement* r = nullptr;
  ASSERT_TRUE(doc.GetAllItems()->TryGetValue(u"r", r));
  TVQGPShape shape;
  AssignSVGElementToControl(static_cast<TSVGGraphicElement*>(r), &shape);
  EXPECT_EQ(shape.GetFill()->GetColor(), 0x80FF0000u);
  EXPECT_EQ(shape.GetStroke()->GetColor(), 0xFF0000FFu);
  EXPECT_EQ(shape.GetOpacity(), 0.25f);
  EXPECT_FALSE(shape.isHidden());

  TSVGElement* hidden = nullptr;
  ASSERT_TRUE(doc.GetAllItems()->TryGetValue(u"hidden", hidden));
  // The widget is shown first, so isHidden() afterwards can only come from display none on the
  // element.
  QWidget plain;
  plain.show();
  AssignSVGElementToControl(static_cast<TSVGGraphicElement*>(hidden), &plain);
  EXPECT_TRUE(plain.isHidden());
}
