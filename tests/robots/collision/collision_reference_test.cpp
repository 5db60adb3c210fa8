// The collision adapter against independent references: analytic distances
// from a sphere to every shape, and brute-force distances between polytopes;
// the cheap proofs in front of the shape queries against those queries.

#include <array>
#include <random>

#include <gtest/gtest.h>
#include <Eigen/Geometry>

#include <velkor/collision/collision_object.hpp>
#include <velkor/collision/contact_proofs.hpp>
#include <velkor/convex.hpp>
#include <velkor/error.hpp>

#include "robots/collision/reference_distances.hpp"

using velkor::CollisionObject;
using velkor::CollisionRequest;
using velkor::Frame;
using velkor::Obstacle;
using velkor::testing::point_segment;
using velkor::testing::point_triangle;

namespace {

Frame random_pose(std::mt19937& rng, double spread) {
    std::uniform_real_distribution<double> u(-spread, spread);
    Eigen::Quaterniond q(std::normal_distribution<double>()(rng), std::normal_distribution<double>()(rng),
                         std::normal_distribution<double>()(rng), std::normal_distribution<double>()(rng));
    Frame f;
    f.linear() = q.normalized().toRotationMatrix();
    f.translation() = Eigen::Vector3d(u(rng), u(rng), u(rng));
    return f;
}

// Distance from a point (in the shape's frame) to the shape; 0 inside.
double point_distance(Obstacle const& o, Eigen::Vector3d const& p) {
    if (auto const* box = std::get_if<velkor::Box>(&o.collision)) {
        Eigen::Vector3d const half(box->x / 2.0, box->y / 2.0, box->z / 2.0);
        return (p.cwiseAbs() - half).cwiseMax(0.0).norm();
    }
    if (auto const* s = std::get_if<velkor::Sphere>(&o.collision)) return std::max(p.norm() - s->radius, 0.0);
    if (auto const* c = std::get_if<velkor::Capsule>(&o.collision)) {
        double const h = c->length / 2.0;
        return std::max(point_segment(p, {0, 0, -h}, {0, 0, h}) - c->radius, 0.0);
    }
    if (auto const* c = std::get_if<velkor::Cylinder>(&o.collision)) {
        double const radial = std::max(std::hypot(p.x(), p.y()) - c->radius, 0.0);
        double const axial = std::max(std::abs(p.z()) - c->length / 2.0, 0.0);
        return std::hypot(radial, axial);
    }
    auto const& mesh = std::get<velkor::Convex>(o.collision);
    auto const at = [&](std::uint64_t i) { return Eigen::Vector3d(mesh.vertices[i][0], mesh.vertices[i][1], mesh.vertices[i][2]); };
    bool inside = true;
    double best = std::numeric_limits<double>::max();
    for (auto const& t : mesh.triangles) {
        Eigen::Vector3d const n = (at(t[1]) - at(t[0])).cross(at(t[2]) - at(t[0]));
        if (n.dot(p - at(t[0])) > 0) inside = false;
        best = std::min(best, point_triangle(p, at(t[0]), at(t[1]), at(t[2])));
    }
    return inside ? 0.0 : best;
}

velkor::Convex random_hull(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-0.25, 0.25);
    velkor::Convex hull;
    for (int i = 0; i < 12; ++i) hull.vertices.push_back({u(rng), u(rng), u(rng)});
    velkor::convexify(hull);
    return hull;
}

Obstacle random_shape(std::mt19937& rng, int kind) {
    std::uniform_real_distribution<float> size(0.05f, 0.4f);
    Frame const pose = random_pose(rng, 0.3);
    switch (kind) {
        case 0: return Obstacle(velkor::Box{size(rng), size(rng), size(rng)}, pose, "000000", 0);
        case 1: return Obstacle(velkor::Sphere{size(rng)}, pose, "000000", 0);
        case 2: return Obstacle(velkor::Capsule{size(rng) / 2, size(rng)}, pose, "000000", 0);
        case 3: return Obstacle(velkor::Cylinder{size(rng) / 2, size(rng)}, pose, "000000", 0);
        default: return Obstacle(random_hull(rng), pose, "000000", 0);
    }
}

bool world_answer(CollisionObject const& a, CollisionObject const& b, double margin) {
    CollisionRequest request;
    request.security_margin = margin;
    // The world's own chain of tests: world boxes, posed boxes, then the shapes.
    return velkor::boxes_overlap(a.aabb(), b.aabb(), margin) && !velkor::posed_boxes_apart(a, b, margin) &&
           velkor::parts_in_contact(a, b, request, nullptr);
}

}  // namespace

TEST(CollisionReference, SphereAgainstEveryShapeMatchesAnalyticDistances) {
    std::mt19937 rng(42);
    int checked[2] = {0, 0};
    for (int round = 0; round < 3000; ++round) {
        int const kind = round % 5;
        Obstacle const shape = random_shape(rng, kind);
        float const radius = std::uniform_real_distribution<float>(0.02f, 0.2f)(rng);
        Obstacle const probe(velkor::Sphere{radius}, random_pose(rng, 0.6), "000000", 0);
        double const margin = round % 2 == 0 ? 0.0 : 0.05;
        Eigen::Vector3d const centre = shape.origin.inverse() * probe.origin.translation();
        double const gap = point_distance(shape, centre) - radius;
        if (std::abs(gap - margin) < 2e-3 || (margin == 0 && gap < 0 && gap > -2e-3)) continue;
        bool const expected = gap < margin;
        auto const a = CollisionObject::parts_of(probe);
        auto const b = CollisionObject::parts_of(shape);
        EXPECT_EQ(world_answer(a[0], b[0], margin), expected)
            << "kind " << kind << " gap " << gap << " margin " << margin;
        EXPECT_EQ(world_answer(b[0], a[0], margin), expected) << "kind " << kind << " swapped";
        ++checked[expected];
    }
    EXPECT_GT(checked[0], 300);
    EXPECT_GT(checked[1], 200);
}

TEST(CollisionReference, PolytopePairsMatchBruteForceDistances) {
    std::mt19937 rng(5);
    int checked[2] = {0, 0};
    for (int round = 0; round < 300; ++round) {
        Obstacle const hull = random_shape(rng, 4);
        std::uniform_real_distribution<float> size(0.05f, 0.4f);
        Obstacle const box(velkor::Box{size(rng), size(rng), size(rng)}, random_pose(rng, 0.5), "000000", 0);
        double const margin = round % 2 == 0 ? 0.0 : 0.04;
        // Upper bound of the distance: dense samples of the box surface
        // against the hull, and the hull's vertices against the box.
        auto const& b = std::get<velkor::Box>(box.collision);
        Eigen::Vector3d const half(b.x / 2.0, b.y / 2.0, b.z / 2.0);
        Frame const box_to_hull(hull.origin.inverse() * box.origin);
        int const steps = 24;
        double estimate = std::numeric_limits<double>::max();
        for (int axis = 0; axis < 3; ++axis) {
            for (double side : {-1.0, 1.0}) {
                for (int u = 0; u <= steps; ++u) {
                    for (int v = 0; v <= steps; ++v) {
                        Eigen::Vector3d p;
                        p[axis] = side * half[axis];
                        p[(axis + 1) % 3] = (2.0 * u / steps - 1.0) * half[(axis + 1) % 3];
                        p[(axis + 2) % 3] = (2.0 * v / steps - 1.0) * half[(axis + 2) % 3];
                        estimate = std::min(estimate, point_distance(hull, box_to_hull * p));
                    }
                }
            }
        }
        Frame const hull_to_box(box.origin.inverse() * hull.origin);
        for (auto const& v : std::get<velkor::Convex>(hull.collision).vertices) {
            estimate = std::min(estimate, point_distance(box, hull_to_box * Eigen::Vector3d(v[0], v[1], v[2])));
        }
        double const resolution = 0.4 / steps;  // the largest sample spacing
        if (estimate - margin < resolution && estimate >= margin) continue;  // too close to call
        if (margin == 0 && estimate == 0) {
            // Sampled points inside the hull prove an overlap.
        }
        bool const expected = estimate < margin || estimate == 0;
        auto const a = CollisionObject::parts_of(hull);
        auto const c = CollisionObject::parts_of(box);
        EXPECT_EQ(world_answer(a[0], c[0], margin), expected) << "estimate " << estimate << " margin " << margin;
        ++checked[expected];
    }
    EXPECT_GT(checked[0], 30);
    EXPECT_GT(checked[1], 30);
}

// The posed boxes only ever separate parts farther apart than the margin,
// for every pair of kinds, and separate most of those the world boxes cannot.
TEST(CollisionReference, PosedBoxesSeparateOnlyPartsBeyondTheMargin) {
    std::mt19937 rng(17);
    int apart = 0, beyond_world_boxes = 0, far_overlapping_world_boxes = 0;
    for (int round = 0; round < 4000; ++round) {
        Obstacle const first = random_shape(rng, round % 5);
        Obstacle const second = random_shape(rng, (round / 5) % 5);
        double const margin = round % 3 == 0 ? 0.03 : 0.0;
        auto const a = CollisionObject::parts_of(first);
        auto const b = CollisionObject::parts_of(second);
        CollisionRequest request;
        request.security_margin = margin;
        bool const close = velkor::parts_in_contact(a[0], b[0], request, nullptr);
        bool const separated = velkor::posed_boxes_apart(a[0], b[0], margin);
        if (close) {
            EXPECT_FALSE(separated) << "round " << round << " kinds " << round % 5 << " " << (round / 5) % 5;
            EXPECT_FALSE(velkor::posed_boxes_apart(b[0], a[0], margin)) << "round " << round << " swapped";
            continue;
        }
        apart += separated;
        if (velkor::boxes_overlap(a[0].aabb(), b[0].aabb(), margin)) {
            ++far_overlapping_world_boxes;
            beyond_world_boxes += separated;
        }
    }
    EXPECT_GT(apart, 100);
    EXPECT_GT(beyond_world_boxes, far_overlapping_world_boxes / 4);
}

TEST(CollisionReference, MarginsExactlyAtTheBoundary) {
    // Two unit spheres whose surfaces are 0.25 apart: free below that margin, colliding above.
    Obstacle const a(velkor::Sphere{1.0f}, Frame::Identity(), "000000", 0);
    Obstacle const b(velkor::Sphere{1.0f}, Frame::x(2.25), "000000", 0);
    auto const pa = CollisionObject::parts_of(a);
    auto const pb = CollisionObject::parts_of(b);
    EXPECT_FALSE(world_answer(pa[0], pb[0], 0.0));
    EXPECT_FALSE(world_answer(pa[0], pb[0], 0.125));
    EXPECT_FALSE(world_answer(pa[0], pb[0], 0.25)) << "surfaces exactly at the margin are not closer than it";
    EXPECT_TRUE(world_answer(pa[0], pb[0], 0.25 + 1e-9));
    EXPECT_TRUE(world_answer(pa[0], pb[0], 0.5));

    // Boxes 0.5 apart along x, whose world boxes only meet once widened.
    Obstacle const left(velkor::Box{1, 1, 1}, Frame::Identity(), "000000", 0);
    Obstacle const right(velkor::Box{1, 1, 1}, Frame::x(1.5), "000000", 0);
    auto const l = CollisionObject::parts_of(left);
    auto const r = CollisionObject::parts_of(right);
    EXPECT_FALSE(world_answer(l[0], r[0], 0.25));
    EXPECT_TRUE(world_answer(l[0], r[0], 0.75));
}

TEST(CollisionReference, WorldBoxesAreTight) {
    std::mt19937 rng(3);
    for (int kind = 0; kind < 5; ++kind) {
        for (int round = 0; round < 20; ++round) {
            Obstacle const shape = random_shape(rng, kind);
            auto const parts = CollisionObject::parts_of(shape);
            Eigen::AlignedBox3d const box = parts[0].tight_aabb();
            // Every face of the box touches the shape: probing just outside the
            // face centre's line misses nothing, probing inside the face hits.
            for (int axis = 0; axis < 3; ++axis) {
                for (int side = 0; side < 2; ++side) {
                    double const plane = side == 0 ? box.min()[axis] : box.max()[axis];
                    Eigen::Vector3d normal = Eigen::Vector3d::Zero();
                    normal[axis] = side == 0 ? -1.0 : 1.0;
                    // A thin slab just inside the face intersects the shape.
                    Eigen::Vector3d half = box.sizes() / 2.0 + Eigen::Vector3d::Constant(1e-3);
                    half[axis] = 1e-3;
                    Eigen::Vector3d centre = box.center();
                    centre[axis] = plane - normal[axis] * 2e-3;
                    Obstacle const slab(velkor::Box{float(2 * half.x()), float(2 * half.y()), float(2 * half.z())},
                                        Frame::from_translation(centre.x(), centre.y(), centre.z()), "000000", 0);
                    auto const s = CollisionObject::parts_of(slab);
                    EXPECT_TRUE(world_answer(parts[0], s[0], 0.0)) << "kind " << kind << " axis " << axis;
                }
            }
        }
    }
}

TEST(CollisionReference, UnusableGeometryIsRejected) {
    std::vector<Obstacle> const bad{
        Obstacle(velkor::Box{-1, 1, 1}, Frame::Identity(), "000000", 0),
        Obstacle(velkor::Sphere{std::nanf("")}, Frame::Identity(), "000000", 0),
        Obstacle(velkor::Convex(), Frame::Identity(), "000000", 0),
        Obstacle(velkor::DepthMap{{{1, 2}}, 1, 1, 5}, Frame::Identity(), "000000", 0),
        Obstacle(velkor::DepthMap{{{1, 2}, {3}}, 1, 1, 5}, Frame::Identity(), "000000", 0),
    };
    for (auto const& o : bad) EXPECT_THROW(CollisionObject::parts_of(o), velkor::VelkorError) << o.name;
    velkor::Convex broken({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 9}});
    EXPECT_THROW(CollisionObject::parts_of(Obstacle(broken, Frame::Identity(), "000000", 0)), velkor::VelkorError);
}

// Margins hold to well below a micrometre: a finely meshed hull above the
// top face of a wide box is exactly as far from it as its lowest vertex, and the answer
// flips within a tenth of a micrometre of that distance.
TEST(CollisionReference, MarginsOfHullsAboveABoxHoldToATenthOfAMicrometre) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> gap_of(1e-4, 1e-2);
    Obstacle const floor(velkor::Box{10.0f, 10.0f, 1.0f}, Frame::Identity(), "000000", 0);
    auto const box = CollisionObject::parts_of(floor);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> radius(0.02, 0.2);
    for (int round = 0; round < 400; ++round) {
        // Many vertices on an ellipsoid, like the finely meshed links of
        // robots, on which the distance converges slowly.
        velkor::Convex mesh;
        Eigen::Vector3d const radii(radius(rng), radius(rng), radius(rng));
        for (int i = 0; i < 300; ++i) {
            Eigen::Vector3d const p = Eigen::Vector3d(normal(rng), normal(rng), normal(rng)).normalized();
            mesh.vertices.push_back({p.x() * radii.x(), p.y() * radii.y(), p.z() * radii.z()});
        }
        velkor::convexify(mesh);
        Obstacle hull(mesh, random_pose(rng, 0.3), "000000", 0);
        double lowest = std::numeric_limits<double>::max();
        for (auto const& v : std::get<velkor::Convex>(hull.collision).vertices) {
            lowest = std::min(lowest, (hull.origin * Eigen::Vector3d(v[0], v[1], v[2])).z());
        }
        double const gap = gap_of(rng);
        // The box's top face lies at z = 0.5.
        hull.origin = Frame::z(0.5 + gap - lowest) * hull.origin;
        auto const a = CollisionObject::parts_of(hull);
        EXPECT_TRUE(world_answer(a[0], box[0], gap + 1e-7)) << "round " << round << " gap " << gap;
        EXPECT_FALSE(world_answer(a[0], box[0], gap - 1e-7)) << "round " << round << " gap " << gap;
    }
}

namespace {

// A hull of many vertices on an ellipsoid, like a robot link's.
velkor::Convex fine_hull(std::mt19937& rng) {
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> radius(0.02, 0.2);
    Eigen::Vector3d const radii(radius(rng), radius(rng), radius(rng));
    velkor::Convex mesh;
    for (int i = 0; i < 150; ++i) {
        Eigen::Vector3d const p = Eigen::Vector3d(normal(rng), normal(rng), normal(rng)).normalized();
        mesh.vertices.push_back({p.x() * radii.x(), p.y() * radii.y(), p.z() * radii.z()});
    }
    velkor::convexify(mesh);
    return mesh;
}

// The shape queries' distance between two parts, 0 when they overlap.
double query_distance(CollisionObject const& a, CollisionObject const& b) {
    CollisionRequest request;
    request.security_margin = 100.0;
    float distance = 0.0f;
    EXPECT_TRUE(velkor::shapes_in_contact(a, b, request, &distance));
    return std::max(0.0, static_cast<double>(distance));
}

bool query_contact(CollisionObject const& a, CollisionObject const& b, double margin) {
    CollisionRequest request;
    request.security_margin = margin;
    return velkor::shapes_in_contact(a, b, request, nullptr);
}

// A gap of either sign spread over many scales: from far inside the
// proofs' slack to millimetres.
double scattered_gap(std::mt19937& rng) {
    double const size = std::pow(10.0, std::uniform_real_distribution<double>(-8.0, -2.0)(rng));
    return rng() % 2 == 0 ? size : -size;
}

}  // namespace

// Hulls at distances from a box within micrometres of the margin, at margin
// zero and above it: whatever a proof settles, the shape queries answer the
// same, and the proofs settle many pairs of both answers.
TEST(CollisionReference, HullVerticesSettleOnlyWhatTheNarrowTestsConfirm) {
    std::mt19937 rng(71);
    std::uniform_real_distribution<float> size(0.05f, 0.4f);
    int settled[2] = {0, 0};
    int settled_without_margin = 0;  // contacts: a vertex inside the box
    int close_calls = 0;
    for (int round = 0; round < 1500; ++round) {
        velkor::Convex const mesh = round % 3 == 0 ? random_hull(rng) : fine_hull(rng);
        Obstacle hull(mesh, random_pose(rng, 0.5), "000000", 0);
        Obstacle const solid(velkor::Box{size(rng), size(rng), size(rng)}, random_pose(rng, 0.2), "000000", 0);
        auto const box = CollisionObject::parts_of(solid);
        double const distance = query_distance(CollisionObject::parts_of(hull)[0], box[0]);
        double margin = 0.0;
        if (round % 2 == 0) {
            margin = std::max(0.0, distance + scattered_gap(rng));
        } else {
            // Moved straight towards the box by all but the margin and a gap:
            // its distance becomes at least their sum, and mostly about that.
            margin = round % 4 == 1 ? 0.0 : 0.02;
            Eigen::Vector3d const towards = (solid.origin.translation() - hull.origin.translation()).normalized() *
                                            (distance - margin - scattered_gap(rng));
            hull.origin = Frame::from_translation(towards.x(), towards.y(), towards.z()) * hull.origin;
        }
        auto const part = CollisionObject::parts_of(hull);
        bool const expected = query_contact(part[0], box[0], margin);
        close_calls += std::abs(query_distance(part[0], box[0]) - margin) < 1e-4;
        for (bool const swapped : {false, true}) {
            CollisionObject const& a = swapped ? box[0] : part[0];
            CollisionObject const& b = swapped ? part[0] : box[0];
            auto const proven = velkor::proven_contact(a, b, margin, true);
            if (proven) {
                EXPECT_EQ(*proven, expected) << "round " << round << " margin " << margin << " swapped " << swapped;
                ++settled[*proven];
                if (*proven && margin == 0.0) ++settled_without_margin;
            }
            // Where a distance is read, only "apart" may be settled.
            EXPECT_NE(velkor::proven_contact(a, b, margin, false), std::optional<bool>(true)) << "round " << round;
            CollisionRequest request;
            request.security_margin = margin;
            EXPECT_EQ(velkor::parts_in_contact(a, b, request, nullptr), expected) << "round " << round;
        }
    }
    EXPECT_GT(close_calls, 300);
    EXPECT_GT(settled[0], 500);
    EXPECT_GT(settled[1], 300);
    EXPECT_GT(settled_without_margin, 50);
}

// Two hulls part along the line of their centres only when the shape queries
// find them farther apart than the margin, and then for most pairs clearly so.
TEST(CollisionReference, HullPairsSeparateOnlyBeyondTheMargin) {
    std::mt19937 rng(73);
    int apart = 0, clearly_apart = 0;
    for (int round = 0; round < 1500; ++round) {
        Obstacle const first(round % 2 == 0 ? fine_hull(rng) : random_hull(rng), random_pose(rng, 0.4), "000000", 0);
        Obstacle const second(round % 3 == 0 ? random_hull(rng) : fine_hull(rng), random_pose(rng, 0.4), "000000", 0);
        auto const a = CollisionObject::parts_of(first);
        auto const b = CollisionObject::parts_of(second);
        double const distance = query_distance(a[0], b[0]);
        double const margin = round % 5 == 0 ? 0.0 : std::max(0.0, distance + scattered_gap(rng));
        bool const expected = query_contact(a[0], b[0], margin);
        bool const separated = velkor::hulls_apart(a[0], b[0], margin);
        EXPECT_EQ(velkor::hulls_apart(b[0], a[0], margin), separated) << "round " << round;
        if (separated) {
            EXPECT_FALSE(expected) << "round " << round << " distance " << distance << " margin " << margin;
            ++apart;
        }
        if (distance > 2.0 * margin + 0.05) clearly_apart += separated ? 1 : 0;
        EXPECT_EQ(velkor::proven_contact(a[0], b[0], margin, true).value_or(expected), expected) << "round " << round;
    }
    EXPECT_GT(apart, 200);
    EXPECT_GT(clearly_apart, 100);

    // Box-shaped hulls turned alike, one beyond the other along the line of
    // their centres: their distance is the gap between the facing faces, and
    // that line the best axis. Gaps just beyond the margin and its slack
    // separate, gaps within the margin never do.
    std::uniform_real_distribution<double> size(0.02, 0.2);
    auto const cuboid = [](Eigen::Vector3d const& half) {
        velkor::Convex hull;
        for (int corner = 0; corner < 8; ++corner) {
            hull.vertices.push_back({corner & 1 ? half.x() : -half.x(), corner & 2 ? half.y() : -half.y(),
                                     corner & 4 ? half.z() : -half.z()});
        }
        velkor::convexify(hull);
        return hull;
    };
    for (int round = 0; round < 200; ++round) {
        Eigen::Vector3d const first_half(size(rng), size(rng), size(rng));
        Eigen::Vector3d const second_half(size(rng), size(rng), size(rng));
        double const margin = round / 4 % 2 == 0 ? 0.0 : 0.01;
        double const gap = margin + std::array<double, 4>{-1e-5, -1e-6, 2e-6, 1e-5}[round % 4];
        Frame const pose = random_pose(rng, 0.3);
        Frame const along = pose * Frame::x(first_half.x() + gap + second_half.x());
        auto const a = CollisionObject::parts_of(Obstacle(cuboid(first_half), pose, "000000", 0));
        auto const b = CollisionObject::parts_of(Obstacle(cuboid(second_half), along, "000000", 0));
        EXPECT_EQ(velkor::hulls_apart(a[0], b[0], margin), gap > margin) << "round " << round << " gap " << gap;
        EXPECT_EQ(query_contact(a[0], b[0], margin), gap <= margin) << "round " << round << " gap " << gap;
    }
}
