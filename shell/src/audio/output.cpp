#include <SDL.h>
#include <alsa/asoundlib.h>

#include <mutex>
#include <utility>
#include <vector>

#include "shell/audio_output.hpp"

namespace shell {
namespace {

// SDL_InitSubSystem is not thread-safe (concurrent calls crash), nor is its table of open
// devices: starting SDL's audio and opening and closing devices all go through this lock.
struct SdlAudio {
  std::mutex mutex;
  bool started = false;
  int open_streams = 0;
};

SdlAudio& sdl_audio() {
  static SdlAudio instance;
  return instance;
}

// SDL's ALSA output reports every device it fails to open through libasound, which prints
// each report on standard error unless a handler takes it.
void drop_alsa_report(const char*, int, const char*, int, const char*, ...) {}

std::size_t buffer_frames_for(int sample_rate) {
  // Smaller device buffers gave audible gaps.
  const auto minimum = static_cast<std::size_t>((sample_rate + 49) / 50);
  std::size_t frames = 1;
  while (frames < minimum) frames <<= 1;
  return frames;
}

}  // namespace

std::expected<AudioOutput, std::string> AudioOutput::open(const AudioFormat& format) {
  if (format.channels < 1 || format.channels > 8 || format.sample_rate < 1 || format.sample_rate > 1'000'000)
    return std::unexpected(std::string{"no output for this sound format"});
  const auto buffer_frames = buffer_frames_for(format.sample_rate);
  SDL_AudioSpec want{};
  want.freq = format.sample_rate;
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(format.channels);
  want.samples = static_cast<Uint16>(buffer_frames);

  auto& sdl = sdl_audio();
  std::lock_guard lock(sdl.mutex);
  if (!sdl.started) {
    // The program keeps its own handling of SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Process-wide, and the same library that SDL loads later.
    snd_lib_error_set_handler(drop_alsa_report);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::unexpected(std::string{SDL_GetError()});
    sdl.started = true;
  }
  // No allowed changes: SDL converts our format to whatever the device takes.
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  std::string error;
  if (device == 0) {
    error = SDL_GetError();
    std::vector<std::string> names;
    for (int i = 0, n = SDL_GetNumAudioDevices(0); i < n; ++i)
      if (const char* name = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(name);
    for (const auto& name : names) {
      device = SDL_OpenAudioDevice(name.c_str(), 0, &want, nullptr, 0);
      if (device != 0) break;
    }
  }
  if (device == 0) {
    if (sdl.open_streams == 0) {
      // Without this, a sound server that starts later would never be found.
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      sdl.started = false;
    }
    return std::unexpected(std::move(error));
  }
  ++sdl.open_streams;
  return AudioOutput{device, format, buffer_frames};
}

AudioOutput::AudioOutput(std::uint32_t device, AudioFormat format, std::size_t buffer_frames)
    : device_(device), format_(format), buffer_frames_(buffer_frames) {}

AudioOutput::AudioOutput(AudioOutput&& other) noexcept
    : device_(std::exchange(other.device_, 0)), format_(other.format_), buffer_frames_(other.buffer_frames_) {}

AudioOutput& AudioOutput::operator=(AudioOutput&& other) noexcept {
  if (this != &other) {
    AudioOutput old(std::move(*this));
    device_ = std::exchange(other.device_, 0);
    format_ = other.format_;
    buffer_frames_ = other.buffer_frames_;
  }
  return *this;
}

AudioOutput::~AudioOutput() {
  if (device_ == 0) return;
  auto& sdl = sdl_audio();
  std::lock_guard lock(sdl.mutex);
  SDL_CloseAudioDevice(device_);
  --sdl.open_streams;
}

}  // namespace shell
