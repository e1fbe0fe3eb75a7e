#include <dlfcn.h>
#include <mpg123.h>
#include <sndfile.h>

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "mp3_sync.hpp"
#include "shell/audio.hpp"
#include "shell/owned.hpp"

// libsndfile decodes MP3 with libmpg123 and keeps the decoder to itself, and libmpg123 prints
// notes and warnings on standard error (a file cut short gives one) unless its handle is quiet.
// The program's own definition comes first for libsndfile's call: it makes the handle with the
// library's function and makes it quiet.
extern "C" mpg123_handle* mpg123_new(const char* decoder, int* error) {
  using New = mpg123_handle* (*)(const char*, int*);
  const auto make = reinterpret_cast<New>(dlsym(RTLD_NEXT, "mpg123_new"));
  if (!make) {
    if (error) *error = MPG123_ERR;
    return nullptr;
  }
  mpg123_handle* handle = make(decoder, error);
  if (handle) mpg123_param2(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  return handle;
}

namespace shell {
namespace {

using SndfileHandle = Owned<SNDFILE, sf_close>;

// libsndfile sees the file from `origin` on, so that an MP3 can be presented from its first frame.
struct View {
  BufferedFile file;
  std::int64_t origin = 0;
};

View& view_of(void* user) { return *static_cast<View*>(user); }

sf_count_t view_length(void* user) {
  auto& view = view_of(user);
  const auto size = view.file.size();
  return size < view.origin ? 0 : size - view.origin;
}

sf_count_t view_seek(sf_count_t offset, int whence, void* user) {
  auto& view = view_of(user);
  std::int64_t target = offset;
  if (whence == SEEK_CUR)
    target += view.file.tell() - view.origin;
  else if (whence == SEEK_END)
    target += view_length(user);
  else if (whence != SEEK_SET)
    return -1;
  if (target < 0 || !view.file.seek(view.origin + target)) return -1;
  return target;
}

sf_count_t view_read(void* ptr, sf_count_t count, void* user) {
  if (count <= 0) return 0;
  auto* bytes = static_cast<std::byte*>(ptr);
  return static_cast<sf_count_t>(view_of(user).file.read({bytes, static_cast<std::size_t>(count)}));
}

sf_count_t view_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t view_tell(void* user) {
  auto& view = view_of(user);
  return view.file.tell() - view.origin;
}

bool accepted(int format) {
  const int subtype = format & SF_FORMAT_SUBMASK;
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_FLAC:
      return true;
    case SF_FORMAT_OGG:
      return subtype == SF_FORMAT_VORBIS;
    case SF_FORMAT_MPEG:
      return subtype == SF_FORMAT_MPEG_LAYER_III;
    default:
      return false;
  }
}

std::vector<std::byte> read_at(BufferedFile& file, std::int64_t position, std::size_t length) {
  std::vector<std::byte> bytes(length);
  file.seek(position);
  bytes.resize(file.read(bytes));
  return bytes;
}

// libsndfile only finds an MP3 whose first frame is at the start or right after the ID3v2 tag;
// players find it further on, so look for the frames ourselves.
std::optional<std::int64_t> first_mp3_frame(BufferedFile& file) {
  std::int64_t after_tags = 0;
  while (const auto tag = mp3::id3v2_tag_length(read_at(file, after_tags, 10)))
    after_tags += static_cast<std::int64_t>(tag);
  const auto window = read_at(file, after_tags, mp3::search_window + mp3::run_length);
  const auto start = mp3::find_frame_run(window);
  if (!start) return std::nullopt;
  return after_tags + static_cast<std::int64_t>(*start);
}

}  // namespace

struct AudioDecoder::Stream {
  View view;
  SndfileHandle sf;
  SF_INFO info{};
};

AudioDecoder::AudioDecoder(std::unique_ptr<Stream> stream) : stream_{std::move(stream)} {}
AudioDecoder::AudioDecoder(AudioDecoder&&) noexcept = default;
AudioDecoder& AudioDecoder::operator=(AudioDecoder&&) noexcept = default;
AudioDecoder::~AudioDecoder() = default;

std::expected<AudioDecoder, std::string> AudioDecoder::open(BufferedFile file) {
  auto stream = std::make_unique<Stream>(Stream{View{std::move(file), 0}, nullptr, {}});
  SF_VIRTUAL_IO io{view_length, view_seek, view_read, view_write, view_tell};
  const auto open_view = [&] {
    stream->info = {};
    stream->view.file.seek(stream->view.origin);
    stream->sf.reset(sf_open_virtual(&io, SFM_READ, &stream->info, &stream->view));
  };
  open_view();
  // libsndfile's text for a failed open is process-wide and other playbacks may be opening.
  const auto not_a_sound = [] { return std::unexpected(std::string{"not a sound in a known format"}); };
  if (!stream->sf) {
    const auto frame = first_mp3_frame(stream->view.file);
    if (!frame) return not_a_sound();
    stream->view.origin = *frame;
    open_view();
    if (!stream->sf) return not_a_sound();
  }
  if (!accepted(stream->info.format)) return std::unexpected(std::string{"unsupported sound format"});
  return AudioDecoder{std::move(stream)};
}

AudioFormat AudioDecoder::format() const { return {stream_->info.samplerate, stream_->info.channels}; }

std::size_t AudioDecoder::read(std::span<float> out) {
  const auto channels = static_cast<std::size_t>(stream_->info.channels);
  const auto frames = static_cast<sf_count_t>(out.size() / channels);
  if (frames == 0) return 0;
  const auto got = sf_readf_float(stream_->sf.get(), out.data(), frames);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

}  // namespace shell
