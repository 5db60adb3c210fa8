#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "../cloud/project_cache.hpp"
#include "velkor/cloud/client.hpp"
#include "velkor/planner.hpp"

namespace velkor {

std::shared_ptr<Planner> Planner::load_from_orlith(std::string const& name, cloud::Service const& service) {
    // A name that would leave the cache folder is refused before anything is sent.
    std::string const file_name = cloud::cache_file_name(name);
    auto const client = std::make_shared<cloud::Client>(service.base_address);
    auto const archive = cloud::cache_folder() / file_name;

    // The cache is the archive alone: the project loader unpacks it afresh
    // for every load, so there is no unpacked copy to go stale or be planted.
    nlohmann::json query{{"name", name}};
    if (auto const updated = cloud::cached_update(archive)) query["updated"] = *updated;
    // A reply that the cached copy is current leaves the archive as it is.
    client->download_project_file("/api/v1/projects/download/zip", query, archive);
    return load_from_project_file(archive);
}

}  // namespace velkor
