#include "velkor/kinematics/ik.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "velkor/error.hpp"

namespace velkor::kinematics {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double two_pi = 6.283185307179586;

// A joint angle turned by whole turns: first into the limits (when some
// number of turns gets it there), then to within half a turn of the
// reference as far as the limits allow. A joint whose range spans more than
// two turns may need more than one: a solver's raw angle can lie two turns
// from the reference, and one turn would leave it on the far side.
double harmonize(double q, double reference, double lower, double upper) {
    if (!std::isfinite(q)) return q;
    if (q > upper) {
        double const turns = std::ceil((q - upper) / two_pi);
        if (q - turns * two_pi >= lower) q -= turns * two_pi;
    } else if (q < lower) {
        double const turns = std::ceil((lower - q) / two_pi);
        if (q + turns * two_pi <= upper) q += turns * two_pi;
    }
    if (q > reference + pi) {
        double const turns = std::min(std::ceil((q - reference - pi) / two_pi), std::floor((q - lower) / two_pi));
        if (turns > 0.0) q -= turns * two_pi;
    } else if (q < reference - pi) {
        double const turns = std::min(std::ceil((reference - pi - q) / two_pi), std::floor((upper - q) / two_pi));
        if (turns > 0.0) q += turns * two_pi;
    }
    return q;
}

bool is_within_limits(std::vector<double> const& q, std::vector<double> const& lower,
                      std::vector<double> const& upper) {
    for (std::size_t j = 0; j < q.size(); ++j) {
        // NaN fails both comparisons.
        if (!(lower[j] <= q[j] && q[j] <= upper[j])) return false;
    }
    return true;
}

double squared_distance(std::vector<double> const& q, std::vector<double> const& reference) {
    double d = 0.0;
    for (std::size_t j = 0; j < q.size(); ++j) d += (q[j] - reference[j]) * (q[j] - reference[j]);
    return d;
}

// The selection reads six entries of each vector; shorter ones are a caller's mistake.
void require_six(std::vector<double> const& reference, std::vector<double> const& lower,
                 std::vector<double> const& upper) {
    std::size_t const shortest = std::min({reference.size(), lower.size(), upper.size()});
    if (shortest < 6) {
        throw VelkorError("robot", "The reference configuration and the joint limits of the inverse kinematics need "
                                   "six values each, but one holds " + std::to_string(shortest) + ".");
    }
}

struct Valid {
    std::vector<double> q;
    double distance;
};

// The harmonised candidates that lie within the limits, in candidate order.
std::vector<Valid> valid_candidates(Candidates const& candidates, std::vector<double> const& reference,
                                    std::vector<double> const& lower, std::vector<double> const& upper) {
    require_six(reference, lower, upper);
    std::vector<Valid> valid;
    for (auto const& candidate : candidates) {
        std::vector<double> q(candidate.begin(), candidate.end());
        for (std::size_t j = 0; j < q.size(); ++j) q[j] = harmonize(q[j], reference[j], lower[j], upper[j]);
        if (!is_within_limits(q, lower, upper)) continue;
        double const d = squared_distance(q, reference);
        valid.push_back({std::move(q), d});
    }
    return valid;
}

}  // namespace

void IK::harmonize_toward_reference(std::vector<double>& q, std::vector<double> const& reference,
                                    std::vector<double> const& lower, std::vector<double> const& upper) {
    if (std::min({reference.size(), lower.size(), upper.size()}) < q.size()) {
        throw VelkorError("robot", "The reference configuration and the joint limits of the inverse kinematics need " +
                                       std::to_string(q.size()) + " values each.");
    }
    for (std::size_t j = 0; j < q.size(); ++j) q[j] = harmonize(q[j], reference[j], lower[j], upper[j]);
}

IKResult IK::find_best(Candidates const& candidates, std::vector<double> const& reference,
                       std::vector<double> const& lower, std::vector<double> const& upper) {
    IKResult result;
    double best = std::numeric_limits<double>::max();
    for (auto& valid : valid_candidates(candidates, reference, lower, upper)) {
        result.candidates.push_back({valid.q, true, {}});
        if (valid.distance < best) {
            best = valid.distance;
            result.solution = IKSolution{std::move(valid.q), true, {}};
        }
    }
    return result;
}

IKResult IK::find_best(Candidates const& candidates, std::vector<double> const& reference,
                       std::vector<double> const& lower, std::vector<double> const& upper, IKFilter filter) {
    auto valid = valid_candidates(candidates, reference, lower, upper);
    std::stable_sort(valid.begin(), valid.end(),
                     [](Valid const& a, Valid const& b) { return a.distance < b.distance; });

    IKResult result;
    CollisionDetail detail;
    for (auto& candidate : valid) {
        detail = CollisionDetail{};  // a filter that rejects without naming a pair reports none
        if (filter(candidate.q, detail)) {
            result.solution = IKSolution{std::move(candidate.q), true, {}};
            break;
        }
        if (!result.solution) result.solution = IKSolution{std::move(candidate.q), false, detail};
    }
    return result;
}

}  // namespace velkor::kinematics
