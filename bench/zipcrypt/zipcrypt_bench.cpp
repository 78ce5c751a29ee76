// Extraction of an AES-256 deflated entry with TKarpex beside "7z x -so" on the same
// archive, and SHA-1 throughput beside "openssl dgst -sha1" on the same buffer; prints
// both sides of each and their ratio.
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
#include <fstream>
#include <string>
#include <vector>

#include "zip/karpex.h"
#include "zip/kxhash.h"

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

// Takes what is written and keeps only the count.
class TNullStream : public TStream {
 public:
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  std::int64_t Write(const void*, std::int64_t count) override {
    pos_ += count;
    size_ = std::max(size_, pos_);
    return count;
  }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    pos_ = origin == TSeekOrigin::soBeginning ? offset : origin == TSeekOrigin::soCurrent ? pos_ + offset : size_ + offset;
    return pos_;
  }
  std::int64_t GetSize() override { return size_; }

 private:
  std::int64_t pos_ = 0;
  std::int64_t size_ = 0;
};

std::int64_t ParseSize(const char* s) {
  std::int64_t v = 0;
  const char* p = s;
  while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
  if (*p == 'K' || *p == 'k') v <<= 10;
  if (*p == 'M' || *p == 'm') v <<= 20;
  if (*p == 'G' || *p == 'g') v <<= 30;
  return v;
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

double ExtractOurs(const std::string& zip, std::int64_t expected) {
  TKarpex arc;
  arc.SetFileName(Utf8ToUString(zip));
  arc.OpenArchive(fmOpenRead | fmShareDenyNone);
  arc.SetPasswordProperty(kPassword);
  TNullStream out;
  const double t0 = Now();
  arc.ExtractToStream(u"owners.txt", out);
  const double t = Now() - t0;
  arc.CloseArchive();
  if (out.GetSize() != expected) {
    std::fprintf(stderr, "TKarpex wrote %lld bytes, expected %lld\n", static_cast<long long>(out.GetSize()),
                 static_cast<long long>(expected));
    std::exit(1);
  }
  return t;
}

double Extract7z(const std::string& zip) {
  const double t0 = Now();
  if (!Run(std::string("7z x -so -p") + kPassword + " '" + zip + "' owners.txt > /dev/null 2>&1")) {
    std::fprintf(stderr, "7z x failed\n");
    std::exit(1);
  }
  return Now() - t0;
}

double Sha1Ours(const std::string& data, std::string& hex) {
  THashDigest d;
  const double t0 = Now();
  THashContext ctx;
  Sha1Init(ctx);
  // In pieces below 2 GiB (the update takes a 32-bit length).
  for (std::size_t off = 0; off < data.size(); off += 1 << 30)
    Sha1Update(ctx, data.data() + off, static_cast<std::int32_t>(std::min<std::size_t>(1 << 30, data.size() - off)));
  Sha1Final(ctx, d);
  const double t = Now() - t0;
  hex.clear();
  for (int i = 0; i < 20; ++i) {
    static const char* digits = "0123456789abcdef";
    hex.push_back(digits[d[i] >> 4]);
    hex.push_back(digits[d[i] & 15]);
  }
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
  std::ifstream f(out);
  std::string line;
  std::getline(f, line);
  if (line.compare(0, 40, expected) != 0) {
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
  std::printf("AES-256 deflated entry, %s bytes, best of %s\n", Str(size).c_str(), Str(runs).c_str());
  std::printf("  TKarpex ExtractToStream : %s s  %s\n", Fixed(ours, 3).c_str(), Mbps(size, ours).c_str());
  std::printf("  7z x -so                : %s s  %s\n", Fixed(peer, 3).c_str(), Mbps(size, peer).c_str());
  std::printf("  ratio TKarpex / 7z      : %s\n", Fixed(ours / peer, 2).c_str());

  // SHA-1 over one buffer; openssl reads the same bytes from a file in the page cache.
  const std::string data = MakeContent(size);
  const std::string path = TempFolder() + "/qvt-zipcrypt-sha1-" + Str(size) + ".bin";
  WriteFile(path, data);
  std::string hex;
  double sOurs = 1e30, sPeer = 1e30;
  for (int r = 0; r < runs; ++r) {
    sOurs = std::min(sOurs, Sha1Ours(data, hex));
    sPeer = std::min(sPeer, Sha1OpenSSL(path, hex));
  }
  std::remove(path.c_str());
  std::remove((path + ".sha1").c_str());
  std::printf("SHA-1 over %s bytes, best of %s (digest %s)\n", Str(size).c_str(), Str(runs).c_str(), hex.c_str());
  std::printf("  Sha1Update              : %s s  %s\n", Fixed(sOurs, 3).c_str(), Mbps(size, sOurs).c_str());
  std::printf("  openssl dgst -sha1      : %s s  %s\n", Fixed(sPeer, 3).c_str(), Mbps(size, sPeer).c_str());
  std::printf("  ratio ours / openssl    : %s\n", Fixed(sOurs / sPeer, 2).c_str());
  return 0;
}
