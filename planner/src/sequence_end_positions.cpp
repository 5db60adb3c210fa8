/*
 * Keeps the last position set for each robot name in one process-wide map, with a mutex held
 * around every access so that threads may read and set it concurrently.
 */
#include "velkor/sequence_end_positions.hpp"

#include <map>
#include <mutex>

namespace velkor {

namespace {

std::mutex end_positions_mutex;
std::map<std::string, std::vector<double>> end_positions;

}  // namespace

std::optional<std::vector<double>> sequence_end_position(std::string const& robot_name) {
    std::lock_guard const lock(end_positions_mutex);
    auto const found = end_positions.find(robot_name);
    if (found == end_positions.end()) return std::nullopt;
    // Copied while the lock is still held.
    return found->second;
}

void set_sequence_end_position(std::string const& robot_name, std::vector<double> const& position) {
    std::lock_guard const lock(end_positions_mutex);
    end_positions.insert_or_assign(robot_name, position);
}

}  // namespace velkor
