#include "shell/tasks.hpp"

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

}  // namespace

TaskRuntime::TaskRuntime(unsigned workers) : workers_(std::max(workers, 1u)) {
  std::lock_guard lock(mutex_);
  for (unsigned i = 0; i < workers_; ++i) start_worker();
}

TaskRuntime::~TaskRuntime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (Idle* idle : idle_) hand_over(*idle, nullptr);
    idle_.clear();
  }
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
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  // While a worker is being woken, it hands this task on when it wakes.
  if (!waking_) wake_next();
}

void TaskRuntime::wake_next() {
  if (queue_.empty() || idle_.empty()) return;
  Idle* idle = idle_.back();
  idle_.pop_back();
  waking_ = true;
  hand_over(*idle, std::move(queue_.front()));
  queue_.pop_front();
}

void TaskRuntime::hand_over(Idle& idle, std::move_only_function<void()> task) {
  {
    std::lock_guard lock(idle.mutex);
    idle.task = std::move(task);
    idle.woken = true;
  }
  // After its own lock, so the worker does not wake only to wait for it;
  // under the runtime's, which the worker takes before it could leave its
  // loop and take `idle` with it.
  idle.wake.notify_one();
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
  Idle idle;  // outlives every hand-over to it: this thread leaves only with mutex_ held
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
      idle_.push_back(&idle);
      lock.unlock();
      std::unique_lock idle_lock(idle.mutex);
      idle.wake.wait(idle_lock, [&] { return idle.woken; });
      idle.woken = false;
      task = std::move(idle.task);
      idle_lock.unlock();
      // The next waiting task goes to the next worker before this one starts its own.
      lock.lock();
      waking_ = false;
      wake_next();
      lock.unlock();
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
