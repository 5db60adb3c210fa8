/*
 * Turns a depth map into convex collision prisms, two per grid square, each reaching from the
 * depth surface to the maximum depth. Building fills the cells in the map's own frame, and setting
 * the pose then gives the solid ones their world boxes, so a pose must be set before those boxes
 * are read. New depths rebuild every cell and reapply the stored pose. The lookup works the other
 * way: it brings a world box into the map's frame and computes the grid range from it, without
 * scanning the cells.
 */
#include "velkor/height_field_cells.hpp"

#include <algorithm>
#include <cmath>

#include <fcl/geometry/shape/convex.h>

#include "velkor/error.hpp"

namespace velkor {

namespace {

Eigen::AlignedBox3d box_of(std::vector<Eigen::Vector3d> const& points, Frame const& pose) {
    Eigen::AlignedBox3d box;
    for (auto const& p : points) box.extend(pose * p);
    return box;
}

}  // namespace

// Reverses the row order and negates each depth: {{1, 2}, {3, 4}} becomes the rows (-3, -4) and
// (-1, -2). The first row sets the column count, and an empty map gives an empty matrix.
Eigen::MatrixXd transform_depths(std::vector<std::vector<double>> const& depths) {
    if (depths.empty()) return Eigen::MatrixXd();
    auto const rows = static_cast<Eigen::Index>(depths.size());
    auto const columns = static_cast<Eigen::Index>(depths.front().size());
    Eigen::MatrixXd heights(rows, columns);
    for (Eigen::Index i = 0; i < rows; ++i) {
        auto const& row = depths[static_cast<std::size_t>(rows - 1 - i)];
        if (static_cast<Eigen::Index>(row.size()) != columns) {
            throw VelkorError("obstacle", "The rows of a depth map must have equal lengths.");
        }
        for (Eigen::Index j = 0; j < columns; ++j) heights(i, j) = -row[static_cast<std::size_t>(j)];
    }
    return heights;
}

HeightFieldCells::HeightFieldCells(DepthMap const& depth_map)
    : rows_(depth_map.depths.size()),
      columns_(depth_map.depths.empty() ? 0 : depth_map.depths.front().size()),
      x_(depth_map.x),
      y_(depth_map.y),
      max_depth_(depth_map.max_depth) {
    // Must precede `build`, which divides by `rows_ - 1` and `columns_ - 1` and reads `columns_`
    // entries from each row.
    validate_depth_map(depth_map, "in the collision world");
    build(depth_map.depths);
}

// Both checks come before `build`, so a refused map leaves the present cells untouched.
void HeightFieldCells::update_depths(std::vector<std::vector<double>> const& depths, std::string const& name) {
    bool same = depths.size() == rows_;
    for (auto const& row : depths) same = same && row.size() == columns_;
    if (!same) {
        throw VelkorError("environment", "The depth map '" + name + "' must keep its " + std::to_string(rows_) +
                                             " rows of " + std::to_string(columns_) + " depths.");
    }
    for (auto const& row : depths) {
        for (double const d : row) {
            // The clamp in `build` would not stop a NaN: `std::min` returns its first argument
            // when the comparison fails.
            if (!std::isfinite(d)) {
                throw VelkorError("environment", "The depth map '" + name + "' has a depth that is not a finite number.");
            }
        }
    }
    build(depths);
    // `build` replaced every cell, so the world boxes must be computed again.
    set_pose(pose_);
}

void HeightFieldCells::build(std::vector<std::vector<double>> const& depths) {
    double const dx = x_ / double(columns_ - 1);
    double const dy = y_ / double(rows_ - 1);
    // Row 0 lies at +y/2 and column 0 at -x/2; with x_ = 2 and three columns, the corners fall at
    // x = -1, 0 and 1.
    auto const corner = [&](std::size_t k, std::size_t j) {
        return Eigen::Vector3d(-x_ / 2 + double(j) * dx, y_ / 2 - double(k) * dy, std::min(depths[k][j], max_depth_));
    };
    // Each prism: its top triangle, then the same three corners at max_depth.
    static auto const faces = std::make_shared<std::vector<int> const>(
        std::vector<int>{3, 0, 1, 2, 3, 3, 5, 4, 4, 0, 3, 4, 1, 4, 1, 4, 5, 2, 4, 2, 5, 3, 0});
    cells_.assign((rows_ - 1) * (columns_ - 1) * 2, Cell{});
    for (std::size_t k = 0; k + 1 < rows_; ++k) {
        for (std::size_t j = 0; j + 1 < columns_; ++j) {
            std::array<Eigen::Vector3d, 4> const c{corner(k, j), corner(k, j + 1), corner(k + 1, j + 1),
                                                   corner(k + 1, j)};
            std::array<std::array<int, 3>, 2> const triangles{{{0, 1, 2}, {0, 2, 3}}};
            for (std::size_t t = 0; t < 2; ++t) {
                auto points = std::make_shared<std::vector<Eigen::Vector3d>>();
                bool has_volume = false;
                for (int index : triangles[t]) {
                    points->push_back(c[index]);
                    // One corner short of `max_depth_` is enough; with all three there the prism
                    // is flat and the cell gets no shape.
                    has_volume = has_volume || c[index].z() < max_depth_;
                }
                for (int index : triangles[t]) points->push_back({c[index].x(), c[index].y(), max_depth_});
                // `cells_near` repeats this index formula, so change both together. With 4
                // columns, k = 1, j = 2, t = 1 gives 2 * (1 * 3 + 2) + 1 = 11.
                Cell& cell = cells_[2 * (k * (columns_ - 1) + j) + t];
                cell.local_box = box_of(*points, Frame::Identity());
                if (has_volume) cell.shape = std::make_shared<fcl::Convex<double>>(points, 5, faces);
            }
        }
    }
}

Eigen::AlignedBox3d HeightFieldCells::set_pose(Frame const& pose) {
    pose_ = pose;
    Eigen::AlignedBox3d all;
    for (auto& cell : cells_) {
        if (!cell.shape) continue;
        cell.world_box = box_of(cell.shape->getVertices(), pose);
        all.extend(cell.world_box);
    }
    // Without a solid cell the result shrinks to the pose's origin rather than an empty box.
    if (all.isEmpty()) all.extend(pose.translation());
    return all;
}

// Depth along the local z axis is not compared, so an index means only that the footprints may
// overlap.
void HeightFieldCells::cells_near(Eigen::AlignedBox3d const& world_box, std::vector<std::size_t>& out) const {
    out.clear();
    Frame const inverse(pose_.inverse());
    Eigen::AlignedBox3d local;
    for (int corner = 0; corner < 8; ++corner) {
        local.extend(inverse * world_box.corner(static_cast<Eigen::AlignedBox3d::CornerType>(corner)));
    }
    double const dx = x_ / double(columns_ - 1);
    double const dy = y_ / double(rows_ - 1);
    auto const clamp_index = [](double value, std::size_t count) {
        // Catches negative values and NaN before the cast to an unsigned type.
        if (!(value > 0.0)) return std::size_t{0};
        return std::min(static_cast<std::size_t>(value), count - 1);
    };
    if (local.max().x() < -x_ / 2 || local.min().x() > x_ / 2 || local.max().y() < -y_ / 2 ||
        local.min().y() > y_ / 2) {
        return;
    }
    std::size_t const j0 = clamp_index((local.min().x() + x_ / 2) / dx, columns_ - 1);
    std::size_t const j1 = clamp_index((local.max().x() + x_ / 2) / dx, columns_ - 1);
    // Rows run against y, so the largest y gives the first row: with y_ = 2 and three rows, local
    // y from -0.5 to 0.5 gives rows 0 to 1.
    std::size_t const k0 = clamp_index((y_ / 2 - local.max().y()) / dy, rows_ - 1);
    std::size_t const k1 = clamp_index((y_ / 2 - local.min().y()) / dy, rows_ - 1);
    for (std::size_t k = k0; k <= k1; ++k) {
        for (std::size_t j = j0; j <= j1; ++j) {
            for (std::size_t t = 0; t < 2; ++t) {
                std::size_t const index = 2 * (k * (columns_ - 1) + j) + t;
                if (cells_[index].shape) out.push_back(index);
            }
        }
    }
}

}  // namespace velkor
