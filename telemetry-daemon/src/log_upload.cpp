/*
 * Sends the body in one HTTPS PUT and folds every failure, thrown exceptions included, into false.
 */
#include "velkor/telemetry_daemon/log_upload.hpp"

#include <httplib.h>

#include "velkor/https_address.hpp"

namespace velkor::telemetry {

bool upload_log(std::string const& service_address, std::string const& body) {
    auto const address = parse_https_address(service_address);
    if (!address) return false;
    try {
        httplib::SSLClient client(address->host, address->port);
        if (!client.is_valid()) return false;
        client.enable_server_certificate_verification(true);
        auto const response = client.Put(upload_path, body, upload_content_type);
        // The result is empty when no response arrived, so it is tested before the status is read;
        // even 201 counts as failure.
        return response && response->status == 200;
    } catch (...) {
        return false;
    }
}

}  // namespace velkor::telemetry
