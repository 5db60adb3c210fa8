#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/cloud/service.hpp"
#include "velkor/environment/environment.hpp"
#include "velkor/loading/plan_file_key.hpp"
#include "velkor/loading/project_archive.hpp"
#include "velkor/motions/motions.hpp"
#include "velkor/result.hpp"
#include "velkor/targets/point.hpp"
#include "velkor/telemetry/plan_logger.hpp"
#include "velkor/trajectories/trajectory.hpp"

namespace velkor {

class Policy;

// The object through which callers plan: the scene, the control period at
// which every result is sampled, the tuning of the point-to-point
// optimisation and the outcome of the last request. Not guarded: one thread
// at a time uses a planner.
class Planner {
public:
    std::shared_ptr<Environment> environment;
    double delta_time;  // seconds between the samples of every result

    std::int32_t last_calculation_result = Result::Working;  // Working on success, UnknownError on failure
    double last_calculation_duration = 0.0;                   // milliseconds

    // Tuning of the point-to-point optimisation.
    double pre_collision_check_resolution = 0.1;  // kept for callers; nothing reads it
    std::size_t pre_minimum_samples = 4096;       // kept for callers; nothing reads it
    double initial_pertubation_scale = 0.04;
    std::size_t pertubation_change_steps = 256;
    double pertubation_scale_change = 0.01;
    std::size_t max_optimization_steps = 5120;
    std::size_t max_break_steps = 1024;
    double meaningful_loss_improvement = 0.01;
    std::optional<float> min_calculation_duration;  // milliseconds
    std::optional<float> max_calculation_duration;  // milliseconds

    std::vector<std::vector<double>> last_intermediate_positions;
    std::optional<std::string> name;  // the project's name when loaded from one
    std::map<std::string, AnyMotion> motions;                   // the motion store, by name
    std::map<std::string, std::shared_ptr<Policy>> policies;    // proposals of intermediate positions, by motion name

    // Throws a VelkorError for a control period outside [1e-9 s, 1000 s] and
    // for a missing environment or one without robots.
    Planner(std::shared_ptr<Environment> environment, double delta_time);
    // The control period of the fastest robot (see delta_time_from_robots).
    explicit Planner(std::shared_ptr<Environment> environment);
    // A scene of just this robot, without safety margin.
    Planner(std::shared_ptr<Robot> robot, double delta_time);
    explicit Planner(std::shared_ptr<Robot> robot);

    // Seeds the random engine; without a seed, from the system's random device.
    void set_seed(std::optional<std::uint32_t> seed = std::nullopt);

    // A uniform value in [low, high) from the random engine: two draws x1, x2
    // make ((x1 - 1) + (x2 - 1) (2^31 - 2)) / (2^31 - 2)^2 in [0, 1).
    double random_uniform(double low, double high);
    // The next state of the random engine, 1 ... 2^31 - 2.
    std::uint32_t random_draw();

    // Stores a copy under the motion's name; replacing a different stored
    // point-to-point motion logs a warning.
    void add_motion(Motion const& motion);
    // A copy of the stored motion; an unknown name is a VelkorError.
    AnyMotion get_motion(std::string const& name) const;

    // Each returns the sampled trajectory, or nothing when none was found.
    std::optional<Trajectory> plan(std::vector<double> const& start, std::vector<double> const& goal);
    std::optional<Trajectory> plan(Point const& start, Point const& goal);
    std::optional<Trajectory> plan(Motion const& motion, std::optional<ExactPoint> const& start = std::nullopt,
                                   std::optional<ExactPoint> const& goal = std::nullopt);
    std::optional<Trajectory> plan(LinearMotion const& motion);
    std::optional<Trajectory> plan(LowLevelMotion const& motion);
    std::optional<Trajectory> plan(PathFollowingMotion const& motion);
    std::optional<Trajectory> plan(std::string const& name, std::optional<ExactPoint> const& start = std::nullopt,
                                   std::optional<ExactPoint> const& goal = std::nullopt);
    // One trajectory per motion, or nothing when the sequence cannot be planned.
    std::optional<std::vector<Trajectory>> plan(std::vector<AnyMotion> const& motions);

    // A stored motion by name.
    std::optional<Trajectory> _plan(std::string const& name, std::optional<ExactPoint> const& start,
                                    std::optional<ExactPoint> const& goal);
    // A point-to-point motion: resolves start and goal, plans the optional
    // linear retraction and approach and the free part between them.
    std::optional<Trajectory> _plan(Motion const& motion, std::optional<ExactPoint> const& start,
                                    std::optional<ExactPoint> const& goal);
    // A straight line of the tool (failures throw). Unless the motion ignores
    // collisions, a line with a colliding sample gives nothing.
    std::optional<Trajectory> _plan(LinearMotion const& motion);
    // One generator call through the motion's intermediate positions (more
    // than 24 are thinned out first), without collision checking. Vectors of
    // the wrong size, positions beyond the joint limits, an input the
    // generator rejects, a failed calculation and a trajectory that would
    // leave the position or velocity limits raise a VelkorError.
    std::optional<Trajectory> _plan(LowLevelMotion const& motion);
    // The tool along the motion's Cartesian path, from rest to rest, within
    // the joint velocity, acceleration and jerk limits (slowed down as far as
    // needed when the motion allows it). Every sample and the joint lines
    // between them are checked for collisions. Throws a VelkorError when no
    // such trajectory is found or the path collides.
    std::optional<Trajectory> _plan(PathFollowingMotion const& motion);
    // Motions of one single arm planned one after the other; each Cartesian
    // goal of a point-to-point motion tries several joint configurations so
    // that the rest of the sequence can be planned from one of them (a linear
    // motion ends where its line leads).
    std::optional<std::vector<Trajectory>> _plan(std::vector<AnyMotion> const& motions);
    // The point-to-point pipeline between two joint states of `robot`. With
    // a `velocity_scale` below 1 the joints' velocity limits are scaled by it,
    // each no lower than the goal state needs (a faster start is braked).
    std::optional<Trajectory> __plan(Waypoint const& start, Waypoint const& goal, std::shared_ptr<Robot> robot,
                                     Motion const& motion, double velocity_scale = 1.0);

    // A planner for a saved project: its robots, obstacles, cameras, named
    // waypoints and motions. File references inside the project are resolved
    // against `base_path` and may not leave it. Failures raise a
    // VelkorLoadProjectError naming what could not be read.
    static std::shared_ptr<Planner> load_from_json(nlohmann::json const& project,
                                                   std::filesystem::path const& base_path);
    // The same from an uncompressed "project.json".
    static std::shared_ptr<Planner> load_from_json_file(std::filesystem::path const& file,
                                                        std::filesystem::path const& base_path);
    // The same from a project archive (ZIP with "project.json" at its top),
    // unpacked into a fresh folder of its own. The folder is removed when the
    // load fails; after a successful load it stays (the loaded robots and
    // meshes name their files there) until this process unpacks an archive
    // of the same name again or ends.
    static std::shared_ptr<Planner> load_from_project_file(std::filesystem::path const& file,
                                                           ProjectArchiveLimits const& limits = {});
    // The project `name` from the cloud service, with the caller's key from
    // VELKOR_API_KEY. The archive is cached in the folder "velkor" of the
    // system's temporary directory; when the service says the cached copy is
    // current, that copy is loaded. Download failures raise a VelkorError of
    // category "cloud" and leave the cache as it was; so does a downloaded
    // archive that does not load, with the error of the project loader.
    static std::shared_ptr<Planner> load_from_orlith(std::string const& name, cloud::Service const& service = {});

    // The document of an encrypted motion-plan file.
    static nlohmann::json load_encoded(std::filesystem::path const& file, PlanFileKey const& key = {});
    // Adds the motions of a plan file and the policies of those that carry
    // network parameters; a plan that fails to load adds nothing.
    void load_motion_plan(std::filesystem::path const& file, PlanFileKey const& key = {});

    std::int64_t get_parallelization() const { return parallelization; }
    std::shared_ptr<telemetry::PlanLogger> const& get_logger() const { return logger; }

private:
    std::shared_ptr<telemetry::PlanLogger> logger;
    // The minimal-standard Lehmer generator x' = 48271 x mod (2^31 - 1).
    std::minstd_rand random_engine;
    std::int64_t parallelization = 1;
};

}  // namespace velkor
