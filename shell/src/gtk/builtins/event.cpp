// The event group: pages listen for events and emit them to each other; the
// application's own events (AppHandle::emit) reach the same listeners.

#include <memory>

#include "builtins/events.hpp"
#include "groups.hpp"

namespace shell::gtk {

namespace {

using events::Listeners;

// Each delivery runs its callback script in the matching view. A delivery whose web view is no
// longer open has its listeners forgotten, which prunes stale listeners as events arrive.
void deliver(GtkBackend& backend, Listeners& listeners, std::string_view event, const std::optional<events::Target>& to,
             const Json& payload) {
  for (const auto& d : listeners.deliveries(event, to)) {
    if (auto* entry = backend.find(d.webview)) {
      GtkBackend::run_script(entry->view, events::callback_script(d, event, payload));
    } else {
      listeners.forget(d.webview);
    }
  }
}

// A page's callbacks die with its document: forget its listeners when the
// view commits a new document or goes away.
struct Hook {
  // A weak pointer, so a hook attached to a view does not keep the listener set alive. Once that
  // set is gone, forget does nothing.
  std::weak_ptr<Listeners> listeners;
  std::string webview;
  void forget() const {
    if (auto l = listeners.lock()) l->forget(webview);
  }
};

constexpr const char* hooked_key = "shell-event-hook";

void hook(WebKitWebView* view, const std::shared_ptr<Listeners>& listeners, const std::string& webview) {
  // A view is hooked once. Later listen calls reuse the first hook and its label.
  if (g_object_get_data(G_OBJECT(view), hooked_key)) return;
  auto* hook = new Hook{listeners, webview};
  // The hook lives as long as the view.
  g_object_set_data_full(G_OBJECT(view), hooked_key, hook, [](gpointer p) { delete static_cast<Hook*>(p); });
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     // Once a new document commits, the old page's callbacks can no longer run, so
                     // its listeners are removed.
                     if (event == WEBKIT_LOAD_COMMITTED) static_cast<Hook*>(data)->forget();
                   }),
                   hook);
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<Hook*>(data)->forget(); }),
                   hook);
}

}  // namespace

Plugin event_group() {
  // The commands and the backend emitter installed in init all share this one listener set.
  auto listeners = std::make_shared<Listeners>();
  auto event = arg<std::string>("event");
  // Targets are read by their own parser, whose texts name the argument.
  auto target_of = [](const Invoke& call, const Json& value,
                      std::string_view command) -> std::expected<events::Target, std::string> {
    auto target = events::parse_target(value, call.window);
    if (!target) return std::unexpected(args::invalid("target", command, target.error()));
    return target;
  };
  auto p = commands_plugin(
      "event",
      {
          command("listen", Thread::main,
                  [listeners, target_of](Invoke& call, std::string name, std::uint64_t handler) -> Result {
                    // A missing target is passed to parse_target as null. Parsing receives the
                    // calling window's label.
                    auto target = target_of(call, call.args.value("target", Json()), "listen");
                    if (!target) return std::unexpected(target.error());
                    auto* entry = backend(call.app).find(call.webview);
                    if (!entry) return std::unexpected("the calling page has gone");
                    // The hook is installed before the listener is added, so navigating away
                    // clears the new listener too.
                    hook(entry->view, listeners, entry->label);
                    return listeners->add(name, call.webview, handler, *target);
                  },
                  event, arg<std::uint64_t>("handler")),
          command("unlisten", Thread::main,
                  [listeners](Invoke& call, std::string name, std::uint64_t id) {
                    // Gone already is fine: a page may unlisten twice.
                    listeners->remove(name, id, call.webview);
                    return nullptr;
                  },
                  event, arg<std::uint64_t>("eventId")),
          command("emit", Thread::main,
                  [listeners](Invoke& call, std::string name) {
                    // No target, so every listener of the event receives it.
                    deliver(backend(call.app), *listeners, name, std::nullopt, call.args.value("payload", Json()));
                    return nullptr;
                  },
                  event),
          command("emit_to", Thread::main,
                  [listeners, target_of](Invoke& call, std::string name, Json target_arg) -> Result {
                    auto target = target_of(call, target_arg, "emit_to");
                    if (!target) return std::unexpected(target.error());
                    deliver(backend(call.app), *listeners, name, *target, call.args.value("payload", Json()));
                    return nullptr;
                  },
                  event, arg<Json>("target")),
      });
  p.init = [listeners](const AppHandle& app) -> std::expected<void, std::string> {
    auto& gtk = backend(app);
    // Captures the backend by reference and is stored inside it. Until init runs, no emitter is
    // set, and GtkBackend::emit discards application events.
    gtk.emitter = [&gtk, listeners](std::string_view event, const Json& payload) {
      deliver(gtk, *listeners, event, std::nullopt, payload);
    };
    return {};
  };
  return p;
}

}  // namespace shell::gtk
