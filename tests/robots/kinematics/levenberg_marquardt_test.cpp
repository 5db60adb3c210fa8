/*
 * Exercises the Levenberg-Marquardt minimiser on a planar arm small enough to reason about, and
 * separately the six-component pose residual. The arm supplies the residual and Jacobian callbacks
 * and keeps count of the calls, so the tests can judge the answer, the number of evaluations and
 * the order in which the callbacks come. The pose residual is compared with poses built from a
 * known shift and rotation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <velkor/kinematics/levenberg_marquardt.hpp>
#include <velkor/kinematics/pose_residual.hpp>

using velkor::Frame;
using velkor::kinematics::LevenbergMarquardt;
using velkor::kinematics::pose_residual;

namespace {

using Residual = LevenbergMarquardt::Residual;

// A planar three-link arm reaching for a point in the plane: a nonlinear
// residual with a zero minimum; the last four components are unused.
struct PlanarArm {
    Eigen::Vector2d goal;
    int residual_calls = 0;
    // Set by residual and checked by jacobian, so a Jacobian requested at a point other than the
    // last evaluated one fails the test.
    Eigen::VectorXd last_residual_point;

    Residual residual(Eigen::VectorXd const& q) {
        ++residual_calls;
        last_residual_point = q;
        Residual r = Residual::Zero();
        r.head<2>() = tip(q) - goal;
        return r;
    }
    Eigen::MatrixXd jacobian(Eigen::VectorXd const& q) {
        EXPECT_EQ(q, last_residual_point) << "the Jacobian is asked where the residual was last evaluated";
        Eigen::MatrixXd J = Eigen::MatrixXd::Zero(6, 3);
        double angle = 0.0;
        for (int i = 0; i < 3; ++i) {
            angle += q(i);
            // Joint k moves link k and the ones after it, so link i adds to columns 0 to i. With q
            // at zero the second row becomes 3, 2, 1.
            for (int k = 0; k <= i; ++k) {
                J(0, k) -= std::sin(angle);
                J(1, k) += std::cos(angle);
            }
        }
        return J;
    }
    // The links have length 1, so the tip reaches at most 3 from the origin; q at zero puts it at
    // (3, 0).
    static Eigen::Vector2d tip(Eigen::VectorXd const& q) {
        Eigen::Vector2d p = Eigen::Vector2d::Zero();
        double angle = 0.0;
        for (int i = 0; i < 3; ++i) {
            angle += q(i);
            p += Eigen::Vector2d(std::cos(angle), std::sin(angle));
        }
        return p;
    }
};

// x is the start on entry and holds the result afterwards; the return value says whether the run
// converged.
bool run(LevenbergMarquardt const& lm, PlanarArm& arm, Eigen::VectorXd& x, Eigen::VectorXd const& lower,
         Eigen::VectorXd const& upper) {
    return lm.minimize(
        x, [&](Eigen::VectorXd const& q) { return arm.residual(q); },
        [&](Eigen::VectorXd const& q) { return arm.jacobian(q); }, lower, upper);
}

}  // namespace

TEST(LevenbergMarquardt, ReachesAReachableGoal) {
    LevenbergMarquardt const lm;
    Eigen::VectorXd const lower = Eigen::VectorXd::Constant(3, -M_PI);
    Eigen::VectorXd const upper = Eigen::VectorXd::Constant(3, M_PI);
    for (Eigen::Vector2d const goal : {Eigen::Vector2d(1.5, 1.0), Eigen::Vector2d(-0.5, 2.2), Eigen::Vector2d(0.3, -0.2)}) {
        PlanarArm arm{goal};
        Eigen::VectorXd x = Eigen::VectorXd::Constant(3, 0.3);
        EXPECT_TRUE(run(lm, arm, x, lower, upper));
        EXPECT_LT((PlanarArm::tip(x) - goal).norm(), 1e-3);
        EXPECT_LE(arm.residual_calls, 101);
    }
}

TEST(LevenbergMarquardt, StaysWithinTheBounds) {
    LevenbergMarquardt const lm;
    // Reaching straight up needs the first joint near π/2, which the bounds forbid.
    PlanarArm arm{Eigen::Vector2d(0.0, 3.0)};
    // The link angles can reach at most 0.5, 1.0 and 1.5, so the tip gets no higher than 0.479 +
    // 0.841 + 0.997 = 2.318, short of 3.
    Eigen::VectorXd const lower = Eigen::VectorXd::Constant(3, -0.5);
    Eigen::VectorXd const upper = Eigen::VectorXd::Constant(3, 0.5);
    Eigen::VectorXd x = Eigen::VectorXd::Zero(3);
    EXPECT_FALSE(run(lm, arm, x, lower, upper));
    EXPECT_TRUE((x.array() >= lower.array()).all() && (x.array() <= upper.array()).all());
}

TEST(LevenbergMarquardt, UnreachableGoalEndsUnconvergedWithinTheIterationLimit) {
    LevenbergMarquardt const lm;
    PlanarArm arm{Eigen::Vector2d(5.0, 0.0)};
    Eigen::VectorXd x = Eigen::VectorXd::Constant(3, 0.2);
    EXPECT_FALSE(run(lm, arm, x, Eigen::VectorXd::Constant(3, -M_PI), Eigen::VectorXd::Constant(3, M_PI)));
    // Zero iterations cost one evaluation, as the next test shows, so 101 leaves room for the
    // start and 100 more.
    EXPECT_LE(arm.residual_calls, 101);
}

TEST(LevenbergMarquardt, ZeroIterationsOnlyJudgesTheStart) {
    LevenbergMarquardt lm;
    lm.max_iterations = 0;
    Eigen::VectorXd const lower = Eigen::VectorXd::Constant(3, -M_PI);
    Eigen::VectorXd const upper = Eigen::VectorXd::Constant(3, M_PI);
    Eigen::VectorXd start(3);
    start << 0.2, 0.4, -0.3;
    PlanarArm at_goal{PlanarArm::tip(start)};
    Eigen::VectorXd x = start;
    EXPECT_TRUE(run(lm, at_goal, x, lower, upper));
    PlanarArm elsewhere{Eigen::Vector2d(1.0, 1.0)};
    EXPECT_FALSE(run(lm, elsewhere, x, lower, upper));
    EXPECT_EQ(x, start);
    EXPECT_EQ(elsewhere.residual_calls, 1);
}

TEST(PoseResidual, PositionThenWorldRotationVector) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n = 0; n < 200; ++n) {
        Frame const target = Frame::from_euler(u(rng), u(rng), u(rng), 3 * u(rng), 1.5 * u(rng), 3 * u(rng));
        Eigen::Vector3d axis(u(rng), u(rng), u(rng));
        axis.normalize();
        // A rotation vector is ambiguous at half a turn, where an axis and its opposite describe
        // the same rotation, so 3.1 stays below π.
        double const angle = 3.1 * std::abs(u(rng));  // up to nearly half a turn
        Eigen::Vector3d const shift(u(rng), u(rng), u(rng));
        Frame current = target;
        // Multiplying from the left turns the target about the world axes, which is why the
        // residual is expected as angle times axis without a change of frame.
        current.linear() = Eigen::AngleAxisd(angle, axis).toRotationMatrix() * target.linear();
        current.translation() += shift;

        auto const r = pose_residual(current, target);
        EXPECT_LT((r.head<3>() - shift).norm(), 1e-12);
        EXPECT_LT((r.tail<3>() - angle * axis).norm(), 1e-9) << "angle " << angle;
    }
}

TEST(PoseResidual, EqualPosesGiveZero) {
    Frame const pose = Frame::from_euler(0.1, 0.2, 0.3, 0.4, -0.5, 2.0);
    // Exactly 0 is required: a zero rotation has no axis, and normalising one would bring in NaN.
    EXPECT_EQ(pose_residual(pose, pose).norm(), 0.0);
    EXPECT_EQ(pose_residual(Frame(), Frame()), (Eigen::Matrix<double, 6, 1>::Zero()));
}
