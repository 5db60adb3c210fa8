#include "bindings.hpp"

#include <memory>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "member_views.hpp"
#include "state_items.hpp"
#include "velkor/obstacle.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor::python {

namespace {

// Registers the unnamed and the named constructor for one kind of geometry.
template <typename Shape>
void def_constructors_for(py::class_<Obstacle, Element, std::shared_ptr<Obstacle>>& obstacle, py::arg_v const& origin,
                          bool named) {
    if (named) {
        obstacle.def(py::init<std::string const&, Shape const&, Frame const&, std::string const&, float>(),
                     py::arg("name"), py::arg("collision"), origin, py::arg("color") = "000000",
                     py::arg("safety_margin") = 0.0);
    } else {
        obstacle.def(py::init<Shape const&, Frame const&, std::string const&, float>(), py::arg("collision"),
                     origin, py::arg("color") = "000000", py::arg("safety_margin") = 0.0);
    }
}

template <typename Shape>
void def_conversion_from() {
    py::implicitly_convertible<Shape, Obstacle>();
}

// Tags, the visual reference and the robot are not part of the state.
py::tuple obstacle_state(Obstacle const& obstacle) {
    return py::make_tuple(obstacle.name, obstacle.color, py::cast(obstacle.collision), obstacle.origin,
                          obstacle.for_visual, obstacle.for_collision, obstacle.safety_margin);
}

std::shared_ptr<Obstacle> obstacle_from_state(py::tuple const& state) {
    auto obstacle = std::make_shared<Obstacle>();
    obstacle->name = state_item<std::string>(state, 0);
    obstacle->color = state_item<std::string>(state, 1);
    obstacle->collision = state_item<Geometry>(state, 2);
    obstacle->origin = state_item<Frame>(state, 3);
    obstacle->for_visual = state_item<bool>(state, 4);
    obstacle->for_collision = state_item<bool>(state, 5);
    obstacle->safety_margin = state_item<float>(state, 6);
    return obstacle;
}

// The robot is shared with its environment when it has an owner; a robot
// without one is handed out as a reference. A copy of a link obstacle may
// outlive its arm: then there is no robot to hand out.
py::object robot_of(Obstacle const& obstacle) {
    if (obstacle.robot == nullptr || obstacle.robot_alive.expired()) return py::none();
    auto* robot = const_cast<RobotArm*>(obstacle.robot);
    if (auto shared = robot->weak_from_this().lock()) return py::cast(shared);
    return py::cast(robot, py::return_value_policy::reference);
}

}  // namespace

py::arg_v frame_default_arg() {
    return py::arg_v("origin", Frame::Identity(), "Frame()");
}

// The geometry reads as a view into the obstacle (a list of meshes as a new
// list of views of them): `obstacle.collision.depths = ...` changes the
// obstacle. Giving the obstacle a shape of another kind leaves an earlier view
// with its own copy of the shape it showed.
void bind_obstacle(py::module_& module) {
    py::class_<Obstacle, Element, std::shared_ptr<Obstacle>> obstacle(module, "Obstacle", "");
    // One default frame for every overload: omitting `origin` always passes this object.
    py::arg_v const origin = frame_default_arg();
    for (bool const named : {false, true}) {
        def_constructors_for<Box>(obstacle, origin, named);
        def_constructors_for<Capsule>(obstacle, origin, named);
        def_constructors_for<Convex>(obstacle, origin, named);
        def_constructors_for<std::vector<Convex>>(obstacle, origin, named);
        def_constructors_for<Cylinder>(obstacle, origin, named);
        def_constructors_for<DepthMap>(obstacle, origin, named);
        def_constructors_for<Sphere>(obstacle, origin, named);
    }
    obstacle
        .def_readwrite("color", &Obstacle::color,
                       "The hex-string representation of the obstacle\u2019s color, without the\nleading #.")
        .def_property(
            "collision",
            [](py::object const& self) { return member_view<Obstacle>(self, self.cast<Obstacle&>().collision); },
            [](Obstacle& self, Geometry const& collision) { assign_member(self.collision, collision); },
            "The object for collision checking (and/or visualization).")
        .def_readonly("for_visual", &Obstacle::for_visual, "Whether this obstacle is used for visualization.")
        .def_readonly("for_collision", &Obstacle::for_collision,
                      "Whether this obstacle is used for collision checking.")
        .def_readwrite("safety_margin", &Obstacle::safety_margin,
                       "An additional obstacle-specific safety margin for collision checking\n"
                       "(on top of the environment's global safety margin).")
        .def_property_readonly("robot", &robot_of)
        .def("with_origin", &Obstacle::with_origin, py::arg("origin"))
        .def(py::pickle(&obstacle_state, &obstacle_from_state));

    def_conversion_from<Box>();
    def_conversion_from<Capsule>();
    def_conversion_from<Convex>();
    def_conversion_from<std::vector<Convex>>();
    def_conversion_from<Cylinder>();
    def_conversion_from<DepthMap>();
    def_conversion_from<Sphere>();
}

}  // namespace velkor::python
