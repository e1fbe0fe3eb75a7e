#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace shell {

// A pool of worker threads on which command tasks run, first in first out.
// It keeps `workers` threads free to take tasks: a task that waits on
// something outside the runtime (a dialog the user answers, say) marks the
// wait with a BlockingSection, and the runtime starts another worker in its
// place for the time being, as blocking pools do. A worker beyond that number
// ends once it finds itself spare after a task.
//
// A task is handed to the worker that went idle last, so that calls made one
// after another keep to one warm thread instead of waking each cold one in
// turn. Only one worker is being woken at a time: tasks spawned meanwhile
// wait in the queue, and each woken worker hands the next one on. A burst of
// calls then costs the spawning thread (the main thread, for commands) one
// wake-up instead of one per call, and the workers do not fight over the queue.
class TaskRuntime {
 public:
  explicit TaskRuntime(unsigned workers);
  ~TaskRuntime();  // finishes the queued tasks, then joins
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void spawn(std::move_only_function<void()> task);

  // Live worker threads, blocked ones included.
  std::size_t threads() const;

 private:
  friend class BlockingSection;
  // A worker waiting for a task, and the task it is handed. The worker sleeps
  // on `woken` itself: one system call to wake it and one to sleep again.
  // Shared with the runtime, so that a worker is woken after the runtime's
  // lock is let go (and does not wake only to wait for it) even if it then
  // leaves at once.
  struct Idle {
    std::atomic<std::uint32_t> woken = 0;
    std::move_only_function<void()> task;  // empty: look at the queue again
  };
  using IdleRef = std::shared_ptr<Idle>;

  void work();
  void start_worker();  // with mutex_ held
  // The worker to wake, handed the next waiting task; none when nothing waits or nobody is idle.
  IdleRef hand_on();                     // with mutex_ held
  static void wake(const IdleRef& idle);  // without mutex_
  void enter_blocking();
  void leave_blocking();

  const unsigned workers_;
  mutable std::mutex mutex_;
  std::vector<IdleRef> idle_;  // the last to go idle at the back
  bool waking_ = false;        // a worker has been handed a task and has not woken yet
  std::deque<std::move_only_function<void()>> queue_;
  bool stopping_ = false;
  unsigned live_ = 0;     // workers in their loop
  unsigned blocked_ = 0;  // of them, inside a blocking section
  std::list<std::jthread> threads_;
  std::vector<std::jthread> ended_;  // left their loop; joined at the next start or at the end
};

// Marks the calling thread as waiting on something outside the runtime for as
// long as it lives. On a worker of a TaskRuntime, the runtime keeps its number
// of free workers meanwhile; on any other thread, and inside another section,
// it does nothing.
class BlockingSection {
 public:
  BlockingSection();
  ~BlockingSection();
  BlockingSection(const BlockingSection&) = delete;
  BlockingSection& operator=(const BlockingSection&) = delete;

 private:
  TaskRuntime* runtime_;
};

}  // namespace shell
