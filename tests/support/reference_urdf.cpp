/*
 * Loads robot arms from URDF files for tests. A reference description is first copied with its
 * package URIs resolved, the copy is edited when a joint has to become a rail, and the result is
 * parsed for the chain between two named links. The rail with a catalogue arm takes a shorter
 * path: its file is loaded in place and the arm attached as a child.
 */
#include "support/reference_urdf.hpp"

#include <map>
#include <regex>
#include <stdexcept>

#include "support/temp_folder.hpp"

namespace velkor::testing {

std::filesystem::path reference_urdfs(std::filesystem::path const& source) { return source / "tests/data/urdf"; }

std::filesystem::path resolved_reference_urdf(std::filesystem::path const& source, std::string const& robot_folder,
                                              std::string const& urdf, std::filesystem::path const& folder) {
    std::filesystem::path const robot = reference_urdfs(source) / robot_folder;
    std::string const text =
        std::regex_replace(read_file(robot / urdf), std::regex("package://"), robot.string() + "/");
    // Only the file name is kept: "x/urdf/panda.urdf" lands directly in `folder`, and an existing
    // file of that name is in the way.
    std::filesystem::path const path = folder / std::filesystem::path(urdf).filename();
    write_file(path, text);
    return path;
}

std::shared_ptr<robots::CustomRobot> reference_arm(std::filesystem::path const& source, std::string const& name) {
    struct Description {
        std::string folder, urdf, base, end;
        std::string fixed_joint = "";  // made a rail: prismatic along y, 1.6 m of travel
    };
    // The key is the name callers pass; the links `base` and `end` bound the chain that is loaded.
    static std::map<std::string, Description> const descriptions{
        {"meca500", {"meca500", "mecademic_description/urdf/meca_500_r3.urdf", "meca_base_link", "meca_axis_6_link"}},
        {"panda", {"franka_panda", "moveit_resources_panda_description/urdf/panda.urdf", "panda_link0", "panda_link8"}},
        {"iiwa7", {"kuka_iiwa7", "lbr_description/urdf/iiwa7/iiwa7.urdf", "world", "link_ee"}},
        {"iiwa7_on_rail", {"kuka_iiwa7", "lbr_description/urdf/iiwa7/iiwa7.urdf", "world", "link_ee", "world_joint"}},
        {"irb1600", {"abb_irb1600_6_12", "abb_irb1600_support/urdf/irb1600_6_12.urdf", "base_link", "tool0"}},
        {"yumi_right_arm", {"abb_yumi_irb14000", "yumi_description/urdf/yumi.urdf", "yumi_body", "yumi_link_7_r"}},
    };
    auto const it = descriptions.find(name);
    if (it == descriptions.end()) throw std::invalid_argument("no reference description " + name);
    Description const& d = it->second;
    // Declared before the load so that it outlives it: the return value is computed before
    // `scratch` is destroyed.
    TempFolder scratch;
    std::filesystem::path const path = resolved_reference_urdf(source, d.folder, d.urdf, scratch.path());
    if (!d.fixed_joint.empty()) {
        // This is a literal text match, so attribute order, spacing and quotes must be the same as
        // in the file; otherwise the search below throws.
        std::string const fixed = "<joint name=\"" + d.fixed_joint + "\" type=\"fixed\">";
        std::string text = read_file(path);
        auto const at = text.find(fixed);
        if (at == std::string::npos) throw std::invalid_argument("no fixed joint " + d.fixed_joint + " in " + d.urdf);
        // Only the opening tag is replaced. The joint's remaining children, such as its parent and
        // child links, stay in place after the inserted axis and limit.
        text.replace(at, fixed.size(),
                     "<joint name=\"" + d.fixed_joint +
                         "\" type=\"prismatic\"><axis xyz=\"0 1 0\"/>"
                         "<limit lower=\"-0.8\" upper=\"0.8\" velocity=\"1\" acceleration=\"4\" jerk=\"40\"/>");
        write_file(path, text);
    }
    return robots::CustomRobot::load_from_urdf_file(path, d.base, d.end);
}

std::shared_ptr<robots::CustomRobot> arm_on_rail(std::filesystem::path const& source, std::string const& model) {
    auto rail =
        robots::CustomRobot::load_from_urdf_file(source / "tests/robots/urdf/rail.urdf", "base_link", "carriage");
    rail->child = RobotArm::from_model(model);
    return rail;
}

}  // namespace velkor::testing
