/*
 * Fetches a project archive over HTTPS and puts it in place only when the whole reply has arrived.
 * The constructor checks its arguments, sets up one TLS client and, when a key is set, attaches
 * headers that later requests carry. A download streams through callbacks that share the reply's
 * status, the write outcome and one deadline, feeding a DownloadFile and a ProgressBar. Once the
 * transfer has ended, the outcome is sorted into an exception, false or a commit.
 */
#include "velkor/cloud/client.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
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

constexpr double max_connection_time = 30.0;  // s
// 1e9 s is 1e18 ns, which fits a signed 64-bit count of nanoseconds (about 9.2e18) with room for
// the clock's present value.
constexpr double max_time_limit = 1e9;        // s

std::optional<std::string> api_key() {
    char const* value = std::getenv("VELKOR_API_KEY");
    // An empty variable counts as unset, so no blank key is sent.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::string project_name(nlohmann::json const& query) {
    auto const found = query.find("name");
    return found != query.end() && found->is_string() ? found->get<std::string>() : "...";
}

}  // namespace

Client::Client(std::string const& base_address, double time_limit) : time_limit(time_limit) {
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(time_limit > 0.0)) {
        throw VelkorError("cloud", "The time limit of a download must be a positive number of seconds.");
    }
    auto const address = parse_https_address(base_address);
    if (!address) {
        throw VelkorError("cloud", "The cloud service address '" + base_address +
                                       "' is not an HTTPS base address such as https://host or https://host:port.");
    }
    client = std::make_unique<httplib::SSLClient>(address->host, address->port);
    if (!client->is_valid()) throw VelkorError("cloud", "Could not set up a TLS connection to the cloud service.");
    client->enable_server_certificate_verification(true);
    // Connecting (TCP and TLS) has its own, shorter limit; the whole
    // download is held to `time_limit` while the body arrives (below).
    double const connecting = std::min(time_limit, max_connection_time);
    // The limit is passed as whole seconds plus microseconds: 2.5 s becomes 2 and 500000. Rounding
    // the fraction up keeps a tiny positive limit from becoming zero.
    auto const seconds = std::floor(connecting);
    client->set_connection_timeout(static_cast<time_t>(seconds),
                                   static_cast<time_t>(std::ceil((connecting - seconds) * 1e6)));
    // The version headers go out only together with the key; without one, requests carry neither.
    if (auto const key = api_key()) {
        client->set_default_headers({
            {"x-velkor-auth", *key},
            {"x-velkor-version-major", std::to_string(version_number[0])},
            {"x-velkor-version-minor", std::to_string(version_number[1])},
            {"x-velkor-version-patch", std::to_string(version_number[2])},
        });
    }
}

Client::Client(char const* base_address, double time_limit) : Client(std::string(base_address), time_limit) {}

// Defaulted here, where httplib.h makes the type behind the `client` pointer complete, as deleting
// it requires.
Client::~Client() = default;

bool Client::download_project_file(std::string const& path, nlohmann::json const& query,
                                   std::filesystem::path const& target) {
    httplib::Params params;
    // Each query value must be a JSON string: `get` throws on any other type, before a file is
    // made or a request sent.
    for (auto const& [key, value] : query.items()) params.emplace(key, value.get<std::string>());
    std::string const name = project_name(query);

    // Only the body of a 200 reply is the archive: the body of an error reply
    // never reaches the file, and the file reaches `target` only complete.
    DownloadFile file(target);
    ProgressBar bar(name);
    // Set by the response callback before the body arrives; the body and progress callbacks rely
    // on it to tell an archive from an error page.
    int status = 0;
    bool unwritable = false;
    // A limit of years (or infinity) is as good as none; the clock's
    // duration holds some centuries.
    auto const deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(std::min(time_limit, max_time_limit)));
    // Returning false ends the transfer as a failed one.
    auto const in_time = [&] { return std::chrono::steady_clock::now() < deadline; };
    auto const result = client->Get(
        path, params, httplib::Headers{},
        [&](httplib::Response const& response) {
            status = response.status;
            return in_time();
        },
        [&](char const* data, std::size_t count) {
            if (!in_time()) return false;
            // The body of an error reply is dropped but the transfer goes on, so that a 404 ends
            // as a 404 below and not as a broken connection.
            if (status != 200 || count == 0) return true;
            // Remembered outside the callback, since returning false leaves only a general failure
            // in `result`.
            unwritable = !file.write(data, count);
            return !unwritable;
        },
        [&](std::uint64_t received, std::uint64_t total) {
            if (status == 200) bar.show(received, total);
            return in_time();
        });
    // Ends the bar's line before anything below can throw.
    bar.finish();

    // Must come before the check of `result`: a failed write also cancels the transfer and would
    // otherwise be reported as a connection error. A passed deadline does end up there.
    if (unwritable) throw VelkorError("cloud", "Could not open file to save download at '" + target.string() + "'.");
    if (!result) {
        log::debug("cloud", "The download of '" + name + "' failed: " + httplib::to_string(result.error()) + ".");
        throw VelkorError("cloud", "Unknown connection error");
    }
    status = result->status;
    if (status == 401) throw VelkorError("cloud", "Unauthorized. Did you set the VELKOR_API_KEY env variable?");
    if (status == 404) throw VelkorError("cloud", "Could not find project with name '" + name + "'.");
    // Redirects land here too, as the client is not told to follow them: a 302 is an error.
    if (status >= 300) {
        throw VelkorError("cloud", "Connection error with HTTP status code: '" + std::to_string(status) + "'.");
    }
    // What remains is a status below 300 other than 200, such as 204: there is no archive, so
    // `target` stays untouched and the caller gets false.
    if (status != 200) return false;
    // With no bytes written no partial file exists, so a commit would have nothing to move.
    if (file.size() == 0) throw VelkorError("cloud", "The cloud service sent an empty project file for '" + name + "'.");
    file.commit();
    return true;
}

}  // namespace velkor::cloud
