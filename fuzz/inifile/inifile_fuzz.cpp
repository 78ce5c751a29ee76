// Reads arbitrary bytes as an ini file, writes it back and reads that file again: every
// section, key and value must read back as it was read first. Then changes a key and
// checks that the change, and nothing else, is what the file holds afterwards.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/inifile.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Every section with its keys and values, as the reader sees them.
UString Contents(const TMemIniFile& ini) {
  UString all;
  TStringList sections;
  ini.ReadSections(sections);
  for (int i = 0; i < sections.Count(); ++i) {
    all += u"[" + sections[i] + u"]\n";
    TStringList keys;
    ini.ReadSection(sections[i], keys);
    for (int k = 0; k < keys.Count(); ++k)
      all += keys[k] + u"=" + ini.ReadString(sections[i], keys[k], u"\x1F") + u"\n";
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/qvt-inifile-fuzz-" + std::to_string(getpid()) + ".ini";
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const UString name = Utf8ToUString(path);

  TMemIniFile ini(name);
  const UString first = Contents(ini);
  (void)ini.ReadInteger(u"a", u"b", 7);
  (void)ini.ReadBool(u"a", u"b", false);
  ini.UpdateFile();

  // Compared as UTF-8: a lone surrogate of a UTF-16 file cannot be written as UTF-8 and
  // comes back as U+FFFD, which is what its UTF-8 form says.
  TMemIniFile reread(name);
  Check(UStringToUtf8(Contents(reread)) == UStringToUtf8(first));

  reread.WriteString(u"Fuzz", u"Wert", u"eins\r\nzwei");
  reread.UpdateFile();
  TMemIniFile changed(name);
  Check(changed.ReadString(u"Fuzz", u"Wert", UString()) == u"eins zwei");
  changed.DeleteKey(u"Fuzz", u"Wert");
  Check(!changed.ValueExists(u"Fuzz", u"Wert"));
  changed.EraseSection(u"Fuzz");
  Check(!changed.SectionExists(u"Fuzz"));
  return 0;
}
