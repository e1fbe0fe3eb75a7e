/*
 * Routes page commands to the alarm functions. dispatch finds a handler by name, moves the call
 * into a task spawned on the app, and returns true once it is queued. The handler then runs under
 * run_guarded and answers the resolver with the command's result or error.
 */
#include "lib/dispatcher.hpp"

#include "commands/commands.hpp"
#include "shell/args.hpp"
#include "shell/command.hpp"

namespace vardello {

namespace {

using Task = void (*)(shell::Invoke& call);

// This is the AlarmState registered with manage in run, so the false that stop stores reaches the
// thread that play started.
const AlarmState& alarm_state(const shell::Invoke& call) { return call.app.state<AlarmState>(); }

void play(shell::Invoke& call) { call.resolver.answer(play_alarm(call.app, alarm_state(call))); }
void stop(shell::Invoke& call) { call.resolver.answer(stop_alarm(alarm_state(call))); }
void manual(shell::Invoke& call) { call.resolver.answer(open_manual(call.app)); }
void get_sound(shell::Invoke& call) { call.resolver.answer(get_alarm_sound(call.app)); }
void pick_sound(shell::Invoke& call) { call.resolver.answer(pick_alarm_sound(call.app)); }
void clear_sound(shell::Invoke& call) { call.resolver.answer(clear_alarm_sound(call.app)); }
void get_interval(shell::Invoke& call) { call.resolver.answer(get_alarm_interval(call.app)); }
void set_interval(shell::Invoke& call) {
  // If intervalMs cannot be read as a u64, the call is rejected and the settings are never
  // written.
  auto interval = shell::args::required<std::uint64_t>(call.args, "intervalMs", "set_alarm_interval");
  if (!interval) return call.resolver.reject(interval.error());
  call.resolver.answer(set_alarm_interval(call.app, *interval));
}

// By length first, then the whole name byte for byte.
Task match(std::string_view name) {
  // Most names fail on one integer test. For example, "stop_alarm" has 10 bytes and is then
  // compared only with the two names of that length.
  switch (name.size()) {
    case 10:
      if (name == "play_alarm") return play;
      if (name == "stop_alarm") return stop;
      return nullptr;
    case 11: return name == "open_manual" ? manual : nullptr;
    case 15: return name == "get_alarm_sound" ? get_sound : nullptr;
    case 16: return name == "pick_alarm_sound" ? pick_sound : nullptr;
    case 17: return name == "clear_alarm_sound" ? clear_sound : nullptr;
    case 18:
      if (name == "get_alarm_interval") return get_interval;
      if (name == "set_alarm_interval") return set_interval;
      return nullptr;
    default: return nullptr;
  }
}

}  // namespace

bool dispatch(shell::Invoke& call) {
  Task task = match(call.command);
  if (!task) return false;
  // The handle is copied first because the capture below moves call, so spawning through call.app
  // would use a moved-from object.
  auto app = call.app;
  app.spawn([task, call = std::move(call)]() mutable { shell::run_guarded(call, task); });
  return true;
}

}  // namespace vardello
