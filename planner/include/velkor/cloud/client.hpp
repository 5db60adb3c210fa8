#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "velkor/cloud/service.hpp"

namespace httplib {
class SSLClient;
}

namespace velkor::cloud {

// The HTTPS client of the account service. The server's certificate chain
// and host name are always verified. When VELKOR_API_KEY holds a key (read
// once, here), every request carries it in the header "x-velkor-auth" with
// the library's version in "x-velkor-version-major", "-minor" and "-patch";
// an empty key counts as none. The key is never written anywhere else.
class Client {
public:
    // `base_address` is "https://host" or "https://host:port"; anything else
    // is a VelkorError of category "cloud". A download lasts at most
    // `time_limit` seconds (connecting at most 30 of them).
    explicit Client(std::string const& base_address, double time_limit = default_time_limit);
    explicit Client(char const* base_address, double time_limit = default_time_limit);
    Client(Client const&) = delete;
    Client& operator=(Client const&) = delete;
    ~Client();

    // GETs `path` with the members of `query` (strings) as URL parameters.
    // A complete reply of 200 with a non-empty body replaces `target` (it is
    // written beside it and moved over it at the end) and gives true; any
    // other status below 300 leaves `target` alone and gives false. Any other
    // outcome is a VelkorError of category "cloud" and leaves `target` as it
    // was: no connection or an interrupted transfer, 401, 404, other
    // statuses, an empty body, a file that cannot be written, a download
    // beyond the time limit.
    bool download_project_file(std::string const& path, nlohmann::json const& query,
                               std::filesystem::path const& target);

private:
    std::unique_ptr<httplib::SSLClient> client;
    double time_limit;
};

}  // namespace velkor::cloud
