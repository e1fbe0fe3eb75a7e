#pragma once

// An image as pages hold it: straight RGBA, row after row, no padding.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/owned.hpp"

namespace shell::gtk {

struct Image {
  static constexpr std::string_view resource_name = "image";
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Decodes any format gdk-pixbuf knows.
std::expected<Image, std::string> decode_image(std::span<const std::uint8_t> bytes);
std::expected<Image, std::string> load_image(const std::string& path);
Image from_pixbuf(GdkPixbuf* pixbuf);
Ref<GdkPixbuf> to_pixbuf(const Image& image);

}  // namespace shell::gtk
