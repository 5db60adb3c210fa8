#pragma once

#include <memory>
#include <vector>

#include <Eigen/Geometry>

#include "velkor/frame.hpp"
#include "velkor/obstacle.hpp"

namespace fcl {
template <typename S>
class Convex;
}

namespace velkor {

// A depth map as convex cells: every grid square splits into two triangular
// prisms that reach from the measured depth (clamped to max_depth) down to
// max_depth along the map's +z axis. Row k lies at y = y/2 − k·y/(R − 1),
// column j at x = −x/2 + j·x/(C − 1), both in the obstacle's frame.
class HeightFieldCells {
public:
    struct Cell {
        std::shared_ptr<fcl::Convex<double>> shape;  // null when the cell has no volume
        Eigen::AlignedBox3d local_box;               // in the map's frame
        Eigen::AlignedBox3d world_box;
    };

    explicit HeightFieldCells(DepthMap const& depth_map);

    // Replaces the depths; the grid size must stay. Raises a VelkorError otherwise.
    void update_depths(std::vector<std::vector<double>> const& depths, std::string const& name);
    // Poses all cells and returns the union of their world boxes.
    Eigen::AlignedBox3d set_pose(Frame const& pose);

    std::size_t rows() const { return rows_; }
    std::size_t columns() const { return columns_; }
    std::vector<Cell> const& cells() const { return cells_; }
    // Indices of the cells whose squares a world box may reach.
    void cells_near(Eigen::AlignedBox3d const& world_box, std::vector<std::size_t>& out) const;

private:
    void build(std::vector<std::vector<double>> const& depths);

    std::size_t rows_ = 0;
    std::size_t columns_ = 0;
    double x_ = 0.0;
    double y_ = 0.0;
    double max_depth_ = 0.0;
    Frame pose_;
    std::vector<Cell> cells_;  // two per square, square (k, j) at 2·(k·(C − 1) + j)
};

// The height matrix of a depth map: H(i, j) = −depths[R − 1 − i][j].
Eigen::MatrixXd transform_depths(std::vector<std::vector<double>> const& depths);

}  // namespace velkor
