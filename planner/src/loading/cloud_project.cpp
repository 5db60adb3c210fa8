#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "../cloud/project_cache.hpp"
#include "velkor/cloud/client.hpp"
#include "velkor/error.hpp"
#include "velkor/planner.hpp"

namespace velkor {

namespace {

// A fresh owner-only folder beside the cached archives that holds a download
// until it has loaded, removed with whatever it still holds.
class StagingFolder {
public:
    explicit StagingFolder(std::filesystem::path const& archive) {
        std::string const pattern = archive.string() + ".XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr) {
            throw VelkorError("cloud", "Could not open file to save download at '" + archive.string() + "'.");
        }
        folder = buffer.data();
    }
    StagingFolder(StagingFolder const&) = delete;
    StagingFolder& operator=(StagingFolder const&) = delete;
    ~StagingFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path const& path() const { return folder; }

private:
    std::filesystem::path folder;
};

}  // namespace

std::shared_ptr<Planner> Planner::load_from_orlith(std::string const& name, cloud::Service const& service) {
    // A name that would leave the cache folder is refused before anything is sent.
    std::string const file_name = cloud::cache_file_name(name);
    auto const client = std::make_shared<cloud::Client>(service.base_address, service.time_limit);
    auto const archive = cloud::cache_folder() / file_name;

    // The cache is the archive alone: the project loader unpacks it afresh
    // for every load, so there is no unpacked copy to go stale or be planted.
    nlohmann::json query{{"name", name}};
    if (auto const updated = cloud::cached_update(archive)) query["updated"] = *updated;

    // A download replaces the cached archive only once it has loaded: a body
    // that is no archive, or no project, leaves the cached copy as it was.
    // It keeps the archive's file name, which names the unpacked folder.
    StagingFolder const staging(archive);
    auto const downloaded = staging.path() / file_name;
    // A reply that the cached copy is current leaves the archive as it is.
    if (!client->download_project_file("/api/v1/projects/download/zip", query, downloaded)) {
        return load_from_project_file(archive);
    }
    auto planner = load_from_project_file(downloaded);
    if (std::rename(downloaded.c_str(), archive.c_str()) != 0) {
        throw VelkorError("cloud", "Could not save the download at '" + archive.string() + "'.");
    }
    return planner;
}

}  // namespace velkor
