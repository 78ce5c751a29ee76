#include "svg/document/vqsvgelement.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A stand-in document: owns the element table, counts change events and creates children by name.
class TTestDocument : public TSVGElement {
 public:
  TTestDocument() : TSVGElement(nullptr) {}
  // Children are freed in the body so their ids can still be removed from Table, which is
  // destroyed before the base destructor runs.
  ~TTestDocument() override { ClearItems(); }
  // Owned elements register and unregister their ids here.
  TSVGElementTable* GetAllItems() override { return &Table; }
  TSVGOptions GetOptions() const override { return Options; }
  TSVGElementType GetSVGType() const override { return etDoc; }
  TSVGElementTypes ChildSVGTypes() const override { return SVGElementTypes({etGroup, etDesc}); }
  // Counts only outside an update bracket. The change reported when a bracket closes carries a
  // null sender, as the notification test checks.
  void DoChange(TSVGElement* sender) override {
    if (FUpdateCount <= 0) {
      ++Changes;
      LastSender = sender;
    }
  }
  int AddChildFromXML(const TSVGXMLNode* node) override {
    // Only g children are handled here. Anything else goes to the base, which skips it or throws
    // depending on soSkipUnknownXML.
    if (node->IsElement() && node->LocalName() == u"g") return AddItem(new TTestGroup(this));
    return TSVGElement::AddChildFromXML(node);
  }
  UString ClassName() const override { return u"TTestDocument"; }

  class TTestGroup : public TSVGElement {
   public:
    using TSVGElement::TSVGElement;
    TSVGElementType GetSVGType() const override { return etGroup; }
    TSVGElementTypes ChildSVGTypes() const override { return SVGElementTypes({etGroup}); }
    TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TTestGroup(aOwner); }
    UString ClassName() const override { return u"TTestGroup"; }
    int AddChildFromXML(const TSVGXMLNode* node) override {
      // Nested groups take the group's owner, not the group, so every level shares the document's
      // table.
      if (node->IsElement() && node->LocalName() == u"g") return AddItem(new TTestGroup(GetOwner()));
      return TSVGElement::AddChildFromXML(node);
    }
  };

  TSVGElementTable Table;
  TSVGOptions Options = SVGDefaultOptions;
  int Changes = 0;
  TSVGElement* LastSender = nullptr;
};
using TTestGroup = TTestDocument::TTestGroup;

// The unique_ptr keeps the parsed DOM alive while elements read from its nodes.
std::unique_ptr<xmldom::TXMLDocument> Xml(const UString& text) {
  auto doc = std::make_unique<xmldom::TXMLDocument>();
  doc->LoadFromText(text);
  return doc;
}

}  // namespace

TEST(SVGElementIds, AutomaticUniqueAndEnforcedIds) {
  TTestDocument doc;
  auto* a = new TTestGroup(&doc);
  doc.AddItem(a);
  // Automatic ids count up per added element: ID#0, ID#1, and later ID#3 for the fourth.
  EXPECT_EQ(a->GetID(), u"ID#0");
  auto* b = new TTestGroup(&doc);
  doc.AddItem(b);
  EXPECT_EQ(b->GetID(), u"ID#1");
  a->SetID(u"x");
  b->SetID(u"x");
  // A taken id gets a Copy suffix, and the next one gets a numbered suffix.
  EXPECT_EQ(b->GetID(), u"x Copy");
  auto* c = new TTestGroup(&doc);
  doc.AddItem(c);
  c->SetID(u"x");
  EXPECT_EQ(c->GetID(), u"x Copy (1)");
  // Renaming moved entries instead of adding them: three elements, three keys, and ID#0 is gone.
  EXPECT_EQ(doc.Table.Count(), 3);
  TSVGElement* found = nullptr;
  EXPECT_TRUE(doc.Table.TryGetValue(u"x", found));
  EXPECT_EQ(found, a);
  EXPECT_FALSE(doc.Table.ContainsKey(u"ID#0"));

  doc.Options.set(soEnforceUniqueID);
  auto* d = new TTestGroup(&doc);
  doc.AddItem(d);
  const UString automatic = d->GetID();
  EXPECT_EQ(automatic, u"ID#3");
  // Under soEnforceUniqueID a duplicate throws, and the element keeps its automatic id.
  EXPECT_THROW(d->SetID(u"x"), EListError);
  EXPECT_EQ(d->GetID(), automatic);

  doc.DeleteItem(doc.IndexOfItem(a));
  EXPECT_FALSE(doc.Table.ContainsKey(u"x"));
  // Deleting a removes key x; b, c and d remain.
  EXPECT_EQ(doc.Table.Count(), 3);

  // Without an owner there is no table: the id starts empty and is stored as given.
  TSVGElement loose(nullptr);
  EXPECT_EQ(loose.GetID(), u"");
  loose.SetID(u"free");
  EXPECT_EQ(loose.GetID(), u"free");
}

TEST(SVGElementTree, ChildrenParentsAndRelations) {
  TTestDocument doc;
  auto* g1 = new TTestGroup(&doc);
  auto* g2 = new TTestGroup(&doc);
  doc.AddItem(g1);
  doc.AddItem(g2);
  auto* inner = new TTestGroup(&doc);
  g1->AddItem(inner);
  EXPECT_EQ(inner->GetParent(), g1);

  // A type outside the parent's child types is refused and handed back.
  std::unique_ptr<TSVGElement> plain(new TSVGElement(&doc));
  // The element is of the plain base type, which g does not list among its child types. The
  // unique_ptr keeps it because a refused element stays with the caller.
  try {
    g1->AddItem(plain.get());
    ADD_FAILURE();
  } catch (const ESVGException& e) {
    EXPECT_EQ(e.Message(), u"SVG element <g> does not allow children of <TSVGElement> element type");
  }
  EXPECT_EQ(g1->ItemCount(), 1);
  EXPECT_EQ(plain->GetParent(), nullptr);
  // An element cannot become its own parent.
  EXPECT_THROW(g1->SetParent(g1), EInvalidOperation);

  EXPECT_TRUE(doc.HasChild(g1));
  EXPECT_FALSE(doc.HasChild(inner));
  EXPECT_TRUE(doc.HasDescendant(inner));
  EXPECT_TRUE(inner->HasAncestor(&doc));
  EXPECT_FALSE(g1->HasAncestor(inner));
  EXPECT_TRUE(g1->HasSibling(g2));
  EXPECT_FALSE(inner->HasSibling(g2));
  EXPECT_TRUE(g2->HasPreceding(g1));
  EXPECT_FALSE(g1->HasPreceding(g2));
  EXPECT_TRUE(g1->HasPreceding(inner));
  EXPECT_TRUE(g2->HasFollowing(g1));

  EXPECT_TRUE(inner->IsEnabled());
  // IsEnabled follows disabled ancestors, while GetEnabled still gives the element's own flag.
  g1->SetEnabled(false);
  EXPECT_FALSE(inner->IsEnabled());
  EXPECT_TRUE(inner->GetEnabled());

  // Extracting hands the child over; deleting a parent frees its subtree and unregisters ids.
  EXPECT_EQ(g1->ExtractItem(inner), inner);
  EXPECT_EQ(inner->GetParent(), nullptr);
  g2->AddItem(inner);
  inner->SetID(u"deep");
  // Deleting g2 frees inner with it and drops its id deep from the table.
  doc.DeleteItem(doc.IndexOfItem(g2));
  EXPECT_FALSE(doc.Table.ContainsKey(u"deep"));
  EXPECT_EQ(doc.ItemCount(), 1);
}

TEST(SVGElementNotification, UpdatesAndListeners) {
  TTestDocument doc;
  auto* g = new TTestGroup(&doc);
  doc.AddItem(g);
  doc.Changes = 0;

  g->SetTitle(u"t");
  EXPECT_EQ(doc.Changes, 1);
  EXPECT_EQ(doc.LastSender, g);
  // Setting an equal value reports nothing.
  g->SetTitle(u"t");  // unchanged: nothing
  EXPECT_EQ(doc.Changes, 1);

  doc.BeginUpdate();
  g->SetLanguage(u"de");
  g->RequiredFeatures()->Add(u"#Shape");
  doc.EndUpdate();
  // Two changes inside the bracket give one notification, whose sender is null.
  EXPECT_EQ(doc.Changes, 2);
  EXPECT_EQ(doc.LastSender, nullptr);

  g->BeginUpdate();
  g->BeginUpdate();
  g->EndUpdate();
  EXPECT_EQ(doc.Changes, 2);
  // Nested brackets on an element report once when the outermost one closes, even with no property
  // changed inside.
  g->EndUpdate();
  EXPECT_EQ(doc.Changes, 3);

  auto* user = new TTestGroup(&doc);
  doc.AddItem(user);
  doc.Changes = 0;
  g->ChangeNotification(user);
  g->ChangeNotification(user);
  // Registering the same listener twice keeps one entry.
  EXPECT_EQ(g->ListenerCount(), 1);
  g->NotifyListeners();
  // NotifyListeners makes the listener report a change with g as sender.
  EXPECT_EQ(doc.Changes, 1);
  EXPECT_EQ(doc.LastSender, g);
  g->RemoveChangeNotification(user);
  g->NotifyListeners();
  EXPECT_EQ(doc.Changes, 1);
}

TEST(SVGElementXml, ReadsWritesAndCopies) {
  auto xml = Xml(u"<svg xmlns='http://www.w3.org/2000/svg'>"
                 u"<g id='a' lang='en-US, de' class='x  y' requiredFeatures='#Shape,#Image' title='attr'>"
                 u"<title>Heading</title><desc>Line</desc><g/><namedview/></g><g id='ID#9'/></svg>");
  TTestDocument doc;
  doc.LoadFromXML(xml->DocumentElement());
  ASSERT_EQ(doc.ItemCount(), 2);
  TSVGElement* a = doc.Item(0);
  EXPECT_EQ(a->GetID(), u"a");
  // The title child element wins over the title attribute.
  EXPECT_EQ(a->GetTitle(), u"Heading");
  EXPECT_EQ(a->Description()->Get(0), u"Line");
  EXPECT_EQ(a->Classes()->Count(), 2);
  EXPECT_EQ(a->RequiredFeatures()->Get(1), u"#Image");
  // The unknown namedview child is skipped under the default options, leaving one child.
  EXPECT_EQ(a->ItemCount(), 1);
  // The reading state is cleared once the element is fully read.
  EXPECT_FALSE(a->FElementState.test(esReading));
  EXPECT_TRUE(a->HasLanguage(u"en"));
  // en matches the listed en-US, and DE matches de.
  EXPECT_TRUE(a->HasLanguage(u"DE"));
  EXPECT_FALSE(a->HasLanguage(u"fr"));

  xmldom::TXMLDocument out;
  TSVGXMLNode* root = out.CreateDocumentElement(u"svg", SVGNamespaceURI);
  doc.SaveToXML(root);
  const TSVGXMLNode* ga = root->Child(0);
  EXPECT_EQ(ga->NodeName(), u"g");
  EXPECT_EQ(ga->GetAttributeDef(u"id"), u"a");
  // Written lists are normalised: repeated blanks collapse and commas become single blanks, while
  // lang is written back as read.
  EXPECT_EQ(ga->GetAttributeDef(u"class"), u"x y");
  EXPECT_EQ(ga->GetAttributeDef(u"requiredFeatures"), u"#Shape #Image");
  EXPECT_EQ(ga->GetAttributeDef(u"lang"), u"en-US, de");
  EXPECT_EQ(ga->FindChildElement(u"title")->Text(), u"Heading");
  EXPECT_FALSE(root->Child(1)->HasAttribute(u"id"));  // "ID#" ids stay unwritten
  EXPECT_FALSE(ga->Child(ga->ChildCount() - 1)->HasAttribute(u"id"));

  // Disabled elements are written only under soExportDisabled.
  a->SetEnabled(false);
  xmldom::TXMLDocument out2;
  doc.SaveToXML(out2.CreateDocumentElement(u"svg", SVGNamespaceURI));
  // The disabled g a is left out entirely, so only the second g remains.
  EXPECT_EQ(out2.DocumentElement()->ChildCount(), 1);  // no empty tag in its place
  EXPECT_FALSE(out2.DocumentElement()->Child(0)->HasAttribute(u"id"));
  a->SetEnabled(true);

  // Clone copies properties and the subtree; the copy's id is made unique in the same table.
  std::unique_ptr<TSVGElement> copy(a->Clone(&doc));
  // NewInstance keeps the subclass, and the copied child points back to the copy as parent.
  EXPECT_EQ(copy->ClassName(), u"TTestGroup");
  EXPECT_EQ(copy->GetID(), u"a Copy");
  EXPECT_EQ(copy->GetTitle(), u"Heading");
  EXPECT_EQ(copy->ItemCount(), 1);
  EXPECT_EQ(copy->Item(0)->GetParent(), copy.get());

  auto bad = Xml(u"<svg><g><unknownThing/></g></svg>");
  TTestDocument strict;
  strict.Options.reset(soSkipUnknownXML);
  try {
    strict.LoadFromXML(bad->DocumentElement());
    ADD_FAILURE();
  } catch (const ESVGException& e) {
    // In strict mode the unknown child of the nested g aborts the load with its tag name in the
    // message.
    EXPECT_EQ(e.Message(), u"Unknown SVG element <ntElement> in document: unknownThing");
  }
}

TEST(SVGElementClasses, Table) {
  EXPECT_EQ(SVGTypeOfName(u"rect"), etRectangle);
  // Tag lookup is case-sensitive.
  EXPECT_EQ(SVGTypeOfName(u"Rect"), etNone);
  EXPECT_TRUE(IsUnsupportedSVGType(etFont));
  EXPECT_TRUE(IsUnsupportedSVGType(etForeignObject));
  // view is not among the unsupported types; font and foreignObject are.
  EXPECT_FALSE(IsUnsupportedSVGType(etView));
  RegisterSVGElementClass(etGroup, u"TTestGroup", [](TSVGElement* owner) { return new TTestGroup(owner); });
  // Classes are found again by the name given at registration.
  const TSVGElementClassInfo* info = GetSVGElementClass(u"TTestGroup");
  ASSERT_NE(info, nullptr);
  std::unique_ptr<TSVGElement> made(info->Create(nullptr));
  EXPECT_EQ(made->GetSVGType(), etGroup);
  EXPECT_EQ(GetSVGElementClass(u"TNothing"), nullptr);
  try {
    // Unlike GetSVGElementClass, which returns nullptr, this lookup throws for an unknown name.
    FindSVGElementClass(u"TNothing");
    ADD_FAILURE();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), u"Klasse TNothing nicht gefunden");
  }
}
