// A small XML document object model: the document classes the SVG engine loads, walks and writes.
// Parsing goes through libxml2; the tree itself is our own, so it can be changed freely and
// written back without the parser.
#pragma once

#include <memory>
#include <vector>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/ustring.h"

namespace xmldom {

// A document that could not be parsed: Message() holds the reason with its position.
class EXMLDocError : public Exception {
 public:
  EXMLDocError(const UString& reason, int line, int linePos);
  UString Reason;
  int Line = 0;     // 1-based
  int LinePos = 0;  // 1-based column
};

enum class TXMLNodeType { ntElement, ntText, ntCData, ntComment, ntProcessingInstruction };

extern const UString kXmlnsNamespaceURI;  // "http://www.w3.org/2000/xmlns/"

struct TXMLAttribute {
  UString Name;          // qualified name as written ("xlink:href", "xmlns:xlink")
  UString NamespaceURI;  // resolved namespace ("" for attributes without a prefix)
  UString Value;
  UString LocalName() const;
  UString Prefix() const;
};

class TXMLDocument;

class TXMLNode {
 public:
  TXMLNode(TXMLNodeType type, const UString& name, const UString& namespaceURI = UString());
  TXMLNode(const TXMLNode&) = delete;
  TXMLNode& operator=(const TXMLNode&) = delete;

  TXMLNodeType NodeType() const { return FNodeType; }
  bool IsElement() const { return FNodeType == TXMLNodeType::ntElement; }
  // Qualified name of an element ("svg", "svg:rect"); target of a processing instruction;
  // "#text", "#cdata-section" or "#comment" otherwise.
  const UString& NodeName() const { return FNodeName; }
  UString LocalName() const;
  UString Prefix() const;
  const UString& NamespaceURI() const { return FNamespaceURI; }

  // Text, CDATA, comment and processing-instruction nodes: their own text.
  const UString& NodeValue() const { return FValue; }
  void SetNodeValue(const UString& value) { FValue = value; }
  // An element: the concatenated text of all text and CDATA nodes below it; otherwise NodeValue.
  UString Text() const;
  // An element: replaces all children by one text node (none for an empty text).
  void SetText(const UString& text);

  // Attributes, in document order. xmlns declarations are attributes too.
  const std::vector<TXMLAttribute>& Attributes() const { return FAttributes; }
  bool HasAttribute(const UString& name) const;
  // False when there is no attribute of that qualified name.
  bool GetAttribute(const UString& name, UString& value) const;
  UString GetAttributeDef(const UString& name, const UString& def = UString()) const;
  // By namespace URI and local name ("" as URI: an attribute without prefix).
  bool GetAttributeNS(const UString& namespaceURI, const UString& localName, UString& value) const;
  // Sets or adds (at the end) the attribute; the namespace comes from the name's prefix.
  void SetAttribute(const UString& name, const UString& value);
  void SetAttributeNS(const UString& namespaceURI, const UString& name, const UString& value);
  // False when there was no such attribute.
  bool RemoveAttribute(const UString& name);

  // The namespace URI bound to a prefix ("" for the default namespace) here or above; empty when none.
  UString LookupNamespaceURI(const UString& prefix) const;

  TXMLNode* ParentNode() const { return FParent; }
  int ChildCount() const { return static_cast<int>(FChildren.size()); }
  TXMLNode* Child(int index) const { return FChildren.at(static_cast<std::size_t>(index)).get(); }
  int IndexOf(const TXMLNode* child) const;
  // The first child element of that qualified name, or nullptr.
  TXMLNode* FindChildElement(const UString& name) const;
  // Takes the node over and appends it (or inserts it at index); returns it.
  TXMLNode* AppendChild(std::unique_ptr<TXMLNode> node);
  TXMLNode* InsertChild(int index, std::unique_ptr<TXMLNode> node);
  // A new element appended last. With a namespace URI that differs from the one in scope for
  // the name's prefix, the element declares it.
  TXMLNode* AddChildElement(const UString& name, const UString& namespaceURI = UString());
  TXMLNode* AddTextNode(const UString& text, bool cdata = false);
  // Removes and frees the child; false when it is no child of this node.
  bool RemoveChild(TXMLNode* child);
  // Removes the child and hands it over.
  std::unique_ptr<TXMLNode> ExtractChild(TXMLNode* child);
  // A deep copy without parent.
  std::unique_ptr<TXMLNode> Clone() const;

 private:
  friend class TXMLDocument;
  UString NamespaceForPrefix(const UString& prefix, bool forAttribute) const;
  TXMLNodeType FNodeType;
  UString FNodeName;
  UString FNamespaceURI;
  UString FValue;
  std::vector<TXMLAttribute> FAttributes;
  std::vector<std::unique_ptr<TXMLNode>> FChildren;
  TXMLNode* FParent = nullptr;
};

class TXMLDocument {
 public:
  TXMLDocument() = default;

  // A document type declaration is refused unless ProhibitDTD is False; external entities are
  // never loaded.
  bool ProhibitDTD = true;
  // False: text nodes made of white space only are dropped while loading.
  bool PreserveWhiteSpace = true;

  // Replaces the content. Raises EXMLDocError for a malformed text; the old content is then kept.
  void LoadFromText(const UString& text);
  void LoadFromUtf8(std::string_view bytes);
  // Reads the stream from its position to the end; the encoding comes from the declaration or BOM.
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const UString& fileName);

  // The XML text with an XML declaration; Indent puts every element on its own line, indented by
  // two blanks per level, where an element holds no text.
  UString SaveToText(bool indent = true) const;
  void SaveToStream(TStream& stream, bool indent = true) const;  // UTF-8
  void SaveToFile(const UString& fileName, bool indent = true) const;

  TXMLNode* DocumentElement() const { return FRoot.get(); }
  // Replaces the document element; returns the new one.
  TXMLNode* SetDocumentElement(std::unique_ptr<TXMLNode> root);
  TXMLNode* CreateDocumentElement(const UString& name, const UString& namespaceURI = UString());
  void Clear() { FRoot.reset(); }

 private:
  std::unique_ptr<TXMLNode> FRoot;
};

}  // namespace xmldom
