/*
 * Drives WebKitGTK. The constructor builds one shared web context: data and cache directories,
 * persistent cookies, the local scheme served from embedded assets, and the default window icon.
 * build_window gives each window its own user content manager. That manager carries the transport
 * script (keyed and isolated in its own script world), the IPC script, optional plugin scripts and
 * the window's init script, and it owns the message handler. Windows are tracked in windows_ from
 * creation until their destroy signal. Script messages pass from on_message to receive, which
 * finds the window by content manager, decodes the message and routes it. The answer is posted
 * back through the held reply, and calls that cannot be routed are parked in dropped_.
 */
#include "backend.hpp"

#include "embedded_scripts.hpp"
#include "gl_renderer.hpp"
#include "keys.hpp"
#include "placement.hpp"
#include "shell/channel.hpp"
#include "shell/context.hpp"

namespace shell::gtk {

namespace {

// The name must match the "::shell" detail of the signal connected in build_window.
constexpr const char* handler_name = "shell";
// The script world of the channel's transport: page script cannot reach into it.
constexpr const char* transport_world = "shell";
// Placeholder in the embedded transport text that transport_script replaces with the invoke key.
constexpr std::string_view key_token = "__SHELL_INVOKE_KEY__";

// Top frame only, before the page's own scripts; in the page's world unless a world is named.
void add_script(WebKitUserContentManager* manager, std::string_view source, const char* world = nullptr) {
  // WebKit takes a NUL-terminated string, so the view is copied before use.
  std::string text(source);
  constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  constexpr auto time = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  // The content manager takes its own reference when the script is added, so releasing this one at
  // scope end is fine.
  Owned<WebKitUserScript, webkit_user_script_unref> script(
      world ? webkit_user_script_new_for_world(text.c_str(), frames, time, world, nullptr, nullptr)
            : webkit_user_script_new(text.c_str(), frames, time, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

// Serves the embedded assets under the shell's local address.
void serve_local(WebKitURISchemeRequest* request, gpointer data) {
  // The request path is looked up among the embedded assets. With no asset table or no match, the
  // request fails with G_IO_ERROR_NOT_FOUND.
  const auto& context = static_cast<GtkBackend*>(data)->app().context();
  const Asset* asset = context.assets ? find_asset(*context.assets, webkit_uri_scheme_request_get_path(request))
                                      : nullptr;
  if (!asset) {
    Error error;
    g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
    webkit_uri_scheme_request_finish_error(request, *error.out());
    return;
  }
  // The stream reads the asset's bytes in place and is given no free function, so the asset
  // content must stay alive while WebKit reads it.
  auto stream = Ref<GInputStream>::adopt(
      g_memory_input_stream_new_from_data(asset->content.data(), static_cast<gssize>(asset->content.size()), nullptr));
  std::string mime(asset->mime);
  webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(asset->content.size()), mime.c_str());
}

// Links that ask for a new window open in the user's browser, and only web links.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  // Every other decision type returns FALSE, which leaves WebKit's default handling in place.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // g_uri_parse_scheme gives null for text without a valid scheme, which also excludes such links.
  CString scheme(uri ? g_uri_parse_scheme(uri) : nullptr);
  if (scheme && (g_ascii_strcasecmp(scheme.get(), "https") == 0 || g_ascii_strcasecmp(scheme.get(), "http") == 0)) {
    auto* toplevel = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
    gtk_show_uri_on_window(toplevel, uri, GDK_CURRENT_TIME, nullptr);
  }
  // The new-window request is always ignored, so no second web view is created. Links with any
  // scheme other than http or https are dropped silently.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Web view settings that differ from the engine's defaults.
Ref<WebKitSettings> view_settings() {
  // If no feature has that identifier, the loop changes nothing.
  auto settings = Ref<WebKitSettings>::adopt(webkit_settings_new());
  // A hidden or minimised window keeps its pages' timers on time: a page's
  // alarm repeats from one, and the window often sits in the background.
  Owned<WebKitFeatureList, webkit_feature_list_unref> features(webkit_settings_get_all_features());
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    auto* feature = webkit_feature_list_get(features.get(), i);
    if (std::string_view(webkit_feature_get_identifier(feature)) == "HiddenPageDOMTimerThrottling")
      webkit_settings_set_feature_enabled(settings.get(), feature, FALSE);
  }
  choose_compositing(settings.get());
  return settings;
}

}  // namespace

std::string transport_script(std::string_view invoke_key) {
  std::string text(embedded::transport_text());
  // Only the first occurrence is replaced. Without the token, the text is returned unchanged.
  if (auto at = text.find(key_token); at != std::string::npos) text.replace(at, key_token.size(), invoke_key);
  return text;
}

// An empty directory is passed as nullptr, which leaves the choice to WebKit.
GtkBackend::GtkBackend(AppHandle app) : app_(std::move(app)) {
  auto data = app_.app_data_dir();
  auto cache = app_.app_cache_dir();
  auto data_dir = data ? data->string() : std::string();
  auto cache_dir = cache ? cache->string() : std::string();
  auto manager = Ref<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.empty() ? nullptr : data_dir.c_str(), "base-cache-directory",
      cache_dir.empty() ? nullptr : cache_dir.c_str(), nullptr));
  // Cookies with an expiry outlive the process, as in a browser profile, so a
  // login holds across restarts; session cookies stay in memory.
  if (!data_dir.empty() && g_mkdir_with_parents(data_dir.c_str(), 0700) == 0) {
    auto cookies = data_dir + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  context_ = Ref<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  std::string scheme(local_scheme);
  // Local requests reach serve_local with this backend as data. Registering the scheme as secure
  // and CORS-enabled lets pages from it count as a secure context and take part in cross-origin
  // requests.
  webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), serve_local, this, nullptr);
  auto* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  const auto& icon = app_.context().default_window_icon;
  // The icon is used only when the pixel data is exactly width × height × 4 bytes; a 32×32 icon,
  // for example, needs 4096 bytes. The product is taken in std::size_t so that it does not
  // overflow the narrower field type.
  if (icon.rgba.size() == std::size_t{icon.width} * icon.height * 4 && icon.width > 0) {
    // g_bytes_new_static does not copy, so icon.rgba must stay unchanged for as long as the
    // default icon uses it.
    Owned<GBytes, g_bytes_unref> bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
    // The format is 8-bit RGBA with alpha, and rows are packed with no padding, so the stride is
    // width × 4.
    auto pixbuf = Ref<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                                   static_cast<int>(icon.width),
                                                                   static_cast<int>(icon.height),
                                                                   static_cast<int>(icon.width * 4)));
    gtk_window_set_default_icon(pixbuf.get());
  }
}

GtkBackend::~GtkBackend() = default;

// The static_cast takes for granted that the core's backend is a GtkBackend. Nothing checks it.
GtkBackend& backend(const AppHandle& app) { return static_cast<GtkBackend&>(*app.core().backend); }

std::expected<void, std::string> GtkBackend::build_window(WindowConfig config) {
  // Labels are unique, and a duplicate is rejected before any GTK or WebKit object is made.
  if (find(config.label)) return std::unexpected("a window with label `" + config.label + "` already exists");

  auto manager = Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // All scripts go to the top frame at document start, in this order: transport in its own world,
  // then IPC, then plugin scripts (only with global_script_api), then the window's init script.
  add_script(manager.get(), transport_script(app_.core().invoke_key), transport_world);
  add_script(manager.get(), embedded::ipc_text());
  const auto& context = app_.context();
  if (context.config.global_script_api)
    for (auto script : context.plugin_scripts) add_script(manager.get(), script);
  if (!config.init_script.empty()) add_script(manager.get(), config.init_script);
  // Registering the handler in the transport world means only the transport script can post to it.
  // Page scripts in the default world cannot.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager.get(), handler_name,
                                                                          transport_world);
  // The signal detail names the handler, and this backend is the callback data, so it must outlive
  // the window.
  g_signal_connect(manager.get(), "script-message-with-reply-received::shell", G_CALLBACK(on_message), this);

  // A desktop window plays a page's sound without waiting for a click, as an
  // alarm that arrives from the server must.
  auto policies = Ref<WebKitWebsitePolicies>::adopt(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  auto settings = view_settings();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                            "user-content-manager", manager.get(), "website-policies",
                                            policies.get(), "settings", settings.get(), nullptr));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);

  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_default_size(window, static_cast<int>(config.inner_size.width),
                              static_cast<int>(config.inner_size.height));
  // Without a minimum size, neither a size request nor geometry hints are set, and the window can
  // shrink freely.
  if (config.min_inner_size) {
    // The size request keeps GTK from allocating less; the hints tell the window manager.
    gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(config.min_inner_size->width),
                                static_cast<int>(config.min_inner_size->height));
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(config.min_inner_size->width);
    geometry.min_height = static_cast<int>(config.min_inner_size->height);
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  auto* content = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  // The view is packed at the end of a vertical box, so anything packed at the start (a window
  // menu) sits above it.
  gtk_box_pack_end(content, GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(content));
  add_browser_keys(window, content, view);

  if (config.center) center_window(window, config.inner_size);

  // The entry is added before the page loads, so a message from the page's first scripts can find
  // its window in receive.
  windows_.push_back({config.label, window, view, content});
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);

  webkit_web_view_load_uri(view, config.url.c_str());
  if (config.visible) {
    gtk_widget_show_all(GTK_WIDGET(window));
    if (config.focus) gtk_window_present(window);
  } else {
    // A hidden window still shows its children, so a later show of the window itself displays the
    // web view too.
    gtk_widget_show_all(GTK_WIDGET(content));
  }
  return {};
}

bool GtkBackend::has_window(std::string_view label) { return find(label) != nullptr; }

std::expected<void, std::string> GtkBackend::focus_window(std::string_view label) {
  auto* entry = find(label);
  if (!entry) return std::unexpected("window not found");
  gtk_window_present(entry->window);
  return {};
}

void GtkBackend::emit(std::string_view event, const Json& payload) {
  if (emitter) emitter(event, payload);
}

// A linear search. std::list keeps the returned pointer valid until forget removes that entry.
WindowEntry* GtkBackend::find(std::string_view label) {
  for (auto& entry : windows_)
    if (entry.label == label) return &entry;
  return nullptr;
}

WindowEntry* GtkBackend::find(WebKitWebView* view) {
  for (auto& entry : windows_)
    if (entry.view == view) return &entry;
  return nullptr;
}

void GtkBackend::run_script(WebKitWebView* view, std::string_view script) {
  // No callback is given, so the result and any script error are discarded.
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

gboolean GtkBackend::on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer self) {
  // TRUE is returned for every message, dropped ones included.
  static_cast<GtkBackend*>(self)->receive(manager, value, reply);
  // Every message is this handler's: an unhandled one would be answered by the engine.
  return TRUE;
}

void GtkBackend::receive(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply) {
  WindowEntry* entry = nullptr;
  // Each window owns its content manager, so the manager identifies the calling window.
  for (auto& e : windows_)
    if (webkit_web_view_get_user_content_manager(e.view) == manager) entry = &e;
  // A message from an unknown window or one that is not a string is dropped, not answered.
  if (!entry || !jsc_value_is_string(value)) return drop(reply);

  CString text(jsc_value_to_string(value));
  auto message = decode_message(text.get());
  if (!message) return drop(reply);

  // The calling document's own address, as the transport's world saw it when
  // the call was made; the web view's may already be a pending navigation's.
  std::string_view url = message->url;
  bool local = url.starts_with(local_scheme) && url.substr(local_scheme.size()).starts_with("://localhost/");
  Page page{local ? Page::Kind::local : Page::Kind::remote, std::move(message->url)};

  // Takes a new reference to the JavaScript context so that send can still build the reply string
  // later, after receive has returned.
  auto js = Ref<JSCContext>::add(jsc_value_get_context(value));
  auto app = app_;
  // The closure holds its own reference to the reply, keeping the page's promise open until send
  // runs. The call id is echoed so the page can match the answer.
  auto send = [app, js = std::move(js), held = ReplyRef(webkit_script_message_reply_ref(reply)),
               id = message->id](bool ok, Json answer) mutable {
    // {"id":…,"reply":{"ok":…,"value":…}} as the page's half reads it, written
    // around the value's own text instead of through envelope objects.
    std::string text = R"({"id":)" + std::to_string(id) + (ok ? R"(,"reply":{"ok":true,"value":)"
                                                               : R"(,"reply":{"ok":false,"value":)");
    // Invalid UTF-8 in the answer is replaced instead of raising an exception. For example, id 7
    // with ok and answer 42 yields {"id":7,"reply":{"ok":true,"value":42}}.
    text += answer.dump(-1, ' ', false, Json::error_handler_t::replace);
    text += "}}";
    // Only the JavaScript string creation and the reply's return go through app.post. The text is
    // built where send is called.
    app.post([js = std::move(js), held = std::move(held), text = std::move(text)] {
      auto result = Ref<JSCValue>::adopt(jsc_value_new_string(js.get(), text.c_str()));
      webkit_script_message_reply_return_value(held.get(), result.get());
    });
  };
  // When route declines the call, the reply is parked like any other dropped message.
  if (!route(app_, std::move(*message), {entry->label, entry->label, std::move(page)}, std::move(send)))
    drop(reply);
}

void GtkBackend::drop(WebKitScriptMessageReply* reply) {
  // Holding the reply keeps the sender's promise pending: it gets no answer.
  // Released replies settle with undefined, so only the newest few are held.
  dropped_.emplace_back(webkit_script_message_reply_ref(reply));
  // At most 64 replies are held. Once that is exceeded, the oldest is released, and its promise
  // settles with undefined.
  if (dropped_.size() > max_dropped) dropped_.pop_front();
}

void GtkBackend::on_destroy(GtkWidget* widget, gpointer data) { static_cast<GtkBackend*>(data)->forget(widget); }

void GtkBackend::forget(GtkWidget* window) {
  // Entries are matched by window pointer. on_last_window_closed fires only when a destroy empties
  // the list, and only if it has been set.
  windows_.remove_if([&](const WindowEntry& e) { return GTK_WIDGET(e.window) == window; });
  if (windows_.empty() && on_last_window_closed) on_last_window_closed();
}

}  // namespace shell::gtk
