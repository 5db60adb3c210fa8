#pragma once

#include <vector>

#include "velkor/kinematics/candidates.hpp"
#include "velkor/robots/ik_result.hpp"

namespace velkor::kinematics {

// Selection among inverse-kinematics candidates: every angle is brought by
// whole turns into the joint limits and toward a reference configuration, and
// the valid candidate nearest to the reference wins.
class IK {
public:
    // The valid candidate nearest to the reference (the first in candidate
    // order on ties); every valid candidate is listed in `candidates`.
    // reference, lower and upper hold at least six entries.
    static IKResult find_best(Candidates const& candidates, std::vector<double> const& reference,
                              std::vector<double> const& lower, std::vector<double> const& upper);

    // The nearest valid candidate that the filter accepts; when the filter
    // rejects all, the nearest one marked not valid with the reported pair.
    static IKResult find_best(Candidates const& candidates, std::vector<double> const& reference,
                              std::vector<double> const& lower, std::vector<double> const& upper, IKFilter filter);

    // Per joint: at most one whole turn into [lower, upper], then at most one
    // whole turn to within π of the reference, never leaving the limits.
    static void harmonize_toward_reference(std::vector<double>& q, std::vector<double> const& reference,
                                           std::vector<double> const& lower, std::vector<double> const& upper);
};

}  // namespace velkor::kinematics
