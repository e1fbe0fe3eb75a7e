/*
 * Builds the text of argument errors: describe names a JSON value's type, adding the printed value
 * for scalars, and invalid wraps a detail in a message naming the key and the command.
 */
#include "shell/args.hpp"

namespace shell::args {

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    // dump keeps the JSON quotes, so a string shows with its own quotes instead of the backticks
    // used for other scalars.
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid(std::string_view key, std::string_view command, std::string_view detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(detail);
}

}  // namespace shell::args
