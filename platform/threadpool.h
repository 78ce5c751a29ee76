// A pool of worker threads with a parallel for over an index range, as the run-time's
// TThreadPool with TParallel.For.
//
// Workers are started on demand, up to one fewer than the pool's maximum worker count (the
// thread that runs a loop makes up the last), and wait for work until the pool is destroyed.
// ParallelFor hands the indices out one by one to the workers and to the calling thread,
// which takes part in the loop; it returns when every index has been handled. Nested loops
// (a loop body that runs ParallelFor itself) cannot deadlock: a caller that finds no free
// worker runs the remaining indices itself.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TThreadPool {
 public:
  // iMaxWorkerThreads below 1: the number of processors (at least 1).
  explicit TThreadPool(int iMaxWorkerThreads = 0);
  // Lets the workers finish the tasks already queued, then joins them.
  ~TThreadPool();
  TThreadPool(const TThreadPool&) = delete;
  TThreadPool& operator=(const TThreadPool&) = delete;

  // The process's shared pool.
  static TThreadPool& Default();

  // The most threads that work for the pool at the same time.
  int GetMaxWorkerThreads() const;
  // False, nothing changed, for a value below 1. A smaller value lets surplus idle
  // workers end; busy ones finish their task first.
  bool SetMaxWorkerThreads(int iValue);

  // Runs pfProc for every index from iVon to iBis (both included; nothing when iBis < iVon)
  // on the workers and the calling thread, and waits until all have finished. When a call
  // raises, the other indices are still run; the first exception is raised again here
  // once the loop is done.
  void ParallelFor(int iVon, int iBis, const std::function<void(int)>& pfProc);

  // Runs the task on a worker once one is free and returns at once. The task must catch its
  // own exceptions.
  void Submit(std::function<void()> task);

 private:
  void WorkerLoop();
  // Workers beside the callers: one fewer than the maximum, as the thread that runs a loop
  // takes part in it (at least one, for tasks handed over alone). A task handed over while
  // a worker is still on its way back from its last one waits for it rather than starting
  // another worker, whose heap would stay with the process.
  int WorkerHoechstens() const { return std::max(iMaxWorkers_ - 1, 1); }

  mutable std::mutex mutex_;
  std::condition_variable cvWork_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  int iMaxWorkers_;
  int iWorkers_ = 0;  // workers alive
  int iIdle_ = 0;     // workers waiting for a task
  bool oStop_ = false;
};
