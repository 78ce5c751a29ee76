/*
 * Metadata, script and unsupported elements are kept as raw XML text and written back. Reading
 * clones the node and declares on the clone each namespace prefix the subtree uses that it lacks
 * and the node can resolve. The clone is then serialized, with the XML declaration and surrounding
 * line breaks stripped. Writing parses the kept text, empties the target node, then copies the
 * root's attributes and cloned children, skipping declarations the parent already resolves the
 * same way. Registration runs during static initialization.
 */
#include "svg/document/vqsvgmetadata.h"

#include <memory>
#include <set>

namespace {

bool IsNamespaceDeclaration(const xmldom::TXMLAttribute& a) { return a.Name == u"xmlns" || a.Name.rfind(u"xmlns:", 0) == 0; }

// Drops the six characters of "xmlns:"; the default declaration gives the empty prefix, as
// CollectPrefixes records for unprefixed elements.
UString DeclaredPrefix(const xmldom::TXMLAttribute& a) { return a.Name == u"xmlns" ? UString() : a.Name.substr(6); }

// The prefixes that elements and attributes of the subtree use ("" for unprefixed elements).
void CollectPrefixes(const TSVGXMLNode* node, std::set<UString>& prefixes) {
  if (!node->IsElement()) return;
  prefixes.insert(node->Prefix());
  for (const xmldom::TXMLAttribute& a : node->Attributes()) {
    if (IsNamespaceDeclaration(a)) continue;
    const UString p = a.Prefix();
    // The "xml" prefix is bound by XML itself, and unprefixed attributes are in no namespace, so
    // neither needs a declaration.
    if (!p.empty() && p != u"xml") prefixes.insert(p);
  }
  for (int i = 0; i < node->ChildCount(); ++i) CollectPrefixes(node->Child(i), prefixes);
}

void ClearNode(TSVGXMLNode* node) {
  while (node->ChildCount() > 0) node->ExtractChild(node->Child(node->ChildCount() - 1));
  // The attributes are copied first because removing them changes the list being walked.
  const std::vector<xmldom::TXMLAttribute> attributes = node->Attributes();
  for (const xmldom::TXMLAttribute& a : attributes) node->RemoveAttribute(a.Name);
}

}  // namespace

UString SVGNodeXMLText(const TSVGXMLNode* node) {
  if (!node || !node->IsElement()) return UString();
  // Declarations go onto the clone, so the document's own node is left unchanged.
  std::unique_ptr<TSVGXMLNode> copy = node->Clone();
  std::set<UString> prefixes;
  CollectPrefixes(node, prefixes);
  for (const UString& prefix : prefixes) {
    const UString name = prefix.empty() ? UString(u"xmlns") : u"xmlns:" + prefix;
    // A declaration already written on the element is kept as it is.
    if (copy->HasAttribute(name)) continue;
    const UString uri = node->LookupNamespaceURI(prefix);
    if (!uri.empty()) copy->SetAttribute(name, uri);
  }
  xmldom::TXMLDocument xml;
  xml.SetDocumentElement(std::move(copy));
  // For example, "<?xml version=...?>\n<desc/>" ends up as "<desc/>".
  UString text = xml.SaveToText(false);
  if (text.rfind(u"<?xml", 0) == 0) {
    const auto end = text.find(u"?>");
    // With no closing "?>" the whole text is dropped.
    text.erase(0, end == UString::npos ? text.size() : end + 2);
  }
  while (!text.empty() && (text.front() == u'\n' || text.front() == u'\r')) text.erase(0, 1);
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
  return text;
}

void WriteSVGNodeXMLText(TSVGXMLNode* node, const UString& xmlText) {
  // Empty text leaves the node's current attributes and children in place.
  if (!node || xmlText.empty()) return;
  xmldom::TXMLDocument xml;
  try {
    xml.LoadFromText(xmlText);
  } catch (...) {
    // Unreadable text returns before the node is touched.
    return;
  }
  const TSVGXMLNode* root = xml.DocumentElement();
  if (!root) return;
  ClearNode(node);
  const TSVGXMLNode* parent = node->ParentNode();
  for (const xmldom::TXMLAttribute& a : root->Attributes()) {
    // For example, xmlns:dc on the kept root is skipped when the parent already maps dc to the
    // same URI.
    if (IsNamespaceDeclaration(a) && parent && parent->LookupNamespaceURI(DeclaredPrefix(a)) == a.Value) continue;
    node->SetAttributeNS(a.NamespaceURI, a.Name, a.Value);
  }
  // Children are cloned because root belongs to the local document, which is destroyed on return.
  for (int i = 0; i < root->ChildCount(); ++i) node->AppendChild(root->Child(i)->Clone());
}

// ---- metadata and script ----------------------------------------------------------------------------------

void TSVGMetadata::SetXML(const UString& value) {
  if (value == FXML) return;
  FXML = value;
  DoChange(this);
}

void TSVGMetadata::ReadAttributes(const TSVGXMLNode* node) {
  TSVGElement::ReadAttributes(node);
  // The base attributes are not written separately; they return through this text.
  FXML = SVGNodeXMLText(node);
}

void TSVGMetadata::WriteAttributes(TSVGXMLNode* node) { WriteSVGNodeXMLText(node, FXML); }

void TSVGMetadata::Clear() {
  TSVGElement::Clear();
  FXML.clear();
}

void TSVGMetadata::AssignProperties(const TSVGElement* source) {
  TSVGElement::AssignProperties(source);
  if (const auto* m = dynamic_cast<const TSVGMetadata*>(source)) FXML = m->FXML;
}

// ---- placeholders ----------------------------------------------------------------------------------------

void TSVGPlaceholder::SetXML(const UString& value) {
  if (value == FXML) return;
  FXML = value;
  DoChange(this);
}

void TSVGPlaceholder::ReadAttributes(const TSVGXMLNode* node) {
  // The local name, without prefix, is the tag GetSVGType maps to an element type.
  FPlaceholderTag = node->LocalName();
  TSVGElement::ReadAttributes(node);
  FXML = SVGNodeXMLText(node);
}

void TSVGPlaceholder::WriteAttributes(TSVGXMLNode* node) { WriteSVGNodeXMLText(node, FXML); }

void TSVGPlaceholder::Clear() {
  TSVGElement::Clear();
  FXML.clear();
}

void TSVGPlaceholder::AssignProperties(const TSVGElement* source) {
  TSVGElement::AssignProperties(source);
  if (const auto* p = dynamic_cast<const TSVGPlaceholder*>(source)) {
    FXML = p->FXML;
    FPlaceholderTag = p->FPlaceholderTag;
  }
}

// ---- registration -----------------------------------------------------------------------------------------

void RegisterSVGMetadataClasses() {
  RegisterSVGElementClass(etMetadata, u"TSVGMetadata", [](TSVGElement* o) { return new TSVGMetadata(o); });
  RegisterSVGElementClass(etScript, u"TSVGScript", [](TSVGElement* o) { return new TSVGScript(o); });
  // One factory serves each placeholder type; the kept tag tells them apart.
  const auto placeholder = [](TSVGElement* o) { return new TSVGPlaceholder(o); };
  RegisterSVGElementClass(etView, u"TSVGPlaceholder", placeholder);
  for (int t = etFont; t <= etForeignObject; ++t)
    RegisterSVGElementClass(static_cast<TSVGElementType>(t), u"TSVGPlaceholder", placeholder);
}

extern const bool SVGMetadataClassesRegistered;
// The extern declaration gives this constant external linkage; its initializer performs the
// registration.
const bool SVGMetadataClassesRegistered = [] {
  RegisterSVGMetadataClasses();
  return true;
}();
