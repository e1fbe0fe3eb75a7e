/*
 * Starts the application. run configures the builder with the autostart, store and dialog
 * plug-ins, the shared AlarmState, the command dispatcher and setup. It then builds the generated
 * context on a separate pthread and hands that context to the builder. Every failure prints to
 * stderr and exits with status 101.
 */
#include "lib/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "commands/alarm_state.hpp"
#include "config/context.hpp"
#include "lib/dispatcher.hpp"
#include "lib/setup.hpp"
#include "shell/autostart.hpp"
#include "shell/builder.hpp"
#include "shell/dialog.hpp"
#include "shell/store.hpp"

namespace vardello {

namespace {

constexpr std::size_t context_stack_bytes = 8 * 1024 * 1024;

// Carries the assets into the thread and the context out; an empty context after the join means
// the build failed.
struct ContextJob {
  shell::Assets assets;
  std::optional<shell::Context> context;
};

void* build_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  auto context = build_app_context(std::move(job->assets));
  // The thread ends with job.context left empty, which the caller then turns into an exit.
  if (!context) {
    std::fprintf(stderr, "thread 'build-app-context' failed: %s\n", context.error().c_str());
    return nullptr;
  }
  job->context = std::move(*context);
  return nullptr;
}

// The context is built on a thread with an explicit 8 MiB stack, as a plain
// std::thread cannot size its stack.
shell::Context build_context_on_thread() {
  ContextJob job{embedded_assets(), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, context_stack_bytes);
  pthread_t thread;
  int error = pthread_create(&thread, &attr, build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (error != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s (os error %d)\n", std::strerror(error), error);
    std::exit(101);
  }
  pthread_setname_np(thread, "gen-app-context");  // the kernel allows 15 characters
  // The join blocks until the build ends and orders the thread's write to job.context before the
  // read below.
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "the generated application context failed while it was being created\n");
    std::exit(101);
  }
  return std::move(*job.context);
}

}  // namespace

void run() {
  shell::autostart::Options autostart;
  autostart.args = {"--minimized"};  // no entry name: the plug-in takes the product name
  shell::Builder builder;
  builder.plugin(shell::autostart::plugin(std::move(autostart)))
      .plugin(shell::store::plugin())
      .plugin(shell::dialog::plugin())
      .manage(AlarmState{})
      .on_command(dispatch)
      .setup(setup);
  auto context = build_context_on_thread();
  // The error text of the builder's run is printed, and the process then exits with 101.
  auto failed = std::move(builder).run(std::move(context));
  std::fprintf(stderr, "error while running Vardello: %s\n", failed.error().c_str());
  std::exit(101);
}

}  // namespace vardello
