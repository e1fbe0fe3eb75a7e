#pragma once

#include <string_view>

namespace vardello {

// The page script of the main window: desktop look and the native alarm.
std::string_view alarm_bridge_script();
// The page script of the manual window.
std::string_view manual_script();

}  // namespace vardello
