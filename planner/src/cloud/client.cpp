#include "velkor/cloud/client.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <httplib.h>

#include "download_file.hpp"
#include "velkor/cloud/progress_bar.hpp"
#include "velkor/error.hpp"
#include "velkor/https_address.hpp"
#include "velkor/log.hpp"
#include "velkor/version.hpp"

namespace velkor::cloud {

namespace {

std::optional<std::string> api_key() {
    char const* value = std::getenv("VELKOR_API_KEY");
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::string project_name(nlohmann::json const& query) {
    auto const found = query.find("name");
    return found != query.end() && found->is_string() ? found->get<std::string>() : "...";
}

}  // namespace

Client::Client(std::string const& base_address) {
    auto const address = parse_https_address(base_address);
    if (!address) {
        throw VelkorError("cloud", "The cloud service address '" + base_address +
                                       "' is not an HTTPS base address such as https://host or https://host:port.");
    }
    client = std::make_unique<httplib::SSLClient>(address->host, address->port);
    if (!client->is_valid()) throw VelkorError("cloud", "Could not set up a TLS connection to the cloud service.");
    client->enable_server_certificate_verification(true);
    if (auto const key = api_key()) {
        client->set_default_headers({
            {"x-velkor-auth", *key},
            {"x-velkor-version-major", std::to_string(version_number[0])},
            {"x-velkor-version-minor", std::to_string(version_number[1])},
            {"x-velkor-version-patch", std::to_string(version_number[2])},
        });
    }
}

Client::Client(char const* base_address) : Client(std::string(base_address)) {}

Client::~Client() = default;

bool Client::download_project_file(std::string const& path, nlohmann::json const& query,
                                   std::filesystem::path const& target) {
    httplib::Params params;
    for (auto const& [key, value] : query.items()) params.emplace(key, value.get<std::string>());
    std::string const name = project_name(query);

    // Only the body of a 200 reply is the archive: the body of an error reply
    // never reaches the file, and the file reaches `target` only complete.
    DownloadFile file(target);
    ProgressBar bar(name);
    int status = 0;
    bool unwritable = false;
    auto const result = client->Get(
        path, params, httplib::Headers{},
        [&](httplib::Response const& response) {
            status = response.status;
            return true;
        },
        [&](char const* data, std::size_t count) {
            if (status != 200 || count == 0) return true;
            unwritable = !file.write(data, count);
            return !unwritable;
        },
        [&](std::uint64_t received, std::uint64_t total) {
            if (status == 200) bar.show(received, total);
            return true;
        });
    bar.finish();

    if (unwritable) throw VelkorError("cloud", "Could not open file to save download at '" + target.string() + "'.");
    if (!result) {
        log::debug("cloud", "The download of '" + name + "' failed: " + httplib::to_string(result.error()) + ".");
        throw VelkorError("cloud", "Unknown connection error");
    }
    status = result->status;
    if (status == 401) throw VelkorError("cloud", "Unauthorized. Did you set the VELKOR_API_KEY env variable?");
    if (status == 404) throw VelkorError("cloud", "Could not find project with name '" + name + "'.");
    if (status >= 300) {
        throw VelkorError("cloud", "Connection error with HTTP status code: '" + std::to_string(status) + "'.");
    }
    if (status != 200) return false;
    if (file.size() == 0) throw VelkorError("cloud", "The cloud service sent an empty project file for '" + name + "'.");
    file.commit();
    return true;
}

}  // namespace velkor::cloud
