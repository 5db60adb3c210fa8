/*
 * Assembles complete planning scenes: a robot, its environment with table and layout, and joint
 * pairs of known character. The pairs come from a constant table with one row per arm and layout,
 * and make_scene copies the matching row into the scene it returns. Two further queries, a goal
 * beyond a joint limit and a pose out of reach, are derived there instead of stored. The pairs
 * hold only for the obstacle positions in layout.cpp, so moving a box there means finding them
 * again.
 */
#include "scene.hpp"

#include <stdexcept>

#include <velkor/robots/franka_panda.hpp>
#include <velkor/robots/universal_ur5e.hpp>

#include "layout.hpp"

namespace velkor::scenes {

namespace {

using Q = std::vector<double>;

// Joint pairs found by solving inverse kinematics for tool poses in each
// layout (for example the tool pointing into a shelf compartment) and
// checking the straight joint line between them; their ends stay free with
// the planning margin. The scene tests confirm each pair's character.
struct PairData {
    // Arm and layout together are the key of a row; make_scene uses the first row that matches
    // both.
    Arm arm;
    Layout layout;
    // Its start also serves as the start of the colliding and the out-of-limits query, and its
    // goal is the base of the latter.
    JointPair free_pair;
    std::vector<JointPair> detour_pairs;
    // A goal where the link named below touches the obstacle named below; it is paired with the
    // free start.
    Q colliding_goal;
    std::string colliding_link;
    // Has to equal the name given in layout.cpp letter for letter, for example "cage middle rail
    // left", which is put together there from the level and the side.
    std::string colliding_obstacle;
};

// Joint values are in radians, six for a UR5e row and seven for a Panda row. Within a row the
// order is free pair, detour pairs, colliding goal, link and obstacle. A new arm or layout needs a
// row for every combination that is built, or make_scene throws.
std::vector<PairData> const pair_data{
    {Arm::UR5e, Layout::Shelf,
     {"above the shelf to the left", {-0.3667, -1.9754, 1.4128, -1.7592, -1.3145, -0.2652},
      {1.1422, -1.8101, 1.9014, -1.6622, -1.5708, -0.4286}},
     {{"lower left to upper compartment", {0.1745, -0.8195, 1.6617, -3.1907, -1.6939, 0.1240},
       {0.1178, -1.3017, 1.4864, -2.5374, -1.6540, 0.0835}},
      {"lower left to lower right compartment", {0.0506, -0.9711, 1.9871, -3.3715, -1.6066, 0.0358},
       {-0.4861, -0.8727, 1.7584, -3.1805, -1.2341, -0.3576}},
      {"lower right to upper compartment", {-0.5987, -0.8401, 1.6801, -3.1013, -1.1609, -0.4495},
       {-0.4861, -1.2501, 1.4074, -2.4521, -1.2341, -0.3576}}},
     {0.1242, -0.9681, 1.6670, -3.8405, -1.6950, 1.5708},
     "wrist3",
     "shelf middle board"},
    {Arm::UR5e, Layout::Boxes,
     {"above the front box to the right", {-0.3503, -1.5885, 1.6596, -1.6418, -1.5708, -0.3503},
      {-1.7469, -1.4292, 1.8042, -1.9458, -1.5708, -0.1761}},
     {{"behind the left box to right of the front box", {1.2426, -1.0100, 1.4949, -2.0557, -1.5708, -0.3282},
       {-0.8095, -1.2187, 1.8199, -2.1720, -1.5708, -0.8095}},
      {"left of the front box to its right", {0.6087, -1.1369, 2.0114, -3.1324, -1.9870, 0.4579},
       {-0.8095, -1.0926, 1.8885, -2.3667, -1.5708, 0.7613}}},
     {-0.1761, -0.8090, 1.3752, 1.0045, -4.7124, -0.1761},
     "wrist3",
     "front box"},
    {Arm::UR5e, Layout::Cage,
     {"above the cage to behind the robot", {-0.2177, -1.5881, 1.1585, -1.9147, -1.4175, -0.1552},
      {0.2030, -3.3747, 1.5185, -0.4896, -1.7138, 0.1445}},
     {{"inside the cage to outside right", {-0.2772, -1.1345, 1.5219, 0.4175, 1.3760, -0.1986},
       {-1.0875, -0.9705, 1.4290, -2.0293, -1.5708, 0.4833}},
      {"inside the cage to outside left", {-2.8346, -2.1993, -1.2187, -3.6745, -1.3554, 0.2205},
       {-1.8961, -2.3438, -1.1276, -2.8118, -0.3253, 0.0}}},
     {-2.1798, -2.1230, -1.5087, -2.6514, -0.6090, 0.0},
     "wrist3",
     "cage middle rail left"},
    {Arm::Panda, Layout::Shelf,
     {"above the shelf to the left", {0.0781, -0.4835, 0.0235, -1.6838, 0.0117, 1.2005, 0.1032},
      {0.7584, -0.2268, 0.6942, -2.2400, 0.1636, 2.0589, -0.2082}},
     {{"lower left to upper compartment", {0.6625, 0.9784, -0.4246, -1.7429, 0.1105, 3.3830, 0.4278},
       {0.4726, 0.2714, -0.2803, -1.7708, -0.2617, 2.7901, 0.4423}},
      {"lower left to lower right compartment", {0.5252, 0.8614, -0.2302, -1.9288, 0.3595, 3.5257, 0.0545},
       {-0.4917, 0.9339, 0.2169, -1.7584, -0.4395, 3.4372, 0.0421}}},
     {-0.0022, 0.4665, 0.3518, -1.6922, -1.0130, 2.7476, -2.0520},
     "link7",
     "shelf middle board"},
    {Arm::Panda, Layout::Boxes,
     {"above the front box to the right", {-0.0340, -0.0682, -0.0386, -1.8681, -0.0027, 1.8000, -0.0719},
      {-0.7728, 0.1246, -0.7336, -2.2022, 0.1110, 2.2919, -0.0052}},
     {{"behind the left box to right of the front box", {1.0582, 0.6954, 0.4520, -1.6394, -0.3677, 2.2493, 0.0814},
       {-0.2903, 0.5385, -0.4228, -1.8895, 0.3049, 2.3648, 0.6911}},
      {"left of the front box to its right", {0.2831, 0.4630, 0.3634, -1.9946, -0.2417, 2.4166, -0.7773},
       {-0.4139, 0.3842, -0.1664, -2.0895, 0.0995, 2.4665, -0.6461}}},
     {0.0, 0.1823, 0.0, -2.4003, 0.0, 2.5826, 0.0},
     "link7",
     "front box"},
    {Arm::Panda, Layout::Cage,
     {"above the cage to behind the robot", {0.0360, -0.0493, 0.0404, -1.4001, 0.0020, 1.3508, 0.0768},
      {1.5720, -0.3143, 1.3827, -2.0139, 0.0901, 1.1848, -0.3208}},
     {{"inside the cage to outside left", {0.0504, 0.4830, 0.0131, -1.8563, -0.0084, 2.3392, 0.0678},
       {0.6063, 0.6077, 0.4298, -1.7785, -0.3293, 2.3147, -0.3771}},
      {"inside the cage to outside right", {-0.2866, 0.4963, 0.2436, -1.8540, -0.1593, 2.3315, 0.0389},
       {-1.2364, 0.7399, 0.2504, -1.6176, -0.2320, 2.3282, 0.6820}}},
     {-0.0035, 0.6294, 0.6920, -1.9971, -2.5679, 1.9022, -0.6602},
     "link7",
     "cage middle rail left"},
};

}  // namespace

// Any arm other than the UR5e counts as a Panda, here as well as in the choice of robot and elbow
// joint in make_scene; a third arm has to be added in all three places.
std::string to_string(Arm arm) { return arm == Arm::UR5e ? "UR5e" : "Panda"; }

std::string to_string(Layout layout) {
    switch (layout) {
        case Layout::Shelf: return "shelf";
        case Layout::Boxes: return "boxes";
        case Layout::Cage: return "cage";
    }
    // Reached only for a value that the switch does not name.
    return "";
}

// Every call creates a new robot and environment and copies the pairs, so a test may change its
// scene without affecting another one. The margin applies to the layout's obstacles, not to the
// table.
Scene make_scene(Arm arm, Layout layout, float margin) {
    Scene scene;
    scene.name = to_string(arm) + " " + to_string(layout);
    scene.arm = arm;
    scene.layout = layout;
    if (arm == Arm::UR5e) {
        scene.robot = std::make_shared<robots::UniversalUR5e>();
    } else {
        scene.robot = std::make_shared<robots::FrankaPanda>();
    }
    // The environment shares the robot object with the scene, so queries on one concern the same
    // arm as the other.
    scene.environment = std::make_shared<Environment>(std::shared_ptr<Robot>(scene.robot), 0.0f);
    add_table(*scene.environment);
    add_layout(*scene.environment, layout, margin);

    for (auto const& data : pair_data) {
        // Skips rows for other scenes; the first match fills in the rest and returns from inside
        // the loop.
        if (data.arm != arm || data.layout != layout) continue;
        scene.free_pair = data.free_pair;
        scene.detour_pairs = data.detour_pairs;
        // The query is named after the obstacle, for example "into the front box", and the
        // expected link and obstacle follow it so that a test can compare them with what was
        // reported.
        scene.goal_in_collision = {{"into the " + data.colliding_obstacle, data.free_pair.start, data.colliding_goal},
                                   data.colliding_link,
                                   data.colliding_obstacle};
        // A free start, and a goal one joint of which lies beyond its upper limit.
        Q outside = data.free_pair.goal;
        // A zero-based index, so 2 is the third joint and 3 the fourth.
        std::size_t const joint = arm == Arm::UR5e ? 2 : 3;  // elbow: +-pi (UR5e), -3.0718 ... -0.0698 (Panda)
        // The limit is read from the robot, so the goal stays 0.4 rad beyond it if the model's
        // limit changes: about 3.54 for the UR5e and -0.0698 + 0.4 = 0.3302 for the Panda. The
        // other joints keep the values of the free goal.
        outside[joint] = scene.robot->max_position[joint] + 0.4;
        scene.goal_outside_limits = {"goal beyond the elbow limit", data.free_pair.start, outside};
        // Twice as far from the base as either arm reaches.
        scene.unreachable_pose = Frame::from_translation(1.6, 0.0, 0.4);
        return scene;
    }
    // Only a combination without a row in the table gets here; the scene's name in the message
    // tells which one.
    throw std::logic_error("no joint pairs for the scene " + scene.name);
}

// Gives six scenes in a fixed order, the three UR5e ones first and then the Panda ones, each as
// shelf, boxes, cage. No robot or environment is shared between them.
std::vector<Scene> make_all_scenes(float margin) {
    std::vector<Scene> scenes;
    for (Arm arm : {Arm::UR5e, Arm::Panda}) {
        for (Layout layout : {Layout::Shelf, Layout::Boxes, Layout::Cage}) scenes.push_back(make_scene(arm, layout, margin));
    }
    return scenes;
}

}  // namespace velkor::scenes
