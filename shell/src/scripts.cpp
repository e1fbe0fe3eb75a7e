/*
 * Hands out the embedded script texts as string views under public names.
 */
#include "shell/scripts.hpp"

#include "embedded_scripts.hpp"

namespace shell {

std::string_view page_api_script() { return embedded::page_api_text(); }
std::string_view autostart_script() { return embedded::autostart_text(); }
std::string_view dialog_script() { return embedded::dialog_text(); }
std::string_view store_script() { return embedded::store_text(); }

}  // namespace shell
