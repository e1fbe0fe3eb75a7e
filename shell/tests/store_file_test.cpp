// The file form that a save writes and the rules by which a file is loaded,
// through the store's own C++ interface.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

#include "store_support.hpp"

namespace {

using shell::Json;
using store_test::read_text;
using store_test::TempDir;
using store_test::write_text;

// Sets `entries` in a fresh store and gives the bytes that its save wrote.
std::string saved_form(const TempDir& dir, const shell::AppHandle& app, const std::string& path, const Json& entries) {
  // Every open of one name reaches the same shared store, so whatever earlier callers set under
  // this path is saved as well; callers pass a path no other call has used. A missing file reads
  // as "<missing>", which never equals a saved form, so the comparison fails visibly.
  auto store = shell::store::open(app, path);
  EXPECT_TRUE(store) << store.error();
  for (const auto& [key, value] : entries.items()) store->set(key, value);
  auto saved = store->save();
  EXPECT_TRUE(saved) << saved.error();
  return read_text(dir.folder() / path).value_or("<missing>");
}

TEST(StoreFile, SaveWritesTheFileFormByteForByte) {
  struct Case {
    const char* name;
    Json entries;
    std::string expected;
  };
  const Case cases[] = {
      {"empty store", Json::object(), "{}"},
      {"integer", {{"alarm_interval_ms", 5000}}, "{\n  \"alarm_interval_ms\": 5000\n}"},
      {"zero", {{"alarm_interval_ms", 0}}, "{\n  \"alarm_interval_ms\": 0\n}"},
      {"largest unsigned",
       {{"alarm_interval_ms", std::numeric_limits<std::uint64_t>::max()}},
       "{\n  \"alarm_interval_ms\": 18446744073709551615\n}"},
      {"quote and backslash", {{"k", "say \"hi\" \\ bye"}}, "{\n  \"k\": \"say \\\"hi\\\" \\\\ bye\"\n}"},
      {"control characters",
       {{"k", std::string("\b\t\n\f\r\x01\x1f\x00", 8)}},
       "{\n  \"k\": \"\\b\\t\\n\\f\\r\\u0001\\u001f\\u0000\"\n}"},
      {"non-ASCII, slash and DEL as they are",
       {{"k", "J\u00f6rg \u2013 \u20ac\U0001F600 a/b \x7f"}},
       "{\n  \"k\": \"J\u00f6rg \u2013 \u20ac\U0001F600 a/b \x7f\"\n}"},
      {"Windows path",
       {{"alarm_sound_path", R"(C:\Users\J)"
                             "\u00f6"
                             R"(rg\Music\alarm.mp3)"}},
       "{\n  \"alarm_sound_path\": \"C:\\\\Users\\\\J\u00f6rg\\\\Music\\\\alarm.mp3\"\n}"},
      {"escaped key", {{"a\"b\\c", true}}, "{\n  \"a\\\"b\\\\c\": true\n}"},
      {"nested value",
       {{"k", {{"a", Json::array({1, "x"})}, {"e", Json::object()}}}},
       "{\n  \"k\": {\n    \"a\": [\n      1,\n      \"x\"\n    ],\n    \"e\": {}\n  }\n}"},
  };
  TempDir dir;
  shell::testing::HeadlessApp headless(shell::testing::minimal_context("org.example.shell-test", "Demo"), dir.path, {shell::store::plugin()});
  int n = 0;
  // Each case gets its own file name, since a shared store would carry one case's entries into the
  // next case's file.
  for (const auto& c : cases)
    EXPECT_EQ(saved_form(dir, headless.app(), "case-" + std::to_string(n++) + ".json", c.entries), c.expected)
        << c.name;
}

TEST(StoreFile, EntriesStandInEitherOrder) {
  TempDir dir;
  shell::testing::HeadlessApp headless(shell::testing::minimal_context("org.example.shell-test", "Demo"), dir.path, {shell::store::plugin()});
  auto text = saved_form(dir, headless.app(), "settings.json",
                         {{"alarm_sound_path", "/home/u/a.mp3"}, {"alarm_interval_ms", 2500}});
  const std::string sound = "  \"alarm_sound_path\": \"/home/u/a.mp3\"", interval = "  \"alarm_interval_ms\": 2500";
  // The save fixes no order of keys, so both orders of the two entries are accepted.
  EXPECT_TRUE(text == "{\n" + sound + ",\n" + interval + "\n}" || text == "{\n" + interval + ",\n" + sound + "\n}")
      << text;
}

TEST(StoreFile, LoadsOnlyASingleObjectWithBlanksAround) {
  // The explicit length of 9 keeps the NUL and the 'x' after the seven characters of the object.
  // Built from the literal alone, the string would end at the NUL and the case would be a
  // well-formed file.
  const std::string nul_after("{\"a\":1}\0x", 9);
  struct Case {
    std::string text;
    std::optional<Json> a;  // what key "a" reads as; nothing: the file loads as empty
  };
  // Whitespace around the object may be only space, tab, CR or LF; form feed, vertical tab and a
  // byte-order mark make the file malformed. A repeated key keeps its last value.
  // 18446744073709551616 is one past the largest unsigned value and is kept as a float, while
  // 1e400 overflows a double and is refused.
  const Case cases[] = {
      {"{\"a\":1}", Json(1)},
      {" \t\r\n{\"a\":1} \t\r\n", Json(1)},
      {"{\"a\":1,\"a\":2}", Json(2)},
      {"{\"a\":\"x\",\"b\":0,\"a\":[true]}", Json::array({true})},
      {"{\"a\":18446744073709551615}", Json(std::numeric_limits<std::uint64_t>::max())},
      {"{\"a\":18446744073709551616}", Json(18446744073709551616.0)},
      {"{\"a\":2500.0}", Json(2500.0)},
      {"{\"a\":-1}", Json(-1)},
      {"{\"a\":\"5000\"}", Json("5000")},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"[{\"a\":1}]", std::nullopt},
      {"\"a\"", std::nullopt},
      {"5", std::nullopt},
      {"null", std::nullopt},
      {"{\"a\":1} x", std::nullopt},
      {"{\"a\":1}{}", std::nullopt},
      {nul_after, std::nullopt},
      {"\xEF\xBB\xBF{\"a\":1}", std::nullopt},
      {"\f{\"a\":1}", std::nullopt},
      {"\v{\"a\":1}", std::nullopt},
      {"x{\"a\":1}", std::nullopt},
      {"{\"a\":1,}", std::nullopt},
      {"{'a':1}", std::nullopt},
      {"// note\n{\"a\":1}", std::nullopt},
      {"{\"a\":\"\xff\"}", std::nullopt},
      {"{\"a\":1e400}", std::nullopt},
      {"{\"a\":1", std::nullopt},
  };
  TempDir dir;
  shell::testing::HeadlessApp headless(shell::testing::minimal_context("org.example.shell-test", "Demo"), dir.path, {shell::store::plugin()});
  int n = 0;
  for (const auto& c : cases) {
    auto file = dir.folder() / ("case-" + std::to_string(n) + ".json");
    write_text(file, c.text);
    auto store = shell::store::open(headless.app(), file.filename().string());
    // A malformed file still opens; it loads as an empty store, so only the absence of "a" tells
    // the cases apart.
    ASSERT_TRUE(store) << store.error();
    auto a = store->get("a");
    EXPECT_EQ(a.has_value(), c.a.has_value()) << n << ": " << c.text;
    if (a && c.a) {
      EXPECT_EQ(*a, *c.a) << n << ": " << c.text;
      // The JSON library compares 2500 and 2500.0 as equal, so the float flag is checked
      // separately to show that a number keeps the form it was written in.
      EXPECT_EQ(a->is_number_float(), c.a->is_number_float()) << n << ": " << c.text;
    }
    // Loading never rewrites a file, not even a malformed one.
    EXPECT_EQ(read_text(file), c.text) << "loading leaves the file as it is: " << n;
    ++n;
  }
}

// Up to the depth the store keeps a file loads whole; deeper it counts as
// malformed, and nothing of it is copied, written or compared.
TEST(StoreFile, AFileNestedBeyondTheLimitLoadsAsEmpty) {
  struct Case {
    std::size_t levels;  // the object counts as one
    bool loads;
  };
  // The cases surround shell::max_json_depth, which the static_assert pins at 512. 512 levels load
  // and 513 do not.
  const Case cases[] = {{100, true}, {511, true}, {512, true}, {513, false}, {100'000, false}, {1'000'000, false}};
  static_assert(shell::max_json_depth == 512);
  TempDir dir;
  shell::testing::HeadlessApp headless(shell::testing::minimal_context("org.example.shell-test", "Demo"), dir.path, {shell::store::plugin()});
  for (const auto& c : cases) {
    const auto name = "levels-" + std::to_string(c.levels) + ".json";
    // The outer object is one level and "a" holds levels - 1 nested arrays. For example, 513 gives
    // one object plus 512 arrays, which is past the limit. "b" comes after the deep value, so its
    // absence shows that the whole file is dropped, not only the deep key.
    const auto text = "{\"a\":" + shell::testing::nested_arrays(c.levels - 1) + ",\"b\":1}";
    write_text(dir.folder() / name, text);
    auto store = shell::store::open(headless.app(), name);
    ASSERT_TRUE(store) << store.error();
    auto a = store->get("a");
    EXPECT_EQ(a.has_value(), c.loads) << c.levels;
    EXPECT_EQ(store->get("b").has_value(), c.loads) << c.levels;
    if (a) {
      EXPECT_EQ(shell::json_depth(*a), c.levels - 1);
    }
    // The texts reach millions of characters. Comparing with == inside EXPECT_TRUE reports a
    // failure without printing them.
    EXPECT_TRUE(read_text(dir.folder() / name) == text) << "loading leaves the file as it is: " << c.levels;
    if (c.loads) continue;
    // A dropped file is never merged back: the next save writes only what was set after the load.
    store->set("c", 2);
    ASSERT_TRUE(store->save());
    EXPECT_EQ(read_text(dir.folder() / name), "{\n  \"c\": 2\n}") << "the next save writes what was set since";
  }
}

TEST(StoreFile, ASaveKeepsTheModeOfTheFileItReplaces) {
  TempDir dir;
  shell::testing::HeadlessApp headless(shell::testing::minimal_context("org.example.shell-test", "Demo"), dir.path, {shell::store::plugin()});
  auto mode = [](const std::filesystem::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    // Masks the result to the permission, setuid, setgid and sticky bits, leaving out the
    // file-type bits of st_mode.
    return info.st_mode & 07777;
  };
  // umask can only be read by setting it, so it is set to 0 and restored at once. A new file is
  // expected to get 0666 without the masked bits; for example, a umask of 022 gives 0644.
  const ::mode_t user_default = 0666 & ~[] {
    auto mask = ::umask(0);
    ::umask(mask);
    return mask;
  }();
  struct Case {
    const char* name;
    std::optional<::mode_t> before;  // nothing: no file yet
    ::mode_t after;
  };
  const Case cases[] = {
      {"private.json", 0600, 0600},
      {"shared.json", 0644, 0644},
      {"group.json", 0640, 0640},
      {"new.json", std::nullopt, user_default},
  };
  for (const auto& c : cases) {
    const auto file = dir.folder() / c.name;
    if (c.before) {
      write_text(file, "{}");
      std::filesystem::permissions(file, std::filesystem::perms(*c.before));
    }
    auto store = shell::store::open(headless.app(), c.name);
    ASSERT_TRUE(store);
    // Two saves: the first replaces the file written here, or creates new.json, and the second
    // replaces the first save's own file, so the mode must carry through both.
    for (int save = 0; save < 2; ++save) {
      store->set("n", save);
      ASSERT_TRUE(store->save()) << c.name;
      EXPECT_EQ(mode(file), c.after) << c.name << ", save " << save;
    }
  }
}

// A save killed before its rename leaves its temporary file; the next save of
// that store removes it, but not a save's in progress nor any other file.
TEST(StoreFile, TheNextSaveRemovesStaleTemporaryFiles) {
  TempDir dir;
  const auto folder = dir.folder();
  // A stale name is a dot, the store's file name, exactly 16 lowercase hex digits, and ".tmp".
  const std::string stale[] = {".settings.json.0123456789abcdef.tmp", ".settings.json.ffffffff00000000.tmp"};
  // Each kept name breaks one part of that pattern: uppercase hex, 15 digits, an extra suffix,
  // another store's name, no leading dot, or no pattern at all.
  const std::string kept[] = {".settings.json.0123456789ABCDEF.tmp", ".settings.json.0123456789abcde.tmp",
                              ".settings.json.0123456789abcdef.tmp.x", ".other.json.0123456789abcdef.tmp",
                              "settings.json.0123456789abcdef.tmp", "notes.txt"};
  // Matches the stale pattern but is locked below, so it counts as a save still in progress.
  const auto in_progress = folder / ".settings.json.00000000deadbeef.tmp";
  for (const auto& name : stale) write_text(folder / name, "{\"half\":");
  for (const auto& name : kept) write_text(folder / name, "x");
  write_text(in_progress, "{\"half\":");
  // Another save, in this process or another, holds the lock on its own file.
  int writer = ::open(in_progress.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);

  shell::testing::HeadlessApp headless(shell::testing::minimal_context("org.example.shell-test", "Demo"), dir.path, {shell::store::plugin()});
  auto store = shell::store::open(headless.app(), "settings.json");
  ASSERT_TRUE(store);
  store->set("a", 1);
  ASSERT_TRUE(store->save());
  ::close(writer);

  for (const auto& name : stale) EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
  for (const auto& name : kept) EXPECT_EQ(read_text(folder / name), "x") << name;
  EXPECT_TRUE(std::filesystem::exists(in_progress)) << "a locked temporary file belongs to a save in progress";
  EXPECT_EQ(read_text(dir.settings()), "{\n  \"a\": 1\n}");
  ASSERT_TRUE(store->save());
  EXPECT_FALSE(std::filesystem::exists(in_progress)) << "once its save has ended it is stale";
  // Only settings.json and the kept files remain, so neither save left a temporary file of its
  // own.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1 + std::ssize(kept));
}

TEST(StoreFile, IsLoadedOncePerProcess) {
  TempDir dir;
  write_text(dir.settings(), R"({"a":1})");
  shell::testing::HeadlessApp headless(shell::testing::minimal_context("org.example.shell-test", "Demo"), dir.path, {shell::store::plugin()});
  auto first = shell::store::open(headless.app(), "settings.json");
  ASSERT_TRUE(first);
  write_text(dir.settings(), R"({"a":2})");
  // "./settings.json" names the same store and returns the copy already in memory; the rewritten
  // file is not read again.
  auto again = shell::store::open(headless.app(), "./settings.json");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get("a"), Json(1));
  again->set("b", true);
  EXPECT_EQ(first->get("b"), Json(true)) << "every open shares one store";
}

TEST(StoreFile, AFolderInPlaceOfTheFileLoadsEmptyAndFailsToSave) {
  TempDir dir;
  // A non-empty folder stands where the store's file would be.
  std::filesystem::create_directories(dir.settings() / "inside");
  shell::testing::HeadlessApp headless(shell::testing::minimal_context("org.example.shell-test", "Demo"), dir.path, {shell::store::plugin()});
  auto store = shell::store::open(headless.app(), "settings.json");
  ASSERT_TRUE(store) << store.error();
  EXPECT_FALSE(store->get("a"));
  store->set("a", 1);
  auto saved = store->save();
  ASSERT_FALSE(saved);
  // The error is the operating system's message followed by its error number, in the form "... (os
  // error N)".
  EXPECT_EQ(saved.error(), "Is a directory (os error 21)");
  // A failed save leaves the value in memory, so a later save can still write it.
  EXPECT_EQ(store->get("a"), Json(1));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.folder()), {}), 1) << "no temporary file left";
}

// A write that runs out of room (a file-size limit stands in for a full disk)
// leaves the old file whole.
TEST(StoreFile, ASaveThatCannotWriteLeavesTheOldFileWhole) {
  TempDir dir;
  write_text(dir.settings(), "{\n  \"alarm_interval_ms\": 5000\n}");
  shell::testing::HeadlessApp headless(shell::testing::minimal_context("org.example.shell-test", "Demo"), dir.path, {shell::store::plugin()});
  auto store = shell::store::open(headless.app(), "settings.json");
  ASSERT_TRUE(store);
  store->set("big", std::string(64 * 1024, 'x'));

  // When a write passes RLIMIT_FSIZE, the kernel sends SIGXFSZ, which ends the process by default.
  // With the signal ignored, the write fails with EFBIG instead.
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &before);
  rlimit limit{}, saved_limit{};
  getrlimit(RLIMIT_FSIZE, &saved_limit);
  limit = saved_limit;
  // A soft limit of 4096 bytes is far below the 64 KiB value, so the save cannot finish its write.
  limit.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &limit);
  auto saved = store->save();
  // The limit and the handler are restored before any ASSERT can return from the test, so a
  // failure does not leave them in force.
  setrlimit(RLIMIT_FSIZE, &saved_limit);
  sigaction(SIGXFSZ, &before, nullptr);

  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "File too large (os error 27)");
  EXPECT_EQ(read_text(dir.settings()), "{\n  \"alarm_interval_ms\": 5000\n}");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.folder()), {}), 1) << "no temporary file left";
  ASSERT_TRUE(store->save()) << "the next save, with room, writes everything";
  EXPECT_EQ(store_test::parse_file(dir.settings())["big"].get<std::string>().size(), 64u * 1024);
}

}  // namespace
