#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct _GSource;

namespace shell::detail {

// Functions posted to the main thread, run there in the order posted. One
// source, made with the queue and attached to the main loop for its whole
// life, drains them: a burst of posts costs one wake-up, posting allocates
// nothing inside the main loop, and the hand-over goes through a lock that
// race detectors can see (the main loop's own locking is hidden from them).
//
// The loop looks at the queue before it polls and after; a post wakes it only
// when it may be asleep in poll, and takes no lock of the loop's, so a worker
// that answers quickly never waits for the main thread's iteration.
class MainQueue {
 public:
  static std::shared_ptr<MainQueue> create();
  ~MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  void post(std::move_only_function<void()> fn);

 private:
  MainQueue();
  static int prepare(_GSource* source, int* timeout);
  static int check(_GSource* source);
  static int dispatch(_GSource* source, int (*callback)(void*), void* data);
  static void finalize(_GSource* source);
  bool on_loop_thread() const;
  void drain();

  std::mutex mutex_;
  std::deque<std::move_only_function<void()>> pending_;
  bool may_sleep_ = false;  // the loop found the queue empty and has not looked again since
  std::atomic<std::thread::id> loop_thread_{};  // the thread that last looked at the queue
  _GSource* source_;
};

}  // namespace shell::detail
