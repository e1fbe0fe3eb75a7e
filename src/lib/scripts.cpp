/*
 * Exposes the two embedded page scripts, the main window's and the manual's, as string views.
 */
#include "lib/scripts.hpp"

#include "embedded_program.hpp"

namespace vardello {

std::string_view alarm_bridge_script() { return embedded::alarm_bridge_text(); }
std::string_view manual_script() { return embedded::manual_text(); }

}  // namespace vardello
