#pragma once

#include "shell/plugin.hpp"

namespace shell::store {

// The settings-store plug-in "store".
Plugin plugin();

}  // namespace shell::store
