#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace velkor {

// A project element referred to by a "uid" that no element carries. The
// project loader turns it into a VelkorLoadProjectError naming the element.
class VelkorMissingUUIDError : public std::runtime_error {
public:
    explicit VelkorMissingUUIDError(std::string const& uid);

    std::string uid;
};

// A copy of the first element (array elements, an object's members in key
// order) whose "uid" equals the string `uid`; elements without one never match.
nlohmann::json get_by_uid(std::string const& uid, nlohmann::json const& elements);

}  // namespace velkor
