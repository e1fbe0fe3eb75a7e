#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "compositing.hpp"

namespace {

using shell::Compositing;

TEST(Compositing, OffForSoftwareRenderersAndWithoutGl) {
  struct Case {
    std::optional<std::string_view> renderer;
    Compositing expected;
  };
  const Case cases[] = {
      // Mesa's software drivers, as driver names and as GL renderer strings.
      {"swrast", Compositing::off},
      {"kms_swrast", Compositing::off},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", Compositing::off},
      {"softpipe", Compositing::off},
      {"Software Rasterizer", Compositing::off},
      {"LLVMPIPE", Compositing::off},
      // No GL: no display, no driver, nothing named.
      {std::nullopt, Compositing::off},
      {"", Compositing::off},
      // GPUs, also those whose names mention LLVM, and virtual GPUs backed by one.
      {"iris", Compositing::engine_default},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Compositing::engine_default},
      {"radeonsi", Compositing::engine_default},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", Compositing::engine_default},
      {"NVIDIA", Compositing::engine_default},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", Compositing::engine_default},
      {"virtio_gpu", Compositing::engine_default},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell::compositing_for(c.renderer), c.expected) << (c.renderer ? *c.renderer : "(no GL)");
}

}  // namespace
