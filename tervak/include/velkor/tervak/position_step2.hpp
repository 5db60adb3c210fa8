#pragma once

#include "velkor/tervak/profile.hpp"

namespace velkor::tervak {

// Fixed-duration search of one degree of freedom under position control: a
// seven-phase profile from the start state to the target in exactly tf.
class PositionStep2 {
public:
    PositionStep2(double tf, double p0, double v0, double a0, double pf, double vf, double af, double vMax,
                  double vMin, double aMax, double aMin, double jMax);

    // `profile` carries the start state after the brake, the target and the
    // brake; on success it holds a profile of duration tf.
    bool get_profile(Profile& profile);

private:
    double v0, a0;
    double tf;
    double vf, af;
    double v_max, v_min, a_max, a_min, j_max;
    double pd;
    double tf_sq, tf_cube, tf_fourth;
    double vd, vd_sq;
    double ad, ad_sq;
    double v0_sq, vf_sq;
    double a0_sq, a0_cube, a0_fourth, a0_fifth, a0_sixth;
    double af_sq, af_cube, af_fourth, af_fifth, af_sixth;
    double j_max_sq;
    double g1, g2;

    // With a cruise phase.
    bool time_acc0_acc1_vel(Profile& profile, double vMax, double vMin, double aMax, double aMin, double jMax,
                            bool polish);
    // `polish`: a rejected candidate gets further Newton steps and a second
    // check (the last resort of get_profile).
    // `lost_roots` (after every other case failed, polished too): also
    // Newton from the polynomials' extrema and a bisection of the miss, for
    // roots the polynomials lost to rounding.
    bool time_vel(Profile& profile, double vMax, double vMin, double aMax, double aMin, double jMax, bool polish,
                  bool lost_roots = false);
    bool time_acc0_vel(Profile& profile, double vMax, double vMin, double aMax, double aMin, double jMax);
    bool time_acc1_vel(Profile& profile, double vMax, double vMin, double aMax, double aMin, double jMax,
                       bool polish);
    // Without a cruise phase.
    bool time_acc0_acc1(Profile& profile, double vMax, double vMin, double aMax, double aMin, double jMax);
    bool time_acc0(Profile& profile, double vMax, double vMin, double aMax, double aMin, double jMax);
    bool time_acc1(Profile& profile, double vMax, double vMin, double aMax, double aMin, double jMax);
    bool time_none(Profile& profile, double vMax, double vMin, double aMax, double aMin, double jMax, bool polish);
};

}  // namespace velkor::tervak
