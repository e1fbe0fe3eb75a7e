#include "shell/tasks.hpp"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace shell {

namespace {

// The runtime whose worker the calling thread is, while it is not inside a
// blocking section: which pool a thread belongs to is the thread's own fact.
thread_local TaskRuntime* current_runtime = nullptr;

// Commands answer their own throws; a throw out of any other task must not
// end the process either.
void run(std::move_only_function<void()>& task) {
  try {
    task();
  } catch (...) {
  }
}

// The kernel's wait on a word, without the spinning and yielding of the
// standard library's atomic wait: a worker that has nothing to do sleeps.
void sleep_while(std::atomic<std::uint32_t>& word, std::uint32_t value) {
  while (word.load(std::memory_order_acquire) == value)
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void wake_one(std::atomic<std::uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace

TaskRuntime::TaskRuntime(unsigned workers) : workers_(std::max(workers, 1u)) {
  std::lock_guard lock(mutex_);
  for (unsigned i = 0; i < workers_; ++i) start_worker();
}

TaskRuntime::~TaskRuntime() {
  std::vector<IdleRef> idle;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    idle.swap(idle_);  // each woken with no task: it looks at the queue again
  }
  for (const auto& worker : idle) wake(worker);
  // A worker blocked in a section may still start another while the queue drains.
  for (;;) {
    std::list<std::jthread> joining;
    {
      std::lock_guard lock(mutex_);
      joining.splice(joining.end(), threads_);
      for (auto& thread : ended_) joining.push_back(std::move(thread));
      ended_.clear();
    }
    if (joining.empty()) return;
    joining.clear();  // joins
  }
}

void TaskRuntime::spawn(std::move_only_function<void()> task) {
  IdleRef woken;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    // While a worker is being woken, it hands this task on when it wakes.
    if (!waking_) woken = hand_on();
  }
  wake(woken);
}

TaskRuntime::IdleRef TaskRuntime::hand_on() {
  if (queue_.empty() || idle_.empty()) return nullptr;
  IdleRef idle = std::move(idle_.back());
  idle_.pop_back();
  waking_ = true;
  idle->task = std::move(queue_.front());
  queue_.pop_front();
  return idle;
}

void TaskRuntime::wake(const IdleRef& idle) {
  if (!idle) return;
  idle->woken.store(1, std::memory_order_release);
  wake_one(idle->woken);
}

std::size_t TaskRuntime::threads() const {
  std::lock_guard lock(mutex_);
  return live_;
}

void TaskRuntime::start_worker() {
  ended_.clear();  // they have left their loop and need no lock: joins at once
  ++live_;
  threads_.emplace_back([this] { work(); });
}

void TaskRuntime::work() {
  current_runtime = this;
  auto idle = std::make_shared<Idle>();
  std::unique_lock lock(mutex_);
  for (;;) {
    // One too many since a blocked worker came back: this one ends.
    if (live_ - blocked_ > workers_) break;
    std::move_only_function<void()> task;
    if (!queue_.empty()) {
      task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
    } else if (stopping_) {
      break;
    } else {
      idle_.push_back(idle);
      lock.unlock();
      sleep_while(idle->woken, 0);
      idle->woken.store(0, std::memory_order_relaxed);
      task = std::move(idle->task);
      // The next waiting task goes to the next worker before this one starts its own.
      lock.lock();
      waking_ = false;
      auto next = hand_on();
      lock.unlock();
      wake(next);
    }
    if (task) run(task);
    task = nullptr;
    lock.lock();
  }
  --live_;
  auto self = std::find_if(threads_.begin(), threads_.end(),
                           [](const std::jthread& t) { return t.get_id() == std::this_thread::get_id(); });
  if (self != threads_.end()) {
    ended_.push_back(std::move(*self));
    threads_.erase(self);
  }
}

void TaskRuntime::enter_blocking() {
  std::lock_guard lock(mutex_);
  ++blocked_;
  if (live_ - blocked_ < workers_) start_worker();
}

void TaskRuntime::leave_blocking() {
  std::lock_guard lock(mutex_);
  --blocked_;
}

BlockingSection::BlockingSection() : runtime_(std::exchange(current_runtime, nullptr)) {
  if (runtime_) runtime_->enter_blocking();
}

BlockingSection::~BlockingSection() {
  if (!runtime_) return;
  runtime_->leave_blocking();
  current_runtime = runtime_;
}

}  // namespace shell
