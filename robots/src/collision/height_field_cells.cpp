#include "velkor/collision/height_field_cells.hpp"

#include <algorithm>
#include <cmath>

#include <fcl/geometry/shape/convex.h>

#include "velkor/error.hpp"

namespace velkor {

namespace {

// Square (k, j) holds cells 2·(k·(C − 1) + j) and the next one; these are
// their corners as offsets (row, column) from the square's first corner.
constexpr std::array<std::array<std::array<int, 2>, 3>, 2> cell_corners{{
    {{{0, 0}, {0, 1}, {1, 1}}},
    {{{0, 0}, {1, 1}, {1, 0}}},
}};

}  // namespace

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
    validate_depth_map(depth_map, "in the collision world");
    store(depth_map.depths);
}

void HeightFieldCells::update_depths(std::vector<std::vector<double>> const& depths, std::string const& name) {
    bool same = depths.size() == rows_;
    for (auto const& row : depths) same = same && row.size() == columns_;
    if (!same) {
        throw VelkorError("environment", "The depth map '" + name + "' must keep its " + std::to_string(rows_) +
                                             " rows of " + std::to_string(columns_) + " depths.");
    }
    for (auto const& row : depths) {
        for (double const d : row) {
            if (!std::isfinite(d)) {
                throw VelkorError("environment", "The depth map '" + name + "' has a depth that is not a finite number.");
            }
            if (!valid_depth(d)) {
                throw VelkorError("environment", "The depth map '" + name + "' has a depth beyond " +
                                                     std::to_string(static_cast<long>(max_depth_map_metres)) + " m.");
            }
        }
    }
    store(depths);
}

void HeightFieldCells::store(std::vector<std::vector<double>> const& depths) {
    depths_.clear();
    depths_.reserve(rows_ * columns_);
    for (auto const& row : depths) {
        for (double const d : row) depths_.push_back(std::min(d, max_depth_));
    }
}

Eigen::Vector3d HeightFieldCells::corner(std::size_t k, std::size_t j) const {
    double const dx = x_ / double(columns_ - 1);
    double const dy = y_ / double(rows_ - 1);
    return {-x_ / 2 + double(j) * dx, y_ / 2 - double(k) * dy, depths_[k * columns_ + j]};
}

Eigen::AlignedBox3d HeightFieldCells::set_pose(Frame const& pose) {
    pose_ = pose;
    // The cells are the hull of the measured points and the four corners at max_depth.
    Eigen::AlignedBox3d box;
    for (std::size_t k = 0; k < rows_; ++k) {
        for (std::size_t j = 0; j < columns_; ++j) box.extend(pose * corner(k, j));
    }
    for (double const sx : {-1.0, 1.0}) {
        for (double const sy : {-1.0, 1.0}) box.extend(pose * Eigen::Vector3d(sx * x_ / 2, sy * y_ / 2, max_depth_));
    }
    return box;
}

void HeightFieldCells::cells_near(Eigen::AlignedBox3d const& world_box, std::vector<std::size_t>& out) const {
    out.clear();
    Frame const inverse(pose_.inverse());
    Eigen::AlignedBox3d local;
    for (int c = 0; c < 8; ++c) local.extend(inverse * world_box.corner(static_cast<Eigen::AlignedBox3d::CornerType>(c)));
    if (local.max().x() < -x_ / 2 || local.min().x() > x_ / 2 || local.max().y() < -y_ / 2 ||
        local.min().y() > y_ / 2 || local.min().z() > max_depth_) {
        return;
    }
    double const dx = x_ / double(columns_ - 1);
    double const dy = y_ / double(rows_ - 1);
    auto const clamp_index = [](double value, std::size_t count) {
        if (!(value > 0.0)) return std::size_t{0};
        return std::min(static_cast<std::size_t>(value), count - 1);
    };
    std::size_t const j0 = clamp_index((local.min().x() + x_ / 2) / dx, columns_ - 1);
    std::size_t const j1 = clamp_index((local.max().x() + x_ / 2) / dx, columns_ - 1);
    std::size_t const k0 = clamp_index((y_ / 2 - local.max().y()) / dy, rows_ - 1);
    std::size_t const k1 = clamp_index((y_ / 2 - local.min().y()) / dy, rows_ - 1);
    for (std::size_t k = k0; k <= k1; ++k) {
        for (std::size_t j = j0; j <= j1; ++j) {
            for (std::size_t t = 0; t < 2; ++t) {
                double top = max_depth_;
                for (auto const& [dk, dj] : cell_corners[t]) top = std::min(top, depths_[(k + dk) * columns_ + j + dj]);
                // A cell without volume, or wholly below the box (deeper than its reach), is skipped.
                if (top >= max_depth_ || top > local.max().z()) continue;
                out.push_back(2 * (k * (columns_ - 1) + j) + t);
            }
        }
    }
}

std::shared_ptr<fcl::Convex<double>> HeightFieldCells::cell_shape(std::size_t index) const {
    // Each prism: its top triangle, then the same three corners at max_depth.
    static auto const faces = std::make_shared<std::vector<int> const>(
        std::vector<int>{3, 0, 1, 2, 3, 3, 5, 4, 4, 0, 3, 4, 1, 4, 1, 4, 5, 2, 4, 2, 5, 3, 0});
    std::size_t const square = index / 2;
    std::size_t const k = square / (columns_ - 1);
    std::size_t const j = square % (columns_ - 1);
    auto points = std::make_shared<std::vector<Eigen::Vector3d>>();
    points->reserve(6);
    for (auto const& [dk, dj] : cell_corners[index % 2]) points->push_back(corner(k + dk, j + dj));
    for (std::size_t i = 0; i < 3; ++i) points->push_back({(*points)[i].x(), (*points)[i].y(), max_depth_});
    return std::make_shared<fcl::Convex<double>>(points, 5, faces);
}

}  // namespace velkor
