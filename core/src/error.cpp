#include "velkor/error.hpp"

#include <locale>
#include <sstream>

namespace velkor {

namespace {
std::string compose(std::string const& category, std::string const& message) {
    return "\n[velkor.exception." + category + "]\n\t" + message + "\n";
}
}  // namespace

VelkorError::VelkorError(std::string const& category, std::string const& message)
    : std::runtime_error(compose(category, message)), category(category), message(message) {}

VelkorLoadProjectError::VelkorLoadProjectError(std::string const& message)
    : VelkorError("project", message) {}

std::string format_vector(std::vector<double> const& values, int precision) {
    std::ostringstream out;
    // Messages print numbers the same everywhere: a global locale with a
    // decimal comma or digit grouping would make "1,5, 2" of [1.5, 2].
    out.imbue(std::locale::classic());
    out.precision(precision);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out << ", ";
        out << values[i];
    }
    return out.str();
}

}  // namespace velkor
