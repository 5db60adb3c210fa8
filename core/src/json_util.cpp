#include "velkor/json_util.hpp"

#include "velkor/error.hpp"

namespace velkor {

nlohmann::json const& require_key(nlohmann::json const& j, std::string const& key, std::string const& category,
                                  std::string const& what) {
    if (!j.is_object()) {
        throw VelkorError(category, "Expected a JSON object for " + what + ", got " + j.type_name() + ".");
    }
    auto const it = j.find(key);
    if (it == j.end()) throw VelkorError(category, "Missing key '" + key + "' in " + what + ".");
    return *it;
}

}  // namespace velkor
