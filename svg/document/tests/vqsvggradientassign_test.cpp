// Gradient elements assigned from a plain gradient description.
#include <gtest/gtest.h>

#include "svg/document/vqsvggradient.h"
#include "svg/graphics/vqgdippaint.h"

namespace {

void AddPoint(TVQGPGradient& g, float offset, TVQGPColor color) {
  TVQGPGradientPoint* p = g.Points()->Add();
  p->SetOffset(offset);
  p->SetColor(color);
}

void ExpectStops(const TSVGCustomGradient& e) {
  ASSERT_EQ(e.ItemCount(), 2);
  auto* first = dynamic_cast<TSVGGradientStop*>(e.Item(0));
  auto* second = dynamic_cast<TSVGGradientStop*>(e.Item(1));
  ASSERT_TRUE(first && second);
  EXPECT_FLOAT_EQ(first->GetOffset(), 0.25f);
  EXPECT_EQ(first->StopBrush()->GetColor(), 0xFFFF0000u);
  EXPECT_FLOAT_EQ(second->GetOffset(), 0.75f);
  EXPECT_EQ(second->StopBrush()->GetColor(), 0xFF0000FFu);
}

}  // namespace

// Linear: x1, y1 from the start and x2, y2 from the stop position, bounding-box units, one stop
// per point; radial: centre and focus at the rotation centre, radius half the scale; stops that
// were there before are replaced.
TEST(SVGGradientAssign, PlainGradientsBecomeElements) {
  TVQGPGradient g;
  g.Points()->Clear();  // a new description comes with two stops of its own
  AddPoint(g, 0.25f, 0xFFFF0000);
  AddPoint(g, 0.75f, 0xFF0000FF);
  g.GetStartPosition()->SetPoint({0.1f, 0.2f});
  g.GetStopPosition()->SetPoint({0.9f, 0.8f});
  g.GetRadialTransform()->GetRotationCenter()->SetPoint({0.3f, 0.4f});
  g.GetRadialTransform()->GetScale()->SetPoint({1.2f, 1.0f});

  TSVGLinearGradient linear(nullptr);
  linear.SetUnits(csuUserSpaceOnUse);
  linear.AddItem(new TSVGGradientStop(nullptr));
  linear.Assign(&g);
  EXPECT_EQ(linear.GetUnits(), csuObjectBoundingBox);
  EXPECT_FLOAT_EQ(linear.X1()->GetRaw(), 0.1f);
  EXPECT_FLOAT_EQ(linear.Y1()->GetRaw(), 0.2f);
  EXPECT_FLOAT_EQ(linear.X2()->GetRaw(), 0.9f);
  EXPECT_FLOAT_EQ(linear.Y2()->GetRaw(), 0.8f);
  ExpectStops(linear);

  TSVGRadialGradient radial(nullptr);
  radial.Assign(&g);
  EXPECT_FLOAT_EQ(radial.CenterX()->GetRaw(), 0.3f);
  EXPECT_FLOAT_EQ(radial.CenterY()->GetRaw(), 0.4f);
  EXPECT_FLOAT_EQ(radial.FocalX()->GetRaw(), 0.3f);
  EXPECT_FLOAT_EQ(radial.FocalY()->GetRaw(), 0.4f);
  EXPECT_FLOAT_EQ(radial.Radius()->GetRaw(), 0.6f);
  EXPECT_FALSE(radial.GetFocalXSpecified());
  ExpectStops(radial);

  // Another element is still copied as an element.
  TSVGLinearGradient copy(nullptr);
  copy.Assign(&linear);
  EXPECT_FLOAT_EQ(copy.X2()->GetRaw(), 0.9f);
  ExpectStops(copy);
}
