/*
 * Parses XML through libxml2 and converts the result into an owned tree of TXMLNode objects that
 * callers read, edit and write back. Loading walks libxml2's tree once. It rebuilds qualified
 * names, turns namespace declarations into xmlns attributes, expands internal entities under one
 * shared budget and drops external ones, and frees the libxml2 tree on every path. Each node owns
 * its children and points back through FParent, which InsertChild, ExtractChild and
 * SetDocumentElement keep in step. Writing escapes text and attributes into UTF-16 text, which
 * SaveToStream encodes as UTF-8.
 */
#include "platform/xmldom/xmldom.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <charconv>
#include <string>

#include "platform/rtl.h"

namespace xmldom {

const UString kXmlnsNamespaceURI = u"http://www.w3.org/2000/xmlns/";
static const UString kXmlNamespaceURI = u"http://www.w3.org/XML/1998/namespace";

namespace {

// libxml2 leaves absent names, prefixes and contents null; these map to an empty string.
UString ToU(const xmlChar* s) { return s ? Utf8ToUString(reinterpret_cast<const char*>(s)) : UString(); }

UString IntText(int v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return Utf8ToUString(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// Splits at the first colon, so xlink:href gives local name href and prefix xlink; a name without
// a colon is all local name with an empty prefix.
UString LocalOf(const UString& name) {
  const auto p = name.find(u':');
  return p == UString::npos ? name : name.substr(p + 1);
}
UString PrefixOf(const UString& name) {
  const auto p = name.find(u':');
  return p == UString::npos ? UString() : name.substr(0, p);
}

}  // namespace

EXMLDocError::EXMLDocError(const UString& reason, int line, int linePos)
    : Exception(reason + u" (line " + IntText(line) + u", position " + IntText(linePos) + u")"),
      Reason(reason),
      Line(line),
      LinePos(linePos) {}

UString TXMLAttribute::LocalName() const { return LocalOf(Name); }
UString TXMLAttribute::Prefix() const { return PrefixOf(Name); }

// ---- Nodes -----------------------------------------------------------------------------------------

TXMLNode::TXMLNode(TXMLNodeType type, const UString& name, const UString& namespaceURI)
    : FNodeType(type), FNodeName(name), FNamespaceURI(namespaceURI) {
  // For text, CDATA and comment nodes the name argument is the content: it moves to FValue and the
  // name becomes the fixed DOM name.
  switch (type) {
    case TXMLNodeType::ntText: FNodeName = u"#text"; FValue = name; break;
    case TXMLNodeType::ntCData: FNodeName = u"#cdata-section"; FValue = name; break;
    case TXMLNodeType::ntComment: FNodeName = u"#comment"; FValue = name; break;
    default: break;
  }
}

UString TXMLNode::LocalName() const { return IsElement() ? LocalOf(FNodeName) : FNodeName; }
UString TXMLNode::Prefix() const { return IsElement() ? PrefixOf(FNodeName) : UString(); }

// A comment or processing instruction returns its own value. An element joins its descendants'
// text depth-first and skips comments and processing instructions below it.
UString TXMLNode::Text() const {
  if (FNodeType == TXMLNodeType::ntText || FNodeType == TXMLNodeType::ntCData) return FValue;
  if (!IsElement()) return FValue;
  UString result;
  for (const auto& c : FChildren)
    if (c->NodeType() != TXMLNodeType::ntComment && c->NodeType() != TXMLNodeType::ntProcessingInstruction)
      result += c->Text();
  return result;
}

// On an element, every child, elements included, is replaced by at most one text node.
void TXMLNode::SetText(const UString& text) {
  if (!IsElement()) {
    FValue = text;
    return;
  }
  FChildren.clear();
  if (!text.empty()) AddTextNode(text);
}

bool TXMLNode::HasAttribute(const UString& name) const {
  UString dummy;
  return GetAttribute(name, dummy);
}

// Compares the stored qualified name, so a prefixed attribute needs its prefix; the first match
// wins.
bool TXMLNode::GetAttribute(const UString& name, UString& value) const {
  for (const auto& a : FAttributes)
    if (a.Name == name) {
      value = a.Value;
      return true;
    }
  return false;
}

UString TXMLNode::GetAttributeDef(const UString& name, const UString& def) const {
  UString v;
  return GetAttribute(name, v) ? v : def;
}

bool TXMLNode::GetAttributeNS(const UString& namespaceURI, const UString& localName, UString& value) const {
  for (const auto& a : FAttributes)
    if (a.NamespaceURI == namespaceURI && a.LocalName() == localName) {
      value = a.Value;
      return true;
    }
  return false;
}

// xmlns and xml are bound without any declaration. An unprefixed attribute is in no namespace,
// whereas an unprefixed element takes the default namespace in scope.
UString TXMLNode::NamespaceForPrefix(const UString& prefix, bool forAttribute) const {
  if (prefix == u"xmlns") return kXmlnsNamespaceURI;
  if (prefix == u"xml") return kXmlNamespaceURI;
  if (prefix.empty() && forAttribute) return UString();
  return LookupNamespaceURI(prefix);
}

// An existing name keeps its namespace and only changes value. A new attribute's namespace is
// resolved from its prefix at this node, so a prefix must be declared here or above before the
// attribute is set.
void TXMLNode::SetAttribute(const UString& name, const UString& value) {
  for (auto& a : FAttributes)
    if (a.Name == name) {
      a.Value = value;
      return;
    }
  const UString ns = name == u"xmlns" ? kXmlnsNamespaceURI : NamespaceForPrefix(PrefixOf(name), true);
  FAttributes.push_back({name, ns, value});
}

// Because the match is by namespace and local part, an update keeps the stored qualified name even
// when name carries another prefix.
void TXMLNode::SetAttributeNS(const UString& namespaceURI, const UString& name, const UString& value) {
  for (auto& a : FAttributes)
    if (a.NamespaceURI == namespaceURI && a.LocalName() == LocalOf(name)) {
      a.Value = value;
      return;
    }
  FAttributes.push_back({name, namespaceURI, value});
}

bool TXMLNode::RemoveAttribute(const UString& name) {
  for (auto it = FAttributes.begin(); it != FAttributes.end(); ++it)
    if (it->Name == name) {
      FAttributes.erase(it);
      return true;
    }
  return false;
}

// Walks from this node up to the root. At each element a matching xmlns or xmlns:prefix attribute
// wins over the element's own prefix and namespace. Returns an empty string when nothing binds the
// prefix.
UString TXMLNode::LookupNamespaceURI(const UString& prefix) const {
  const UString attr = prefix.empty() ? UString(u"xmlns") : u"xmlns:" + prefix;
  for (const TXMLNode* n = this; n; n = n->FParent) {
    UString v;
    if (n->IsElement() && n->GetAttribute(attr, v)) return v;
    // Elements created without a declaration still carry their namespace.
    if (n->IsElement() && n->Prefix() == prefix && !n->FNamespaceURI.empty()) return n->FNamespaceURI;
  }
  return UString();
}

int TXMLNode::IndexOf(const TXMLNode* child) const {
  for (std::size_t i = 0; i < FChildren.size(); ++i)
    if (FChildren[i].get() == child) return static_cast<int>(i);
  return -1;
}

TXMLNode* TXMLNode::FindChildElement(const UString& name) const {
  for (const auto& c : FChildren)
    if (c->IsElement() && c->FNodeName == name) return c.get();
  return nullptr;
}

TXMLNode* TXMLNode::AppendChild(std::unique_ptr<TXMLNode> node) { return InsertChild(ChildCount(), std::move(node)); }

// An index outside 0..ChildCount() appends. The node's FParent is set to this node, which then
// owns it.
TXMLNode* TXMLNode::InsertChild(int index, std::unique_ptr<TXMLNode> node) {
  if (!node) return nullptr;
  if (index < 0 || index > ChildCount()) index = ChildCount();
  node->FParent = this;
  TXMLNode* result = node.get();
  FChildren.insert(FChildren.begin() + index, std::move(node));
  return result;
}

// Declares a namespace only when the one in scope for the prefix differs, so a child in urn:other
// under an svg root gets xmlns="urn:other". Asking for no namespace where a default one is in
// scope adds xmlns="", which undeclares it.
TXMLNode* TXMLNode::AddChildElement(const UString& name, const UString& namespaceURI) {
  auto node = std::make_unique<TXMLNode>(TXMLNodeType::ntElement, name, namespaceURI);
  const UString prefix = PrefixOf(name);
  const UString inScope = LookupNamespaceURI(prefix);
  if (inScope != namespaceURI && !(prefix.empty() && namespaceURI.empty() && inScope.empty()))
    node->FAttributes.push_back({prefix.empty() ? UString(u"xmlns") : u"xmlns:" + prefix, kXmlnsNamespaceURI,
                                 namespaceURI});
  return AppendChild(std::move(node));
}

TXMLNode* TXMLNode::AddTextNode(const UString& text, bool cdata) {
  return AppendChild(std::make_unique<TXMLNode>(cdata ? TXMLNodeType::ntCData : TXMLNodeType::ntText, text));
}

// Returns null and leaves the tree unchanged when child is not a direct child; otherwise ownership
// goes to the caller with FParent cleared.
std::unique_ptr<TXMLNode> TXMLNode::ExtractChild(TXMLNode* child) {
  const int i = IndexOf(child);
  if (i < 0) return nullptr;
  std::unique_ptr<TXMLNode> result = std::move(FChildren[static_cast<std::size_t>(i)]);
  FChildren.erase(FChildren.begin() + i);
  result->FParent = nullptr;
  return result;
}

bool TXMLNode::RemoveChild(TXMLNode* child) { return ExtractChild(child) != nullptr; }

// Starts as an element so that the constructor does not move the name into FValue, then copies
// type, value and attributes. Children are cloned recursively and attached through AppendChild.
std::unique_ptr<TXMLNode> TXMLNode::Clone() const {
  auto copy = std::make_unique<TXMLNode>(TXMLNodeType::ntElement, FNodeName, FNamespaceURI);
  copy->FNodeType = FNodeType;
  copy->FValue = FValue;
  copy->FAttributes = FAttributes;
  for (const auto& c : FChildren) copy->AppendChild(c->Clone());
  return copy;
}

// ---- Loading ---------------------------------------------------------------------------------------

namespace {

// Internal entities are expanded here with a budget, so nested definitions cannot blow up.
struct TConvertState {
  bool PreserveWhiteSpace = true;
  // One TConvertState serves a whole load, so all entity references in a document share this
  // budget.
  std::size_t Budget = 10'000'000;  // characters and nodes that entity expansion may add
  void Spend(std::size_t amount) {
    // The check comes before the subtraction, so Budget never wraps below zero.
    if (amount > Budget) throw EXMLDocError(u"Entity expansion exceeds the limit", 0, 0);
    Budget -= amount;
  }
};

// Only internal general entities are expanded; for an external or undeclared one the reference
// adds nothing.
xmlEntityPtr InternalEntity(xmlNode* ref) {
  xmlEntityPtr ent = xmlGetDocEntity(ref->doc, ref->name);
  if (!ent || ent->etype != XML_INTERNAL_GENERAL_ENTITY) return nullptr;
  return ent;
}

void ConvertChildren(xmlNode* first, TXMLNode* target, TConvertState& state, bool expanding);

// The text of an attribute, or of an entity's content, with internal entities expanded.
void AppendNodeText(xmlNode* first, UString& out, TConvertState& state, bool expanding) {
  // Text pieces are charged only inside entity content, at their length plus one, so even empty
  // pieces cost something. Elements inside entity content give their text without tags.
  for (xmlNode* c = first; c; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
      const UString t = ToU(c->content);
      if (expanding) state.Spend(t.size() + 1);
      out += t;
    } else if (c->type == XML_ENTITY_REF_NODE) {
      if (xmlEntityPtr ent = InternalEntity(c)) {
        // Content that libxml2 did not build as nodes is taken as plain text and is always
        // charged.
        if (!ent->children && ent->content) {
          const UString t = ToU(ent->content);
          state.Spend(t.size() + 1);
          out += t;
        } else {
          // Nested references are read with expanding set, so they are charged at every level.
          AppendNodeText(ent->children, out, state, true);
        }
      }
    } else if (c->type == XML_ELEMENT_NODE) {
      AppendNodeText(c->children, out, state, expanding);
    }
  }
}

// A namespace declaration keeps its value as written, "&name;" for an entity and "&#38;" for an
// ampersand; it is read like the text of an attribute.
UString NamespaceValue(xmlNode* n, const xmlChar* href, TConvertState& state) {
  if (!href) return UString();
  // Without '&' the value is taken as it is. Otherwise libxml2 splits it into text and
  // entity-reference nodes, so urn:&e;&amp;x with e = v reads urn:v&x.
  if (!xmlStrchr(href, '&')) return ToU(href);
  xmlNodePtr list = xmlStringGetNodeList(n->doc, href);
  UString value;
  // Spend may throw, so the node list is freed before the exception leaves.
  try {
    AppendNodeText(list, value, state, false);
  } catch (...) {
    xmlFreeNodeList(list);
    throw;
  }
  xmlFreeNodeList(list);
  return value;
}

// Each element produced from entity content costs one unit. Namespace declarations become xmlns
// attributes ahead of the ordinary attributes, and the children follow.
std::unique_ptr<TXMLNode> ConvertElement(xmlNode* n, TConvertState& state, bool expanding) {
  if (expanding) state.Spend(1);
  UString name = ToU(n->name);
  UString ns;
  if (n->ns) {
    if (n->ns->prefix) name = ToU(n->ns->prefix) + u":" + name;
    ns = NamespaceValue(n, n->ns->href, state);
  }
  auto node = std::make_unique<TXMLNode>(TXMLNodeType::ntElement, name, ns);
  for (xmlNs* d = n->nsDef; d; d = d->next)
    node->SetAttributeNS(kXmlnsNamespaceURI, d->prefix ? u"xmlns:" + ToU(d->prefix) : UString(u"xmlns"),
                         NamespaceValue(n, d->href, state));
  for (xmlAttr* a = n->properties; a; a = a->next) {
    UString aname = ToU(a->name);
    UString ans;
    if (a->ns) {
      if (a->ns->prefix) aname = ToU(a->ns->prefix) + u":" + aname;
      ans = NamespaceValue(n, a->ns->href, state);
    }
    UString value;
    // The value is built from the attribute's child nodes, so entity references inside it expand.
    AppendNodeText(a->children, value, state, expanding);
    node->SetAttributeNS(ans, aname, value);
  }
  ConvertChildren(n->children, node.get(), state, expanding);
  return node;
}

bool IsBlankText(const UString& s) {
  for (char16_t c : s)
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
  return true;
}

void ConvertChildren(xmlNode* first, TXMLNode* target, TConvertState& state, bool expanding) {
  for (xmlNode* c = first; c; c = c->next) {
    switch (c->type) {
      case XML_ELEMENT_NODE: target->AppendChild(ConvertElement(c, state, expanding)); break;
      case XML_TEXT_NODE: {
        UString t = ToU(c->content);
        if (expanding) state.Spend(t.size() + 1);
        // The text is charged before it can be dropped as whitespace.
        if (!state.PreserveWhiteSpace && IsBlankText(t)) break;
        // Adjacent text pieces (around expanded entities) join into one node.
        if (target->ChildCount() > 0) {
          // For example, a&e;b with e = v arrives as text, entity text and text, and ends as one
          // node avb; a CDATA node in between stops the merge.
          TXMLNode* last = target->Child(target->ChildCount() - 1);
          if (last->NodeType() == TXMLNodeType::ntText) {
            last->SetNodeValue(last->NodeValue() + t);
            break;
          }
        }
        target->AddTextNode(t);
        break;
      }
      case XML_CDATA_SECTION_NODE: target->AddTextNode(ToU(c->content), true); break;
      case XML_COMMENT_NODE:
        target->AppendChild(std::make_unique<TXMLNode>(TXMLNodeType::ntComment, ToU(c->content)));
        break;
      case XML_PI_NODE: {
        auto pi = std::make_unique<TXMLNode>(TXMLNodeType::ntProcessingInstruction, ToU(c->name));
        pi->SetNodeValue(ToU(c->content));
        target->AppendChild(std::move(pi));
        break;
      }
      case XML_ENTITY_REF_NODE:
        if (xmlEntityPtr ent = InternalEntity(c)) {
          if (!ent->children && ent->content) {
            // Content that the parser did not build as nodes: plain text.
            xmlNode text{};
            // A zeroed stack node borrows the entity's content, so it takes the same path as
            // parsed text: budget, whitespace and merging.
            text.type = XML_TEXT_NODE;
            text.content = ent->content;
            ConvertChildren(&text, target, state, true);
          } else {
            ConvertChildren(ent->children, target, state, true);
          }
        }
        break;
      default: break;
    }
  }
}

}  // namespace

void TXMLDocument::LoadFromUtf8(std::string_view bytes) {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) throw EXMLDocError(u"Out of memory", 0, 0);
  // NONET keeps libxml2 off the network. NOERROR and NOWARNING stop it printing, because the last
  // error is read from the context instead.
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  // Entities are not substituted by the parser: internal ones are expanded while the tree is
  // converted, external ones (files, URLs) never load.
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options);
  if (!doc) {
    const xmlError* err = xmlCtxtGetLastError(ctxt);
    // libxml2's int2 is used as the position; without a recorded error the empty-document reason
    // applies.
    UString reason = err && err->message ? Trim(Utf8ToUString(err->message)) : UString(u"The document is empty");
    const int line = err ? err->line : 0;
    const int col = err ? err->int2 : 0;
    xmlFreeParserCtxt(ctxt);
    throw EXMLDocError(reason, line, col);
  }
  xmlFreeParserCtxt(ctxt);
  if (ProhibitDTD && doc->intSubset) {
    xmlFreeDoc(doc);
    throw EXMLDocError(u"DTD is prohibited", 1, 1);
  }
  xmlNode* root = xmlDocGetRootElement(doc);
  std::unique_ptr<TXMLNode> tree;
  // The entity budget can throw during conversion, so the libxml2 document is freed before
  // rethrowing.
  try {
    TConvertState state;
    state.PreserveWhiteSpace = PreserveWhiteSpace;
    if (root) tree = ConvertElement(root, state, false);
  } catch (...) {
    xmlFreeDoc(doc);
    throw;
  }
  xmlFreeDoc(doc);
  if (!tree) throw EXMLDocError(u"The document has no root element", 1, 1);
  // Reached only after parsing, the DTD check and conversion have all succeeded, so every failure
  // leaves the earlier tree in place.
  FRoot = std::move(tree);
}

void TXMLDocument::LoadFromText(const UString& text) {
  // The text is already decoded: any encoding in its declaration no longer applies.
  std::string utf8 = UStringToUtf8(text);
  // Only a declaration at the very start is changed, and only a quoted encoding value before its
  // first ?>; encoding="windows-1252" becomes encoding="UTF-8".
  if (utf8.rfind("<?xml", 0) == 0) {
    const auto end = utf8.find("?>");
    const auto enc = utf8.find("encoding", 0);
    if (end != std::string::npos && enc != std::string::npos && enc < end) {
      auto q1 = utf8.find_first_of("\"'", enc);
      if (q1 != std::string::npos && q1 < end) {
        auto q2 = utf8.find(utf8[q1], q1 + 1);
        if (q2 != std::string::npos && q2 < end) utf8.replace(q1 + 1, q2 - q1 - 1, "UTF-8");
      }
    }
  }
  LoadFromUtf8(utf8);
}

void TXMLDocument::LoadFromStream(TStream& stream) {
  // Reads from the current position to the end; with nothing left the parser gets empty input and
  // fails.
  const std::int64_t size = stream.GetSize() - stream.GetPosition();
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  LoadFromUtf8(bytes);
}

void TXMLDocument::LoadFromFile(const UString& fileName) {
  TFileStream fs(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(fs);
}

TXMLNode* TXMLDocument::SetDocumentElement(std::unique_ptr<TXMLNode> root) {
  FRoot = std::move(root);
  if (FRoot) FRoot->FParent = nullptr;
  return FRoot.get();
}

TXMLNode* TXMLDocument::CreateDocumentElement(const UString& name, const UString& namespaceURI) {
  auto root = std::make_unique<TXMLNode>(TXMLNodeType::ntElement, name, namespaceURI);
  // Declares the namespace on the root so that the written document carries it; with no namespace
  // nothing is added.
  if (!namespaceURI.empty()) {
    const UString prefix = PrefixOf(name);
    root->SetAttributeNS(kXmlnsNamespaceURI, prefix.empty() ? UString(u"xmlns") : u"xmlns:" + prefix, namespaceURI);
  }
  return SetDocumentElement(std::move(root));
}

// ---- Writing ---------------------------------------------------------------------------------------

namespace {

// &, < and > are always escaped. Quote, tab and newline are escaped only in attributes, where a
// reader would turn tab and newline into spaces. CR is always escaped, so line-end normalization
// cannot change it on reading.
void Escape(const UString& s, bool attribute, UString& out) {
  for (char16_t c : s) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"':
        if (attribute) out += u"&quot;"; else out += c;
        break;
      case u'\t': if (attribute) out += u"&#9;"; else out += c; break;
      case u'\n': if (attribute) out += u"&#10;"; else out += c; break;
      case u'\r': out += u"&#13;"; break;
      default: out += c;
    }
  }
}

bool HoldsText(const TXMLNode* n) {
  for (int i = 0; i < n->ChildCount(); ++i) {
    const auto t = n->Child(i)->NodeType();
    if (t == TXMLNodeType::ntText || t == TXMLNodeType::ntCData) return true;
  }
  return false;
}

void WriteNode(const TXMLNode* n, bool indent, int level, UString& out) {
  const UString pad = indent ? UString(static_cast<std::size_t>(level) * 2, u' ') : UString();
  switch (n->NodeType()) {
    case TXMLNodeType::ntText: Escape(n->NodeValue(), false, out); return;
    case TXMLNodeType::ntCData: {
      // "]]>" cannot stand inside one section: split it over two.
      UString v = n->NodeValue();
      UString safe;
      for (std::size_t p = 0;;) {
        auto q = v.find(u"]]>", p);
        if (q == UString::npos) {
          safe += v.substr(p);
          break;
        }
        // Keeps ]] in this section and opens a new one for >, so a]]>b becomes
        // <![CDATA[a]]]]><![CDATA[>b]]>, which reads back as a]]>b.
        safe += v.substr(p, q - p + 2) + u"]]><![CDATA[>";
        p = q + 3;
      }
      out += u"<![CDATA[" + safe + u"]]>";
      return;
    }
    case TXMLNodeType::ntComment: out += pad + u"<!--" + n->NodeValue() + u"-->"; return;
    case TXMLNodeType::ntProcessingInstruction:
      out += pad + u"<?" + n->NodeName() + (n->NodeValue().empty() ? UString() : u" " + n->NodeValue()) + u"?>";
      return;
    case TXMLNodeType::ntElement: break;
  }
  out += pad + u"<" + n->NodeName();
  for (const auto& a : n->Attributes()) {
    out += u" " + a.Name + u"=\"";
    Escape(a.Value, true, out);
    out += u"\"";
  }
  if (n->ChildCount() == 0) {
    out += u"/>";
    return;
  }
  out += u">";
  // An element holding text gets no newlines or padding, for itself and for every descendant, so
  // indenting never adds characters to its text.
  const bool mixed = HoldsText(n);
  for (int i = 0; i < n->ChildCount(); ++i) {
    if (indent && !mixed) out += u"\n";
    WriteNode(n->Child(i), indent && !mixed, level + 1, out);
  }
  if (indent && !mixed) out += u"\n" + pad;
  out += u"</" + n->NodeName() + u">";
}

}  // namespace

UString TXMLDocument::SaveToText(bool indent) const {
  // The declaration always says UTF-8, matching what SaveToStream writes; an empty document gives
  // only the declaration and a newline.
  UString out = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  if (FRoot) {
    out += u"\n";
    WriteNode(FRoot.get(), indent, 0, out);
  }
  out += u"\n";
  return out;
}

void TXMLDocument::SaveToStream(TStream& stream, bool indent) const {
  const std::string bytes = UStringToUtf8(SaveToText(indent));
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TXMLDocument::SaveToFile(const UString& fileName, bool indent) const {
  TFileStream fs(fileName, fmCreate);
  SaveToStream(fs, indent);
}

}  // namespace xmldom
