#include "scripts.hpp"

#include <span>

namespace vardello::embedded {
std::span<const unsigned char> alarm_bridge();
std::span<const unsigned char> manual();
}  // namespace vardello::embedded

namespace vardello {

namespace {
std::string_view text(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
}  // namespace

std::string_view alarm_bridge_script() { return text(embedded::alarm_bridge()); }
std::string_view manual_script() { return text(embedded::manual()); }

}  // namespace vardello
