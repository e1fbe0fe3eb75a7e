#pragma once

#include <string>

namespace shell {

// The page that made a call: served by the shell itself (local) or a remote address.
struct Page {
  enum class Kind { local, remote } kind = Kind::remote;
  std::string url;
};

}  // namespace shell
