// Packs rule documents into a rule package: every document is scrambled byte by byte and
// stored in a zip archive under its path relative to the source folder.
//
// usage: regelpaketpacken PAKET QUELLORDNER DOKUMENT...
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/qvtstreams.h"
#include "platform/streams.h"
#include "platform/ustring.h"
#include "zip/karpex.h"

namespace {

// Reads the whole file in binary mode, so every byte arrives unchanged; gives false only when the
// file cannot be opened.
bool DokumentLesen(const std::filesystem::path& pfad, std::string& sInhalt) {
  std::ifstream f(pfad, std::ios::binary);
  if (!f) return false;
  sInhalt.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

void Verwuerfeln(std::string& s) {
  // Replaces each byte in place, so the length stays as read.
  for (char& c : s) c = static_cast<char>(CryptByte(static_cast<Byte>(c)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: regelpaketpacken PAKET QUELLORDNER DOKUMENT...\n");
    return 2;
  }
  const std::filesystem::path paket = argv[1];
  const std::filesystem::path quelle = argv[2];
  std::error_code ec;
  // An older package is removed so that fmCreate starts empty; the error code keeps a missing file
  // from throwing.
  std::filesystem::remove(paket, ec);
  try {
    TKarpex obArchiv;
    obArchiv.SetFileName(Utf8ToUString(paket.string()));
    obArchiv.OpenArchive(fmCreate);
    obArchiv.BeginUpdate();
    for (int i = 3; i < argc; ++i) {
      std::string sInhalt;
      // The document is read from source folder / argument but stored under the argument itself.
      // For example, "a/b.xml" is read from QUELLORDNER/a/b.xml and named "a/b.xml" in the
      // package.
      if (!DokumentLesen(quelle / argv[i], sInhalt)) {
        std::fprintf(stderr, "regelpaketpacken: %s cannot be read\n", argv[i]);
        return 1;
      }
      Verwuerfeln(sInhalt);
      auto* obStream = new TMemoryStream();
      obStream->Write(sInhalt.data(), static_cast<std::int64_t>(sInhalt.size()));
      // Rewinds so the archive reads the stream from its first byte.
      obStream->SetPosition(0);
      obArchiv.AddFromStream(Utf8ToUString(argv[i]), *obStream, true);
    }
    obArchiv.EndUpdate();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "regelpaketpacken: %s\n", e.what());
    // After an exception, the partly written package is removed again.
    std::filesystem::remove(paket, ec);
    return 1;
  }
  return 0;
}
