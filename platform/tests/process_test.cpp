#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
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
