// Loads arbitrary bytes as a NAS file through the NAS data source with the shipped 6.0 rule
// package: as a plain file, or as a zip archive when the bytes begin like one. Then every
// parcel and person is converted and the first parcel's neighbours and land uses are asked
// for.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "datasources/datenquellenasdatei.h"
#include "datasources/defs.h"
#include "platform/ustring.h"

namespace {

std::string TempDatei(bool zip) {
  static const std::string basis = "/tmp/nasquelle_fuzz_" + std::to_string(getpid());
  return basis + (zip ? ".zip" : ".xml");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool zip = size >= 2 && data[0] == 'P' && data[1] == 'K';
  const std::string pfad = TempDatei(zip);
  if (std::FILE* f = std::fopen(pfad.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }

  TDatenquelleNASDatei quelle;
  quelle.GetNASUmgebung()->RegelnLaden("ADV", qvtADV60, Utf8ToUString(QVT_REGELPAKET_DIR "/AdV-GID60.beo"), 0);
  TStringList dateien;
  dateien.Add(Utf8ToUString(pfad));
  if (quelle.Load(&dateien)) {
    TObjectList flurstuecke(true), personen(true);
    quelle.FlurstueckeGet(&flurstuecke);
    quelle.PersonenGet(&personen);
    if (flurstuecke.Count() > 0) {
      auto* f = static_cast<TQVTXML*>(flurstuecke.Items(0));
      if (f != nullptr) {
        TStringList nachbarn;
        quelle.NachbarnGet(GMLIDGet(f), &nachbarn);
        quelle.NutzungsartGet(f);
        quelle.BaulastnrGet(f);
        quelle.FlurstueckslageGet(f);
      }
    }
  }
  std::remove(pfad.c_str());
  return 0;
}
