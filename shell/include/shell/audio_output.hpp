#pragma once

// Sound output through SDL audio: an output stream on one device per playback, and a sink that
// plays one decoder into it. SDL converts to the device's format.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "shell/audio.hpp"

namespace shell {

// An output stream on one audio device, opened for sound of one format. Paused until a sink plays.
class AudioOutput {
 public:
  // Opens the default output device, else each other output device in turn. SDL's audio is
  // started on first use; when nothing opens and no stream is open, it is shut down again, so
  // that the next call looks for a sound server or card anew.
  static std::expected<AudioOutput, std::string> open(const AudioFormat& format);

  AudioOutput(AudioOutput&& other) noexcept;
  AudioOutput& operator=(AudioOutput&& other) noexcept;
  ~AudioOutput();

  std::uint32_t device() const { return device_; }
  const AudioFormat& format() const { return format_; }
  // Frames per device buffer: a power of two of at least 20 ms.
  std::size_t buffer_frames() const { return buffer_frames_; }

 private:
  AudioOutput(std::uint32_t device, AudioFormat format, std::size_t buffer_frames);

  std::uint32_t device_ = 0;
  AudioFormat format_;
  std::size_t buffer_frames_ = 0;
};

// Plays one sound once into an output stream, at volume 1.0 and speed 1.0, from a feeding thread
// of its own that keeps about 300 ms queued ahead. The output must outlive the sink.
class AudioSink {
 public:
  explicit AudioSink(AudioOutput& output);
  AudioSink(const AudioSink&) = delete;
  AudioSink& operator=(const AudioSink&) = delete;
  ~AudioSink();

  // Starts playing `decoder` from where it stands. Fails when the sink already has a sound or
  // when no thread can be started for it.
  std::expected<void, std::string> append(AudioDecoder decoder);
  // 1 while the appended sound has not played out, 0 before and after.
  std::size_t queued_sounds() const;
  // Cuts the sound off at once.
  void stop();

 private:
  void feed(std::stop_token stop);

  AudioOutput& output_;
  std::unique_ptr<AudioDecoder> decoder_;
  std::atomic<bool> decoded_{false};
  std::jthread feeder_;
};

}  // namespace shell
