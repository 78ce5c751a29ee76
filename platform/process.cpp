#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
