/*
 * Thins a list of waypoints by walking it once from the current position to the target, stretching
 * a straight segment from the last kept point for as long as the points it skips stay near it. The
 * current and target positions only serve as segment ends and are not returned.
 */
#include "velkor/thin_intermediate_positions.hpp"

#include <cmath>
#include <cstddef>

namespace velkor::motion {

std::vector<std::vector<double>> thin_intermediate_positions(tervak::Tervak const& generator,
                                                             tervak::InputParameter const& input,
                                                             std::vector<double> const& tolerances) {
    auto const& inner = input.intermediate_positions;
    std::size_t const n = inner.size();
    if (n == 0) return {};
    std::size_t const m = generator.degrees_of_freedom;
    // P_0 the current position, P_1 ... P_n the intermediate ones, P_(n+1) the target.
    auto point = [&](std::size_t k) -> std::vector<double> const& {
        if (k == 0) return input.current_position;
        if (k == n + 1) return input.target_position;
        return inner[k - 1];
    };

    std::vector<bool> keep(n + 2, true);
    std::size_t anchor = 0;
    for (std::size_t end = 2; end <= n + 1; ++end) {
        bool near = true;
        // Points dropped since the anchor are tested again, because each longer segment runs
        // differently.
        for (std::size_t k = anchor + 1; k < end && near; ++k) {
            double lower = 0.0, upper = 1.0;
            for (std::size_t j = 0; j < m; ++j) {
                double const a = point(anchor)[j], b = point(end)[j], q = point(k)[j];
                // Each joint narrows the range of segment shares that suit the point: from 0 to 2
                // with the point at 1 and tolerance 0.1, along is 0.5 and slack 0.05, leaving 0.45
                // to 0.55.
                double const along = (q - a) / (b - a);
                double const slack = tolerances[j] / std::abs(b - a);
                // These comparison forms let a joint whose segment ends
                // coincide (along NaN or infinite) never reject the point.
                lower = (lower > along - slack) ? lower : along - slack;
                upper = (upper < along + slack) ? upper : along + slack;
                if (lower > upper) {
                    near = false;
                    break;
                }
            }
        }
        if (near) {
            keep[end - 1] = false;
        } else {
            // The segment reached too far, so the point before its end is kept and starts the next
            // one.
            keep[end - 1] = true;
            anchor = end - 1;
        }
    }

    std::vector<std::vector<double>> kept;
    for (std::size_t k = 1; k <= n; ++k) {
        if (keep[k]) kept.push_back(inner[k - 1]);
    }
    return kept;
}

}  // namespace velkor::motion
