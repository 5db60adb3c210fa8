// The hull–box overlap test and the shared hull shapes against the general
// collision query they stand in for.

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <Eigen/Geometry>
#include <fcl/narrowphase/collision.h>
#include <gtest/gtest.h>

#include <velkor/collision/collision_object.hpp>
#include <velkor/collision/hull_box_overlap.hpp>
#include <velkor/collision/hull_shapes.hpp>
#include <velkor/convex.hpp>
#include <velkor/error.hpp>

using velkor::CollisionObject;
using velkor::Frame;
using velkor::Obstacle;

namespace {

// Four normal draws form a 4D vector with no preferred direction, so the normalized quaternion
// gives a uniformly random rotation; `at` becomes the translation unchanged.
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
        // Each point lies on the ellipsoid's surface, so it is a corner of the hull and none is
        // swallowed: 20 points give 20 vertices, which the vertex count check further down relies
        // on.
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
        // Both ends share the same 40 angles, so the mesh has 80 vertices, enough to be walked
        // rather than scanned.
        for (double const z : {-0.1, 0.1}) mesh.vertices.push_back({0.1 * std::cos(angle), 0.1 * std::sin(angle), z});
    }
    velkor::convexify(mesh);
    return mesh;
}

// Asks for at most one contact and no contact details, since the yes or no is compared alone. The
// arguments keep the caller's order.
bool general_query(CollisionObject const& a, CollisionObject const& b) {
    fcl::CollisionRequest<double> request(1, false);
    fcl::CollisionResult<double> result;
    fcl::collide(a.geometry(), a.pose(), b.geometry(), b.pose(), request, result);
    return result.isCollision();
}

}  // namespace

TEST(HullBoxOverlap, AnswersAsTheGeneralQuery) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> size(0.05f, 0.4f);
    std::uniform_real_distribution<double> offset(-0.35, 0.35);
    // Indexed by the answer: 0 counts pairs found apart, 1 pairs found overlapping.
    int answers[2] = {0, 0};
    for (int round = 0; round < 2000; ++round) {
        // A quarter of the rounds, 500 of 2000, take a scanned hull; the others take a walked one.
        int const count = round % 4 == 0 ? 20 : 150;
        Obstacle const hull(ellipsoid_hull(rng, count), turned(rng, {offset(rng), offset(rng), offset(rng)}),
                            "000000", 0);
        Obstacle const solid(velkor::Box{size(rng), size(rng), size(rng)}, turned(rng, Eigen::Vector3d::Zero()),
                             "000000", 0);
        auto const a = CollisionObject::parts_of(hull);
        auto const b = CollisionObject::parts_of(solid);
        ASSERT_NE(a[0].hull_support(), nullptr);
        // Each part keeps where its last walk ended: the next starts there.
        for (int repeat = 0; repeat < 2; ++repeat) {
            auto const hull_first = velkor::hull_box_overlap(a[0], b[0]);
            auto const box_first = velkor::hull_box_overlap(b[0], a[0]);
            // Has to stop the test on an empty optional, because both are dereferenced just below.
            ASSERT_TRUE(hull_first && box_first);
            // Each argument order is held against the general query in that same order, so a
            // mix-up of the two poses in either order would show.
            EXPECT_EQ(*hull_first, general_query(a[0], b[0])) << "round " << round;
            EXPECT_EQ(*box_first, general_query(b[0], a[0])) << "round " << round;
            ++answers[*hull_first ? 1 : 0];
        }
    }
    // The 2000 rounds count two answers each, 4000 in all, so each outcome must make up more than
    // a fifth; a test that always gave one answer could not pass.
    EXPECT_GT(answers[0], 800);
    EXPECT_GT(answers[1], 800);
    // Other pairs are left to the general query.
    Obstacle const ball(velkor::Sphere{0.1f}, Frame::Identity(), "000000", 0);
    Obstacle const solid(velkor::Box{0.1f, 0.1f, 0.1f}, Frame::Identity(), "000000", 0);
    auto const s = CollisionObject::parts_of(ball);
    auto const b = CollisionObject::parts_of(solid);
    // This checks that the optional is empty, not that the shapes are apart: ball and box are both
    // centred on the origin and do overlap. An optional holding false would fail here.
    EXPECT_FALSE(velkor::hull_box_overlap(s[0], b[0]));
    EXPECT_FALSE(velkor::hull_box_overlap(b[0], b[0]));
}

TEST(HullBoxOverlap, ExtremeVerticesAreTheHullsOwn) {
    std::mt19937 rng(8);
    std::normal_distribution<double> normal;
    std::vector<velkor::Convex> meshes{ellipsoid_hull(rng, 20), ellipsoid_hull(rng, 200), prism()};
    std::vector<Eigen::Vector3d> directions;
    for (int i = 0; i < 300; ++i) directions.emplace_back(normal(rng), normal(rng), normal(rng));
    for (int axis = 0; axis < 3; ++axis) {
        // Random directions hardly ever meet an exact tie; the two along z do, with 40 equally far
        // corners of the prism.
        directions.push_back(Eigen::Vector3d::Unit(axis));
        directions.push_back(-Eigen::Vector3d::Unit(axis));
    }
    for (auto const& mesh : meshes) {
        auto const shape = velkor::hull_shape(mesh, "test");
        int const count = static_cast<int>(shape.shape->getVertices().size());
        EXPECT_TRUE(count == 20 || count > 32) << count;
        for (auto const& d : directions) {
            // The starts cover the first, an inner and the last index, for 80 vertices 0, 26 and
            // 79. The variable is a modifiable copy, checked again after the search.
            for (int start : {0, count / 3, count - 1}) {
                Eigen::Vector3d const& found = shape.support->extreme(d, start);
                // Compares addresses, not coordinates: the search must return a reference into the
                // shape's own vertices and settle ties on the same vertex as the library does.
                // Copying `found` would break this.
                EXPECT_EQ(&found, &shape.shape->findExtremeVertex(d)) << count << " vertices, along " << d.transpose();
                EXPECT_GE(start, 0);
                EXPECT_LT(start, count);
            }
        }
    }
}

TEST(HullShapes, EqualMeshesShareOneShapeWhileItIsUsed) {
    std::mt19937 rng(13);
    velkor::Convex const mesh = ellipsoid_hull(rng, 60);
    auto const first = velkor::hull_shape(mesh, "first");
    auto const again = velkor::hull_shape(mesh, "again");
    // The names differ while the pointers must match, so a name plays no part in telling meshes
    // apart.
    EXPECT_EQ(first.shape, again.shape);
    EXPECT_EQ(first.support, again.support);

    // A single bit apart (a zero's sign) is another mesh.
    velkor::Convex other = mesh;
    other.vertices.push_back({0.0, 0.0, 0.0});
    velkor::Convex signed_zero = other;
    // The two zeros compare equal as numbers, so a lookup by numeric equality would wrongly merge
    // these meshes.
    signed_zero.vertices.back() = {-0.0, 0.0, 0.0};
    auto const plain = velkor::hull_shape(other, "plain");
    auto const negative = velkor::hull_shape(signed_zero, "negative");
    EXPECT_NE(plain.shape, first.shape);
    EXPECT_NE(plain.shape, negative.shape);

    // An unusable mesh is refused under the name it came with, every time.
    velkor::Convex broken = mesh;
    broken.vertices.front()[0] = std::nan("");
    // The second attempt shows that a refusal leaves nothing behind that a later call could be
    // handed instead of the error.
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
    // The returned temporary, the only owner here, is gone by the end of the statement above, so a
    // lasting owner elsewhere would keep this from expiring.
    EXPECT_TRUE(unused.expired());
}
