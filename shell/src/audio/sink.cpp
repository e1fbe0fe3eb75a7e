/*
 * Plays one decoded sound on an AudioOutput. append takes the decoder and starts a feeder thread.
 * feed decodes chunks and queues them with SDL until about 0.3 seconds are buffered. stop joins
 * that thread before pausing and clearing the device. queued_sounds reports 1 while decoding is
 * unfinished or SDL still holds queued audio.
 */
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <vector>

#include "shell/audio_output.hpp"

namespace shell {

AudioSink::AudioSink(AudioOutput& output) : output_(output) {}

AudioSink::~AudioSink() { stop(); }

std::expected<void, std::string> AudioSink::append(AudioDecoder decoder) {
  // A sink carries at most one sound; a second append fails until stop releases the first.
  if (decoder_) return std::unexpected(std::string{"the sink already has a sound"});
  decoder_ = std::make_unique<AudioDecoder>(std::move(decoder));
  try {
    feeder_ = std::jthread([this](std::stop_token stop) { feed(stop); });
  } catch (const std::system_error& e) {
    // Thread creation failed, so the decoder is dropped and a later append can try again.
    decoder_.reset();
    return std::unexpected(std::string{e.what()});
  }
  return {};
}

std::size_t AudioSink::queued_sounds() const {
  if (!decoder_) return 0;
  return !decoded_.load() || SDL_GetQueuedAudioSize(output_.device()) > 0 ? 1 : 0;
}

void AudioSink::stop() {
  if (!decoder_) return;
  // The feeder is joined before the queue is cleared, so it cannot queue more audio after the
  // clear.
  if (feeder_.joinable()) {
    feeder_.request_stop();
    feeder_.join();
  }
  SDL_PauseAudioDevice(output_.device(), 1);
  SDL_ClearQueuedAudio(output_.device());
  decoder_.reset();
}

void AudioSink::feed(std::stop_token stop) {
  const auto device = output_.device();
  const auto& format = output_.format();
  const auto channels = static_cast<std::size_t>(format.channels);
  const auto frame_bytes = channels * sizeof(float);
  // Example: 48000 Hz stereo gives 14400 frames of 8 bytes each, so feeding pauses at 115200
  // queued bytes.
  const auto ahead = static_cast<Uint32>(static_cast<std::size_t>(format.sample_rate) * 3 / 10 * frame_bytes);
  // This is one device buffer's playing time: 1024 frames at 48000 Hz is 21333 microseconds.
  const auto buffer_time =
      std::chrono::microseconds(output_.buffer_frames() * 1'000'000 / static_cast<std::size_t>(format.sample_rate));
  std::vector<float> chunk(output_.buffer_frames() * channels);
  std::mutex mutex;
  std::condition_variable_any wake;
  bool started = false;
  const auto start = [&] {
    // Unpaused once the queue is full, so that the sound starts without a gap.
    if (!started) SDL_PauseAudioDevice(device, 0);
    started = true;
  };

  while (!stop.stop_requested()) {
    if (SDL_GetQueuedAudioSize(device) >= ahead) {
      start();
      std::unique_lock lock(mutex);
      // The predicate never holds, so this sleeps for half a buffer's time, or until stop is
      // requested if that comes first.
      wake.wait_for(lock, stop, buffer_time / 2, [] { return false; });
      continue;
    }
    const auto frames = decoder_->read(chunk);
    // Decoding ends on zero frames, which come at the end or on a decoder error, or on a failed
    // queue call.
    if (frames == 0 || SDL_QueueAudio(device, chunk.data(), static_cast<Uint32>(frames * frame_bytes)) != 0) break;
  }
  if (!stop.stop_requested()) {
    // Two buffers of silence carry the end of the sound through the device before it closes.
    std::fill(chunk.begin(), chunk.end(), 0.0f);
    for (int i = 0; i < 2; ++i) SDL_QueueAudio(device, chunk.data(), static_cast<Uint32>(chunk.size() * sizeof(float)));
    // A sound too short to ever fill the queue is unpaused here.
    start();
  }
  // This is set even after a stop request, so queued_sounds then depends only on what SDL still
  // holds.
  decoded_ = true;
}

}  // namespace shell
