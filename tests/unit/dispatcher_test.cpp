// The command dispatcher, on its own and on the whole road of a call through
// the channel and the program's permission set.

#include "lib/dispatcher.hpp"

#include <atomic>

#include "commands/alarm_state.hpp"
#include "shell/acl.hpp"
#include "shell/dialog.hpp"
#include "store_support.hpp"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using shell::Json;
using store_test::TempDir;

// Default caller for App::call and the page given to direct invocations: the main window on the
// remote origin's home page.
const shell::Caller main_remote{"main", "main", {shell::Page::Kind::remote, "https://dispatch.orvinet.example/"}};

// Names the dispatcher must not take: wrong lengths, lengths without a command,
// near misses of every command.
const std::string unhandled_names[] = {
    "",
    "play_alar",            // 9 bytes
    "get_alarm_intervals",  // 19 bytes
    "open_manual_",         // 12
    "stop_alarm_xy",        // 13
    "get_alarm_soun",       // 14
    "Play_alarm",           // upper-case first letter
    "play_alarm ",          // trailing blank
    "stop_alarms",          // 11 bytes, the length of open_manual
    "open_Manual",
    "get_alarm_Sound",
    "pick_alarm_sounds",  // 17 bytes, the length of clear_alarm_sound
    "clear_alarm_souND",
    "get_alarm_interval\0"s,  // NUL counts as a byte
    "set-alarm-interval",
};

// The program's permission set, plus grants for the unhandled names so that
// they pass the permission check and reach the dispatcher.
shell::Context context_reaching_the_dispatcher() {
  // The grants are copied and each unhandled name gets play_alarm's entry, so the permission check
  // passes them and the answer the tests see comes from the dispatcher itself; at() throws if
  // play_alarm has no grant.
  auto set = vardello::build_permission_set("https://dispatch.orvinet.example");
  EXPECT_TRUE(set);
  auto grants = set->grants();
  const auto& some = grants.allowed.at("play_alarm");
  for (const auto& name : unhandled_names) grants.allowed[name] = some;
  auto context = shell::testing::minimal_context("de.orvinet.vardello", "Vardello");
  // The set is rebuilt from the original manifests and the extended grants, since changing the
  // copy alone leaves the set as it was.
  context.acl = std::make_shared<const shell::acl::PermissionSet>(set->manifests(), std::move(grants));
  return context;
}

// Members are initialised in declaration order, so dir exists before headless takes its path.
// playing shares the flag of the alarm state handed to the application, letting tests read and set
// it after the state has been moved away.
struct App {
  TempDir dir;
  std::shared_ptr<std::atomic<bool>> playing;
  shell::testing::HeadlessApp headless;

  explicit App(shell::Context context)
      : headless(std::move(context), dir.path, {shell::store::plugin()}, vardello::dispatch) {
    vardello::AlarmState state;
    playing = state.playing;
    headless.manage(std::move(state));
    // Every file dialog answers at once with the same path, which holds a non-ASCII letter.
    headless.manage(shell::dialog::FilePicker{[](const shell::dialog::OpenOptions&) {
      return std::expected<std::optional<std::filesystem::path>, std::string>(
          std::filesystem::path("/home/u/Musik/gew\u00e4hlt.mp3"));
    }});
  }

  // A missing answer fails the expectation and becomes a rejection reading no answer, so later
  // comparisons fail readably instead of reading an empty optional.
  shell::testing::Answer call(const std::string& name, Json args = Json::object(), shell::Caller caller = main_remote) {
    auto answer = headless.call(name, std::move(args), std::move(caller));
    EXPECT_TRUE(answer) << name << " got no answer";
    return answer.value_or(shell::testing::Answer{false, "no answer"});
  }
};

// Renders an answer as one comparable string, for example ok 4000, or rejected followed by the
// quoted message.
std::string text(const shell::testing::Answer& answer) {
  return (answer.ok ? "ok " : "rejected ") + answer.value.dump();
}

// Calls dispatch directly: for a name it does not handle it must return false and leave the call
// as it was, resolver included, so the shell can still answer it.
TEST(Dispatcher, LeavesEveryOtherNameUnansweredWithTheShell) {
  App app(shell::testing::minimal_context("de.orvinet.vardello", "Vardello"));
  for (const auto& name : unhandled_names) {
    bool answered = false;
    shell::Invoke call{app.headless.app(),
                       name,
                       Json::object(),
                       "main",
                       "main",
                       main_remote.page,
                       {},
                       shell::Resolver([&](bool, Json) { answered = true; })};
    EXPECT_FALSE(vardello::dispatch(call)) << name;
    EXPECT_TRUE(call.resolver) << name << ": the call stays unanswered";
    EXPECT_EQ(call.command, name) << "the call is left as it was";
    // Replacing the resolver drops the pending one, and the test expects that to run its callback,
    // so an unanswered call is still answered once its resolver goes away.
    call.resolver = shell::Resolver();
    EXPECT_TRUE(answered);
  }
}

TEST(Dispatcher, UnhandledNamesThatPassThePermissionCheckAreNotFound) {
  App app(context_reaching_the_dispatcher());
  // With grants in place each name reaches the dispatcher, which rejects it as not found; the
  // interval argument would have been stored had set_alarm_interval run, so the absent settings
  // file shows that no command ran.
  for (const auto& name : unhandled_names)
    EXPECT_EQ(text(app.call(name, {{"intervalMs", 5000}})), "rejected " + Json("Command " + name + " not found").dump())
        << name;
  EXPECT_EQ(store_test::read_text(app.dir.settings()), std::nullopt) << "no command ran";
}

TEST(Dispatcher, EachNameStartsItsOwnCommand) {
  App app(store_test::context_with_acl());
  // State carries from call to call: the file seeded here is read by the first two calls,
  // play_alarm is refused and leaves the flag false, and extra or wrongly typed arguments to
  // commands that take none are ignored. The picked path replaces the stored one, and the file
  // ends with both new values.
  store_test::write_text(app.dir.settings(), R"({"alarm_interval_ms": 4000, "alarm_sound_path": "/no/such.mp3"})");

  EXPECT_EQ(text(app.call("get_alarm_interval")), "ok 4000");
  EXPECT_EQ(text(app.call("get_alarm_sound")), "ok \"/no/such.mp3\"");
  EXPECT_EQ(text(app.call("play_alarm")), "rejected \"Kein Custom-Sound gesetzt\"");
  EXPECT_FALSE(*app.playing);
  *app.playing = true;
  EXPECT_EQ(text(app.call("stop_alarm", {{"ignored", 1}})), "ok null");
  EXPECT_FALSE(*app.playing);
  EXPECT_EQ(text(app.call("set_alarm_interval", {{"intervalMs", 5000}})), "ok null");
  EXPECT_EQ(text(app.call("get_alarm_interval", {{"intervalMs", "ignored"}})), "ok 5000");
  EXPECT_EQ(text(app.call("clear_alarm_sound", {{"intervalMs", 1}})), "ok null");
  EXPECT_EQ(text(app.call("get_alarm_sound")), "ok null");
  EXPECT_EQ(text(app.call("pick_alarm_sound")), "ok \"/home/u/Musik/gew\u00e4hlt.mp3\"");
  EXPECT_EQ(text(app.call("open_manual")), "rejected \"no windows in a headless application\"");
  EXPECT_EQ(store_test::parse_file(app.dir.settings()),
            Json({{"alarm_interval_ms", 5000}, {"alarm_sound_path", "/home/u/Musik/gew\u00e4hlt.mp3"}}));
}

TEST(Dispatcher, IntervalArgumentIsAnUnsignedInteger) {
  const std::string prefix = "invalid args `intervalMs` for command `set_alarm_interval`: ";
  const std::string missing = prefix + "command set_alarm_interval missing required key intervalMs";
  const std::string expected = ", expected an unsigned 64-bit integer";
  struct Case {
    Json args;
    bool ok;
    std::string rejection;  // when not ok
    std::uint64_t stored;   // what get_alarm_interval then answers
  };
  // Only a JSON unsigned integer is accepted, 0 and 2^64 − 1 included; a float is refused even
  // when whole, like 5000.0, or just past the range, and the key must match exactly, so
  // interval_ms, IntervalMs or an array count as missing. Each case gets a fresh App, so a refusal
  // leaves the default 2500 and no settings file.
  const Case cases[] = {
      {{{"intervalMs", 5000}}, true, "", 5000},
      {{{"intervalMs", 0}}, true, "", 0},
      {{{"intervalMs", 18446744073709551615u}, {"other", "x"}}, true, "", 18446744073709551615u},
      {{{"intervalMs", -1}}, false, prefix + "invalid type: integer `-1`" + expected, 2500},
      {{{"intervalMs", 2.5}}, false, prefix + "invalid type: floating point `2.5`" + expected, 2500},
      {{{"intervalMs", 5000.0}}, false, prefix + "invalid type: floating point `5000.0`" + expected, 2500},
      {{{"intervalMs", 18446744073709551616.0}},
       false,
       prefix + "invalid type: floating point `1.8446744073709552e+19`" + expected,
       2500},
      {{{"intervalMs", "5000"}}, false, prefix + "invalid type: string \"5000\"" + expected, 2500},
      {{{"intervalMs", nullptr}}, false, prefix + "invalid type: null" + expected, 2500},
      {{{"intervalMs", true}}, false, prefix + "invalid type: boolean `true`" + expected, 2500},
      {{{"intervalMs", Json::array()}}, false, prefix + "invalid type: sequence" + expected, 2500},
      {{{"intervalMs", Json::object()}}, false, prefix + "invalid type: map" + expected, 2500},
      {Json::object(), false, missing, 2500},
      {{{"interval_ms", 5000}}, false, missing, 2500},
      {{{"IntervalMs", 5000}}, false, missing, 2500},
      {Json::array({5000}), false, missing, 2500},
  };
  for (const auto& c : cases) {
    App app(store_test::context_with_acl());
    auto answer = app.call("set_alarm_interval", c.args);
    EXPECT_EQ(text(answer), c.ok ? "ok null" : "rejected " + Json(c.rejection).dump()) << c.args.dump();
    EXPECT_EQ(text(app.call("get_alarm_interval")), "ok " + std::to_string(c.stored)) << c.args.dump();
    if (!c.ok) {
      EXPECT_FALSE(std::filesystem::exists(app.dir.settings())) << "nothing stored: " << c.args.dump();
    }
  }
}

TEST(Dispatcher, WrongKeyRunsNothingAndGetsNoAnswer) {
  App app(store_test::context_with_acl());
  *app.playing = true;
  bool routed = true;
  // An invoke key that differs from the application's own is not routed: no answer comes within
  // 200 ms and stop_alarm does not run, so the flag stays set.
  auto answer =
      app.headless.send({"stop_alarm", Json::object(), app.headless.invoke_key() + "x", main_remote.page.url},
                        main_remote, 200ms, &routed);
  EXPECT_FALSE(routed);
  EXPECT_FALSE(answer);
  EXPECT_TRUE(*app.playing);
}

TEST(Dispatcher, TheManualWindowMayNotOpenTheManual) {
  App app(store_test::context_with_acl());
  // The manual window on the handbook page is refused open_manual by the permission set, while the
  // main window reaches the command.
  const shell::Caller manual{
      "manual", "manual", {shell::Page::Kind::remote, "https://dispatch.orvinet.example/index.php?p=handbuch"}};
  EXPECT_EQ(text(app.call("open_manual", Json::object(), manual)),
            "rejected \"Command open_manual not allowed by ACL\"");
}

}  // namespace
