// Extracts every entry of a generated ~200 MB deflated archive with TKarpex and times
// `unzip -p` on the same archive in the same run; prints both and their ratio, the peer's
// time divided by ours (above 1: TKarpex is faster).
//
// Like with like: both sides are a process of their own that opens the archive and writes
// every entry to standard output, which goes to /dev/null; process start is in both times.
// Our side is this program started again with --extract-to-stdout.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/descriptorstream.h"
#include "zip/karpex.h"

namespace fs = std::filesystem;

namespace {

// The child side: every entry to standard output; exit code 1 when the total is not the
// expected number of bytes.
int ExtractToStdout(const char* archive, std::int64_t expected) {
  // Runs in the child process started by BM_TKarpexExtractAll; the exit code becomes that
  // process's status, which the parent turns into SkipWithError when it is not 0.
  TKarpex zip;
  zip.SetFileName(Utf8ToUString(archive));
  zip.OpenArchive(64);
  TKXArchiveItem item;
  std::int64_t bytes = 0;
  for (bool ok = zip.FindFirst(u"*.*", item, 10431); ok; ok = zip.FindNext(item)) {
    // A new stream on descriptor 1 for each entry, so Total() counts only that entry's bytes; the
    // loop sums them to compare with the expected plain size.
    TDescriptorStream out(1);
    zip.ExtractToStream(item.StoredPath + item.FileName, out);
    bytes += out.Total();
  }
  zip.CloseArchive();
  return bytes == expected ? 0 : 1;
}

// Little-endian, as ZIP fields are stored: v = 0x5821 is written as the bytes 0x21, 0x58. Bits
// above 16 are dropped.
void Put16(std::string& s, std::uint32_t v) {
  s.push_back(static_cast<char>(v));
  s.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// Register-like text: numbers, names and some noise, compressing to about 40 %.
std::string MakeContent(std::size_t size, std::uint32_t seed) {
  static const char* words[] = {"Flurstueck", "Gemarkung", "Eigentuemer", "Buchungsblatt", "Strasse", "Hausnummer",
                                "Postleitzahl", "Ort", "Anteil", "Namensnummer", "Lage", "Nutzung"};
  std::string s;
  s.reserve(size + 64);
  std::uint32_t x = seed;
  // Each pass appends one word, '=', six characters and a separator. The last pass usually
  // overshoots, which the reserve of 64 covers (the longest pass is 13 + 1 + 6 + 1 = 21 bytes),
  // and resize cuts the text back to exactly size.
  while (s.size() < size) {
    x = x * 1664525u + 1013904223u;
    s += words[(x >> 8) % 12];
    s.push_back('=');
    for (int i = 0; i < 6; ++i) {
      x = x * 1664525u + 1013904223u;
      // (x >> 24) % 75 lies in 0..74, so the characters run from '0' to 'z'.
      s.push_back(static_cast<char>('0' + (x >> 24) % 75));
    }
    // Low three bits zero, about one pass in eight, ends a line; the others end with ';'.
    s.push_back((x & 7) == 0 ? '\n' : ';');
  }
  s.resize(size);
  return s;
}

fs::path MakeArchive(const fs::path& dir, std::int64_t& compressedTotal, std::int64_t& plainTotal) {
  const fs::path path = dir / "bench.zip";
  std::ofstream out(path, std::ios::binary);
  std::string central;
  std::uint32_t offset = 0;
  compressedTotal = plainTotal = 0;
  const int entries = 40;
  for (int i = 0; i < entries; ++i) {
    // Each entry holds 12 MiB of text with its own seed, so the 40 entries differ; the seed is i +
    // 1, never 0.
    const std::string data = MakeContent(12 << 20, static_cast<std::uint32_t>(i + 1));
    z_stream zs{};
    // A negative window size makes zlib write raw deflate data with no zlib header or trailer, the
    // form a ZIP entry with method 8 holds.
    deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives room for the whole output, so the single Z_FINISH call below completes in
    // one step; the buffer is then cut to total_out.
    std::string packed(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_out = static_cast<uInt>(packed.size());
    deflate(&zs, Z_FINISH);
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const std::string name = "daten/teil" + std::to_string(i) + ".xml";
    // The local header fields in ZIP order: signature, version needed, flags, method 8, time,
    // date, CRC-32, compressed size, plain size, name length, extra length, then the name. With
    // "daten/teil0.xml" the header is 30 + 15 = 45 bytes.
    std::string lh;
    Put32(lh, 0x04034B50);
    Put16(lh, 20);
    Put16(lh, 0);
    Put16(lh, 8);
    Put16(lh, 0);
    Put16(lh, 0x5821);
    Put32(lh, crc);
    Put32(lh, static_cast<std::uint32_t>(packed.size()));
    Put32(lh, static_cast<std::uint32_t>(data.size()));
    Put16(lh, static_cast<std::uint32_t>(name.size()));
    Put16(lh, 0);
    lh += name;
    out.write(lh.data(), static_cast<std::streamsize>(lh.size()));
    out.write(packed.data(), static_cast<std::streamsize>(packed.size()));
    Put32(central, 0x02014B50);
    Put16(central, 20);
    // Bytes 4 to 29 of the local header (version needed up to extra length) are the same fields
    // the central record needs after its version-made-by field.
    central += lh.substr(4, 26);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0x20);
    // Where this entry's local header starts: the sum of header plus packed sizes of all earlier
    // entries. The 32-bit field limits the archive to below 4 GiB.
    Put32(central, offset);
    central += name;
    // After the loop, offset is also where the central directory begins, which the end record
    // stores.
    offset += static_cast<std::uint32_t>(lh.size() + packed.size());
    compressedTotal += static_cast<std::int64_t>(packed.size());
    plainTotal += static_cast<std::int64_t>(data.size());
  }
  std::string end;
  Put32(end, 0x06054B50);
  Put16(end, 0);
  Put16(end, 0);
  // Entries on this disk and in total; both are 40 because the archive has one part.
  Put16(end, entries);
  Put16(end, entries);
  Put32(end, static_cast<std::uint32_t>(central.size()));
  Put32(end, offset);
  Put16(end, 0);
  out.write(central.data(), static_cast<std::streamsize>(central.size()));
  out.write(end.data(), static_cast<std::streamsize>(end.size()));
  return path;
}

fs::path gArchive;
std::int64_t gPlainBytes = 0;
double gKarpexSeconds = 0;
double gUnzipSeconds = 0;

fs::path gSelf;

// Re-runs this program in child mode, so process start and the archive opening are timed on our
// side as they are for unzip; paths are single-quoted for the shell.
void BM_TKarpexExtractAll(benchmark::State& state) {
  const std::string cmd = "'" + gSelf.string() + "' --extract-to-stdout '" + gArchive.string() + "' " +
                          std::to_string(gPlainBytes) + " > /dev/null";
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("extraction failed or wrong output size");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Each call of this function overwrites the average, so main prints the one from the last call
  // that the library makes.
  gKarpexSeconds = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * gPlainBytes);
}

void BM_UnzipP(benchmark::State& state) {
  const std::string cmd = "unzip -p '" + gArchive.string() + "' > /dev/null";
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("unzip -p failed");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  gUnzipSeconds = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * gPlainBytes);
}

BENCHMARK(BM_TKarpexExtractAll)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_UnzipP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  // Child mode is checked before anything else, so a child never builds another archive or starts
  // benchmarks.
  if (argc == 4 && std::strcmp(argv[1], "--extract-to-stdout") == 0) {
    std::int64_t expected = 0;
    std::from_chars(argv[3], argv[3] + std::strlen(argv[3]), expected);
    return ExtractToStdout(argv[2], expected);
  }
  // The absolute path of this executable, needed to start it again from a shell.
  gSelf = fs::read_symlink("/proc/self/exe");
  char tmpl[] = "/tmp/qvtzip-bench-XXXXXX";
  // mkdtemp replaces the XXXXXX in tmpl in place and returns the new directory.
  const fs::path dir = ::mkdtemp(tmpl);
  std::int64_t packed = 0;
  gArchive = MakeArchive(dir, packed, gPlainBytes);
  std::printf("archive: %.1f MB deflated, %.1f MB of data, %s\n", packed / 1048576.0, gPlainBytes / 1048576.0,
              gArchive.c_str());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Only when both sides ran; a zero means a benchmark was filtered out or did not run.
  if (gKarpexSeconds > 0 && gUnzipSeconds > 0) {
    std::printf("whole extraction to /dev/null, process start included on both sides:\n");
    std::printf("  unzip -p                  : %.3f s\n", gUnzipSeconds);
    std::printf("  TKarpex (own process)     : %.3f s\n", gKarpexSeconds);
    std::printf("  unzip -p time / TKarpex time: %.2f (above 1: TKarpex is faster)\n", gUnzipSeconds / gKarpexSeconds);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
