#pragma once

// The page scripts of the shell and its plug-ins, for the plug-in script list.

#include <string_view>

namespace shell {

// Defines window.__SHELL__ with app, core, dpi, event, image, menu, mocks, path,
// tray, webview, webviewWindow and window.
std::string_view page_api_script();
// Each adds its member to window.__SHELL__ if that object exists.
std::string_view autostart_script();
std::string_view dialog_script();
std::string_view store_script();

}  // namespace shell
