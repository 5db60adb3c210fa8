/*
 * Exposes the live link to Velkor Orlith to Python: the Orlith class, its nested Action and Events
 * types, and the CameraStream enum. Python code either calls an Orlith method directly, or has a
 * static method of Events build an Action and hands it to run_action. Actions can also be stored
 * in an Events object under a time and passed to run_trajectory or run_events. The registration
 * order matters, because pybind11 builds signatures and default values while the methods are being
 * defined, and both look up types registered before that moment.
 */
#include "bindings.hpp"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <pybind11/stl.h>

#include "velkor/orlith.hpp"

namespace velkor::python {

namespace {

using Joints = std::vector<double>;
using Depths = std::vector<std::vector<double>>;
using RobotPtr = std::shared_ptr<Robot>;
using CameraPtr = std::shared_ptr<Camera>;
using Events = Orlith::Events;
using Action = Orlith::Action;

// Used twice: as the docstring of the Events class and as that of its constructor, so help() shows
// the same text for both. The line breaks are part of the text that Python shows.
char const* const events_doc =
    "A container that maps a specific timing to one or multiple actions.\nThe static methods of this class do "
    "not change the visualization in\nVelkor Orlith immediately, but only return an action that can be\n"
    "executed later (e.g. alongside a trajectory).";

// The optional robot of a message: None (the default) names no robot.
py::arg_v no_robot() { return py::arg("robot") = py::none(); }
// The camera counterpart of no_robot, for messages that may leave the camera out. The encoded
// image setters and getter don't use it: they declare a plain py::arg("camera"), so leaving the
// camera out there raises a TypeError.
py::arg_v no_camera() { return py::arg("camera") = py::none(); }

// Fills the Events class with static factories and the item assignment. The factories share their
// names and argument names with the methods of Orlith, so a direct call such as
// orlith.add_obstacle(box) becomes a deferred one as Orlith.Events.add_obstacle(box). A message
// that should work both ways has to be bound here and in bind_orlith_members;
// set_camera_point_cloud, for one, is bound on Orlith alone.
void bind_events(py::class_<Events>& events) {
    // Item assignment goes through emplace, so it adds an entry and doesn't replace one as a
    // Python dict would. After events[1.5] = a and events[1.5] = b both actions are kept, and a
    // plays before b. Only __setitem__ is defined, so reading events[1.5] from Python fails.
    events.def(py::init<>(), events_doc)
        .def_static("set_joint_position", &Events::set_joint_position, py::arg("joint_position"), no_robot(),
                    "Returns an action that sets the joint position of the given robot, or\nthe last active robot "
                    "instead.")
        .def_static("set_item", &Events::set_item, py::arg("obstacle"), no_robot(),
                    "Returns an action that sets the item obstacle of the given robot, or\nthe last active robot "
                    "instead.")
        .def_static("set_material", &Events::set_material, py::arg("material"), no_robot(),
                    "Returns an action that sets the material of the given robot, or the\nlast active robot "
                    "instead.")
        .def_static("add_robot", &Events::add_robot, py::arg("robot"),
                    "Returns an action that adds the given robot to the environment.")
        .def_static("add_obstacle", &Events::add_obstacle, py::arg("obstacle"),
                    "Returns an action that adds the given obstacle to the environment.")
        .def_static("add_waypoint", &Events::add_waypoint, py::arg("point"),
                    "Returns an action that adds the given Cartesian waypoint to the\nenvironment.")
        .def_static("update_obstacle", &Events::update_obstacle, py::arg("obstacle"),
                    "Returns an action that updates the obstacle with the same name.")
        .def_static("remove_obstacle", &Events::remove_obstacle, py::arg("obstacle"),
                    "Returns an action that removes the given obstacle (by name) from the\nenvironment.")
        .def_static("set_io_signal", &Events::set_io_signal, py::arg("name"), py::arg("value"), no_robot(),
                    "Returns an action that sets an I/O signal of the given robot, or the\nlast active robot "
                    "instead.")
        .def_static("set_camera_image_encoded", &Events::set_camera_image_encoded, py::arg("image"),
                    py::arg("camera"), "Returns an action that sets an image for a camera encoded as a string.")
        .def_static("set_camera_depth_map", &Events::set_camera_depth_map, py::arg("depths"), py::arg("x"),
                    py::arg("y"), no_camera(), "Returns an action that sets the depth map visualization of a camera.")
        .def_static("add_camera", &Events::add_camera, py::arg("camera"), "Returns an action that adds a camera.")
        .def_static("update_camera", &Events::update_camera, py::arg("camera"),
                    "Returns an action that updates a camera with the same name.")
        .def_static("remove_camera", &Events::remove_camera, py::arg("camera"),
                    "Returns an action that removes a camera.")
        // After every action already at that time: equal times play in the order assigned.
        .def("__setitem__", [](Events& self, double time, Action const& action) { self.emplace(time, action); });
}

// Binds the methods that act on a connection. pybind11 can't see default arguments of a C++
// function through its pointer, so each default is spelled out here, such as the 3.0 of timeout in
// both the constructor and reconnect; changing one in the C++ header leaves the Python default as
// it was. Events must already be registered when this runs: the default of run_trajectory converts
// an Events() to a Python object at definition time, and an unregistered type would make the
// module import fail.
void bind_orlith_members(py::class_<Orlith, std::shared_ptr<Orlith>>& orlith) {
    // port and speedup are bound as plain members: assigning one stores the value and calls no
    // method of Orlith. is_connected is a property backed by a method, so each read asks anew and
    // Python can't assign it. For the events default, the text "Orlith.Events()" only replaces the
    // object's repr in the signature.
    orlith
        .def(py::init<bool, double>(), py::arg("auto_connect") = true, py::arg("timeout") = 3.0,
             "Interface Velkor Orlith via code. Connects to Velkor Orlith\nautomatically - please make sure to "
             "enable the Orlith Live feature in\nthe Velkor Orlith settings.")
        .def("reconnect", &Orlith::reconnect, py::arg("timeout") = 3.0, "Reconnect to Orlith Live")
        .def_readwrite("port", &Orlith::port, "Port of the websocket connection")
        .def_readwrite("speedup", &Orlith::speedup,
                       "A factor to speed up or slow down running trajectories or events.")
        .def_property_readonly("is_connected", &Orlith::is_connected,
                               "Whether the library is connected to Orlith Live")
        .def("set_joint_position", &Orlith::set_joint_position, py::arg("joint_position"), no_robot(),
             "Sets the joint position of the given robot, or the last active robot\ninstead.")
        .def("set_item", &Orlith::set_item, py::arg("obstacle"), no_robot(),
             "Sets the item obstacle of the given robot, or the last active robot\ninstead.")
        .def("set_material", &Orlith::set_material, py::arg("material"), no_robot(),
             "Sets the material of the given robot, or the last active robot\ninstead.")
        .def("add_robot", &Orlith::add_robot, py::arg("robot"), "Adds the given robot to the environment.")
        .def("add_obstacle", &Orlith::add_obstacle, py::arg("obstacle"), "Adds the given obstacle to the environment.")
        .def("add_waypoint", &Orlith::add_waypoint, py::arg("point"),
             "Adds the given Cartesian waypoint to the environment.")
        .def("update_obstacle", &Orlith::update_obstacle, py::arg("obstacle"),
             "Updates the obstacle with the same name.")
        .def("remove_obstacle", &Orlith::remove_obstacle, py::arg("obstacle"),
             "Removes the given obstacle (by name) from the environment.")
        .def("set_io_signal", &Orlith::set_io_signal, py::arg("name"), py::arg("value"), no_robot(),
             "Sets an I/O signal of the given robot, or the last active robot\ninstead.")
        .def("set_camera_image_encoded", &Orlith::set_camera_image_encoded, py::arg("image"), py::arg("camera"),
             "Sets an image for a camera encoded as a string.")
        .def("set_camera_depth_map", &Orlith::set_camera_depth_map, py::arg("depths"), py::arg("x"), py::arg("y"),
             no_camera(), "Sets the depth map visualization of a camera.")
        .def("set_camera_point_cloud", &Orlith::set_camera_point_cloud, py::arg("points"), no_camera(),
             "Sets the point cloud visualization of a camera.")
        .def("add_camera", &Orlith::add_camera, py::arg("camera"), "Adds a camera in Velkor Orlith.")
        .def("update_camera", &Orlith::update_camera, py::arg("camera"),
             "Updates the camera with the same name in Velkor Orlith.")
        .def("remove_camera", &Orlith::remove_camera, py::arg("camera"), "Removes a camera in Velkor Orlith.")
        .def("run_action", &Orlith::run_action, py::arg("action"), "Run the given action in Velkor Orlith.")
        // One shared empty default, only read by the playback.
        .def("run_trajectory", &Orlith::run_trajectory, py::arg("trajectory"),
             py::arg_v("events", Events(), "Orlith.Events()"), py::arg("loop_forever") = false, no_robot(),
             "Runs a trajectory for the given robot (or the last active robot) in\nVelkor Orlith, alongside the "
             "events at the specified timings.\nOptionally, the visualization can be looped.")
        .def("run_events", &Orlith::run_events, py::arg("events"),
             "Run the events at the specified timings in Velkor Orlith.")
        .def("get_joint_position", &Orlith::get_joint_position, no_robot(), "Get the joint position of a robot.")
        .def("get_camera_image_encoded", &Orlith::get_camera_image_encoded, py::arg("stream"), py::arg("camera"),
             "Get an image from a camera encoded as a string.")
        .def("reset", &Orlith::reset,
             "Resets the environment to the state before a trajectory or events were\nrun. In particular, it "
             "removes all obstacles there were added\ndynamically.");
}

}  // namespace

// Entry point for this group of bindings, run once while the module is set up. Types come first
// and the methods that mention them last.
void bind_live_link(py::module_& module) {
    // export_values also places Color and Depth in the module itself, next to CameraStream.Color
    // and CameraStream.Depth, so these two names are taken at module level.
    py::enum_<CameraStream>(module, "CameraStream", "Possible streams of a camera")
        .value("Color", CameraStream::Color)
        .value("Depth", CameraStream::Depth)
        .export_values();

    // Created before its members are bound, because the class object is the scope in which Action
    // and Events are nested.
    py::class_<Orlith, std::shared_ptr<Orlith>> orlith(
        module, "Orlith", "Helper class to connect and visualize trajectories and events in\nVelkor Orlith.");
    // No constructor is bound, so Python gets an Action from the static methods of Events and
    // can't create one itself. Registering it before Events lets the signatures there show the
    // Python name and not the C++ type.
    py::class_<Action>(orlith, "Action",
                       "An action that can be performed in Velkor Orlith, e.g. setting a robot\nto a specific joint "
                       "position or adding an obstacle to the environment.");
    // Nested in Orlith, so Python reaches it as Orlith.Events.
    py::class_<Events> events(orlith, "Events", events_doc);
    bind_events(events);
    // Runs last because it needs Action for run_action, Events for run_events and the default of
    // run_trajectory, and CameraStream for get_camera_image_encoded.
    bind_orlith_members(orlith);
}

}  // namespace velkor::python
