#include "platform/process.h"

#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace {

// Collects the exit status of a started process on a thread of its own, so that the
// caller never has to wait for it.
void Reap(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

class SpawnSetup {
 public:
  SpawnSetup() {
    okActions_ = posix_spawn_file_actions_init(&actions_) == 0;
    okAttr_ = posix_spawnattr_init(&attr_) == 0;
  }
  ~SpawnSetup() {
    if (okActions_) posix_spawn_file_actions_destroy(&actions_);
    if (okAttr_) posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool Prepare() {
    if (!okActions_ || !okAttr_) return false;
    // Only the three standard descriptors reach the new program.
    if (posix_spawn_file_actions_addclosefrom_np(&actions_, 3) != 0) return false;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID;
    return posix_spawnattr_setsigmask(&attr_, &none) == 0 && posix_spawnattr_setsigdefault(&attr_, &all) == 0 &&
           posix_spawnattr_setflags(&attr_, flags) == 0;
  }

  posix_spawn_file_actions_t* Actions() { return &actions_; }
  posix_spawnattr_t* Attr() { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
  bool okActions_ = false;
  bool okAttr_ = false;
};

}  // namespace

bool ProcessStart(const UString& sProgram, const std::vector<UString>& asArguments) {
  if (sProgram.empty()) return false;
  const std::string program = UStringToUtf8(sProgram);
  if (access(program.c_str(), X_OK) != 0) return false;

  std::vector<std::string> args;
  args.reserve(asArguments.size() + 1);
  args.push_back(program);
  for (const UString& a : asArguments) args.push_back(UStringToUtf8(a));
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  SpawnSetup setup;
  if (!setup.Prepare()) return false;
  pid_t pid = 0;
  // posix_spawn reports a failed exec as its result and collects that child itself.
  if (posix_spawn(&pid, program.c_str(), setup.Actions(), setup.Attr(), argv.data(), environ) != 0) return false;
  Reap(pid);
  return true;
}

std::string GrosseSeitenTunables(const char* sTunables) {
  const std::string sSetzung = "glibc.malloc.hugetlb=1";
  if (sTunables == nullptr || *sTunables == '\0') return sSetzung;
  const std::string s = sTunables;
  if (s.find("glibc.malloc.hugetlb=") != std::string::npos) return std::string();
  return s + ":" + sSetzung;
}

void GrosseSeitenAnfordern(char** argv) {
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  // No fast bins: with millions of small blocks freed and allocated in turn, merging them
  // later costs more than merging at once.
  mallopt(M_MXFAST, 0);
  if (argv == nullptr || argv[0] == nullptr) return;
  const std::string sTunables = GrosseSeitenTunables(getenv("GLIBC_TUNABLES"));
  if (sTunables.empty()) return;
  // Only where huge pages are given on request: with "always" every process has them,
  // with "never" none does.
  std::FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
  if (f == nullptr) return;
  char sModus[128] = {};
  const std::size_t n = std::fread(sModus, 1, sizeof sModus - 1, f);
  std::fclose(f);
  if (std::string(sModus, n).find("[madvise]") == std::string::npos) return;
  if (setenv("GLIBC_TUNABLES", sTunables.c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv);
  // The program goes on without; the setting stays so that a program it starts does not try again.
}
