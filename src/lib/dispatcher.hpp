#pragma once

#include "shell/invoke.hpp"

namespace vardello {

// Matches a call against the eight command names and starts that command as a
// task. Returns false, leaving the call untouched, for any other name.
bool dispatch(shell::Invoke& call);

}  // namespace vardello
