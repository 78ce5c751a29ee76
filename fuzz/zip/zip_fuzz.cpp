// Opens the input as an archive (with and without the rebuild of damaged directories),
// finds every entry and extracts it. No entry may yield more bytes than its directory
// record declares.
#include <cstddef>
#include <cstdint>
#include <map>

#include "zip/karpex.h"

namespace {

void ExtractEverything(TKarpex& zip) {
  TKXArchiveItem item;
  // Extraction goes by name: the declared size is only that entry's when the name is unique.
  std::map<UString, int> names;
  int n = 0;
  for (bool ok = zip.FindFirst(u"*.*", item, 10431); ok && n < 200; ok = zip.FindNext(item), ++n)
    ++names[item.StoredPath + item.FileName];
  n = 0;
  for (bool ok = zip.FindFirst(u"*.*", item, 10431); ok && n < 200; ok = zip.FindNext(item), ++n) {
    const UString name = item.StoredPath + item.FileName;
    TMemoryStream out;
    try {
      zip.ExtractToStream(name, out);
    } catch (const Exception&) {
    }
    if (names[name] == 1 && out.GetSize() > item.UncompressedSize) __builtin_trap();
  }
  try {
    TMemoryStream out;
    zip.ExtractToStream(u"index.xml", out);
  } catch (const Exception&) {
  }
  (void)zip.FileCount();
  (void)zip.GetComment();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TMemoryStream archive;
  archive.WriteBuffer(data, static_cast<std::int64_t>(size));
  archive.SetPosition(0);
  {
    TKarpex zip;
    int asked = 0;
    // One guess, then skip: a handler that never skips would be asked for ever.
    zip.OnPassword = [&asked](TObject*, const UString&, RawBytes& password, bool& skip) {
      password = "secret";
      skip = ++asked > 1;
    };
    try {
      zip.OpenArchive(archive, false);
      ExtractEverything(zip);
    } catch (const Exception&) {
    }
  }
  {
    TKarpex zip;
    zip.SetOpenCorruptedArchives(false);
    TKXDirManager dm(&archive, &zip, false);
    try {
      if (dm.HasCentralDirEnd()) dm.LoadDir();
    } catch (const Exception&) {
    }
  }
  return 0;
}
