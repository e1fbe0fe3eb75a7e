#include "shell/scripts.hpp"

#include <span>

namespace shell::embedded {
std::span<const unsigned char> page_api();
std::span<const unsigned char> autostart();
std::span<const unsigned char> dialog();
std::span<const unsigned char> store();
}  // namespace shell::embedded

namespace shell {

namespace {
std::string_view text(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
}  // namespace

std::string_view page_api_script() { return text(embedded::page_api()); }
std::string_view autostart_script() { return text(embedded::autostart()); }
std::string_view dialog_script() { return text(embedded::dialog()); }
std::string_view store_script() { return text(embedded::store()); }

}  // namespace shell
