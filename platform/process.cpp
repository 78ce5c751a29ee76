#include "platform/process.h"

#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

#include "platform/environ.h"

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
  const std::string s = sTunables == nullptr ? std::string() : std::string(sTunables);
  if (s.find("glibc.malloc.hugetlb=") != std::string::npos) return std::string();
  std::string sSetzung = "glibc.malloc.hugetlb=1";
  // Each thread keeps more freed small blocks for reuse (7 of each size by default): the
  // documents made and dropped for every object read are taken from there, not merged
  // into the heap and split again. At most about 2 MB stay kept this way per thread.
  if (s.find("glibc.malloc.tcache_count=") == std::string::npos) sSetzung += ":glibc.malloc.tcache_count=64";
  return s.empty() ? sSetzung : s + ":" + sSetzung;
}

namespace {

constexpr std::uintptr_t kSeite = 4096;
constexpr std::uintptr_t kGrosseSeite = 2u << 20;
// Free memory above this at the heap's top goes back to the system.
constexpr std::size_t kRueckgabeSchwelle = 256u << 20;

// A stretch of heap set aside by TSpeicherVorhalt, for the mapping thread to map from its
// top down while the caller fills it from below.
std::mutex gVorhaltSperre;
std::condition_variable gVorhaltWecker;
bool gVorbelegung = false;    // the mapping thread runs (set as it is started)
bool gVorhaltLaeuft = false;  // the heap grows for a stretch set aside: not to be mapped yet
std::uintptr_t gVorhaltVon = 0;
std::uintptr_t gVorhaltBis = 0;

// Maps [iVon, iBis) from the top down in huge-page steps, passing over what is mapped
// already (where the thread filling it has been). False where the kernel cannot map on request.
bool VonObenMappen(std::uintptr_t iVon, std::uintptr_t iBis) {
  for (std::uintptr_t iOben = iBis; iOben > iVon;) {
    const std::uintptr_t iUnten = std::max(iVon, (iOben - 1) & ~(kGrosseSeite - 1));
    void* pSeite = reinterpret_cast<void*>(iUnten & ~(kSeite - 1));
    unsigned char cDa = 0;
    const bool oDa = mincore(pSeite, kSeite, &cDa) == 0 && (cDa & 1) != 0;
    const std::size_t iLaenge = iOben - reinterpret_cast<std::uintptr_t>(pSeite);
    if (!oDa && madvise(pSeite, iLaenge, MADV_POPULATE_WRITE) != 0 && errno == EINVAL) return false;
    iOben = iUnten;
  }
  return true;
}

// Follows the heap's break: what the heap took from the system is mapped soon after, and
// the heap is made to take kVorlauf beyond what it asks for, so that memory is mapped before
// it is used. A few milliseconds of growth are enough, and the pad stays below one huge
// page: the allocator gives every thread heap the pad as well, and a thread heap that
// reaches a whole huge page holds 2 MB however little its thread uses. Ends where the
// kernel cannot map on request.
void SpeicherVorbelegen() {
  struct TEnde {
    ~TEnde() {
      const std::lock_guard<std::mutex> sperre(gVorhaltSperre);
      gVorbelegung = false;
    }
  } ende;
  constexpr std::uintptr_t kVorlauf = kGrosseSeite - (128u << 10);
  auto Bruch = [] { return reinterpret_cast<std::uintptr_t>(sbrk(0)); };
  const std::uintptr_t iAnfang = Bruch();
  std::uintptr_t iGemappt = iAnfang;  // mapped up to here
  std::uintptr_t iGesehen = iAnfang;  // the break at the last look
  bool oVorlauf = false;
  auto pause = std::chrono::microseconds(500);
  for (;;) {
    std::uintptr_t iVorhaltVon = 0;
    std::uintptr_t iVorhaltBis = 0;
    {
      std::unique_lock<std::mutex> sperre(gVorhaltSperre);
      gVorhaltWecker.wait_for(sperre, pause, [] { return gVorhaltBis != 0; });
      if (gVorhaltLaeuft) continue;
      std::swap(iVorhaltVon, gVorhaltVon);
      std::swap(iVorhaltBis, gVorhaltBis);
    }
    if (iVorhaltBis > iVorhaltVon) {
      if (!VonObenMappen(std::max(iVorhaltVon, iGemappt), iVorhaltBis)) return;
      iGemappt = std::max(iGemappt, iVorhaltBis);
      iGesehen = std::max(iGesehen, iVorhaltBis);
    }
    const std::uintptr_t iBruch = Bruch();
    // Only what the heap took before the last look: by then the allocator has set it up
    // (asked for huge pages), which mapping must not come before.
    const std::uintptr_t iBis = std::min(iGesehen, iBruch);
    const bool oWaechst = iBruch > iGesehen;
    iGesehen = iBruch;
    if (iBis > iGemappt) {
      const std::uintptr_t iVon = iGemappt & ~(kSeite - 1);
      // Mapping keeps what the pages hold: those in use stay as they are.
      if (madvise(reinterpret_cast<void*>(iVon), iBis - iVon, MADV_POPULATE_WRITE) != 0 && errno == EINVAL) return;
      iGemappt = iBis;
      if (!oVorlauf) oVorlauf = mallopt(M_TOP_PAD, static_cast<int>(kVorlauf)) == 1;
    } else {
      // Given back to the system, or nothing new.
      iGemappt = std::min(iGemappt, iBruch);
    }
    // Less often while the heap does not grow.
    pause = oWaechst ? std::chrono::microseconds(500)
                     : std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(100));
  }
}

}  // namespace

TSpeicherVorhalt::TSpeicherVorhalt(std::size_t iBytes) {
  // Blocks below the allocator's own-pages limit come from the heap's top; freed again from
  // the last one down, each merges back into the top, which stays below the point where the
  // allocator would hand it back to the system (raised for the purpose while the object lives).
  constexpr std::size_t kBlock = 31u << 20;
  constexpr std::size_t kHoechstens = 64;
  // volatile: the blocks are wanted for the heap they leave behind, not for themselves, and
  // must not be left out for being unused
  std::array<void* volatile, kHoechstens> aBlock{};
  const std::size_t n = std::min(iBytes / kBlock, kHoechstens);
  if (n == 0) return;
  // Only with the thread that maps it: else the stretch would gain nothing.
  {
    const std::lock_guard<std::mutex> sperre(gVorhaltSperre);
    if (!gVorbelegung) return;
    gVorhaltLaeuft = true;
  }
  const std::size_t iSchwelle =
      std::min<std::size_t>(n * kBlock + kRueckgabeSchwelle, std::numeric_limits<int>::max());
  oSchwelleGehoben = mallopt(M_TRIM_THRESHOLD, static_cast<int>(iSchwelle)) == 1;
  const auto iVon = reinterpret_cast<std::uintptr_t>(sbrk(0));
  std::size_t i = 0;
  if (oSchwelleGehoben) {
    for (; i < n; ++i) {
      void* p = std::malloc(kBlock);
      if (p == nullptr) break;
      aBlock[i] = p;
    }
  }
  while (i > 0) std::free(aBlock[--i]);
  const auto iBis = reinterpret_cast<std::uintptr_t>(sbrk(0));
  {
    const std::lock_guard<std::mutex> sperre(gVorhaltSperre);
    gVorhaltLaeuft = false;
    if (iBis > iVon) {
      gVorhaltVon = iVon;
      gVorhaltBis = iBis;
    }
  }
  gVorhaltWecker.notify_one();
}

TSpeicherVorhalt::~TSpeicherVorhalt() {
  if (oSchwelleGehoben) mallopt(M_TRIM_THRESHOLD, static_cast<int>(kRueckgabeSchwelle));
}

namespace {
// glibc's heaps beside the first: stretches of this size, aligned to it.
constexpr std::uintptr_t kFadenHeap = std::uintptr_t{64} << 20;
thread_local std::uintptr_t tFadenHeap = 0;  // the stretch opened last
thread_local bool tFadenHeapGross = false;    // huge pages asked for it
thread_local bool tErsterHeap = false;        // the thread takes from the first heap
// Below 64 KB: freeing a block of that size or more makes the allocator merge its free
// blocks and see whether to give memory back.
constexpr std::size_t kProbe = std::size_t{48} << 10;
std::atomic<bool> gFadenHeaps{false};         // set by GrosseSeitenAnfordern
}  // namespace

void FadenHeapVorhalten(const void* pJuengst, bool oGrosseSeiten) {
  // Not with a checking allocator in place of glibc's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return;
#endif
  if (tErsterHeap || !gFadenHeaps.load(std::memory_order_relaxed)) return;
  std::uintptr_t iP = reinterpret_cast<std::uintptr_t>(pJuengst);
  if (iP == 0) {
    // A block too large for the thread's cache of freed blocks comes from the heap's top
    // while the heap grows.
    void* p = std::malloc(kProbe);
    iP = reinterpret_cast<std::uintptr_t>(p);
    std::free(p);
    if (iP == 0) return;
  }
  const std::uintptr_t iHeap = iP & ~(kFadenHeap - 1);
  if (iHeap == tFadenHeap) {
    // A thread that took small amounts before and builds something large now.
    if (oGrosseSeiten && !tFadenHeapGross) {
      madvise(reinterpret_cast<void*>(iHeap), kFadenHeap, MADV_HUGEPAGE);
      tFadenHeapGross = true;
    }
    return;
  }
  tFadenHeap = iHeap;
  tFadenHeapGross = oGrosseSeiten;
  // The first heap lies below the break, the others are mapped above it.
  if (iP < reinterpret_cast<std::uintptr_t>(sbrk(0))) {
    tErsterHeap = true;
    return;
  }
  // Blocks up to the stretch's end (less some room for the heap's own records) open it;
  // freed, they stay with the heap as its free top (below the give-back threshold).
  constexpr std::size_t kBlock = 30u << 20;
  constexpr std::uintptr_t kRand = 1u << 20;
  std::array<void*, 2> aBlock{};
  std::uintptr_t iRest = iHeap + kFadenHeap - iP;
  for (void*& b : aBlock) {
    if (iRest < kRand + (1u << 20)) break;
    const std::size_t n = std::min<std::size_t>(kBlock, iRest - kRand);
    b = std::malloc(n);
    if (b == nullptr || (reinterpret_cast<std::uintptr_t>(b) & ~(kFadenHeap - 1)) != iHeap) break;
    iRest -= n;
  }
  for (auto i = aBlock.rbegin(); i != aBlock.rend(); ++i) std::free(*i);
  if (oGrosseSeiten) madvise(reinterpret_cast<void*>(iHeap), kFadenHeap, MADV_HUGEPAGE);
}

namespace {
// The path of the running program's file; empty where it leads to another file or to none
// (the file was deleted or replaced since the start, as an update does).
std::string LaufendeProgrammdatei() {
  const std::string sDatei = UStringToUtf8(EnvironExecutablePath());
  // stat follows /proc/self/exe to the running file even where its path is gone.
  struct stat laufend;
  struct stat datei;
  if (sDatei.empty() || stat("/proc/self/exe", &laufend) != 0 || stat(sDatei.c_str(), &datei) != 0)
    return std::string();
  if (laufend.st_dev != datei.st_dev || laufend.st_ino != datei.st_ino) return std::string();
  return sDatei;
}
}  // namespace

void GrosseSeitenAnfordern(char** argv) {
  gFadenHeaps.store(true, std::memory_order_relaxed);
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kRueckgabeSchwelle));
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  // No fast bins: with millions of small blocks freed and allocated in turn, merging them
  // later costs more than merging at once.
  mallopt(M_MXFAST, 0);
  struct TVorbelegung {
    ~TVorbelegung() {
      {
        const std::lock_guard<std::mutex> sperre(gVorhaltSperre);
        gVorbelegung = true;
      }
      std::thread(SpeicherVorbelegen).detach();
    }
  } vorbelegung;  // started once the process is sure to go on as it is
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
  // Through the file's own path: the kernel names a process after the file it was started
  // from, and started through /proc/self/exe the program would be "exe" in every process list.
  const std::string sDatei = LaufendeProgrammdatei();
  if (!sDatei.empty()) execv(sDatei.c_str(), argv);
  // The program goes on without; the setting stays so that a program it starts does not try again.
}
