// The event group: pages listen for events and emit them to each other; the
// application's own events (AppHandle::emit) reach the same listeners.

#include <memory>

#include "builtins/events.hpp"
#include "groups.hpp"

namespace shell::gtk {

namespace {

using builtins::Commands;
using builtins::Request;
using builtins::Result;
using events::Listeners;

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
  std::weak_ptr<Listeners> listeners;
  std::string webview;
  void forget() const {
    if (auto l = listeners.lock()) l->forget(webview);
  }
};

constexpr const char* hooked_key = "shell-event-hook";

void hook(WebKitWebView* view, const std::shared_ptr<Listeners>& listeners, const std::string& webview) {
  if (g_object_get_data(G_OBJECT(view), hooked_key)) return;
  auto* hook = new Hook{listeners, webview};
  // The hook lives as long as the view.
  g_object_set_data_full(G_OBJECT(view), hooked_key, hook, [](gpointer p) { delete static_cast<Hook*>(p); });
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_COMMITTED) static_cast<Hook*>(data)->forget();
                   }),
                   hook);
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<Hook*>(data)->forget(); }),
                   hook);
}

std::expected<std::string, std::string> event_name(const Request& r) { return r.required<std::string>("event"); }

}  // namespace

Plugin event_group() {
  auto listeners = std::make_shared<Listeners>();
  Commands c;
  c["listen"] = [listeners](const Request& r) -> Result {
    auto event = event_name(r);
    if (!event) return std::unexpected(event.error());
    auto handler = r.required<std::uint64_t>("handler");
    if (!handler) return std::unexpected(handler.error());
    auto target = events::parse_target(r.call.args.value("target", Json()), r.call.window);
    if (!target) return std::unexpected(r.invalid("target", target.error()));
    auto* entry = backend(r.call.app).find(r.call.webview);
    if (!entry) return std::unexpected("the calling page has gone");
    hook(entry->view, listeners, entry->label);
    return listeners->add(*event, r.call.webview, *handler, *target);
  };
  c["unlisten"] = [listeners](const Request& r) -> Result {
    auto event = event_name(r);
    if (!event) return std::unexpected(event.error());
    auto id = r.required<std::uint64_t>("eventId");
    if (!id) return std::unexpected(id.error());
    // Gone already is fine: a page may unlisten twice.
    listeners->remove(*event, *id, r.call.webview);
    return nullptr;
  };
  c["emit"] = [listeners](const Request& r) -> Result {
    auto event = event_name(r);
    if (!event) return std::unexpected(event.error());
    deliver(backend(r.call.app), *listeners, *event, std::nullopt, r.call.args.value("payload", Json()));
    return nullptr;
  };
  c["emit_to"] = [listeners](const Request& r) -> Result {
    auto event = event_name(r);
    if (!event) return std::unexpected(event.error());
    auto target_arg = r.required<Json>("target");
    if (!target_arg) return std::unexpected(target_arg.error());
    auto target = events::parse_target(*target_arg, r.call.window);
    if (!target) return std::unexpected(r.invalid("target", target.error()));
    deliver(backend(r.call.app), *listeners, *event, *target, r.call.args.value("payload", Json()));
    return nullptr;
  };

  auto p = builtins::group("event", std::move(c));
  p.init = [listeners](const AppHandle& app) -> std::expected<void, std::string> {
    auto& gtk = backend(app);
    gtk.emitter = [&gtk, listeners](std::string_view event, const Json& payload) {
      deliver(gtk, *listeners, event, std::nullopt, payload);
    };
    return {};
  };
  return p;
}

}  // namespace shell::gtk
