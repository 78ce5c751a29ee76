// Reads arbitrary bytes as an XML document with the DOM the SVG engine uses (the first byte
// sets DTD handling, white space and indenting), writes it and reads that text again. What is
// written without indenting reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/xmldom/xmldom.h"

namespace {

// Touches every node the way the element readers do.
void Walk(const xmldom::TXMLNode* node, int depth) {
  if (depth > 200) return;
  (void)node->LocalName();
  (void)node->Prefix();
  (void)node->LookupNamespaceURI(u"");
  for (const auto& a : node->Attributes()) {
    UString value;
    (void)a.LocalName();
    if (!node->GetAttribute(a.Name, value)) __builtin_trap();
    (void)node->GetAttributeNS(a.NamespaceURI, a.LocalName(), value);
  }
  for (int i = 0; i < node->ChildCount(); ++i) {
    const xmldom::TXMLNode* child = node->Child(i);
    if (child->ParentNode() != node || node->IndexOf(child) != i) __builtin_trap();
    Walk(child, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  xmldom::TXMLDocument doc;
  doc.ProhibitDTD = (flags & 1) == 0;
  doc.PreserveWhiteSpace = (flags & 2) == 0;
  try {
    doc.LoadFromUtf8(bytes);
  } catch (const xmldom::EXMLDocError&) {
    return 0;
  }
  if (doc.DocumentElement() == nullptr) return 0;
  Walk(doc.DocumentElement(), 0);
  if (flags & 4) (void)doc.SaveToText(true);

  const UString written = doc.SaveToText(false);
  xmldom::TXMLDocument again;
  again.ProhibitDTD = doc.ProhibitDTD;
  again.PreserveWhiteSpace = true;
  again.LoadFromText(written);  // what we wrote must read: an error here is a finding
  if (again.SaveToText(false) != written) __builtin_trap();
  auto copy = again.DocumentElement()->Clone();
  if (copy->ChildCount() != again.DocumentElement()->ChildCount()) __builtin_trap();
  return 0;
}
