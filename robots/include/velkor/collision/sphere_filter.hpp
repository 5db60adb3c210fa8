#pragma once

// A cheap test in front of Collision::check_collision that can only answer
// "free". Every link part of the arm is enclosed by a few spheres (from its
// hull's vertices), every scene part by its posed box; a configuration whose
// spheres keep farther from every box than the pair's margin, and from each
// other where the arm's own pairs are tested, is free of every contact the
// exact test could report, item included. Eight configurations are tested at
// once in single precision, forward kinematics included; every sphere is
// widened by far more than the rounding of that arithmetic and the tolerance
// of the exact queries, so that a configuration it calls free is one the
// exact test calls free too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "velkor/collision/collision.hpp"
#include "velkor/frame.hpp"
#include "velkor/robots/robot.hpp"

namespace velkor {

class SphereFilter {
public:
    // Configurations tested together.
    static constexpr std::size_t lanes = 8;
    // Added to every sphere radius [m].
    static constexpr double widening = 2e-4;

    // The filter of the robot's only arm in the world as it is now, each
    // sphere's radius (before the widening) times `scale` (1 but in tests
    // that show that smaller spheres are caught). Nothing when the world or
    // the arm is beyond it: other arms in the world, a depth map, a moving
    // joint that is not revolute, a link without a box. Poses the robot at a
    // few configurations: the caller poses it where it needs it.
    // The spheres of a shape are worked out once while it lives: a robot's
    // links enter the world anew with every plan, and most of a build is
    // covering their hulls.
    static std::shared_ptr<SphereFilter const> build(Collision& collision, std::shared_ptr<Robot> const& robot,
                                                     double scale = 1.0);

    // Whether the filter still describes the robot: the same arm on the same
    // base and tool (the world's own changes make the world build anew).
    bool fits(Robot& robot) const;

    // For each of `count` configurations (each the arm's joint values),
    // whether its spheres may touch: only those need the exact test.
    void may_touch(double const* const* configurations, std::size_t count, bool* touch) const;
    bool may_touch(std::vector<double> const& q) const;

    std::size_t sphere_count() const { return sphere_link_.size(); }

private:
    // An affine map as 12 numbers: rotation rows first (row-major), then the translation.
    using Affine = std::array<float, 12>;

    std::size_t dof_ = 0;
    RobotArm const* arm_ = nullptr;
    Frame base_;
    Frame flange_to_tcp_;
    // Per joint of the chain, the configuration entry that turns it, -1 for
    // a fixed joint. Joint j turns the frame of link j + 1 against that of
    // link j by rest + cos(t) cosine + sin(t) sine, t its entry's value minus
    // that entry's reference; a fixed joint places it by rest alone.
    std::vector<std::ptrdiff_t> entry_;
    std::vector<Affine> rest_, cosine_, sine_;
    std::vector<double> reference_;
    // The flange and the TCP in the frame of the last link.
    Affine flange_{}, tcp_{};
    // Spheres: centre in its link's frame, radius (widened), link index, part.
    std::vector<std::array<float, 3>> sphere_centre_;
    std::vector<float> sphere_radius_;
    std::vector<std::uint32_t> sphere_link_;
    // The spheres of part p are first_[p] .. first_[p + 1] - 1; one sphere
    // around them all (centre in the link's frame, radius) tells first which
    // of them need a look.
    std::vector<std::uint32_t> first_;
    std::vector<std::array<float, 3>> part_centre_;
    std::vector<float> part_radius_;
    std::vector<std::uint32_t> part_link_;
    // Scene boxes: centre, axes as rows, half sizes plus the pair's margin.
    struct Box {
        std::array<float, 3> centre;
        std::array<float, 9> axes;
        std::array<float, 3> half;
        float margin;
        float radius;  // of the sphere around the box
    };
    std::vector<Box> boxes_;
    // The arm's own pairs of parts that are tested, with their margins.
    struct OwnPair {
        std::uint32_t part, other;
        float margin;
    };
    std::vector<OwnPair> own_pairs_;

    // Up to `lanes` configurations; with wide vector instructions where the processor has them.
    __attribute__((target_clones("arch=x86-64-v3", "default"))) void test_lanes(double const* const* configurations,
                                                                                std::size_t count, bool* touch) const;
};

}  // namespace velkor
