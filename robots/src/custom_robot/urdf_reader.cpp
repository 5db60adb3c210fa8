// Reading a CustomRobot from a URDF file: the chain from a base link to an end
// link, the limits of every moving joint, joint origins and axes, and the
// collision mesh of every link of the chain and of the base link.

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "velkor/convex.hpp"
#include "velkor/custom_robot/custom_robot.hpp"
#include "velkor/custom_robot/urdf.hpp"
#include "velkor/error.hpp"
#include "velkor/obstacle.hpp"

namespace velkor::robots {

namespace urdf {

namespace {

double parse_number(std::string_view text, std::string const& context) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double value = 0.0;
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) {
        throw VelkorError("urdf", "The number '" + std::string(text) + "'" + context + " is out of range.");
    }
    // "nan" reads as a number too, but measures nothing.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() || std::isnan(value)) {
        throw VelkorError("urdf", "Could not read '" + std::string(text) + "'" + context + " as a number.");
    }
    return value;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::vector<double> parse_vector(std::string const& text) {
    std::vector<double> values;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) ++i;
        std::size_t const start = i;
        while (i < text.size() && !is_blank(text[i])) ++i;
        if (i > start) values.push_back(parse_number(std::string_view(text).substr(start, i - start), " in the URDF file"));
    }
    if (values.empty()) return {0.0, 0.0, 0.0};
    return values;
}

}  // namespace urdf

namespace {

using pugi::xml_node;

std::string in_quotes(std::string const& name) { return "'" + name + "'"; }

// The line (from 1) of a byte offset in a file.
std::size_t line_of(std::filesystem::path const& file, std::ptrdiff_t offset) {
    std::ifstream in(file, std::ios::binary);
    std::size_t line = 1;
    char c = 0;
    for (std::ptrdiff_t i = 0; i < offset && in.get(c); ++i) {
        if (c == '\n') ++line;
    }
    return line;
}

// Elements of the description by name, the first in document order for each
// name. Looked up once per link of the chain, so that a long chain reads in
// time proportional to its length.
using NodesByName = std::unordered_map<std::string, xml_node>;

// The joints by the link named in their child element.
NodesByName joints_by_child(xml_node robot) {
    NodesByName joints;
    for (xml_node joint : robot.children("joint")) {
        if (xml_node const child = joint.child("child")) joints.emplace(child.attribute("link").value(), joint);
    }
    return joints;
}

NodesByName links_by_name(xml_node robot) {
    NodesByName links;
    for (xml_node link : robot.children("link")) links.emplace(link.attribute("name").value(), link);
    return links;
}

xml_node find(NodesByName const& nodes, std::string const& name) {
    auto const it = nodes.find(name);
    return it == nodes.end() ? xml_node() : it->second;
}

xml_node joint_towards_base(NodesByName const& joints, std::string const& link) {
    xml_node const joint = find(joints, link);
    if (!joint) {
        throw VelkorError("urdf", "Could not find a joint with a child link named " + in_quotes(link) + " in the URDF file.");
    }
    return joint;
}

// Walks from the end link toward the base link and calls visit(joint, link)
// for every joint of the chain. A chain that runs into a loop is rejected.
template <class Visit>
void walk_chain(NodesByName const& joints, std::string const& base_link, std::string const& end_link, Visit visit) {
    std::set<std::string> seen;
    std::string current = end_link;
    while (!current.empty() && current != base_link) {
        if (!seen.insert(current).second) {
            throw VelkorError("urdf", "The chain from " + in_quotes(base_link) + " to " + in_quotes(end_link) +
                                          " in the URDF file runs in a loop through link " + in_quotes(current) + ".");
        }
        xml_node const joint = joint_towards_base(joints, current);
        visit(joint, current);
        current = joint.child("parent").attribute("link").value();
    }
}

// Whether the base link, with every link fixed to it, bears a joint that
// moves other than `own_joint` (the chain's first one that moves): another
// arm shares the base (the body of a robot of two arms), which then is not
// this arm's own.
bool base_bears_another_arm(xml_node robot, std::string const& base_link, std::string const& own_joint) {
    std::unordered_multimap<std::string, xml_node> by_parent;
    for (xml_node joint : robot.children("joint")) {
        by_parent.emplace(joint.child("parent").attribute("link").value(), joint);
    }
    std::set<std::string> seen{base_link};
    std::vector<std::string> open{base_link};
    while (!open.empty()) {
        std::string const link = open.back();
        open.pop_back();
        auto const [from, to] = by_parent.equal_range(link);
        for (auto it = from; it != to; ++it) {
            pugi::xml_attribute const type = it->second.attribute("type");
            if (!type || std::string(type.value()) != "fixed") {
                if (it->second.attribute("name").value() != own_joint) return true;
                continue;
            }
            std::string const child = it->second.child("child").attribute("link").value();
            if (seen.insert(child).second) open.push_back(child);
        }
    }
    return false;
}

double limit_value(xml_node limit, char const* attribute, double fallback, std::string const& joint) {
    pugi::xml_attribute const a = limit.attribute(attribute);
    if (!a) return fallback;
    std::vector<double> const values = urdf::parse_vector(a.value());
    if (values.size() != 1) {
        throw VelkorError("urdf", "The limit '" + std::string(attribute) + "' of joint " + in_quotes(joint) +
                                      " in the URDF file must be one number, not '" + a.value() + "'.");
    }
    return values.front();
}

// A limit on how fast a joint may move (velocity, acceleration or jerk): a
// positive finite number. Zero, a negative or an infinite limit leaves
// nothing to plan with, and every plan would fail without saying why.
double rate_limit(xml_node limit, char const* attribute, double fallback, std::string const& joint) {
    double const value = limit_value(limit, attribute, fallback, joint);
    if (value > 0.0 && std::isfinite(value)) return value;
    std::string const where =
        "The limit '" + std::string(attribute) + "' of joint " + in_quotes(joint) + " in the URDF file";
    if (pugi::xml_attribute const a = limit.attribute(attribute)) {
        throw VelkorError("urdf", where + " must be a positive finite number, not '" + a.value() + "'.");
    }
    // Not given: eight times the limit before it, beyond every double.
    throw VelkorError("urdf",
                      where + " is not given, and its default of eight times the limit before it is not finite.");
}

// Three numbers of an attribute; more are ignored, fewer are an error.
// `owner` names the element's joint or link in messages.
Eigen::Vector3d three_numbers(xml_node element, char const* attribute, std::string const& owner,
                              Eigen::Vector3d const& fallback) {
    pugi::xml_attribute const a = element.attribute(attribute);
    if (!element || !a) return fallback;
    std::vector<double> const v = urdf::parse_vector(a.value());
    if (v.size() < 3) {
        throw VelkorError("urdf", "The attribute '" + std::string(attribute) + "' of the " + element.name() +
                                      " of " + owner + " in the URDF file needs three numbers, not '" +
                                      a.value() + "'.");
    }
    // A joint placed or turned by an infinite amount poses its links nowhere.
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) {
        throw VelkorError("urdf", "The attribute '" + std::string(attribute) + "' of the " + element.name() +
                                      " of " + owner + " in the URDF file needs finite numbers, not '" +
                                      a.value() + "'.");
    }
    return {v[0], v[1], v[2]};
}

// An `origin` element as a frame: translation xyz, then yaw, pitch and roll
// about the fixed axes z, y and x.
Frame placement(xml_node origin, std::string const& owner) {
    Eigen::Vector3d const xyz = three_numbers(origin, "xyz", owner, Eigen::Vector3d::Zero());
    Eigen::Vector3d const rpy = three_numbers(origin, "rpy", owner, Eigen::Vector3d::Zero());
    return Frame(Frame::from_translation(xyz.x(), xyz.y(), xyz.z()) * Frame::Rz(rpy.z()) * Frame::Ry(rpy.y()) *
                 Frame::Rx(rpy.x()));
}

// The scale of a mesh element: none, or one factor for every axis.
std::optional<float> mesh_scale(xml_node mesh, std::string const& link) {
    if (!mesh.attribute("scale")) return std::nullopt;
    Eigen::Vector3d const s = three_numbers(mesh, "scale", "link " + in_quotes(link), Eigen::Vector3d::Ones());
    if (s.x() != s.y() || s.x() != s.z() || !(s.x() > 0.0)) {
        throw VelkorError("urdf", "The collision mesh of link " + in_quotes(link) + " has the scale '" +
                                      mesh.attribute("scale").value() +
                                      "': only one positive factor for every axis is supported.");
    }
    return static_cast<float>(s.x());
}

Obstacle link_obstacle(xml_node link, std::string const& name, std::filesystem::path const& file) {
    // The collision geometry sits where its own origin places it in the link,
    // at the size its scale gives it.
    xml_node const collision = link.child("collision");
    xml_node const mesh_node = collision.child("geometry").child("mesh");
    std::string const mesh = mesh_node.attribute("filename").value();
    if (mesh.empty()) return Obstacle(name, Sphere{0.01f}, Frame::Identity(), "000000", 0.0f);
    if (mesh.find("://") != std::string::npos) {
        throw VelkorError("urdf", "The collision mesh '" + mesh + "' of link " + in_quotes(name) +
                                      " uses a URI scheme, which is not supported: name the file by a path "
                                      "relative to the URDF file.");
    }
    std::vector<Convex> const parts = Convex::load_from_file(file.parent_path() / mesh, mesh_scale(mesh_node, name));
    // A file without faces (an empty one, a placeholder left by a download)
    // would leave the link without a shape that anything could touch.
    if (parts.empty()) {
        throw VelkorError("urdf", "The collision mesh '" + mesh + "' of link " + in_quotes(name) + " holds no faces.");
    }
    return Obstacle(name, parts, placement(collision.child("origin"), "collision of link " + in_quotes(name)), "000000",
                    0.0f);
}

}  // namespace

std::shared_ptr<CustomRobot> CustomRobot::load_from_urdf_file(std::filesystem::path const& file,
                                                              std::string const& base_link,
                                                              std::string const& end_link) {
    // A folder opens as a stream too, and the XML reader would take its size
    // (the largest file offset) for the length of the text to allocate.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error) || !std::ifstream(file).is_open()) {
        throw VelkorError("file", "Could not find an object file at '" + file.string() + "'");
    }
    pugi::xml_document document;
    // The XML library keeps what it read before an error: a cut file would
    // load as a smaller robot.
    if (pugi::xml_parse_result const parsed = document.load_file(file.c_str()); !parsed) {
        throw VelkorError("urdf", "The URDF file '" + file.string() + "' is not well-formed XML: " +
                                      parsed.description() + " (line " +
                                      std::to_string(line_of(file, parsed.offset)) + ").");
    }
    xml_node const robot_node = document.child("robot");

    std::vector<xml_node> moving;
    for (xml_node joint : robot_node.children("joint")) {
        pugi::xml_attribute const type = joint.attribute("type");
        if (type && std::string(type.value()) != "fixed") moving.push_back(joint);
    }

    NodesByName const joints = joints_by_child(robot_node);
    std::size_t count = 0;
    walk_chain(joints, base_link, end_link, [&](xml_node, std::string const&) { ++count; });

    auto robot = std::make_shared<CustomRobot>(moving.size(), count);
    robot->name = robot_node.attribute("name").value();
    // Where the file is whatever the working folder becomes: a copy or a
    // pickle reads the robot back from it.
    robot->urdf_source = URDFSource{std::filesystem::absolute(file), base_link, end_link};

    for (std::size_t i = 0; i < moving.size(); ++i) {
        xml_node const joint = moving[i];
        std::string const joint_name = joint.attribute("name").value();
        std::string const type = joint.attribute("type").value();
        xml_node const limit = joint.child("limit");
        robot->config_joint_names[i] = joint_name;
        if (type == "revolute") {
            robot->min_position[i] = limit_value(limit, "lower", -6.283, joint_name);
            robot->max_position[i] = limit_value(limit, "upper", 6.283, joint_name);
            robot->max_velocity[i] = rate_limit(limit, "velocity", 3.1415, joint_name);
        } else if (type == "prismatic") {
            robot->min_position[i] = limit_value(limit, "lower", -1.0, joint_name);
            robot->max_position[i] = limit_value(limit, "upper", 1.0, joint_name);
            robot->max_velocity[i] = rate_limit(limit, "velocity", 1.0, joint_name);
        } else if (type == "continuous") {
            robot->min_position[i] = -6.283;
            robot->max_position[i] = 6.283;
            robot->max_velocity[i] = 3.1415;
        } else {
            throw VelkorError("urdf", "Unknown joint type '" + type + "' in the URDF file.");
        }
        // Open position limits (infinite) are taken; inverted ones leave no position to plan.
        if (robot->min_position[i] > robot->max_position[i]) {
            throw VelkorError("urdf", "The limit 'lower' of joint " + in_quotes(joint_name) +
                                          " in the URDF file is above its limit 'upper'.");
        }
        robot->max_acceleration[i] = rate_limit(limit, "acceleration", 8.0 * robot->max_velocity[i], joint_name);
        robot->max_jerk[i] = rate_limit(limit, "jerk", 8.0 * robot->max_acceleration[i], joint_name);
        robot->map_dofs_to_joints[i] = -1;
    }
    // The limits read are also the nominal ones that speed factors scale.
    robot->default_max_velocity = robot->max_velocity;
    robot->default_max_acceleration = robot->max_acceleration;
    robot->default_max_jerk = robot->max_jerk;

    NodesByName const links = links_by_name(robot_node);
    std::unordered_map<std::string, std::int32_t> dof_by_name;
    for (std::size_t k = 0; k < robot->config_joint_names.size(); ++k) {
        dof_by_name.emplace(robot->config_joint_names[k], static_cast<std::int32_t>(k));
    }
    std::size_t j = count;
    std::string own_joint;  // the chain's joint nearest the base that moves
    walk_chain(joints, base_link, end_link, [&](xml_node joint, std::string const& link_name) {
        --j;
        if (pugi::xml_attribute const type = joint.attribute("type"); !type || std::string(type.value()) != "fixed") {
            own_joint = joint.attribute("name").value();
        }
        xml_node const link = find(links, link_name);
        if (!link) throw VelkorError("urdf", "Could not find the link named " + in_quotes(link_name) + " in the URDF file.");

        std::string const joint_name = joint.attribute("name").value();
        robot->joint_names[j] = joint_name;
        robot->map_joints_to_dofs[j] = -1;
        if (auto const k = dof_by_name.find(joint_name); k != dof_by_name.end()) {
            // Two joints of the chain of one name would both follow one
            // configuration entry (and no entry would drive the other).
            if (robot->map_dofs_to_joints[static_cast<std::size_t>(k->second)] >= 0) {
                throw VelkorError("urdf",
                                  "Two joints of the chain in the URDF file are named " + in_quotes(joint_name) + ".");
            }
            robot->map_joints_to_dofs[j] = k->second;
            robot->map_dofs_to_joints[static_cast<std::size_t>(k->second)] = static_cast<std::int32_t>(j);
        }

        pugi::xml_attribute const type_attribute = joint.attribute("type");
        std::string const type = type_attribute ? type_attribute.value() : "unknown";
        if (type == "fixed") {
            robot->joint_types[j] = JointType::Fixed;
        } else if (type == "revolute") {
            robot->joint_types[j] = JointType::Revolute;
        } else if (type == "prismatic") {
            robot->joint_types[j] = JointType::Prismatic;
        } else if (type == "continuous") {
            throw VelkorError("urdf", "Continuous joints are currently not supported.");
        } else {
            throw VelkorError("urdf", "Unknown joint type '" + type + "' in the URDF file.");
        }

        robot->link_translations[j] = placement(joint.child("origin"), "joint " + in_quotes(joint_name));

        Eigen::Vector3d axis =
            three_numbers(joint.child("axis"), "xyz", "joint " + in_quotes(joint_name), Eigen::Vector3d::UnitX());
        if (robot->joint_types[j] != JointType::Fixed) {
            double const length = axis.norm();
            if (!(length > 0.0) || !std::isfinite(length)) {
                throw VelkorError("urdf", "The axis of joint " + in_quotes(joint_name) + " in the URDF file has no direction.");
            }
            axis /= length;
        }
        robot->joint_axes[j] = axis;

        robot->link_obstacles[j + 1] = link_obstacle(link, link_name, file);
    });
    // The base link's collision mesh is the arm's base, so that a wrist
    // folded back into it collides. A base link without one keeps no shape,
    // and so does a body that another arm shares: read as one hull, it would
    // reach over the other arm's mount into where this arm folds.
    xml_node const base = find(links, base_link);
    bool const has_mesh = *base.child("collision").child("geometry").child("mesh").attribute("filename").value() != 0;
    if (has_mesh && !base_bears_another_arm(robot_node, base_link, own_joint)) {
        robot->link_obstacles[0] = link_obstacle(base, base_link, file);
    }
    return robot;
}

}  // namespace velkor::robots
