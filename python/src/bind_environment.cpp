/*
 * Exposes the collision environment to Python: building it from one robot or a set, looking up
 * what it holds, changing its obstacles and asking for collisions. One class object is created
 * first and then passed by reference through the helper functions, which add their methods to it.
 * Several C++ overloads share one Python name; pybind11 tries them in the order of registration
 * and takes the first whose arguments convert, so the number and types of the arguments decide
 * which one runs.
 */
#include "bindings.hpp"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "velkor/environment/environment.hpp"

namespace velkor::python {

namespace {

using Joints = std::vector<double>;
using RobotSet = std::set<std::shared_ptr<Robot>>;
using EnvironmentClass = py::class_<Environment, std::shared_ptr<Environment>>;

// The library takes an empty robot for a valid one: None is refused before it gets there.
std::shared_ptr<Environment> environment_of(RobotSet const& robots, float safety_margin) {
    // Marking the argument none(false) would look at the set itself and not at its members, and
    // pybind11 can turn a None among them into a null pointer, so the set has to be searched here.
    // The exception reaches Python as a TypeError.
    if (robots.contains(nullptr)) throw py::type_error("Environment(): every member of robots must be a Robot, not None.");
    return std::make_shared<Environment>(robots, safety_margin);
}

// Adds one overload of add_obstacle for a shape type, with or without a leading name. Environment
// must have both forms for the Shape, since overload_cast selects a member function by its exact
// parameter types and does not compile without a match.
template <typename Shape>
void def_add_obstacle(EnvironmentClass& environment, bool named) {
    // This is an ordinary run-time branch, so both registrations are compiled for a Shape
    // whichever one is taken.
    if (named) {
        environment.def("add_obstacle",
                        py::overload_cast<std::string const&, Shape const&, Frame const&, std::string const&, float>(
                            &Environment::add_obstacle),
                        py::arg("name"), py::arg("object"), frame_default_arg(), py::arg("color") = "000000",
                        py::arg("safety_margin") = 0.0);
    } else {
        environment.def("add_obstacle",
                        py::overload_cast<Shape const&, Frame const&, std::string const&, float>(
                            &Environment::add_obstacle),
                        py::arg("object"), frame_default_arg(), py::arg("color") = "000000",
                        py::arg("safety_margin") = 0.0);
    }
}

// Adds the lookup, insertion, removal and update of obstacles. The form of add_obstacle that takes
// a whole Obstacle is registered first and is therefore tried before the forms that take a shape.
void def_obstacles(EnvironmentClass& environment) {
    environment
        .def("get_obstacle", &Environment::get_obstacle, py::arg("name"),
             "Get the obstacle with the given name from the environment. Throws an\n"
             "error if no obstacle with the name exists.")
        .def("get_obstacles_by_tag", &Environment::get_obstacles_by_tag, py::arg("tag"),
             "Get all obstacles within the environment that carry the given tag.")
        .def("get_obstacles", &Environment::get_obstacles, "Get all obstacles within the environment")
        .def("add_obstacle", py::overload_cast<Obstacle const&>(&Environment::add_obstacle), py::arg("obstacle"));
    // Seven shapes, first without and then with a name, give 14 overloads; with the one for a
    // whole Obstacle, add_obstacle has 15. In add_obstacle("table", box) the first argument is a
    // string and not a shape, so the unnamed forms do not match and the named Box form does.
    for (bool const named : {false, true}) {
        def_add_obstacle<Box>(environment, named);
        def_add_obstacle<Capsule>(environment, named);
        def_add_obstacle<Convex>(environment, named);
        def_add_obstacle<std::vector<Convex>>(environment, named);
        def_add_obstacle<Cylinder>(environment, named);
        def_add_obstacle<DepthMap>(environment, named);
        def_add_obstacle<Sphere>(environment, named);
    }
    // With none(false), pybind11 answers a None obstacle with a TypeError and the library is not
    // called.
    environment
        .def("remove_obstacle", &Environment::remove_obstacle, py::arg("obstacle").none(false),
             "Removes the given obstacles from the environment and from all\ncollision checking.")
        .def("update_fixed_obstacles", &Environment::update_fixed_obstacles,
             "Updates all fixed obstacles for the internal collision checking. This\n"
             "should be called after changing e.g. the position or size of an\nobstacle.")
        .def("update_depth_map", &Environment::update_depth_map, py::arg("obstacle").none(false),
             "Updates the depths matrix of a given depth map obstacle for the\ninternal collision checking.");
}

// Registers six forms of check_collision: joint values, a waypoint or a tcp frame, each with and
// without a robot in front.
void def_collision_checks(EnvironmentClass& environment) {
    using Shared = std::shared_ptr<Robot> const&;
    using Reference = std::optional<Joints> const&;
    // A reference_config left out arrives as an empty optional, which keeps "no reference" apart
    // from an empty list of joint values.
    environment
        .def("update_joint_position", &Environment::update_joint_position, py::arg("robot").none(false),
             py::arg("joint_position"),
             "Updates the joint position of the given robot for the internal\ncollision checking.")
        .def("check_collision", py::overload_cast<Shared, Joints const&>(&Environment::check_collision),
             py::arg("robot").none(false), py::arg("joint_position"))
        .def("check_collision", py::overload_cast<Joints const&>(&Environment::check_collision),
             py::arg("joint_position"))
        .def("check_collision", py::overload_cast<Shared, CartesianWaypoint const&>(&Environment::check_collision),
             py::arg("robot"), py::arg("waypoint"))
        .def("check_collision", py::overload_cast<Shared, Frame const&, Reference>(&Environment::check_collision),
             py::arg("robot"), py::arg("tcp"), py::arg("reference_config") = py::none())
        .def("check_collision", py::overload_cast<Frame const&, Reference>(&Environment::check_collision),
             py::arg("tcp"), py::arg("reference_config") = py::none())
        .def("check_collision", py::overload_cast<CartesianWaypoint const&>(&Environment::check_collision),
             py::arg("waypoint"))
        .def("get_collision_free_joint_position_nearby", &Environment::get_collision_free_joint_position_nearby,
             py::arg("joint_position"), py::arg("robot") = py::none());
}

}  // namespace

void bind_environment(py::module_& module) {
    // The shared_ptr holder lets C++ code that takes a shared_ptr to the environment keep it alive
    // after Python has dropped its own reference.
    EnvironmentClass environment(module, "Environment");
    // A single robot and a set differ in type, so the first argument selects the constructor; None
    // fits neither and raises a TypeError. A pointer to a member function does not carry the
    // default arguments of its C++ declaration, which is why default_robot goes through a lambda
    // and get_robot states the default of its name again.
    environment
        .def(py::init<std::shared_ptr<Robot>, float>(), py::arg("robot").none(false), py::arg("safety_margin") = 0.0)
        .def(py::init(&environment_of), py::arg("robots"), py::arg("safety_margin") = 0.0)
        .def_property_readonly("safety_margin", &Environment::get_safety_margin,
                               "Environment's global safety margin for collision checking [m]")
        .def_property_readonly("default_robot", [](Environment const& self) { return self.get_robot(); })
        .def("get_robot", &Environment::get_robot, py::arg("name") = "",
             "Get the robot with the given name from the environment. In case there\n"
             "is only a single robot in the environment, the default empty name\n"
             "argument will return this robot. Otherwise throws an error if no robot\n"
             "with the name exists.")
        .def("get_robots", &Environment::get_robots, "Get all robots within the environment")
        .def("get_waypoint", &Environment::get_waypoint, py::arg("name"),
             "Get the waypoint with the given name from the environment. Throws an\n"
             "error if no waypoint with the name exists.")
        .def("get_waypoint_by_tag", &Environment::get_waypoint_by_tag, py::arg("tag"),
             "Get a waypoint within the environment given a tag. If multiple\n"
             "waypoints have the same tag, the first one to be found is returned.")
        .def("get_waypoints_by_tag", &Environment::get_waypoints_by_tag, py::arg("tag"),
             "Get all waypoints within the environment given a tag.")
        .def("get_waypoints", &Environment::get_waypoints, "Get all waypoints within the environment");
    // Both helpers extend the class object made above, so they must run after it; their own order
    // is free because they have no method name in common.
    def_obstacles(environment);
    def_collision_checks(environment);
    environment.def("get_camera", &Environment::get_camera, py::arg("name") = "", "Get a camera from the environment");
}

}  // namespace velkor::python
