#include "main_queue.hpp"

#include <glib.h>

#include "shell/app.hpp"

namespace shell::detail {

namespace {

// The source's own record. It knows the queue weakly: the last reference to
// the application may go, on any thread, while the loop looks at the source.
struct QueueSource {
  GSource base;
  std::weak_ptr<MainQueue>* queue;
};

std::shared_ptr<MainQueue> queue_of(GSource* source) { return reinterpret_cast<QueueSource*>(source)->queue->lock(); }

}  // namespace

std::shared_ptr<MainQueue> MainQueue::create() {
  std::shared_ptr<MainQueue> queue(new MainQueue());
  reinterpret_cast<QueueSource*>(queue->source_)->queue = new std::weak_ptr<MainQueue>(queue);
  g_source_attach(queue->source_, g_main_context_default());
  return queue;
}

MainQueue::MainQueue() {
  static GSourceFuncs funcs{&prepare, &check, &dispatch, &finalize, nullptr, nullptr};
  source_ = g_source_new(&funcs, sizeof(QueueSource));
  // Above the default: a main loop iteration runs only the ready sources of
  // the highest priority, and the web engine's own run above the default, so
  // an answer posted from a worker would wait for a later iteration.
  g_source_set_priority(source_, G_PRIORITY_HIGH);
}

MainQueue::~MainQueue() {
  g_source_destroy(source_);
  g_source_unref(source_);
}

void MainQueue::finalize(GSource* source) { delete reinterpret_cast<QueueSource*>(source)->queue; }

int MainQueue::prepare(GSource* source, int* timeout) {
  *timeout = -1;
  auto queue = queue_of(source);
  if (!queue) return FALSE;
  queue->loop_thread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  std::lock_guard lock(queue->mutex_);
  if (!queue->pending_.empty()) return TRUE;
  // Until the loop looks again, after its poll, a post must wake it.
  queue->may_sleep_ = true;
  return FALSE;
}

int MainQueue::check(GSource* source) {
  auto queue = queue_of(source);
  if (!queue) return FALSE;
  std::lock_guard lock(queue->mutex_);
  queue->may_sleep_ = false;
  return !queue->pending_.empty();
}

int MainQueue::dispatch(GSource* source, int (*)(void*), void*) {
  // Held while draining: a posted function may drop the last other reference.
  if (auto queue = queue_of(source)) queue->drain();
  return G_SOURCE_CONTINUE;
}

void MainQueue::drain() {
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
  // asking the main loop, whose lock the main thread may be holding.
  auto loop = loop_thread_.load(std::memory_order_relaxed);
  if (loop != std::thread::id{} && loop != std::this_thread::get_id()) return false;
  return on_main_thread();
}

void MainQueue::post(std::move_only_function<void()> fn) {
  std::unique_lock lock(mutex_);
  // On the main thread with nothing waiting before it, it runs at once.
  if (pending_.empty() && on_loop_thread()) {
    lock.unlock();
    fn();
    return;
  }
  pending_.push_back(std::move(fn));
  const bool wake = std::exchange(may_sleep_, false);
  lock.unlock();
  // The first post since the loop last looked wakes it (without its lock);
  // later ones ride along. An awake loop looks before it polls again.
  if (wake) g_main_context_wakeup(g_main_context_default());
}

}  // namespace shell::detail
