/*
 * Checks how graphic elements turn presentation attributes and style declarations into their
 * brush, pen, font, opacity, marker and reference fields, and how those values pass from parent to
 * child. Two small element classes are registered for etGroup and etPath so the document can build
 * elements from markup. Load parses text and then applies each element's own style, parents before
 * children. El looks elements up by id, and Apply adds a fresh path to the document and applies
 * one declaration string at a time, so later strings overwrite earlier ones. Inheritance flags
 * decide whether Brush and Pen report an element's own values or those passed down from its
 * parent.
 */
#include "svg/document/vqsvggraphic.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "svg/document/vqsvgdocument.h"

namespace {

// Stand-ins for the group and path units: graphic elements that take children of these types.
class TTestGraphicGroup : public TSVGGraphicElement {
 public:
  using TSVGGraphicElement::TSVGGraphicElement;
  // The group reports etGroup and takes groups and paths as children, so nesting as in the
  // inheritance tests loads.
  TSVGElementType GetSVGType() const override { return etGroup; }
  TSVGElementTypes ChildSVGTypes() const override { return SVGElementTypes({etGroup, etPath}); }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TTestGraphicGroup(aOwner); }
  // Element nodes whose local name maps to a type with a registered factory are built here; other
  // nodes go to the base class.
  int AddChildFromXML(const TSVGXMLNode* node) override {
    const TSVGElementType type = node->IsElement() ? SVGTypeOfName(node->LocalName()) : etNone;
    if (const auto& info = SVGElementClass(type); info.Create) {
      std::unique_ptr<TSVGElement> child(info.Create(GetOwner()));
      // AddItem runs while unique_ptr still owns the child, so a throw frees it; release comes
      // only after the item list has it.
      const int index = AddItem(child.get());
      child.release();
      return index;
    }
    return TSVGGraphicElement::AddChildFromXML(node);
  }
};

// A leaf: it keeps the base's child types and only names its type and how it is copied.
class TTestGraphicPath : public TSVGGraphicElement {
 public:
  using TSVGGraphicElement::TSVGGraphicElement;
  TSVGElementType GetSVGType() const override { return etPath; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TTestGraphicPath(aOwner); }
};

class SVGGraphicTest : public ::testing::Test {
 protected:
  // Runs once before the suite, so every test's markup builds the two classes above through
  // SVGElementClass.
  static void SetUpTestSuite() {
    RegisterSVGElementClass(etGroup, u"TTestGraphicGroup", [](TSVGElement* o) { return new TTestGraphicGroup(o); });
    RegisterSVGElementClass(etPath, u"TTestGraphicPath", [](TSVGElement* o) { return new TTestGraphicPath(o); });
  }

  // Loads the text and applies every element's own style, parents first (what the cascade does).
  void Load(const UString& body) {
    // Load supplies only "<svg xmlns=...", so the body must finish the root start tag (attributes
    // and '>') and close </svg>.
    doc.LoadFromText(u"<svg xmlns='http://www.w3.org/2000/svg'" + body);
    // A std::function lets the lambda call itself; the document is visited first, so root
    // attributes such as fill='red' take effect before any child.
    std::function<void(TSVGElement*)> apply = [&](TSVGElement* e) {
      if (auto* g = dynamic_cast<TSVGGraphicElement*>(e)) g->ApplyStyle(g->Style());
      for (int i = 0; i < e->ItemCount(); ++i) apply(e->Item(i));
    };
    apply(&doc);
  }
  TSVGGraphicElement* El(const UString& id) {
    TSVGElement* e = nullptr;
    // Reads the document's FAllItems map directly; an unknown id or an element of another type
    // gives nullptr.
    doc.FAllItems.TryGetValue(id, e);
    return dynamic_cast<TSVGGraphicElement*>(e);
  }
  // A fresh child of the document with the declarations applied in order.
  TSVGGraphicElement* Apply(std::initializer_list<const char16_t*> declarations) {
    // Each declaration string goes into its own TSVGStyle applied in order, so {"fill: none",
    // "fill: blue"} ends solid blue.
    auto* e = new TTestGraphicPath(&doc);
    doc.AddItem(e);
    for (const char16_t* d : declarations) {
      TSVGStyle style(u"", d);
      e->ApplyStyle(&style);
    }
    return e;
  }

  TSVGDocument doc;
};

// The fill attribute lands in the own style and then the brush. The shorthand marker is expanded
// into longhands and not kept under its own name, and the explicit marker-start url(#s) beats it.
// The stroke stays inherited, with no kind of its own.
TEST_F(SVGGraphicTest, FillAttributeGoesThroughOwnStyleIntoBrush) {
  Load(u"><path id='p' fill='#ff0000' marker='url(#m)' marker-start='url(#s)'/></svg>");
  TSVGGraphicElement* p = El(u"p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Brush()->GetKind(), bkSolid);
  EXPECT_EQ(p->Brush()->GetColor(), 0xFFFF0000u);
  EXPECT_FALSE(p->IsStylePropertyInherited(ipFill));
  EXPECT_EQ(p->Pen()->GetKind(), bkNone);
  EXPECT_TRUE(p->IsStylePropertyInherited(ipStroke));
  // "marker" is no declaration of the own style; the longhands are.
  EXPECT_FALSE(p->Style()->StyleValues().ContainsKey(u"marker"));
  EXPECT_EQ(p->GetMarkerStartURI(), u"s");
  EXPECT_EQ(p->Style()->GetStyleProp(ipFill), u"#ff0000");
}

// The style attribute wins over fill='blue', !important sets the style's important flag, and the
// preferred styles record that fill and stroke both came from the style attribute.
TEST_F(SVGGraphicTest, StyleAttributeBeatsPresentationAttributeAndMarksImportant) {
  Load(u"><path id='p' fill='blue' style='fill: red !important; stroke:#00ff00'/></svg>");
  TSVGGraphicElement* p = El(u"p");
  EXPECT_EQ(p->Style()->GetStyleProp(ipFill), u"red");
  EXPECT_TRUE(p->Style()->GetImportant());
  EXPECT_EQ(p->OwnBrush()->GetColor(), 0xFFFF0000u);
  EXPECT_EQ(p->Pen()->GetKind(), bkSolid);
  EXPECT_TRUE(p->GetPreferredStyles()->GetFill());
  EXPECT_TRUE(p->GetPreferredStyles()->GetStroke());
}

// Font size: root 20, the group's 2em gives 40, which is also p's em unit factor. Absolute opacity
// multiplies 0.5 x 0.5 = 0.25, while p's own stays 1. q inherits the fill explicitly but has its
// own stroke 'none'.
TEST_F(SVGGraphicTest, ChildrenInheritPaintsFontAndOpacityFromParents) {
  Load(
      u" fill='#0000ff' stroke='#00ff00' stroke-width='3' font-size='20' opacity='0.5'>"
      u"<g id='g' opacity='0.5' font-size='2em'><path id='p'/><path id='q' fill='inherit' stroke='none'/></g></svg>");
  TSVGGraphicElement* p = El(u"p");
  EXPECT_EQ(p->Brush()->GetColor(), 0xFF0000FFu);
  EXPECT_EQ(p->Pen()->GetKind(), bkSolid);
  EXPECT_EQ(p->Pen()->GetColor(), 0xFF00FF00u);
  EXPECT_FLOAT_EQ(p->Pen()->GetThickness(), 3);
  EXPECT_FLOAT_EQ(p->Font()->GetSize(), 40);
  EXPECT_FLOAT_EQ(p->GetUnitFactors()[suFontSize], 40);
  EXPECT_FLOAT_EQ(p->GetAbsoluteOpacity(), 0.25f);
  EXPECT_FLOAT_EQ(p->GetOpacity(), 1);  // opacity is not inherited
  TSVGGraphicElement* q = El(u"q");
  EXPECT_TRUE(q->IsStylePropertyInherited(ipFill));
  EXPECT_EQ(q->Brush()->GetColor(), 0xFF0000FFu);
  EXPECT_EQ(q->Pen()->GetKind(), bkNone);
}

// Clearing p's fill inherit flag before setting its colour makes the colour p's own. After that
// the parent's new white reaches only children that still inherit, such as the newly added r.
TEST_F(SVGGraphicTest, RecolouringAChildLeavesTheParentAlone) {
  Load(u" fill='#000000'><g id='g'><path id='p'/></g></svg>");
  TSVGGraphicElement* g = El(u"g");
  TSVGGraphicElement* p = El(u"p");
  EXPECT_EQ(p->Brush()->GetColor(), 0xFF000000u);
  doc.BeginUpdate();
  p->Inherits()->SetProperty(ipFill, false);
  p->Brush()->SetColor(0xFF123456);
  doc.EndUpdate();
  EXPECT_EQ(p->Brush()->GetColor(), 0xFF123456u);
  EXPECT_EQ(g->Brush()->GetColor(), 0xFF000000u);
  // A later change of the parent reaches a child that still inherits, not the recoloured one.
  g->Inherits()->SetProperty(ipFill, false);
  g->Brush()->SetColor(0xFFFFFFFF);
  EXPECT_EQ(p->Brush()->GetColor(), 0xFF123456u);
  auto* r = new TTestGraphicPath(&doc);
  g->AddItem(r);
  EXPECT_EQ(r->Brush()->GetColor(), 0xFFFFFFFFu);
}

// While esReading is set, Brush gives the element's own default black instead of the red resolved
// from the root; clearing the state resolves it again.
TEST_F(SVGGraphicTest, BrushWhileReadingIsUnresolved) {
  Load(u" fill='#ff0000'><path id='p'/></svg>");
  TSVGGraphicElement* p = El(u"p");
  p->Inherits()->SetProperty(ipFillOpacity, true);  // marks the paints for resolution
  p->FElementState.set(esReading);
  EXPECT_EQ(p->Brush()->GetColor(), 0xFF000000u);
  p->FElementState.reset(esReading);
  EXPECT_EQ(p->Brush()->GetColor(), 0xFFFF0000u);
}

// Trace of the cases: none then inherit leaves kind none, colour black and the flag set. url(#g)
// keeps kind solid with colour black; a later 'red' changes the colour and keeps the URI. A bare
// #g2 is no colour and is read as a reference. 'nonsense' after 'none' gives solid black.
// currentColor takes the colour declared before it.
TEST_F(SVGGraphicTest, PaintDeclarations) {
  struct Case {
    std::initializer_list<const char16_t*> decl;
    TVQGPBrushKind kind;
    TVQGPColor color;
    bool inherited;
    const char16_t* uri;
  };
  const Case cases[] = {
      {{u"fill: none", u"fill: blue"}, bkSolid, 0xFF0000FF, false, u""},
      {{u"fill: none", u"fill: inherit"}, bkNone, 0xFF000000, true, u""},
      {{u"fill: url(#g)"}, bkSolid, 0xFF000000, false, u"g"},
      {{u"fill: url(#g)", u"fill: red"}, bkSolid, 0xFFFF0000, false, u"g"},
      {{u"fill: #g2"}, bkSolid, 0xFF000000, false, u"g2"},
      {{u"fill: none", u"fill: nonsense"}, bkSolid, 0xFF000000, false, u""},
      {{u"color: #00ff00", u"fill: currentColor"}, bkSolid, 0xFF00FF00, false, u""},
      {{u"fill: red", u"stroke: blue"}, bkSolid, 0xFFFF0000, false, u""},  // absent fill keeps its flag
  };
  for (const Case& c : cases) {
    TSVGGraphicElement* e = Apply(c.decl);
    // The case index comes from pointer difference within the array and is attached to every
    // failure inside the loop.
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(e->OwnBrush()->GetKind(), c.kind);
    EXPECT_EQ(e->OwnBrush()->GetColor(), c.color);
    EXPECT_EQ(e->IsStylePropertyInherited(ipFill), c.inherited);
    EXPECT_EQ(e->OwnBrush()->GetURI(), UString(c.uri));
  }
  // Both declarations sit in one string, so the order within a single style also counts: color is
  // set before currentColor is read.
  TSVGGraphicElement* e = Apply({u"color: #00ff00; stroke: currentColor"});
  EXPECT_EQ(e->OwnPen()->GetKind(), bkSolid);
  EXPECT_EQ(e->OwnPen()->GetColor(), 0xFF00FF00u);
}

// opacity 2 is stored as given, while SetOpacity below clamps. fill-opacity 2 becomes 1,
// stroke-opacity -Infinity 0, 5% becomes 0.05 with the percent flag, a round cap also sets the
// dash cap, and the unreadable miter limit gives 4.
TEST_F(SVGGraphicTest, ValueDeclarations) {
  TSVGGraphicElement* e =
      Apply({u"visibility: hidden; display: inline; opacity: 2; fill-opacity: 2; "
             u"stroke-opacity: -Infinity; stroke-width: 5%; "
             u"cursor: url(\"a.cur\"), pointer; text-anchor: middle; font-style: italic; "
             u"stroke-linecap: round; stroke-linejoin: bevel; stroke-miterlimit: x"});
  // display and visibility are two properties: a displayed element may still be hidden
  EXPECT_FALSE(e->GetVisible());
  EXPECT_TRUE(e->GetDisplayed());
  EXPECT_FLOAT_EQ(e->GetOpacity(), 2);
  EXPECT_FLOAT_EQ(e->OwnBrush()->GetOpacity(), 1);
  EXPECT_FLOAT_EQ(e->OwnPen()->GetOpacity(), 0);
  EXPECT_FLOAT_EQ(e->OwnPen()->GetThickness(), 0.05f);
  EXPECT_TRUE(e->OwnPen()->GetThicknessIsPercent());
  EXPECT_EQ(e->GetCursor(), -21);
  EXPECT_EQ(e->GetTextAlign(), staCenter);
  EXPECT_TRUE(e->OwnFont()->GetStyle() & (1 << fsItalic));
  EXPECT_EQ(e->OwnPen()->GetStartCap(), lcRound);
  EXPECT_EQ(e->OwnPen()->GetDashCap(), dcRound);
  EXPECT_EQ(e->OwnPen()->GetJoin(), sjBevel);
  EXPECT_FLOAT_EQ(e->OwnPen()->GetMiterLimit(), 4);

  // The unknown text-anchor resets the alignment to staLeading and 'upright' clears italic;
  // visibility stays hidden.
  TSVGStyle later(u"", u"text-anchor: sideways; font-style: upright; visibility: hidden; display: none");
  e->ApplyStyle(&later);
  EXPECT_EQ(e->GetTextAlign(), staLeading);
  EXPECT_FALSE(e->OwnFont()->GetStyle() & (1 << fsItalic));
  EXPECT_FALSE(e->GetVisible());

  // A zero gap turns the dash into a solid line; a single value fills the two dash array entries.
  TSVGGraphicElement* d = Apply({u"stroke-dasharray: 5 0"});
  EXPECT_EQ(d->OwnPen()->GetDash(), sdSolid);
  TSVGGraphicElement* d1 = Apply({u"stroke-dasharray: 5"});
  EXPECT_EQ(d1->OwnPen()->GetDash(), sdCustom);
  EXPECT_EQ(d1->OwnPen()->TVQGPPen::GetDashArray().size(), 2u);
}

// URL( in capitals and a bare #f are both accepted. marker-end reads m, not e, although url(#e)
// follows the shorthand in the same string. GetClipURIElement finds nothing because no element has
// id c.
TEST_F(SVGGraphicTest, ReferencesAndMarkerShorthand) {
  TSVGGraphicElement* e = Apply({u"clip-path: URL(#c); filter: #f; marker: url(#m); marker-end: url(#e)"});
  EXPECT_EQ(e->GetClipURI(), u"c");
  EXPECT_EQ(e->GetFilterURI(), u"f");
  EXPECT_EQ(e->GetMarkerStartURI(), u"m");
  EXPECT_EQ(e->GetMarkerMidURI(), u"m");
  EXPECT_EQ(e->GetMarkerEndURI(), u"m");
  EXPECT_FALSE(e->IsStylePropertyInherited(ipMarkerEnd));
  EXPECT_EQ(e->GetClipURIElement(), nullptr);  // names nothing
}

// The colour is inherited lime at first. SetOpacity clamps 3 to 1, SetWidth clamps -5 to 0, and
// making an element its own parent throws.
TEST_F(SVGGraphicTest, SetterRuleAndParentChecks) {
  Load(u" color='#00ff00'><path id='p'/></svg>");
  TSVGGraphicElement* p = El(u"p");
  EXPECT_EQ(p->GetColor(), 0xFF00FF00u);
  // Same as the own field (0) but not the inherited value: stored, flag cleared.
  p->SetColor(0);
  EXPECT_FALSE(p->IsStylePropertyInherited(ipColor));
  EXPECT_EQ(p->GetColor(), 0u);
  p->SetOpacity(3);
  EXPECT_FLOAT_EQ(p->GetOpacity(), 1);
  p->SetWidth(-5);
  EXPECT_FLOAT_EQ(p->GetWidth(), 0);
  EXPECT_THROW(p->SetParent(p), EInvalidOperation);
}

// Clear empties the children and returns the brush to black, the pen to none, the inheritance
// flags to SVGDefaultInheritedProperties, x to 0, the transform to empty and the style to no
// declarations.
TEST_F(SVGGraphicTest, ClearRestoresInitialValues) {
  Load(u" fill='red' stroke='blue' transform='translate(3 4)' x='7'><path/></svg>");
  EXPECT_FALSE(doc.IsStylePropertyInherited(ipFill));
  EXPECT_EQ(doc.GetTransformMatrix(), u"translate(3 4)");
  doc.Clear();
  EXPECT_EQ(doc.ItemCount(), 0);
  EXPECT_EQ(doc.OwnBrush()->GetColor(), 0xFF000000u);
  EXPECT_EQ(doc.OwnPen()->GetKind(), bkNone);
  EXPECT_TRUE(doc.IsStylePropertyInherited(ipFill));
  EXPECT_EQ(doc.Inherits()->GetValue(), SVGDefaultInheritedProperties());
  EXPECT_FLOAT_EQ(doc.GetX(), 0);
  EXPECT_EQ(doc.GetTransformMatrix(), u"");
  EXPECT_EQ(doc.Style()->StyleValues().Count(), 0);
}

}  // namespace
