// At its default position no link hull of a model reaches into a link hull
// that is not its neighbour in the chain: a home pose that collides with
// itself could never be planned from.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <Eigen/Geometry>

#include "model_rows.hpp"
#include "velkor/convex.hpp"

namespace velkor::catalogue_test {
namespace {

struct Mesh {
    std::vector<Eigen::Vector3d> points;
    std::vector<Eigen::Vector3d> normals;  // one per triangle
    std::vector<std::size_t> corners;      // a corner of each triangle
    std::vector<Eigen::Vector3d> edges;
};

std::size_t mesh_corner(Mesh const& mesh, std::size_t face) { return mesh.corners[face]; }

Mesh placed(Obstacle const& obstacle, Frame const& frame) {
    auto const& convex = std::get<Convex>(obstacle.collision);
    Mesh mesh;
    for (auto const& v : convex.vertices) mesh.points.push_back(frame * Eigen::Vector3d(v[0], v[1], v[2]));
    for (auto const& t : convex.triangles) {
        Eigen::Vector3d const a = mesh.points[t[0]], b = mesh.points[t[1]], c = mesh.points[t[2]];
        mesh.normals.push_back((b - a).cross(c - a).normalized());
        mesh.corners.push_back(t[0]);
        mesh.edges.push_back((b - a).normalized());
        mesh.edges.push_back((c - b).normalized());
        mesh.edges.push_back((a - c).normalized());
    }
    return mesh;
}

// The separating-axis test of two convex polytopes: face normals of both and
// cross products of their edges. Returns the widest gap found (negative: overlap).
double separation(Mesh const& a, Mesh const& b) {
    auto gap_along = [&](Eigen::Vector3d const& axis) {
        double amin = std::numeric_limits<double>::max(), amax = -amin, bmin = amin, bmax = -amin;
        for (auto const& p : a.points) {
            amin = std::min(amin, axis.dot(p));
            amax = std::max(amax, axis.dot(p));
        }
        for (auto const& p : b.points) {
            bmin = std::min(bmin, axis.dot(p));
            bmax = std::max(bmax, axis.dot(p));
        }
        return std::max(bmin - amax, amin - bmax);
    };
    double best = -std::numeric_limits<double>::max();
    for (auto const& n : a.normals) best = std::max(best, gap_along(n));
    for (auto const& n : b.normals) best = std::max(best, gap_along(n));
    if (best > 0.0) return best;
    for (auto const& ea : a.edges) {
        for (auto const& eb : b.edges) {
            Eigen::Vector3d const axis = ea.cross(eb);
            if (axis.norm() < 1e-6) continue;
            best = std::max(best, gap_along(axis.normalized()));
            if (best > 0.0) return best;
        }
    }
    return best;
}

class CatalogueClearance : public testing::TestWithParam<ModelRow> {};

TEST_P(CatalogueClearance, LinksThatAreNotNeighboursStayApartAtTheDefaultPosition) {
    auto const& row = GetParam();
    auto arm = row.make();
    arm->forward_position(row.default_position);
    std::vector<Mesh> meshes;
    for (std::size_t k = 0; k <= row.dof; ++k) meshes.push_back(placed(arm->link_obstacles[k], arm->link_frames[k]));
    // Neighbours share their joint, so the test sees at least one pair of them
    // overlap (some models' hulls meet their neighbour's in a plane only).
    double closest_neighbours = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < row.dof; ++i) {
        closest_neighbours = std::min(closest_neighbours, separation(meshes[i], meshes[i + 1]));
    }
    EXPECT_LT(closest_neighbours, 0.0);
    for (std::size_t i = 0; i <= row.dof; ++i) {
        for (std::size_t j = i + 2; j <= row.dof; ++j) {
            bool const known = std::ranges::count(row.contacts_at_default, std::pair{i, j}) > 0;
            EXPECT_EQ(separation(meshes[i], meshes[j]) > 0.0, !known)
                << arm->link_obstacles[i].name << " and " << arm->link_obstacles[j].name;
        }
    }
}

bool inside(Mesh const& mesh, Eigen::Vector3d const& p, double tolerance) {
    for (std::size_t f = 0; f < mesh.normals.size(); ++f) {
        if (mesh.normals[f].dot(p - mesh.points[mesh_corner(mesh, f)]) > tolerance) return false;
    }
    return true;
}

// The chain's skeleton lies inside the hulls: from each link's origin to the
// next joint (to the flange for the last link), the straight way or the way
// along the link's axes, longest leg first (as the link's body runs), lies
// inside the hulls.
TEST_P(CatalogueClearance, HullsCoverTheChainBetweenTheJoints) {
    auto const& row = GetParam();
    auto arm = row.make();
    for (unsigned seed = 0; seed < 3; ++seed) {
        arm->forward_position(random_position(row, seed));
        std::vector<Mesh> meshes;
        for (std::size_t k = 0; k <= row.dof; ++k) {
            meshes.push_back(placed(arm->link_obstacles[k], arm->link_frames[k]));
        }
        auto covered = [&](Eigen::Vector3d const& p) {
            return std::any_of(meshes.begin(), meshes.end(), [&](Mesh const& m) { return inside(m, p, 1e-3); });
        };
        auto path_covered = [&](Frame const& link, std::vector<Eigen::Vector3d> const& corners) {
            for (std::size_t c = 1; c < corners.size(); ++c) {
                for (int s = 0; s <= 10; ++s) {
                    if (!covered(link * (corners[c - 1] + (corners[c] - corners[c - 1]) * (s / 10.0)))) return false;
                }
            }
            return true;
        };
        for (std::size_t k = 0; k <= row.dof; ++k) {
            if (std::ranges::count(row.links_beside_their_joints, k) > 0) continue;
            Frame const& link = arm->link_frames[k];
            Eigen::Vector3d const end =
                k < row.dof ? arm->joint_frames[k].translation() : arm->flange_position().translation();
            Eigen::Vector3d const local = link.inverse(Eigen::Isometry) * end;
            std::array<int, 3> order{0, 1, 2};
            std::sort(order.begin(), order.end(),
                      [&](int a, int b) { return std::abs(local[a]) > std::abs(local[b]); });
            std::vector<Eigen::Vector3d> legs{Eigen::Vector3d::Zero()};
            for (int axis : order) {
                legs.push_back(legs.back());
                legs.back()[axis] = local[axis];
            }
            EXPECT_TRUE(path_covered(link, {Eigen::Vector3d::Zero(), local}) || path_covered(link, legs))
                << arm->link_obstacles[k].name << " to " << local.transpose();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CatalogueClearance, testing::ValuesIn(model_rows()), row_name);

}  // namespace
}  // namespace velkor::catalogue_test
