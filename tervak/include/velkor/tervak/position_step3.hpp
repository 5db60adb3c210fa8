#pragma once

#include "velkor/tervak/profile.hpp"

namespace velkor::tervak {

// Partial derivatives of a section's minimum duration with respect to its
// boundary velocities and accelerations (limit case and positions fixed),
// with step scales for the optimiser.
struct DurationGradient {
    double d_v0{0.0};
    double d_vf{0.0};
    double d_a0{0.0};
    double d_af{0.0};
    double start_scale{1.0};
    double end_scale{1.0};
};

class PositionStep3 {
public:
    PositionStep3(double p0, double v0, double a0, double pf, double vf, double af, double vMax, double vMin,
                  double aMax, double aMin, double jMax);

    // `profile` is the minimum-duration profile computed for the same
    // boundary states and limits.
    DurationGradient get_gradient(Profile const& profile) const;

private:
    double p0, v0, a0, pf, vf, af;
    double v_max, v_min, a_max, a_min, j_max;
    double pd;
    double v0_sq, vf_sq;
    double a0_sq, a0_cube, a0_fourth;
    double af_sq, af_cube, af_fourth;
    double j_max_sq;
};

}  // namespace velkor::tervak
