#pragma once

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <Eigen/SVD>

#include "chain.hpp"
#include "velkor/frame.hpp"
#include "velkor/kinematics/ik.hpp"
#include "velkor/robots/catalogue_arm.hpp"

namespace velkor::robots::catalogue {

// How far (m, rad) a candidate may leave the TCP from the requested pose.
inline constexpr double candidate_pose_tolerance = 1e-6;

// The candidates that put the TCP on `tcp`, with the arm on `base` and carrying
// `tool`; the others become NaN, as those the closed form finds no value for.
// Near a singularity of the wrist or the elbow a closed form can yield a finite
// candidate that misses the pose, and such a candidate must never be chosen.
// Eight forward passes of the chain.
inline kinematics::Candidates reaching(kinematics::Candidates candidates, ChainKinematics const& chain,
                                       Frame const& base, Frame const& tool, Frame const& tcp) {
    for (auto& candidate : candidates) {
        Frame const reached(base * chain.flange_pose({candidate.begin(), candidate.end()}) * tool);
        // A NaN candidate fails both comparisons and stays NaN.
        if (!(reached.translational_distance(tcp) <= candidate_pose_tolerance &&
              reached.angular_distance(tcp) <= candidate_pose_tolerance)) {
            candidate.fill(std::numeric_limits<double>::quiet_NaN());
        }
    }
    return candidates;
}

// How far (rad) a candidate angle may lie beyond a joint limit and still count
// as on it. The closed form recovers a joint angle only up to rounding (about
// 1e-11 rad), so a pose made with a joint exactly on its limit yields that
// angle a hair outside, and the candidate would be dropped.
inline constexpr double limit_rounding = 1e-9;

// The limits widened by `limit_rounding`, for the selection among candidates.
inline std::vector<double> widened(std::vector<double> limits, double by) {
    for (double& limit : limits) limit += by;
    return limits;
}

// Puts every joint value that the widened limits let through back within the
// arm's own limits (it lies on a limit within `limit_rounding`).
inline void onto_limits(std::vector<double>& q, CatalogueArm const& arm) {
    for (std::size_t j = 0; j < q.size() && j < arm.min_position.size() && j < arm.max_position.size(); ++j) {
        q[j] = std::clamp(q[j], arm.min_position[j], std::max(arm.min_position[j], arm.max_position[j]));
    }
}

inline kinematics::IKResult onto_limits(kinematics::IKResult result, CatalogueArm const& arm) {
    if (result.solution) onto_limits(result.solution->joint_position, arm);
    for (auto& candidate : result.candidates) onto_limits(candidate.joint_position, arm);
    return result;
}

// A rigid `frame` with its rotation replaced by the nearest orthonormal one.
// The library takes a frame as rigid while its rotation is orthonormal within
// 1e-5 (a goal, base or tool written with six decimals), but every joint
// position turns the flange by an exact rotation: measured with the frames as
// given, the candidate that reaches the goal could miss it by more than the
// tolerance and be dropped. A frame that is no rigid transform stays as it is.
inline Frame with_orthonormal_rotation(Frame const& frame) {
    Eigen::Matrix3d const r = frame.linear();
    if ((r.transpose() * r - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() <= 1e-12 || !frame.is_rigid()) {
        return frame;
    }
    Eigen::JacobiSVD<Eigen::Matrix3d> const svd(r, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Frame rigid = frame;
    rigid.linear() = svd.matrixU() * svd.matrixV().transpose();
    return rigid;
}

// The candidates of the closed form for the TCP pose `tcp`, those that miss it
// made NaN; the goal, the arm's base and its tool are taken as exact rigid
// transforms. Where a singularity leaves a joint free, the solver takes it
// from the reference.
template <class Solver>
kinematics::Candidates candidates_for(CatalogueArm const& arm, Solver const& solver, Frame const& tcp,
                                      std::vector<double> const& reference) {
    Frame const base = with_orthonormal_rotation(arm.link_frames[0]);
    Frame const tool = with_orthonormal_rotation(arm.flange_to_tcp);
    Frame const goal = with_orthonormal_rotation(tcp);
    Frame const flange(base.inverse(Eigen::Isometry) * goal * tool.inverse(Eigen::Isometry));
    return reaching(solver.inverse(flange, reference), arm.kinematic_chain(), base, tool, goal);
}

// Closed-form inverse kinematics: the flange pose in the arm's base frame goes
// to the solver, and of the candidates that reach the pose the one nearest to
// the reference within the current limits is chosen (a joint on a limit
// counts as within it, up to the solver's rounding).
template <class Solver>
kinematics::IKResult closed_form_ik(CatalogueArm const& arm, Solver const& solver, Frame const& tcp,
                                    std::vector<double> const& reference) {
    return onto_limits(kinematics::IK::find_best(candidates_for(arm, solver, tcp, reference), reference,
                                                 widened(arm.min_position, -limit_rounding),
                                                 widened(arm.max_position, limit_rounding)),
                       arm);
}

// The filter sees each candidate as it will be returned, within the limits.
template <class Solver>
kinematics::IKResult closed_form_ik(CatalogueArm const& arm, Solver const& solver, Frame const& tcp,
                                    std::vector<double> const& reference, kinematics::IKFilter filter) {
    kinematics::IKFilter within = [&arm, filter = std::move(filter)](std::vector<double> const& q,
                                                                     CollisionDetail& detail) {
        std::vector<double> on_limits = q;
        onto_limits(on_limits, arm);
        return filter(on_limits, detail);
    };
    return onto_limits(kinematics::IK::find_best(candidates_for(arm, solver, tcp, reference), reference,
                                                 widened(arm.min_position, -limit_rounding),
                                                 widened(arm.max_position, limit_rounding), std::move(within)),
                       arm);
}

}  // namespace velkor::robots::catalogue
