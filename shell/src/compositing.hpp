#pragma once

// Whether a web view composites its layers on the GPU, chosen by the GL
// renderer that would do the work. Headless: the probe is the backend's.

#include <optional>
#include <string_view>

namespace shell {

enum class Compositing {
  engine_default,  // the web engine's own choice: accelerated where it can
  off,             // every page painted in software, without compositing layers
};

// Off where the GL renderer is a software one (Mesa's llvmpipe, softpipe,
// swrast) or there is no GL at all (nullopt): there compositing costs memory
// and most of the CPU after a page load and shows nothing more. Where a GPU
// renders it is what keeps scrolling, canvas and video smooth.
Compositing compositing_for(std::optional<std::string_view> gl_renderer);

}  // namespace shell
