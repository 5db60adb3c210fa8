#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace velkor {

// The exception type of the library: a category word naming the failing area
// and a human-readable message. what() is "\n[velkor.exception.<category>]\n\t<message>\n".
class VelkorError : public std::runtime_error {
public:
    VelkorError(std::string const& category, std::string const& message);

    std::string category;
    std::string message;
};

// Failure to load a project, a motion plan or a robot description.
class VelkorLoadProjectError : public VelkorError {
public:
    explicit VelkorLoadProjectError(std::string const& message);
};

// Joint vectors in messages: values joined by ", " in the stream's general
// notation with `precision` significant digits.
std::string format_vector(std::vector<double> const& values, int precision);

}  // namespace velkor
