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

Mesh placed(Convex const& convex, Frame const& frame) {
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

// The pieces of a link obstacle (one mesh, or each mesh of a list) at the link's frame.
std::vector<Mesh> placed(Obstacle const& obstacle, Frame const& frame) {
    std::vector<Mesh> pieces;
    if (auto const* one = std::get_if<Convex>(&obstacle.collision)) pieces.push_back(placed(*one, frame));
    if (auto const* list = std::get_if<std::vector<Convex>>(&obstacle.collision)) {
        for (auto const& piece : *list) pieces.push_back(placed(piece, frame));
    }
    return pieces;
}

// The widest gap between two links over all their pieces' pairs (negative: some pair overlaps).
double separation(std::vector<Mesh> const& a, std::vector<Mesh> const& b);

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

double separation(std::vector<Mesh> const& a, std::vector<Mesh> const& b) {
    double least = std::numeric_limits<double>::max();
    for (auto const& pa : a) {
        for (auto const& pb : b) least = std::min(least, separation(pa, pb));
    }
    return least;
}

bool touching(ModelRow const& row, std::size_t i, std::size_t j) {
    return std::find(row.touching.begin(), row.touching.end(), std::pair{i, j}) != row.touching.end();
}

class CatalogueClearance : public testing::TestWithParam<ModelRow> {};

TEST_P(CatalogueClearance, LinksThatAreNotNeighboursStayApartAtTheDefaultPosition) {
    auto const& row = GetParam();
    auto arm = row.make();
    arm->forward_position(row.default_position);
    std::vector<std::vector<Mesh>> meshes;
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
            if (touching(row, i, j)) {
                EXPECT_EQ(j, i + 2) << "only links two apart may meet";
                continue;
            }
            EXPECT_GT(separation(meshes[i], meshes[j]), 0.0)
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
// along the link's axes (its legs in some order, as the link's body runs), lies
// inside the hulls.
TEST_P(CatalogueClearance, HullsCoverTheChainBetweenTheJoints) {
    auto const& row = GetParam();
    auto arm = row.make();
    for (unsigned seed = 0; seed < 3; ++seed) {
        arm->forward_position(random_position(row, seed));
        std::vector<Mesh> meshes;
        std::vector<std::vector<Mesh>> links;
        for (std::size_t k = 0; k <= row.dof; ++k) {
            links.push_back(placed(arm->link_obstacles[k], arm->link_frames[k]));
            meshes.insert(meshes.end(), links.back().begin(), links.back().end());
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
            Frame const& link = arm->link_frames[k];
            Eigen::Vector3d const end =
                k < row.dof ? arm->joint_frames[k].translation() : arm->flange_position().translation();
            Eigen::Vector3d const local = link.inverse(Eigen::Isometry) * end;
            // The ways along the link's axes, in every order of the three legs (a body may first
            // rise and then run, as an elbow housing does up to its forearm).
            auto along_axes_covered = [&] {
                std::array<int, 3> order{0, 1, 2};
                do {
                    std::vector<Eigen::Vector3d> legs{Eigen::Vector3d::Zero()};
                    for (int axis : order) {
                        legs.push_back(legs.back());
                        legs.back()[axis] = local[axis];
                    }
                    if (path_covered(link, legs)) return true;
                } while (std::next_permutation(order.begin(), order.end()));
                return false;
            };
            if (std::find(row.beside_axis.begin(), row.beside_axis.end(), k) != row.beside_axis.end()) {
                // A body beside its joints' axes spans the way between them, and the joints themselves lie
                // in the hulls.
                Eigen::Vector3d const way = end - link.translation();
                double lo = std::numeric_limits<double>::max(), hi = -lo;
                for (auto const& piece : links[k]) {
                    for (auto const& p : piece.points) {
                        lo = std::min(lo, way.normalized().dot(p - link.translation()));
                        hi = std::max(hi, way.normalized().dot(p - link.translation()));
                    }
                }
                EXPECT_LE(lo, 1e-3) << arm->link_obstacles[k].name;
                EXPECT_GE(hi, way.norm() - 1e-3) << arm->link_obstacles[k].name;
                EXPECT_TRUE(covered(link.translation()) && covered(end)) << arm->link_obstacles[k].name;
                continue;
            }
            EXPECT_TRUE(path_covered(link, {Eigen::Vector3d::Zero(), local}) || along_axes_covered())
                << arm->link_obstacles[k].name << " to " << local.transpose();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CatalogueClearance, testing::ValuesIn(model_rows()), row_name);

}  // namespace
}  // namespace velkor::catalogue_test
