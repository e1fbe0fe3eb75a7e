#include "main_queue.hpp"

#include <glib.h>

#include "shell/app.hpp"

namespace shell::detail {

std::shared_ptr<MainQueue> MainQueue::create() {
  std::shared_ptr<MainQueue> queue(new MainQueue());
  // The source knows the queue weakly: the last reference to the application
  // may go while a wake-up is pending.
  g_source_set_callback(queue->source_, nullptr, new std::weak_ptr<MainQueue>(queue),
                        [](gpointer data) { delete static_cast<std::weak_ptr<MainQueue>*>(data); });
  g_source_attach(queue->source_, g_main_context_default());
  return queue;
}

MainQueue::MainQueue() {
  static GSourceFuncs funcs{nullptr, nullptr, &dispatch, nullptr, nullptr, nullptr};
  source_ = g_source_new(&funcs, sizeof(GSource));
  // Above the default: a main loop iteration runs only the ready sources of
  // the highest priority, and the web engine's own run above the default, so
  // an answer posted from a worker would wait for a later iteration.
  g_source_set_priority(source_, G_PRIORITY_HIGH);
  g_source_set_ready_time(source_, -1);
}

MainQueue::~MainQueue() {
  g_source_destroy(source_);
  g_source_unref(source_);
}

int MainQueue::dispatch(GSource* source, int (*)(void*), void* data) {
  // Cleared before draining: a post that comes after the last look at the queue wakes it again.
  g_source_set_ready_time(source, -1);
  // Held while draining: a posted function may drop the last other reference.
  if (auto queue = static_cast<std::weak_ptr<MainQueue>*>(data)->lock()) queue->drain();
  return G_SOURCE_CONTINUE;
}

void MainQueue::drain() {
  loop_thread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  for (;;) {
    std::move_only_function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) return;
      fn = std::move(pending_.front());
      pending_.pop_front();
    }
    fn();
  }
}

bool MainQueue::on_loop_thread() const {
  // Only the loop's thread can own the main context: a worker answers without
  // taking the main loop's lock, which the main thread may be holding.
  auto loop = loop_thread_.load(std::memory_order_relaxed);
  if (loop != std::thread::id{} && loop != std::this_thread::get_id()) return false;
  return on_main_thread();
}

void MainQueue::post(std::move_only_function<void()> fn) {
  std::unique_lock lock(mutex_);
  const bool was_empty = pending_.empty();
  // On the main thread with nothing waiting before it, it runs at once.
  if (was_empty && on_loop_thread()) {
    lock.unlock();
    fn();
    return;
  }
  pending_.push_back(std::move(fn));
  lock.unlock();
  // Whoever found the queue empty wakes it; later posts ride along.
  if (was_empty) g_source_set_ready_time(source_, 0);
}

}  // namespace shell::detail
