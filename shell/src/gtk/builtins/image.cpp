// The image group: images as resources, made from pixels, encoded bytes or a file.

#include "image.hpp"

#include "builtins/resources.hpp"
#include "groups.hpp"

namespace shell::gtk {

namespace {

using builtins::Commands;
using builtins::Request;
using builtins::Result;

std::expected<std::vector<std::uint8_t>, std::string> bytes_arg(const Request& r, std::string_view key) {
  auto value = r.required<Json>(key);
  if (!value) return std::unexpected(value.error());
  std::vector<std::uint8_t> out;
  bool ok = value->is_array();
  if (ok) out.reserve(value->size());
  for (std::size_t i = 0; ok && i < value->size(); ++i) {
    const auto& b = (*value)[i];
    ok = b.is_number_integer() && b.get<std::int64_t>() >= 0 && b.get<std::int64_t>() <= 255;
    if (ok) out.push_back(static_cast<std::uint8_t>(b.get<std::int64_t>()));
  }
  if (!ok) return std::unexpected(r.invalid(key, "invalid type: " + args::describe(*value) + ", expected a sequence of bytes"));
  return out;
}

Result add(const Request& r, std::expected<Image, std::string> image) {
  if (!image) return std::unexpected(image.error());
  return resources(r.call.app).add(std::make_shared<Image>(*std::move(image)));
}

std::expected<std::shared_ptr<Image>, std::string> image_arg(const Request& r) {
  return r.resource<Image>("rid", "image");
}

}  // namespace

Image from_pixbuf(GdkPixbuf* pixbuf) {
  Image image{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), {}};
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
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

Ref<GdkPixbuf> to_pixbuf(const Image& image) {
  auto* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  auto pixbuf = Ref<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

std::expected<Image, std::string> decode_image(std::span<const std::uint8_t> bytes) {
  auto loader = Ref<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  Error error;
  if (!gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), error.out()) ||
      !gdk_pixbuf_loader_close(loader.get(), error.out()))
    return std::unexpected(std::string("failed to decode the image: ") + error.message());
  auto* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf) return std::unexpected("failed to decode the image: no picture in it");
  return from_pixbuf(pixbuf);
}

std::expected<Image, std::string> load_image(const std::string& path) {
  Error error;
  auto pixbuf = Ref<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(path.c_str(), error.out()));
  if (!pixbuf) return std::unexpected(std::string("failed to load the image: ") + error.message());
  return from_pixbuf(pixbuf.get());
}

Plugin image_group() {
  Commands c;
  c["new"] = [](const Request& r) -> Result {
    auto rgba = bytes_arg(r, "rgba");
    if (!rgba) return std::unexpected(rgba.error());
    auto width = r.required<std::uint64_t>("width");
    if (!width) return std::unexpected(width.error());
    auto height = r.required<std::uint64_t>("height");
    if (!height) return std::unexpected(height.error());
    if (*width == 0 || *height == 0 || *width > INT32_MAX / 4 || *height > INT32_MAX / 4 ||
        rgba->size() != *width * *height * 4)
      return std::unexpected("invalid image: " + std::to_string(rgba->size()) + " bytes are not " +
                             std::to_string(*width) + " × " + std::to_string(*height) + " RGBA pixels");
    return add(r, Image{static_cast<int>(*width), static_cast<int>(*height), *std::move(rgba)});
  };
  c["from_bytes"] = [](const Request& r) -> Result {
    auto bytes = bytes_arg(r, "bytes");
    if (!bytes) return std::unexpected(bytes.error());
    return add(r, decode_image(*bytes));
  };
  c["from_path"] = [](const Request& r) -> Result {
    auto path = r.required<std::string>("path");
    if (!path) return std::unexpected(path.error());
    return add(r, load_image(*path));
  };
  c["rgba"] = [](const Request& r) -> Result {
    auto image = image_arg(r);
    if (!image) return std::unexpected(image.error());
    return (*image)->rgba;
  };
  c["size"] = [](const Request& r) -> Result {
    auto image = image_arg(r);
    if (!image) return std::unexpected(image.error());
    return Json{{"width", (*image)->width}, {"height", (*image)->height}};
  };
  return builtins::group("image", std::move(c));
}

}  // namespace shell::gtk
