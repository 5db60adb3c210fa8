#include "velkor/trajectory_collision.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "velkor/collision/certified_motion.hpp"
#include "velkor/collision/sphere_filter.hpp"
#include "velkor/error.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor {

namespace {

// How many samples on either side of a likely stop go first with it.
constexpr std::size_t near_samples = 3;

// Samples one trajectory into the collision world.
class Sweep {
public:
    Sweep(Collision& collision, std::shared_ptr<Robot> const& robot, tervak::Trajectory const& trajectory)
        : collision(collision), robot(robot), trajectory(trajectory), position(trajectory.degrees_of_freedom),
          velocity(trajectory.degrees_of_freedom), acceleration(trajectory.degrees_of_freedom) {
        if (!(collision.sweep_time_step > 0.0)) {
            throw VelkorError("planner", "The time step of trajectory collision checks must be positive.");
        }
    }

    void pose_at(double t) {
        trajectory.at_time(t, position, velocity, acceleration);
        collision.update_joint_position(robot, position);
    }

    bool collides_at(double t, bool skip_item) {
        pose_at(t);
        return collision.check_collision(robot, skip_item);
    }

    // Visits the sample times of both halves with the half's soft flag, from
    // both ends towards the middle; stops when `visit` returns true and
    // returns whether it did.
    template <typename Visit>
    bool walk(Visit visit) {
        double const duration = trajectory.duration;
        double const step = collision.sweep_time_step;
        double const middle = duration / 2;
        bool soft = collision.soft_collision_start;
        for (double t = 0.0; t <= middle; t += step) {
            if (visit(t, t + step, soft)) return true;
        }
        soft = collision.soft_collision_goal;
        for (double t = duration; t > middle; t -= step) {
            if (visit(t, t - step, soft)) return true;
        }
        return false;
    }

    // The same samples coarse to fine where no end may touch, so that the
    // order cannot change which samples collide: a contact lasts several
    // samples and is found after fewer of them. With a soft end, `walk`.
    // Given a time `first_near` where the walk is likely to stop, the sample
    // nearest to it and `near_samples` on either side go before all others,
    // nearest first, and are not visited again.
    template <typename Visit>
    bool walk_coarse_to_fine(Visit visit, std::size_t finest_stride = 1, double first_near = -1.0) {
        if (collision.soft_collision_start || collision.soft_collision_goal) return walk(visit);
        thread_local std::vector<std::pair<double, double>> samples;
        samples.clear();
        walk([&](double t, double shifted, bool&) {
            samples.emplace_back(t, shifted);
            return false;
        });
        bool soft = false;
        std::size_t const count = samples.size();
        std::size_t first = count;
        if (first_near >= 0.0) {
            auto const gap = [&](std::size_t i) { return std::abs(samples[i].first - first_near); };
            for (std::size_t i = 0; i < count; ++i) {
                if (first == count || gap(i) < gap(first)) first = i;
            }
            for (std::size_t d = 0; d <= near_samples && first < count; ++d) {
                if (first >= d && visit(samples[first - d].first, samples[first - d].second, soft)) return true;
                if (d > 0 && first + d < count && visit(samples[first + d].first, samples[first + d].second, soft)) {
                    return true;
                }
            }
        }
        auto const visit_at = [&](std::size_t i) {
            bool const visited = first < count && i + near_samples >= first && i <= first + near_samples;
            return !visited && visit(samples[i].first, samples[i].second, soft);
        };
        std::size_t top = 1;
        while (top * 2 < count) top *= 2;
        for (std::size_t i = 0; i < count; i += top) {
            if (visit_at(i)) return true;
        }
        for (std::size_t stride = top / 2; stride >= finest_stride && stride >= 1; stride /= 2) {
            for (std::size_t i = stride; i < count; i += 2 * stride) {
                if (visit_at(i)) return true;
            }
        }
        return false;
    }

    // Ends the soft allowance once the whole robot, item included, is free.
    void keep_soft_while_item_collides(bool& soft) {
        if (soft && !collision.check_collision(robot, false)) soft = false;
    }

    Collision& collision;
    std::shared_ptr<Robot> const& robot;
    tervak::Trajectory const& trajectory;
    std::vector<double> position, velocity, acceleration;
};

// Which samples of a walk the sphere filter proves free, so that they need
// no exact test: asked eight at a time in the order the walk visits them,
// as it gets there (most walks of a colliding trajectory stop early).
class FreeSamples {
public:
    FreeSamples(Collision& collision, std::shared_ptr<Robot> const& robot, tervak::Trajectory const& trajectory)
        : trajectory(trajectory) {
        if (collision.sphere_filter_enabled) filter = collision.sphere_filter(robot);
    }

    bool active() const { return filter != nullptr; }

    // The walk's next sample, in order, before the walk.
    void expect(double t) { times.push_back(t); }

    // Whether the walk's next sample, at t, is free.
    bool next_free(double t) {
        if (!filter) return false;
        if (next >= times.size() || times[next] != t) {
            // Not the walk that was expected: every sample goes to the exact test.
            filter.reset();
            return false;
        }
        if (next == known) ask();
        return free[next++] != 0;
    }

private:
    void ask() {
        std::size_t const count = std::min(SphereFilter::lanes, times.size() - known);
        std::size_t const n = trajectory.degrees_of_freedom;
        std::array<double const*, SphereFilter::lanes> pointers{};
        for (std::size_t k = 0; k < count; ++k) {
            positions[k].resize(n);
            velocity.resize(n);
            acceleration.resize(n);
            trajectory.at_time(times[known + k], positions[k], velocity, acceleration);
            pointers[k] = positions[k].data();
        }
        std::array<bool, SphereFilter::lanes> touch{};
        filter->may_touch(pointers.data(), count, touch.data());
        free.resize(known + count);
        for (std::size_t k = 0; k < count; ++k) free[known + k] = touch[k] ? 0 : 1;
        known += count;
    }

    tervak::Trajectory const& trajectory;
    std::shared_ptr<SphereFilter const> filter;
    std::vector<double> times;
    std::vector<char> free;
    std::size_t known = 0, next = 0;
    std::array<std::vector<double>, SphereFilter::lanes> positions;
    std::vector<double> velocity, acceleration;
};

// Where a walk that skips samples must leave the world: posed at its last
// sample, as the walk that tests every sample does.
struct LastSample {
    double time = 0.0;
    bool posed = true;
    void skipped(double t) {
        time = t;
        posed = false;
    }
    void tested() { posed = true; }
    void pose(Sweep& sweep) const {
        if (!posed) sweep.pose_at(time);
    }
};

void remember_collision(Collision& collision, double fraction) {
    collision.recent_collision_times[collision.recent_collision_count % 3] = fraction;
    ++collision.recent_collision_count;
}

// How far apart the positions of the proof lie, as a share of the sweep's
// spacing. The curve strays from the straight lines between them by a
// quarter as much at half the spacing: near an obstacle, where the lines are
// halved until they are certified, fewer halvings settle them, and fewer
// curves that keep clear are given up as touching. Twice as many positions
// cost less than that where curves pass close to obstacles, and about as
// much where they keep well clear; a quarter of the spacing costs more.
constexpr double proof_spacing_share = 0.5;

// The curve from `from` to `to` (the whole curve by default), certified
// between positions on it: every h = proof_spacing_share sweep_time_step
// from `from` and `to` itself, and around the straight lines between them the
// curve's largest departure from them, a h^2 / 8 per joint for the
// acceleration limit a; where that outweighs a line (the robot all but at
// rest), from positions closer together there. Nothing when the robot's
// motion cannot be bounded.
std::optional<bool> certified_sweep_collides(Collision& collision, std::shared_ptr<Robot> const& robot,
                                             tervak::Trajectory const& trajectory, double from = 0.0,
                                             std::optional<double> to = std::nullopt) {
    std::size_t const n = trajectory.degrees_of_freedom;
    double const step = proof_spacing_share * collision.sweep_time_step;
    double const duration = trajectory.duration;
    double const end = to.value_or(duration);
    thread_local std::vector<std::vector<double>> positions;
    std::vector<double> velocity(n), acceleration(n);
    std::size_t count = 0;
    auto add = [&](double t) {
        if (positions.size() <= count) positions.emplace_back(n);
        positions[count].resize(n);
        trajectory.at_time(t, positions[count], velocity, acceleration);
        ++count;
    };
    for (std::size_t k = 0; from + static_cast<double>(k) * step < end; ++k) add(from + static_cast<double>(k) * step);
    add(end);
    positions.resize(count);
    auto const bound = MotionBound::of(collision, robot, positions.front());
    if (!bound) return std::nullopt;
    std::vector<double> const& max_acceleration = robot->get_max_acceleration();
    auto const widen = [&](std::vector<double>& widening, double spacing) {
        widening.resize(n);
        for (std::size_t j = 0; j < n; ++j) widening[j] = max_acceleration[j] * spacing * spacing / 8.0;
    };
    std::vector<double> widening;
    widen(widening, step);
    // Where the proof asks for the curve closer between positions k and k + 1.
    CurveBetween const curve = [&](std::size_t k, double low, double high, std::size_t parts,
                                   std::vector<std::vector<double>>& finer, std::vector<double>& finer_widening) {
        // The same times as the positions at either end of the line.
        double const t0 = from + static_cast<double>(k) * step;
        double const t1 = std::min(end, from + static_cast<double>(k + 1) * step);
        finer.assign(parts + 1, std::vector<double>(n));
        std::vector<double> v(n), a(n);
        for (std::size_t i = 0; i <= parts; ++i) {
            double const share = std::lerp(low, high, static_cast<double>(i) / static_cast<double>(parts));
            trajectory.at_time(std::lerp(t0, t1, share), finer[i], v, a);
        }
        double const spacing = (high - low) * (t1 - t0) / static_cast<double>(parts);
        widen(finer_widening, spacing);
    };
    std::size_t where = 0;
    if (!certified_path_collides(collision, robot, *bound, positions, false, &widening, &where, &curve)) return false;
    // A trajectory without duration has no fraction to remember.
    if (duration > 0.0) {
        remember_collision(collision, std::min(1.0, (from + static_cast<double>(where) * step) / duration));
    }
    return true;
}

}  // namespace

namespace {

// Certification samples every this many samples first (with the recently
// colliding times), coarse to fine, before its proof.
constexpr std::size_t precheck_stride = 16;

// The yes/no test of check_trajectory_collision, its samples visited in the
// written order or coarse to fine (down to every `finest_stride`-th sample).
bool first_hit(Collision& collision, std::shared_ptr<Robot> const& robot, tervak::Trajectory const& trajectory,
               bool coarse_to_fine, std::size_t finest_stride = 1) {
    Sweep sweep(collision, robot, trajectory);
    // Before any sample is posed: building the filter poses the robot elsewhere.
    FreeSamples free(collision, robot, trajectory);
    double const duration = trajectory.duration;
    if (!collision.soft_collision_start && !collision.soft_collision_goal && collision.recent_collision_count >= 3) {
        for (double const fraction : collision.recent_collision_times) {
            if (sweep.collides_at(duration * fraction, false)) return true;
        }
    }
    auto const walk = [&](auto visit) {
        return coarse_to_fine ? sweep.walk_coarse_to_fine(visit, finest_stride) : sweep.walk(visit);
    };
    if (free.active()) {
        walk([&](double t, double, bool&) {
            free.expect(t);
            return false;
        });
    }
    LastSample last;
    bool const hit = walk([&](double t, double shifted, bool& soft) {
        // Free of every contact, item included: no soft allowance is left either.
        if (free.next_free(t)) {
            last.skipped(t);
            soft = false;
            return false;
        }
        last.tested();
        if (sweep.collides_at(t, soft)) {
            // A trajectory without duration has no fraction to remember.
            if (duration > 0.0) remember_collision(collision, shifted / duration);
            return true;
        }
        sweep.keep_soft_while_item_collides(soft);
        return false;
    });
    last.pose(sweep);
    return hit;
}

}  // namespace

bool check_trajectory_collision(Collision& collision, std::shared_ptr<Robot> const& robot,
                                tervak::Trajectory const& trajectory) {
    return first_hit(collision, robot, trajectory, false);
}

bool certify_trajectory_collision(Collision& collision, std::shared_ptr<Robot> const& robot,
                                  tervak::Trajectory const& trajectory, bool* proven) {
    if (proven != nullptr) *proven = false;
    if (collision.soft_collision_start || collision.soft_collision_goal) {
        if (first_hit(collision, robot, trajectory, true)) return true;
        // The samples keep the soft allowances; from the first sample free of
        // every contact to the last, the curve between them is proven free.
        // Without its soft flag an end is free from its first sample.
        Sweep sweep(collision, robot, trajectory);
        double const duration = trajectory.duration;
        double const step = collision.sweep_time_step;
        std::optional<double> free_from, free_to;
        for (double t = 0.0; t <= duration / 2 && !free_from; t += step) {
            if (!collision.soft_collision_start || !sweep.collides_at(t, false)) free_from = t;
        }
        for (double t = duration; t > duration / 2 && !free_to; t -= step) {
            if (!collision.soft_collision_goal || !sweep.collides_at(t, false)) free_to = t;
        }
        if (free_from && free_to && *free_from < *free_to) {
            if (auto const proof = certified_sweep_collides(collision, robot, trajectory, *free_from, *free_to)) {
                return *proof;
            }
        }
        return false;
    }
    // The proof finds every contact of the samples and between them, but it
    // is slow to find one: the coarser samples first catch most colliding
    // trajectories at a few samples' cost.
    if (first_hit(collision, robot, trajectory, true, precheck_stride)) return true;
    if (auto const proof = certified_sweep_collides(collision, robot, trajectory)) {
        if (proven != nullptr) *proven = !*proof;
        return *proof;
    }
    return first_hit(collision, robot, trajectory, true);
}

bool sweep_trajectory_collision(Collision& collision, std::shared_ptr<Robot> const& robot,
                                tervak::Trajectory const& trajectory, float& min_distance, float give_up_at) {
    // Every sample is visited (the sweep measures), and the candidates swept
    // mostly pass near obstacles: the sphere filter would spare few exact
    // tests and cost more than they do.
    Sweep sweep(collision, robot, trajectory);
    float depth = std::numeric_limits<float>::max();
    bool collides = false;
    double const duration = trajectory.duration;
    double deepest = -1.0;
    // Only a give-up depth stops the pass early, so the order changes no
    // result. Where the last sweep went deepest, a candidate near it most
    // often goes deep too: that sample goes first.
    double const first_near =
        collision.deepest_sweep_fraction >= 0.0 ? collision.deepest_sweep_fraction * duration : -1.0;
    sweep.walk_coarse_to_fine(
        [&](double t, double, bool& soft) {
            sweep.pose_at(t);
            if (collision.check_collision_with_distance(robot, depth, soft)) {
                collides = true;
                if (min_distance > depth) {
                    min_distance = depth;
                    deepest = t;
                }
                return min_distance <= give_up_at;
            } else {
                sweep.keep_soft_while_item_collides(soft);
            }
            return false;
        },
        1, first_near);
    // A trajectory without duration has no fraction to remember.
    if (deepest >= 0.0 && duration > 0.0) collision.deepest_sweep_fraction = std::min(1.0, deepest / duration);
    return collides;
}

bool check_samples_collision(Collision& collision, std::shared_ptr<Robot> const& robot, Trajectory const& trajectory) {
    std::size_t const count = trajectory.positions.size();
    if (count == 0) return false;
    // The straight lines between consecutive positions, certified when the
    // robot's motion can be bounded (nothing otherwise).
    auto const lines_collide = [&](std::vector<std::vector<double>> const& positions) -> std::optional<bool> {
        if (auto const bound = MotionBound::of(collision, robot, positions.front())) {
            return certified_path_collides(collision, robot, *bound, positions, false);
        }
        return certified_arms_path_collides(collision, robot, positions, false);
    };
    if (!collision.soft_collision_start && !collision.soft_collision_goal) {
        if (auto const collides = lines_collide(trajectory.positions)) return *collides;
    }
    // The samples, each soft allowance lasting from its end of the trajectory
    // until the whole robot, item included, is first free.
    std::size_t const middle = (count + 1) / 2;
    auto collides = [&](std::size_t k, bool& soft) {
        collision.update_joint_position(robot, trajectory.positions[k]);
        if (collision.check_collision(robot, soft)) return true;
        if (soft && !collision.check_collision(robot, false)) soft = false;
        return false;
    };
    bool soft = collision.soft_collision_start;
    std::size_t free_from = middle;  // the first sample free of every contact, from the start
    for (std::size_t k = 0; k < middle; ++k) {
        if (collides(k, soft)) return true;
        if (!soft && free_from == middle) free_from = k;
    }
    soft = collision.soft_collision_goal;
    std::optional<std::size_t> free_to;  // the same from the end
    for (std::size_t k = count; k-- > middle;) {
        if (collides(k, soft)) return true;
        if (!soft && !free_to) free_to = k;
    }
    // Between the allowances no contact is allowed, between the samples neither.
    if (collision.soft_collision_start || collision.soft_collision_goal) {
        std::size_t const to = free_to.value_or(middle > 0 ? middle - 1 : 0);
        if (free_from < to) {
            auto const first = trajectory.positions.begin();
            if (auto const collides = lines_collide({first + static_cast<std::ptrdiff_t>(free_from),
                                                     first + static_cast<std::ptrdiff_t>(to + 1)})) {
                return *collides;
            }
        }
    }
    return false;
}

}  // namespace velkor
