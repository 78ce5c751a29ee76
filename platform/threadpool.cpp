#include "platform/threadpool.h"

#include "platform/process.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

namespace {

// The processors the process may run on (fewer than the machine has when it is bound to some).
int Prozessoren() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0) return CPU_COUNT(&cpus);
  return static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace

TThreadPool::TThreadPool(int iMaxWorkerThreads) : iMaxWorkers_(iMaxWorkerThreads) {
  if (iMaxWorkers_ < 1) iMaxWorkers_ = std::max(1, Prozessoren());
}

TThreadPool::~TThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    oStop_ = true;
  }
  cvWork_.notify_all();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

TThreadPool& TThreadPool::Default() {
  static TThreadPool pool;
  return pool;
}

int TThreadPool::GetMaxWorkerThreads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return iMaxWorkers_;
}

bool TThreadPool::SetMaxWorkerThreads(int iValue) {
  if (iValue < 1) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    iMaxWorkers_ = iValue;
  }
  cvWork_.notify_all();  // surplus idle workers end
  return true;
}

void TThreadPool::Submit(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    if (static_cast<int>(tasks_.size()) > iIdle_ && iWorkers_ < WorkerHoechstens()) {
      ++iWorkers_;
      threads_.emplace_back([this] { WorkerLoop(); });
    }
  }
  cvWork_.notify_one();
}

void TThreadPool::WorkerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (iWorkers_ > WorkerHoechstens()) break;  // the pool was made smaller
    if (!tasks_.empty()) {
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();  // tasks catch their own exceptions
      task = nullptr;
      lock.lock();
      continue;
    }
    if (oStop_) break;
    ++iIdle_;
    cvWork_.wait(lock);
    --iIdle_;
  }
  --iWorkers_;
}

namespace {

// One running loop. Shared with the helper tasks, which may start after the loop is over
// and then find no index left.
struct TParallelForState {
  std::function<void(int)> pfProc;
  int iVon = 0;
  long long liAnzahl = 0;
  std::atomic<long long> liNaechster{0};
  std::atomic<long long> liFertig{0};
  std::mutex mutex;
  std::condition_variable cvFertig;
  std::exception_ptr obFehler;

  void Run() {
    for (;;) {
      const long long i = liNaechster.fetch_add(1);
      if (i >= liAnzahl) return;
      try {
        pfProc(static_cast<int>(iVon + i));
        // The loop's work may fill the helper's heap; huge pages would leave too much of
        // the last one unused in each helper's heap.
        FadenHeapVorhalten(nullptr, false);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!obFehler) obFehler = std::current_exception();
      }
      if (liFertig.fetch_add(1) + 1 == liAnzahl) {
        std::lock_guard<std::mutex> lock(mutex);
        cvFertig.notify_all();
      }
    }
  }
};

}  // namespace

void TThreadPool::ParallelFor(int iVon, int iBis, const std::function<void(int)>& pfProc) {
  if (iBis < iVon || !pfProc) return;
  auto state = std::make_shared<TParallelForState>();
  state->pfProc = pfProc;
  state->iVon = iVon;
  state->liAnzahl = static_cast<long long>(iBis) - iVon + 1;

  const long long liHelfer = std::min<long long>(state->liAnzahl, GetMaxWorkerThreads()) - 1;
  for (long long k = 0; k < liHelfer; ++k) Submit([state] { state->Run(); });
  state->Run();

  std::unique_lock<std::mutex> lock(state->mutex);
  state->cvFertig.wait(lock, [&] { return state->liFertig.load() == state->liAnzahl; });
  if (state->obFehler) std::rethrow_exception(state->obFehler);
}
