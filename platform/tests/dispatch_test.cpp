/*
 * Tests the cross-thread call queue. On the main thread, DispatchSynchronize runs the call at
 * once. From a worker, it queues the call, makes DispatchWaitFd readable and blocks until the main
 * thread runs the call, or until the cancel flag withdraws it.
 */
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/dispatch.h"

namespace {

bool Readable(int fd) {
  // A zero timeout makes poll a non-blocking readiness check.
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

}  // namespace

TEST(Dispatch, WorkerCallsRunWhenTheMainThreadHandlesMessages) {
  ASSERT_TRUE(DispatchIsMainThread());
  EXPECT_FALSE(DispatchProcessOne());
  EXPECT_FALSE(Readable(DispatchWaitFd()));

  int onMain = 0;
  EXPECT_TRUE(DispatchSynchronize([&] { ++onMain; }));  // on the main thread: at once
  EXPECT_EQ(onMain, 1);

  std::atomic<bool> result{false};
  std::thread::id ranOn;
  std::thread worker([&] { result = DispatchSynchronize([&] { ranOn = std::this_thread::get_id(); }); });
  while (!Readable(DispatchWaitFd())) std::this_thread::yield();
  EXPECT_FALSE(result);
  EXPECT_TRUE(DispatchProcessOne());
  worker.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_FALSE(Readable(DispatchWaitFd()));
  EXPECT_FALSE(DispatchRunOne());
}

TEST(Dispatch, CancelWithdrawsACallThatHasNotStarted) {
  std::atomic<bool> cancel{false};
  std::atomic<int> result{-1};
  bool ran = false;
  std::thread worker([&] { result = DispatchSynchronize([&] { ran = true; }, &cancel) ? 1 : 0; });
  while (!Readable(DispatchWaitFd())) std::this_thread::yield();
  // Setting the flag makes the blocked worker return false without the call having run, and clears
  // readiness.
  cancel = true;
  worker.join();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(DispatchRunOne());
  EXPECT_FALSE(ran);
  EXPECT_FALSE(Readable(DispatchWaitFd()));

  std::thread other([] { EXPECT_FALSE(DispatchRunOne()); });  // only the main thread runs calls
  other.join();
}
