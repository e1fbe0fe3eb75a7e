#pragma once

// The menu group's view: GTK menu bars, pop-ups and items that show the
// model's nodes, kept in step with them, and what choosing an item does.

#include <memory>
#include <optional>
#include <utility>

#include "../backend.hpp"
#include "menu_model.hpp"

namespace shell::gtk::menu {

// Shows a changed list of items wherever the node is shown.
void rebuild(const Node& node, const AppHandle& app);
// Shows a changed text, state or icon wherever the node is shown.
void refresh(Node& node);
// Moves an item's accelerator.
void set_accelerator(Node& node, Accelerator accelerator);
// Shows `menu` as the menu bar of a window, in place of the one it had.
void set_window_menu(WindowEntry& entry, const std::shared_ptr<Node>& menu, const AppHandle& app);
// Pops up `menu` on a window, at `at` (physical pixels of its inner area) or at the pointer.
void popup(const std::shared_ptr<Node>& menu, WindowEntry& entry, const std::optional<std::pair<double, double>>& at,
           const AppHandle& app);

}  // namespace shell::gtk::menu
