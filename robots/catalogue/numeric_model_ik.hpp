#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "velkor/frame.hpp"
#include "velkor/kinematics/numeric_ik.hpp"
#include "velkor/robots/catalogue_arm.hpp"

namespace velkor::robots::catalogue {

// The solver counts a run as converged while its squared pose residual stays
// below its tolerance, so an answer may lie up to that far from the target.
inline double reach_slack(kinematics::NumericIK const& solver) {
    return std::sqrt(std::max(solver.lma.residual_tolerance, 0.0)) + 1e-9;
}

// Numeric inverse kinematics of a model: the solver searches from the reference
// (then from random restarts) within the arm's current limits. A pose beyond
// the chain's reach has no answer, without a search through every restart.
inline kinematics::IKResult numeric_ik(CatalogueArm& arm, kinematics::NumericIK& solver, Frame const& tcp,
                                       std::vector<double> const& reference, kinematics::IKFilter filter) {
    if (!arm.within_reach(tcp, reach_slack(solver))) return {};
    return solver.solve(&arm, tcp, reference, true, arm.min_position, arm.max_position, std::move(filter));
}

inline kinematics::IKResult numeric_ik(CatalogueArm& arm, kinematics::NumericIK& solver, Frame const& tcp,
                                       std::vector<double> const& reference) {
    return numeric_ik(arm, solver, tcp, reference, [](std::vector<double> const&, CollisionDetail&) { return true; });
}

}  // namespace velkor::robots::catalogue
