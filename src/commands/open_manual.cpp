#include "commands/commands.hpp"
#include "lib/address.hpp"
#include "lib/scripts.hpp"
#include "config/origin.hpp"
#include "shell/window.hpp"

namespace vardello {

CommandResult open_manual(const shell::AppHandle& app) {
  // Windows live on the main thread; looking up and building happen there in
  // one step, and the shell refuses a second window with the same label.
  return app.on_main([&]() -> CommandResult {
    if (shell::window_exists(app, "manual")) {
      (void)shell::focus_window(app, "manual");
      return nullptr;
    }
    auto address = parse_address(std::string(remote_origin()) + "/index.php?p=handbuch");
    if (!address) return std::unexpected(address.error());
    shell::WindowConfig config;
    config.label = "manual";
    config.url = *std::move(address);
    config.title = "Vardello \u2014 Bedienungsanleitung";
    config.inner_size = {1100.0, 780.0};
    config.min_inner_size = shell::LogicalSize{700.0, 500.0};
    config.center = true;
    config.init_script = std::string(manual_script());
    if (auto built = shell::build_window(app, std::move(config)); !built) return std::unexpected(built.error());
    return nullptr;
  });
}

}  // namespace vardello
