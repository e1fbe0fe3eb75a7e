// The command channel from the raw text a page posts up to the program's
// dispatcher: decode, key check, permission check, routing, and the real
// commands behind it. Every call with the right key must be answered exactly
// once, with the refusal when the permission set does not grant it; a call
// with a wrong key must never be answered.

#include <fuzzer/FuzzedDataProvider.h>
#include <glib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "commands/alarm_state.hpp"
#include "config/permissions.hpp"
#include "lib/dispatcher.hpp"
#include "shell/acl.hpp"
#include "shell/autostart.hpp"
#include "shell/channel.hpp"
#include "shell/store.hpp"
#include "shell/testing.hpp"
#include "support.hpp"

namespace {

// Must be the origin the set is built from; choose_page's known addresses are written against it.
constexpr std::string_view origin = "https://dispatch.orvinet.example";
// How long the main context is pumped for an answer before the call counts as never answered.
constexpr auto answer_deadline = std::chrono::seconds(20);

// Built once per process. It holds a private home and the set the checks compare against, shared
// with the app's context so both judge by the same grants. It also holds a count of calls the
// program's dispatcher took.
struct Fixture {
  fuzz::PrivateHome home;
  std::shared_ptr<const shell::acl::PermissionSet> acl;
  std::shared_ptr<std::atomic<int>> dispatched = std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<shell::testing::HeadlessApp> app;

  Fixture() {
    auto set = vardello::build_permission_set(origin);
    if (!set) fuzz::fail("build_permission_set", set.error());
    acl = std::make_shared<const shell::acl::PermissionSet>(std::move(*set));
    auto context = shell::testing::minimal_context("de.orvinet.vardello", "Vardello");
    context.acl = acl;
    std::vector<shell::Plugin> plugins;
    plugins.push_back(shell::autostart::plugin({.args = {"--minimized"}}));
    plugins.push_back(shell::store::plugin());
    // Counts only calls that dispatch reports as taken, so the count shows whether a call reached
    // the program's own commands.
    auto handler = [dispatched = dispatched](shell::Invoke& call) {
      bool taken = vardello::dispatch(call);
      if (taken) ++*dispatched;
      return taken;
    };
    app = std::make_unique<shell::testing::HeadlessApp>(std::move(context), home.root() / "app", std::move(plugins),
                                                        handler);
    app->manage(vardello::AlarmState{});
  }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

// Filled by the reply callback under its mutex, since the answer may come from another thread;
// replies counts answers so that doubles are caught.
struct Outcome {
  std::mutex mutex;
  int replies = 0;
  bool ok = false;
  shell::Json value;
};

// Addresses whose fate under the permission set is known, and the message's own.
struct PageChoice {
  shell::Page page;
  std::optional<bool> granted;  // for window "main"; unknown for the message's own address
};

std::optional<PageChoice> choose_page(FuzzedDataProvider& input) {
  static const std::array<PageChoice, 6> known{{
      {{shell::Page::Kind::remote, "https://dispatch.orvinet.example/"}, true},
      {{shell::Page::Kind::remote, "https://dispatch.orvinet.example/leitstelle.html?x=1#y"}, true},
      {{shell::Page::Kind::local, "vardello://localhost/index.html"}, true},
      {{shell::Page::Kind::remote, "http://dispatch.orvinet.example/"}, false},
      {{shell::Page::Kind::remote, "https://dispatch.orvinet.example.evil.test/"}, false},
      {{shell::Page::Kind::remote, "https://other.orvinet.example/"}, false},
  }};
  // The range includes known.size(), and that value keeps the message's own address.
  auto pick = input.ConsumeIntegralInRange<std::size_t>(0, known.size());
  if (pick < known.size()) return known[pick];
  return std::nullopt;
}

// Must list the same eight names as own_commands in config/grants.cpp.
bool is_own_command(std::string_view name) {
  for (auto own : {"play_alarm", "stop_alarm", "open_manual", "get_alarm_sound", "pick_alarm_sound",
                   "clear_alarm_sound", "get_alarm_interval", "set_alarm_interval"})
    if (name == own) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& fx = fixture();
  FuzzedDataProvider input(data, size);
  bool right_key = input.ConsumeBool();
  // Near misses of "main" (case, trailing space, empty) must all be refused, and so must "manual".
  std::string window = input.PickValueInArray<std::string>({"main", "manual", "Main", "main ", ""});
  std::string webview = input.ConsumeBool() ? window : input.ConsumeRandomLengthString(16);
  auto choice = choose_page(input);
  std::string text = input.ConsumeRemainingBytesAsString();

  auto message = shell::decode_message(text);
  if (!message) return 0;
  // decode_message must refuse any text nested to max_json_depth or deeper.
  fuzz::require(shell::json_depth(message->args) < shell::max_json_depth, "a message nested too deeply was decoded");
  // Only right_key writes the app's key; otherwise the key stays whatever the text carried.
  if (right_key) message->key = fx.app->invoke_key();
  if (choice) message->url = choice->page.url;
  // Without a known address the page is remote at the message's own URL, with no expected answer.
  auto [page, page_granted] = choice.value_or(PageChoice{{shell::Page::Kind::remote, message->url}, std::nullopt});
  const std::string command = message->cmd;
  const shell::Caller caller{window, webview, page};
  bool allowed = fx.acl->check(command, window, webview, page).has_value();
  fuzz::require(!allowed || window == "main", "a window other than main was granted a call", command);
  if (window == "main" && page_granted) {
    // Pages of the origin may call exactly the keys of the set, other pages nothing.
    bool expected = *page_granted && fx.acl->grants().allowed.contains(command);
    fuzz::require(allowed == expected, "the permission check disagrees with the set", command + " from " + page.url);
  }

  auto outcome = std::make_shared<Outcome>();
  // Read before route, so any dispatch the call causes shows as a difference.
  int dispatched_before = *fx.dispatched;
  bool routed = shell::route(fx.app->app(), std::move(*message), caller, [outcome](bool ok, shell::Json value) {
    std::lock_guard lock(outcome->mutex);
    ++outcome->replies;
    outcome->ok = ok;
    outcome->value = std::move(value);
  });

  // route returns false for a dropped call. Only a wrong key may drop one, and then nothing may
  // answer or dispatch.
  if (!right_key && routed) fuzz::fail("a call with a wrong key was routed", text);
  if (!routed) {
    fuzz::require(!right_key, "a call with the right key was dropped", text);
    std::lock_guard lock(outcome->mutex);
    fuzz::require(outcome->replies == 0, "a dropped call was answered", text);
    fuzz::require(*fx.dispatched == dispatched_before, "a dropped call reached the dispatcher", text);
    return 0;
  }

  auto deadline = std::chrono::steady_clock::now() + answer_deadline;
  for (;;) {
    {
      std::lock_guard lock(outcome->mutex);
      if (outcome->replies > 0) break;
    }
    if (std::chrono::steady_clock::now() > deadline) fuzz::fail("a call was never answered", text);
    // Runs pending main-context work without blocking, which is where answers sent through the
    // main loop are delivered. When nothing was pending it sleeps 50 microseconds instead of
    // spinning.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }

  std::lock_guard lock(outcome->mutex);
  // Checked under the lock after the loop, so a second answer already delivered is caught.
  fuzz::require(outcome->replies == 1, "a call was answered more than once", text);
  // A refusal answers with ok false and the refusal text for the command, and must never reach the
  // dispatcher.
  if (!allowed) {
    fuzz::require(!outcome->ok && outcome->value == shell::acl::refusal_text(command),
                  "a refused call got another answer than the refusal", outcome->value.dump());
    fuzz::require(*fx.dispatched == dispatched_before, "a refused call reached the dispatcher", command);
  } else if (!command.starts_with("plugin:")) {
    fuzz::require(is_own_command(command), "a granted plain name is none of the eight commands", command);
    fuzz::require(*fx.dispatched == dispatched_before + 1, "a granted own command was not dispatched", command);
  }
  return 0;
}
