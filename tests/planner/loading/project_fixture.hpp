#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/planner.hpp"

namespace velkor::testing {

// A small project: a catalogue arm "ur", a custom arm "rail" read from the
// URDF fixture, a box and a mesh obstacle, a camera, three joint waypoints
// and motions that share, copy or leave out their robot.
nlohmann::json sample_project();

// Writes the files the sample project refers to (URDF and meshes) into `folder`.
void write_project_files(std::filesystem::path const& folder);

// Fails the current test when the two planners' robots, obstacles, waypoints
// and motions differ.
void expect_equal_projects(Planner const& expected, Planner const& actual);

// One entry of a test archive; `link` marks it as a symbolic link whose
// target is `content`.
struct Entry {
    std::string name;
    std::string content;
    bool link = false;
};

// Writes a ZIP archive of `entries` to `file`.
void write_archive(std::filesystem::path const& file, std::vector<Entry> const& entries);

// The files in `folder` and `project` as "project.json", as archive entries.
std::vector<Entry> project_entries(std::filesystem::path const& folder, nlohmann::json const& project);

}  // namespace velkor::testing
