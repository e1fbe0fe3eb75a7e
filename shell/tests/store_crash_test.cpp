// A process killed at any point of a save leaves "settings.json" whole: the
// old content or the new, never a part of either.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "store_support.hpp"

namespace {

using shell::Json;
using store_test::TempDir;

constexpr std::size_t blob_bytes = 128 * 1024;
constexpr const char* test_name = "StoreCrash.SettingsFileIsWholeWhereverASaveIsKilled";
// The child is this test program again, told by these where to save and where
// to report: one byte once the store is open, one after each save.
constexpr const char* root_variable = "STORE_CRASH_CHILD_ROOT";
constexpr int report_fd = 3;

// A large value that says which save wrote it: its number, then filler.
std::string blob(std::uint64_t n) {
  auto text = std::to_string(n) + ":";
  text.resize(blob_bytes, static_cast<char>('a' + n % 26));
  return text;
}

// Runs in the child until it is killed: each save replaces every byte of the file.
[[noreturn]] void save_forever(const std::filesystem::path& root) {
  shell::testing::HeadlessApp headless(shell::testing::minimal_context("org.example.shell-test", "Demo"), root, {shell::store::plugin()}, {}, 1);
  auto store = shell::store::open(headless.app(), "settings.json");
  if (!store || write(report_fd, "o", 1) != 1) _exit(2);
  // Counting on from what the last child left, so that progress shows.
  auto last = store->get("alarm_interval_ms");
  for (std::uint64_t n = last ? last->get<std::uint64_t>() + 1 : 1;; ++n) {
    store->set("blob", blob(n));
    store->set("alarm_interval_ms", n);
    (void)store->save();
    if (write(report_fd, "s", 1) != 1) _exit(3);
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

struct Child {
  pid_t pid = -1;
  int reports = -1;  // the read end of what the child reports
};

Child start_child(const std::filesystem::path& root) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], report_fd);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string filter = std::string("--gtest_filter=") + test_name;
  std::string root_setting = std::string(root_variable) + "=" + root.string();
  char* argv[] = {const_cast<char*>("/proc/self/exe"), filter.data(), nullptr};
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(root_setting.data());
  env.push_back(nullptr);
  Child child;
  if (posix_spawn(&child.pid, "/proc/self/exe", &actions, nullptr, argv, env.data()) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  child.reports = pipe_fds[0];
  return child;
}

// Waits for the child's next report; false if none came in time.
bool next_report(const Child& child) {
  pollfd report{child.reports, POLLIN, 0};
  char byte;
  return poll(&report, 1, 60'000) == 1 && read(child.reports, &byte, 1) == 1;
}

TEST(StoreCrash, SettingsFileIsWholeWhereverASaveIsKilled) {
  if (const char* root = std::getenv(root_variable)) save_forever(root);

  TempDir dir;
  store_test::write_text(dir.settings(), Json{{"alarm_interval_ms", 0}, {"blob", blob(0)}}.dump(2));
  const auto seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> saves_before(1, 3);
  std::uniform_real_distribution<double> share_of_a_save(0.0, 1.2);
  using Clock = std::chrono::steady_clock;
  Clock::duration save_time = std::chrono::milliseconds(10);  // learnt from the children
  std::set<std::uint64_t> seen;
  // Each child saves once or a few times whole, then is killed at a random
  // point of a later save. A slow build (a sanitizer's) gets fewer rounds.
  const auto give_up = Clock::now() + std::chrono::seconds(60);
  for (int round = 0; round < 100 && (round < 15 || Clock::now() < give_up); ++round) {
    auto child = start_child(dir.path);
    ASSERT_GT(child.pid, 0);
    bool reported = next_report(child);
    for (int n = saves_before(random), i = 0; reported && i < n; ++i) {
      auto start = Clock::now();
      reported = next_report(child);
      save_time = (save_time * 3 + (Clock::now() - start)) / 4;
    }
    if (reported)
      std::this_thread::sleep_for(std::chrono::duration_cast<Clock::duration>(save_time * share_of_a_save(random)));
    kill(child.pid, SIGKILL);
    close(child.reports);
    int status = 0;
    waitpid(child.pid, &status, 0);
    ASSERT_TRUE(reported) << "the child did not report its saves";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;
    seen.insert(check_whole(dir.settings(), round));
    if (HasFailure()) break;
  }
  EXPECT_GT(seen.size(), 10u) << "seed " << seed;

  // What is left loads by the store's own rules.
  shell::testing::HeadlessApp headless(shell::testing::minimal_context("org.example.shell-test", "Demo"), dir.path, {shell::store::plugin()});
  auto store = shell::store::open(headless.app(), "settings.json");
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->get("blob").has_value());
}

}  // namespace
