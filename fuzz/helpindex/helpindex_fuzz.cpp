// Reads arbitrary bytes as the "index.xml" of a help file: they are scrambled and packed with
// a start page into a help archive, which the viewer then opens. Every node of the contents
// tree that names a page points into the page list, and the index holds each name once.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "base/qvtstreams.h"
#include "helpviewer/helpfile.h"
#include "zip/tests/ziptestutil.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string Scrambled(std::string bytes) {
  for (char& c : bytes) c = static_cast<char>(CryptByte(static_cast<Byte>(c)));
  return bytes;
}

void CheckNodes(const THelpFile& help, const THelpTreeNode* node, const std::set<const THelpPage*>& pages,
                int depth) {
  for (; node != nullptr; node = node->GetNextSibling()) {
    Check(node->Data == nullptr || pages.count(node->Data) == 1);
    Check(depth < 10000);
    if (node->GetCount() > 0) CheckNodes(help, node->GetItem(0), pages, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/qvt-helpindex-fuzz-" + std::to_string(getpid()) + ".zpx";
  ziptest::Archive archive;
  archive.entries.push_back({"index.xml", Scrambled(std::string(reinterpret_cast<const char*>(data), size)), 8});
  archive.entries.push_back({"start.htm", Scrambled("<html>Start</html>"), 0});
  archive.comment = "start.htm";
  ziptest::WriteFile(path, archive.Build());

  THelpFile help;
  int shown = 0;
  help.OnShowPage = [&shown](const UString&) { ++shown; };
  Check(help.LoadHelpFile(Utf8ToUString(path), UString(), true));
  Check(shown == 1);

  std::set<const THelpPage*> pages;
  if (help.obDataList)
    for (const auto& page : *help.obDataList) pages.insert(page.get());
  CheckNodes(help, help.tvInhalt.GetFirstNode(), pages, 0);
  for (int i = 1; i < help.lbIndex.Count(); ++i) Check(help.lbIndex[i - 1] != help.lbIndex[i]);
  for (int i = 0; i < help.lbIndex.Count(); ++i) (void)help.PageUrlByName(help.lbIndex[i]);
  UString url;
  if (help.obKeyList)
    for (const auto& key : *help.obKeyList) Check(help.PageUrlByKeyword(key->FKeyword, url));
  help.ClearHelpFile();
  return 0;
}
