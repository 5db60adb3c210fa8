#include "velkor/collision/sphere_filter.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include <fcl/geometry/shape/convex.h>
#include <Eigen/Eigenvalues>

#include "moved_joints.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor {

namespace {

// Eight floats, one configuration each; GCC lowers the operations to
// whatever vector instructions the target has. Aligned as the allocators
// align by default, so that they can live in vectors.
using Lanes = float __attribute__((vector_size(32), aligned(16)));
using Masks = std::int32_t __attribute__((vector_size(32), aligned(16)));
static_assert(sizeof(Lanes) / sizeof(float) == SphereFilter::lanes);

[[gnu::always_inline]] inline Lanes splat(float value) { return Lanes{} + value; }

// sin and cos of angles within about pi, to a few 1e-7 (far below what the
// spheres' widening covers): a quarter turn taken off, then Taylor
// polynomials on [-pi/4, pi/4].
[[gnu::always_inline]] inline void sin_cos(Lanes x, Lanes& sine, Lanes& cosine) {
    Lanes const k = x * splat(0.63661977236758134f);
    Masks const quarter = __builtin_convertvector(k + (k >= splat(0.0f) ? splat(0.5f) : splat(-0.5f)), Masks);
    Lanes const kf = __builtin_convertvector(quarter, Lanes);
    Lanes const r = x - kf * splat(1.5707963705062866f) - kf * splat(-4.371139000186243e-8f);
    Lanes const r2 = r * r;
    Lanes const s =
        r +
        r * r2 * (splat(-1.0f / 6) + r2 * (splat(1.0f / 120) + r2 * (splat(-1.0f / 5040) + r2 * splat(1.0f / 362880))));
    Lanes const c = splat(1.0f) + r2 * (splat(-0.5f) +
                                        r2 * (splat(1.0f / 24) + r2 * (splat(-1.0f / 720) + r2 * splat(1.0f / 40320))));
    Masks const q = quarter & 3;
    sine = q == 0 ? s : (q == 1 ? c : (q == 2 ? -s : -c));
    cosine = q == 0 ? c : (q == 1 ? -s : (q == 2 ? -c : s));
}

// A rigid map per lane: rotation rows first, then the translation.
struct FrameLanes {
    Lanes m[12];
};
// A point per lane.
struct PointLanes {
    Lanes v[3];
};

template <typename Right>
[[gnu::always_inline]] inline FrameLanes compose(FrameLanes const& a, Right const& b) {
    FrameLanes out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out.m[r * 3 + c] = a.m[r * 3] * b[c] + a.m[r * 3 + 1] * b[3 + c] + a.m[r * 3 + 2] * b[6 + c];
        }
        out.m[9 + r] = a.m[r * 3] * b[9] + a.m[r * 3 + 1] * b[10] + a.m[r * 3 + 2] * b[11] + a.m[9 + r];
    }
    return out;
}

std::array<float, 12> affine_of(Eigen::Matrix3d const& linear, Eigen::Vector3d const& translation) {
    std::array<float, 12> out{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out[static_cast<std::size_t>(r * 3 + c)] = static_cast<float>(linear(r, c));
        out[static_cast<std::size_t>(9 + r)] = static_cast<float>(translation[r]);
    }
    return out;
}

// Beyond this distance from the origin [m] single precision no longer stays
// far below the widening.
constexpr double world_extent = 1000.0;

// The points whose convex hull is the part (in its own frame) and its
// faces (each its number of corners, then their indices: none for a hull
// without faces, whose every pair of points then counts as an edge); false
// for a part without a box. Other shapes than hulls give their box.
bool hull_of(CollisionObject const& part, std::vector<Eigen::Vector3d>& points, std::vector<int>& faces) {
    points.clear();
    faces.clear();
    if (auto const* vertices = part.hull_vertices()) {
        auto const* convex = dynamic_cast<fcl::Convex<double> const*>(part.geometry());
        if (convex == nullptr || vertices->empty()) return false;
        points = *vertices;
        faces = convex->getFaces();
        return true;
    }
    auto const& box = part.local_box();
    if (box.isEmpty()) return false;
    for (int corner = 0; corner < 8; ++corner) {
        points.push_back(box.corner(static_cast<Eigen::AlignedBox3d::CornerType>(corner)));
    }
    // The six sides, as corner indices (bit k set: the upper side along axis k).
    for (int axis = 0; axis < 3; ++axis) {
        int const a = 1 << ((axis + 1) % 3), b = 1 << ((axis + 2) % 3);
        for (int side : {0, 1 << axis}) faces.insert(faces.end(), {4, side, side | a, side | a | b, side | b});
    }
    return true;
}

// The edges of those faces as pairs of point indices.
std::vector<std::pair<int, int>> edges_of(std::vector<Eigen::Vector3d> const& points, std::vector<int> const& faces) {
    std::vector<std::pair<int, int>> edges;
    for (std::size_t at = 0; at < faces.size();) {
        auto const n = static_cast<std::size_t>(faces[at]);
        for (std::size_t k = 0; k < n; ++k) edges.emplace_back(faces[at + 1 + k], faces[at + 1 + (k + 1) % n]);
        at += n + 1;
    }
    if (edges.empty()) {
        // No faces: every segment between two points lies in the hull.
        for (int a = 0; a < static_cast<int>(points.size()); ++a) {
            for (int b = a + 1; b < static_cast<int>(points.size()); ++b) edges.emplace_back(a, b);
        }
    }
    return edges;
}

// Spheres whose union holds the hull of `points`: the hull cut into slabs
// across its longest principal axis, each slab's piece of the hull (the
// convex hull of its vertices and of where the edges cross its planes)
// enclosed by one sphere.
void cover_hull(std::vector<Eigen::Vector3d> const& points, std::vector<std::pair<int, int>> const& edges,
                std::vector<Eigen::Vector3d>& centres, std::vector<double>& radii) {
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (auto const& p : points) mean += p;
    mean /= static_cast<double>(points.size());
    Eigen::Matrix3d spread = Eigen::Matrix3d::Zero();
    for (auto const& p : points) spread += (p - mean) * (p - mean).transpose();
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> const solver(spread);
    Eigen::Vector3d const axis = solver.eigenvectors().col(2).normalized();
    double low = std::numeric_limits<double>::max(), high = -low, across = 0.0;
    for (auto const& p : points) {
        double const t = axis.dot(p - mean);
        low = std::min(low, t);
        high = std::max(high, t);
        across = std::max(across, (p - mean - axis * t).norm());
    }
    // About as many slabs as the part is long for its width.
    double const length = high - low;
    int const slabs = std::clamp(static_cast<int>(std::lround(length / std::max(across, 1e-9) * 0.75)), 1, 4);
    for (int k = 0; k < slabs; ++k) {
        double const from = k == 0 ? -std::numeric_limits<double>::infinity() : low + length * k / slabs;
        double const to = k + 1 == slabs ? std::numeric_limits<double>::infinity() : low + length * (k + 1) / slabs;
        std::vector<Eigen::Vector3d> piece;
        auto const along = [&](Eigen::Vector3d const& p) { return axis.dot(p - mean); };
        for (auto const& p : points) {
            double const t = along(p);
            if (t >= from && t <= to) piece.push_back(p);
        }
        for (auto const& [a, b] : edges) {
            auto const& pa = points[static_cast<std::size_t>(a)];
            auto const& pb = points[static_cast<std::size_t>(b)];
            double const ta = along(pa), tb = along(pb);
            for (double const plane : {from, to}) {
                if (!std::isfinite(plane) || (ta < plane) == (tb < plane) || ta == tb) continue;
                double const f = std::clamp((plane - ta) / (tb - ta), 0.0, 1.0);
                piece.push_back(pa + (pb - pa) * f);
            }
        }
        if (piece.empty()) continue;
        Eigen::AlignedBox3d box;
        for (auto const& p : piece) box.extend(p);
        Eigen::Vector3d const centre = box.center();
        double radius = 0.0;
        for (auto const& p : piece) radius = std::max(radius, (p - centre).norm());
        centres.push_back(centre);
        radii.push_back(radius);
    }
}

// The spheres around one shape in its own frame, before scaling and
// widening, and the centre of the box around it.
struct Cover {
    std::vector<Eigen::Vector3d> centres;
    std::vector<double> radii;
    Eigen::Vector3d middle;
};

// The covers of the last shapes asked for, by their points and faces bit
// for bit; shared by all threads. A robot's parts are built anew with every
// plan, from the same meshes.
class Covers {
public:
    // The cover of the part's shape, worked out when not known.
    std::optional<Cover> of(CollisionObject const& part) {
        Shape shape;
        if (!hull_of(part, shape.points, shape.faces)) return std::nullopt;
        {
            std::lock_guard const lock(mutex);
            for (auto const& [known_shape, cover] : known) {
                if (known_shape == shape) return cover;
            }
        }
        Cover cover;
        cover_hull(shape.points, edges_of(shape.points, shape.faces), cover.centres, cover.radii);
        if (cover.centres.empty()) return std::nullopt;
        Eigen::AlignedBox3d around;
        for (auto const& p : shape.points) around.extend(p);
        cover.middle = around.center();
        std::lock_guard const lock(mutex);
        if (known.size() >= capacity) known.erase(known.begin());
        known.emplace_back(std::move(shape), cover);
        return cover;
    }

private:
    struct Shape {
        std::vector<Eigen::Vector3d> points;
        std::vector<int> faces;
        bool operator==(Shape const& other) const {
            return points.size() == other.points.size() && faces == other.faces &&
                   (points.empty() ||
                    std::memcmp(points.data(), other.points.data(), points.size() * sizeof(Eigen::Vector3d)) == 0);
        }
    };
    // A few robots' worth of link shapes.
    static constexpr std::size_t capacity = 64;
    std::mutex mutex;
    std::vector<std::pair<Shape, Cover>> known;
};

Covers covers;

}  // namespace

std::shared_ptr<SphereFilter const> SphereFilter::build(Collision& collision, std::shared_ptr<Robot> const& robot,
                                                        double scale) {
    auto const arm = robot->get_next_arm(std::shared_ptr<RobotArm>());
    if (!arm || robot->get_next_arm(arm)) return nullptr;
    auto const turned = turned_joints(*arm);
    std::size_t const dof = arm->degrees_of_freedom;
    std::size_t const joints = arm->number_joints;
    auto const own = collision.link_objects.find(arm->id);
    if (!turned || dof == 0 || own == collision.link_objects.end() || collision.link_objects.size() != 1) {
        return nullptr;
    }
    auto const& list = own->second;

    auto filter = std::make_shared<SphereFilter>();
    filter->dof_ = dof;
    filter->arm_ = arm.get();
    filter->base_ = arm->get_link_frame(0);
    // The links are posed in world coordinates: far from the origin their
    // single-precision places are too coarse, as the obstacles' are below.
    if (filter->base_.translation().norm() > world_extent) return nullptr;
    filter->flange_to_tcp_ = arm->flange_to_tcp;
    // The entry that turns each joint of the chain; the others are fixed.
    filter->entry_.assign(joints, -1);
    for (std::size_t e = 0; e < dof; ++e) {
        if ((*turned)[e] >= 0) filter->entry_[static_cast<std::size_t>((*turned)[e])] = static_cast<std::ptrdiff_t>(e);
    }
    auto const& entry = filter->entry_;

    // The chain: at a reference configuration, each joint's axis (from the
    // Jacobian) in the frame of the link it turns, where it stays put.
    std::vector<double> reference = arm->default_reference();
    if (reference.size() != dof) return nullptr;
    robot->forward_position(reference);
    Eigen::MatrixXd const jacobian = arm->calculate_jacobian();
    if (jacobian.cols() != static_cast<Eigen::Index>(dof) || jacobian.rows() != 6) return nullptr;
    Eigen::Vector3d const tcp = arm->tcp_position().translation();
    std::vector<Frame> frames(joints + 3);
    for (std::size_t i = 0; i < joints + 3; ++i) frames[i] = arm->get_link_frame(i);
    std::vector<Frame> turn(joints);  // link j + 1 in link j's frame at the reference
    std::vector<Eigen::Vector3d> point(joints, Eigen::Vector3d::Zero()), direction(joints, Eigen::Vector3d::Zero());
    for (std::size_t j = 0; j < joints; ++j) {
        turn[j] = Frame(frames[j].inverse() * frames[j + 1]);
        if (entry[j] < 0) continue;
        Eigen::Vector3d const v = jacobian.col(static_cast<Eigen::Index>(entry[j])).head<3>();
        Eigen::Vector3d const w = jacobian.col(static_cast<Eigen::Index>(entry[j])).tail<3>();
        if (std::abs(w.norm() - 1.0) > 1e-9) return nullptr;  // not a revolute joint
        Eigen::Vector3d const on_axis = tcp + w.cross(v);
        point[j] = frames[j + 1].inverse() * on_axis;
        direction[j] = frames[j + 1].linear().transpose() * w;
    }
    Frame const flange = Frame(frames[joints].inverse() * frames[joints + 1]);
    Frame const tool = Frame(frames[joints].inverse() * frames[joints + 2]);
    // The same chain in double precision, checked against the arm's own
    // kinematics away from the reference: an arm it does not describe gets no filter.
    auto const chain = [&](std::vector<double> const& q, std::vector<Frame>& out) {
        out.assign(joints + 3, frames[0]);
        for (std::size_t j = 0; j < joints; ++j) {
            Eigen::Isometry3d about = Eigen::Isometry3d::Identity();
            if (entry[j] >= 0) {
                auto const e = static_cast<std::size_t>(entry[j]);
                about.translate(point[j]);
                about.rotate(Eigen::AngleAxisd(q[e] - reference[e], direction[j]));
                about.translate(-point[j]);
            }
            out[j + 1] = Frame(out[j] * turn[j] * about);
        }
        out[joints + 1] = Frame(out[joints] * flange);
        out[joints + 2] = Frame(out[joints] * tool);
    };
    std::vector<Frame> derived;
    for (int trial = 1; trial <= 3; ++trial) {
        std::vector<double> q = reference;
        for (std::size_t j = 0; j < dof; ++j) q[j] += std::sin(3.7 * static_cast<double>((j + 1) * trial));
        robot->forward_position(q);
        chain(q, derived);
        for (std::size_t i = 0; i < joints + 3; ++i) {
            if (!((arm->get_link_frame(i).matrix() - derived[i].matrix()).cwiseAbs().maxCoeff() <= 1e-9)) {
                return nullptr;
            }
        }
    }
    filter->reference_ = reference;
    for (std::size_t j = 0; j < joints; ++j) {
        Eigen::Vector3d const& p = point[j];
        Eigen::Vector3d const& u = direction[j];
        Eigen::Matrix3d const along = u * u.transpose();
        Eigen::Matrix3d const across = Eigen::Matrix3d::Identity() - along;
        Eigen::Matrix3d cross;
        cross << 0, -u.z(), u.y(), u.z(), 0, -u.x(), -u.y(), u.x(), 0;
        // About the axis: rotation along + cos across + sin cross, and the
        // translation p - rotation p; then link j + 1's place before it. A
        // fixed joint has no axis (all zero): its rest is the place alone.
        Eigen::Matrix3d const& l = turn[j].linear();
        if (entry[j] < 0) {
            filter->rest_.push_back(affine_of(l, turn[j].translation()));
        } else {
            filter->rest_.push_back(affine_of(l * along, l * (p - along * p) + turn[j].translation()));
        }
        filter->cosine_.push_back(affine_of(l * across, -(l * (across * p))));
        filter->sine_.push_back(affine_of(l * cross, -(l * (cross * p))));
    }
    filter->flange_ = affine_of(flange.linear(), flange.translation());
    filter->tcp_ = affine_of(tool.linear(), tool.translation());

    // The spheres of each part, in its link's frame.
    for (auto const& link : list) {
        if (link.link_index > joints + 2) return nullptr;
        auto const cover = covers.of(link.object);
        if (!cover) return nullptr;
        Eigen::Vector3d const middle = link.origin * cover->middle;
        filter->first_.push_back(static_cast<std::uint32_t>(filter->sphere_link_.size()));
        // Around the part's spheres as they are in the filter (scaled and widened).
        double part_radius = 0.0;
        for (std::size_t s = 0; s < cover->centres.size(); ++s) {
            part_radius =
                std::max(part_radius, (cover->centres[s] - cover->middle).norm() + cover->radii[s] * scale + widening);
        }
        filter->part_centre_.push_back(
            {static_cast<float>(middle.x()), static_cast<float>(middle.y()), static_cast<float>(middle.z())});
        // Rounded up: single precision must not make it smaller than its spheres' reach.
        filter->part_radius_.push_back(static_cast<float>(part_radius * (1.0 + 1e-5) + 1e-5));
        filter->part_link_.push_back(static_cast<std::uint32_t>(link.link_index));
        for (std::size_t s = 0; s < cover->centres.size(); ++s) {
            Eigen::Vector3d const c = link.origin * cover->centres[s];
            if (c.norm() + cover->radii[s] > world_extent) return nullptr;
            filter->sphere_centre_.push_back(
                {static_cast<float>(c.x()), static_cast<float>(c.y()), static_cast<float>(c.z())});
            filter->sphere_radius_.push_back(static_cast<float>(cover->radii[s] * scale + widening));
            filter->sphere_link_.push_back(static_cast<std::uint32_t>(link.link_index));
        }
    }
    filter->first_.push_back(static_cast<std::uint32_t>(filter->sphere_link_.size()));

    // Every scene part, whether or not it takes part now (a flag may change
    // without the world hearing of it), as its posed box with the largest
    // margin of its pairs.
    for (std::size_t i = 0; i < collision.obstacle_objects.size(); ++i) {
        auto const& part = collision.obstacle_objects[i];
        if (part.is_height_field() || part.local_box().isEmpty()) return nullptr;
        Box box{};
        Frame const& pose = part.pose();
        Eigen::Vector3d const centre = pose * part.local_box().center();
        Eigen::Vector3d const half = part.local_half_sizes();
        if (centre.norm() > world_extent || half.norm() > world_extent) return nullptr;
        double margin = 0.0;
        for (auto const& link : list) {
            if (!link.is_base()) margin = std::max(margin, link.obstacle_requests.at(i).security_margin);
        }
        for (int r = 0; r < 3; ++r) {
            box.centre[static_cast<std::size_t>(r)] = static_cast<float>(centre[r]);
            box.half[static_cast<std::size_t>(r)] = static_cast<float>(half[r]);
            // Rows: the box's own axes in the world.
            for (int c = 0; c < 3; ++c)
                box.axes[static_cast<std::size_t>(r * 3 + c)] = static_cast<float>(pose.linear()(c, r));
        }
        box.margin = static_cast<float>(margin);
        box.radius = static_cast<float>(half.norm() * (1.0 + 1e-5) + 1e-5);
        filter->boxes_.push_back(box);
    }

    // The arm's own pairs, as Collision::check_collision picks them.
    for (std::size_t k = 0; k < list.size(); ++k) {
        for (std::size_t i = 0; i < k; ++i) {
            if (!collision.own_pair(list, k, i)) continue;
            filter->own_pairs_.push_back({static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(i),
                                          static_cast<float>(list[k].link_requests.at(i).security_margin)});
        }
    }
    return filter;
}

bool SphereFilter::fits(Robot& robot) const {
    auto const arm = robot.get_next_arm(std::shared_ptr<RobotArm>());
    return arm.get() == arm_ && !robot.get_next_arm(arm) && arm->degrees_of_freedom == dof_ &&
           arm->get_link_frame(0).matrix() == base_.matrix() && arm->flange_to_tcp.matrix() == flange_to_tcp_.matrix();
}

bool SphereFilter::may_touch(std::vector<double> const& q) const {
    double const* one = q.data();
    bool touch = true;
    may_touch(&one, 1, &touch);
    return touch;
}

void SphereFilter::may_touch(double const* const* configurations, std::size_t count, bool* touch) const {
    for (std::size_t at = 0; at < count; at += lanes) {
        test_lanes(configurations + at, std::min(lanes, count - at), touch + at);
    }
}

void SphereFilter::test_lanes(double const* const* configurations, std::size_t count, bool* touch) const {
    std::size_t const joints = entry_.size();
    std::size_t const links = joints + 3;
    thread_local std::vector<FrameLanes> frames;
    thread_local std::vector<PointLanes> centres;  // per sphere
    frames.resize(links);
    FrameLanes& base = frames[0];
    auto const base_affine = affine_of(base_.linear(), base_.translation());
    for (std::size_t e = 0; e < 12; ++e) base.m[e] = splat(base_affine[e]);
    for (std::size_t j = 0; j < joints; ++j) {
        if (entry_[j] < 0) {
            frames[j + 1] = compose(frames[j], rest_[j]);
            continue;
        }
        auto const d = static_cast<std::size_t>(entry_[j]);
        Lanes angle{};
        for (std::size_t l = 0; l < lanes; ++l) {
            double t = configurations[l < count ? l : 0][d] - reference_[d];
            if (!(std::abs(t) <= 3.2)) t = std::remainder(t, 2.0 * M_PI);
            angle[l] = static_cast<float>(t);
        }
        Lanes sine, cosine;
        sin_cos(angle, sine, cosine);
        Lanes turn[12];
        for (std::size_t e = 0; e < 12; ++e) turn[e] = rest_[j][e] + cosine * cosine_[j][e] + sine * sine_[j][e];
        frames[j + 1] = compose(frames[j], turn);
    }
    frames[joints + 1] = compose(frames[joints], flange_);
    frames[joints + 2] = compose(frames[joints], tcp_);

    // Sphere centres posed when first needed: most parts are far from everything.
    std::size_t const parts = first_.size() - 1;
    centres.resize(sphere_link_.size());
    thread_local std::vector<char> posed;
    posed.assign(parts, 0);
    auto const pose_spheres = [&](std::size_t p) {
        if (posed[p]) return;
        posed[p] = 1;
        for (std::size_t s = first_[p]; s < first_[p + 1]; ++s) {
            FrameLanes const& f = frames[sphere_link_[s]];
            auto const& c = sphere_centre_[s];
            for (int r = 0; r < 3; ++r) {
                centres[s].v[r] = f.m[r * 3] * c[0] + f.m[r * 3 + 1] * c[1] + f.m[r * 3 + 2] * c[2] + f.m[9 + r];
            }
        }
    };
    thread_local std::vector<PointLanes> part_centres;
    part_centres.resize(parts);
    for (std::size_t p = 0; p < parts; ++p) {
        FrameLanes const& f = frames[part_link_[p]];
        auto const& c = part_centre_[p];
        for (int r = 0; r < 3; ++r) {
            part_centres[p].v[r] = f.m[r * 3] * c[0] + f.m[r * 3 + 1] * c[1] + f.m[r * 3 + 2] * c[2] + f.m[9 + r];
        }
    }

    // Lanes past `count` count as touching, so that a full mask means all are.
    Masks hit{};
    for (std::size_t l = count; l < lanes; ++l) hit[l] = -1;
    using Words = std::uint64_t __attribute__((vector_size(32), aligned(16)));
    auto const any = [](Masks m) {
        Words const w = (Words)m;  // the same bits, four at a time
        return (w[0] | w[1] | w[2] | w[3]) != 0;
    };
    auto const all = [&] { return !any(~hit); };
    // A sphere's reach into a box: whether it comes within `reach` of it.
    auto const into_box = [](PointLanes const& x, Box const& box, float reach) {
        Lanes const dx = x.v[0] - box.centre[0], dy = x.v[1] - box.centre[1], dz = x.v[2] - box.centre[2];
        Lanes gap2{};
        for (int a = 0; a < 3; ++a) {
            Lanes const along = dx * box.axes[a * 3] + dy * box.axes[a * 3 + 1] + dz * box.axes[a * 3 + 2];
            Lanes const out = (along < 0.0f ? -along : along) - box.half[static_cast<std::size_t>(a)];
            Lanes const beyond = out > 0.0f ? out : splat(0.0f);
            gap2 += beyond * beyond;
        }
        return gap2 <= reach * reach;
    };
    auto const near = [](PointLanes const& a, PointLanes const& b, float reach) {
        Lanes const dx = a.v[0] - b.v[0], dy = a.v[1] - b.v[1], dz = a.v[2] - b.v[2];
        return dx * dx + dy * dy + dz * dz <= reach * reach;
    };
    // The last parts (hand and item) first, as the exact test goes.
    for (std::size_t p = parts; p-- > 0 && !all();) {
        if (part_link_[p] == 0) continue;  // the base stands on the scene
        PointLanes const& pc = part_centres[p];
        for (auto const& box : boxes_) {
            // Around the part and around the box first, then the part's sphere
            // against the box, then its own spheres.
            PointLanes const bc{{splat(box.centre[0]), splat(box.centre[1]), splat(box.centre[2])}};
            if (!any(near(pc, bc, part_radius_[p] + box.radius + box.margin) & ~hit)) continue;
            if (!any(into_box(pc, box, part_radius_[p] + box.margin) & ~hit)) continue;
            pose_spheres(p);
            for (std::size_t s = first_[p]; s < first_[p + 1]; ++s) {
                hit |= into_box(centres[s], box, sphere_radius_[s] + box.margin);
            }
            if (all()) break;
        }
    }
    for (auto const& pair : own_pairs_) {
        if (all()) break;
        float const reach = part_radius_[pair.part] + part_radius_[pair.other] + pair.margin;
        if (!any(near(part_centres[pair.part], part_centres[pair.other], reach) & ~hit)) continue;
        pose_spheres(pair.part);
        pose_spheres(pair.other);
        for (std::size_t a = first_[pair.part]; a < first_[pair.part + 1]; ++a) {
            for (std::size_t b = first_[pair.other]; b < first_[pair.other + 1]; ++b) {
                hit |= near(centres[a], centres[b], sphere_radius_[a] + sphere_radius_[b] + pair.margin);
            }
        }
    }
    for (std::size_t l = 0; l < count; ++l) touch[l] = hit[l] != 0;
}

}  // namespace velkor
