// Companion module of the Python tests: hands out library objects whose own
// bindings do not exist yet, and throws library and standard errors so that
// the tests see how the module `velkor` translates them. Import `velkor` first:
// the types and translators are the ones it registers.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "velkor/element.hpp"
#include "velkor/environment/environment.hpp"
#include "velkor/error.hpp"
#include "velkor/obstacle.hpp"
#include "velkor/targets/cartesian_waypoint.hpp"
#include "velkor/targets/waypoint.hpp"

namespace py = pybind11;

namespace {
std::shared_ptr<velkor::Element> kept_element;
}

PYBIND11_MODULE(_velkor_testing, module) {
    py::module_::import("velkor");

    module.def("make_element", [](std::string const& name, std::vector<std::string> const& tags) {
        auto element = std::make_shared<velkor::Element>();
        element->name = name;
        element->tags = tags;
        return element;
    });
    // One element that the native side keeps: every call returns the same object.
    module.def("kept_element", [] {
        if (!kept_element) kept_element = std::make_shared<velkor::Element>();
        return kept_element;
    });
    module.def("kept_element_name", [] { return kept_element ? kept_element->name : std::string(); });
    module.def("kept_element_translation", [] {
        auto const& t = kept_element->origin.translation();
        return std::vector<double>{t.x(), t.y(), t.z()};
    });

    // A function that only takes an obstacle: shapes reach it by implicit conversion.
    module.def("pass_obstacle", [](std::shared_ptr<velkor::Obstacle> const& obstacle) { return obstacle; });

    // Functions that only take one kind of waypoint: lists and frames reach them by implicit conversion.
    module.def("pass_waypoint", [](std::shared_ptr<velkor::Waypoint> const& waypoint) { return waypoint; });
    module.def("pass_cartesian_waypoint",
               [](std::shared_ptr<velkor::CartesianWaypoint> const& waypoint) { return waypoint; });

    module.def("throw_velkor_error", [](std::string const& category, std::string const& message) {
        throw velkor::VelkorError(category, message);
    });
    module.def("throw_load_project_error", [](std::string const& message) {
        throw velkor::VelkorLoadProjectError(message);
    });
    module.def("throw_standard_error", [](std::string const& kind, std::string const& message) {
        if (kind == "invalid_argument") throw std::invalid_argument(message);
        if (kind == "out_of_range") throw std::out_of_range(message);
        if (kind == "overflow_error") throw std::overflow_error(message);
        if (kind == "runtime_error") throw std::runtime_error(message);
        throw 42;
    });

    // Fills the named waypoints of an environment, as a project reader does:
    // a bare joint position, a tagged Waypoint, a tagged Region and an
    // untagged CartesianWaypoint.
    module.def("add_waypoints", [](std::shared_ptr<velkor::Environment> const& environment) {
        velkor::Waypoint home(std::vector<double>{0.0, -1.57, 1.57, 0.0, 1.57, 0.0});
        home.tags = {"rest"};
        velkor::Region bin(std::vector<double>(6, -0.1), std::vector<double>(6, 0.1));
        bin.tags = {"rest", "drop"};
        environment->waypoints["a_joints"] = std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
        environment->waypoints["b_home"] = home;
        environment->waypoints["c_bin"] = bin;
        environment->waypoints["d_pose"] = velkor::CartesianWaypoint(velkor::Frame::Identity());
    });
}
