// Cost of one permission check, allowed and refused, for local and remote pages.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "config/permissions.hpp"

namespace {

// Built on first call and shared by every case, so no timing includes building; a set that fails
// to build ends the process with its error.
const shell::acl::PermissionSet& permission_set() {
  static const auto built = vardello::build_permission_set("https://dispatch.orvinet.example");
  if (!built) {
    std::cerr << built.error() << "\n";
    std::exit(1);
  }
  return *built;
}

// Window and webview get the same label. An answer whose presence differs from allowed fails the
// case instead of timing a wrong path.
void check(benchmark::State& state, const char* command, const char* window, shell::Page page, bool allowed) {
  const auto& set = permission_set();
  for (auto _ : state) {
    auto grants = set.check(command, window, window, page);
    if (grants.has_value() != allowed) state.SkipWithError("unexpected answer");
    benchmark::DoNotOptimize(grants);
  }
}

const shell::Page remote{shell::Page::Kind::remote, "https://dispatch.orvinet.example/index.php?p=home"};
const shell::Page local{shell::Page::Kind::local, ""};

// The counts in the names are the grants listed under the key: two per permission that reaches the
// command, and two for an own command such as play_alarm.
BENCHMARK_CAPTURE(check, remote_allowed_6_grants, "plugin:window|is_fullscreen", "main", remote, true);
BENCHMARK_CAPTURE(check, remote_allowed_2_grants, "play_alarm", "main", remote, true);
BENCHMARK_CAPTURE(check, local_allowed, "play_alarm", "main", local, true);
BENCHMARK_CAPTURE(check, remote_refused_window, "open_manual", "manual", remote, false);
BENCHMARK_CAPTURE(check, remote_refused_unknown, "plugin:window|set_title", "main", remote, false);
BENCHMARK_CAPTURE(check, local_refused_unknown, "plugin:window|set_title", "main", local, false);
BENCHMARK_CAPTURE(check, remote_refused_host, "play_alarm", "main",
                  (shell::Page{shell::Page::Kind::remote, "https://dispatch.orvinet.example.evil.test/"}), false);

}  // namespace

BENCHMARK_MAIN();
