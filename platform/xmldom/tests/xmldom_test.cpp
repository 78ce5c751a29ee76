/*
 * Tests the xmldom wrapper end to end. It covers loading text with namespaces, entities, CDATA and
 * comments, and errors that leave the previous tree intact. It checks that DTDs are refused by
 * default and that entity expansion is bounded when they are allowed. It also builds a tree,
 * writes it and reads it back to identical text, and makes a UTF-8 round trip through a memory
 * stream.
 */
#include "platform/xmldom/xmldom.h"

#include <gtest/gtest.h>

using namespace xmldom;

TEST(XmlDom, LoadsElementsAttributesNamespacesAndText) {
  TXMLDocument doc;
  // The declaration names windows-1252, but LoadFromText rewrites it to UTF-8, so the already
  // decoded non-ASCII text reaches the parser unchanged.
  doc.LoadFromText(U8(R"(<?xml version="1.0" encoding="windows-1252"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10">
  <!-- note -->
  <text x="1">Straße &amp; <tspan>mehr</tspan></text>
  <style><![CDATA[a > b {}]]></style>
  <use xlink:href="#t"/>
</svg>)"));
  TXMLNode* root = doc.DocumentElement();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->NodeName(), u"svg");
  EXPECT_EQ(root->NamespaceURI(), u"http://www.w3.org/2000/svg");
  EXPECT_EQ(root->GetAttributeDef(u"width"), u"10");
  EXPECT_EQ(root->LookupNamespaceURI(u"xlink"), u"http://www.w3.org/1999/xlink");
  TXMLNode* text = root->FindChildElement(u"text");
  ASSERT_NE(text, nullptr);
  // Text joins the text of the descendants, with &amp; already expanded.
  EXPECT_EQ(text->Text(), U8("Straße & mehr"));
  EXPECT_EQ(text->NamespaceURI(), u"http://www.w3.org/2000/svg");
  TXMLNode* style = root->FindChildElement(u"style");
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->Child(0)->NodeType(), TXMLNodeType::ntCData);
  EXPECT_EQ(style->Text(), u"a > b {}");
  UString href;
  EXPECT_TRUE(root->FindChildElement(u"use")->GetAttributeNS(u"http://www.w3.org/1999/xlink", u"href", href));
  EXPECT_EQ(href, u"#t");
  // GetAttribute matches the qualified name xlink:href, so the bare local name finds nothing.
  EXPECT_FALSE(root->FindChildElement(u"use")->GetAttribute(u"href", href));
}

TEST(XmlDom, ParseErrorsCarryReasonAndPositionAndKeepTheOldContent) {
  TXMLDocument doc;
  doc.LoadFromText(u"<a/>");
  struct Case {
    const char16_t* text;
    int line;
  } cases[] = {{u"<a>\n<b></a>", 2}, {u"", 0}, {u"<a x=1/>", 1}, {u"<a/><b/>", 1}};
  for (const auto& c : cases) {
    try {
      doc.LoadFromText(c.text);
      ADD_FAILURE() << "no error";
    } catch (const EXMLDocError& e) {
      EXPECT_FALSE(e.Reason.empty());
      if (c.line > 0) {
        EXPECT_EQ(e.Line, c.line);
      }
    }
  }
  // Every failed load left the earlier <a/> in place.
  ASSERT_NE(doc.DocumentElement(), nullptr);
  EXPECT_EQ(doc.DocumentElement()->NodeName(), u"a");
}

TEST(XmlDom, DocumentTypeIsRefusedUnlessAllowed) {
  const UString text = u"<!DOCTYPE svg [<!ENTITY e \"ent\">]><svg>&e;</svg>";
  TXMLDocument doc;
  EXPECT_THROW(doc.LoadFromText(text), EXMLDocError);
  doc.ProhibitDTD = false;
  doc.LoadFromText(text);
  EXPECT_EQ(doc.DocumentElement()->Text(), u"ent");

  // Internal entities expand in attributes too; external ones never load.
  doc.LoadFromText(u"<!DOCTYPE svg [<!ENTITY e \"v\"><!ENTITY x SYSTEM \"file://" QVT_SOURCE_DIR
                   u"/platform/xmldom/CMakeLists.txt\">]><svg a=\"&e;&e;\">[&x;]</svg>");
  // &e; twice in the attribute gives vv, and the external entity x adds nothing, leaving [].
  EXPECT_EQ(doc.DocumentElement()->GetAttributeDef(u"a"), u"vv");
  EXPECT_EQ(doc.DocumentElement()->Text(), u"[]");

  // Nested entities that would expand to gigabytes are refused instead of exhausting memory.
  UString bomb = u"<!DOCTYPE svg [<!ENTITY a0 \"xxxxxxxxxx\">";
  // a0 is 10 characters and each level holds ten references to the one below, so a9 would reach
  // 10^10 characters, far past the expansion budget.
  for (int i = 1; i <= 9; ++i) {
    bomb += u"<!ENTITY a" + UString(1, char16_t(u'0' + i)) + u" \"";
    for (int k = 0; k < 10; ++k) bomb += u"&a" + UString(1, char16_t(u'0' + i - 1)) + u";";
    bomb += u"\">";
  }
  bomb += u"]><svg>&a9;</svg>";
  EXPECT_THROW(doc.LoadFromText(bomb), EXMLDocError);
  EXPECT_EQ(doc.DocumentElement()->GetAttributeDef(u"a"), u"vv");

  // A namespace declaration reads like any attribute: entities expanded, "&amp;" one ampersand,
  // and what is written reads back the same.
  doc.LoadFromText(u"<!DOCTYPE svg [<!ENTITY e \"v\">]><svg><a:b xmlns:a=\"urn:&e;&amp;x\" a:c=\"0\"/></svg>");
  const TXMLNode* b = doc.DocumentElement()->Child(0);
  EXPECT_EQ(b->NamespaceURI(), u"urn:v&x");
  EXPECT_EQ(b->GetAttributeDef(u"xmlns:a"), u"urn:v&x");
  const UString written = doc.SaveToText(false);
  TXMLDocument again;
  again.LoadFromText(written);
  EXPECT_EQ(again.SaveToText(false), written);
}

TEST(XmlDom, EditAndWriteBackRoundTrips) {
  TXMLDocument doc;
  TXMLNode* root = doc.CreateDocumentElement(u"svg", u"http://www.w3.org/2000/svg");
  // The quote, <, >, &, tab and newline must all come back unchanged from the attribute.
  root->SetAttribute(u"title", u"a\"b<c>&\td\ne");
  TXMLNode* title = root->AddChildElement(u"title", u"http://www.w3.org/2000/svg");
  // The root already declares the svg namespace, so no xmlns attribute is added here, unlike on
  // meta below.
  EXPECT_TRUE(title->Attributes().empty());  // namespace already in scope
  title->SetText(u"x < y");
  TXMLNode* foreign = root->AddChildElement(u"meta", u"urn:other");
  EXPECT_EQ(foreign->GetAttributeDef(u"xmlns"), u"urn:other");
  // A ]]> inside CDATA has to be split over two sections when written.
  root->AddChildElement(u"style")->AddTextNode(u"a]]>b", true);
  const UString written = doc.SaveToText();

  TXMLDocument again;
  again.LoadFromText(written);
  TXMLNode* r = again.DocumentElement();
  EXPECT_EQ(r->GetAttributeDef(u"title"), u"a\"b<c>&\td\ne");
  EXPECT_EQ(r->FindChildElement(u"title")->Text(), u"x < y");
  EXPECT_EQ(r->FindChildElement(u"meta")->NamespaceURI(), u"urn:other");
  EXPECT_EQ(r->FindChildElement(u"style")->Text(), u"a]]>b");
  EXPECT_EQ(again.SaveToText(), written);

  EXPECT_TRUE(r->RemoveAttribute(u"title"));
  EXPECT_FALSE(r->RemoveAttribute(u"title"));
  EXPECT_TRUE(r->RemoveChild(r->FindChildElement(u"meta")));
  EXPECT_EQ(r->FindChildElement(u"meta"), nullptr);
  // r is not its own child, so nothing is removed.
  EXPECT_FALSE(r->RemoveChild(r));
}

TEST(XmlDom, StreamRoundTripKeepsUtf8) {
  TXMLDocument doc;
  doc.LoadFromText(U8("<a b=\"ä\">€</a>"));
  TMemoryStream ms;
  doc.SaveToStream(ms);
  ms.SetPosition(0);
  TXMLDocument again;
  again.LoadFromStream(ms);
  EXPECT_EQ(again.DocumentElement()->GetAttributeDef(u"b"), U8("ä"));
  EXPECT_EQ(again.DocumentElement()->Text(), U8("€"));
}
