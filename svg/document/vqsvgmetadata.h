// Elements that are kept but never drawn: metadata, script, and the placeholders that stand in
// for every element type the engine does not draw (fonts, filters, animation, foreign objects,
// view). Each keeps the XML it was read from and writes it back unchanged.
#pragma once

#include "svg/document/vqsvgelement.h"

class TSVGMetadata : public TSVGElement {
 public:
  explicit TSVGMetadata(TSVGElement* aOwner) : TSVGElement(aOwner) {}
  UString ClassName() const override { return u"TSVGMetadata"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGMetadata(aOwner); }
  TSVGElementType GetSVGType() const override { return etMetadata; }

  // The element's whole XML text as read (namespaces it uses declared on its root).
  const UString& GetXML() const { return FXML; }
  void SetXML(const UString& value);

  // The base attributes, then the node's XML text.
  void ReadAttributes(const TSVGXMLNode* node) override;
  // Replaces the node's attributes and content by the kept XML; no base attributes.
  void WriteAttributes(TSVGXMLNode* node) override;
  // The content stays in the kept XML: no child elements.
  int AddChildFromXML(const TSVGXMLNode*) override { return -1; }
  void Clear() override;
  void AssignProperties(const TSVGElement* source) override;

 protected:
  UString FXML;
};

class TSVGScript : public TSVGMetadata {
 public:
  explicit TSVGScript(TSVGElement* aOwner) : TSVGMetadata(aOwner) {}
  UString ClassName() const override { return u"TSVGScript"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGScript(aOwner); }
  TSVGElementType GetSVGType() const override { return etScript; }
};

// Any element of an unsupported type; accepted under every parent and written back under its
// own name.
class TSVGPlaceholder : public TSVGElement {
 public:
  // The binary object stream reads and writes the fields it streams directly.
  friend struct TSVGStreamAccess;
  explicit TSVGPlaceholder(TSVGElement* aOwner) : TSVGElement(aOwner) {}
  UString ClassName() const override { return u"TSVGPlaceholder"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGPlaceholder(aOwner); }
  // The element type of the tag; etNone before a tag is known.
  TSVGElementType GetSVGType() const override { return SVGTypeOfName(FPlaceholderTag); }
  bool IsPlaceholder() const override { return true; }

  const UString& GetPlaceholderTag() const { return FPlaceholderTag; }
  const UString& GetXML() const { return FXML; }
  void SetXML(const UString& value);

  // Keeps the node's local name as tag, then the base attributes and the node's XML text.
  void ReadAttributes(const TSVGXMLNode* node) override;
  void WriteAttributes(TSVGXMLNode* node) override;
  int AddChildFromXML(const TSVGXMLNode*) override { return -1; }
  void Clear() override;
  void AssignProperties(const TSVGElement* source) override;

 private:
  UString FXML;
  UString FPlaceholderTag;
};

// The XML text of one element alone, with the namespaces it uses declared on it.
UString SVGNodeXMLText(const TSVGXMLNode* node);
// Replaces the attributes and children of node by those of the element in xmlText; declarations
// that the node's ancestors already make are left out. Nothing changes for unreadable text.
void WriteSVGNodeXMLText(TSVGXMLNode* node, const UString& xmlText);

// Registers the metadata, script and placeholder classes in the element-class table.
void RegisterSVGMetadataClasses();
