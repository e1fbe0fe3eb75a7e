#pragma once

namespace vardello {

// The whole start-up: configures the shell, builds the application context on
// a thread of its own and runs the event loop. Never returns.
[[noreturn]] void run();

}  // namespace vardello
