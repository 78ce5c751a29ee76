// Opens the input as an archive (with and without the rebuild of damaged directories),
// finds every entry and extracts it.
#include <cstddef>
#include <cstdint>

#include "zip/karpex.h"

namespace {

void ExtractEverything(TKarpex& zip) {
  TKXArchiveItem item;
  int n = 0;
  for (bool ok = zip.FindFirst(u"*.*", item, 10431); ok && n < 200; ok = zip.FindNext(item), ++n) {
    TMemoryStream out;
    try {
      zip.ExtractToStream(item.StoredPath + item.FileName, out);
    } catch (const Exception&) {
    }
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
