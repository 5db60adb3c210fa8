#include "velkor/loading/uid.hpp"

namespace velkor {

VelkorMissingUUIDError::VelkorMissingUUIDError(std::string const& uid) : std::runtime_error(uid), uid(uid) {}

nlohmann::json get_by_uid(std::string const& uid, nlohmann::json const& elements) {
    nlohmann::json const wanted = uid;
    if (elements.is_array() || elements.is_object()) {
        for (auto const& element : elements) {
            if (!element.is_object()) continue;
            auto const found = element.find("uid");
            if (found != element.end() && *found == wanted) return element;
        }
    }
    throw VelkorMissingUUIDError(uid);
}

}  // namespace velkor
