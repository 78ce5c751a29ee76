// Status texts, colour and matrix conversions, the arc piece and the object base.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "svg/graphics/vqcanvas.h"
#include "svg/graphics/vqgdiptypes.h"

namespace {

TEST(GdipStatus, CheckRaisesWithTheStatusText) {
  // CheckGPStatus does nothing for Ok and otherwise raises EGDIPException with the status text;
  // status 21 has no text and gives an empty message.
  EXPECT_NO_THROW(CheckGPStatus(Ok));
  const struct {
    int status;
    const char16_t* text;
  } cases[] = {{2, u"Invalid Parameter for GDI+ function"},
               {10, u"Image File or Metafile cannot be found"},
               {14, u"GDI+ Font Family Not Found"},
               {20, u"Property Not Supported by GDI+"},
               {21, u""}};
  for (const auto& c : cases) {
    try {
      CheckGPStatus(static_cast<GpStatus>(c.status));
      ADD_FAILURE() << "no exception for " << c.status;
    } catch (const EGDIPException& e) {
      EXPECT_EQ(e.Message(), c.text) << c.status;
    }
  }
  // Status 7 gets a prefixed message; rfind at position 0 checks only that it begins with the
  // prefix.
  EXPECT_EQ(GPStatusMessage(7).rfind(u"GDI+ Win32 Error: ", 0), 0u);
}

TEST(GdipColor, Conversions) {
  // ColorToARGB swaps the red and blue bytes of a 0x00BBGGRR value and adds full alpha, so
  // 0x00123456 becomes 0xFF563412; values with high byte 0xFF are looked up as system colours.
  EXPECT_EQ(ColorToARGB(0x00FF0000), 0xFF0000FFu);
  EXPECT_EQ(ColorToARGB(0x000000FF), 0xFFFF0000u);
  EXPECT_EQ(ColorToARGB(static_cast<std::int32_t>(0xFF00000F)), 0xFFF0F0F0u);  // button face
  EXPECT_EQ(ColorToARGB(static_cast<std::int32_t>(0xFF000008)), 0xFF000000u);  // window text
  EXPECT_EQ(ColorToARGB(0x00123456), 0xFF563412u);

  // ColorToGray keeps the alpha byte and writes one weighted value into all three channels; white
  // stays white.
  EXPECT_EQ(ColorToGray(0x80FF0000), 0x808F8F8Fu);
  EXPECT_EQ(ColorToGray(0xFFFFFFFF), 0xFFFFFFFFu);
  EXPECT_EQ(ColorToGray(0x000000FF), 0x001C1C1Cu);  // 255 x 0.11 = 28.05

  // The result depends on direction: 0.5 between black and white gives 0x7F from black and 0x80
  // from white, while 0 and 1 return the first and second colour whole, alpha included.
  EXPECT_EQ(BlendColors(0xFF000000, 0xFFFFFFFF, 0.5f), 0xFF7F7F7Fu);
  EXPECT_EQ(BlendColors(0xFFFFFFFF, 0xFF000000, 0.5f), 0xFF808080u);
  EXPECT_EQ(BlendColors(0x10203040, 0x90A0B0C0, 0), 0x10203040u);
  EXPECT_EQ(BlendColors(0x10203040, 0x90A0B0C0, 1), 0x90A0B0C0u);
}

TEST(GdipMatrix, RoundTripDropsTheProjectiveColumn) {
  const TMatrix m{2, 0.5f, 7, -1, 3, 8, 10, 20, 9};
  // Only the affine part reaches the native matrix, so the third column comes back as 0, 0, 1
  // whatever it held.
  GpMatrix* native = MatrixToGPMatrix(m);
  const TMatrix back = GPMatrixToMatrix(native);
  GdipDeleteMatrix(native);
  EXPECT_TRUE(MatrixEqual(back, TMatrix{2, 0.5f, 0, -1, 3, 0, 10, 20, 1}, 0));
}

TEST(GdipRecords, KindsFormatsAndStyles) {
  // The type sits in the low nibble and the flags in the high one: 0x83 has type 3, and 0xB1's
  // high nibble 0xB gives flags 1|2|8.
  EXPECT_EQ(PathPointKindType({0x83}), 3);
  EXPECT_EQ(PathPointKindFlags({0xB1}), 1 | 2 | 8);
  EXPECT_EQ(PathPointKindFlags({0x01}), 0);
  const TVQGPPixelFormatRec f{PixelFormat32bppARGB};
  EXPECT_EQ(f.BitsPerPixel(), 32);
  EXPECT_EQ(f.Flags(), (1 << pffGDI) | (1 << pffAlpha) | (1 << pffCanonical));
  const TVQGPColorMatrix id = TVQGPColorMatrix::Identity();
  EXPECT_EQ(id.At(4, 4), 1);
  EXPECT_EQ(id.At(4, 5), 0);

  TVQGPHatchStyle hatch = hsSolidDiamond;
  // BrushStyleToKind returns the kind and, for a hatched style, writes the pattern through its
  // second argument.
  EXPECT_EQ(BrushStyleToKind(bsClear, hatch), bkNone);
  EXPECT_EQ(BrushStyleToKind(bsDiagCross, hatch), bkHatchFill);
  EXPECT_EQ(hatch, hsDiagonalCross);
  TVQGPStrokeDash dash = sdCustom;
  // PenStyleToKind writes the dash through its reference for dashed styles only; psSolid leaves it
  // alone and psClear gives bkNone.
  EXPECT_EQ(PenStyleToKind(psDashDot, dash), bkSolid);
  EXPECT_EQ(dash, sdDashDot);
  EXPECT_EQ(PenStyleToKind(psSolid, dash), bkSolid);
  EXPECT_EQ(dash, sdDashDot);  // left as it was
  EXPECT_EQ(PenStyleToKind(psClear, dash), bkNone);

  TVQGPStringFormatRec a;
  a.TabStops = {1, 2};
  TVQGPStringFormatRec b;
  // Assign copies the tab stop vector, so changing b leaves a as it was.
  b.Assign(a);
  b.TabStops[0] = 9;
  EXPECT_EQ(a.TabStops[0], 1);
}

TEST(GdipArc, QuarterOfTheUnitCircle) {
  TVQGPPath path;
  // A quarter turn of the unit circle becomes one Bezier whose controls sit 0.5523 along the
  // tangents at both ends.
  ArcSegmentToPath(path, true, 0, 0, 1, 1, 0, std::numbers::pi_v<float> / 2);
  ASSERT_EQ(path.Count(), 4);
  const TPointF expected[] = {{1, 0}, {1, 0.5523f}, {0.5523f, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(path.GetPoints(i).Point.X, expected[i].X, 1e-4) << i;
    EXPECT_NEAR(path.GetPoints(i).Point.Y, expected[i].Y, 1e-4) << i;
  }
  // Connected to a figure that is already there: a line to the arc's start.
  TVQGPPath joined;
  joined.MoveTo(5, 5).LineTo(6, 5);
  // The arc starts at (12,10) on the radius-2 circle around (10,10); a line point joins it to the
  // open figure, and it ends at (10,12).
  ArcSegmentToPath(joined, true, 10, 10, 2, 2, 0, std::numbers::pi_v<float> / 2);
  EXPECT_EQ(PathPointKindType(joined.GetPoints(2).Kind), 1);
  EXPECT_NEAR(joined.LastPoint().Y, 12, 1e-4);
}

// A path that reports its destruction.
class TWatchedPath : public TVQGPPath {
 public:
  // Keeps the flag pointer and sets the flag in the destructor, so the test sees deletion even
  // when the canvas does it.
  TWatchedPath(TVQGPCanvas* owner, bool* gone) : TVQGPPath(owner), gone_(gone) {}
  ~TWatchedPath() override { *gone_ = true; }

 private:
  bool* gone_;
};

TEST(GdipObject, CanvasOwnsWhatIsCreatedForIt) {
  TVQGPBitmap bitmap;
  bitmap.SetSize(4, 4);
  bool firstGone = false, secondGone = false;
  {
    TVQGPCanvas canvas(&bitmap);
    // The canvas may already hold objects of its own, so counts are taken relative to this base.
    const int base = canvas.ObjectCount();
    auto* first = new TWatchedPath(&canvas, &firstGone);
    new TWatchedPath(&canvas, &secondGone);
    EXPECT_EQ(canvas.ObjectCount(), base + 2);
    EXPECT_EQ(first->Owner(), &canvas);
    // Deleting an owned object takes it off the canvas list; the second path is freed only when
    // the canvas leaves scope.
    delete first;
    EXPECT_EQ(canvas.ObjectCount(), base + 1);
    EXPECT_FALSE(secondGone);
  }
  EXPECT_TRUE(firstGone);
  EXPECT_TRUE(secondGone);
}

// Any graphics object that counts its destructions.
template <class T>
class TCounted : public T {
 public:
  // Passes the owner on to T and counts each destructor run.
  TCounted(TVQGPCanvas* owner, int* freed) : T(owner), freed_(freed) {}
  ~TCounted() override { ++*freed_; }

 private:
  int* freed_;
};

TEST(GdipObject, CanvasFreesObjectsTogetherWithTheirParts) {
  TVQGPBitmap bitmap;
  bitmap.SetSize(8, 8);
  auto* canvas = new TVQGPCanvas(&bitmap);
  const int base = canvas->ObjectCount();
  int penFreed = 0, brushFreed = 0, fontFreed = 0, alonePenFreed = 0;
  // Gives a pen a hatched brush and a custom start cap with a path, parts created after the pen
  // itself.
  auto withParts = [&](TVQGPPen* pen) {
    pen->GetBrush()->SetKind(bkHatchFill);  // parts made after their parent
    pen->GetCustomStartCap()->SetPathData(u"M0,0 L1,1");
    pen->GetCustomStartCap()->GetPath();
  };

  // A pen freed on its own takes its parts off the canvas with it.
  auto* alone = new TCounted<TVQGPPen>(canvas, &alonePenFreed);
  withParts(alone);
  EXPECT_GT(canvas->ObjectCount(), base + 1) << "the pen's parts are the canvas's objects too";
  // Deleting the pen also removes its parts from the canvas, bringing the count back to base.
  delete alone;
  EXPECT_EQ(alonePenFreed, 1);
  EXPECT_EQ(canvas->ObjectCount(), base);

  withParts(new TCounted<TVQGPPen>(canvas, &penFreed));
  auto* brush = new TCounted<TVQGPBrush>(canvas, &brushFreed);
  brush->SetKind(bkGradient);
  brush->GetGradient()->SetStyle(gsRadial);
  brush->Prepare({0, 0, 8, 8}, 1);  // the gradient's ellipse path joins the canvas too
  new TCounted<TVQGPFont>(canvas, &fontFreed);
  EXPECT_GT(canvas->ObjectCount(), base + 3);
  // Deleting the canvas frees the pen, the brush, the font and all their parts.
  delete canvas;
  // Each exactly once; a part freed twice or left behind shows under the sanitizers.
  EXPECT_EQ(penFreed, 1);
  EXPECT_EQ(brushFreed, 1);
  EXPECT_EQ(fontFreed, 1);
}

TEST(GdipObject, LastReferenceDestroysAndCloneKeepsClassAndOwner) {
  bool gone = false;
  auto* path = new TWatchedPath(nullptr, &gone);
  // An object without owner counts references from 0: AddRef makes 1 and Release back to 0 deletes
  // it.
  EXPECT_EQ(path->AddRef(), 1);
  EXPECT_EQ(path->Release(), 0);
  EXPECT_TRUE(gone);

  TVQGPBitmap bitmap;
  TVQGPCanvas canvas(&bitmap);
  TVQGPBrush brush(&canvas);
  brush.SetColor(0xFF112233);
  // Clone returns an object of the same dynamic class with the same owner, which the caller
  // deletes.
  std::unique_ptr<TVQGPGraphicsObject> clone(brush.Clone());
  auto* copy = dynamic_cast<TVQGPBrush*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetColor(), 0xFF112233u);
  EXPECT_EQ(copy->Owner(), &canvas);
}

}  // namespace
