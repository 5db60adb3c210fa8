#include "velkor/loading/uid.hpp"

namespace velkor {

namespace {

// The uid an element is found by: a string "uid" member. A number uid never
// equals a string, and elements without one are never found.
std::string const* uid_of(nlohmann::json const& element) {
    if (!element.is_object()) return nullptr;
    auto const found = element.find("uid");
    if (found == element.end() || !found->is_string()) return nullptr;
    return &found->get_ref<std::string const&>();
}

// An array's elements, an object's members in key order; nothing else has any.
template <class Visit>
void for_each_element(nlohmann::json const& elements, Visit visit) {
    if (!elements.is_array() && !elements.is_object()) return;
    for (auto const& element : elements) {
        if (!visit(element)) return;
    }
}

}  // namespace

VelkorMissingUUIDError::VelkorMissingUUIDError(std::string const& uid) : std::runtime_error(uid), uid(uid) {}

nlohmann::json get_by_uid(std::string const& uid, nlohmann::json const& elements) {
    nlohmann::json const* match = nullptr;
    for_each_element(elements, [&](nlohmann::json const& element) {
        auto const* own = uid_of(element);
        if (own && *own == uid) match = &element;
        return match == nullptr;
    });
    if (!match) throw VelkorMissingUUIDError(uid);
    return *match;
}

UidIndex::UidIndex(nlohmann::json const& elements) {
    for_each_element(elements, [&](nlohmann::json const& element) {
        if (auto const* uid = uid_of(element)) by_uid_.emplace(*uid, &element);  // the first one stays
        return true;
    });
}

nlohmann::json const& UidIndex::at(std::string const& uid) const {
    auto const found = by_uid_.find(uid);
    if (found == by_uid_.end()) throw VelkorMissingUUIDError(uid);
    return *found->second;
}

}  // namespace velkor
