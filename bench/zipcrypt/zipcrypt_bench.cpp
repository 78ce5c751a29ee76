// Extraction of an AES-256 deflated entry with TKarpex beside "7z x -so" on the same
// archive, and SHA-1 throughput beside "openssl dgst -sha1" on the same file; prints both
// sides of each and their ratio, the peer's time divided by ours (above 1: ours is faster).
//
// Like with like: each side is a process of its own, started, opening the file and writing
// to /dev/null (the extraction) or printing the digest (SHA-1); ours is this program started
// again with --extract or --sha1. Process start is in both times.
//
// usage: zipcrypt_bench [--size 100M] [--runs 3]
// The entry's content is generated; the archive is made once with 7z into the temp folder
// (and reused from there by later runs).
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench/descriptorstream.h"
#include "zip/karpex.h"
#include "zip/kxhash.h"
#include "bench/discardstream.h"

namespace {

const char* kPassword = "bench-secret";

std::string Str(std::int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Owner-list-like text: words, numbers and line breaks, deflating about 3:1.
std::string MakeContent(std::int64_t size) {
  static const char* words[] = {"Flurstueck ", "Eigentuemer ", "Buchungsblatt ", "Gemarkung ", "Strasse ",
                                "Hausnummer ", "Gemeinde ",    "Anteil ",        "Erbbaurecht ", "Name "};
  std::string s;
  s.reserve(static_cast<std::size_t>(size));
  std::uint32_t x = 12345;
  while (static_cast<std::int64_t>(s.size()) < size) {
    x = x * 1664525u + 1013904223u;
    s += words[(x >> 16) % 10];
    x = x * 1664525u + 1013904223u;
    const std::uint32_t n = x >> 12;
    char num[16];
    int len = 0;
    for (std::uint32_t v = n % 100000; len == 0 || v > 0; v /= 10) num[len++] = static_cast<char>('0' + v % 10);
    while (len > 0) s.push_back(num[--len]);
    s.push_back((x & 7) == 0 ? '\n' : ' ');
  }
  s.resize(static_cast<std::size_t>(size));
  return s;
}

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp ? tmp : "/tmp";
}

bool Run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string Archive(std::int64_t size) {
  const std::string dir = TempFolder() + "/qvt-zipcrypt-" + Str(size);
  const std::string zip = dir + "/aes256.zip";
  if (std::ifstream(zip).good()) return zip;
  std::fprintf(stderr, "generating %s\n", zip.c_str());
  if (!Run("mkdir -p '" + dir + "'")) std::exit(2);
  WriteFile(dir + "/owners.txt", MakeContent(size));
  if (!Run("cd '" + dir + "' && 7z a -bd -bso0 -tzip -mx=5 -mem=AES256 -p" + kPassword +
           " aes256.zip owners.txt >/dev/null && rm owners.txt")) {
    std::fprintf(stderr, "7z failed\n");
    std::exit(2);
  }
  return zip;
}

std::string gSelf;

// The child side of the extraction: the entry to standard output; 1 for a wrong size.
int ChildExtract(const std::string& zip, std::int64_t expected) {
  TKarpex arc;
  arc.SetFileName(Utf8ToUString(zip));
  arc.OpenArchive(fmOpenRead | fmShareDenyNone);
  arc.SetPasswordProperty(kPassword);
  TDescriptorStream out(1);
  arc.ExtractToStream(u"owners.txt", out);
  arc.CloseArchive();
  if (out.GetSize() != expected) {
    std::fprintf(stderr, "TKarpex wrote %lld bytes, expected %lld\n", static_cast<long long>(out.GetSize()),
                 static_cast<long long>(expected));
    return 1;
  }
  return 0;
}

double ExtractOurs(const std::string& zip, std::int64_t expected) {
  const double t0 = Now();
  if (!Run("'" + gSelf + "' --extract '" + zip + "' " + Str(expected) + " > /dev/null")) {
    std::fprintf(stderr, "TKarpex extraction failed\n");
    std::exit(1);
  }
  return Now() - t0;
}

double Extract7z(const std::string& zip) {
  const double t0 = Now();
  if (!Run(std::string("7z x -so -p") + kPassword + " '" + zip + "' owners.txt > /dev/null 2>&1")) {
    std::fprintf(stderr, "7z x failed\n");
    std::exit(1);
  }
  return Now() - t0;
}

// The child side of SHA-1: reads the file in blocks of 1 MB as openssl does and prints
// the digest in hex.
int ChildSha1(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return 1;
  std::vector<char> block(1 << 20);
  THashContext ctx;
  Sha1Init(ctx);
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0) return 1;
    if (n == 0) break;
    Sha1Update(ctx, block.data(), static_cast<std::int32_t>(n));
  }
  ::close(fd);
  THashDigest d;
  Sha1Final(ctx, d);
  std::string hex;
  for (int i = 0; i < 20; ++i) {
    static const char* digits = "0123456789abcdef";
    hex.push_back(digits[d[i] >> 4]);
    hex.push_back(digits[d[i] & 15]);
  }
  std::printf("%s\n", hex.c_str());
  return 0;
}

// The digest of a side's output file (its first 40 characters).
std::string DigestIn(const std::string& file) {
  std::ifstream f(file);
  std::string line;
  std::getline(f, line);
  return line.substr(0, 40);
}

double Sha1Ours(const std::string& path, std::string& hex) {
  const std::string out = path + ".ours";
  const double t0 = Now();
  if (!Run("'" + gSelf + "' --sha1 '" + path + "' > '" + out + "'")) {
    std::fprintf(stderr, "our SHA-1 failed\n");
    std::exit(1);
  }
  const double t = Now() - t0;
  hex = DigestIn(out);
  std::remove(out.c_str());
  return t;
}

double Sha1OpenSSL(const std::string& path, const std::string& expected) {
  const std::string out = path + ".sha1";
  const double t0 = Now();
  if (!Run("openssl dgst -sha1 -r '" + path + "' > '" + out + "'")) {
    std::fprintf(stderr, "openssl failed\n");
    std::exit(1);
  }
  const double t = Now() - t0;
  const std::string line = DigestIn(out);
  if (line != expected) {
    std::fprintf(stderr, "digests differ: ours %s, openssl %s\n", expected.c_str(), line.c_str());
    std::exit(1);
  }
  return t;
}

std::string Mbps(std::int64_t bytes, double seconds) {
  const std::int64_t v = static_cast<std::int64_t>(static_cast<double>(bytes) / seconds / 1048576.0 * 10.0 + 0.5);
  return Str(v / 10) + "." + Str(v % 10) + " MB/s";
}

std::string Fixed(double v, int decimals) {
  std::int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const std::int64_t n = static_cast<std::int64_t>(v * static_cast<double>(scale) + 0.5);
  std::string frac = Str(n % scale);
  while (static_cast<int>(frac.size()) < decimals) frac.insert(frac.begin(), '0');
  return Str(n / scale) + (decimals > 0 ? "." + frac : "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--extract") == 0) return ChildExtract(argv[2], ParseSize(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "--sha1") == 0) return ChildSha1(argv[2]);
  char self[4096];
  const ssize_t selfLength = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (selfLength <= 0) return 2;
  gSelf.assign(self, static_cast<std::size_t>(selfLength));
  std::int64_t size = 100LL << 20;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) size = ParseSize(argv[++i]);
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
  }

  // Extraction: best of the runs on each side.
  const std::string zip = Archive(size);
  double ours = 1e30, peer = 1e30;
  for (int r = 0; r < runs; ++r) {
    ours = std::min(ours, ExtractOurs(zip, size));
    peer = std::min(peer, Extract7z(zip));
  }
  std::printf("AES-256 deflated entry, %s bytes, best of %s (whole extraction to /dev/null, process start included)\n",
              Str(size).c_str(), Str(runs).c_str());
  std::printf("  7z x -so                : %s s  %s\n", Fixed(peer, 3).c_str(), Mbps(size, peer).c_str());
  std::printf("  TKarpex (own process)   : %s s  %s\n", Fixed(ours, 3).c_str(), Mbps(size, ours).c_str());
  std::printf("  7z time / TKarpex time  : %s (above 1: TKarpex is faster)\n", Fixed(peer / ours, 2).c_str());

  // SHA-1 over one buffer; openssl reads the same bytes from a file in the page cache.
  const std::string data = MakeContent(size);
  const std::string path = TempFolder() + "/qvt-zipcrypt-sha1-" + Str(size) + ".bin";
  WriteFile(path, data);
  std::string hex;
  double sOurs = 1e30, sPeer = 1e30;
  for (int r = 0; r < runs; ++r) {
    sOurs = std::min(sOurs, Sha1Ours(path, hex));
    sPeer = std::min(sPeer, Sha1OpenSSL(path, hex));
  }
  std::remove(path.c_str());
  std::remove((path + ".sha1").c_str());
  std::printf("SHA-1 of a %s-byte file, best of %s, process start included (digest %s)\n", Str(size).c_str(),
              Str(runs).c_str(), hex.c_str());
  std::printf("  openssl dgst -sha1      : %s s  %s\n", Fixed(sPeer, 3).c_str(), Mbps(size, sPeer).c_str());
  std::printf("  Sha1Update (own process): %s s  %s\n", Fixed(sOurs, 3).c_str(), Mbps(size, sOurs).c_str());
  std::printf("  openssl time / our time : %s (above 1: ours is faster)\n", Fixed(sPeer / sOurs, 2).c_str());
  return 0;
}
