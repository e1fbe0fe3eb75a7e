// The image group: images as resources, made from pixels, encoded bytes or a file.

#include "image.hpp"

#include "builtins/resources.hpp"
#include "groups.hpp"

namespace shell::gtk {

namespace {

using builtins::Bytes;
using builtins::Resource;

// Turns a decode or load result into a page resource. A failure passes its message through
// unchanged. A success is moved into a shared Image and registered with the app's resources, whose
// id is the command's answer.
Result add(const Invoke& call, std::expected<Image, std::string> image) {
  if (!image) return std::unexpected(image.error());
  return resources(call.app).add(std::make_shared<Image>(*std::move(image)));
}

}  // namespace

// Copies a pixbuf into straight RGBA with no row padding. gdk-pixbuf rows can be padded out to the
// rowstride and can have three channels, so each pixel is read at the row start plus x times the
// channel count, and a missing alpha becomes 255. Example: a 2×1 RGB pixbuf with stride 8 gives 8
// bytes, both alphas 255.
Image from_pixbuf(GdkPixbuf* pixbuf) {
  Image image{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), {}};
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  // Four bytes per pixel, multiplied in size_t so that width × height cannot overflow int.
  image.rgba.reserve(std::size_t(image.width) * image.height * 4);
  for (int y = 0; y < image.height; ++y) {
    const guint8* row = pixels + std::size_t(y) * stride;
    for (int x = 0; x < image.width; ++x) {
      const guint8* p = row + std::size_t(x) * channels;
      image.rgba.insert(image.rgba.end(), {p[0], p[1], p[2], channels == 4 ? p[3] : guint8{255}});
    }
  }
  return image;
}

// Image rows carry no padding, so the rowstride is exactly width × 4, with alpha and 8 bits per
// sample. The pixbuf takes its own reference to the GBytes, so `bytes` can be released on return.
Ref<GdkPixbuf> to_pixbuf(const Image& image) {
  Owned<GBytes, g_bytes_unref> bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
  return Ref<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                                          image.height, image.width * 4));
}

// The loader detects the format from the data. Both write and close must succeed, because close is
// where incomplete input is reported. The loader owns the pixbuf it answers, so the pixels are
// copied into an Image before `loader` is released.
std::expected<Image, std::string> decode_image(std::span<const std::uint8_t> bytes) {
  auto loader = Ref<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  Error error;
  if (!gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), error.out()) ||
      !gdk_pixbuf_loader_close(loader.get(), error.out()))
    return std::unexpected(std::string("failed to decode the image: ") + error.message());
  auto* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  // A loader can close without error and still have produced no pixbuf.
  if (!pixbuf) return std::unexpected("failed to decode the image: no picture in it");
  return from_pixbuf(pixbuf);
}

// gdk_pixbuf_new_from_file answers a new reference. It is adopted so that it is released once the
// pixels are copied out.
std::expected<Image, std::string> load_image(const std::string& path) {
  Error error;
  auto pixbuf = Ref<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(path.c_str(), error.out()));
  if (!pixbuf) return std::unexpected(std::string("failed to load the image: ") + error.message());
  return from_pixbuf(pixbuf.get());
}

Plugin image_group() {
  auto image = arg<Resource<Image>>("rid");
  return commands_plugin(
      "image",
      {
          command("new", Thread::main,
                  [](Invoke& call, Bytes rgba, std::uint64_t width, std::uint64_t height) -> Result {
                    // Each side is at most INT32_MAX / 4, so both fit the Image's int fields and
                    // width × 4 fits the int rowstride in to_pixbuf. The uint64 product cannot
                    // overflow under these bounds. Example: 2 × 3 needs exactly 24 bytes.
                    if (width == 0 || height == 0 || width > INT32_MAX / 4 || height > INT32_MAX / 4 ||
                        rgba.value.size() != width * height * 4)
                      return std::unexpected("invalid image: " + std::to_string(rgba.value.size()) +
                                             " bytes are not " + std::to_string(width) + " × " +
                                             std::to_string(height) + " RGBA pixels");
                    // The bounds checked above make both casts to int exact.
                    return add(call, Image{static_cast<int>(width), static_cast<int>(height), std::move(rgba.value)});
                  },
                  arg<Bytes>("rgba"), arg<std::uint64_t>("width"), arg<std::uint64_t>("height")),
          command("from_bytes", Thread::main,
                  [](Invoke& call, Bytes bytes) { return add(call, decode_image(bytes.value)); }, arg<Bytes>("bytes")),
          command("from_path", Thread::main,
                  [](Invoke& call, std::string path) { return add(call, load_image(path)); },
                  arg<std::string>("path")),
          command("rgba", Thread::main, [](Invoke&, Resource<Image> i) { return i->rgba; }, image),
          command("size", Thread::main,
                  [](Invoke&, Resource<Image> i) { return Json{{"width", i->width}, {"height", i->height}}; }, image),
      });
}

}  // namespace shell::gtk
