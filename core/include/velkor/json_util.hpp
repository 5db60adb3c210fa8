#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace velkor {

// The value of a key that a reader cannot do without. A missing key (or a
// document that is not an object) raises a VelkorError of `category` naming
// the key and what was being read, e.g. "Missing key 'origin' in camera 'front'."
nlohmann::json const& require_key(nlohmann::json const& j, std::string const& key, std::string const& category,
                                  std::string const& what);

}  // namespace velkor
