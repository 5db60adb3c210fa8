#pragma once

#include <stdexcept>
#include <string>
#include <unordered_map>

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

// The elements of a collection by uid, for many lookups in one collection:
// built in one pass, each lookup then takes constant time, where get_by_uid
// walks the collection every time. It refers to the elements, which must
// outlive it unchanged.
class UidIndex {
public:
    explicit UidIndex(nlohmann::json const& elements);

    // The element get_by_uid finds for `uid` (not a copy); a
    // VelkorMissingUUIDError when there is none.
    nlohmann::json const& at(std::string const& uid) const;

private:
    std::unordered_map<std::string, nlohmann::json const*> by_uid_;
};

}  // namespace velkor
