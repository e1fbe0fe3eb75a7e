#include "compositing.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace shell {

namespace {

bool contains_ignoring_case(std::string_view text, std::string_view word) {
  return !std::ranges::search(text, word, [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          }).empty();
}

}  // namespace

Compositing compositing_for(std::optional<std::string_view> gl_renderer) {
  // Mesa's software drivers, by driver name ("swrast", "kms_swrast") or by
  // GL renderer ("llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Software Rasterizer").
  constexpr std::array software{std::string_view("llvmpipe"), std::string_view("softpipe"),
                                std::string_view("swrast"), std::string_view("software rasterizer")};
  if (!gl_renderer || gl_renderer->empty()) return Compositing::off;
  for (auto word : software)
    if (contains_ignoring_case(*gl_renderer, word)) return Compositing::off;
  return Compositing::engine_default;
}

}  // namespace shell
