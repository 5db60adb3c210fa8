/*
 * Each object is bound at construction to one duration tf, one pair of boundary states and one set
 * of limits, so another duration needs another object; get_profile reports its outcome as a bool.
 */
#pragma once

#include "velkor/tervak/profile.hpp"

namespace velkor::tervak {

// Fixed-duration search of one degree of freedom under velocity control.
class VelocityStep2 {
public:
    VelocityStep2(double tf, double v0, double a0, double vf, double af, double aMax, double aMin, double jMax);

    bool get_profile(Profile& profile);

private:
    double a0, tf, af;
    double a_max, a_min, j_max;
    double vd;

    bool time_acc0(Profile& profile, double aMax, double aMin, double jMax);
    bool time_none(Profile& profile, double aMax, double aMin, double jMax);
    bool time_acc0_long_plateau(Profile& profile, double aMax, double aMin, double jMax);
};

}  // namespace velkor::tervak
