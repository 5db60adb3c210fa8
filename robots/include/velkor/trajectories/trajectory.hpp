#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velkor/trajectories/state.hpp"

namespace velkor {

// The result of planning: joint positions, velocities and accelerations of one
// robot (both arms of a dual arm, left first) sampled at non-decreasing times.
//
// The four sample vectors hold one entry per sample, and every joint vector
// holds `degrees_of_freedom` values; the JSON reader enforces this for data
// that comes from outside.
struct Trajectory {
    std::string id;
    std::string motion;
    std::size_t degrees_of_freedom = 0;
    double duration = 0.0;
    std::vector<double> times;
    std::vector<std::vector<double>> positions;
    std::vector<std::vector<double>> velocities;
    std::vector<std::vector<double>> accelerations;

    Trajectory() = default;
    explicit Trajectory(std::size_t degrees_of_freedom);

    // The first and the last sample. A trajectory without samples raises a VelkorError.
    State front() const;
    State back() const;

    // The state at `time`, linearly interpolated between the neighbouring
    // samples and clamped to the first and last sample outside them. Between
    // samples the values are written in place into the given vectors, which
    // are only grown when they hold fewer than `degrees_of_freedom` entries.
    // A trajectory without samples raises a VelkorError.
    void at_time(double time, std::vector<double>& position, std::vector<double>& velocity,
                 std::vector<double>& acceleration) const;

    std::vector<double> get_filled_vector(double value) const;

    // Per-joint extremes over all samples.
    std::vector<double> get_min_position() const;
    std::vector<double> get_max_position() const;
    std::vector<double> get_min_velocity() const;
    std::vector<double> get_max_velocity() const;
    std::vector<double> get_min_acceleration() const;
    std::vector<double> get_max_acceleration() const;

    // Replaces the position of the first sample; it must hold
    // `degrees_of_freedom` values (a VelkorError otherwise).
    void update_first_position(std::vector<double> const& joint_position);

    // The trajectory run backwards: times mirrored at the duration, velocities negated.
    Trajectory reverse() const;

    // Appends the samples of `other`, shifted by the own duration. A different
    // number of joints raises a VelkorError and leaves the trajectory unchanged.
    void append(Trajectory const& other);
    // The same, taking the samples of `other` over instead of copying them.
    void append(Trajectory&& other);
    Trajectory& operator+=(Trajectory const& other);

    // At most `steps` samples from sample `start` on, with times starting at 0.
    Trajectory slice(std::size_t start, std::size_t steps) const;

    // Sparse waypoints of the path: the kept positions such that the straight
    // joint-space segments between them pass within `max_distance` (per joint)
    // of every sample that was left out.
    std::vector<std::vector<double>> filter_path(std::vector<double> const& max_distance) const;

    static Trajectory from_json(std::string const& json);
    static Trajectory from_json_file(std::filesystem::path const& file);
    std::string to_json() const;
    void to_json_file(std::filesystem::path const& file) const;

    // Raises a VelkorError (category "trajectory") unless the sample vectors
    // agree in length, every joint vector holds `degrees_of_freedom` values,
    // times do not decrease and a trajectory without samples claims at most
    // 1024 joints: what every reader of outside data requires.
    void validate() const;

    // A human-readable table of the times and joint positions.
    std::string as_table() const;
};

void to_json(nlohmann::json& j, Trajectory const& trajectory);
// Checks the trajectory read with Trajectory::validate.
void from_json(nlohmann::json const& j, Trajectory& trajectory);

}  // namespace velkor
