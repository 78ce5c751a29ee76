/*
 * Tests the document's element events by logging their order. It covers parsing and parsed nodes
 * while loading, added and removed children with their change notifications, silence during Clear,
 * reload and destruction, and the asking and saved events while writing XML. Name keeps log
 * entries readable by falling back to the element name for automatic ids. ForEachElement checks
 * that the reading and writing states are cleared across the whole tree.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/rtl.h"
#include "svg/document/vqsvgdocument.h"

namespace {

// The element's id, or its element name when it has none of its own.
std::string Name(const TSVGElement* e) {
  const UString& id = e->GetID();
  // rfind with start 0 only tests whether the id begins with ID#.
  return UStringToUtf8(id.empty() || id.rfind(u"ID#", 0) == 0 ? e->SVGTypeName() : id);
}

// Every element of the tree, the root first.
void ForEachElement(TSVGElement* root, const std::function<void(TSVGElement*)>& f) {
  // Visits the root before its children, depth first.
  f(root);
  for (int i = 0; i < root->ItemCount(); ++i) ForEachElement(root->Item(i), f);
}

// Builds an element of the class registered for the type, owned by owner.
TSVGElement* NewElement(TSVGElementType type, TSVGElement* owner) { return SVGElementClass(type).Create(owner); }

// The nested svg element checks that its elements still report to the top document.
const UString kTree =
    u"<svg xmlns='http://www.w3.org/2000/svg'><g id='g'><rect id='r' width='1' height='1'/></g>"
    u"<svg id='inner'><circle id='c' r='1'/></svg></svg>";

}  // namespace

TEST(SVGElementEvents, ParsingAndParsedNodesInDocumentOrder) {
  TSVGDocument doc;
  std::string log;
  int added = 0;
  doc.OnParsingNode = [&](TSVGElement* sender, const TSVGXMLNode* node) {
    // Nothing of the node is read yet.
    EXPECT_TRUE(sender->FElementState.test(esReading));
    // The element already exists and has its tag's type name, but no children yet.
    EXPECT_EQ(sender->SVGTypeName(), node->LocalName());
    EXPECT_EQ(sender->ItemCount(), 0);
    // Falls back to the tag name when the node has no id.
    log += "+" + UStringToUtf8(node->GetAttributeDef(u"id", node->LocalName())) + " ";
  };
  doc.OnParsedNode = [&](TSVGElement* sender, TSVGElement* element) {
    // Parsed events always come from the top document, nested svg included.
    EXPECT_EQ(sender, &doc);
    log += "-" + Name(element) + " ";
  };
  doc.OnAddElement = [&](TSVGElement*, TSVGElement*) { ++added; };

  doc.LoadFromText(kTree);
  // Depth first; the elements of the nested svg element report to the top document.
  EXPECT_EQ(log, "+svg +g +r -r -g +inner +c -c -inner -svg ");
  EXPECT_EQ(added, 0);  // the document is updating while it loads
  ForEachElement(&doc, [](TSVGElement* e) { EXPECT_FALSE(e->FElementState.test(esReading)) << Name(e); });
}

TEST(SVGElementEvents, FailingChildLeavesItsAncestorsReading) {
  TSVGDocument doc;
  TSVGOptions options = doc.GetOptions();
  options.reset(soSkipUnknownXML);
  doc.SetOptions(options);
  std::string parsed;
  doc.OnParsedNode = [&](TSVGElement*, TSVGElement* element) { parsed += Name(element) + " "; };

  // bogus is unknown under strict options, so loading throws after r was parsed.
  EXPECT_THROW(doc.LoadFromText(u"<svg xmlns='http://www.w3.org/2000/svg'><g id='g'><rect id='r'/><bogus/></g></svg>"),
               ESVGException);
  EXPECT_EQ(parsed, "r ");
  ASSERT_EQ(doc.ItemCount(), 1);
  TSVGElement* g = doc.Item(0);
  // The throw skipped the end of reading for doc and g, so both keep the reading state, while the
  // finished r has cleared it.
  EXPECT_TRUE(doc.FElementState.test(esReading));
  EXPECT_TRUE(g->FElementState.test(esReading));
  EXPECT_FALSE(g->Item(0)->FElementState.test(esReading));
  // Every update bracket is closed again.
  EXPECT_EQ(doc.UpdateCount(), 0);
  EXPECT_EQ(g->UpdateCount(), 0);
}

TEST(SVGElementEvents, AddAndRemoveChildren) {
  TSVGDocument doc;
  doc.LoadFromText(kTree);
  TSVGElement* g = doc.Item(0);
  TSVGElement* inner = doc.Item(1);
  std::string log;
  doc.OnAddElement = [&](TSVGElement* sender, TSVGElement* element) {
    EXPECT_EQ(element->GetParent(), sender);
    // Added events fire after insertion, with the parent set and the child in the list.
    EXPECT_GE(sender->IndexOfItem(element), 0);
    log += "+" + Name(sender) + ":" + Name(element) + " ";
  };
  doc.OnRemoveElement = [&](TSVGElement* sender, TSVGElement* element) {
    // Out of the list but not yet freed: reading it must be safe.
    EXPECT_LT(sender->IndexOfItem(element), 0);
    log += "-" + Name(sender) + ":" + Name(element) + " ";
  };
  doc.OnChange = [&](TObject*) { log += "change "; };

  // Each add gives the added event, then one change.
  doc.AddItem(NewElement(etLine, &doc));
  g->AddItem(NewElement(etEllipse, &doc));
  // The path is owned by the nested svg element, yet its event still reaches the document's
  // handler.
  inner->AddItem(NewElement(etPath, inner));
  EXPECT_EQ(log, "+svg:line change +g:ellipse change +inner:path change ");

  log.clear();
  // g's items are r and the ellipse, so index 1 is the ellipse; inner holds only c; the document's
  // last item is the line.
  g->DeleteItem(1);
  inner->DeleteItem(0);
  doc.DeleteItem(doc.ItemCount() - 1);
  // Each removal gives the removed event, then one change.
  EXPECT_EQ(log, "-g:ellipse change -inner:c change -svg:line change ");

  // Taking a child out is a change, not a removal.
  log.clear();
  std::unique_ptr<TSVGElement> taken(g->ExtractItem(g->Item(0)));
  EXPECT_EQ(log, "change ");

  // Nothing while the document updates; one change at the end.
  log.clear();
  doc.BeginUpdate();
  g->AddItem(taken.release());
  // Deleting g itself inside the bracket also fires no removal event.
  g->DeleteItem(0);
  doc.DeleteItem(0);
  doc.EndUpdate();
  EXPECT_EQ(log, "change ");
}

TEST(SVGElementEvents, NoRemovalEventsWhileTheDocumentIsClearedOrDestroyed) {
  int removed = 0;
  {
    TSVGDocument doc;
    doc.LoadFromText(kTree);
    doc.OnRemoveElement = [&](TSVGElement*, TSVGElement*) { ++removed; };
    // Clear removes every element without OnRemoveElement, and so do the reload below and the
    // destructor at the end of the scope.
    doc.Clear();
    EXPECT_EQ(doc.ItemCount(), 0);
    doc.LoadFromText(kTree);
  }
  EXPECT_EQ(removed, 0);
}

TEST(SVGElementEvents, SavingElementsCanBeDeclined) {
  const UString text =
      u"<svg xmlns='http://www.w3.org/2000/svg'><g id='keep'><rect id='r1' width='1' height='1'/></g>"
      u"<g id='drop'><rect id='r2' width='1' height='1'/></g></svg>";
  const struct {
    bool enabled, exportDisabled, veto;
    const char* events;  // ?: asked, !: saved
    const char* written;
  } cases[] = {
      {true, false, true, "?keep ?r1 !r1 !keep ?drop !svg ", "keep "},
      {false, false, false, "?keep ?r1 !r1 !keep !svg ", "keep "},
      {false, true, false, "?keep ?r1 !r1 !keep ?drop ?r2 !r2 !drop !svg ", "keep drop "},
  };
  for (const auto& c : cases) {
    TSVGDocument doc;
    doc.LoadFromText(text);
    TSVGOptions options = doc.GetOptions();
    options.set(soExportDisabled, c.exportDisabled);
    doc.SetOptions(options);
    doc.Item(1)->SetEnabled(c.enabled);
    std::string log;
    doc.OnSavingElement = [&](TSVGElement* sender, TSVGElement* element, TSVGXMLNode* node, bool& doSave) {
      EXPECT_EQ(sender, &doc);
      // Every ask starts with doSave true, before the element enters the writing state, and with
      // the node already made under the element's tag name.
      EXPECT_TRUE(doSave);
      EXPECT_EQ(node->LocalName(), element->SVGTypeName());
      EXPECT_FALSE(element->FElementState.test(esWriting));
      log += "?" + Name(element) + " ";
      if (c.veto && element->GetID() == u"drop") doSave = false;
    };
    doc.OnSavedElement = [&](TSVGElement* sender, TSVGElement* element, TSVGXMLNode*) {
      EXPECT_EQ(sender, &doc);
      // The saved event comes while the element is still in the writing state.
      EXPECT_TRUE(element->FElementState.test(esWriting));
      log += "!" + Name(element) + " ";
    };

    xmldom::TXMLDocument xml;
    // Saving into an empty XML document builds its root element, which the loop below reads.
    doc.SaveToXML(xml);
    EXPECT_EQ(log, c.events) << c.enabled << c.exportDisabled << c.veto;
    // A skipped element leaves no empty tag behind.
    std::string written;
    const TSVGXMLNode* root = xml.DocumentElement();
    for (int i = 0; i < root->ChildCount(); ++i) {
      const TSVGXMLNode* child = root->Child(i);
      EXPECT_EQ(child->LocalName(), u"g");
      written += UStringToUtf8(child->GetAttributeDef(u"id")) + " ";
    }
    EXPECT_EQ(written, c.written) << c.enabled << c.exportDisabled << c.veto;
    // The writing state is cleared on every element afterwards, skipped ones included.
    ForEachElement(&doc, [](TSVGElement* e) { EXPECT_FALSE(e->FElementState.test(esWriting)) << Name(e); });
  }
}
