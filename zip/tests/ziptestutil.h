// Helpers of the zip tests: a small archive builder, streams and temporary folders.
#pragma once

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/streams.h"
#include "platform/ustring.h"

namespace ziptest {

// Appends the low 16 bits of v in little-endian order, e.g. 0x5821 becomes 0x21 then 0x58; any
// higher bits are dropped.
inline void Put16(std::string& s, std::uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Appends v as four little-endian bytes, least significant first.
inline void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void Put64(std::string& s, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// zlib's CRC-32 over the whole string, starting from 0, as the ZIP headers store it.
inline std::uint32_t Crc(const std::string& data) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Negative window bits make zlib write raw deflate data with no zlib header or trailer, the form a
// ZIP entry with method 8 holds.
inline std::string RawDeflate(const std::string& data, int level = 6) {
  z_stream zs{};
  deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound plus slack lets the single Z_FINISH call finish in one pass; the string is then
  // cut to total_out.
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

struct Entry {
  std::string name;  // stored bytes
  std::string data;  // uncompressed content
  // Only method 8 makes Build deflate data; any other value stores data as it is.
  std::uint16_t method = 8;
  std::uint16_t flags = 0;
  std::uint32_t externalAttr = 0x20;
  std::string centralExtra{};
  std::string comment{};
  // Overrides of what the headers declare (-1: the true value).
  std::int64_t crc = -1;
  std::int64_t uncompSize = -1;
  std::string payload{};  // the stored bytes when not empty (else made from data)
  std::uint16_t extractVersion = 20;
  // With descriptor set, Build writes zeros for CRC and sizes in the local header and appends a
  // descriptor with the real values after the data.
  bool descriptor = false;  // sizes and CRC in a data descriptor (flag bit 3)
  std::uint16_t versionMadeBy = 20;  // high byte: host system (3 = Unix)
};

struct Archive {
  std::vector<Entry> entries;
  std::string comment{};
  // Build prepends prefix after computing every offset, so the recorded offsets ignore the prefix
  // bytes.
  std::string prefix{};  // bytes in front (a stub), offsets left relative to the archive
  // Builds the archive bytes.
  std::string Build() const {
    std::string out;
    std::string central;
    for (const auto& e : entries) {
      const std::string payload =
          !e.payload.empty() ? e.payload : (e.method == 8 ? RawDeflate(e.data) : e.data);
      const std::uint32_t crc = e.crc >= 0 ? static_cast<std::uint32_t>(e.crc) : Crc(e.data);
      const std::uint32_t usize = e.uncompSize >= 0 ? static_cast<std::uint32_t>(e.uncompSize) : static_cast<std::uint32_t>(e.data.size());
      // The local header starts at the current length of out, which does not yet include prefix.
      const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
      Put32(out, 0x04034B50);
      Put16(out, e.extractVersion);
      Put16(out, e.flags | (e.descriptor ? 8 : 0));
      Put16(out, e.method);
      Put16(out, 0x6000);  // time
      Put16(out, 0x5821);  // date
      Put32(out, e.descriptor ? 0 : crc);
      Put32(out, e.descriptor ? 0 : static_cast<std::uint32_t>(payload.size()));
      Put32(out, e.descriptor ? 0 : usize);
      Put16(out, static_cast<std::uint32_t>(e.name.size()));
      // The local header always gets an empty extra field; centralExtra appears only in the
      // central directory.
      Put16(out, 0);
      out += e.name;
      out += payload;
      if (e.descriptor) {
        Put32(out, 0x08074B50);
        Put32(out, crc);
        Put32(out, static_cast<std::uint32_t>(payload.size()));
        Put32(out, usize);
      }
      Put32(central, 0x02014B50);
      Put16(central, e.versionMadeBy);
      Put16(central, e.extractVersion);
      Put16(central, e.flags | (e.descriptor ? 8 : 0));
      Put16(central, e.method);
      Put16(central, 0x6000);
      Put16(central, 0x5821);
      Put32(central, crc);
      Put32(central, static_cast<std::uint32_t>(payload.size()));
      Put32(central, usize);
      Put16(central, static_cast<std::uint32_t>(e.name.size()));
      Put16(central, static_cast<std::uint32_t>(e.centralExtra.size()));
      Put16(central, static_cast<std::uint32_t>(e.comment.size()));
      // Disk number start and internal attributes are both written as zero.
      Put16(central, 0);
      Put16(central, 0);
      Put32(central, e.externalAttr);
      Put32(central, offset);
      central += e.name;
      central += e.centralExtra;
      central += e.comment;
    }
    const std::uint32_t dirStart = static_cast<std::uint32_t>(out.size());
    out += central;
    Put32(out, 0x06054B50);
    // This disk's number and the directory's start disk are both zero: a single-volume archive.
    Put16(out, 0);
    Put16(out, 0);
    // The entry count is written twice, once for this disk and once as the total.
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put32(out, static_cast<std::uint32_t>(central.size()));
    Put32(out, dirStart);
    Put16(out, static_cast<std::uint32_t>(comment.size()));
    out += comment;
    return prefix + out;
  }
};

// Empties the stream, writes the bytes and rewinds, so a reader starts at offset 0; an empty
// string leaves an empty stream.
inline void LoadStream(TMemoryStream& s, const std::string& bytes) {
  s.SetSize(0);
  s.SetPosition(0);
  if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  s.SetPosition(0);
}

// Copies the whole stream memory, whatever the current position.
inline std::string Content(TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.GetSize()));
}

// A file that cannot be opened gives an empty string, since the stream iterator starts at its end.
inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Creates any missing parent folders before writing.
inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder under the temporary directory, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kxtest-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the writable buffer and creates the folder.
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  UString U(const std::string& rel) const { return Utf8ToUString((path_ / rel).string()); }

 private:
  std::filesystem::path path_;
};

// Deterministic text-like content of n bytes.
inline std::string SampleText(std::size_t n, std::uint32_t seed = 1) {
  static const char* words[] = {"Flurstueck ", "Eigentuemer ", "Buchung ", "Gemarkung ", "Strasse ", "42 ", "\n", "NAS "};
  std::string s;
  std::uint32_t x = seed;
  while (s.size() < n) {
    // A linear congruential step, so the same seed always yields the same text.
    x = x * 1103515245u + 12345u;
    // Bits 16 and up of the state, modulo 8, pick one of the eight words.
    s += words[(x >> 16) % 8];
  }
  // Cuts the text to exactly n bytes, possibly in the middle of a word.
  s.resize(n);
  return s;
}

}  // namespace ziptest
