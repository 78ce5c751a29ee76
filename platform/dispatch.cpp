/*
 * Keeps one process-wide queue of calls that worker threads post and the main thread runs.
 * DispatchSynchronize queues a record that points at the caller's function, signals the pipe
 * event, calls the wake hook, then waits under the lock for the record's done flag or a cancel.
 * DispatchRunOne pops the oldest record, marks it started under the same lock, runs it outside the
 * lock and sets done when it returns. The started flag is what lets a cancel withdraw only calls
 * the main thread has not yet taken.
 */
#include "platform/dispatch.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/pipes.h"

namespace {

struct TPendingCall {
  // Points at the poster's function object, which stays alive because the poster stays in
  // DispatchSynchronize until the call is done or withdrawn.
  const std::function<void()>* fn;
  bool started = false;
  bool done = false;
};

struct TDispatcher {
  std::mutex lock;
  std::condition_variable finished;
  std::deque<std::shared_ptr<TPendingCall>> queue;
  TPipeEvent pending;  // signalled while the queue is not empty
  std::function<void()> wake;
  std::function<bool()> processMessages;
};

TDispatcher& Dispatcher() {
  // Built on first use; initialisation of a function-local static is thread-safe, so posters and
  // the main thread share one instance.
  static TDispatcher d;
  return d;
}

// Initialised before main() runs, on the thread that starts the program.
std::atomic<std::thread::id> gMainThread{std::this_thread::get_id()};

}  // namespace

void DispatchSetMainThread() { gMainThread = std::this_thread::get_id(); }

bool DispatchIsMainThread() { return gMainThread.load() == std::this_thread::get_id(); }

bool DispatchSynchronize(const std::function<void()>& fn, const std::atomic<bool>* cancel) {
  if (DispatchIsMainThread()) {
    fn();
    return true;
  }
  TDispatcher& d = Dispatcher();
  auto call = std::make_shared<TPendingCall>();
  call->fn = &fn;
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> g(d.lock);
    d.queue.push_back(call);
    d.pending.Signal();
    // The hook is copied under the lock and called after it is released, so the lock is not held
    // while the hook runs.
    wake = d.wake;
  }
  if (wake) wake();
  std::unique_lock<std::mutex> g(d.lock);
  while (!call->done) {
    // A cancel is honoured only before DispatchRunOne has set started; from then on the loop waits
    // for done.
    if (!call->started && cancel != nullptr && cancel->load()) {
      for (auto it = d.queue.begin(); it != d.queue.end(); ++it) {
        if (*it == call) {
          d.queue.erase(it);
          break;
        }
      }
      if (d.queue.empty()) d.pending.Reset();
      return false;
    }
    // Timed wait, so the cancel flag is checked again even when no call finishes.
    d.finished.wait_for(g, std::chrono::milliseconds(2));
  }
  return true;
}

bool DispatchRunOne() {
  if (!DispatchIsMainThread()) return false;
  TDispatcher& d = Dispatcher();
  std::shared_ptr<TPendingCall> call;
  {
    std::lock_guard<std::mutex> g(d.lock);
    if (d.queue.empty()) return false;
    call = d.queue.front();
    d.queue.pop_front();
    if (d.queue.empty()) d.pending.Reset();
    call->started = true;
  }
  // Its destructor sets done and wakes the waiters whether fn returns or throws, so a throwing
  // call still releases its poster.
  struct Finish {
    TDispatcher& d;
    TPendingCall& call;
    ~Finish() {
      std::lock_guard<std::mutex> g(d.lock);
      call.done = true;
      d.finished.notify_all();
    }
  } finish{d, *call};
  (*call->fn)();
  return true;
}

int DispatchWaitFd() { return Dispatcher().pending.Fd(); }

bool DispatchProcessOne() {
  if (!DispatchIsMainThread()) return false;
  if (DispatchRunOne()) return true;
  std::function<bool()> hook;
  {
    TDispatcher& d = Dispatcher();
    std::lock_guard<std::mutex> g(d.lock);
    hook = d.processMessages;
  }
  return hook ? hook() : false;
}

void DispatchSetWakeHook(std::function<void()> wake) {
  TDispatcher& d = Dispatcher();
  std::lock_guard<std::mutex> g(d.lock);
  d.wake = std::move(wake);
}

void DispatchSetMessageHook(std::function<bool()> processMessages) {
  TDispatcher& d = Dispatcher();
  std::lock_guard<std::mutex> g(d.lock);
  d.processMessages = std::move(processMessages);
}

bool DispatchHasMessageHook() {
  TDispatcher& d = Dispatcher();
  std::lock_guard<std::mutex> g(d.lock);
  return static_cast<bool>(d.processMessages);
}
