/*
 * Supplies the shared parts of command dispatch: reading a string-list argument, turning a thrown
 * exception into rejection text, and running a command either inline or as a spawned task.
 * commands_plugin builds a plugin whose handler finds the command by name in its table and hands
 * the call to run_command.
 */
#include "shell/command.hpp"

#include <exception>
#include <memory>

namespace shell {

std::expected<std::vector<std::string>, std::string> Decode<std::vector<std::string>>::read(
    const Invoke& call, std::string_view key, std::string_view command) {
  auto value = args::required<Json>(call.args, key, command);
  if (!value) return std::unexpected(std::move(value.error()));
  std::vector<std::string> out;
  bool ok = value->is_array();
  // Any non-string element fails the whole list, as in ["a", 1].
  for (std::size_t i = 0; ok && i < value->size(); ++i) {
    ok = (*value)[i].is_string();
    if (ok) out.push_back((*value)[i].get<std::string>());
  }
  if (!ok)
    return std::unexpected(
        args::invalid(key, command, "invalid type: " + args::describe(*value) + ", expected a sequence of strings"));
  return out;
}

std::string thrown_text(std::exception_ptr thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "the command failed with an exception of unknown type";
  }
}

void reject_thrown(Invoke& call) {
  if (call.resolver) call.resolver.reject(thrown_text(std::current_exception()));
}

void run_command(const Command& command, Invoke&& call) {
  if (command.thread == Thread::main) return run_guarded(call, command.run);
  auto app = call.app;
  // The call is moved into the task, so the caller must not use it afterwards; app is copied out
  // first, because the capture empties call.
  app.spawn([run = command.run, call = std::move(call)]() mutable { run_guarded(call, run); });
}

Plugin commands_plugin(std::string name, std::vector<Command> table) {
  Plugin p;
  p.name = name;
  p.handle = [name, table = std::make_shared<const std::vector<Command>>(std::move(table))](std::string_view command,
                                                                                         Invoke&& call) {
    for (const auto& entry : *table)
      if (entry.name == command) return run_command(entry, std::move(call));
    reject_unknown_command(name, command, call);
  };
  return p;
}

}  // namespace shell
