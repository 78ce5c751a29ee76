/*
 * Exercises TThreadPool through ParallelFor and Submit. Each test counts how often each index runs
 * and how many bodies overlap at their peak, sleeping inside the bodies so that runs overlap and a
 * peak above one can show. The cases cover empty and negative ranges, exceptions from some
 * indices, loops nested in loop bodies, shrinking the pool, tasks handed over alone, and a default
 * size taken from the processors the process may use.
 */
#include "platform/threadpool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/exceptions.h"

TEST(ThreadPool, RunsEveryIndexOnceWithinTheWorkerBound) {
  for (int iMax : {1, 3, 8}) {
    TThreadPool pool(iMax);
    EXPECT_EQ(pool.GetMaxWorkerThreads(), iMax);
    struct {
      int iVon, iBis;
    } const kFaelle[] = {{0, -1}, {5, 5}, {-3, 2}, {0, 199}};
    for (const auto& f : kFaelle) {
      const int n = f.iBis < f.iVon ? 0 : f.iBis - f.iVon + 1;
      std::vector<std::atomic<int>> aufrufe(static_cast<size_t>(n));
      std::atomic<int> laufend{0}, hoechstens{0};
      pool.ParallelFor(f.iVon, f.iBis, [&](int i) {
        const int jetzt = ++laufend;
        int alt = hoechstens.load();
        // Raises hoechstens to jetzt unless a higher peak is already stored; compare_exchange_weak
        // reloads alt on failure, so the loop ends once the stored peak is at least jetzt.
        while (jetzt > alt && !hoechstens.compare_exchange_weak(alt, jetzt)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++aufrufe[static_cast<size_t>(i - f.iVon)];
        --laufend;
      });
      for (int i = 0; i < n; ++i) EXPECT_EQ(aufrufe[static_cast<size_t>(i)].load(), 1) << iMax << " " << i;
      EXPECT_LE(hoechstens.load(), iMax);
      // Overlap is only expected from a long loop in a pool that allows more than one thread.
      if (n >= 100 && iMax > 1) {
        EXPECT_GT(hoechstens.load(), 1) << iMax;
      }
    }
  }
}

TEST(ThreadPool, FirstExceptionArrivesAfterEveryIndexRan) {
  TThreadPool pool(4);
  std::atomic<int> gelaufen{0};
  try {
    pool.ParallelFor(0, 49, [&](int i) {
      ++gelaufen;
      // Indices 3, 13, 23, 33 and 43 throw the same message, so whichever exception is rethrown
      // passes the check.
      if (i % 10 == 3) throw EListError(u"Fehler");
    });
    FAIL() << "no exception";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), u"Fehler");
  }
  EXPECT_EQ(gelaufen.load(), 50);
  // The pool is still usable.
  std::atomic<int> summe{0};
  pool.ParallelFor(1, 10, [&](int i) { summe += i; });
  EXPECT_EQ(summe.load(), 55);
}

TEST(ThreadPool, NestedLoopsAndResizing) {
  TThreadPool pool(2);
  std::atomic<int> summe{0};
  // Four outer bodies each sum 0..9 = 45 in an inner loop while the outer loop holds the pool's
  // threads.
  pool.ParallelFor(0, 3, [&](int) { pool.ParallelFor(0, 9, [&](int j) { summe += j; }); });
  EXPECT_EQ(summe.load(), 4 * 45);

  EXPECT_FALSE(pool.SetMaxWorkerThreads(0));
  EXPECT_EQ(pool.GetMaxWorkerThreads(), 2);
  EXPECT_TRUE(pool.SetMaxWorkerThreads(1));
  std::atomic<int> laufend{0}, hoechstens{0};
  pool.ParallelFor(0, 20, [&](int) {
    const int jetzt = ++laufend;
    if (jetzt > hoechstens) hoechstens = jetzt;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    --laufend;
  });
  // With a maximum of 1, ParallelFor starts min(21, 1) - 1 = 0 helpers, so the caller runs every
  // index alone.
  EXPECT_EQ(hoechstens.load(), 1);
  EXPECT_GE(TThreadPool::Default().GetMaxWorkerThreads(), 1);
}

// Tasks handed over alone run on the workers beside the callers: at most one fewer than the
// maximum at a time, as a loop's caller makes up the last, and at least one.
TEST(ThreadPool, HandedOverTasksRunOnTheWorkersBesideTheCaller) {
  for (int iMax : {1, 2, 4}) {
    std::mutex m;
    std::condition_variable cv;
    int laufend = 0, hoechstens = 0, fertig = 0;
    TThreadPool pool(iMax);  // gone first: its workers end before what they signal
    constexpr int n = 12;
    for (int i = 0; i < n; ++i)
      pool.Submit([&] {
        {
          const std::lock_guard<std::mutex> l(m);
          hoechstens = std::max(hoechstens, ++laufend);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        {
          const std::lock_guard<std::mutex> l(m);
          --laufend;
          ++fertig;
        }
        cv.notify_all();
      });
    std::unique_lock<std::mutex> l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [&] { return fertig == n; })) << iMax;
    // The bound max(iMax - 1, 1) is 1 for iMax 1 and 2, and 3 for iMax 4.
    EXPECT_LE(hoechstens, std::max(iMax - 1, 1)) << iMax;
    if (iMax > 2) {
      EXPECT_GT(hoechstens, 1) << iMax;
    }
  }
}

// A process bound to some processors gets as many workers by default, not one per
// processor of the machine.
TEST(ThreadPool, DefaultSizeFollowsTheProcessorsTheProcessMayUse) {
  cpu_set_t vorher;
  ASSERT_EQ(sched_getaffinity(0, sizeof vorher, &vorher), 0);
  int iErste = 0;
  while (!CPU_ISSET(iErste, &vorher)) ++iErste;
  cpu_set_t eine;
  CPU_ZERO(&eine);
  CPU_SET(iErste, &eine);
  // Binds to the first allowed processor only, and restores the old set before the result is
  // checked, so a failing check does not leave the binding in place.
  ASSERT_EQ(sched_setaffinity(0, sizeof eine, &eine), 0);
  const int iEine = TThreadPool().GetMaxWorkerThreads();
  ASSERT_EQ(sched_setaffinity(0, sizeof vorher, &vorher), 0);
  EXPECT_EQ(iEine, 1);
  EXPECT_EQ(TThreadPool().GetMaxWorkerThreads(), CPU_COUNT(&vorher));
}
