/*
 * Builds the main window from the configured remote origin. The origin is parsed into an address,
 * and a parse failure ends the process at once. The parsed address becomes the URL of a centred,
 * decorated window that loads the alarm bridge script.
 */
#include "lib/setup.hpp"

#include <cstdio>
#include <cstdlib>

#include "config/origin.hpp"
#include "lib/address.hpp"
#include "lib/scripts.hpp"

namespace vardello {

shell::WindowConfig main_window_config(std::string address) {
  shell::WindowConfig config;
  config.label = "main";
  config.url = std::move(address);
  config.title = "Vardello";
  config.inner_size = {1280.0, 800.0};
  config.min_inner_size = shell::LogicalSize{900.0, 600.0};
  config.decorations = true;
  config.center = true;
  config.init_script = std::string(alarm_bridge_script());
  return config;
}

std::expected<void, std::string> setup(const shell::AppHandle& app) {
  auto address = parse_address(remote_origin());
  if (!address) {
    std::fprintf(stderr, "invalid remote origin \"%.*s\": %s\n", static_cast<int>(remote_origin().size()),
                 remote_origin().data(), address.error().c_str());
    std::fflush(stderr);
    // _Exit skips destructors and atexit handlers, which is why stderr is flushed just before it.
    std::_Exit(101);
  }
  return shell::build_window(app, main_window_config(*std::move(address)));
}

}  // namespace vardello
