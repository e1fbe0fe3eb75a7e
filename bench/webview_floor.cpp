// The floors of Vardello's figures, on the address given.
//
//   webview_floor URL
//     one GTK window holding one WebKitWebView with the engine's default
//     settings, and nothing else: the floor of start-up, memory and CPU;
//   webview_floor --reply JSON [--worker] URL
//     the same with the least a command channel can be: the page's
//     `__SHELL__.core.invoke` posts its call to a script message handler that
//     answers JSON at once on the main thread (or, with --worker, from a
//     worker thread through a main-loop wake-up, the shape of Vardello's
//     channel): the floor of the command round trip and throughput.
//
// Prints "finished" and the microseconds since start when the main frame's
// load has finished, then runs until its window is closed or it is killed.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The page side: a call goes out as text and comes back as text, as in Vardello.
constexpr const char* invoke_script = R"js(
window.__SHELL__ = {core: {invoke(cmd, args) {
  return window.webkit.messageHandlers.floor.postMessage(JSON.stringify({cmd, args: args === undefined ? {} : args}))
    .then((reply) => { const answer = JSON.parse(reply); if (answer.ok) return answer.value; throw answer.value; });
}}};
)js";

struct Channel {
  std::string reply;
  GAsyncQueue* work = nullptr;  // with --worker: calls waiting for the worker
};

struct Call {
  Channel* channel;
  JSCContext* context;
  WebKitScriptMessageReply* reply;
};

void answer(Call* call) {
  auto* value = jsc_value_new_string(call->context, call->channel->reply.c_str());
  webkit_script_message_reply_return_value(call->reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(call->reply);
  g_object_unref(call->context);
  delete call;
}

void on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  // Read as any handler must, then answer the same text whatever it says.
  g_free(jsc_value_to_string(message));
  auto* call = new Call{channel, JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))),
                        webkit_script_message_reply_ref(reply)};
  if (channel->work)
    g_async_queue_push(channel->work, call);
  else
    answer(call);
}

void worker(Channel* channel) {
  for (;;) {
    auto* call = static_cast<Call*>(g_async_queue_pop(channel->work));
    g_main_context_invoke(
        nullptr, [](gpointer data) -> gboolean {
          answer(static_cast<Call*>(data));
          return G_SOURCE_REMOVE;
        },
        call);
  }
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer started) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto since = Clock::now() - *static_cast<Clock::time_point*>(started);
  std::printf("finished %lld\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(since).count()));
  std::fflush(stdout);
}

int usage() {
  std::fprintf(stderr, "usage: webview_floor [--reply JSON [--worker]] URL\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  auto started = Clock::now();
  gtk_init(&argc, &argv);
  const char* url = nullptr;
  const char* reply = nullptr;
  bool on_worker = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--reply") == 0 && i + 1 < argc)
      reply = argv[++i];
    else if (std::strcmp(argv[i], "--worker") == 0)
      on_worker = true;
    else if (!url && argv[i][0] != '-')
      url = argv[i];
    else
      return usage();
  }
  if (!url || (on_worker && !reply)) return usage();

  // The process ends by being killed or with its window: what it holds goes with it.
  GtkWidget* view = nullptr;
  if (reply) {
    auto* channel = new Channel{reply};
    auto* manager = webkit_user_content_manager_new();
    auto* script = webkit_user_script_new(invoke_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "floor", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::floor", G_CALLBACK(on_message), channel);
    if (on_worker) {
      channel->work = g_async_queue_new();
      std::thread(worker, channel).detach();
    }
    view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
    g_object_unref(manager);
  } else {
    view = webkit_web_view_new();
  }
  // GTK owns the toplevel and, through it, the view: both go with the window.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "WebKitGTK floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &started);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
