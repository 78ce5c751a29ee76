// Panels, rules and page breaks: panel sizes from attributes and the host's natural size,
// host events, visibility and printing; rule attributes against the style, layout and the
// three looks; page breaks while printing.
#include "html/model/panels.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

#include "html/model/floatindent.h"
#include "html/model/horzline.h"
#include "html/model/htmlsubs.h"
#include "html/model/imageobj.h"
#include "html/model/sectionlist.h"

namespace {

class WidgetApplication : public testing::Environment {
 public:
  void SetUp() override {
    // The argument storage is static because QApplication keeps references to argc and argv for as
    // long as it exists.
    static int argc = 1;
    static char name[] = "panels_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  QApplication* app_ = nullptr;
};
// Registered during static initialisation, so the widget application exists before any test
// creates a panel.
testing::Environment* const gApplication = testing::AddGlobalTestEnvironment(new WidgetApplication);

std::unique_ptr<TAttributeList> Attrs(const std::vector<std::pair<Symb, std::string>>& list) {
  auto l = std::make_unique<TAttributeList>();
  for (const auto& [sym, value] : list) {
    int number = 0;
    for (char c : value)
      if (c >= '0' && c <= '9') number = number * 10 + (c - '0');
    l->Add(static_cast<TObject*>(new TAttribute(sym, number, u"", Utf8ToUString(value), 1252)));
  }
  return l;
}

// TColor keeps red in the low byte and blue in bits 16 to 23; for example, 0x0000FF becomes
// qRgb(255, 0, 0).
QRgb Rgb(TColor c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

class Panels : public testing::Test {
 protected:
  Panels() : root(nullptr, nullptr) {}
  std::unique_ptr<TPanelObj> Make(const std::vector<std::pair<Symb, std::string>>& list, bool objectTag = false) {
    auto l = Attrs(list);
    return std::make_unique<TPanelObj>(&root, 2, l.get(), nullptr, objectTag);
  }
  TSectionList root;
};

TEST_F(Panels, SizeComesFromAttributesAndTheHostsNaturalSize) {
  auto both = Make({{WidthSy, "50%"}, {HeightSy, "100"}});
  both->DrawLogic(&root, nullptr, nullptr, 600, 400);
  // 50% of 600 gives 300; an explicit height is used as given.
  EXPECT_EQ(both->ImageWidth, 300);
  EXPECT_EQ(both->ImageHeight, 100);
  auto ratio = Make({{WidthSy, "50%"}});  // the host left 30 x 20
  ratio->DrawLogic(&root, nullptr, nullptr, 600, 400);
  EXPECT_EQ(ratio->ImageWidth, 300);
  // With only a width, the height follows the host's 30 x 20 ratio: 300 * 20 / 30 = 200. The
  // widget itself is resized to match.
  EXPECT_EQ(ratio->ImageHeight, 200);
  EXPECT_EQ(ratio->Panel->size(), QSize(300, 200));
  auto fixed = Make({{WidthSy, "40"}, {AlignSy, "right"}, {VSpaceSy, "50"}});
  fixed->DrawLogic(&root, nullptr, nullptr, 600, 400);
  EXPECT_EQ(fixed->ImageWidth, 40);
  EXPECT_EQ(fixed->ImageHeight, 20);
  EXPECT_EQ(fixed->HSpaceL, 3);
  // VSpace 50 is expected to come out as 40, and the panel is parked at (-4000, -4000) until it is
  // drawn.
  EXPECT_EQ(fixed->VSpaceB, 40);
  EXPECT_EQ(fixed->HorzAlign, ARight);
  EXPECT_EQ(fixed->Panel->pos(), QPoint(-4000, -4000));
  EXPECT_EQ(root.PanelList->Count(), 3);
  fixed.reset();
  // Each panel is registered in PanelList on creation and removed on destruction.
  EXPECT_EQ(root.PanelList->Count(), 2);
}

TEST_F(Panels, HostEventsCreateFillAndReleaseThePanel) {
  std::vector<std::string> calls;
  root.PanelCreateEvent = [&](TObject*, const UString& name, const UString& type, const UString& src, ThvPanel* p) {
    calls.push_back("create " + UStringToUtf8(name) + " " + UStringToUtf8(type) + " " + UStringToUtf8(src));
    p->resize(80, 40);
  };
  root.PanelDestroyEvent = [&](TObject*, ThvPanel* p) { calls.push_back("destroy " + p->objectName().toStdString()); };
  {
    auto panel = Make({{NameSy, "chart"}, {TypeSy, "bar"}, {SrcSy, "data.csv"}});
    // The create event runs inside the constructor, so the host's 80 x 40 is known before layout.
    EXPECT_EQ(panel->SetWidth, 80);
    panel->DrawLogic(&root, nullptr, nullptr, 600, 400);
    EXPECT_EQ(panel->ImageHeight, 40);
    auto object = Make({{NameSy, "obj"}}, true);  // <object>: the parser asks the host
  }
  // The object-tag panel triggers no create event. Destroy events come in reverse order of
  // creation because the locals are destroyed last-first.
  EXPECT_EQ(calls, (std::vector<std::string>{"create chart bar data.csv", "destroy obj", "destroy chart"}));
}

TEST_F(Panels, PrintingDrawsTheHostsPictureOrAFramedBoxAndSkipsHiddenPanels) {
  auto panel = Make({{WidthSy, "40"}, {HeightSy, "30"}, {AltSy, "Chart"}});
  panel->Panel->SetColor(0x00FFFF);  // yellow
  panel->DrawLogic(&root, nullptr, nullptr, 600, 400);
  QImage page(100, 60, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    TSectionList copyRoot(root);
    auto copy = TPanelObj::CreateCopy(&copyRoot, *panel);
    QPainter p(&page);
    copy->Draw(&p, 10, 10);
  }
  // Without a print handler, the copy paints a black frame around the 40 x 30 box from (10, 10) to
  // (49, 39) and fills the inside with the panel colour. 0x00FFFF is yellow in TColor order.
  EXPECT_EQ(page.pixel(10, 10), qRgb(0, 0, 0));
  EXPECT_EQ(page.pixel(49, 39), qRgb(0, 0, 0));
  EXPECT_EQ(page.pixel(48, 38), qRgb(255, 255, 0));
  EXPECT_EQ(page.pixel(50, 40), qRgb(255, 255, 255));

  root.PanelPrintEvent = [&](TObject*, ThvPanel* p, QImage& bitmap) {
    EXPECT_EQ(p, panel->Panel.data());
    // The handler sees the panel at its laid-out 40 x 30 size. The later check shows that the 5 x
    // 5 size the widget had before printing is restored afterwards.
    EXPECT_EQ(p->size(), QSize(40, 30));
    bitmap.fill(Qt::red);
  };
  panel->Panel->resize(5, 5);
  page.fill(Qt::white);
  {
    TSectionList copyRoot(root);
    auto copy = TPanelObj::CreateCopy(&copyRoot, *panel);
    QPainter p(&page);
    copy->Draw(&p, 10, 10);
  }
  EXPECT_EQ(page.pixel(30, 25), qRgb(255, 0, 0));
  EXPECT_EQ(panel->Panel->size(), QSize(5, 5));

  panel->Panel->SetVisible(false);
  EXPECT_TRUE(panel->Panel->isHidden());
  page.fill(Qt::white);
  {
    TSectionList copyRoot(root);
    auto copy = TPanelObj::CreateCopy(&copyRoot, *panel);
    QPainter p(&page);
    copy->Draw(&p, 10, 10);
  }
  // A hidden panel is skipped entirely, leaving the page white.
  EXPECT_EQ(page.pixel(30, 25), qRgb(255, 255, 255));
}

// ---- Rules --------------------------------------------------------------------------------

class Rules : public testing::Test {
 protected:
  Rules() : root(nullptr, nullptr) { root.BackGround = 0xFFFFFF; }
  std::unique_ptr<THorzLine> Make(const std::vector<std::pair<Symb, std::string>>& list, TProperties& prop) {
    auto l = Attrs(list);
    auto line = std::make_unique<THorzLine>(&root, l.get(), prop);
    TIndentManager imgr;
    // Indents run from 10 to 110, so the rule's width is 100 and it starts at x 10.
    imgr.Reset(10, 110);
    int maxWidth = 0, curs = 0;
    line->DrawLogic(nullptr, 10, 5, 0, 0, 100, 100, 0, &imgr, maxWidth, curs);
    return line;
  }
  QImage Paint(THorzLine& line) {
    QImage img(130, 30, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    line.Draw1(&p, QRect(0, 0, 130, 30), nullptr, 10, 0, 0);
    return img;
  }
  TSectionList root;
};

TEST_F(Rules, AttributesAndTheStyleDecideSizeColourAndAlignment) {
  TProperties plain;
  auto line = Make({}, plain);
  EXPECT_EQ(line->VSize, 2);
  EXPECT_EQ(line->Align, Centered);
  EXPECT_EQ(line->Width, 100);
  EXPECT_EQ(line->Indent, 10);
  EXPECT_EQ(line->SectionHeight, 2);
  // The default line is 2 pixels high and centred. The line also writes its height back into the
  // passed properties.
  EXPECT_EQ(plain.Props[Height].AsInteger(), 2);

  TProperties big;
  // SIZE 30 is expected to leave the default height of 2.
  EXPECT_EQ(Make({{SizeSy, "30"}}, big)->VSize, 2);
  TProperties red;
  auto redLine = Make({{ColorSy, "red"}, {WidthSy, "50%"}}, red);
  EXPECT_EQ(redLine->Color, 0x0000FFu);
  EXPECT_EQ(red.Props[Width].Text(), u"50%");
  TProperties blue;
  blue.Assign(TPropValue::FromColor(0xFF0000), Color);  // style="color:blue"
  // A colour from the style wins over the COLOR attribute.
  EXPECT_EQ(Make({{ColorSy, "red"}}, blue)->Color, 0xFF0000u);

  TProperties right;
  right.Assign(TPropValue(UString(u"right")), TextAlign);  // the element's own style
  // A text-align set on the element itself overrides ALIGN, while one only inherited from a parent
  // does not.
  EXPECT_EQ(Make({{AlignSy, "left"}}, right)->Align, Right);
  TProperties inherited;
  inherited.Props[TextAlign] = TPropValue(UString(u"right"));  // inherited, not set here
  EXPECT_EQ(Make({{AlignSy, "left"}}, inherited)->Align, Left);
}

TEST_F(Rules, PaintsAGrooveAnOutlineOrABar) {
  TProperties a, b, c;
  auto groove = Make({}, a);
  QImage g = Paint(*groove);
  // The shaded default is 2 rows high (y 5 and 6) from x 10 to 109, dark on top and left and light
  // on the right and bottom.
  EXPECT_EQ(g.pixel(10, 5), Rgb(ColorToRGB(0xFF000010)));  // dark top and left
  EXPECT_EQ(g.pixel(109, 6), qRgb(0xC0, 0xC0, 0xC0));      // light right and bottom
  EXPECT_EQ(g.pixel(110, 5), qRgb(255, 255, 255));

  auto outline = Make({{SizeSy, "5"}, {NoShadeSy, ""}}, b);
  QImage o = Paint(*outline);
  // NOSHADE with SIZE 5 draws only an outline at rows 5 and 9, leaving row 7 inside it white.
  EXPECT_EQ(o.pixel(50, 5), qRgb(0, 0, 0));
  EXPECT_EQ(o.pixel(50, 9), qRgb(0, 0, 0));
  EXPECT_EQ(o.pixel(50, 7), qRgb(255, 255, 255));
  EXPECT_EQ(o.pixel(50, 10), qRgb(255, 255, 255));

  auto bar = Make({{ColorSy, "red"}, {SizeSy, "4"}}, c);
  QImage r = Paint(*bar);
  // A coloured rule is a solid bar: SIZE 4 fills rows 5 to 8.
  EXPECT_EQ(r.pixel(50, 7), qRgb(255, 0, 0));
  EXPECT_EQ(r.pixel(109, 8), qRgb(255, 0, 0));
  EXPECT_EQ(r.pixel(50, 9), qRgb(255, 255, 255));

  auto copy = bar->CreateCopy(&root);
  auto* copied = dynamic_cast<THorzLine*>(copy.get());
  ASSERT_NE(copied, nullptr);
  // The copy keeps the bar's height and colour.
  EXPECT_EQ(copied->VSize, 4);
  EXPECT_EQ(copied->Color, 0x0000FFu);
}

TEST_F(Rules, PageBreakEndsThePrintedPageOnlyInsideIt) {
  TPage page(&root, pdBlock);
  page.SetParent(&root);
  root.Printing = true;
  // The clip spans y 100 to 250. A break at 150 ends the page there, while breaks at 103 and 250
  // leave PageBottom at 1000.
  for (const auto& [y, expected] : std::vector<std::pair<int, int>>{{103, 1000}, {150, 150}, {250, 1000}}) {
    root.PageBottom = 1000;
    root.YOff = 0;
    page.YDraw = y;
    page.Draw1(nullptr, QRect(0, 100, 200, 150), nullptr, 0, 0, 0);
    EXPECT_EQ(root.PageBottom, expected) << y;
  }
  root.Printing = false;
  // When not printing, a break never changes PageBottom.
  page.YDraw = 150;
  page.Draw1(nullptr, QRect(0, 100, 200, 150), nullptr, 0, 0, 0);
  EXPECT_EQ(root.PageBottom, 1000);
}

}  // namespace
