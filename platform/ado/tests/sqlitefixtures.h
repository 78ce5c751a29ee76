// Files made at test time that the look at a database must cope with.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace sqlitefixtures {

// A rollback journal beside datei as a program would leave it that was killed in a transaction,
// hot: its header, then iSatz page records of the pages 1 to iSatz, each page of iSeite bytes of
// zeros; where SQLite's checksum of a page of zeros is the journal's own number, SQLite takes
// every record back. Only the page numbers and checksums are written: the pages are holes.
inline void JournalMitLoechern(const std::filesystem::path& datei, std::uint32_t iSatz, std::uint32_t iSeite) {
  constexpr std::uint32_t kSektor = 512, kNummer = 0x5EED1234;
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  std::fstream j(datei.string() + "-journal", std::ios::binary | std::ios::out | std::ios::trunc);
  j << std::string("\xD9\xD5\x05\xF9\x20\xA1\x63\xD7", 8) << be32(iSatz) << be32(kNummer) << be32(iSatz)
    << be32(kSektor) << be32(iSeite);
  const std::int64_t iSatzLaenge = std::int64_t{iSeite} + 8;
  for (std::uint32_t i = 0; i < iSatz; ++i) {
    j.seekp(kSektor + i * iSatzLaenge);
    j << be32(i + 1);
    j.seekp(kSektor + i * iSatzLaenge + 4 + iSeite);
    j << be32(kNummer);
  }
}

// A socket bound at p (and closed: the name stays); false where that failed.
inline bool SocketAnlegen(const std::filesystem::path& p) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, p.c_str(), sizeof a.sun_path - 1);
  const bool ok = s >= 0 && bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  if (s >= 0) close(s);
  return ok;
}

}  // namespace sqlitefixtures
