/*
 * Checks rigid transforms and twists: construction, Euler angles, distances, interpolation, JSON
 * form and the test for rigidity. Expected rotations come from Eigen's angle-axis type or from
 * values worked out by hand, so the library is not measured against itself alone. Comparisons are
 * exact where numbers are merely stored or copied and use a tolerance where trigonometry can round
 * differently. Building a frame and judging it are separate steps: from_matrix takes scaled or
 * infinite entries, and is_rigid or require_rigid refuses them afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>
#include <velkor/error.hpp>
#include <velkor/frame.hpp>
#include <velkor/twist.hpp>

using velkor::Frame;
using velkor::Twist;

namespace {

// Independent rotation: Rx(a)·Ry(b)·Rz(c) through Eigen's angle-axis type.
Eigen::Matrix3d xyz(double a, double b, double c) {
    return (Eigen::AngleAxisd(a, Eigen::Vector3d::UnitX()) * Eigen::AngleAxisd(b, Eigen::Vector3d::UnitY()) *
            Eigen::AngleAxisd(c, Eigen::Vector3d::UnitZ()))
        .toRotationMatrix();
}

// Bounds the largest difference of a single entry, so the tolerance does not depend on how many
// entries deviate.
void expect_near(Eigen::Matrix4d const& a, Eigen::Matrix4d const& b, double tol = 1e-12) {
    EXPECT_LT((a - b).cwiseAbs().maxCoeff(), tol) << "\n" << a << "\nvs\n" << b;
}

struct EulerCase {
    double a, b, c;
};
// Besides ordinary angles the list holds middle angles of plus and minus 90 degrees, where the
// first and third axes line up and the angles are no longer unique, and values at or near plus and
// minus pi.
std::vector<EulerCase> const euler_cases = {
    {0, 0, 0},      {0.3, -0.7, 1.1}, {-0.5, 0.2, 0.4}, {3.0, 1.5, -3.0}, {1.0, M_PI / 2, 0.5},
    {2.0, -1.2, 0}, {-3.1, 0.01, 2.9}, {0.0, -M_PI / 2, 1.0}, {M_PI, 0, 0}, {0.2, 0.2, -M_PI},
};

}  // namespace

TEST(Frame, ElementaryRotationsMatchAngleAxis) {
    for (double angle : {-2.5, -0.3, 0.0, 0.7, 3.1}) {
        EXPECT_LT((Frame::Rx(angle).linear() - xyz(angle, 0, 0)).norm(), 1e-12);
        EXPECT_LT((Frame::Ry(angle).linear() - xyz(0, angle, 0)).norm(), 1e-12);
        EXPECT_LT((Frame::Rz(angle).linear() - xyz(0, 0, angle)).norm(), 1e-12);
        // The two-argument form takes the cosine first, then the sine.
        EXPECT_EQ(Frame::Rz(std::cos(angle), std::sin(angle)).matrix(), Frame::Rz(angle).matrix());
    }
    // A cosine/sine pair is taken as it stands.
    EXPECT_EQ(Frame::Rx(0.0, 1.0).linear(), (Eigen::Matrix3d() << 1, 0, 0, 0, 0, -1, 0, 1, 0).finished());
    EXPECT_EQ(Frame::x(2).translation(), Eigen::Vector3d(2, 0, 0));
    EXPECT_EQ(Frame::y(2).translation(), Eigen::Vector3d(0, 2, 0));
    EXPECT_EQ(Frame::z(2).translation(), Eigen::Vector3d(0, 0, 2));
}

TEST(Frame, EulerAnglesBuildXyzRotationAndRoundTrip) {
    for (auto const& e : euler_cases) {
        Frame const f = Frame::from_euler(1, 2, 3, e.a, e.b, e.c);
        EXPECT_LT((f.linear() - xyz(e.a, e.b, e.c)).norm(), 1e-12);
        EXPECT_EQ(f.translation(), Eigen::Vector3d(1, 2, 3));
        EXPECT_EQ(f.matrix().row(3), Eigen::RowVector4d(0, 0, 0, 1));

        auto const back = f.to_euler();
        EXPECT_DOUBLE_EQ(back[0], 1);
        EXPECT_DOUBLE_EQ(back[2], 3);
        // The first angle is returned between 0 and pi, so a negative input comes back as a
        // different triple.
        EXPECT_GE(back[3], 0.0);
        EXPECT_LT(back[3], M_PI + 1e-12);
        // Compares the rebuilt matrices instead of the angles, since several triples describe one
        // rotation. The wider tolerance leaves room for rounding near the 90 degree cases.
        Frame const rebuilt = Frame::from_euler(back[0], back[1], back[2], back[3], back[4], back[5]);
        expect_near(rebuilt.matrix(), f.matrix(), 1e-9);
    }
    // The first angle -0.5 is out of range, so the equivalent triple is returned: -0.5 + pi =
    // 2.641593, pi - 0.2 = 2.941593 and 0.4 - pi = -2.741593.
    auto const e = Frame::from_euler(0, 0, 0, -0.5, 0.2, 0.4).to_euler();
    EXPECT_NEAR(e[3], 2.641593, 1e-6);
    EXPECT_NEAR(e[4], 2.941593, 1e-6);
    EXPECT_NEAR(e[5], -2.741593, 1e-6);
    // Here the first angle is already in range, and the input comes back unchanged.
    auto const same = Frame::from_euler(0, 0, 0, 0.3, -0.7, 1.1).to_euler();
    EXPECT_NEAR(same[3], 0.3, 1e-12);
    EXPECT_NEAR(same[4], -0.7, 1e-12);
    EXPECT_NEAR(same[5], 1.1, 1e-12);
}

TEST(Frame, QuaternionsAreNotNormalised) {
    // The arguments are the position followed by the quaternion with its scalar part first, so 1,
    // 0, 0, 0 is the identity.
    EXPECT_EQ(Frame::from_quaternion(1, 2, 3, 1, 0, 0, 0).linear(), Eigen::Matrix3d::Identity());
    double const h = std::sqrt(0.5);
    Frame const q = Frame::from_quaternion(0, 0, 0, h, 0, 0, h);  // 90 degrees about z
    EXPECT_LT((q.linear() - xyz(0, 0, M_PI / 2)).norm(), 1e-12);
    // With x = 2 the middle diagonal entry is 1 - 2(x² + z²) = 1 - 8 = -7; a normalised quaternion
    // would give -1.
    Frame const scaled = Frame::from_quaternion(0, 0, 0, 0, 2, 0, 0);
    EXPECT_NEAR(scaled.linear()(1, 1), -7.0, 1e-12);  // length 2: not a rotation
}

TEST(Frame, DistancesAndInterpolation) {
    Frame const a = Frame::from_euler(0, 0, 0, 0.1, 0.2, 0.3);
    Frame const b = Frame::from_euler(3, 4, 0, -0.4, 0.5, 1.3);
    EXPECT_DOUBLE_EQ(a.translational_distance(b), 5.0);
    EXPECT_NEAR(a.angular_distance(a), 0.0, 1e-12);
    // The angle of the relative rotation, computed by Eigen as a second opinion.
    Eigen::AngleAxisd const relative(a.linear().transpose() * b.linear());
    EXPECT_NEAR(a.angular_distance(b), relative.angle(), 1e-9);
    // Half turns are the hard case: the sine of the angle is 0 there, and the rotation matrix is
    // symmetric.
    for (auto const& axis : {Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 1).normalized()}) {
        Frame turned = a;
        turned.linear() = a.linear() * Eigen::AngleAxisd(M_PI, axis).toRotationMatrix();
        EXPECT_NEAR(a.angular_distance(turned), M_PI, 1e-9);
    }

    expect_near(a.interpolate(0, b).matrix(), a.matrix(), 1e-12);
    expect_near(a.interpolate(1, b).matrix(), b.matrix(), 1e-12);
    Frame const mid = a.interpolate(0.5, b);
    // Equal halves on both sides show that the turn runs at an even rate along the shortest path
    // between the two orientations.
    EXPECT_NEAR(a.angular_distance(mid), a.angular_distance(b) / 2, 1e-9);
    EXPECT_NEAR(mid.angular_distance(b), a.angular_distance(b) / 2, 1e-9);
    EXPECT_LT((mid.translation() - Eigen::Vector3d(1.5, 2, 0)).norm(), 1e-12);

    // Same orientation: only the translation moves.
    Frame const c = Frame::from_euler(1, 1, 1, 0.1, 0.2, 0.3);
    // With no angle between the orientations a spherical interpolation would divide by the sine of
    // 0, so this case must not yield NaN.
    Frame const ac = a.interpolate(0.25, c);
    EXPECT_LT((ac.linear() - a.linear()).norm(), 1e-12);
    EXPECT_LT((ac.translation() - Eigen::Vector3d(0.25, 0.25, 0.25)).norm(), 1e-12);

    // Quaternions with a negative dot product: the shorter way round (170 -> -170 deg about z).
    Frame const p = Frame::Rz(170 * M_PI / 180), q = Frame::Rz(-170 * M_PI / 180);
    // The midpoint lies at 180 degrees. Going the long way round would put it at 0, half a turn
    // off.
    EXPECT_NEAR(p.interpolate(0.5, q).angular_distance(Frame::Rz(M_PI)), 0.0, 1e-9);
}

TEST(Frame, JsonIsSixteenColumnMajorNumbers) {
    nlohmann::json const identity = Frame::Identity();
    EXPECT_EQ(identity, nlohmann::json::parse("[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]"));
    nlohmann::json const moved = Frame::from_translation(1, 2, 3);
    // The identity is symmetric and cannot show the storage order; a translation at indices 12 to
    // 14 means whole columns are written one after another.
    EXPECT_EQ(moved[12], 1.0);
    EXPECT_EQ(moved[13], 2.0);
    EXPECT_EQ(moved[14], 3.0);

    Frame const f = Frame::from_euler(0.1, -0.2, 0.3, 0.4, -0.5, 0.6);
    EXPECT_EQ(nlohmann::json(f).get<Frame>().matrix(), f.matrix());

    auto seventeen = nlohmann::json(f);
    // Entries beyond the sixteenth are ignored, while a missing one is an error.
    seventeen.push_back(99);
    EXPECT_EQ(seventeen.get<Frame>().matrix(), f.matrix());

    auto fifteen = nlohmann::json(f);
    fifteen.erase(15);
    EXPECT_THROW(fifteen.get<Frame>(), nlohmann::json::out_of_range);
    EXPECT_THROW(nlohmann::json::object().get<Frame>(), nlohmann::json::type_error);
    auto with_text = nlohmann::json(f);
    with_text[3] = "x";
    EXPECT_THROW(with_text.get<Frame>(), nlohmann::json::type_error);
}

TEST(Twist, OperationsAgainstHandComputedValues) {
    // The linear part comes first, then the angular part.
    Twist const t(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(t.to_array(), (std::array<double, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Twist().to_array(), (std::array<double, 6>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ((t + Twist(1, 1, 1, 1, 1, 1)).to_array(), (std::array<double, 6>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(t.transform(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()).to_array(), t.to_array());

    // Rotation about z seen 1 m along x: v' = R(v − p × w).
    Twist const spin(0, 0, 0, 0, 0, 1);
    Eigen::Matrix3d const R = Frame::Rz(M_PI / 2).linear();
    // p × w = (1,0,0) × (0,0,1) = (0,-1,0), so v - p × w is (0,1,0) before the rotation.
    auto const seen = spin.transform(R, Eigen::Vector3d(1, 0, 0)).to_array();
    EXPECT_NEAR(seen[0], -1, 1e-12);  // (0,1,0) rotated by 90 deg about z
    EXPECT_NEAR(seen[1], 0, 1e-12);
    EXPECT_NEAR(seen[5], 1, 1e-12);

    // Spatial cross product: (w × v' + v × w', w × w').
    auto const x = Twist(1, 0, 0, 0, 0, 1).cross(Twist(0, 1, 0, 1, 0, 0)).to_array();
    // w × v' = (0,0,1) × (0,1,0) = (-1,0,0), v × w' is zero as both point along x, and w × w' =
    // (0,1,0).
    EXPECT_EQ(x, (std::array<double, 6>{-1, 0, 0, 0, 1, 0}));

    nlohmann::json const j = t;
    EXPECT_EQ(j, nlohmann::json::parse("[1,2,3,4,5,6]"));
    EXPECT_EQ(j.get<Twist>().to_array(), t.to_array());
    EXPECT_THROW(nlohmann::json::parse("[1,2,3]").get<Twist>(), nlohmann::json::out_of_range);
}

TEST(Frame, JsonFramesAreFiniteAndPlacementsRigid) {
    // A frame read from JSON holds 16 finite numbers.
    for (std::size_t i : {0u, 5u, 12u, 15u}) {
        for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
            auto j = nlohmann::json(Frame::from_translation(1, 2, 3));
            // Set on the JSON value directly, because JSON text has no notation for NaN or
            // infinity.
            j[i] = bad;
            EXPECT_THROW(j.get<Frame>(), velkor::VelkorError) << i << " " << bad;
        }
    }

    // Replaces one entry of a rigid frame. The index counts down the columns: 0 and 4 lie in the
    // rotation, 3 and 15 in the bottom row, 13 in the translation.
    auto with = [](std::size_t index, double value) {
        auto values = Frame::from_euler(0.5, -1, 2, 0.3, 0.2, 0.1).to_matrix();
        values[index] = value;
        return Frame::from_matrix(values);
    };
    // As a tool prints it: every entry rounded to six decimals (this one's
    // rotation is orthonormal to 1.8e-6 only).
    auto six_decimals = [](Frame const& frame) {
        auto values = frame.to_matrix();
        for (auto& value : values) value = std::round(value * 1e6) / 1e6;
        return Frame::from_matrix(values);
    };
    // Scales the rotation alone. A factor of 1.00002 moves the squared column lengths to 1.00004,
    // far more than six-decimal rounding does, so the accepted tolerance lies between the two.
    auto scaled = [](double factor) {
        Frame frame = Frame::from_euler(0.5, -1, 2, 0.3, 0.2, 0.1);
        frame.linear() *= factor;
        return frame;
    };
    struct Case {
        char const* name;
        Frame frame;
        bool rigid;
    };
    // The bound applies to the length of the translation: 6000 on each axis is below 10000, yet
    // the length is about 10392. The mirror has orthonormal columns too and is told from a
    // rotation by its determinant of -1.
    std::vector<Case> const cases{
        {"identity", Frame(), true},
        {"a rotation written with six decimals", six_decimals(Frame::from_euler(0.4, -0.2, 0.3, 2.5, 0.5, 2.5)), true},
        {"a rotation scaled by 1.00002", scaled(1.00002), false},
        {"a rotation and a translation", Frame::from_euler(0.5, -1, 2, 0.3, 0.2, 0.1), true},
        {"a translation at the placement bound", Frame::from_translation(0, 0, 1.0e4), true},
        {"a translation of 8.9e50", Frame::from_translation(8.9e50, 0, 0), false},
        {"a translation just beyond the bound", Frame::from_translation(6000, 6000, 6000), false},
        {"a scaled rotation", with(0, 2.0), false},
        {"a sheared rotation", with(4, 0.7), false},
        {"a mirror", Frame::from_matrix({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), false},
        {"a projective bottom row", with(3, 0.1), false},
        {"a bottom row that is not one", with(15, 2.0), false},
        {"a number that is not finite", with(13, INFINITY), false},
    };
    for (auto const& c : cases) EXPECT_EQ(c.frame.is_rigid(), c.rigid) << c.name;

    try {
        // The caller's description of the frame is placed into the message, so the user learns
        // which origin is meant.
        velkor::require_rigid(with(0, 2.0), "environment", "origin of obstacle 'b'");
        ADD_FAILURE() << "a scaled origin was taken";
    } catch (velkor::VelkorError const& e) {
        EXPECT_EQ(e.message, "The origin of obstacle 'b' must be a rigid transform (an orthonormal rotation and a "
                             "translation within 10000 m of the origin).");
    }
}
