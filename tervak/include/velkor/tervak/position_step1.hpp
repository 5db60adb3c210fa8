#pragma once

#include <array>
#include <cstddef>
#include <new>

#include "velkor/tervak/block.hpp"
#include "velkor/tervak/profile.hpp"

namespace velkor::tervak {

// Minimum-duration search of one degree of freedom under position control:
// every seven-phase profile of the pattern up-down-down-up that connects the
// start state with the target, condensed into a Block.
class PositionStep1 {
public:
    PositionStep1(double p0, double v0, double a0, double pf, double vf, double af, double vMax, double vMin,
                  double aMax, double aMin, double jMax);

    // `input` carries the start state after the brake, the target and the brake.
    bool get_profile(Profile const& input, Block& block);

private:
    static constexpr std::size_t capacity = 6;

    double v0, a0;
    double vf, af;
    double v_max, v_min, a_max, a_min, j_max;
    double pd;
    double v0_sq, vf_sq;
    double a0_sq, a0_cube, a0_fourth;
    double af_sq, af_cube, af_fourth;
    double j_max_sq;
    // Terms of the start state and the target that the profile shapes of
    // both directions share (each evaluated as in the shapes' formulas).
    double v_diff, v_sum, v_sq_diff;                  // vf - v0, v0 + vf, vf^2 - v0^2
    double a_sq_sum, a_sq_diff, a_cube_diff;          // a0^2 + af^2, a0^2 - af^2, a0^3 - af^3
    double a_fourth_diff, av_diff;                    // af^4 - a0^4, af vf - a0 v0
    double a0_sq_half, af_sq_half;                    // a0^2 / 2, af^2 / 2
    double a0_sq_over_jj, af_sq_over_jj;              // a0^2 / (2 jMax^2), af^2 / (2 jMax^2)
    std::size_t found_count{0};

    // Storage of the slots. A Profile is an aggregate (its objects come into
    // being with the storage), and a slot is prepared only when it comes into
    // use: the start state, target, brake and solution parameter of slot 0 in
    // get_profile, those of the next slot when a profile is added. Everything
    // else a candidate needs, its check writes; so a search does not zero six
    // profiles it mostly never touches.
    alignas(Profile) unsigned char slot_storage[capacity * sizeof(Profile)];
    Profile* found_profiles() { return std::launder(reinterpret_cast<Profile*>(slot_storage)); }

    // The slot that receives the next candidate. Once every slot is taken, the
    // last one is reused: the search then fails anyway (too many profiles).
    Profile& slot() { return found_profiles()[found_count < capacity ? found_count : capacity - 1]; }
    void add_profile();

    // With integrated_plateau, the first plateau is timed for the
    // acceleration at which the check integrates it (the last resort).
    void time_all_vel(double vMax, double vMin, double aMax, double aMin, double jMax, bool stop_at_first,
                      bool integrated_plateau = false);
    void time_acc0_acc1(double vMax, double vMin, double aMax, double aMin, double jMax, bool stop_at_first);
    // With polish, a candidate rejected by its check gets further Newton
    // steps on its final position and a second check (the last resort of
    // get_profile).
    void time_all_none_acc0_acc1(double vMax, double vMin, double aMax, double aMin, double jMax,
                                 bool stop_at_first, bool polish = false);
    void time_none_two_step(double vMax, double vMin, double aMax, double aMin, double jMax);
    void time_acc0_two_step(double vMax, double vMin, double aMax, double aMin, double jMax);
    void time_vel_two_step(double vMax, double vMin, double aMax, double aMin, double jMax);
    void time_acc1_vel_two_step(double vMax, double vMin, double aMax, double aMin, double jMax);

    // The phases 0 to 2 before a cruise, with the distance they cover from the
    // start state and the cruise velocity they reach. Several candidates
    // share one such ramp and integrate it once.
    struct CruiseRamp {
        double t0, t1, t2;
        double distance, velocity;
    };
    CruiseRamp ramp_to_cruise(double t0, double t1, double t2, double jMax) const;

    // Sets the phase times of the current slot, with phase 3 chosen so that
    // the cruise ends exactly at the target position.
    void set_with_cruise(CruiseRamp const& before, double t4, double t5, double t6, double jMax);
    void set_with_cruise(double t0, double t1, double t2, double t4, double t5, double t6, double jMax) {
        set_with_cruise(ramp_to_cruise(t0, t1, t2, jMax), t4, t5, t6, jMax);
    }
};

}  // namespace velkor::tervak
