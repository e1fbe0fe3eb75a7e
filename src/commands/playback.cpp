#include "commands/playback.hpp"

#include <chrono>
#include <thread>
#include <utility>

#include "shell/audio.hpp"
#include "shell/audio_output.hpp"

namespace vardello {

void alarm_playback_thread(std::string path, std::shared_ptr<std::atomic<bool>> playing) {
  // Opens the file behind an 8 KiB buffer.
  auto file = shell::BufferedFile::open(path);
  if (!file) return;
  auto decoder = shell::AudioDecoder::open(std::move(*file));
  if (!decoder) return;
  auto output = shell::AudioOutput::open(decoder->format());
  if (!output) return;
  shell::AudioSink sink(*output);
  if (!sink.append(std::move(*decoder))) return;
  // The flag is polled rather than waited on: one store of false reaches every playback.
  while (sink.queued_sounds() != 0 && playing->load())
    std::this_thread::sleep_for(std::chrono::nanoseconds(100'000'000));
  sink.stop();
}

}  // namespace vardello
