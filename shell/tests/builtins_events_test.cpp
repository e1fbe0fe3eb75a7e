/*
 * Tests the event helpers. It covers parsing an event target from JSON, deciding whether a
 * listener's target hears an emitted target, and the listener table that picks which pages receive
 * an event. It also covers the script that hands an event to a page's callback. parse wraps
 * parse_target so that a failure is reported with its error text and yields a default Target,
 * which the equality checks then catch.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/events.hpp"

namespace {

using namespace shell::events;
using shell::Json;
using Kind = Target::Kind;

Target parse(const Json& json, const char* own = "main") {
  auto target = parse_target(json, own);
  EXPECT_TRUE(target.has_value()) << json.dump() << ": " << (target ? "" : target.error());
  return target.value_or(Target{});
}

TEST(BuiltinsEvents, ParsesTargets) {
  // null and kind Any both give Any with an empty label; a bare string reads as AnyLabel with that
  // label.
  EXPECT_EQ(parse(nullptr), (Target{Kind::any, ""}));
  EXPECT_EQ(parse({{"kind", "Any"}}), (Target{Kind::any, ""}));
  EXPECT_EQ(parse({{"kind", "App"}}), (Target{Kind::app, ""}));
  EXPECT_EQ(parse("manual"), (Target{Kind::any_label, "manual"}));
  EXPECT_EQ(parse({{"kind", "AnyLabel"}, {"label", "manual"}}), (Target{Kind::any_label, "manual"}));
  EXPECT_EQ(parse({{"kind", "Window"}, {"label", "manual"}}), (Target{Kind::window, "manual"}));
  EXPECT_EQ(parse({{"kind", "Webview"}, {"label", "x"}}), (Target{Kind::webview, "x"}));
  // No label: the caller's own.
  EXPECT_EQ(parse({{"kind", "WebviewWindow"}, {"label", nullptr}}, "manual"), (Target{Kind::webview_window, "manual"}));
  EXPECT_EQ(parse({{"kind", "Window"}}, "main"), (Target{Kind::window, "main"}));

  // Refused: a number, an object without kind, an unknown kind, a label that is not a string, and
  // an array.
  for (const Json& bad : {Json(5), Json({{"label", "x"}}), Json({{"kind", "Planet"}}),
                          Json({{"kind", "Window"}, {"label", 3}}), Json::array()})
    EXPECT_FALSE(parse_target(bad, "main").has_value()) << bad.dump();
}

// Each row is a listener's target and the target an event is emitted to. Window and Webview of the
// same label do not hear each other, AnyLabel matches any kind with its label, Any matches
// labelled targets on either side, and App hears only App.
TEST(BuiltinsEvents, WhoHearsWhat) {
  const Target any{}, app{Kind::app, ""}, main_window{Kind::window, "main"}, main_label{Kind::any_label, "main"},
      main_view{Kind::webview, "main"}, manual_window{Kind::window, "manual"};
  struct Row {
    Target listening, to;
    bool hears;
  };
  const Row rows[] = {
      {any, manual_window, true},        {main_window, any, true},        {main_window, main_window, true},
      {main_window, manual_window, false}, {main_window, main_view, false}, {main_window, main_label, true},
      {main_label, main_view, true},     {main_label, manual_window, false}, {app, app, true},
      {app, main_label, false},          {main_label, app, false},        {main_window, app, false},
  };
  for (const auto& r : rows)
    EXPECT_EQ(hears(r.listening, r.to), r.hears) << int(r.listening.kind) << r.listening.label << " / "
                                                 << int(r.to.kind) << r.to.label;
}

TEST(BuiltinsEvents, DeliversToTheRightPagesOnly) {
  Listeners listeners;
  // add returns a separate id per listener; the page label and handler number come back in each
  // delivery.
  auto a = listeners.add("ping", "main", 11, Target{});
  auto b = listeners.add("ping", "manual", 22, Target{Kind::webview_window, "manual"});
  auto c = listeners.add("other", "main", 33, Target{});
  EXPECT_NE(a, b);

  auto pages = [&](std::string_view event, std::optional<Target> to) {
    std::vector<std::string> out;
    for (const auto& d : listeners.deliveries(event, to)) out.push_back(d.webview + ":" + std::to_string(d.handler));
    return out;
  };
  using V = std::vector<std::string>;
  // With no target, and with AnyLabel manual, both ping listeners receive the event, since the
  // main one listens for Any.
  EXPECT_EQ(pages("ping", std::nullopt), (V{"main:11", "manual:22"}));
  EXPECT_EQ(pages("ping", Target{Kind::any_label, "manual"}), (V{"main:11", "manual:22"}));
  EXPECT_EQ(pages("ping", Target{Kind::window, "main"}), (V{"main:11"}));  // the manual page listens for itself
  EXPECT_EQ(pages("other", std::nullopt), (V{"main:33"}));
  EXPECT_EQ(pages("none", std::nullopt), V{});

  // Only the page that listens can stop its listener.
  EXPECT_FALSE(listeners.remove("ping", b, "main"));
  // The right page with the wrong event name fails as well.
  EXPECT_FALSE(listeners.remove("other", b, "manual"));
  EXPECT_TRUE(listeners.remove("ping", b, "manual"));
  EXPECT_EQ(pages("ping", std::nullopt), (V{"main:11"}));

  // forget drops every listener of page main, c included; b was already removed, so none are left.
  listeners.forget("main");
  EXPECT_EQ(listeners.size(), 0u);
  (void)c;
}

TEST(BuiltinsEvents, CallbackScriptCarriesTheEventAsJson) {
  // The delivery's handler 42 becomes the callback's first argument and its 7 the id field. The
  // payload keys come out sorted, and the quotes inside a string are escaped, as the JSON dump
  // writes them.
  auto script = callback_script({"main", 42, 7}, "store://change", {{"path", "settings.json"}, {"k", "</script>\"'"}});
  EXPECT_EQ(script,
            R"(window.__SHELL_INTERNALS__.runCallback(42, {"event":"store://change","id":7,"payload":{"k":"</script>\"'","path":"settings.json"}}))");
  // Bytes that are not UTF-8 are replaced, not thrown.
  auto odd = callback_script({"main", 1, 2}, "e", std::string("\xff"));
  EXPECT_NE(odd.find("\xEF\xBF\xBD"), std::string::npos);
}

}  // namespace
