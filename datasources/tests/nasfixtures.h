// Small rule packages and NAS files made at test time: rule documents are written to a
// scratch folder, scrambled byte by byte for ".beo" packages and zipped with Info-ZIP zip.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/qvtansistringlist.h"
#include "base/qvtstreams.h"
#include "platform/streams.h"
#include "datasources/nasumgebung.h"
#include "platform/ustring.h"

namespace nasfixtures {

// A scratch folder removed with the object.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nastestXXXXXX").string();
    char* p = mkdtemp(tmpl.data());
    if (p != nullptr) path_ = p;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Root() const { return path_; }

 private:
  std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Scrambled(std::string bytes) {
  for (char& c : bytes) c = static_cast<char>(CryptByte(static_cast<Byte>(c)));
  return bytes;
}

// Zips the entries (name, content) into dir/archive; the content is scrambled when the
// archive's name ends in ".beo". Returns the archive's path.
inline UString MakeArchive(const ScratchDir& dir, const std::string& archive,
                           const std::vector<std::pair<std::string, std::string>>& entries) {
  const bool scramble = archive.size() > 4 && archive.substr(archive.size() - 4) == ".beo";
  const std::string entryDir = dir.Path(archive + ".d");
  std::filesystem::create_directories(entryDir);
  std::string names;
  for (const auto& [name, content] : entries) {
    std::filesystem::create_directories(std::filesystem::path(entryDir + "/" + name).parent_path());
    WriteBytes(entryDir + "/" + name, scramble ? Scrambled(content) : content);
    names += " '" + name + "'";
  }
  const std::string target = dir.Path(archive);
  const std::string cmd = "cd '" + entryDir + "' && zip -q -X '" + target + "'" + names + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return Utf8ToUString(target);
}

// A rule document of object mappings, optionally restricted to states.
inline std::string Abbildungsregeln(const std::string& objekte, const std::string& bundesland = "") {
  std::string s = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<NASAbbildungsregeln";
  if (!bundesland.empty()) s += " Bundesland=\"" + bundesland + "\"";
  return s + ">" + objekte + "</NASAbbildungsregeln>";
}

// One object mapping; "rules" holds its <Regel> elements and any further children.
inline std::string Objekt(const std::string& terax, const std::string& nas, const std::string& rules = "",
                          const std::string& more = "") {
  return "<Objekt><TERAX>" + terax + "</TERAX><NAS>" + nas + "</NAS>" + more + rules + "</Objekt>";
}

inline std::string Regel(const std::string& typ, const std::string& terax, const std::string& nas,
                         const std::string& more = "") {
  return "<Regel><Typ>" + typ + "</Typ><TERAX>" + terax + "</TERAX><NAS>" + nas + "</NAS>" + more + "</Regel>";
}

// An environment whose package "ADV" holds the given object mappings (plus a mapping of
// "AX_Flurstueck"), loaded for the version; the state is set before loading.
inline std::unique_ptr<TALKISNASUmgebung> Umgebung(const ScratchDir& dir, TALKISADVVersion version,
                                                   const std::string& objekte = "", Bundesland bl = blUnknown) {
  auto u = std::make_unique<TALKISNASUmgebung>();
  u->BL = bl;
  static int n = 0;
  const UString paket = MakeArchive(
      dir, "adv" + AnsiIntToStr(n++) + ".beo",
      {{"regeln.xml", Abbildungsregeln(Objekt("moxtBasis:AX_Flurstueck", "adv:AX_Flurstueck") + objekte)}});
  EXPECT_TRUE(u->RegelnLaden("ADV", version, paket, 0));
  return u;
}

// Namespace declarations a NAS document needs besides its adv namespace.
inline const char* kNASDeklarationen =
    " xmlns:gml=\"http://www.opengis.net/gml/3.2\" xmlns:wfs=\"http://www.adv-online.de/namespaces/adv/gid/wfs\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:ogc=\"http://www.adv-online.de/namespaces/adv/gid/ogc\""
    " xmlns:fes=\"http://www.opengis.net/fes/2.0\" xmlns:wfsext=\"http://www.adv-online.de/namespaces/adv/gid/wfsext\"";

inline const char* kNS60 = "http://www.adv-online.de/namespaces/adv/gid/6.0";
inline const char* kNS601 = "http://www.adv-online.de/namespaces/adv/gid/6.0.1";
inline const char* kNS71 = "http://www.adv-online.de/namespaces/adv/gid/7.1";

// A document whose root (with the adv namespace as default) holds `inhalt`.
inline std::string NASDokument(const std::string& root, const std::string& ns, const std::string& inhalt) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " xmlns=\"" + ns + "\"" + kNASDeklarationen + ">" +
         inhalt + "</" + root + ">";
}

// Coordinate information naming the default CRS.
inline std::string Koordinatenangaben(const std::string& crs, bool standard = true) {
  return "<koordinatenangaben><AA_Koordinatenreferenzsystemangaben><crs xlink:href=\"" + crs +
         "\"/><standard>" + (standard ? "true" : "false") + "</standard></AA_Koordinatenreferenzsystemangaben>"
         "</koordinatenangaben>";
}

// A stock extract of the given feature members ("<gml:featureMember>" elements).
inline std::string Bestandsdatenauszug(const std::string& ns, const std::string& members,
                                       const std::string& vorher = "") {
  return NASDokument("AX_Bestandsdatenauszug", ns,
                     vorher + Koordinatenangaben("urn:adv:crs:ETRS89_UTM32") +
                         "<enthaelt><wfs:FeatureCollection>" + members + "</wfs:FeatureCollection></enthaelt>");
}

inline std::string Member(const std::string& objekt) { return "<gml:featureMember>" + objekt + "</gml:featureMember>"; }

template <class Datei>
bool Lesen(Datei& datei, const std::string& xml) {
  TMemoryStream s;
  s.Write(xml.data(), static_cast<std::int64_t>(xml.size()));
  s.SetPosition(0);
  return datei.NASStreamLaden(&s, u"Lese NAS");
}

}  // namespace nasfixtures
