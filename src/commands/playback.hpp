#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace vardello {

// Plays the sound file at `path` once on the default output device (else another one), until it
// has run out or `playing` is false at one of the checks made every 100 ms. Ends silently on
// every failure and never writes `playing`. play_alarm runs it on a detached thread of its own;
// when the system refuses to start that thread, play_alarm still answers null and nothing plays.
void alarm_playback_thread(std::string path, std::shared_ptr<std::atomic<bool>> playing);

}  // namespace vardello
