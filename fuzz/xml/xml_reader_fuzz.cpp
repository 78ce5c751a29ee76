// Reads arbitrary bytes as an XML document under settings taken from the first byte, then
// writes the result and reads that text again. Once written, the text is a fixed point: where
// the layout adds no white space that the reader keeps, reading it and writing again gives the
// same text. (The first reading may drop what the lenient reader took from a damaged text, and
// the writer writes names as they were taken, which need not read again. Comments are left out
// of the comparison: a blank comment is written, but reads as none; so are texts with control
// characters, which XML does not allow and which the reader and writer pass on as they come.)
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/qvtstreams.h"
#include "base/qvtxml.h"

namespace {

// A name the writer puts out as it was taken reads back as the same name only when it holds none
// of the characters that end or start markup.
bool IsPlainName(const RawBytes& s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (static_cast<unsigned char>(c) <= ' ' || std::strchr("<>=\"'/&!?", c)) return false;
  return true;
}

// Every element and attribute name of the tree is plain (walked without recursion: the
// tree may be deep).
bool PlainNames(const TQVTXMLElement* root) {
  std::vector<const TQVTXMLElement*> open{root};
  while (!open.empty()) {
    const TQVTXMLElement* e = open.back();
    open.pop_back();
    if (!IsPlainName(e->GetName())) return false;
    for (int i = 0; i < e->GetAttributeCount(); ++i)
      if (!IsPlainName(e->GetAttribute(i)->GetName())) return false;
    for (int i = 0; i < e->GetChildCount(); ++i) open.push_back(e->GetChild(i));
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  RawBytes text(reinterpret_cast<const char*>(data + 1), size - 1);

  TQVTXMLNamespaceList registry;
  registry.Add("http://www.opengis.net/gml/3.2", "gml", false);
  registry.Add("http://www.adv-online.de/namespaces/adv/gid/7.1", "adv", false);
  TQVTXML doc(&registry);
  doc.SetEncoding(static_cast<TQVTXMLEncoding>(flags % 3));
  doc.SetWhiteSpaces(static_cast<TQVTXMLWhiteSpaces>((flags / 3) % 3));
  doc.SetAusgabe(static_cast<TQVTXMLAusgabe>((flags / 9) % 3));
  doc.SetKommentare((flags & 0x40) != 0);
  doc.tFormatParameter.ProcessingInstructionEncodingCheck = (flags & 0x80) != 0;

  QVTAnsiStringStream in(&text);
  doc.XMLFromStream(&in, [](std::int64_t, void*) {}, nullptr, 1);

  RawBytes out;
  QVTUTF8StringStream os(&out);
  doc.XMLToStream(&os, (flags & 1) != 0, [](void*) {}, nullptr, 7);

  TQVTXML again(&registry);
  again.tFormatParameter = doc.tFormatParameter;
  QVTUTF8StringStream is(&out);
  const bool readBack = again.XMLFromStream(&is);
  if (!doc.HasRoot() || !readBack || !again.HasRoot()) return 0;

  bool xmlCharacters = true;
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') xmlCharacters = false;
  const bool layoutKept = xmlCharacters && PlainNames(again.GetRoot()) && !doc.GetKommentare() &&
                          (doc.GetWhiteSpaces() == qvtxwsDefault || doc.GetAusgabe() == qvtxaKeinZeilenvorschub);
  RawBytes out2;
  QVTUTF8StringStream os2(&out2);
  again.XMLToStream(&os2, (flags & 1) != 0);
  TQVTXML third(&registry);
  third.tFormatParameter = doc.tFormatParameter;
  QVTUTF8StringStream is2(&out2);
  if (layoutKept && third.XMLFromStream(&is2) && third.HasRoot()) {
    RawBytes out3;
    QVTUTF8StringStream os3(&out3);
    third.XMLToStream(&os3, (flags & 1) != 0);
    if (out3 != out2) __builtin_trap();
  }
  TQVTXMLElement copy;
  copy.CopyFrom(again.GetRoot());
  return 0;
}
