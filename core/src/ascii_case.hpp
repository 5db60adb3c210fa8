#pragma once

// Case folding of ASCII letters alone (internal header). std::tolower follows
// the C locale, which a host program (the Python interpreter, for one) may
// have set before the library loads: a Turkish one lowers I to a dotless i, so
// that "INFO" or the tag "ID=7" would match nothing.

#include <string>

namespace velkor::detail {

inline std::string ascii_lower(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace velkor::detail
