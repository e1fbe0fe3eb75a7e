#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace shell {

using Json = nlohmann::json;

// The deepest nesting of arrays and objects that the shell reads from a file or
// a page, or keeps: the JSON parser is iterative, but copying, writing and
// comparing a value recurse once per level, so a deeper value could run a
// thread out of stack. The store loads a deeper file as malformed, its page
// commands refuse deeper arguments, and the channel drops deeper messages.
inline constexpr std::size_t max_json_depth = 512;

// How deeply arrays and objects nest in `value`: 0 for a scalar, 1 for [] or
// {"a": 1}, 2 for [[]]. Counted without recursion.
std::size_t json_depth(const Json& value);

// The same for a JSON text, counted on its brackets outside strings, so that a
// text can be refused before anything is built from it. For a text that does
// not parse it is at least as deep as what the parser builds before it fails.
std::size_t json_text_depth(std::string_view text);

}  // namespace shell
