#include "json_fields.hpp"

#include <string>

namespace velkor::detail {

namespace {

// The library's own error for a value of another type than `expected`.
[[noreturn]] void wrong_type(nlohmann::json const& value, char const* expected) {
    throw nlohmann::json::type_error::create(
        302, std::string("type must be ") + expected + ", but is " + value.type_name(), &value);
}

}  // namespace

double number(nlohmann::json const& value) {
    if (!value.is_number()) wrong_type(value, "number");
    return value.get<double>();
}

nlohmann::json::array_t const& array(nlohmann::json const& value) {
    if (!value.is_array()) wrong_type(value, "array");
    return value.get_ref<nlohmann::json::array_t const&>();
}

}  // namespace velkor::detail
