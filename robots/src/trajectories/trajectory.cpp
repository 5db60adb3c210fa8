/*
 * Stores a sampled motion as parallel lists of times, positions, velocities and accelerations, and
 * evaluates, edits, thins and serializes it. Index k means the same sample in all four lists, and
 * most methods index them without checking, so their lengths must agree and the times must not
 * decrease. `validate` enforces this for documents read from JSON, while `append`, `slice` and
 * `reverse` carry it over from their inputs. Appending shifts the new times by the current
 * duration, which can leave two samples at one time; `at_time` is written to cope with such seams.
 */
#include "velkor/trajectories/trajectory.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <limits>
#include <locale>
#include <sstream>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "velkor/error.hpp"
#include "velkor/input_file.hpp"
#include "velkor/json_util.hpp"

namespace velkor {

namespace {

using Samples = std::vector<std::vector<double>>;

// Finds the extreme of each joint on its own, so the result need not be a configuration the
// trajectory ever passes through. `start` must lose against any real value, and it is what remains
// when there are no samples. A NaN sample never wins a comparison and is skipped.
template <class Better>
std::vector<double> extreme(Samples const& samples, std::size_t dof, double start, Better better) {
    std::vector<double> result(dof, start);
    for (auto const& sample : samples) {
        for (std::size_t i = 0; i < dof; ++i) {
            if (better(sample[i], result[i])) result[i] = sample[i];
        }
    }
    return result;
}

constexpr double largest = std::numeric_limits<double>::max();

// Far more joints than any robot has; bounds what a document without samples may claim.
constexpr std::size_t max_unsampled_degrees_of_freedom = 1024;

std::string quoted_count(std::size_t n) { return "'" + std::to_string(n) + "'"; }

std::string number_text(double value) { return format_vector({value}, 6); }

// Whether `point` lies within `max_distance` of some point of the segment from
// `a` to `b`, joint by joint: the segment parameters that are close enough on
// each joint form an interval, and these intervals must overlap inside [0, 1].
// A joint that does not move along the segment only constrains the distance.
bool fits_segment(std::vector<double> const& a, std::vector<double> const& b, std::vector<double> const& point,
                  std::vector<double> const& max_distance) {
    // The part of the segment still allowed by the joints seen so far, at first all of it.
    double lower = 0.0;
    double upper = 1.0;
    for (std::size_t i = 0; i < max_distance.size(); ++i) {
        double const d = b[i] - a[i];
        // Dividing by the zero travel below would give no usable interval, so a resting joint is
        // judged by its distance alone.
        if (d == 0.0) {
            if (std::abs(point[i] - a[i]) > max_distance[i]) return false;
            continue;
        }
        // `c` is where the joint passes the point's value and `w` how far around it stays close
        // enough. For a joint going 0 to 10, a point at 4 and distance 1 this allows 0.3 to 0.5. A
        // second joint going 0 to 2 with a point at 1.6 and distance 0.2 allows 0.7 to 0.9; the
        // two do not overlap, so the point does not fit.
        double const c = (point[i] - a[i]) / d;
        double const w = max_distance[i] / std::abs(d);
        lower = std::max(lower, c - w);
        upper = std::min(upper, c + w);
        if (lower > upper) return false;
    }
    return true;
}

void check_sample_count(Samples const& samples, std::size_t n, char const* name) {
    if (samples.size() != n) {
        throw VelkorError("trajectory", "Mismatch of samples, trajectory has " + quoted_count(n) + " times, while " +
                                            name + " has " + quoted_count(samples.size()) + ".");
    }
}

// Compares each sample with `dof`, so a single short or long row is found and named by its index,
// counted from zero.
void check_joint_counts(Samples const& samples, std::size_t dof, char const* name) {
    for (std::size_t k = 0; k < samples.size(); ++k) {
        if (samples[k].size() != dof) {
            throw VelkorError("trajectory", "Mismatch of degrees_of_freedom, trajectory has " + quoted_count(dof) +
                                                ", while sample " + quoted_count(k) + " of " + name + " has " +
                                                quoted_count(samples[k].size()) + ".");
        }
    }
}

}  // namespace

Trajectory::Trajectory(std::size_t degrees_of_freedom) : degrees_of_freedom(degrees_of_freedom) {}

// Reads all four lists but checks `times` alone, relying on them having equal length.
State Trajectory::front() const {
    if (times.empty()) throw VelkorError("trajectory", "Cannot take the front of a trajectory without samples.");
    return State{times.front(), positions.front(), velocities.front(), accelerations.front()};
}

// The time is that of the last sample, which need not equal `duration`.
State Trajectory::back() const {
    if (times.empty()) throw VelkorError("trajectory", "Cannot take the back of a trajectory without samples.");
    return State{times.back(), positions.back(), velocities.back(), accelerations.back()};
}

void Trajectory::at_time(double time, std::vector<double>& position, std::vector<double>& velocity,
                         std::vector<double>& acceleration) const {
    if (times.empty()) throw VelkorError("trajectory", "Cannot evaluate a trajectory without samples.");
    // NaN fails both range comparisons below and would reach the interval search, which needs an
    // ordered value.
    if (std::isnan(time)) throw VelkorError("trajectory", "Cannot evaluate a trajectory at time 'nan'.");

    auto const copy_sample = [&](std::size_t k) {
        position = positions[k];
        velocity = velocities[k];
        acceleration = accelerations[k];
    };
    // Outside the sampled range the nearest end sample is held, with its velocity and acceleration
    // as stored, rather than extrapolated. These two returns also guarantee that the search below
    // finds a `k` with a sample on either side.
    if (time <= times.front()) return copy_sample(0);
    if (time >= times.back()) return copy_sample(times.size() - 1);

    // The first sample strictly after `time`; its predecessor is at or before
    // it, so the interval is never empty, also at a seam of equal times.
    std::size_t const k = std::upper_bound(times.begin(), times.end(), time) - times.begin();
    double const t0 = times[k - 1];
    // With times 0, 1, 1, 2 and `time` 1, `k` is 3 and `t0` is the second 1, so `s` is 0 and the
    // later sample of the seam is returned.
    double const s = (time - t0) / (times[k] - t0);
    auto const blend = [&](Samples const& samples, std::vector<double>& out) {
        // Reuses the caller's storage between calls; a buffer that is already long enough is not
        // resized.
        if (out.size() < degrees_of_freedom) out.resize(degrees_of_freedom);
        auto const& before = samples[k - 1];
        auto const& after = samples[k];
        // Values 2 and 6 at `s` = 0.25 give 2 * 0.75 + 6 * 0.25 = 3. Positions, velocities and
        // accelerations are blended separately, so between samples the velocity is not in general
        // the exact derivative of the position.
        for (std::size_t i = 0; i < degrees_of_freedom; ++i) out[i] = before[i] * (1.0 - s) + after[i] * s;
    };
    blend(positions, position);
    blend(velocities, velocity);
    blend(accelerations, acceleration);
}

std::vector<double> Trajectory::get_filled_vector(double value) const {
    return std::vector<double>(degrees_of_freedom, value);
}

// Without samples each joint reports the largest double, an inverted range together with
// `get_max_position`. Callers that need real limits must check for samples first.
std::vector<double> Trajectory::get_min_position() const {
    return extreme(positions, degrees_of_freedom, largest, std::less<>());
}
// Seeded with `-largest`, because the smallest positive double would wrongly beat negative joint
// values.
std::vector<double> Trajectory::get_max_position() const {
    return extreme(positions, degrees_of_freedom, -largest, std::greater<>());
}
std::vector<double> Trajectory::get_min_velocity() const {
    return extreme(velocities, degrees_of_freedom, largest, std::less<>());
}
std::vector<double> Trajectory::get_max_velocity() const {
    return extreme(velocities, degrees_of_freedom, -largest, std::greater<>());
}
std::vector<double> Trajectory::get_min_acceleration() const {
    return extreme(accelerations, degrees_of_freedom, largest, std::less<>());
}
std::vector<double> Trajectory::get_max_acceleration() const {
    return extreme(accelerations, degrees_of_freedom, -largest, std::greater<>());
}

void Trajectory::update_first_position(std::vector<double> const& joint_position) {
    if (positions.empty()) {
        throw VelkorError("trajectory", "Cannot update the first position of a trajectory without samples.");
    }
    // A row of another length would break the shared joint count that the other methods index by.
    if (joint_position.size() != degrees_of_freedom) {
        throw VelkorError("trajectory", "Mismatch of degrees_of_freedom, trajectory has " +
                                            quoted_count(degrees_of_freedom) + ", while joint_position has " +
                                            quoted_count(joint_position.size()) + ".");
    }
    // The time, velocity and acceleration of the first sample stay as they were, and no later
    // position is moved to smooth the step.
    positions.front() = joint_position;
}

// Plays the same path backwards over the same duration; id and motion are kept.
Trajectory Trajectory::reverse() const {
    Trajectory result(degrees_of_freedom);
    result.id = id;
    result.motion = motion;
    result.duration = duration;
    std::size_t const n = times.size();
    result.times.reserve(n);
    result.positions.reserve(n);
    result.velocities.reserve(n);
    result.accelerations.reserve(n);
    // Tests before decrementing, so the unsigned index stops after 0 instead of wrapping around.
    for (std::size_t i = n; i-- > 0;) {
        // Mirrors about the duration and keeps the order rising: times 0, 1, 3 with duration 3
        // become 0, 2, 3.
        result.times.push_back(duration - times[i]);
        result.positions.push_back(positions[i]);
        auto& velocity = result.velocities.emplace_back(velocities[i]);
        // Running time backwards flips the sign of the first derivative. The second derivative
        // flips twice, so accelerations are copied unchanged.
        for (auto& v : velocity) v = -v;
        result.accelerations.push_back(accelerations[i]);
    }
    return result;
}

namespace {

// Appends `other` to `to`: copying its samples, or moving them when `Other`
// is an rvalue reference.
template <typename Other>
void append_samples(Trajectory& to, Other&& other) {
    // Checked before anything is changed, so a mismatch leaves both trajectories as they were.
    if (other.degrees_of_freedom != to.degrees_of_freedom) {
        throw VelkorError("trajectory", "Mismatch of degrees_of_freedom, trajectory has " +
                                            quoted_count(to.degrees_of_freedom) + ", while appended trajectory has " +
                                            quoted_count(other.degrees_of_freedom) + ".");
    }
    if (&other == &to) {
        // Appending to itself would read from the vectors while they grow.
        Trajectory const copy = other;
        // The copy has another address, so the recursion goes one level deep; being const, it
        // takes the copying branch below.
        return append_samples(to, copy);
    }
    // Only an empty id or motion is filled in, so in a chain of appends the first one that is set
    // stays.
    if (to.id.empty()) to.id = other.id;
    if (to.motion.empty()) to.motion = other.motion;

    // Read before the duration grows at the end. With duration 2, appended times 0 and 1 become 2
    // and 3; if the last own sample is at 2, that time then occurs twice and both samples are
    // kept.
    double const offset = to.duration;
    to.times.reserve(to.times.size() + other.times.size());
    for (double const t : other.times) to.times.push_back(t + offset);
    auto const take = [](auto& into, auto& from) {
        // `Other&&` is an rvalue reference only when the caller passed an rvalue; for an lvalue it
        // collapses to an lvalue reference and the samples are copied. After the moving branch the
        // contents of `other` must not be relied on.
        if constexpr (std::is_rvalue_reference_v<Other&&>) {
            into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
        } else {
            into.insert(into.end(), from.begin(), from.end());
        }
    };
    take(to.positions, other.positions);
    take(to.velocities, other.velocities);
    take(to.accelerations, other.accelerations);
    to.duration += other.duration;
}

}  // namespace

void Trajectory::append(Trajectory const& other) { append_samples(*this, other); }

// The named parameter is itself an lvalue, so without `std::move` this would copy like the
// overload above.
void Trajectory::append(Trajectory&& other) { append_samples(*this, std::move(other)); }

Trajectory& Trajectory::operator+=(Trajectory const& other) {
    append(other);
    return *this;
}

// Takes up to `steps` samples from index `start` and restarts the clock at the first of them. From
// times 0, 1, 2, 3, `slice(1, 2)` gives times 0 and 1 with duration 1.
Trajectory Trajectory::slice(std::size_t start, std::size_t steps) const {
    Trajectory result(degrees_of_freedom);
    result.id = id;
    result.motion = motion;
    std::size_t const n = times.size();
    // A start past the end or zero steps is no error: the result has the joint count, id and
    // motion but no samples.
    if (start >= n) return result;
    // Comparing with `n - start` avoids the overflow that `start + steps` would risk for a huge
    // `steps`.
    std::size_t const m = std::min(n - start, steps);
    if (m == 0) return result;

    double const t0 = times[start];
    for (std::size_t k = start; k < start + m; ++k) result.times.push_back(times[k] - t0);
    result.positions.assign(positions.begin() + start, positions.begin() + start + m);
    result.velocities.assign(velocities.begin() + start, velocities.begin() + start + m);
    result.accelerations.assign(accelerations.begin() + start, accelerations.begin() + start + m);
    // The length runs from the first to the last taken sample, so any time the source's duration
    // holds beyond its last sample is not carried over.
    result.duration = result.times.back();
    return result;
}

// Thins the positions to those needed to stay within `max_distance` of the original samples, joint
// by joint. The first and last positions are always kept, and timing is lost, since only positions
// are returned.
std::vector<std::vector<double>> Trajectory::filter_path(std::vector<double> const& max_distance) const {
    if (max_distance.size() != degrees_of_freedom) {
        throw VelkorError("trajectory", "Mismatch of degrees_of_freedom, trajectory has " +
                                            quoted_count(degrees_of_freedom) + ", while max_distance has " +
                                            quoted_count(max_distance.size()) + ".");
    }
    for (std::size_t i = 0; i < max_distance.size(); ++i) {
        // Negated so that NaN is refused along with negative distances; zero is allowed.
        if (!(max_distance[i] >= 0.0)) {
            throw VelkorError("trajectory", "Invalid max_distance '" + number_text(max_distance[i]) + "' of joint " +
                                                quoted_count(i + 1) + ", expected a distance of at least zero.");
        }
    }

    std::size_t const n = positions.size();
    std::vector<bool> kept(n, true);
    // The last position known to be kept, from which the next segment starts.
    std::size_t anchor = 0;
    for (std::size_t k = 2; k < n; ++k) {
        bool all_fit = true;
        // Tests every sample since the anchor, including those already dropped; checking the
        // newest alone would let small deviations add up.
        for (std::size_t t = anchor + 1; t < k && all_fit; ++t) {
            all_fit = fits_segment(positions[anchor], positions[k], positions[t], max_distance);
        }
        if (all_fit) {
            // Sample `k - 1` can go, as the straight line from the anchor to `k` covers it. For
            // one joint at 0, 1, 2, 1 and distance 0, the 1 between 0 and 2 is dropped. The
            // segment from 0 to the final 1 then misses 2, so 2 stays and becomes the anchor.
            kept[k - 1] = false;
        } else {
            anchor = k - 1;
        }
    }

    std::vector<std::vector<double>> result;
    for (std::size_t k = 0; k < n; ++k) {
        if (kept[k]) result.push_back(positions[k]);
    }
    return result;
}

// The conversion runs the free `from_json` below, so a document that breaks the sample rules
// throws here.
Trajectory Trajectory::from_json(std::string const& json) {
    return parse_json(json, "trajectory", "trajectory document").get<Trajectory>();
}

Trajectory Trajectory::from_json_file(std::filesystem::path const& file) {
    std::ifstream in = open_input_file(file);
    if (!in.is_open()) throw VelkorError("file", "Failed to open trajectory file at '" + file.string() + "'");
    return parse_json(in, "trajectory", "trajectory document").get<Trajectory>();
}

// Refuses non-finite values, naming the first one found, and otherwise returns the document on one
// line. Counts and time order are not checked here; `validate` does that on reading.
std::string Trajectory::to_json() const {
    // JSON has no number that is no number: such a value would be written
    // as null, and the document could not be read back.
    auto const refuse = [](std::string const& what) {
        throw VelkorError("trajectory", "The trajectory cannot be written as JSON: its " + what + " not finite.");
    };
    if (!std::isfinite(duration)) refuse("duration is");
    for (std::size_t k = 0; k < times.size(); ++k) {
        if (!std::isfinite(times[k])) refuse("time at sample " + quoted_count(k) + " is");
    }
    for (auto const& [what, samples] : {std::pair{"positions", &positions}, std::pair{"velocities", &velocities},
                                        std::pair{"accelerations", &accelerations}}) {
        for (std::size_t k = 0; k < samples->size(); ++k) {
            for (double const value : (*samples)[k]) {
                if (!std::isfinite(value)) refuse(std::string(what) + " at sample " + quoted_count(k) + " are");
            }
        }
    }
    nlohmann::json j;
    // Qualified because inside the class the member `to_json` hides the free function.
    velkor::to_json(j, *this);
    return j.dump();
}

void Trajectory::to_json_file(std::filesystem::path const& file) const {
    // Built before the file is opened: opening truncates it, so a refused trajectory leaves an
    // existing file untouched.
    std::string const text = to_json();
    std::ofstream out(file, std::ios::out | std::ios::trunc);
    if (!out.is_open()) throw VelkorError("file", "Failed to open trajectory file at '" + file.string() + "'");
    out << text << '\n';
    // Pushes buffered text out now, so that a write failure such as a full disk shows up in the
    // check below.
    out.flush();
    if (!out) throw VelkorError("file", "Failed to write trajectory file at '" + file.string() + "'.");
    out.close();
    if (out.fail()) throw VelkorError("file", "Failed to close trajectory file at '" + file.string() + "'.");
}

void Trajectory::validate() const {
    std::size_t const n = times.size();
    // The samples vouch for the joint count; without them a count is only a
    // number, and everything sized by it later must stay within reason.
    if (n == 0 && degrees_of_freedom > max_unsampled_degrees_of_freedom) {
        throw VelkorError("trajectory", "Invalid degrees_of_freedom " + quoted_count(degrees_of_freedom) +
                                            " of trajectory: one without samples has at most " +
                                            std::to_string(max_unsampled_degrees_of_freedom) + ".");
    }
    // List lengths come first, then row lengths, then times, so errors name the coarsest mismatch.
    check_sample_count(positions, n, "positions");
    check_sample_count(velocities, n, "velocities");
    check_sample_count(accelerations, n, "accelerations");
    check_joint_counts(positions, degrees_of_freedom, "positions");
    check_joint_counts(velocities, degrees_of_freedom, "velocities");
    check_joint_counts(accelerations, degrees_of_freedom, "accelerations");
    // A time that is no number is out of order with every other and sends
    // the time lookups past the samples.
    for (std::size_t k = 0; k < n; ++k) {
        if (!std::isfinite(times[k])) {
            throw VelkorError("trajectory", "Times of a trajectory must be finite numbers, but sample " +
                                                quoted_count(k) + " is at '" + number_text(times[k]) + "'.");
        }
    }
    for (std::size_t k = 1; k < n; ++k) {
        // Equal neighbours are allowed, because appending one trajectory to another can produce
        // them.
        if (!(times[k] >= times[k - 1])) {
            throw VelkorError("trajectory", "Times of a trajectory must not decrease, but sample " + quoted_count(k) +
                                                " at '" + number_text(times[k]) + "' follows '" +
                                                number_text(times[k - 1]) + "'.");
        }
    }
}

std::string Trajectory::as_table() const {
    std::ostringstream out;
    // Fixes the decimal point and leaves out digit grouping, whatever the program's global locale
    // is.
    out.imbue(std::locale::classic());
    std::string const rule(84, '-');

    out << "Step  | Time [s] | Joint Positions [rad]\n";
    out << "      |          | ";
    for (std::size_t i = 0; i < degrees_of_freedom; ++i) {
        if (i > 0) out << " | ";
        // Joints are numbered from 1 here, while the steps below count from 0.
        out << std::setw(8) << i + 1;
    }
    out << '\n' << rule << '\n';

    // Joint values print with 4 significant digits; the precision stays in
    // force for every number after the first joint value.
    for (std::size_t k = 0; k < times.size(); ++k) {
        // The width applies to one output only and is set again each time. In the first row the
        // time still has the default 6 digits, so 12.3456 prints in full there but as 12.35 in
        // later rows.
        out << std::setw(5) << k << " | " << std::setw(8) << times[k] << " | ";
        for (std::size_t i = 0; i < degrees_of_freedom; ++i) {
            if (i > 0) out << " | ";
            out << std::setprecision(4) << std::setw(8) << positions[k][i];
        }
        out << '\n';
    }
    out << rule << '\n';

    out << "Duration: " << duration << " [s]";
    if (!motion.empty()) out << "  |  for Motion: " << motion;
    if (!id.empty()) out << "  |  with ID: " << id;
    out << '\n';
    return out.str();
}

// Writes values unchecked; the member `to_json` does the finiteness check before calling this.
void to_json(nlohmann::json& j, Trajectory const& trajectory) {
    j = nlohmann::json{{"id", trajectory.id},
                       {"motion", trajectory.motion},
                       {"degrees_of_freedom", trajectory.degrees_of_freedom},
                       {"duration", trajectory.duration},
                       {"times", trajectory.times},
                       {"positions", trajectory.positions},
                       {"velocities", trajectory.velocities},
                       {"accelerations", trajectory.accelerations}};
}

void from_json(nlohmann::json const& j, Trajectory& trajectory) {
    auto const required = [&](char const* key) -> nlohmann::json const& {
        return require_key(j, key, "trajectory", "trajectory");
    };
    // Everything is read into a local, so a document that fails anywhere leaves `trajectory`
    // unchanged.
    Trajectory t;
    if (j.contains("id")) t.id = j.at("id").get<std::string>();
    if (j.contains("motion")) t.motion = j.at("motion").get<std::string>();
    auto const& dof = required("degrees_of_freedom");
    // Converting to an unsigned count would silently cut 6.5 to 6 and wrap -1 to a huge number, so
    // both are refused first.
    if (dof.is_number_float() || (dof.is_number_integer() && dof.get<std::int64_t>() < 0)) {
        throw VelkorError("trajectory", "Invalid degrees_of_freedom '" + json_excerpt(dof) + "' of trajectory.");
    }
    t.degrees_of_freedom = dof.get<std::size_t>();
    t.duration = required("duration").get<double>();
    t.times = required("times").get<std::vector<double>>();
    t.positions = required("positions").get<Samples>();
    t.velocities = required("velocities").get<Samples>();
    t.accelerations = required("accelerations").get<Samples>();
    // Must run before the assignment, as the other methods index the lists on the strength of
    // these checks.
    t.validate();
    trajectory = std::move(t);
}

}  // namespace velkor
