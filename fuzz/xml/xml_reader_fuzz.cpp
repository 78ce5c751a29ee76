// Reads arbitrary bytes as an XML document under settings taken from the first byte, then
// writes the result and reads that text again.
#include <cstddef>
#include <cstdint>

#include "base/qvtstreams.h"
#include "base/qvtxml.h"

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
  again.XMLFromStream(&is);
  if (again.HasRoot()) {
    TQVTXMLElement copy;
    copy.CopyFrom(again.GetRoot());
  }
  return 0;
}
