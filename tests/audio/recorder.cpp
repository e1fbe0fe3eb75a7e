/*
 * Records a sink's monitor through a parec child process and measures the recording in 5 ms
 * windows. The constructor spawns parec, which writes raw mono float samples to a pipe. A reader
 * thread appends those samples under a mutex and estimates the steady-clock time of the first one.
 * until copies the samples once they reach a given time, and the free functions scan that copy
 * window by window against the RMS threshold.
 */
#include "recorder.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>

#include "shell/owned.hpp"
#include "sound_support.hpp"

extern char** environ;

namespace audio_test {
namespace {

// At 48000 samples a second, a window is 240 samples.
constexpr std::size_t window = Recording::rate / 200;  // 5 ms

bool window_sounds(const Recording& r, std::size_t w) {
  return sound_test::rms(std::span<const float>(r.samples).subspan(w * window, window)) > sound_threshold;
}

std::size_t first_window(const Recording& r, Clock::time_point from) {
  // Rounds up to a window boundary, so the first window starts at or after from: index 250 gives
  // (250 + 239) / 240 = 2, the window at sample 480.
  return (r.index_of(from) + window - 1) / window;
}

}  // namespace

Clock::time_point Recording::time_of(std::size_t index) const {
  return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(index) / rate));
}

std::size_t Recording::index_of(Clock::time_point time) const {
  if (time <= start) return 0;
  // Clamped to the sample count, so a time past the end yields the size, not an index beyond it.
  const auto index = static_cast<std::size_t>(std::chrono::duration<double>(time - start).count() * rate);
  return std::min(index, samples.size());
}

std::optional<Clock::time_point> first_sound(const Recording& r, Clock::time_point from) {
  for (std::size_t w = first_window(r, from); (w + 1) * window <= r.samples.size(); ++w)
    if (window_sounds(r, w)) return r.time_of(w * window);
  return std::nullopt;
}

std::optional<Clock::time_point> last_sound(const Recording& r, Clock::time_point from) {
  std::optional<Clock::time_point> last;
  for (std::size_t w = first_window(r, from); (w + 1) * window <= r.samples.size(); ++w)
    if (window_sounds(r, w)) last = r.time_of((w + 1) * window);
  return last;
}

double sound_seconds(const Recording& r, Clock::time_point from) {
  std::size_t count = 0;
  for (std::size_t w = first_window(r, from); (w + 1) * window <= r.samples.size(); ++w) count += window_sounds(r, w);
  // Counts whole windows only: 200 sounding windows give 200 × 240 / 48000 = 1.0 s.
  return double(count * window) / Recording::rate;
}

double frequency(const Recording& r, Clock::time_point from, Clock::time_point to) {
  const auto begin = r.index_of(from), end = r.index_of(to);
  return sound_test::tone_frequency(std::span<const float>(r.samples).subspan(begin, end - begin), Recording::rate);
}

Recorder::Recorder() {
  const char* sink = std::getenv("VD_PULSE_SINK");
  if (!sink) throw std::runtime_error("VD_PULSE_SINK is not set: run under with_pulse.sh");
  const std::string device = std::string(sink) + ".monitor";
  int raw[2];
  // Close-on-exec keeps the child from inheriting either end; dup2 onto stdout clears the flag on
  // that copy alone.
  if (::pipe2(raw, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  shell::Fd read_end(raw[0]), write_end(raw[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
  std::vector<std::string> args{
      "parec", "-d", device, "--raw", "--format=float32le", "--rate=48000", "--channels=1", "--latency-msec=5"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawnp(&pid_, "parec", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Closing the parent's write end lets the reader see end of file once parec exits.
  write_end.reset();
  if (rc != 0) throw std::runtime_error(std::string("parec: ") + std::strerror(rc));
  pipe_ = std::move(read_end);
  // The reader starts only after pipe_ is set; the constructor then blocks until the first samples
  // have given start_ a value.
  reader_ = std::thread([this] { read_pipe(); });
  // The recording has begun once the first samples are in.
  until(Clock::now());
}

Recorder::~Recorder() {
  ::kill(pid_, SIGTERM);
  // SIGTERM ends parec, its end of the pipe closes, and read returns 0, which ends the reader
  // before it is joined.
  reader_.join();
  pipe_.reset();
  ::waitpid(pid_, nullptr, 0);
}

void Recorder::read_pipe() {
  // 480 floats, at most 10 ms of sound per read.
  std::vector<float> chunk(Recording::rate / 100);
  std::size_t total = 0;
  for (;;) {
    const auto got = ::read(pipe_.get(), chunk.data(), chunk.size() * sizeof(float));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    // parec writes whole samples as a rule; a split one only shifts the rest by a few bytes.
    const auto n = static_cast<std::size_t>(got) / sizeof(float);
    samples_.insert(samples_.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    total += n;
    // A sample cannot arrive before it was played: the earliest arrival bounds the start best.
    const auto start = now - std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(double(total) / Recording::rate));
    // Each chunk gives now minus the duration of everything read so far, and the earliest such
    // value is kept.
    if (!start_ || start < *start_) start_ = start;
  }
}

Recording Recorder::until(Clock::time_point time) const {
  // After 5 s, a recording that has started is returned even if it is short; one that never
  // started throws.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (start_) {
        Recording r{samples_, *start_};
        if (r.time_of(r.samples.size()) >= time || Clock::now() > deadline) return r;
      } else if (Clock::now() > deadline) {
        throw std::runtime_error("parec recorded nothing");
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int sink_inputs() {
  // Each line of the short listing is one sink input; -1 means pactl could not be started.
  shell::Owned<FILE, ::pclose> pactl(::popen("pactl list short sink-inputs", "r"));
  if (!pactl) return -1;
  int lines = 0;
  for (int c; (c = std::fgetc(pactl.get())) != EOF;) lines += c == '\n';
  return lines;
}

}  // namespace audio_test
