// Reads arbitrary bytes as the rule documents of a rule package: the input, split at its 0
// bytes into up to four documents, is scrambled and zipped as the package's entries and loaded
// as a resource package. Then every lookup the NAS import and export make is tried.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/qvtstreams.h"
#include "datasources/nasumgebung.h"
#include "zip/tests/ziptestutil.h"

namespace {

std::string Scrambled(std::string bytes) {
  for (char& c : bytes) c = static_cast<char>(CryptByte(static_cast<Byte>(c)));
  return bytes;
}

std::string gPackage;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  ziptest::Archive archive;
  std::size_t start = 0;
  for (int n = 0; n < 4 && start <= input.size(); ++n) {
    std::size_t end = input.find('\0', start);
    if (end == std::string::npos || n == 3) end = input.size();
    archive.entries.push_back({"regel" + std::to_string(n) + ".xml", Scrambled(input.substr(start, end - start)),
                               static_cast<std::uint16_t>(n % 2 == 0 ? 0 : 8)});
    start = end + 1;
  }
  gPackage = archive.Build();
  pfRCDataResourceGet = [](int) -> std::unique_ptr<TStream> {
    auto s = std::make_unique<TMemoryStream>();
    s->WriteBuffer(gPackage.data(), static_cast<std::int64_t>(gPackage.size()));
    s->SetPosition(0);
    return s;
  };

  TALKISNASUmgebung umgebung;
  umgebung.BL = static_cast<Bundesland>(size % 4 == 0 ? blRP : blUnknown);
  umgebung.RegelnLaden("ADV", qvtADV71, UString(), 1);
  TALKISNASRegelpaket* paket = umgebung.RegelpaketGet("ADV");
  if (paket == nullptr) __builtin_trap();
  for (int i = 0; i < paket->RegelnCount(); ++i) {
    TALKISNASObjektAbbildungsregeln* regeln = paket->Regeln(i);
    if (regeln == nullptr) __builtin_trap();
    // Every mapping is found by its own NAS name (the last loaded of that name).
    const TALKISNASObjektAbbildungsregeln* found = paket->SucheObjektabbildungNASObjekt(regeln->sNASObjektname);
    if (!regeln->sNASName.empty() && (found == nullptr || found->sNASName != regeln->sNASName)) __builtin_trap();
    (void)paket->ObjektImportCheck(regeln->sNASObjektname);
    for (int r = 0; r < regeln->Count(); ++r)
      if (regeln->RegelGet(r) == nullptr) __builtin_trap();
  }
  for (int i = 0; i < paket->MasterObjektRegelnCount(); ++i)
    if (paket->MasterObjektRegeln(i) == nullptr) __builtin_trap();
  (void)paket->SucheExportFilter("010102");
  (void)paket->SucheExportFilter("");
  TQVTXMLNamespaceList namespaces;
  paket->NamespaceVerify(&namespaces);
  return 0;
}
