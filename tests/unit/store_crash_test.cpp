// A process killed at any point of a save leaves "settings.json" whole: the
// old content or the new, never a part of either.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <thread>

#include "store_support.hpp"

namespace {

using shell::Json;
using store_test::TempDir;

constexpr std::size_t blob_bytes = 256 * 1024;

// A large value that says which save wrote it: its number, then filler.
std::string blob(std::uint64_t n) {
  auto text = std::to_string(n) + ":";
  text.resize(blob_bytes, static_cast<char>('a' + n % 26));
  return text;
}

// Runs in the child until it is killed: each save replaces every byte of the file.
[[noreturn]] void save_forever(const std::filesystem::path& root) {
  shell::testing::HeadlessApp headless(shell::testing::minimal_context(), root, {shell::store::plugin()}, {}, 1);
  auto store = shell::store::open(headless.app(), "settings.json");
  if (!store) _exit(2);
  // Counting on from what the last child left, so that progress shows.
  auto last = store->get("alarm_interval_ms");
  for (std::uint64_t n = last ? last->get<std::uint64_t>() + 1 : 1;; ++n) {
    store->set("blob", blob(n));
    store->set("alarm_interval_ms", n);
    (void)store->save();
  }
}

// The number of the save that wrote a whole file; fails the test for anything else.
std::uint64_t check_whole(const std::filesystem::path& file, int round) {
  auto text = store_test::read_text(file);
  EXPECT_TRUE(text) << "round " << round << ": the file is gone";
  if (!text) return 0;
  Json entries = Json::parse(*text, nullptr, false);
  EXPECT_TRUE(entries.is_object()) << "round " << round << ": " << text->size() << " bytes that do not parse";
  if (!entries.is_object() || !entries["blob"].is_string() || !entries["alarm_interval_ms"].is_number_unsigned()) {
    ADD_FAILURE() << "round " << round << ": entries missing";
    return 0;
  }
  // A stalled child may have its delayed save run between its two changes, so
  // the counter may trail the blob by one.
  const auto& value = entries["blob"].get_ref<const std::string&>();
  auto n = std::stoull(value.substr(0, value.find(':')));
  EXPECT_EQ(value, blob(n)) << "round " << round;
  EXPECT_LE(n - entries["alarm_interval_ms"].get<std::uint64_t>(), 1u) << "round " << round;
  return n;
}

TEST(StoreCrash, SettingsFileIsWholeWhereverASaveIsKilled) {
  TempDir dir;
  store_test::write_text(dir.settings(), Json{{"alarm_interval_ms", 0}, {"blob", blob(0)}}.dump(2));
  const auto seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 40'000);
  std::set<std::uint64_t> seen;
  // No thread of this process may run while it forks: the application lives in the children only.
  // On a slow machine fewer kills fall after a finished save, so it goes on for longer.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int round = 0; round < 120 || (seen.size() <= 20 && std::chrono::steady_clock::now() < give_up); ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) save_forever(dir.path);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;
    seen.insert(check_whole(dir.settings(), round));
    if (HasFailure()) break;
  }
  EXPECT_GT(seen.size(), 10u) << "too few saves were reached to say anything (seed " << seed << ")";

  // What is left loads by the store's own rules.
  shell::testing::HeadlessApp headless(shell::testing::minimal_context(), dir.path, {shell::store::plugin()});
  auto store = shell::store::open(headless.app(), "settings.json");
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->get("blob").has_value());
}

}  // namespace
