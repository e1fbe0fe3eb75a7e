#pragma once

#include <atomic>
#include <memory>

namespace vardello {

// Shared with every playback thread; true while a playback may keep playing.
struct AlarmState {
  std::shared_ptr<std::atomic<bool>> playing = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace vardello
