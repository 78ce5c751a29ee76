#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() / ("qvt-process-" + std::to_string(getpid()));
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Waits up to five seconds for the child's output file (the child moves it into place
// when complete) and returns its text.
std::string WaitForOutput(const fs::path& file) {
  for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

UString U(const fs::path& p) { return Utf8ToUString(p.string()); }

// What the shell command prints on standard output.
std::string Ausgabe(const std::string& sBefehl) {
  std::string s;
  if (std::FILE* f = popen(sBefehl.c_str(), "r")) {
    char aPuffer[256];
    for (std::size_t n; (n = std::fread(aPuffer, 1, sizeof aPuffer, f)) > 0;) s.append(aPuffer, n);
    pclose(f);
  }
  return s;
}

}  // namespace

TEST(ProcessStart, PassesArgumentsAsGivenAndReturnsWithoutWaiting) {
  TempDir dir;
  const fs::path out = dir.Path() / "args.txt";
  // The child waits a moment before it writes: the start must not wait for it.
  const std::string script = "sleep 0.3; for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"" + out.string() +
                             ".tmp\"; echo . >> \"" + out.string() + ".tmp\"; mv \"" + out.string() + ".tmp\" \"" +
                             out.string() + "\"";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(ProcessStart(u"/bin/sh", {u"-c", Utf8ToUString(script), u"sh", u"-p", u"a b", U8("Größe \"x\""), u""}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_EQ(WaitForOutput(out), "[-p][a b][Größe \"x\"][].\n");
}

TEST(ProcessStart, InheritsNoDescriptorButTheStandardOnes) {
  TempDir dir;
  const fs::path out = dir.Path() / "fds.txt";
  const int fd = open((dir.Path() / "open.txt").c_str(), O_CREAT | O_WRONLY, 0600);  // inheritable
  ASSERT_GE(fd, 3);
  const std::string script =
      "if [ -e /proc/self/fd/" + std::to_string(fd) + " ]; then r=open; else r=closed; fi; echo \"$r.\" > \"" +
      out.string() + ".tmp\"; mv \"" + out.string() + ".tmp\" \"" + out.string() + "\"";
  const bool started = ProcessStart(u"/bin/sh", {u"-c", Utf8ToUString(script)});
  close(fd);
  ASSERT_TRUE(started);
  EXPECT_EQ(WaitForOutput(out), "closed.\n");
}

TEST(ProcessStart, FailsForFilesThatCannotRun) {
  TempDir dir;
  const fs::path plain = dir.Path() / "plain.txt";
  std::ofstream(plain) << "no program";
  const fs::path noInterpreter = dir.Path() / "broken.sh";
  std::ofstream(noInterpreter) << "#!/nonexistent/interpreter\n";
  chmod(noInterpreter.c_str(), 0755);

  EXPECT_FALSE(ProcessStart(u"", {}));
  EXPECT_FALSE(ProcessStart(U(dir.Path() / "missing"), {}));
  EXPECT_FALSE(ProcessStart(U(plain), {}));          // not executable
  EXPECT_FALSE(ProcessStart(U(dir.Path()), {}));     // a folder
  EXPECT_FALSE(ProcessStart(U(noInterpreter), {}));  // exec itself fails
}

TEST(GrosseSeiten, SettingIsAddedOnceBesideOthers) {
  const struct {
    const char* sVorher;
    std::string sNachher;
  } faelle[] = {
      {nullptr, "glibc.malloc.hugetlb=1:glibc.malloc.tcache_count=64"},
      {"", "glibc.malloc.hugetlb=1:glibc.malloc.tcache_count=64"},
      {"glibc.malloc.check=3", "glibc.malloc.check=3:glibc.malloc.hugetlb=1:glibc.malloc.tcache_count=64"},
      {"glibc.malloc.tcache_count=0", "glibc.malloc.tcache_count=0:glibc.malloc.hugetlb=1"},  // the user's count stays
      {"glibc.malloc.hugetlb=1", ""},  // started with it already: no second start
      {"glibc.malloc.hugetlb=0:glibc.malloc.check=3", ""},  // the user's own choice stays
  };
  for (const auto& f : faelle) EXPECT_EQ(GrosseSeitenTunables(f.sVorher), f.sNachher) << (f.sVorher ? f.sVorher : "nullptr");
}

// Started again for huge pages, the program keeps its name in the process lists (the kernel
// names a process after its file, cut to 15 bytes), and a program whose file was deleted or
// replaced since its start goes on as it is instead of starting that path.
TEST(GrosseSeiten, NewStartKeepsTheNameAndNeverTakesAnotherFile) {
  // Only where the system gives huge pages on request does the program start again.
  std::ifstream modus("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string sModus;
  std::getline(modus, sModus);
  const char* sStarts = sModus.find("[madvise]") != std::string::npos ? " 2\n" : " 1\n";
  TempDir dir;
  const fs::path probe = dir.Path() / "grosseseiten-probe";
  const std::string sName = probe.filename().string().substr(0, 15);
  const struct {
    const char* sArt;
    std::string sAusgabe;  // name and starts
  } faelle[] = {
      {"", sName + sStarts},
      {"--loeschen", sName + " 1\n"},
      {"--ersetzen", sName + " 1\n"},  // never "fremd"
  };
  for (const auto& f : faelle) {
    fs::copy_file(QVT_GROSSESEITEN_PROBE, probe, fs::copy_options::overwrite_existing);
    EXPECT_EQ(Ausgabe("env -u GLIBC_TUNABLES -u QVT_PROBE_GESTARTET '" + probe.string() + "' " + f.sArt), f.sAusgabe)
        << f.sArt;
  }
}
