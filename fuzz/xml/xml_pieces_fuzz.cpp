// Reads arbitrary bytes, set among the members of an object list, from a file once in one go
// and once in pieces on several threads: both reads must give the same document and the same
// answer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/qvtstreams.h"
#include "base/qvtxml.h"
#include "platform/streams.h"
#include "platform/ustring.h"

namespace {

// Makes the temporary file once per process with mkstemp, so its name is unique; the atexit
// handler unlinks it when the fuzzer ends.
std::string Datei() {
  static const std::string s = [] {
    char name[] = "/tmp/xml_pieces_fuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    // Static, because the captureless lambda given to std::atexit can only reach objects of static
    // storage.
    static std::string sName = name;
    std::atexit([] { unlink(sName.c_str()); });
    return sName;
  }();
  return s;
}

struct TErgebnis {
  bool oGelesen;
  RawBytes sText;
};

TErgebnis Lesen(std::int64_t liTeilenAb, bool oKommentare) {
  TQVTXML doc;
  doc.SetWhiteSpaces(qvtxwsPreserveComplete);
  doc.SetKommentare(oKommentare);
  // 0 for the read in one go and 256 for the read in pieces; every other setting is the same in
  // both calls, so only this one can make the results differ.
  doc.liTeilenAb = liTeilenAb;
  doc.iTeileHoechstens = 3;
  TFileStream strom(Utf8ToUString(Datei()), static_cast<Word>(fmOpenRead | fmShareDenyNone));
  // The text stays empty when no root was read, so two reads that both fail compare equal.
  TErgebnis e{doc.XMLFromStream(&strom), RawBytes()};
  if (doc.HasRoot()) {
    QVTAnsiStringStream aus(&e.sText);
    doc.XMLToStream(&aus, true);
  }
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool oKommentare = (data[0] & 1) != 0;
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r xmlns=\"urn:r\" xmlns:g=\"urn:g\"><h/>\n<g:fc>\n";
  // Members before and after the input put the fuzzed bytes among the list's members.
  for (int i = 0; i < 12; ++i) text += "<g:m><a x=\"1\">t</a></g:m>\n";
  text.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (int i = 0; i < 60; ++i) text += "<g:m><a>" + std::to_string(i) + "</a></g:m>\n";
  text += "</g:fc>\n</r>\n";
  std::ofstream(Datei(), std::ios::binary | std::ios::trunc) << text;
  const TErgebnis eins = Lesen(0, oKommentare);
  const TErgebnis teile = Lesen(256, oKommentare);
  // Both the success flag and the written text must agree; any difference aborts.
  if (eins.oGelesen != teile.oGelesen || eins.sText != teile.sText) std::abort();
  return 0;
}
