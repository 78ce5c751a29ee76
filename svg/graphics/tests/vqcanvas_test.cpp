// The canvas: drawing into a bitmap and checking its pixels, opacity, gradients, state
// saving and the platform canvas vocabulary.
#include <gtest/gtest.h>

#include <cmath>

#include "svg/graphics/vqcanvas.h"

namespace {

// Pulls the 8-bit channel at the given bit shift of a packed colour: 24 is alpha, 16 red and 0
// blue, as the gradient tests read them.
int Channel(TVQGPColor c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Wraps a bitmap and its canvas; bitmap is declared first so it exists and is sized before
// Canvas() is fetched, and untouched pixels read 0, which Painted relies on.
struct Surface {
  TVQGPBitmap bitmap;
  TVQGPCanvas* canvas;
  explicit Surface(int w = 40, int h = 40) {
    bitmap.SetSize(w, h);
    canvas = bitmap.Canvas();
  }
  TVQGPColor At(int x, int y) { return bitmap.GetPixel(x, y); }
  bool Painted(int x, int y) { return At(x, y) != 0; }
};

TEST(GdipCanvas, FillRectColourTransformAndOpacity) {
  Surface s;
  TVQGPBrush* brush = s.canvas->GetBrush();
  brush->SetColor(0xFF0000FF);
  // The second argument is the opacity.
  s.canvas->FillRect({5, 5, 15, 15}, 1);
  EXPECT_EQ(s.At(10, 10), 0xFF0000FFu);
  EXPECT_EQ(s.At(20, 10), 0u);

  // The world matrix moves what is drawn.
  s.canvas->SetMatrix(CreateTranslationMatrix(20, 20));
  s.canvas->FillRect({0, 0, 5, 5}, 1);
  EXPECT_EQ(s.At(22, 22), 0xFF0000FFu);
  s.canvas->SetMatrix(IdentityMatrix);

  // Half opacity paints with a prepared clone: the brush keeps its colour.
  s.canvas->FillRect({25, 0, 35, 10}, 0.5f);
  EXPECT_EQ(brush->GetColor(), 0xFF0000FFu);
  // An opacity of 0.5 gives an alpha of about 255 * 0.5 = 127.
  EXPECT_NEAR(Channel(s.At(30, 5), 24), 127, 1);

  // Nothing for a brush of kind none, an opacity of 0 or a rectangle without area.
  Surface t;
  t.canvas->FillRect({0, 0, 40, 40}, 0);
  t.canvas->FillRect({0, 0, 0, 40}, 1);
  t.canvas->GetBrush()->SetKind(bkNone);
  t.canvas->FillRect({0, 0, 40, 40}, 1);
  // The three no-op cases are sampled on a 13 pixel grid, x and y in 0, 13, 26 and 39.
  for (int y = 0; y < 40; y += 13)
    for (int x = 0; x < 40; x += 13) EXPECT_FALSE(t.Painted(x, y)) << x << "," << y;
}

TEST(GdipCanvas, LinearGradientEnds) {
  Surface s(100, 10);
  TVQGPBrush brush(s.canvas);
  brush.SetKind(bkGradient);
  brush.GetGradient()->SetColor(0xFFFF0000);
  brush.GetGradient()->SetColor1(0xFF0000FF);
  // A stop position of (1, 0) runs the gradient horizontally from Color (red) at the left to
  // Color1 (blue) at the right.
  brush.GetGradient()->GetStopPosition()->SetPoint({1, 0});
  // The zeros are corner radii, the empty TVQCorners rounds no corner, and 1 is the opacity.
  s.canvas->FillRect({0, 0, 100, 10}, 0, 0, TVQCorners(), 1, &brush);
  const TVQGPColor left = s.At(1, 5), right = s.At(98, 5);
  EXPECT_GT(Channel(left, 16), 240);
  EXPECT_LT(Channel(left, 0), 15);
  EXPECT_LT(Channel(right, 16), 15);
  EXPECT_GT(Channel(right, 0), 240);
  const TVQGPColor middle = s.At(50, 5);
  // Halfway along, the red channel is about half of 255, within 12.
  EXPECT_NEAR(Channel(middle, 16), 128, 12);
}

TEST(GdipCanvas, RadialGradientPadsOutsideItsEllipse) {
  Surface s(40, 40);
  TVQGPBrush brush(s.canvas);
  brush.SetKind(bkGradient);
  brush.GetGradient()->SetStyle(gsRadial);
  brush.GetGradient()->SetColor(0xFFFF0000);   // outline
  brush.GetGradient()->SetColor1(0xFF0000FF);  // centre
  TVQGPPath* path = new TVQGPPath(s.canvas);
  path->AddRectangle(TRectF{0, 0, 40, 40});
  s.canvas->FillPath(path, 1, &brush);
  // The square's corner lies outside the inscribed gradient ellipse, so it takes the outline
  // colour exactly.
  EXPECT_EQ(s.At(0, 0), 0xFFFF0000u);  // corner: the pad colour
  EXPECT_GT(Channel(s.At(20, 20), 0), 200);
  EXPECT_LT(Channel(s.At(20, 20), 16), 50);
  EXPECT_EQ(brush.GetKind(), bkGradient);
  // The clip is back as it was.
  EXPECT_FALSE(s.canvas->ClipRegion()->IsEmpty());
  s.canvas->GetBrush()->SetColor(0xFF00FF00);
  s.canvas->FillRect({0, 0, 40, 40}, 1);
  // A solid fill after the gradient still reaches the centre, so the clip used for the gradient
  // was given back.
  EXPECT_EQ(s.At(20, 20), 0xFF00FF00u);
}

TEST(GdipCanvas, PathsThatAreTooSmallAreSkipped) {
  Surface s;
  s.canvas->GetPen()->SetThickness(3);
  TVQGPPath* tiny = new TVQGPPath(s.canvas);
  tiny->MoveTo(10, 10).LineTo(10.5f, 10.5f);
  // A segment of about 0.7 pixels is skipped even with a 3 pixel pen.
  s.canvas->DrawPath(tiny, 1);
  EXPECT_FALSE(s.Painted(10, 10));

  TVQGPPath* line = new TVQGPPath(s.canvas);
  line->MoveTo(5, 20).LineTo(15, 20);
  s.canvas->FillPath(line, 1);
  // A single line encloses no area, so a fill paints nothing while the default black pen draws it.
  EXPECT_FALSE(s.Painted(10, 20));
  s.canvas->DrawPath(line, 1);
  EXPECT_EQ(s.At(10, 20), 0xFF000000u);

  // The size test is made in device space: 0.8 units under a scale of 20 are 16 pixels.
  TVQGPPath* small = new TVQGPPath(s.canvas);
  small->MoveTo(0.1f, 1.75f).LineTo(0.9f, 1.75f);
  s.canvas->GetPen()->SetThickness(0.1f);
  s.canvas->SetMatrix(CreateScaleMatrix(20, 20));
  s.canvas->DrawPath(small, 1);
  s.canvas->SetMatrix(IdentityMatrix);
  // The pixel (10, 35) is the middle of the segment, (0.5, 1.75) times 20.
  EXPECT_TRUE(s.Painted(10, 35));

  TVQPathData data;
  data.AddRectangle({20, 20, 30, 30});
  s.canvas->GetBrush()->SetColor(0xFFFFFF00);
  // FillPath also takes a TVQPathData with an explicit brush.
  s.canvas->FillPath(data, 1, s.canvas->GetBrush());
  EXPECT_EQ(s.At(25, 25), 0xFFFFFF00u);
}

TEST(GdipCanvas, StartAndEndCapsAreDrawnAtTheirOwnEnds) {
  Surface s;
  TVQGPPen* pen = s.canvas->GetPen();
  pen->SetThickness(8);
  pen->SetStartCap(lcFlat);
  pen->SetEndCap(lcSquare);
  TVQGPPath* line = new TVQGPPath(s.canvas);
  line->MoveTo(10, 20).LineTo(30, 20);
  s.canvas->DrawPath(line, 1);
  EXPECT_FALSE(s.Painted(7, 20)) << "no cap at the start";
  EXPECT_TRUE(s.Painted(20, 20));
  // The pen is 8 wide: the flat start ends at x = 10, so x = 7 stays empty, while the square end
  // cap reaches half a width, 4, past x = 30.
  EXPECT_TRUE(s.Painted(32, 20)) << "the square cap at the end";
}

TEST(GdipCanvas, RoundRectUsesItsCornerSizes) {
  Surface s;
  s.canvas->GetBrush()->SetColor(0xFF0000FF);
  s.canvas->GetPen()->SetKind(bkNone);
  // The last two arguments give an ellipse size of 20, so the corner radius is 10; with no pen
  // only the blue fill is drawn.
  s.canvas->RoundRect(0, 0, 30, 30, 20, 20);
  EXPECT_FALSE(s.Painted(2, 2)) << "a corner of radius 10 leaves the corner pixel empty";
  EXPECT_TRUE(s.Painted(15, 1));
  EXPECT_TRUE(s.Painted(15, 15));
}

TEST(GdipCanvas, SaveStatePool) {
  Surface s;
  TVQGPCanvas* c = s.canvas;
  const TMatrix first = CreateTranslationMatrix(3, 4);
  c->SetMatrix(first);
  c->GetBrush()->SetColor(0xFF010101);
  TVQGPCanvasSaveState* a = c->SaveState();
  c->SetMatrix(CreateScaleMatrix(2, 2));
  c->GetBrush()->SetColor(0xFF020202);
  TVQGPCanvasSaveState* b = c->SaveState();
  EXPECT_EQ(c->SaveStateCount(), 2);
  c->GetBrush()->SetColor(0xFF030303);
  c->RestoreState(b);
  EXPECT_EQ(c->GetBrush()->GetColor(), 0xFF020202u);
  c->RestoreState(a);
  EXPECT_TRUE(MatrixEqual(c->GetMatrix(), first, 0));
  EXPECT_EQ(c->GetBrush()->GetColor(), 0xFF010101u);
  // Restoring a frees it along with b, which was restored already.
  EXPECT_FALSE(a->Assigned());
  EXPECT_FALSE(b->Assigned());
  // The pool keeps two entries and hands out the first free one instead of growing.
  EXPECT_EQ(c->SaveState(), a);  // the first free entry is reused
  EXPECT_EQ(c->SaveStateCount(), 2);

  // An entry of another canvas changes nothing.
  Surface other;
  TVQGPCanvasSaveState* foreign = other.canvas->SaveState();
  c->GetBrush()->SetColor(0xFF040404);
  // A state saved on another canvas is ignored, so the brush colour stays as set.
  c->RestoreState(foreign);
  EXPECT_EQ(c->GetBrush()->GetColor(), 0xFF040404u);

  // The clip goes with the state.
  TVQGPCanvasSaveState* clipped = c->SaveState();
  c->ClipRegion()->Combine(TRectF{0, 0, 1, 1}, cmIntersect);
  c->RestoreState(clipped);
  // Intersecting the clip down to 1 by 1 is undone by the restore.
  EXPECT_NE(c->ClipRegion()->GetBounds().Right, 1);
}

TEST(GdipCanvas, SettingsAndUnsupportedOperations) {
  Surface s;
  EXPECT_TRUE(s.canvas->TrySmoothingMode(4));
  // An invalid mode is refused and the earlier mode 4 stays.
  EXPECT_FALSE(s.canvas->TrySmoothingMode(-1));
  EXPECT_EQ(s.canvas->GetSmoothingMode(), 4);
  EXPECT_GT(s.canvas->PixelsPerInchX(), 0);
  const UString invalid = U8("Ungültige Zeichenflächenoperation");
  try {
    s.canvas->FloodFill(1, 1, 0);
    ADD_FAILURE();
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(e.Message(), invalid);
  }
  // FloodFill and GetPixel both raise EInvalidGraphicOperation instead of drawing or reading.
  EXPECT_THROW(s.canvas->GetPixel(0, 0), EInvalidGraphicOperation);
}

TEST(GdipCanvas, PlatformVocabulary) {
  Surface s(60, 60);
  TVQGPCanvas* c = s.canvas;
  c->GetBrush()->SetColor(0xFF00FF00);
  c->Rectangle(2, 2, 12, 12);
  EXPECT_EQ(s.At(7, 7), 0xFF00FF00u);
  // Rectangle fills with the brush and outlines with the default black pen, so the edge at x = 2
  // is black.
  EXPECT_EQ(s.At(2, 7), 0xFF000000u);  // the outline

  c->MoveTo(0, 30);
  c->LineTo(20, 30);
  EXPECT_EQ(c->GetPenPos().X, 20);
  EXPECT_TRUE(s.Painted(10, 30));

  // A second curve is drawn only from a complete group of three more points.
  Surface six(60, 60), seven(60, 60);
  const std::vector<TPoint> base = {{0, 5}, {3, 5}, {6, 5}, {10, 5}, {30, 40}, {40, 40}};
  // Six points give one curve from four points; the last two make an incomplete group and are
  // dropped.
  six.canvas->PolyBezier(base);
  std::vector<TPoint> more = base;
  more.push_back({50, 50});
  // The seventh point completes the second group of three, so a second curve runs to (50, 50).
  seven.canvas->PolyBezier(more);
  EXPECT_TRUE(six.Painted(5, 5));
  EXPECT_FALSE(six.Painted(50, 50));
  EXPECT_TRUE(seven.Painted(49, 49) || seven.Painted(50, 50) || seven.Painted(49, 50));

  Surface text(200, 60);
  text.canvas->MoveTo(10, 20);
  const float width = text.canvas->TextWidth(u"Hello");
  EXPECT_GT(width, 10);
  text.canvas->TextOut(10, 20, u"Hello");
  // TextOut advances the pen by the rounded text width and keeps its Y.
  EXPECT_EQ(text.canvas->GetPenPos().X, 10 + static_cast<int>(std::lround(width)));
  EXPECT_EQ(text.canvas->GetPenPos().Y, 20);
  bool inked = false;
  for (int y = 10; y < 30 && !inked; ++y)
    for (int x = 10; x < 10 + static_cast<int>(width) && !inked; ++x) inked = text.Painted(x, y);
  EXPECT_TRUE(inked);
}

TEST(GdipCanvas, ImagesAtAnOpacity) {
  TVQGPBitmap picture;
  picture.SetSize(4, 4);
  picture.Canvas()->Clear(0xFFFF0000);
  Surface s(20, 20);
  // The 4 by 4 picture is stretched to fill an 8 by 8 rectangle.
  s.canvas->DrawImage(&picture, TRectF{0, 0, 8, 8}, 1);
  EXPECT_EQ(s.At(6, 6), 0xFFFF0000u);
  // Drawn at a point, the picture keeps its 4 by 4 size and covers 10 to 13, so (15, 15) stays
  // empty; half opacity halves only the alpha, leaving the colour channels whole.
  s.canvas->DrawImage(&picture, 10, 10, 0.5f);
  EXPECT_EQ(s.At(11, 11) & 0x00FFFFFF, 0x00FF0000u);
  EXPECT_NEAR(Channel(s.At(11, 11), 24), 128, 2);
  EXPECT_FALSE(s.Painted(15, 15));
}

}  // namespace
