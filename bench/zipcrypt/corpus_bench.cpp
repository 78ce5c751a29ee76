// Many small entries: about 30,000 files (about 200 MB) from /usr/lib and /usr/share in one
// AES-256 archive and in one plain deflated archive, both made by 7z. Every entry is
// extracted with TKarpex; in the same run "7z x -so" extracts the AES archive and
// "unzip -p" the deflated one. Prints both sides of each and their ratio.
//
// usage: zipcorpus_bench [--files 30000] [--bytes 200M] [--runs 3]
// The archives are made once into the temp folder and reused by later runs.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "zip/karpex.h"
#include "bench/discardstream.h"

namespace fs = std::filesystem;

namespace {

// The same password is used by 7z when making the AES archive, by TKarpex when extracting it, and
// by 7z x when timing the peer.
const char* kPassword = "bench-secret";

std::string Str(std::int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string Fixed(double v, int decimals) {
  std::int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // Rounds half up after scaling: v = 1.2345 with 3 decimals gives n = 1235 and "1.235"; v = 1.05
  // with 2 decimals gives n = 105, frac "5" padded to "05", so "1.05".
  const std::int64_t n = static_cast<std::int64_t>(v * static_cast<double>(scale) + 0.5);
  std::string frac = Str(n % scale);
  while (static_cast<int>(frac.size()) < decimals) frac.insert(frac.begin(), '0');
  return Str(n / scale) + (decimals > 0 ? "." + frac : "");
}

// Seconds since the steady clock's epoch; only differences between two calls mean anything.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

bool Run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

struct TCorpus {
  // Paths lose their leading '/', so 7z started in "/" with the list stores relative entry names.
  std::vector<std::string> files;  // relative to "/"
  std::int64_t bytes = 0;
};

// Regular, readable files in name order; a file is taken while it leaves room for the
// rest, so that the count and the byte total both come near their targets.
TCorpus PickFiles(std::size_t wantFiles, std::int64_t wantBytes) {
  std::vector<std::pair<std::string, std::int64_t>> all;
  for (const char* root : {"/usr/lib", "/usr/share"}) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         it != end; it.increment(ec)) {
      // An error while walking stops the walk of that root only; the other root is still walked.
      if (ec) break;
      const fs::directory_entry& e = *it;
      if (e.is_symlink(ec) || !e.is_regular_file(ec)) continue;
      const std::int64_t size = static_cast<std::int64_t>(e.file_size(ec));
      // Empty files and files above 8 MiB are never taken.
      if (ec || size <= 0 || size > (8 << 20)) continue;
      if (::access(e.path().c_str(), R_OK) != 0) continue;
      all.emplace_back(e.path().string().substr(1), size);
    }
  }
  // Sorting by name makes the selection the same on each call for an unchanged file tree.
  std::sort(all.begin(), all.end());
  TCorpus c;
  for (const auto& [name, size] : all) {
    // Because the loop stops at wantFiles, restFiles is at least 1 below, and wantFiles = 0 yields
    // an empty corpus.
    if (c.files.size() >= wantFiles) break;
    const std::int64_t restBytes = std::max<std::int64_t>(wantBytes - c.bytes, 0);
    const std::int64_t restFiles = static_cast<std::int64_t>(wantFiles - c.files.size());
    // A file is skipped when it is larger than both 64 KiB and four times the average room left
    // per file. At the start with 200 MiB and 30,000 files, 4 × 209,715,200 / 30,000 ≈ 27,962, so
    // the cap is 65,536; it grows when the bytes taken lag behind.
    if (size > std::max<std::int64_t>(65536, 4 * restBytes / restFiles)) continue;
    c.files.push_back(name);
    c.bytes += size;
  }
  return c;
}

struct TArchives {
  std::string aes;
  std::string deflated;
  std::int64_t files = 0;
  std::int64_t bytes = 0;
};

TArchives MakeArchives(std::size_t wantFiles, std::int64_t wantBytes) {
  const char* tmp = std::getenv("TMPDIR");
  // The folder name holds both targets, so other --files or --bytes values get their own cached
  // archives.
  const std::string dir = std::string(tmp ? tmp : "/tmp") + "/qvt-zipcorpus-" + Str(static_cast<std::int64_t>(wantFiles)) +
                          "-" + Str(wantBytes);
  TArchives a{dir + "/aes256.zip", dir + "/deflated.zip"};
  const std::string info = dir + "/corpus.txt";
  // Both archives must exist to be reused; otherwise the corpus is picked again and both are made
  // anew.
  if (!std::ifstream(a.aes).good() || !std::ifstream(a.deflated).good()) {
    std::fprintf(stderr, "collecting files and making the archives in %s\n", dir.c_str());
    fs::create_directories(dir);
    const TCorpus c = PickFiles(wantFiles, wantBytes);
    std::ofstream list(dir + "/list.txt");
    for (const std::string& f : c.files) list << f << '\n';
    list.close();
    // The count and byte total are kept beside the archives, since a later run that reuses them
    // does not pick files again.
    std::ofstream(info) << c.files.size() << ' ' << c.bytes << '\n';
    // Run from "/" so the relative names in list.txt resolve; -bd, -bso0 and -bse0 silence 7z's
    // progress and output.
    const std::string add = "cd / && 7z a -bd -bso0 -bse0 -tzip -mx=5 ";
    if (!Run(add + "-mem=AES256 -p" + kPassword + " '" + a.aes + "' @'" + dir + "/list.txt' >/dev/null") ||
        !Run(add + "'" + a.deflated + "' @'" + dir + "/list.txt' >/dev/null")) {
      std::fprintf(stderr, "7z a failed\n");
      std::exit(2);
    }
  }
  // Read back on every run, whether the archives were just made or reused.
  std::ifstream(info) >> a.files >> a.bytes;
  return a;
}

// Every entry through ExtractToStream, as the NAS source walks an archive.
double ExtractOurs(const std::string& zip, bool aes, std::int64_t& bytes, std::int64_t& entries) {
  TKarpex arc;
  arc.SetFileName(Utf8ToUString(zip));
  const double t0 = Now();
  // The timing includes opening and closing the archive, as the peer's process does.
  arc.OpenArchive(fmOpenRead | fmShareDenyNone);
  if (aes) arc.SetPasswordProperty(kPassword);
  TDiscardStream out;
  entries = 0;
  TKXArchiveItem f;
  for (bool ok = arc.FindFirst(u"*.*", f, 10431); ok; ok = arc.FindNext(f)) {
    // Entries with bit 0x10 of the external attributes are neither extracted nor counted.
    if (f.ExternalFileAttributes & 0x10) continue;
    // Any failed entry ends the program, so a timing never covers only part of the archive.
    if (!arc.ExtractToStream(f.StoredPath + f.FileName, out)) {
      std::fprintf(stderr, "entry skipped\n");
      std::exit(1);
    }
    ++entries;
  }
  arc.CloseArchive();
  // One stream receives all entries, so its total is the byte count of the whole archive.
  bytes = out.Total();
  return Now() - t0;
}

double Time(const std::string& cmd) {
  const double t0 = Now();
  // A failing peer command ends the program rather than report a time for a run that did not
  // finish.
  if (!Run(cmd + " > /dev/null 2>&1")) {
    std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    std::exit(1);
  }
  return Now() - t0;
}

void Report(const char* title, const TArchives& a, std::int64_t bytes, std::int64_t entries, double ours,
            const char* peerName, double peer) {
  std::printf("%s: %s entries, %s bytes\n", title, Str(entries).c_str(), Str(bytes).c_str());
  std::printf("  TKarpex          : %s s  %s MB/s\n", Fixed(ours, 3).c_str(),
              Fixed(static_cast<double>(bytes) / ours / 1048576.0, 1).c_str());
  std::printf("  %-16s : %s s  %s MB/s\n", peerName, Fixed(peer, 3).c_str(),
              Fixed(static_cast<double>(bytes) / peer / 1048576.0, 1).c_str());
  // Peer time divided by ours: above 1 means TKarpex is faster.
  std::printf("  speed TKarpex / %s : %s\n", peerName, Fixed(peer / ours, 2).c_str());
  (void)a;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t files = 30000;
  std::int64_t bytes = 200LL << 20;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) files = static_cast<std::size_t>(std::atol(argv[++i]));
    else if (std::strcmp(argv[i], "--bytes") == 0 && i + 1 < argc) bytes = ParseSize(argv[++i]);
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
  }
  const TArchives a = MakeArchives(files, bytes);
  std::printf("corpus: %s files, %s bytes; best of %s runs\n", Str(a.files).c_str(), Str(a.bytes).c_str(),
              Str(runs).c_str());

  // Starting at 1e30 lets the first run's time become the minimum; each figure is the best of all
  // runs.
  double aesOurs = 1e30, aesPeer = 1e30, defOurs = 1e30, defPeer = 1e30;
  std::int64_t aesBytes = 0, aesEntries = 0, defBytes = 0, defEntries = 0;
  // Each round times ours and the peer one after the other on the same archive; bytes and entries
  // keep the values of the last round.
  for (int r = 0; r < runs; ++r) {
    aesOurs = std::min(aesOurs, ExtractOurs(a.aes, true, aesBytes, aesEntries));
    aesPeer = std::min(aesPeer, Time(std::string("7z x -so -p") + kPassword + " '" + a.aes + "'"));
    defOurs = std::min(defOurs, ExtractOurs(a.deflated, false, defBytes, defEntries));
    defPeer = std::min(defPeer, Time("unzip -p '" + a.deflated + "'"));
  }
  Report("AES-256, deflated", a, aesBytes, aesEntries, aesOurs, "7z x -so", aesPeer);
  Report("deflated", a, defBytes, defEntries, defOurs, "unzip -p", defPeer);
  return 0;
}
