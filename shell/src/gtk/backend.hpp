#pragma once

// The GTK and WebKitGTK backend: windows, web views, the command channel's
// transport, the shell's local address. Main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <list>
#include <string>
#include <string_view>

#include "../core.hpp"
#include "shell/owned.hpp"

namespace shell::gtk {

// The scheme of the shell's own local address: "app://localhost/index.html".
inline constexpr std::string_view local_scheme = "app";

struct WindowEntry {
  std::string label;    // window and web view share the label
  GtkWindow* window;    // owned by GTK as a toplevel
  WebKitWebView* view;  // in `content`
  GtkBox* content;      // the window's child: a window menu, if one is set, above the view
};

using ReplyRef = Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

class GtkBackend final : public detail::Backend {
 public:
  explicit GtkBackend(AppHandle app);
  ~GtkBackend() override;

  std::expected<void, std::string> build_window(WindowConfig config) override;
  bool has_window(std::string_view label) override;
  std::expected<void, std::string> focus_window(std::string_view label) override;
  void emit(std::string_view event, const Json& payload) override;

  WindowEntry* find(std::string_view label);
  WindowEntry* find(WebKitWebView* view);
  std::list<WindowEntry>& windows() { return windows_; }
  const AppHandle& app() const { return app_; }

  // Runs a script in a window's page; fire and forget.
  static void run_script(WebKitWebView* view, std::string_view script);

  // Called when the last window has closed.
  std::function<void()> on_last_window_closed;
  // Delivers events to listening pages; installed by the event group.
  std::function<void(std::string_view event, const Json& payload)> emitter;

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  void receive(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply);
  static void on_destroy(GtkWidget* widget, gpointer self);
  void forget(GtkWidget* window);
  void drop(WebKitScriptMessageReply* reply);

  // Replies of calls that were dropped unanswered (wrong key, not a call).
  static constexpr std::size_t max_dropped = 64;
  std::deque<ReplyRef> dropped_;

  AppHandle app_;
  Ref<WebKitWebContext> context_;
  std::list<WindowEntry> windows_;  // stable addresses while a window lives
};

// The backend of a running application.
GtkBackend& backend(const AppHandle& app);

// The channel's transport for a web view's script world, with this process's invoke key.
std::string transport_script(std::string_view invoke_key);

}  // namespace shell::gtk
