#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "file_references.hpp"
#include "velkor/camera.hpp"
#include "velkor/convex.hpp"
#include "velkor/error.hpp"
#include "velkor/input_file.hpp"
#include "velkor/json_util.hpp"
#include "velkor/loading/uid.hpp"
#include "velkor/planner.hpp"

namespace velkor {

namespace {

using nlohmann::json;

// Mesh references are resolved against the project's folder while it loads,
// and stay so after a successful load: the project's meshes and robots store
// their files relative to it and must read back what they write (a copy, or
// a pickled motion in Python). A failed load gives the caller's base path
// back, so that it never points at the folder of a project that was refused.
class BasePathScope {
public:
    explicit BasePathScope(std::filesystem::path const& base_path) : saved(Convex::base_path) {
        Convex::base_path = base_path;
    }
    BasePathScope(BasePathScope const&) = delete;
    BasePathScope& operator=(BasePathScope const&) = delete;
    ~BasePathScope() {
        if (!kept) Convex::base_path = saved;
    }

    // Leaves the project's folder as the base path for good.
    void keep() { kept = true; }

private:
    std::filesystem::path saved;
    bool kept = false;
};

// The environment's safety margin, kept as a float. Beyond the float range
// it is infinite (a plain conversion of such a number is undefined), which
// the collision world refuses as no finite margin.
float security_margin(json const& env) {
    double const margin = env.value("security_margin", 0.0);
    if (std::abs(margin) > std::numeric_limits<float>::max()) {
        return margin > 0.0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(margin);
}

json const& project_member(json const& env, char const* key) {
    auto const found = env.find(key);
    if (found == env.end()) {
        throw VelkorLoadProjectError("Missing key '" + std::string(key) + "' in the project's environment.");
    }
    return *found;
}

std::string name_or(json const& element, std::string const& fallback) {
    if (!element.is_object()) return fallback;
    auto const found = element.find("name");
    return found != element.end() && found->is_string() ? found->get<std::string>() : fallback;
}

// The project's robots by name, each with the element it was loaded from: a
// repeated name keeps the first robot, and an element dropped so has none.
struct LoadedRobots {
    std::map<std::string, std::shared_ptr<Robot>> by_name;
    std::map<std::string, json const*> element_of;
};

LoadedRobots load_robots(json const& elements, std::filesystem::path const& base_path) {
    LoadedRobots robots;
    for (auto const& element : elements) {
        std::shared_ptr<Robot> robot;
        try {
            robot = Robot::load_from_json(element, base_path);
        } catch (json::exception const&) {
            throw VelkorLoadProjectError("Error while loading robot '" + name_or(element, "Unknown") + "' from file.");
        }
        if (robots.by_name.emplace(robot->name, robot).second) robots.element_of.emplace(robot->name, &element);
    }
    return robots;
}

json resolve_waypoint(json const& uid, UidIndex const& waypoints, std::string const& motion_name) {
    auto const text = uid.get<std::string>();
    try {
        return waypoints.at(text);
    } catch (VelkorMissingUUIDError const& error) {
        throw VelkorLoadProjectError("For motion '" + motion_name + "', could not find a waypoint with uid '" +
                                     error.uid + "'.");
    }
}

// The robot a project motion names by uid, as loaded into `robots`.
std::shared_ptr<Robot> motion_robot(std::string const& uid, UidIndex const& elements, LoadedRobots const& robots,
                                    std::string const& motion_name) {
    json const* element = nullptr;
    try {
        element = &elements.at(uid);
    } catch (VelkorMissingUUIDError const& error) {
        throw VelkorLoadProjectError("For motion '" + motion_name + "', could not find a robot with uid '" +
                                     error.uid + "'.");
    }
    // An element dropped as a duplicate name (its name leads to the robot of
    // another element), or whose robot carries another name, has no loaded
    // robot to plan with.
    std::string const name = name_or(*element, "");
    auto const found = robots.by_name.find(name);
    if (found == robots.by_name.end() || robots.element_of.at(name) != element) {
        throw VelkorLoadProjectError("For motion '" + motion_name + "', the robot with uid '" + uid +
                                     "' is not part of the environment.");
    }
    return found->second;
}

// The project's waypoints and robots by uid, indexed once for all its
// motions: a search of every waypoint per motion made loading grow with
// motions times waypoints.
struct ProjectUids {
    UidIndex waypoints;
    UidIndex robots;
};

Motion load_motion(json m, ProjectUids const& uids, LoadedRobots const& robots, Environment const& environment) {
    std::string const motion_name = name_or(m, "?");
    m["start"] = resolve_waypoint(m.at("start"), uids.waypoints, motion_name);
    m["goal"] = resolve_waypoint(m.at("goal"), uids.waypoints, motion_name);
    if (m.contains("waypoints")) {
        // Resolved in place: anything but a list would change its own type
        // while it is walked.
        json& via = m.at("waypoints");
        if (!via.is_array()) {
            throw VelkorLoadProjectError("For motion '" + motion_name +
                                         "', the key 'waypoints' must be a list of waypoint uids.");
        }
        for (auto& element : via) element = resolve_waypoint(element, uids.waypoints, motion_name);
    }

    Motion motion;
    from_json(m, motion);

    // The motion plans with `robot`; the collision world holds `shared_robot`.
    bool const has_robot = m.contains("robot");
    if (m.contains("custom_robot")) {
        // A robot's reader takes the keys of an object it finds and passes
        // over anything else: settings given otherwise would go unused (null
        // stands for none, as before).
        if (auto const& settings = m.at("custom_robot"); !settings.is_object() && !settings.is_null()) {
            throw VelkorLoadProjectError("For motion '" + motion_name +
                                         "', the key 'custom_robot' must be an object of robot settings.");
        }
        motion.shared_robot = has_robot ? motion_robot(m.at("robot").get<std::string>(), uids.robots, robots,
                                                       motion_name)
                                        : environment.get_robot("");
        motion.robot = motion.shared_robot->clone();
        motion.robot->from_json(m.at("custom_robot"));
    } else if (has_robot) {
        motion.shared_robot = motion_robot(m.at("robot").get<std::string>(), uids.robots, robots, motion_name);
        motion.robot = motion.shared_robot;
    }
    return motion;
}

}  // namespace

std::shared_ptr<Planner> Planner::load_from_json(json const& project, std::filesystem::path const& base_path) {
    BasePathScope scope(base_path);
    if (!project.is_object() || !project.contains("environment")) {
        throw VelkorLoadProjectError("There is no environment defined in the project.");
    }
    json const& env = project.at("environment");
    loading::check_file_references(project, base_path);

    float const margin = security_margin(env);
    auto const robots = load_robots(project_member(env, "robots"), base_path);
    if (robots.by_name.empty()) throw VelkorLoadProjectError("There is no robot inside the environment.");

    std::set<std::shared_ptr<Robot>> robot_set;
    for (auto const& [robot_name, robot] : robots.by_name) robot_set.insert(robot);
    auto environment = std::make_shared<Environment>(robot_set, margin);
    environment->add_obstacles(project_member(env, "obstacles"));

    if (env.contains("cameras")) {
        for (auto const& element : env.at("cameras")) {
            Camera camera;
            from_json(element, camera);
            environment->cameras.emplace(camera.name, std::make_shared<Camera>(camera));
        }
    }
    for (auto const& element : project_member(env, "waypoints")) {
        Point point;
        from_json(element, point);
        environment->waypoints.emplace(element.at("name").get<std::string>(), point);
    }

    auto planner = env.contains("delta_time")
                       ? std::make_shared<Planner>(environment, env.at("delta_time").get<double>())
                       : std::make_shared<Planner>(environment);
    if (project.contains("name")) planner->name = project.at("name").get<std::string>();

    ProjectUids const uids{UidIndex(project_member(env, "waypoints")), UidIndex(project_member(env, "robots"))};
    for (auto const& element : project_member(env, "motions")) {
        planner->add_motion(load_motion(element, uids, robots, *environment));
    }
    scope.keep();
    return planner;
}

std::shared_ptr<Planner> Planner::load_from_json_file(std::filesystem::path const& file,
                                                      std::filesystem::path const& base_path) {
    std::ifstream stream = open_input_file(file);
    if (!stream.is_open()) {
        throw VelkorLoadProjectError("Could not open the uncompressed project file at '" + file.string() + "'.");
    }
    json document;
    try {
        // Bounded nesting, as for every other document the library reads.
        document = parse_json(stream, "project", "project file");
    } catch (VelkorLoadProjectError const&) {
        throw;
    } catch (VelkorError const& error) {
        throw VelkorLoadProjectError(error.message);
    }
    return load_from_json(document, base_path);
}

}  // namespace velkor
