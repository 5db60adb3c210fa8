// The certified motion test against a brute-force fine check on random
// scenes: it may report contacts a fine check misses, never the opposite.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <random>

#include <velkor/collision/certified_motion.hpp>
#include <velkor/environment/environment.hpp>
#include <velkor/robots/dual_arm.hpp>
#include <velkor/robots/franka_panda.hpp>
#include <velkor/robots/universal_ur5e.hpp>

#include "support/reference_urdf.hpp"

namespace velkor {
namespace {

// A catalogue arm ("Panda", "UR5e"), an arm read from its maker's URDF file
// (its chain with fixed joints; see testing::reference_arm), a UR5e carried
// by a linear axis ("UR5e_on_rail"), or a small test arm with a telescopic
// joint between its turning joints ("telescope_arm").
std::shared_ptr<RobotArm> make_arm(std::string const& name) {
    if (name == "Panda") return std::make_shared<robots::FrankaPanda>();
    if (name == "UR5e") return std::make_shared<robots::UniversalUR5e>();
    if (name == "UR5e_on_rail") return testing::arm_on_rail(VELKOR_SOURCE_DIR, "universal_ur5e");
    if (name == "telescope_arm") {
        return robots::CustomRobot::load_from_urdf_file(
            std::filesystem::path(VELKOR_SOURCE_DIR) / "tests/robots/urdf/telescope_arm.urdf", "base_link", "flange");
    }
    return testing::reference_arm(VELKOR_SOURCE_DIR, name);
}

std::vector<double> random_position(RobotArm const& arm, std::mt19937& random) {
    auto const min_position = arm.get_min_position();
    auto const max_position = arm.get_max_position();
    std::vector<double> q(arm.get_degrees_of_freedom());
    for (std::size_t j = 0; j < q.size(); ++j) {
        double const low = std::max(min_position[j], -3.2);
        double const high = std::min(max_position[j], 3.2);
        q[j] = std::uniform_real_distribution<double>(low, high)(random);
    }
    return q;
}

// Small boxes and spheres within an arm's reach.
std::shared_ptr<Environment> random_scene(std::shared_ptr<Robot> const& robot, std::mt19937& random, float margin) {
    auto environment = std::make_shared<Environment>(robot, margin);
    std::uniform_real_distribution<double> place(-0.8, 0.8), size(0.03, 0.25), height(-0.1, 1.0);
    for (int k = 0; k < 6; ++k) {
        Frame const origin = Frame::from_translation(place(random), place(random), height(random));
        if (k % 2 == 0) {
            environment->add_obstacle(Box{float(size(random)), float(size(random)), float(size(random))}, origin,
                                      "a0a0a0", 0.0f);
        } else {
            environment->add_obstacle(Sphere{float(size(random) / 2)}, origin, "a0a0a0", 0.0f);
        }
    }
    return environment;
}

// The first of `points` evenly spaced positions on the line from a to b that collides.
bool fine_check_collides(Environment& environment, std::shared_ptr<RobotArm> const& arm, std::vector<double> const& a,
                         std::vector<double> const& b, int points) {
    std::vector<double> q(a.size());
    for (int k = 0; k <= points; ++k) {
        double const s = double(k) / points;
        for (std::size_t j = 0; j < q.size(); ++j) q[j] = a[j] + s * (b[j] - a[j]);
        if (environment.check_collision(arm, q)) return true;
    }
    return false;
}

class CertifiedMotion : public ::testing::TestWithParam<std::string> {};

TEST_P(CertifiedMotion, NeverCertifiesASegmentWithAContact) {
    std::mt19937 random(11);
    std::size_t contacts = 0, between = 0, certified_free = 0, free = 0;
    for (int scene = 0; scene < 24; ++scene) {
        auto const arm = make_arm(GetParam());
        float const margin = scene % 3 == 0 ? 0.02f : 0.0f;
        auto environment = random_scene(arm, random, margin);
        auto& collision = *environment->collision;
        for (int trial = 0; trial < 150; ++trial) {
            // Mostly free ends, so that contacts lie between them.
            std::vector<double> a, b;
            double const reach = trial % 2 == 0 ? 0.1 : 0.8;
            for (int attempt = 0; attempt < 100; ++attempt) {
                a = random_position(*arm, random);
                b = a;
                for (auto& value : b) value += std::uniform_real_distribution<double>(-reach, reach)(random);
                if (!environment->check_collision(arm, a) && !environment->check_collision(arm, b)) break;
            }
            auto const bound = MotionBound::of(collision, arm, a);
            ASSERT_TRUE(bound.has_value());
            bool const certified = certified_segment_collides(collision, arm, *bound, a, b, false);
            bool const fine = fine_check_collides(*environment, arm, a, b, 600);
            if (fine) {
                ++contacts;
                between += !environment->check_collision(arm, a) && !environment->check_collision(arm, b);
                EXPECT_TRUE(certified) << GetParam() << " scene " << scene << " trial " << trial;
            } else {
                ++free;
                certified_free += !certified;
            }
        }
    }
    // Many contacts lie only between free ends, and most free segments are
    // certified as such.
    std::cout << contacts << " contacts, " << between << " only between the ends, " << certified_free << " of " << free
              << " free segments certified\n";
    EXPECT_GT(between, 50u);
    EXPECT_GT(free, 1000u);
    EXPECT_GT(certified_free, free * 9 / 10);
}

TEST_P(CertifiedMotion, NeverCertifiesAPathWithAContactBetweenItsPositions) {
    std::mt19937 random(5);
    std::size_t contacts = 0;
    for (int scene = 0; scene < 12; ++scene) {
        auto const arm = make_arm(GetParam());
        auto environment = random_scene(arm, random, 0.0f);
        auto& collision = *environment->collision;
        // A straight joint line cut into positions 0.02 rad apart at most.
        auto const a = random_position(*arm, random);
        auto const b = random_position(*arm, random);
        double longest = 0.0;
        for (std::size_t j = 0; j < a.size(); ++j) longest = std::max(longest, std::abs(b[j] - a[j]));
        int const count = 1 + int(longest / 0.02);
        std::vector<std::vector<double>> positions;
        for (int k = 0; k <= count; ++k) {
            std::vector<double> q(a.size());
            for (std::size_t j = 0; j < q.size(); ++j) q[j] = a[j] + double(k) / count * (b[j] - a[j]);
            positions.push_back(q);
        }
        auto const bound = MotionBound::of(collision, arm, a);
        ASSERT_TRUE(bound.has_value());
        bool const certified = certified_path_collides(collision, arm, *bound, positions, false);
        bool fine = false;
        for (std::size_t k = 0; k + 1 < positions.size() && !fine; ++k) {
            fine = fine_check_collides(*environment, arm, positions[k], positions[k + 1], 20);
        }
        contacts += fine;
        if (fine) EXPECT_TRUE(certified) << GetParam() << " scene " << scene;
        if (!fine) EXPECT_FALSE(fine_check_collides(*environment, arm, a, b, 4000) && !certified);
    }
    EXPECT_GT(contacts, 2u);
}

// Two UR5es mounted 0.7 m apart, so that they can reach each other, in a
// random scene: the straight joint lines of both arms at once are never
// certified where a fine check finds a contact, with an obstacle or between
// the arms, and most free ones are.
TEST(CertifiedMotionOfTwoArms, NeverCertifiesAPathWithAContact) {
    std::mt19937 random(23);
    std::size_t contacts = 0, between = 0, of_arms = 0, certified_free = 0, free = 0;
    for (int scene = 0; scene < 12; ++scene) {
        auto const left = std::make_shared<robots::UniversalUR5e>();
        auto const right = std::make_shared<robots::UniversalUR5e>();
        left->set_base(Frame::from_translation(0.0, 0.35, 0.0), Frame::Identity());
        right->set_base(Frame::from_translation(0.0, -0.35, 0.0), Frame::Identity());
        auto const robot = std::make_shared<robots::DualArm>(left, right);
        auto environment = random_scene(robot, random, scene % 3 == 0 ? 0.02f : 0.0f);
        auto& collision = *environment->collision;
        auto const position = [&] {
            auto q = random_position(*left, random);
            auto const other = random_position(*right, random);
            q.insert(q.end(), other.begin(), other.end());
            return q;
        };
        for (int trial = 0; trial < 80; ++trial) {
            std::vector<double> a, b;
            double const reach = trial % 2 == 0 ? 0.1 : 0.8;
            for (int attempt = 0; attempt < 100; ++attempt) {
                a = position();
                b = a;
                for (auto& value : b) value += std::uniform_real_distribution<double>(-reach, reach)(random);
                if (!environment->check_collision(robot, a) && !environment->check_collision(robot, b)) break;
            }
            auto const certified = certified_arms_path_collides(collision, robot, {a, b}, false);
            ASSERT_TRUE(certified.has_value());
            bool fine = false;
            std::vector<double> q(a.size());
            CollisionDetail detail;
            for (int k = 0; k <= 600 && !fine; ++k) {
                for (std::size_t j = 0; j < q.size(); ++j) q[j] = a[j] + k / 600.0 * (b[j] - a[j]);
                fine = environment->check_collision(robot, q, detail);
            }
            if (fine) {
                ++contacts;
                of_arms += detail.other_obstacle && detail.other_obstacle->robot &&
                           detail.other_obstacle->robot != detail.robot_obstacle->robot;
                between += !environment->check_collision(robot, a) && !environment->check_collision(robot, b);
                EXPECT_TRUE(*certified) << "scene " << scene << " trial " << trial;
            } else {
                ++free;
                certified_free += !*certified;
            }
        }
    }
    std::cout << contacts << " contacts (" << of_arms << " between the arms), " << between << " only between the ends, "
              << certified_free << " of " << free << " free lines certified\n";
    EXPECT_GT(between, 20u);
    EXPECT_GT(of_arms, 5u);
    EXPECT_GT(certified_free, free * 9 / 10);
}

// An arm alone in a world, with the bound of its motion.
struct BoundedArm {
    BoundedArm(std::string const& name, std::mt19937& random)
        : arm(make_arm(name)),
          environment(std::make_shared<Environment>(std::shared_ptr<Robot>(arm), 0.0f)),
          bound(MotionBound::of(*environment->collision, arm, random_position(*arm, random))) {}
    std::shared_ptr<RobotArm> arm;
    std::shared_ptr<Environment> environment;
    std::optional<MotionBound> bound;
};

// Every vertex of every link part, posed as the arm is now, with its link index.
std::vector<std::pair<std::size_t, Eigen::Vector3d>> link_points(Collision const& collision, RobotArm const& arm) {
    std::vector<std::pair<std::size_t, Eigen::Vector3d>> points;
    for (auto const& link : collision.link_objects.at(arm.id)) {
        std::vector<Convex const*> meshes;
        if (auto const* mesh = std::get_if<Convex>(&link.object.obstacle()->collision)) meshes.push_back(mesh);
        if (auto const* list = std::get_if<std::vector<Convex>>(&link.object.obstacle()->collision)) {
            for (auto const& mesh : *list) meshes.push_back(&mesh);
        }
        for (auto const* mesh : meshes) {
            for (auto const& v : mesh->vertices) {
                points.emplace_back(link.link_index, link.object.pose() * Eigen::Vector3d(v[0], v[1], v[2]));
            }
        }
    }
    return points;
}

// The bounds of a configuration's surroundings against how far the links'
// vertices really move to the corners of the step box around it: never
// farther than the bound, and for some link nearly as far (so that a bound
// made smaller than it may be is caught).
TEST_P(CertifiedMotion, LinkBoundsCoverHowFarEveryVertexMoves) {
    std::mt19937 random(23);
    BoundedArm const bounded(GetParam(), random);
    auto const& arm = bounded.arm;
    auto& collision = *bounded.environment->collision;
    auto const& bound = bounded.bound;
    ASSERT_TRUE(bound.has_value());
    double tightest = 0.0;
    std::size_t points_checked = 0;
    for (int trial = 0; trial < 300; ++trial) {
        auto const q = random_position(*arm, random);
        std::vector<double> step(q.size());
        double const largest = trial % 3 == 0 ? 0.02 : (trial % 3 == 1 ? 0.3 : 0.8);
        for (auto& value : step) value = std::uniform_real_distribution<double>(0.0, largest)(random);
        collision.update_joint_position(arm, q);
        std::vector<double> posed, global;
        bound->posed_link_bounds(collision, *arm, step, posed);
        bound->link_bounds(step, global);
        auto const before = link_points(collision, *arm);
        for (int corner = 0; corner < 8; ++corner) {
            auto moved = q;
            for (std::size_t j = 0; j < q.size(); ++j)
                moved[j] += std::bernoulli_distribution(0.5)(random) ? step[j] : -step[j];
            collision.update_joint_position(arm, moved);
            auto const after = link_points(collision, *arm);
            ASSERT_EQ(after.size(), before.size());
            std::vector<double> farthest(posed.size(), 0.0);
            for (std::size_t k = 0; k < before.size(); ++k) {
                std::size_t const i = before[k].first;
                farthest[i] = std::max(farthest[i], (after[k].second - before[k].second).norm());
            }
            for (std::size_t i = 1; i < posed.size(); ++i) {
                if (farthest[i] == 0.0) continue;
                ++points_checked;
                EXPECT_LE(farthest[i], posed[i] + 1e-9) << GetParam() << " trial " << trial << " link " << i;
                EXPECT_LE(posed[i], global[i] + 1e-12) << GetParam() << " trial " << trial << " link " << i;
                tightest = std::max(tightest, farthest[i] / posed[i]);
            }
        }
    }
    EXPECT_GT(points_checked, 1000u);
    EXPECT_GT(tightest, 0.7) << GetParam();
}

// The bounds of a motion given position by position (a path's samples, or
// the two ends of a straight line) against how far the links' vertices
// really move along it, widening included: never farther than the bound,
// for some link nearly as far, and often well within the bound of the box
// around the motion.
TEST_P(CertifiedMotion, PieceBoundsCoverHowFarEveryVertexMovesAlongThePiece) {
    std::mt19937 random(29);
    BoundedArm const bounded(GetParam(), random);
    auto const& arm = bounded.arm;
    auto& collision = *bounded.environment->collision;
    auto const& bound = bounded.bound;
    ASSERT_TRUE(bound.has_value());
    std::size_t const n = arm->get_degrees_of_freedom();
    double tightest = 0.0;
    std::size_t points_checked = 0, tighter = 0, links_checked = 0;
    for (int trial = 0; trial < 400; ++trial) {
        double const largest = trial % 3 == 0 ? 0.01 : (trial % 3 == 1 ? 0.1 : 0.4);
        std::uniform_real_distribution<double> move(-largest, largest), widen(0.0, largest / 10.0);
        bool const line = trial % 4 == 0;
        std::vector<std::vector<double>> positions{random_position(*arm, random)};
        std::size_t const count = line ? 2 : 2 + trial % 8;
        while (positions.size() < count) {
            auto next = positions.back();
            for (auto& value : next) value += move(random);
            positions.push_back(next);
        }
        std::vector<double> widening(n, 0.0);
        if (trial % 2 == 1) {
            for (auto& value : widening) value = widen(random);
        }
        std::vector<double> reference(n);
        if (line) {
            for (std::size_t j = 0; j < n; ++j) reference[j] = 0.5 * (positions[0][j] + positions[1][j]);
        } else {
            reference = positions[count / 2];
        }
        std::vector<double> step(n, 0.0);
        for (auto const& q : positions) {
            for (std::size_t j = 0; j < n; ++j) step[j] = std::max(step[j], std::abs(q[j] - reference[j]));
        }
        for (std::size_t j = 0; j < n; ++j) step[j] += widening[j];
        MotionBound::Piece const piece =
            line ? MotionBound::Piece{reference, widening, nullptr, 0, 0, &positions[0], &positions[1]}
                 : MotionBound::Piece{reference, widening, &positions, 0, count - 1};

        collision.update_joint_position(arm, reference);
        MotionBound::PosedAxes axes;
        bound->pose_axes(*arm, axes);
        auto const* parts = MotionBound::parts_of(collision, *arm);
        MotionBound::PieceMotions motions;
        bound->piece_motions(axes, piece, motions);
        std::vector<double> bounds(bound->link_count(), 0.0), posed(bound->link_count(), 0.0);
        for (std::size_t i = 1; i < bounds.size(); ++i) {
            bounds[i] = bound->piece_link_bound(parts, axes, step, i, piece, motions);
            posed[i] = bound->posed_link_bound(parts, axes, step, i);
        }
        auto const before = link_points(collision, *arm);

        std::vector<double> farthest(bounds.size(), 0.0);
        for (std::size_t k = 0; k + 1 < count; ++k) {
            for (int t = 0; t <= 4; ++t) {
                auto q = positions[k];
                for (std::size_t j = 0; j < n; ++j) {
                    q[j] += 0.25 * t * (positions[k + 1][j] - positions[k][j]);
                    q[j] += std::bernoulli_distribution(0.5)(random) ? widening[j] : -widening[j];
                }
                collision.update_joint_position(arm, q);
                auto const after = link_points(collision, *arm);
                ASSERT_EQ(after.size(), before.size());
                for (std::size_t p = 0; p < before.size(); ++p) {
                    std::size_t const i = before[p].first;
                    farthest[i] = std::max(farthest[i], (after[p].second - before[p].second).norm());
                    ++points_checked;
                }
            }
        }
        for (std::size_t i = 1; i < bounds.size(); ++i) {
            if (farthest[i] == 0.0) continue;
            ++links_checked;
            EXPECT_LE(farthest[i], bounds[i] + 1e-9) << GetParam() << " trial " << trial << " link " << i;
            EXPECT_LE(bounds[i], posed[i]) << GetParam() << " trial " << trial << " link " << i;
            tightest = std::max(tightest, farthest[i] / bounds[i]);
            if (bounds[i] < 0.8 * posed[i]) ++tighter;
        }
    }
    EXPECT_GT(points_checked, 100000u);
    EXPECT_GT(tightest, 0.7) << GetParam();
    EXPECT_GT(tighter, links_checked / 4) << GetParam();
}

// A configuration a hundredth of a millimetre above a floor, and the least
// motions around it, are certified free: the certificate's allowance for the
// error of its distances stays far below that.
TEST_P(CertifiedMotion, CertifiesMotionsAHundredthOfAMillimetreFromAnObstacle) {
    std::mt19937 random(31);
    int checked = 0;
    for (int trial = 0; trial < 20; ++trial) {
        auto const arm = make_arm(GetParam());
        auto environment = std::make_shared<Environment>(std::shared_ptr<Robot>(arm), 0.0f);
        auto& collision = *environment->collision;
        auto const q = random_position(*arm, random);
        collision.update_joint_position(arm, q);
        double lowest = std::numeric_limits<double>::max();
        // The base stands on the scene: it meets no obstacle.
        for (auto const& [link, point] : link_points(collision, *arm)) {
            if (link != 0) lowest = std::min(lowest, point.z());
        }
        double const gap = 1e-5;
        environment->add_obstacle(Box{20.0f, 20.0f, 1.0f}, Frame::from_translation(0.0, 0.0, lowest - gap - 0.5),
                                  "a0a0a0", 0.0f);
        // Parts that are not meshes may reach lower: then the floor is not the nearest obstacle.
        if (environment->check_collision(arm, q)) continue;
        ++checked;
        auto nearby = q;
        for (auto& value : nearby) value += 2e-7;
        auto const bound = MotionBound::of(collision, arm, q);
        ASSERT_TRUE(bound.has_value());
        EXPECT_FALSE(certified_path_collides(collision, arm, *bound, {q}, false)) << GetParam() << " trial " << trial;
        EXPECT_FALSE(certified_segment_collides(collision, arm, *bound, q, nearby, false))
            << GetParam() << " trial " << trial;
        // Sunk into the floor by a little more than the gap, it is a contact.
        environment->remove_obstacle(environment->obstacles.back());
        environment->add_obstacle(Box{20.0f, 20.0f, 1.0f}, Frame::from_translation(0.0, 0.0, lowest + gap - 0.5),
                                  "a0a0a0", 0.0f);
        EXPECT_TRUE(certified_path_collides(collision, arm, *bound, {q}, false)) << GetParam() << " trial " << trial;
    }
    EXPECT_GE(checked, 5) << GetParam();
}

// The collision library's distance solver gives up on some pairs of a mesh
// and a sphere at the tolerance the margins need, and answers -1: the
// maker's link 2 of a Panda, 5 cm from a sphere, then counted as in contact
// within a margin of 2 cm. Such a pair is measured by the other solver.
TEST(CertifiedMotionOfAPanda, AMeshBesideASphereIsMeasuredWhereTheSolverGivesUp) {
    auto const arm = make_arm("panda");
    std::vector<double> const q{2.2294239038034944,  0.56356601645729076,   -1.049519411454888,
                                -3.0070878243500663, 1.7455486045362365,    0.65929888770971889,
                                2.3350268015293558,  0.0027720587428187215, -0.04019494725632769};
    // The nearest parts are 49.65 mm apart (a brute-force measure of the
    // meshes and the sphere).
    for (auto const& [margin, contact] :
         std::vector<std::pair<float, bool>>{{0.0f, false}, {0.02f, false}, {0.0496f, false}, {0.0497f, true}}) {
        auto const environment = std::make_shared<Environment>(std::shared_ptr<Robot>(arm), margin);
        environment->add_obstacle(
            Sphere{0.099231220781803131f},
            Frame::from_translation(0.014800302084529315, -0.20371778361807236, 0.4330323158929088), "a0a0a0", 0.0f);
        EXPECT_EQ(environment->check_collision(arm, q), contact) << "margin " << margin;
    }
}

INSTANTIATE_TEST_SUITE_P(Arms, CertifiedMotion,
                         ::testing::Values("Panda", "UR5e", "irb1600", "iiwa7", "panda", "UR5e_on_rail",
                                           "telescope_arm"),
                         [](auto const& info) { return info.param; });

// The largest distance any vertex of each link moves from configuration a to b.
std::vector<double> farthest_moves(Collision& collision, std::shared_ptr<RobotArm> const& arm,
                                   std::vector<double> const& a, std::vector<double> const& b, std::size_t links) {
    collision.update_joint_position(arm, a);
    auto const before = link_points(collision, *arm);
    collision.update_joint_position(arm, b);
    auto const after = link_points(collision, *arm);
    std::vector<double> farthest(links, 0.0);
    for (std::size_t k = 0; k < before.size(); ++k) {
        std::size_t const i = before[k].first;
        farthest[i] = std::max(farthest[i], (after[k].second - before[k].second).norm());
    }
    return farthest;
}

// The telescope arm's turning joints before its telescope (the second one
// lifts the telescope): how far the links behind it lie from their axes
// depends on how far it is out, so the bound of any configuration, made with
// the telescope in, must hold with it out as well.
TEST(CertifiedMotionOfATelescope, TheBoundOfAnyConfigurationHoldsOverTheWholeTravel) {
    auto const arm = make_arm("telescope_arm");
    auto const environment = std::make_shared<Environment>(std::shared_ptr<Robot>(arm), 0.0f);
    auto& collision = *environment->collision;
    std::vector<double> const in{0.0, 0.0, 0.0, 0.0, 0.0};
    auto const bound = MotionBound::of(collision, arm, in);
    ASSERT_TRUE(bound.has_value());
    std::vector<double> const out{0.0, 0.0, 0.5, 0.3, 0.0};
    for (double const turn : {0.05, 0.3, 1.0}) {
        for (std::size_t joint : {0u, 1u}) {
            std::vector<double> step(in.size(), 0.0);
            step[joint] = turn;
            auto turned = out;
            turned[joint] += turn;
            auto const farthest = farthest_moves(collision, arm, out, turned, bound->link_count());
            std::vector<double> bounds;
            bound->link_bounds(step, bounds);
            for (std::size_t i = 1; i < bounds.size(); ++i) {
                EXPECT_LE(farthest[i], bounds[i] + 1e-12)
                    << "joint " << joint << " turned by " << turn << ", link " << i;
            }
        }
    }
}

}  // namespace
}  // namespace velkor
