/*
 * Treats a posed depth map as a solid of triangular prisms, two per grid square, each running from
 * the measured surface down to max_depth, and finds the prisms near a world box. Storing depths
 * clips them and builds a pyramid of minimum depths over blocks of squares; a query descends that
 * pyramid, dropping whole blocks, and hands the surviving cell indices to a visitor. An index then
 * yields its prism through a per-thread cache keyed by the id of the stored depths. Geometry stays
 * in the map's own frame, so a new pose leaves pyramid and prisms valid.
 */
#include "velkor/collision/height_field_cells.hpp"

#include <algorithm>
#include <array>
#include <atomic>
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

// Prisms kept per thread.
constexpr std::size_t kept_prisms = 4096;

// Starts at 1 so that the id 0 of a fresh cache slot matches no stored map; atomic so that maps
// stored on different threads still get distinct ids.
std::atomic<std::uint64_t> next_depths_id{1};

}  // namespace

// Turns depths into heights by negating them and reversing the row order: of three rows, depth row
// 2 becomes height row 0. No rows give an empty matrix, and rows of unequal length throw.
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
    // The member initialisers run before this check, which is why the column count guards against
    // a map without rows.
    validate_depth_map(depth_map, "in the collision world");
    store(depth_map.depths);
}

// Replaces the depths but keeps the grid's shape and extent. All checks come before store, so a
// rejected map leaves the old depths, pyramid and id in place.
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
    // A fresh id on each store keeps cell_shape from returning prisms built from earlier depths.
    depths_id_ = next_depths_id++;
    depths_.clear();
    depths_.reserve(rows_ * columns_);
    for (auto const& row : depths) {
        // Clipping puts far points on the solid's flat bottom, so a cell whose three corners all
        // lie there has no volume and the walk skips it.
        for (double const d : row) depths_.push_back(std::min(d, max_depth_));
    }
    // Square (k, j) has the corners k … k + 1, j … j + 1.
    levels_.clear();
    Level squares{rows_ - 1, columns_ - 1, {}};
    squares.tops.resize(squares.rows * squares.columns);
    for (std::size_t k = 0; k < squares.rows; ++k) {
        for (std::size_t j = 0; j < squares.columns; ++j) {
            squares.tops[k * squares.columns + j] =
                std::min({depths_[k * columns_ + j], depths_[k * columns_ + j + 1], depths_[(k + 1) * columns_ + j],
                          depths_[(k + 1) * columns_ + j + 1]});
        }
    }
    levels_.push_back(std::move(squares));
    // Each level halves the one before, rounding up, until one block is left: 5 x 3 squares give 3
    // x 2, 2 x 1, then 1 x 1. A block keeps its smallest depth, the highest point of its solid.
    while (levels_.back().rows > 1 || levels_.back().columns > 1) {
        Level const& fine = levels_.back();
        Level coarse{(fine.rows + 1) / 2, (fine.columns + 1) / 2, {}};
        coarse.tops.assign(coarse.rows * coarse.columns, max_depth_);
        for (std::size_t k = 0; k < fine.rows; ++k) {
            for (std::size_t j = 0; j < fine.columns; ++j) {
                double& top = coarse.tops[(k / 2) * coarse.columns + j / 2];
                top = std::min(top, fine.tops[k * fine.columns + j]);
            }
        }
        // Pushed only after the last use of `fine`, a reference into levels_ that a reallocation
        // would leave dangling.
        levels_.push_back(std::move(coarse));
    }
}

// Row 0 lies at +y/2 and rows run towards -y, while columns run towards +x. With x_ = 2 and 5
// columns, column 3 is at x = -1 + 3 * 0.5 = 0.5. Needs at least two rows and two columns, or the
// spacing divides by zero.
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

void HeightFieldCells::cells_near(Eigen::AlignedBox3d const& world_box, std::vector<std::size_t>& out,
                                  SolidTest const& apart) const {
    out.clear();
    visit_cells_near(world_box, apart, [&](std::size_t index) {
        out.push_back(index);
        return true;
    });
}

// Returns false only if a visit stopped the walk, and true when it ran out, even if nothing was
// near. `apart` may be empty; otherwise it receives boxes in the map's frame, not the world's.
bool HeightFieldCells::visit_cells_near(Eigen::AlignedBox3d const& world_box, SolidTest const& apart,
                                        CellVisit const& visit) const {
    Frame const inverse(pose_.inverse());
    Eigen::AlignedBox3d local;
    for (int c = 0; c < 8; ++c) local.extend(inverse * world_box.corner(static_cast<Eigen::AlignedBox3d::CornerType>(c)));
    if (local.max().x() < -x_ / 2 || local.min().x() > x_ / 2 || local.max().y() < -y_ / 2 ||
        local.min().y() > y_ / 2 || local.min().z() > max_depth_) {
        return true;
    }
    double const dx = x_ / double(columns_ - 1);
    double const dy = y_ / double(rows_ - 1);
    auto const clamp_index = [](double value, std::size_t count) {
        // Written as a negation so that a NaN also gives index 0 and never reaches the cast.
        if (!(value > 0.0)) return std::size_t{0};
        return std::min(static_cast<std::size_t>(value), count - 1);
    };
    std::size_t const j0 = clamp_index((local.min().x() + x_ / 2) / dx, columns_ - 1);
    std::size_t const j1 = clamp_index((local.max().x() + x_ / 2) / dx, columns_ - 1);
    // The largest y gives the first row, since rows run towards -y. With y_ = 2, dy = 0.5 and a
    // box from y = 0.1 to 0.6, k0 = 0 (from 0.8) and k1 = 1 (from 1.8).
    std::size_t const k0 = clamp_index((y_ / 2 - local.max().y()) / dy, rows_ - 1);
    std::size_t const k1 = clamp_index((y_ / 2 - local.min().y()) / dy, rows_ - 1);
    // A solid with no volume, or wholly below the box (deeper than its reach), holds no cell near it.
    auto const below = [&](double top) { return top >= max_depth_ || top > local.max().z(); };
    // The solid of squares k … k_end − 1, j … j_end − 1 from depth `top` down.
    auto const solid_apart = [&](std::size_t k, std::size_t k_end, std::size_t j, std::size_t j_end, double top) {
        // The low y comes from the later row k_end, which is still a valid corner because there is
        // one more row of corners than of squares.
        Eigen::Vector3d const low(corner(k_end, j).x(), corner(k_end, j).y(), top);
        Eigen::Vector3d const high(corner(k, j_end).x(), corner(k, j_end).y(), max_depth_);
        return apart(Eigen::AlignedBox3d(low, high));
    };
    // The cells of a square; false once a visit stops the walk.
    auto const square = [&](std::size_t k, std::size_t j) {
        for (std::size_t t = 0; t < 2; ++t) {
            double top = max_depth_;
            // Takes the cell's own three corners, which can lie deeper than the square's minimum
            // over four.
            for (auto const& [dk, dj] : cell_corners[t]) top = std::min(top, depths_[(k + dk) * columns_ + j + dj]);
            if (!below(top) && !visit(2 * (k * (columns_ - 1) + j) + t)) return false;
        }
        return true;
    };
    // Block (bk, bj) of level l, its squares clipped to the range.
    auto const block = [&](auto const& self, std::size_t level, std::size_t bk, std::size_t bj) -> bool {
        Level const& at = levels_[level];
        double const top = at.tops[bk * at.columns + bj];
        if (below(top)) return true;
        std::size_t const size = std::size_t{1} << level;
        std::size_t const k_first = std::max(k0, bk * size);
        std::size_t const k_end = std::min(k1 + 1, (bk + 1) * size);
        std::size_t const j_first = std::max(j0, bj * size);
        std::size_t const j_end = std::min(j1 + 1, (bj + 1) * size);
        if (k_first >= k_end || j_first >= j_end) return true;
        if (apart && solid_apart(k_first, k_end, j_first, j_end, top)) return true;
        if (level == 0) return square(bk, bj);
        // The bounds matter where the finer level has an odd count: its last block then has no
        // sibling.
        for (std::size_t k = 2 * bk; k < 2 * bk + 2 && k < levels_[level - 1].rows; ++k) {
            for (std::size_t j = 2 * bj; j < 2 * bj + 2 && j < levels_[level - 1].columns; ++j) {
                if (!self(self, level - 1, k, j)) return false;
            }
        }
        return true;
    };
    // The coarsest level whose blocks are no larger than the range: a few blocks cover it.
    std::size_t level = 0;
    while (level + 1 < levels_.size() && (std::size_t{2} << level) <= std::max(k1 - k0, j1 - j0) + 1) ++level;
    std::size_t const size = std::size_t{1} << level;
    // For rows 5 to 8 and columns 2 to 4 the longer side is 4 squares, so level 2 with size 4 is
    // chosen if it exists, and the blocks are bk 1 to 2, bj 0 to 1.
    for (std::size_t bk = k0 / size; bk <= k1 / size; ++bk) {
        for (std::size_t bj = j0 / size; bj <= j1 / size; ++bj) {
            if (!block(block, level, bk, bj)) return false;
        }
    }
    return true;
}

// The returned pointer shares ownership, so a prism stays alive for its holder after another cell
// takes its slot. The cache is per thread and needs no lock.
std::shared_ptr<fcl::Convex<double>> HeightFieldCells::cell_shape(std::size_t index) const {
    // Each slot holds one prism of any map, by the map's depths and the cell.
    struct Kept {
        std::uint64_t depths_id = 0;
        std::size_t index = 0;
        std::shared_ptr<fcl::Convex<double>> prism;
    };
    thread_local std::vector<Kept> kept(kept_prisms);
    Kept& slot = kept[(index + depths_id_ * 0x9e3779b97f4a7c15ull) % kept_prisms];
    if (slot.prism == nullptr || slot.depths_id != depths_id_ || slot.index != index) {
        slot = {depths_id_, index, make_cell_shape(index)};
    }
    return slot.prism;
}

std::shared_ptr<fcl::Convex<double>> HeightFieldCells::make_cell_shape(std::size_t index) const {
    // Each prism: its top triangle, then the same three corners at max_depth.
    static auto const faces = std::make_shared<std::vector<int> const>(
        std::vector<int>{3, 0, 1, 2, 3, 3, 5, 4, 4, 0, 3, 4, 1, 4, 1, 4, 5, 2, 4, 2, 5, 3, 0});
    // Undoes the numbering of the walk: with 4 columns, index 15 is square 7, so k = 7 / 3 = 2, j
    // = 1, second triangle.
    std::size_t const square = index / 2;
    std::size_t const k = square / (columns_ - 1);
    std::size_t const j = square % (columns_ - 1);
    auto points = std::make_shared<std::vector<Eigen::Vector3d>>();
    points->reserve(6);
    // Both triangles list their corners in the same turning sense, so one shared face list suits
    // either. Point i + 3 lies below point i, as the side faces expect.
    for (auto const& [dk, dj] : cell_corners[index % 2]) points->push_back(corner(k + dk, j + dj));
    for (std::size_t i = 0; i < 3; ++i) points->push_back({(*points)[i].x(), (*points)[i].y(), max_depth_});
    return std::make_shared<fcl::Convex<double>>(points, 5, faces);
}

}  // namespace velkor
