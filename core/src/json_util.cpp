#include "velkor/json_util.hpp"

#include <istream>

#include "velkor/error.hpp"

namespace velkor {

namespace {

constexpr std::size_t excerpt_length = 40;

// A parser callback that stops the parse at the first array or object
// beyond the limit (depth counts the containers around the new one).
auto depth_guard(std::string const& category, std::string const& what) {
    return [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        if (event == nlohmann::json::parse_event_t::object_start ||
            event == nlohmann::json::parse_event_t::array_start) {
            check_json_depth(static_cast<std::size_t>(depth) + 1, category, what);
        }
        return true;
    };
}

// Walks a document without building it and stops at its first array or
// object beyond the limit: the library's readers recurse once per level, so
// the walk never goes deeper than the limit either.
class DepthWalk {
public:
    using json = nlohmann::json;
    bool too_deep = false;

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, json::string_t const&) { return true; }
    bool string(json::string_t&) { return true; }
    bool binary(json::binary_t&) { return true; }
    bool key(json::string_t&) { return true; }
    bool start_object(std::size_t) { return enter(); }
    bool start_array(std::size_t) { return enter(); }
    bool end_object() { return leave(); }
    bool end_array() { return leave(); }
    // Malformed bytes: the reader that builds the document reports them.
    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const&) { return false; }

private:
    bool enter() {
        too_deep = ++depth > json_depth_limit;
        return !too_deep;
    }
    bool leave() {
        --depth;
        return true;
    }
    std::size_t depth = 0;
};

// The JSON text of a scalar, a long string cut before it is written.
std::string quoted(nlohmann::json const& value, std::size_t budget) {
    auto const replace = nlohmann::json::error_handler_t::replace;
    if (!value.is_string()) return value.dump(-1, ' ', false, replace);
    return nlohmann::json(value.get_ref<std::string const&>().substr(0, budget)).dump(-1, ' ', false, replace);
}

// Writes `value` into `out` until `out` holds more than `budget` characters.
// Every level writes a bracket first, so the recursion ends within the budget.
void write_excerpt(nlohmann::json const& value, std::string& out, std::size_t budget) {
    if (out.size() > budget) return;
    if (!value.is_structured()) {
        out += quoted(value, budget);
        return;
    }
    bool const object = value.is_object();
    out += object ? '{' : '[';
    bool first = true;
    for (auto it = value.begin(); it != value.end() && out.size() <= budget; ++it) {
        if (!first) out += ',';
        first = false;
        if (object) out += quoted(nlohmann::json(it.key()), budget) + ':';
        write_excerpt(it.value(), out, budget);
    }
    out += object ? '}' : ']';
}

}  // namespace

nlohmann::json const& require_key(nlohmann::json const& j, std::string const& key, std::string const& category,
                                  std::string const& what) {
    if (!j.is_object()) {
        throw VelkorError(category, "Expected a JSON object for " + what + ", got " + j.type_name() + ".");
    }
    auto const it = j.find(key);
    if (it == j.end()) throw VelkorError(category, "Missing key '" + key + "' in " + what + ".");
    return *it;
}

void check_json_depth(std::size_t depth, std::string const& category, std::string const& what) {
    if (depth <= json_depth_limit) return;
    throw VelkorError(category, "The " + what + " is nested deeper than the limit of " +
                                    std::to_string(json_depth_limit) + " levels.");
}

nlohmann::json parse_json(std::string_view text, std::string const& category, std::string const& what) {
    return nlohmann::json::parse(text, depth_guard(category, what));
}

nlohmann::json parse_json(std::istream& in, std::string const& category, std::string const& what) {
    return nlohmann::json::parse(in, depth_guard(category, what));
}

nlohmann::json parse_bson(std::vector<unsigned char> const& bytes, std::string const& category,
                          std::string const& what) {
    DepthWalk walk;
    nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &walk, nlohmann::json::input_format_t::bson);
    if (walk.too_deep) check_json_depth(json_depth_limit + 1, category, what);
    return nlohmann::json::from_bson(bytes, true, true);
}

std::string json_excerpt(nlohmann::json const& value) {
    std::string text;
    if (value.is_string()) {
        text = value.get_ref<std::string const&>().substr(0, excerpt_length + 1);
    } else {
        write_excerpt(value, text, excerpt_length);
    }
    if (text.size() > excerpt_length) text.resize(excerpt_length), text += "...";
    return text;
}

}  // namespace velkor
