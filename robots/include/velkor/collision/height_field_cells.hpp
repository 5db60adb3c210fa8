#pragma once

#include <cstdint>
#include <functional>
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
// column j at x = −x/2 + j·x/(C − 1), both in the obstacle's frame. Only the
// depths are stored; a cell's shape is made when a query reaches it, so large
// maps cost memory for their depths only.
class HeightFieldCells {
public:
    explicit HeightFieldCells(DepthMap const& depth_map);

    // Replaces the depths; the grid size must stay. Raises a VelkorError otherwise.
    void update_depths(std::vector<std::vector<double>> const& depths, std::string const& name);
    // Poses the map and returns the tight world box of all its cells.
    Eigen::AlignedBox3d set_pose(Frame const& pose);

    std::size_t rows() const { return rows_; }
    std::size_t columns() const { return columns_; }
    // A box in the map's frame that holds cells: the squares it spans, from
    // their shallowest depth down to max_depth.
    using SolidTest = std::function<bool(Eigen::AlignedBox3d const&)>;

    // Indices of the cells with volume whose local boxes meet a world box.
    // Where `apart` is given, it is asked of the solid boxes of blocks of
    // squares, coarse to fine down to single squares: the cells of a box it
    // calls apart are left out. The order of the cells is no part of the
    // answer.
    void cells_near(Eigen::AlignedBox3d const& world_box, std::vector<std::size_t>& out,
                    SolidTest const& apart = {}) const;
    // The same cells, each handed to `visit` as it is found; a visit that
    // returns false ends the walk, and then so does this (false).
    using CellVisit = std::function<bool(std::size_t)>;
    bool visit_cells_near(Eigen::AlignedBox3d const& world_box, SolidTest const& apart, CellVisit const& visit) const;
    // The prism of a cell, in the map's frame. The prisms made last are kept
    // (per thread) until the depths change: queries in a row mostly reach
    // the same cells, and making a prism costs more than testing it.
    std::shared_ptr<fcl::Convex<double>> cell_shape(std::size_t index) const;

private:
    void store(std::vector<std::vector<double>> const& depths);
    std::shared_ptr<fcl::Convex<double>> make_cell_shape(std::size_t index) const;
    Eigen::Vector3d corner(std::size_t k, std::size_t j) const;

    std::size_t rows_ = 0;
    std::size_t columns_ = 0;
    double x_ = 0.0;
    double y_ = 0.0;
    double max_depth_ = 0.0;
    Frame pose_;
    std::vector<double> depths_;  // row by row, clamped to max_depth
    std::uint64_t depths_id_ = 0;  // new with every change of the depths, unique among all maps
    // The shallowest depth of every block of 2^l × 2^l squares (corners
    // included) whose first square is a multiple of 2^l, level l = 0, 1, …
    // up to a single block; each level row by row.
    struct Level {
        std::size_t rows, columns;
        std::vector<double> tops;
    };
    std::vector<Level> levels_;
};

// The height matrix of a depth map: H(i, j) = −depths[R − 1 − i][j].
Eigen::MatrixXd transform_depths(std::vector<std::vector<double>> const& depths);

}  // namespace velkor
