#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkor {

// The value of a key that a reader cannot do without. A missing key (or a
// document that is not an object) raises a VelkorError of `category` naming
// the key and what was being read, e.g. "Missing key 'origin' in camera 'front'."
nlohmann::json const& require_key(nlohmann::json const& j, std::string const& key, std::string const& category,
                                  std::string const& what);

// The deepest nesting of arrays and objects in any JSON document the library
// reads. Far beyond any real project or scene; it keeps a hostile document
// from exhausting the stack of the readers, which recurse into nested values.
inline constexpr std::size_t json_depth_limit = 128;

// Refuses a value `depth` levels deep when that is beyond json_depth_limit:
// a VelkorError of `category` naming the limit and what was being read.
void check_json_depth(std::size_t depth, std::string const& category, std::string const& what);

// Parses a JSON document, refusing one nested beyond json_depth_limit while
// it is parsed, so that nothing deeper is ever built. Malformed text raises
// the JSON library's parse error.
nlohmann::json parse_json(std::string_view text, std::string const& category, std::string const& what);
nlohmann::json parse_json(std::istream& in, std::string const& category, std::string const& what);

// Reads a BSON document with the same bound on its nesting. Malformed bytes
// raise the JSON library's parse error.
nlohmann::json parse_bson(std::vector<unsigned char> const& bytes, std::string const& category,
                          std::string const& what);

// A value as error messages quote it: a string's own text, anything else in
// its JSON form, cut to a short prefix ending in "..." so that a huge or deep
// value never floods a message (nor recurses through all its levels).
std::string json_excerpt(nlohmann::json const& value);

}  // namespace velkor
