// The task runtime: a task that waits inside a blocking section takes no worker from the others.

#include "shell/tasks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A gate that blocked tasks wait at until the test opens it.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int waiting = 0;
  bool open = false;

  void wait() {
    std::unique_lock lock(mutex);
    ++waiting;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  }
  bool has_waiting(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return waiting >= n; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

template <class F>
bool eventually(F holds) {
  const auto deadline = Clock::now() + 10s;
  while (!holds() && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  return holds();
}

TEST(TaskRuntime, TasksBlockedInASectionLeaveEveryWorkerToTheOthers) {
  constexpr unsigned workers = 2;
  constexpr int blocked = 6;
  shell::TaskRuntime runtime(workers);
  Gate gate;
  std::atomic<int> finished = 0;
  for (int i = 0; i < blocked; ++i)
    runtime.spawn([&] {
      shell::BlockingSection section;
      {
        shell::BlockingSection nested;  // counts once
        gate.wait();
      }
      ++finished;
    });
  ASSERT_TRUE(gate.has_waiting(blocked)) << "the blocked tasks did not all start";
  EXPECT_EQ(runtime.threads(), workers + blocked);

  // Every free worker at once: each of these waits until all have started.
  std::atomic<unsigned> running = 0;
  std::promise<void> all_ran;
  for (unsigned i = 0; i < workers; ++i)
    runtime.spawn([&] {
      if (++running == workers) all_ran.set_value();
      eventually([&] { return running == workers; });
    });
  EXPECT_EQ(all_ran.get_future().wait_for(10s), std::future_status::ready) << "a blocked task held a worker";

  gate.release();
  EXPECT_TRUE(eventually([&] { return finished == blocked; }));
  EXPECT_TRUE(eventually([&] { return runtime.threads() == workers; })) << "spare workers did not end";

  std::promise<void> later;
  runtime.spawn([&] { later.set_value(); });
  EXPECT_EQ(later.get_future().wait_for(10s), std::future_status::ready) << "the pool no longer runs tasks";
}

// Spawned in a burst, while workers are still being woken one after another,
// every task still gets a worker of its own: none waits behind a long one.
TEST(TaskRuntime, TasksSpawnedInABurstAllRunAtOnce) {
  for (unsigned workers : {1u, 4u, 8u}) {
    shell::TaskRuntime runtime(workers);
    for (int round = 0; round < 20; ++round) {
      Gate gate;
      std::atomic<unsigned> finished = 0;
      for (unsigned i = 0; i < workers; ++i)
        runtime.spawn([&] {
          gate.wait();
          ++finished;
        });
      EXPECT_TRUE(gate.has_waiting(static_cast<int>(workers)))
          << workers << " workers, round " << round << ": a task waited in the queue behind a running one";
      gate.release();
      ASSERT_TRUE(eventually([&] { return finished == workers; }));
    }
  }
}

// A throw out of a task ends neither the process nor its worker.
TEST(TaskRuntime, AThrowingTaskLeavesItsWorkerWorking) {
  std::atomic<int> ran{0};
  {
    shell::TaskRuntime runtime(2);
    for (int i = 0; i < 8; ++i) {
      runtime.spawn([] { throw std::runtime_error("task failed"); });
      runtime.spawn([] { throw 7; });
    }
    for (int i = 0; i < 8; ++i) runtime.spawn([&] { ++ran; });
  }  // finishes the queue, then joins
  EXPECT_EQ(ran.load(), 8);
}

TEST(TaskRuntime, ASectionOutsideAWorkerDoesNothing) {
  shell::TaskRuntime runtime(1);
  {
    shell::BlockingSection section;
    EXPECT_EQ(runtime.threads(), 1u);
  }
  std::optional<std::size_t> inside;
  std::promise<void> done;
  std::thread other([&] {
    shell::BlockingSection section;
    inside = runtime.threads();
    done.set_value();
  });
  done.get_future().wait();
  other.join();
  EXPECT_EQ(inside, 1u);
}

TEST(TaskRuntime, EndingFinishesQueuedTasksAlsoWhileOneIsBlocked) {
  std::atomic<int> ran = 0;
  {
    shell::TaskRuntime runtime(1);
    Gate gate;
    runtime.spawn([&] {
      shell::BlockingSection section;
      gate.wait();
      ++ran;
    });
    ASSERT_TRUE(gate.has_waiting(1));
    for (int i = 0; i < 100; ++i) runtime.spawn([&] { ++ran; });
    EXPECT_TRUE(eventually([&] { return ran == 100; })) << "the queue waited for the blocked task";
    gate.release();
  }
  EXPECT_EQ(ran, 101);
}

}  // namespace
