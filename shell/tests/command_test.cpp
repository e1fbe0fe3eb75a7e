/*
 * Tests the command layer through a plug-in named "demo". Each command declares the thread it runs
 * on, its named and typed arguments, and a handler that returns a value, returns an expected,
 * throws, or answers later through its resolver. Most tests build a HeadlessApp from demo_context
 * and this plug-in, call "plugin:demo|<command>", and compare the answer's ok flag and value. The
 * last test drives run_guarded directly, with resolvers that append each answer to a vector.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "shell/command.hpp"
#include "shell/testing.hpp"

namespace {

using shell::Json;
using shell::testing::HeadlessApp;

// "absent" has no handler but is still allowed, so the call gets past the permission check and the
// answer is the plug-in's own not-found text.
constexpr const char* commands[] = {"greet", "where", "fails", "throws_std", "throws_other", "later", "words", "absent"};

// Lets window "main" call every command of the plug-in under test.
shell::Context demo_context() {
  auto context = shell::testing::minimal_context("org.example.shell-test", "Demo");
  std::vector<std::string> keys;
  // The keys take the same "plugin:demo|<command>" form that app.call uses below.
  for (auto name : commands) keys.push_back(std::string("plugin:demo|") + name);
  context.acl = shell::testing::allow(keys, "https://dispatch.orvinet.example/*");
  return context;
}

struct CommandModel : ::testing::Test {
  shell::testing::TempDir dir;
  // This is atomic because "where" writes it on a worker thread and the test body reads it on its
  // own thread.
  std::atomic<std::thread::id> ran_on;

  shell::Plugin demo() {
    return shell::commands_plugin(
        "demo",
        {
            shell::command("greet", shell::Thread::main,
                           [](shell::Invoke&, std::string name, std::optional<std::uint64_t> times) {
                             std::string out;
                             // A missing or null `times` counts as one. With times 2 the greetings
                             // are joined with no separator, giving "hello Annhello Ann".
                             for (std::uint64_t i = 0; i < times.value_or(1); ++i) out += "hello " + name;
                             return out;
                           },
                           shell::arg<std::string>("name"), shell::arg<std::optional<std::uint64_t>>("times")),
            shell::command("where", shell::Thread::worker,
                           [this](shell::Invoke&) {
                             ran_on = std::this_thread::get_id();
                             return nullptr;
                           }),
            shell::command("fails", shell::Thread::worker,
                           [](shell::Invoke&) -> std::expected<void, std::string> { return std::unexpected("no"); }),
            shell::command("throws_std", shell::Thread::main,
                           [](shell::Invoke&) -> Json { throw std::runtime_error("broken handler"); }),
            shell::command("throws_other", shell::Thread::worker, [](shell::Invoke&) -> Json { throw 42; }),
            shell::command("later", shell::Thread::main,
                           [](shell::Invoke& call) {
                             // The resolver moves into the posted function, so the handler returns
                             // without answering. The answer 7 arrives only when the application
                             // runs that function, which the "later" case expects.
                             call.app.post([resolver = std::move(call.resolver)]() mutable { resolver.resolve(7); });
                           }),
            shell::command("words", shell::Thread::main,
                           [](shell::Invoke&, std::vector<std::string> words) { return words.size(); },
                           shell::arg<std::vector<std::string>>("words")),
        });
  }
};

TEST_F(CommandModel, DecodesDeclaredArgumentsWithTheShellsTexts) {
  HeadlessApp app(demo_context(), dir.path, {demo()});
  struct Case {
    std::string command;
    Json args;
    bool ok;
    Json value;
  };
  // Unknown keys such as "other" are ignored, and a null optional counts as absent. Each rejection
  // reads "invalid args `<key>` for command `<name>`: " followed by the reason. For the uint64
  // argument, both -1 and 2.5 are refused.
  const Case cases[] = {
      {"greet", {{"name", "Ann"}}, true, "hello Ann"},
      {"greet", {{"name", "Ann"}, {"times", 2}, {"other", true}}, true, "hello Annhello Ann"},
      {"greet", {{"name", "Ann"}, {"times", nullptr}}, true, "hello Ann"},
      {"greet", Json::object(), false, "invalid args `name` for command `greet`: command greet missing required key name"},
      {"greet", {{"name", 5}}, false, "invalid args `name` for command `greet`: invalid type: integer `5`, expected a string"},
      {"greet", {{"name", "Ann"}, {"times", -1}}, false,
       "invalid args `times` for command `greet`: invalid type: integer `-1`, expected an unsigned 64-bit integer"},
      {"greet", {{"name", "Ann"}, {"times", 2.5}}, false,
       "invalid args `times` for command `greet`: invalid type: floating point `2.5`, expected an unsigned 64-bit integer"},
      {"words", {{"words", {"a", "b"}}}, true, 2},
      {"words", {{"words", {"a", 1}}}, false,
       "invalid args `words` for command `words`: invalid type: sequence, expected a sequence of strings"},
      {"fails", Json::object(), false, "no"},
      {"later", Json::object(), true, 7},
      {"absent", Json::object(), false, "command absent not found in plugin demo"},
  };
  for (const auto& c : cases) {
    auto answer = app.call("plugin:demo|" + c.command, c.args);
    // This checks that an answer arrived at all before its fields are read.
    ASSERT_TRUE(answer) << c.command;
    EXPECT_EQ(answer->ok, c.ok) << c.command << " " << c.args.dump();
    EXPECT_EQ(answer->value, c.value) << c.command << " " << c.args.dump();
  }
}

TEST_F(CommandModel, WorkerCommandsRunOffTheMainThread) {
  HeadlessApp app(demo_context(), dir.path, {demo()});
  auto answer = app.call("plugin:demo|where");
  ASSERT_TRUE(answer && answer->ok);
  // The id was stored on the thread that ran the handler. If it differs from this thread, the
  // worker command did not run inline.
  EXPECT_NE(ran_on.load(), std::this_thread::get_id());
}

// A throw of any kind, on either thread, is answered and the process goes on.
TEST_F(CommandModel, ThrowingHandlersAreRejectedAndTheProcessLives) {
  HeadlessApp app(demo_context(), dir.path, {demo()});
  auto std_throw = app.call("plugin:demo|throws_std");
  ASSERT_TRUE(std_throw);
  EXPECT_FALSE(std_throw->ok);
  EXPECT_EQ(std_throw->value, "broken handler");
  for (int i = 0; i < 8; ++i) {  // more than the workers: none of them died
    auto other = app.call("plugin:demo|throws_other");
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->ok);
    EXPECT_EQ(other->value, "the command failed with an exception of unknown type");
  }
  // After a main-thread throw and repeated worker throws, a worker command still answers ok.
  auto after = app.call("plugin:demo|where");
  ASSERT_TRUE(after && after->ok);
}

// The boundary as the program's dispatcher uses it: with the resolver still in
// the call, or given away before the throw.
TEST(RunGuarded, TurnsThrowsIntoRejections) {
  std::vector<std::pair<bool, Json>> answers;
  auto make_call = [&] {
    shell::Invoke call;
    call.resolver = shell::Resolver([&](bool ok, Json v) { answers.emplace_back(ok, std::move(v)); });
    return call;
  };
  auto a = make_call();
  // The resolver is used once, giving one ok answer.
  shell::run_guarded(a, [](shell::Invoke& call) { call.resolver.resolve(1); });
  auto b = make_call();
  // A std exception is rejected with its what() text, here "bad".
  shell::run_guarded(b, [](shell::Invoke&) { throw std::logic_error("bad"); });
  auto c = make_call();
  // A thrown value that is not a std exception gets a fixed message in place of its text.
  shell::run_guarded(c, [](shell::Invoke&) { throw "text"; });
  auto d = make_call();
  shell::Resolver kept;
  // The resolver is moved out before the throw, so run_guarded has nothing to answer through. That
  // is why only three answers are recorded.
  shell::run_guarded(d, [&](shell::Invoke& call) {
    kept = std::move(call.resolver);
    throw std::runtime_error("after giving the resolver away");
  });
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], std::make_pair(true, Json(1)));
  EXPECT_EQ(answers[1], std::make_pair(false, Json("bad")));
  EXPECT_EQ(answers[2], std::make_pair(false, Json("the command failed with an exception of unknown type")));
  kept.resolve(2);  // the new owner still answers, once
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[3], std::make_pair(true, Json(2)));
}

}  // namespace
