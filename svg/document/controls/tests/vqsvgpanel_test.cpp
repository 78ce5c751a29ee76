// The panel that generates a control for every element of a document, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/rtl.h"
#include "svg/document/controls/vqsvgdocumentcomponent.h"
#include "svg/document/controls/vqsvggeneratedcontrols.h"
#include "svg/document/controls/vqsvgpanel.h"

namespace {

void EnsureApp() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "vqsvgpanel_test";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

// 100 x 100 user units shown in a 200 x 200 panel: every coordinate doubles.
const char16_t* kScene =
    uR"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 100 100">
      <rect id="box" x="10" y="20" width="30" height="40" fill="red"><title>A box</title></rect>
      <g id="grp" transform="translate(50,50)"><circle id="dot" cx="10" cy="10" r="5" stroke="black" stroke-width="3"/></g>
      <image id="pic" x="60" y="0" width="20" height="10" xlink:href="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAADklEQVR4nGP4z8DwH4QBEfcD/ePF9e8AAAAASUVORK5CYII="/>
      <defs><rect id="hidden" width="5" height="5"/></defs></svg>)x";

TSVGElement* ElementOf(TVQSVGDocument& component, const UString& id) {
  TSVGElement* e = nullptr;
  component.SVG()->GetAllItems()->TryGetValue(id, e);
  return e;
}

class SVGPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    component.Lines()->SetText(kScene);
    panel.resize(200, 200);
  }

  template <class T>
  T* Control(const UString& id) {
    for (QObject* child : panel.children()) {
      auto* c = dynamic_cast<T*>(child);
      if (c && c->GetSVGID() == id) return c;
    }
    return nullptr;
  }
  int GeneratedCount() {
    int n = 0;
    for (QObject* child : panel.children()) n += dynamic_cast<ISVGIDControl*>(child) != nullptr;
    return n;
  }

  struct TApp {
    TApp() { EnsureApp(); }
  } app;  // before any widget
  TVQSVGDocument component;
  TVQSVGPanel panel;
};

}  // namespace

TEST_F(SVGPanelTest, GeneratesOneControlPerDrawableElementAtItsPlace) {
  panel.SetSVGDocument(&component);
  // the document and the group are layouts, the rect and circle paths, the image an image
  // control; the definitions get none.
  EXPECT_EQ(GeneratedCount(), 5);
  EXPECT_EQ(Control<ISVGIDControl>(u"hidden"), nullptr);

  struct Case {
    UString id;
    QRect geometry;  // the control's place in the panel
  };
  // Path controls sit at the panel's origin and reach to the far corner of their outline (plus
  // the stroke); layouts and images cover their element's extent.
  const std::vector<Case> cases = {
      {u"box", QRect(0, 0, 80 + 2, 120 + 2)},       // fill only: the default width 1, doubled
      {u"dot", QRect(0, 0, 130 + 6, 130 + 6)},      // stroke 3, doubled
      {u"grp", QRect(110, 110, 20, 20)},
      {u"pic", QRect(120, 0, 40, 20)},
  };
  for (const Case& c : cases) {
    auto* w = dynamic_cast<QWidget*>(Control<ISVGIDControl>(c.id));
    ASSERT_NE(w, nullptr) << QString::fromStdU16String(c.id).toStdString();
    EXPECT_EQ(w->geometry(), c.geometry) << QString::fromStdU16String(c.id).toStdString();
    EXPECT_EQ(SVGElementOfControl(w), ElementOf(component, c.id));
  }
  EXPECT_EQ(panel.children().size(), 5);  // all controls land in the panel, none in a layout

  TVQSVGPath* box = Control<TVQSVGPath>(u"box");
  ASSERT_NE(box, nullptr);
  const TRectF outline = box->GetData()->GetBounds();
  EXPECT_FLOAT_EQ(outline.Left, 20);
  EXPECT_FLOAT_EQ(outline.Top, 40);
  EXPECT_FLOAT_EQ(outline.Right, 80);
  EXPECT_FLOAT_EQ(outline.Bottom, 120);
  EXPECT_EQ(box->GetWrapMode(), pwOriginal);
  EXPECT_EQ(box->toolTip(), QString("A box"));
  EXPECT_EQ(box->GetFill()->GetColor(), 0xFFFF0000u);
  EXPECT_FLOAT_EQ(Control<TVQSVGPath>(u"dot")->GetStroke()->GetThickness(), 6);

  TVQSVG_Image* pic = Control<TVQSVG_Image>(u"pic");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->pixmap().size(), QSize(2, 1));
  ASSERT_NE(Control<TVQSVGLayout>(u"grp"), nullptr);
}

TEST_F(SVGPanelTest, RegeneratesOnEveryChangeOfSourceOrSize) {
  std::vector<UString> generated;
  panel.OnGenerateControl = [&](TObject* sender, QWidget* control, TSVGElement* element) {
    EXPECT_EQ(sender, &panel);
    EXPECT_EQ(SVGElementOfControl(control), element);
    generated.push_back(element->GetID());
  };
  auto* own = new QWidget(&panel);  // a control of the user's: never freed by the panel
  panel.SetSVGDocument(&component);
  EXPECT_EQ(generated.size(), 5u);

  QPointer<QWidget> old = dynamic_cast<QWidget*>(Control<ISVGIDControl>(u"box"));
  component.Lines()->SetText(uR"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">
      <ellipse id="oval" cx="50" cy="50" rx="40" ry="20"/></svg>)");
  EXPECT_TRUE(old.isNull());
  EXPECT_EQ(GeneratedCount(), 2);
  ASSERT_NE(Control<TVQSVGPath>(u"oval"), nullptr);
  EXPECT_FLOAT_EQ(Control<TVQSVGPath>(u"oval")->GetData()->GetBounds().Right, 180);

  panel.show();  // a hidden widget gets its resize event only when shown
  panel.resize(100, 100);  // fitted again: half the size
  EXPECT_FLOAT_EQ(Control<TVQSVGPath>(u"oval")->GetData()->GetBounds().Right, 90);

  panel.SetSVGRootID(u"oval");  // an element root fills the panel by itself
  EXPECT_EQ(GeneratedCount(), 1);
  const TRectF b = Control<TVQSVGPath>(u"oval")->GetData()->GetBounds();
  EXPECT_NEAR(b.Left, 0, 0.01);
  EXPECT_NEAR(b.Right, 99, 1);

  panel.SetSVGRootID(u"nothing");  // no such element: no root, nothing generated
  EXPECT_EQ(panel.SVGRoot(), nullptr);
  EXPECT_EQ(GeneratedCount(), 0);
  EXPECT_EQ(own->parentWidget(), &panel);
}

TEST_F(SVGPanelTest, ControlsGoWithThePanelAndThePanelLetsGoOfAFreedDocument) {
  QPointer<QWidget> control;
  {
    auto owned = std::make_unique<TVQSVGPanel>();
    owned->resize(200, 200);
    owned->SetSVGDocument(&component);
    control = dynamic_cast<QWidget*>(owned->children().value(0));
    ASSERT_FALSE(control.isNull());
    EXPECT_EQ(component.ViewerCount(), 1);
  }
  EXPECT_TRUE(control.isNull());
  EXPECT_EQ(component.ViewerCount(), 0);

  auto doc = std::make_unique<TVQSVGDocument>();
  doc->Lines()->SetText(kScene);
  panel.SetSVGDocument(doc.get());
  EXPECT_EQ(GeneratedCount(), 5);
  doc.reset();
  EXPECT_EQ(panel.GetSVGDocument(), nullptr);
  EXPECT_EQ(GeneratedCount(), 0);
}

TEST(SVGTextControl, DrawsItsOwnCopyOfTheElement) {
  EnsureApp();
  TVQSVGDocument component;
  component.Lines()->SetText(uR"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20">
      <rect id="r" x="5" y="5" width="10" height="10" fill="#0000ff"/></svg>)");
  auto* element = dynamic_cast<TSVGGraphicElement*>(ElementOf(component, u"r"));
  ASSERT_NE(element, nullptr);
  TVQSVGText text;
  text.resize(20, 20);
  text.SetSVGText(element);
  component.Lines()->Clear();  // the copy outlives the document's element
  text.grab();
  EXPECT_EQ(text.LastPaint().pixel(10, 10), qRgba(0, 0, 255, 255));
  EXPECT_EQ(qAlpha(text.LastPaint().pixel(2, 2)), 0);
}

TEST_F(SVGPanelTest, GeneratedControlsShowWhatTheDocumentDraws) {
  component.Lines()->SetText(uR"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">
      <rect x="10" y="10" width="30" height="20" fill="#ff0000"/>
      <g transform="translate(40,40)"><circle cx="20" cy="20" r="15" fill="#00ff00" stroke="#0000ff" stroke-width="4"/></g>
      <g display="none"><rect x="70" y="5" width="20" height="20" fill="#ff0000"/></g>
      </svg>)x");
  panel.SetSVGDocument(&component);
  panel.show();
  const QImage shown = panel.grab().toImage();
  struct Probe {
    int x, y;
    QRgb colour;
  };
  // centres of the rect and circle, the stroke (8 wide, centred on the outline) on both sides
  for (const Probe& p : {Probe{50, 40, qRgb(255, 0, 0)}, Probe{120, 120, qRgb(0, 255, 0)},
                         Probe{120, 120 - 32, qRgb(0, 0, 255)}, Probe{120, 120 - 28, qRgb(0, 0, 255)},
                         Probe{120, 120 - 22, qRgb(0, 255, 0)}, Probe{120 + 32, 120, qRgb(0, 0, 255)},
                         Probe{120 + 28, 120, qRgb(0, 0, 255)}, Probe{120 + 22, 120, qRgb(0, 255, 0)}}) {
    const QRgb got = shown.pixel(p.x, p.y);
    const int diff = std::abs(qRed(got) - qRed(p.colour)) + std::abs(qGreen(got) - qGreen(p.colour)) +
                     std::abs(qBlue(got) - qBlue(p.colour));
    EXPECT_LE(diff, 24) << p.x << "," << p.y << " " << std::hex << got;
  }
  // nothing of the group that is not displayed, though its rect has a control of its own
  EXPECT_NE(shown.pixel(160, 30) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
}

namespace {

// The outlines (panel units) of the controls generated for the marker content "bar", in order.
std::vector<TRectF> BarOutlines(TVQSVGPanel& panel) {
  std::vector<TRectF> outlines;
  for (QObject* child : panel.children())
    if (auto* c = dynamic_cast<TVQSVGPath*>(child); c && c->GetSVGID() == u"bar")
      outlines.push_back(c->GetData()->GetBounds());
  return outlines;
}

}  // namespace

// A bar 6 x 2 user units with its reference point at the middle of its left end, at every vertex
// that names it, turned with the shape; the panel doubles every coordinate.
TEST_F(SVGPanelTest, MarkersGetControlsWhereTheyAreDrawn) {
  const UString head =
      u"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'>"
      u"<defs><marker id='m' refY='1' markerWidth='6' markerHeight='2' markerUnits='userSpaceOnUse' orient='auto'>"
      u"<rect id='bar' width='6' height='2' fill='red'/></marker></defs>";
  const UString all = u" fill='none' marker-start='url(#m)' marker-mid='url(#m)' marker-end='url(#m)'/>";
  const TRectF start{20, 58, 32, 62}, end{98, 160, 102, 172};
  const float r = std::sqrt(0.5f) * 2;  // one user unit turned by 45 degrees, doubled
  const TRectF mid{100 - r, 60 - r, 100 + 7 * r, 60 + 7 * r};
  struct Case {
    UString shape;
    std::vector<TRectF> expected;
  };
  const std::vector<Case> cases = {
      {u"<path d='M 10 30 L 50 30 L 50 80'" + all, {start, mid, end}},
      {u"<polyline points='10 30 50 30 50 80'" + all, {start, mid, end}},
      {u"<line x1='50' y1='80' x2='50' y2='30' marker-end='url(#m)'/>", {{98, 48, 102, 60}}},  // pointing up
      // a vertex without any direction keeps its mid marker, unturned
      {u"<path d='M 10 30 L 10 30 L 10 30'" + all, {{20, 58, 32, 62}}},
      // a marker of no size gets no controls
      {u"<path d='M 10 30 L 50 30' marker-end='url(#z)'/><defs><marker id='z' markerWidth='0'><rect id='bar'"
       u" width='6' height='2'/></marker></defs>",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UStringToUtf8(c.shape));
    std::vector<UString> reported;
    panel.OnGenerateControl = [&](TObject*, QWidget*, TSVGElement* element) { reported.push_back(element->GetID()); };
    component.Lines()->SetText(head + c.shape + u"</svg>");
    panel.SetSVGDocument(&component);
    const std::vector<TRectF> got = BarOutlines(panel);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].Left, c.expected[i].Left, 0.01) << i;
      EXPECT_NEAR(got[i].Top, c.expected[i].Top, 0.01) << i;
      EXPECT_NEAR(got[i].Right, c.expected[i].Right, 0.01) << i;
      EXPECT_NEAR(got[i].Bottom, c.expected[i].Bottom, 0.01) << i;
    }
    EXPECT_EQ(std::count(reported.begin(), reported.end(), UString(u"bar")), static_cast<long>(c.expected.size()));
    panel.SetSVGDocument(nullptr);
  }
}

// Marker content that names its own marker, or markers nested without end, ends the generation.
TEST_F(SVGPanelTest, MarkersInsideMarkersEnd) {
  UString body = u"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'>"
                 u"<defs><marker id='self' markerUnits='userSpaceOnUse'><path id='bar' d='M 0 0 L 1 1'"
                 u" marker-end='url(#self)'/></marker></defs>"
                 u"<path d='M 10 10 L 20 20' marker-end='url(#self)'/><defs>";
  const UString points = u"0,0 1,0 2,0 3,0 4,0 5,0 6,0 7,0 8,0 9,0 9,1 8,1 7,1 6,1 5,1 4,1 3,1 2,1 1,1 0,1";
  for (int i = 1; i <= 6; ++i)
    body += u"<marker id='m" + IntToStr(i) + u"' markerUnits='userSpaceOnUse'><polyline points='" + points +
            u"' marker-mid='url(#m" + IntToStr(i + 1) + u")'/></marker>";
  component.Lines()->SetText(body + u"</defs><polyline points='" + points + u"' marker-mid='url(#m1)'/></svg>");
  panel.SetSVGDocument(&component);
  EXPECT_EQ(BarOutlines(panel).size(), 1u);  // the own marker once, not again inside itself
  EXPECT_LT(GeneratedCount(), 1100);         // 18^6 placements without a bound
}
