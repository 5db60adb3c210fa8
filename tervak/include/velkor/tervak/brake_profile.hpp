#pragma once

#include <array>

namespace velkor::tervak {

// Up to two constant-jerk phases placed before the first section of a degree
// of freedom whose current state lies beyond its limits (or would overshoot
// them). The second phase, when used, has jerk 0.
struct BrakeProfile {
    double duration{0.0};
    std::array<double, 2> t{};
    std::array<double, 2> j{};
    std::array<double, 2> a{};
    std::array<double, 2> v{};
    std::array<double, 2> p{};

    // Brake for position control (velocity and acceleration limits). Fills t and j.
    void get_position_brake_trajectory(double v0, double a0, double vMax, double vMin, double aMax, double aMin,
                                       double jMax);
    // Brake for velocity control (acceleration limits only). Fills t and j.
    void get_velocity_brake_trajectory(double a0, double aMax, double aMin, double jMax);

    // Completes the brake: sets the duration and the phase start states and
    // replaces (p, v, a) by the state at the end of the brake.
    void advance_past_brake(double& p, double& v, double& a);

    void acceleration_brake(double v0, double a0, double vMax, double vMin, double aMax, double aMin, double jMax);
    void velocity_brake(double v0, double a0, double vMax, double vMin, double aMax, double aMin, double jMax);
};

}  // namespace velkor::tervak
