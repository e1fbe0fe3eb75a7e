// The main queue: functions posted from any thread run on the loop's thread,
// in the order each thread posted them, also when the loop sleeps in poll.

#include "main_queue.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using shell::detail::MainQueue;

// Owns the default main context for the test's thread, as the application's main thread does.
struct Loop {
  Loop() { g_main_context_acquire(g_main_context_default()); }
  ~Loop() {
    while (g_main_context_iteration(g_main_context_default(), FALSE)) {
    }
    g_main_context_release(g_main_context_default());
  }

  // Iterates, blocking in poll whenever nothing is ready, until `done` holds;
  // false if it took longer than `limit` (a wake-up was lost).
  template <class F>
  bool run_until(F done, std::chrono::milliseconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::atomic<bool> late = false;  // the watchdog's wake-up: the loop stops waiting then
    auto* watchdog = g_timeout_source_new(static_cast<guint>(limit.count()));
    g_source_set_callback(
        watchdog, [](gpointer flag) { return static_cast<std::atomic<bool>*>(flag)->store(true), G_SOURCE_REMOVE; },
        &late, nullptr);
    g_source_attach(watchdog, g_main_context_default());
    while (!done() && !late) g_main_context_iteration(g_main_context_default(), TRUE);
    g_source_destroy(watchdog);
    g_source_unref(watchdog);
    return done() && std::chrono::steady_clock::now() < until;
  }
};

TEST(MainQueue, PostsFromWorkersWakeALoopAsleepInPollAndKeepEachThreadsOrder) {
  Loop loop;
  auto queue = MainQueue::create();
  const std::thread::id loop_thread = std::this_thread::get_id();
  constexpr int threads = 8, posts = 400;
  std::vector<int> last(threads, -1);  // touched on the loop's thread only
  std::atomic<int> ran = 0, out_of_order = 0, elsewhere = 0;
  std::vector<std::jthread> posters;
  for (int t = 0; t < threads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < posts; ++i) {
        queue->post([&, t, i] {
          if (std::this_thread::get_id() != loop_thread) ++elsewhere;
          if (last[t] != i - 1) ++out_of_order;
          last[t] = i;
          ++ran;
        });
        // Now and then a pause long enough for the loop to fall asleep again.
        if (i % 16 == t % 16) std::this_thread::sleep_for(200us);
      }
    });
  EXPECT_TRUE(loop.run_until([&] { return ran == threads * posts; }));
  EXPECT_EQ(out_of_order, 0);
  EXPECT_EQ(elsewhere, 0);
}

TEST(MainQueue, EachLonePostFromAWorkerWakesTheLoop) {
  // One post at a time, each after the loop has gone back to sleep: the
  // shape of a page's calls made one after another.
  Loop loop;
  auto queue = MainQueue::create();
  for (int i = 0; i < 200; ++i) {
    std::atomic<bool> ran = false;
    std::jthread worker([&] {
      std::this_thread::sleep_for(i % 2 ? 1ms : 50us);
      queue->post([&] { ran = true; });
    });
    ASSERT_TRUE(loop.run_until([&] { return ran.load(); }, 2s)) << "post " << i << " was not run";
  }
}

TEST(MainQueue, OnTheLoopsThreadAPostRunsAtOnceUnlessOthersWait) {
  Loop loop;
  auto queue = MainQueue::create();
  std::vector<int> order;
  // Nothing waits, before the loop has looked at the queue and after.
  queue->post([&] { order.push_back(1); });
  g_main_context_iteration(g_main_context_default(), FALSE);
  queue->post([&] { order.push_back(2); });
  EXPECT_EQ(order, (std::vector<int>{1, 2}));

  // Posted from the loop's thread while a worker's posts wait: behind them.
  std::jthread([&] {
    queue->post([&] {
      queue->post([&] { order.push_back(5); });
      order.push_back(3);
    });
    queue->post([&] { order.push_back(4); });
  }).join();
  EXPECT_TRUE(loop.run_until([&] { return order.size() == 5; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(MainQueue, AFunctionPostedAfterTheQueueIsGoneIsNotRun) {
  Loop loop;
  auto queue = MainQueue::create();
  std::atomic<bool> ran = false;
  std::jthread worker([&] { queue->post([&] { ran = true; }); });
  worker.join();
  queue.reset();  // the application went before the loop looked again
  for (int i = 0; i < 10; ++i) g_main_context_iteration(g_main_context_default(), FALSE);
  EXPECT_FALSE(ran);
}

}  // namespace
