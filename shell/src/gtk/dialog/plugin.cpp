#include <future>
#include <memory>

#include "../../core.hpp"
#include "shell/owned.hpp"
#include "dialogs.hpp"
#include "shell/command.hpp"
#include "shell/dialog.hpp"
#include "shell/tasks.hpp"

namespace shell::dialog {

namespace {

namespace native = gtk::dialog;

constexpr std::string_view unavailable = "native dialogs are not available in this application";

// A path as text for JSON: bytes that are not UTF-8 become U+FFFD.
Json display_name(const std::filesystem::path& path) {
  CString name(g_filename_display_name(path.c_str()));
  return name.get();
}

void show_message(Invoke& call, std::string_view command, native::Buttons buttons) {
  auto options = parse_message_options(call.args, command);
  if (!options) return call.resolver.reject(options.error());
  if (!native::available(call.app)) return call.resolver.reject(unavailable);
  bool answers_choice = buttons != native::Buttons::ok;
  native::show_message(call.app, *options, buttons,
                       [resolver = std::move(call.resolver), answers_choice](bool yes) mutable {
                         resolver.resolve(answers_choice ? Json(yes) : Json(nullptr));
                       });
}

// A message dialog; the call is answered when the user closes it.
Command message(std::string_view name, native::Buttons buttons) {
  return command(name, Thread::main, [name, buttons](Invoke& call) { show_message(call, name, buttons); });
}

void show_open(Invoke& call) {
  auto options = parse_open_options(call.args);
  if (!options) return call.resolver.reject(options.error());
  if (!native::available(call.app)) return call.resolver.reject(unavailable);
  native::show_open(call.app, *options,
                    [resolver = std::move(call.resolver), multiple = options->multiple](native::Chosen chosen) mutable {
                      if (chosen.empty()) return resolver.resolve(nullptr);
                      if (!multiple) return resolver.resolve(display_name(chosen.front()));
                      Json paths = Json::array();
                      for (const auto& path : chosen) paths.push_back(display_name(path));
                      resolver.resolve(std::move(paths));
                    });
}

void show_save(Invoke& call) {
  auto options = parse_save_options(call.args);
  if (!options) return call.resolver.reject(options.error());
  if (!native::available(call.app)) return call.resolver.reject(unavailable);
  native::show_save(call.app, *options, [resolver = std::move(call.resolver)](native::Chosen chosen) mutable {
    resolver.resolve(chosen.empty() ? Json(nullptr) : display_name(chosen.front()));
  });
}

// The registered stand-in, if any; unlike AppHandle::state, absence is no error.
std::shared_ptr<FilePicker> find_picker(const AppHandle& app) { return app.find_state<FilePicker>(); }

}  // namespace

Plugin plugin() {
  // Dialogs are GTK's: they open on the main thread and answer when closed.
  return commands_plugin("dialog", {
                                       message("message", native::Buttons::ok),
                                       message("ask", native::Buttons::yes_no),
                                       message("confirm", native::Buttons::ok_cancel),
                                       command("open", Thread::main, show_open),
                                       command("save", Thread::main, show_save),
                                   });
}

std::expected<std::optional<std::filesystem::path>, std::string> pick_file(const AppHandle& app,
                                                                           const OpenOptions& options) {
  // The dialog lives on the main loop; waiting for it there would stop it.
  if (detail::on_main_thread()) return std::unexpected("pick_file must not be called on the main thread");
  // The user may take as long as they like; meanwhile the runtime starts
  // another worker in this one's place, so other calls keep being answered.
  BlockingSection waiting;
  if (auto picker = find_picker(app); picker && picker->open) return picker->open(options);
  if (!native::available(app)) return std::unexpected(std::string(unavailable));

  using Picked = std::optional<std::filesystem::path>;
  auto answer = std::make_shared<std::promise<Picked>>();
  auto picked = answer->get_future();
  OpenOptions one = options;
  one.multiple = false;
  app.post([app, one = std::move(one), answer] {
    native::show_open(app, one, [answer](native::Chosen chosen) {
      answer->set_value(chosen.empty() ? Picked{} : Picked(chosen.front()));
    });
  });
  try {
    return picked.get();
  } catch (const std::future_error&) {
    return std::unexpected("the file dialog closed without an answer");
  }
}

}  // namespace shell::dialog
