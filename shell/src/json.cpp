/*
 * Measures JSON nesting depth in two ways. One walks a parsed value with an explicit stack instead
 * of recursion. The other scans raw text, so depth can be checked before any parse.
 */
#include "shell/json.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace shell {

std::size_t json_depth(const Json& value) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [current, depth] = pending.back();
    pending.pop_back();
    if (!current->is_structured()) continue;
    // A scalar gives 0, [] gives 1, and [[1]] gives 2.
    deepest = std::max(deepest, depth + 1);
    for (const auto& child : *current)
      if (child.is_structured()) pending.emplace_back(&child, depth + 1);
  }
  return deepest;
}

std::size_t json_text_depth(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        // Brackets inside strings are skipped, so {"a":"[[["} has depth 1 and {"a":[1]} has depth
        // 2.
        deepest = std::max(deepest, ++depth);
        break;
      case ']':
      case '}':
        // A closer too many ends the parse; whatever follows is never built.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

}  // namespace shell
