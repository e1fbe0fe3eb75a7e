/*
 * Tests the command channel from the raw message a page posts to the answer it gets back.
 * decode_message takes a framed text: a key line, a URL line, then one JSON call, whose shape,
 * size, numbers and nesting depth it checks. The app then drops a call whose key does not match
 * and refuses one the ACL does not grant for the caller's window and page origin. It routes
 * plugin: calls to the named plug-in and other commands to the app's handler, and rejects a call
 * that nobody answers. context_with_acl, Handler and echo_plugin give the headless app a fixed ACL
 * and handlers whose answers show where each call went.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <tuple>

#include "shell/channel.hpp"
#include "shell/testing.hpp"

namespace {

using shell::Json;
using shell::testing::HeadlessApp;

// Window "main" may call these, from local pages and from the remote origin.
shell::Context context_with_acl() {
  auto context = shell::testing::minimal_context("org.example.shell-test", "Demo");
  // Grants are by command name; plugin:tray|new and plugin:app|version are granted though no such
  // plug-in is installed, so their answers show the routing step after the ACL.
  context.acl = shell::testing::allow({"get_answer", "plugin:store|get", "plugin:window|close", "plugin:tray|new",
                                       "plugin:app|version", "unhandled", "open_help"},
                                      "https://app.shell.example/*");
  return context;
}

// A command handler that takes `get_answer` and answers 42, and counts what it ran.
struct Handler {
  // A shared counter, so every copy of the handler lambda counts into the one place the test
  // reads.
  std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);
  shell::CommandHandler fn() {
    return [runs = runs](shell::Invoke& call) {
      // Returning false leaves the call to the app, which answers "Command … not found", as the
      // unhandled case shows.
      if (call.command != "get_answer") return false;
      ++*runs;
      call.resolver.resolve(42);
      return true;
    };
  }
};

// A plug-in that answers its command name.
shell::Plugin echo_plugin(std::string name) {
  shell::Plugin plugin;
  plugin.name = name;
  // Answers with the command part after the plug-in name, e.g. "get" for plugin:store|get.
  plugin.handle = [](std::string_view command, shell::Invoke&& call) { call.resolver.resolve(std::string(command)); };
  return plugin;
}

// The default caller: window and webview main, on a remote page of the granted origin.
const shell::Caller main_remote{"main", "main", {shell::Page::Kind::remote, "https://app.shell.example/"}};

TEST(Channel, DecodesOnlyItsOwnShape) {
  // Line one is the key and line two the URL, taken as written even with a percent sign;
  // everything after the second newline is the JSON call.
  auto good = shell::decode_message("k\nhttps://h.example/?q=100%\n" R"({"id":7,"cmd":"unhandled","args":{"a":1}})");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->cmd, "unhandled");
  EXPECT_EQ(good->args, Json({{"a", 1}}));
  EXPECT_EQ(good->key, "k");
  EXPECT_EQ(good->url, "https://h.example/?q=100%");
  EXPECT_EQ(good->id, 7);
  // What the page wrote cannot stand in for the lines before it.
  auto forged = shell::decode_message("\n\n" R"({"id":1,"cmd":"x","key":"k","url":"https://h.example/"})");
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->key, "");
  EXPECT_EQ(forged->url, "");
  // Newlines inside the JSON are accepted once the two frame lines are taken, and missing args
  // decode as an empty object.
  auto lined = shell::decode_message("k\nu\n{\"id\":-9007199254740991,\n\"cmd\":\"x\\ny\"}");
  ASSERT_TRUE(lined);
  EXPECT_EQ(lined->cmd, "x\ny");
  EXPECT_EQ(lined->id, -9007199254740991);
  EXPECT_EQ(lined->args, Json::object());
  // Refused: empty or non-object JSON, a cmd that is not a string, a missing id or cmd, and an id
  // that is a string or a fraction. Also refused are ids beyond 9007199254740991 in either
  // direction and text after the object.
  for (std::string call : {"", "null", "[]", "\"text\"", "{", R"({"id":1,"cmd":1})", R"({"id":1})", R"({"cmd":"x"})",
                           R"({"id":"1","cmd":"x"})", R"({"id":1.5,"cmd":"x"})", R"({"id":9007199254740992,"cmd":"x"})",
                           R"({"id":-9007199254740992,"cmd":"x"})", R"({"id":18446744073709551615,"cmd":"x"})",
                           R"({"id":-9223372036854775808,"cmd":"x"})", "{\"id\":1,\"cmd\":\"x\"} trailing"})
    EXPECT_FALSE(shell::decode_message("k\nu\n" + call)) << call;
  // Without both frame lines nothing decodes.
  for (const char* unframed : {R"({"id":1,"cmd":"x"})", "k\n{\"id\":1,\"cmd\":\"x\"}"})
    EXPECT_FALSE(shell::decode_message(unframed)) << unframed;
  // args alone exceed max_message_bytes, so the whole message is refused by its size.
  std::string huge = "k\nu\n" R"({"id":1,"cmd":"x","args":{"a":")" + std::string(shell::max_message_bytes, 'a') + "\"}}";
  EXPECT_FALSE(shell::decode_message(huge));
}

// The page's half writes {"id":N,"cmd":"NAME","args":ARGS}; a text of nearly
// that shape reads as any JSON reader reads it.
TEST(Channel, CallsAsThePageWritesThemAndTextsNearThatShape) {
  struct Row {
    std::string call;
    std::optional<std::tuple<std::int64_t, std::string, Json>> read;  // id, cmd, args
  };
  // Null args decode as an empty object. A leading zero and an extra closing brace are refused,
  // but trailing whitespace is allowed. A raw control character or bytes that are not UTF-8 inside
  // a string are refused.
  const Row rows[] = {
      {R"({"id":3,"cmd":"get_alarm_interval","args":{}})", {{3, "get_alarm_interval", Json::object()}}},
      {R"({"id":0,"cmd":"x","args":null})", {{0, "x", Json::object()}}},
      {R"({"id":9007199254740991,"cmd":"x","args":[1]})", {{9007199254740991, "x", Json::array({1})}}},
      {R"({"id":1,"cmd":"x","args": {"a": [true]} })", {{1, "x", Json({{"a", {true}}})}}},
      {R"({"id":1,"cmd":"","args":{}})", {{1, "", Json::object()}}},
      // A second key of a name: the last one counts, as for the JSON reader.
      {R"({"id":1,"cmd":"x","args":{},"cmd":"y"})", {{1, "y", Json::object()}}},
      {R"({"id":1,"cmd":"x","args":{},"id":2})", {{2, "x", Json::object()}}},
      {R"({"id":1,"cmd":"café","args":{}})", {{1, "caf\xc3\xa9", Json::object()}}},
      {"{\"id\":1,\"cmd\":\"caf\xc3\xa9\",\"args\":{}}", {{1, "caf\xc3\xa9", Json::object()}}},
      {R"({"id":1,"cmd":"a\"b","args":{}})", {{1, "a\"b", Json::object()}}},
      {R"({"id":-1,"cmd":"x","args":{}})", {{-1, "x", Json::object()}}},
      {R"({"id":01,"cmd":"x","args":{}})", std::nullopt},
      {R"({"id":9007199254740992,"cmd":"x","args":{}})", std::nullopt},
      {R"({"id":99999999999999999999999,"cmd":"x","args":{}})", std::nullopt},
      {R"({"id":1,"cmd":"x","args":{}}})", std::nullopt},
      {R"({"id":1,"cmd":"x","args":})", std::nullopt},
      {R"({"id":1,"cmd":"x","args":{}} )", {{1, "x", Json::object()}}},
      {"{\"id\":1,\"cmd\":\"x\x01\",\"args\":{}}", std::nullopt},
      {"{\"id\":1,\"cmd\":\"x\",\"args\":{\"a\":\"\xff\"}}", std::nullopt},
      {"{\"id\":1,\"cmd\":\"\xff\",\"args\":{}}", std::nullopt},
  };
  for (const auto& row : rows) {
    auto message = shell::decode_message("k\nu\n" + row.call);
    ASSERT_EQ(message.has_value(), row.read.has_value()) << row.call;
    // When a refusal is expected there is nothing further to compare.
    if (!message) continue;
    const auto& [id, cmd, args] = *row.read;
    EXPECT_EQ(message->id, id) << row.call;
    EXPECT_EQ(message->cmd, cmd) << row.call;
    EXPECT_EQ(message->args, args) << row.call;
  }
}

// Nesting is counted before anything is built from the text: the call's own object is a level.
TEST(Channel, MessagesNestedBeyondTheLimitAreDropped) {
  auto message = [](const std::string& args) { return "k\nu\n" R"({"id":1,"cmd":"x","args":)" + args + "}"; };
  auto arrays = shell::testing::nested_arrays;
  struct Case {
    std::string text;
    bool decoded;
  };
  // Counting the call object as one level, 511 nested arrays in args decode and 512 do not. A
  // million levels fail the same way, closed or not, while a million brackets inside a string add
  // no nesting.
  const Case cases[] = {
      {message(arrays(511)), true},
      {message(arrays(512)), false},
      {message(arrays(1'000'000)), false},
      {message("[" + arrays(1'000'000)), false},  // never closed
      {message(R"({"a":")" + std::string(1'000'000, '[') + R"(\""})"), true},  // brackets and a quote in a string
  };
  for (const auto& c : cases) {
    auto decoded = shell::decode_message(c.text);
    EXPECT_EQ(decoded.has_value(), c.decoded) << c.text.size() << " bytes";
    if (decoded) {
      // Whatever decodes leaves args at most one level below the limit, since the call object took
      // one level.
      EXPECT_LE(shell::json_depth(decoded->args), shell::max_json_depth - 1);
    }
  }
}

TEST(Channel, WrongOrMissingKeyIsDroppedWithoutAnswer) {
  shell::testing::TempDir dir("channel-test");
  Handler handler;
  HeadlessApp app(context_with_acl(), dir.path, {}, handler.fn());
  // Keys tried: empty, a wrong one, the right key with a character added, and the right key
  // missing its first character.
  for (std::string key : {std::string(), std::string("0123"), app.invoke_key() + "0", app.invoke_key().substr(1)}) {
    bool routed = true;
    // routed starts true so that send must clear it; the 50 ms wait is only long enough to see
    // that no answer comes.
    auto answer = app.send({"get_answer", Json::object(), key, main_remote.page.url}, main_remote,
                           std::chrono::milliseconds(50), &routed);
    EXPECT_FALSE(routed) << key;
    EXPECT_FALSE(answer) << key;
  }
  EXPECT_EQ(*handler.runs, 0);
}

TEST(Channel, RoadOfACall) {
  shell::testing::TempDir dir("channel-test");
  Handler handler;
  HeadlessApp app(context_with_acl(), dir.path, {echo_plugin("store"), echo_plugin("window")}, handler.fn());
  struct Case {
    std::string command;
    shell::Caller caller;
    bool ok;
    Json value;
  };
  // manual and elsewhere differ from main_remote only in window label or page origin, which the
  // ACL checks along with the command.
  const shell::Caller manual{"manual", "manual", main_remote.page};
  const shell::Caller elsewhere{"main", "main", {shell::Page::Kind::remote, "https://other.shell.example/"}};
  const shell::Caller local{"main", "main", {shell::Page::Kind::local, "app://localhost/index.html"}};
  const Case cases[] = {
      {"get_answer", main_remote, true, 42},
      {"get_answer", local, true, 42},
      {"plugin:store|get", main_remote, true, "get"},
      {"plugin:window|close", local, true, "close"},
      {"plugin:tray|new", main_remote, false, "plugin tray not found"},
      {"plugin:app|version", main_remote, false, "plugin app not found"},
      {"unhandled", main_remote, false, "Command unhandled not found"},
      {"foo", main_remote, false, "Command foo not allowed by ACL"},
      {"plugin:window|set_title", main_remote, false, "Command plugin:window|set_title not allowed by ACL"},
      {"open_help", manual, false, "Command open_help not allowed by ACL"},
      {"get_answer", elsewhere, false, "Command get_answer not allowed by ACL"},
  };
  for (const auto& c : cases) {
    auto answer = app.call(c.command, Json::object(), c.caller);
    ASSERT_TRUE(answer) << c.command;
    EXPECT_EQ(answer->ok, c.ok) << c.command;
    EXPECT_EQ(answer->value, c.value) << c.command;
  }
  // Only the two granted get_answer calls reached the handler; the call from the other origin was
  // refused first.
  EXPECT_EQ(*handler.runs, 2);
}

// A plug-in that returns without resolving still gives the page an answer, a rejection, instead of
// leaving the call open.
TEST(Channel, ACallDroppedUnansweredIsRejected) {
  shell::testing::TempDir dir("channel-test");
  shell::Plugin lazy;
  lazy.name = "store";
  lazy.handle = [](std::string_view, shell::Invoke&&) {};  // drops the call
  HeadlessApp app(context_with_acl(), dir.path, {std::move(lazy)});
  auto answer = app.call("plugin:store|get");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->value, "command dropped without an answer");
}

}  // namespace
