// The hull–box queries and the shared hull shapes against the general
// collision queries they stand in for.

#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include <fcl/geometry/shape/box.h>
#include <fcl/narrowphase/collision.h>
#include <fcl/narrowphase/distance.h>
#include <gtest/gtest.h>
#include <Eigen/Geometry>

#include <velkor/collision/collision_object.hpp>
#include <velkor/collision/hull_box_queries.hpp>
#include <velkor/collision/hull_shapes.hpp>
#include <velkor/convex.hpp>
#include <velkor/error.hpp>

using velkor::CollisionObject;
using velkor::Frame;
using velkor::Obstacle;

namespace {

Frame turned(std::mt19937& rng, Eigen::Vector3d const& at) {
    std::normal_distribution<double> normal;
    Frame f;
    f.linear() = Eigen::Quaterniond(normal(rng), normal(rng), normal(rng), normal(rng)).normalized().toRotationMatrix();
    f.translation() = at;
    return f;
}

// The hull of `count` points on an ellipsoid: above 32 vertices the hull's
// search walks its edges, up to 32 it scans them.
velkor::Convex ellipsoid_hull(std::mt19937& rng, int count) {
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> radius(0.03, 0.2);
    Eigen::Vector3d const radii(radius(rng), radius(rng), radius(rng));
    velkor::Convex mesh;
    for (int i = 0; i < count; ++i) {
        Eigen::Vector3d const p = Eigen::Vector3d(normal(rng), normal(rng), normal(rng)).normalized();
        mesh.vertices.push_back({p.x() * radii.x(), p.y() * radii.y(), p.z() * radii.z()});
    }
    velkor::convexify(mesh);
    return mesh;
}

// A prism over a regular polygon of 40 corners: along its axis all 40
// corners of an end lie equally far.
velkor::Convex prism() {
    velkor::Convex mesh;
    for (int k = 0; k < 40; ++k) {
        double const angle = 2.0 * M_PI * k / 40.0;
        for (double const z : {-0.1, 0.1}) mesh.vertices.push_back({0.1 * std::cos(angle), 0.1 * std::sin(angle), z});
    }
    velkor::convexify(mesh);
    return mesh;
}

bool general_overlap(CollisionObject const& a, CollisionObject const& b) {
    fcl::CollisionRequest<double> request(1, false);
    fcl::CollisionResult<double> result;
    fcl::collide(a.geometry(), a.pose(), b.geometry(), b.pose(), request, result);
    return result.isCollision();
}

std::optional<double> general_penetration(CollisionObject const& a, CollisionObject const& b) {
    fcl::CollisionRequest<double> request(1, true);
    fcl::CollisionResult<double> result;
    fcl::collide(a.geometry(), a.pose(), b.geometry(), b.pose(), request, result);
    if (!result.isCollision()) return std::nullopt;
    return result.getContact(0).penetration_depth;
}

double general_distance(CollisionObject const& a, CollisionObject const& b, double tolerance) {
    fcl::DistanceRequest<double> request;
    request.distance_tolerance = tolerance;
    fcl::DistanceResult<double> result;
    return fcl::distance(a.geometry(), a.pose(), b.geometry(), b.pose(), request, result);
}

}  // namespace

TEST(HullBoxQueries, AnswerAsTheGeneralQueries) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> size(0.05f, 0.4f);
    std::uniform_real_distribution<double> offset(-0.35, 0.35);
    int answers[2] = {0, 0};
    for (int round = 0; round < 2000; ++round) {
        int const count = round % 4 == 0 ? 20 : 150;
        Obstacle const hull(ellipsoid_hull(rng, count), turned(rng, {offset(rng), offset(rng), offset(rng)}),
                            "000000", 0);
        Obstacle const solid(velkor::Box{size(rng), size(rng), size(rng)}, turned(rng, Eigen::Vector3d::Zero()),
                             "000000", 0);
        auto const a = CollisionObject::parts_of(hull);
        auto const b = CollisionObject::parts_of(solid);
        ASSERT_NE(a[0].hull_support(), nullptr);
        ASSERT_TRUE(velkor::is_hull_box(a[0], b[0]) && velkor::is_hull_box(b[0], a[0]));
        // Each part keeps where its last walk ended: the next starts there.
        for (int repeat = 0; repeat < 2; ++repeat) {
            bool const overlap = velkor::hull_box_overlap(a[0], b[0]);
            EXPECT_EQ(overlap, general_overlap(a[0], b[0])) << "round " << round;
            EXPECT_EQ(velkor::hull_box_overlap(b[0], a[0]), general_overlap(b[0], a[0])) << "round " << round;
            ++answers[overlap ? 1 : 0];
            // A box of its own, posed like the part, grown by a margin.
            auto const& side = static_cast<fcl::Box<double> const&>(*b[0].geometry()).side;
            fcl::Box<double> const grown(side + Eigen::Vector3d::Constant(0.01 * repeat));
            fcl::CollisionRequest<double> request(1, false);
            fcl::CollisionResult<double> result;
            fcl::collide(a[0].geometry(), a[0].pose(), &grown, b[0].pose(), request, result);
            EXPECT_EQ(velkor::hull_overlaps_box(a[0], grown, b[0].pose()), result.isCollision()) << "round " << round;
            EXPECT_EQ(velkor::hull_box_penetration(a[0], b[0]), general_penetration(a[0], b[0])) << "round " << round;
            EXPECT_EQ(velkor::hull_box_penetration(b[0], a[0]), general_penetration(b[0], a[0])) << "round " << round;
            for (double const tolerance : {1e-6, 1e-12}) {
                EXPECT_EQ(velkor::hull_box_distance(a[0], b[0], tolerance), general_distance(a[0], b[0], tolerance))
                    << "round " << round;
                EXPECT_EQ(velkor::hull_box_distance(b[0], a[0], tolerance), general_distance(b[0], a[0], tolerance))
                    << "round " << round;
            }
        }
    }
    EXPECT_GT(answers[0], 800);
    EXPECT_GT(answers[1], 800);
    // Other pairs are left to the general queries.
    Obstacle const ball(velkor::Sphere{0.1f}, Frame::Identity(), "000000", 0);
    Obstacle const solid(velkor::Box{0.1f, 0.1f, 0.1f}, Frame::Identity(), "000000", 0);
    Obstacle const hull(ellipsoid_hull(rng, 40), Frame::Identity(), "000000", 0);
    auto const s = CollisionObject::parts_of(ball);
    auto const b = CollisionObject::parts_of(solid);
    auto const h = CollisionObject::parts_of(hull);
    EXPECT_FALSE(velkor::is_hull_box(s[0], b[0]));
    EXPECT_FALSE(velkor::is_hull_box(b[0], b[0]));
    EXPECT_FALSE(velkor::is_hull_box(h[0], h[0]));
    EXPECT_FALSE(velkor::is_hull_box(h[0], s[0]));
}

TEST(HullBoxQueries, ExtremeVerticesAreTheHullsOwn) {
    std::mt19937 rng(8);
    std::normal_distribution<double> normal;
    std::vector<velkor::Convex> meshes{ellipsoid_hull(rng, 20), ellipsoid_hull(rng, 200), prism()};
    std::vector<Eigen::Vector3d> directions;
    for (int i = 0; i < 300; ++i) directions.emplace_back(normal(rng), normal(rng), normal(rng));
    for (int axis = 0; axis < 3; ++axis) {
        directions.push_back(Eigen::Vector3d::Unit(axis));
        directions.push_back(-Eigen::Vector3d::Unit(axis));
    }
    int gave_up[2] = {0, 0};  // scanned hulls, walked hulls
    for (auto const& mesh : meshes) {
        auto const shape = velkor::hull_shape(mesh, "test");
        int const count = static_cast<int>(shape.shape->getVertices().size());
        EXPECT_TRUE(count == 20 || count > 32) << count;
        for (auto const& d : directions) {
            auto const& vertices = shape.shape->getVertices();
            auto const value = [&](std::size_t k) { return d.dot(vertices[k]); };
            double lowest_value = value(0);
            for (std::size_t k = 1; k < vertices.size(); ++k) lowest_value = std::min(lowest_value, value(k));
            for (int start : {0, count / 3, count - 1}) {
                int at = start;
                Eigen::Vector3d const& found = shape.support->extreme(d, start);
                EXPECT_EQ(&found, &shape.shape->findExtremeVertex(d)) << count << " vertices, along " << d.transpose();
                EXPECT_GE(start, 0);
                EXPECT_LT(start, count);
                // Downhill the walk ends at the lowest vertex, or gives up on a tie.
                int const before = at;
                if (shape.support->lowest(value, at)) {
                    EXPECT_EQ(value(static_cast<std::size_t>(at)), lowest_value) << count << " vertices";
                } else {
                    EXPECT_EQ(at, before);
                    ++gave_up[count > 32 ? 1 : 0];
                }
            }
        }
    }
    // A scanned hull never walks; a walked one gives up only where the prism
    // has ties: along the six axis directions, from each of three starts.
    EXPECT_EQ(gave_up[0], 3 * static_cast<int>(directions.size()));
    EXPECT_LE(gave_up[1], 18);
}

TEST(HullShapes, EqualMeshesShareOneShapeWhileItIsUsed) {
    std::mt19937 rng(13);
    velkor::Convex const mesh = ellipsoid_hull(rng, 60);
    auto const first = velkor::hull_shape(mesh, "first");
    auto const again = velkor::hull_shape(mesh, "again");
    EXPECT_EQ(first.shape, again.shape);
    EXPECT_EQ(first.support, again.support);

    // A single bit apart (a zero's sign) is another mesh.
    velkor::Convex other = mesh;
    other.vertices.push_back({0.0, 0.0, 0.0});
    velkor::Convex signed_zero = other;
    signed_zero.vertices.back() = {-0.0, 0.0, 0.0};
    auto const plain = velkor::hull_shape(other, "plain");
    auto const negative = velkor::hull_shape(signed_zero, "negative");
    EXPECT_NE(plain.shape, first.shape);
    EXPECT_NE(plain.shape, negative.shape);

    // An unusable mesh is refused under the name it came with, every time.
    velkor::Convex broken = mesh;
    broken.vertices.front()[0] = std::nan("");
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            velkor::hull_shape(broken, "obstacle 'wrong'");
            ADD_FAILURE() << "accepted a vertex that is not a number";
        } catch (velkor::VelkorError const& e) {
            EXPECT_EQ(e.message, "The mesh of obstacle 'wrong' has a vertex that is not a finite number.");
        }
    }

    // Once nothing uses it, a shape is built anew: a weak reference expires.
    std::weak_ptr<fcl::Convex<double>> const unused = velkor::hull_shape(ellipsoid_hull(rng, 40), "gone").shape;
    EXPECT_TRUE(unused.expired());
}

// A shape is the hull of all its mesh's vertices. A vertex within the
// triangles (a file's mesh keeps its inner vertices) stays out of the
// shape, which keeps the triangles for faces; one beyond them (a corner the
// triangles leave open) widens it to the hull of all, with that hull's faces.
TEST(HullShapes, AVertexBeyondTheTrianglesWidensTheShape) {
    std::mt19937 rng(21);
    velkor::Convex with_inner = ellipsoid_hull(rng, 60);
    with_inner.vertices.push_back({0.001, -0.002, 0.0});
    auto const inner = velkor::hull_shape(with_inner, "inner");
    EXPECT_EQ(inner.shape->getVertices().size(), 60u);
    EXPECT_EQ(inner.shape->getFaceCount(), static_cast<int>(with_inner.triangles.size()));

    // A pyramid whose triangles cover its base alone.
    velkor::Convex pyramid;
    pyramid.vertices = {{-0.2, -0.2, 0.0}, {0.2, -0.2, 0.0}, {0.2, 0.2, 0.0}, {-0.2, 0.2, 0.0}, {0.05, 0.0, 1.0}};
    pyramid.triangles = {{0, 1, 2}, {0, 2, 3}};
    auto const open = velkor::hull_shape(pyramid, "open");
    EXPECT_EQ(open.shape->getVertices().size(), 5u);
    EXPECT_EQ(open.shape->getFaceCount(), 6);  // the base's two and four sides
    EXPECT_EQ(open.shape->findExtremeVertex(Eigen::Vector3d::UnitZ()), Eigen::Vector3d(0.05, 0.0, 1.0));

    // Triangles of no area bound nothing; vertices in one plane span no
    // volume and are taken as points.
    velkor::Convex flat = pyramid;
    flat.vertices[4] = {0.05, 0.0, 0.0};
    flat.triangles = {{0, 1, 1}};
    auto const points = velkor::hull_shape(flat, "flat");
    EXPECT_EQ(points.shape->getVertices().size(), 5u);
    EXPECT_EQ(points.shape->getFaceCount(), 0);
}
