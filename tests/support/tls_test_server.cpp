#include "support/tls_test_server.hpp"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include <httplib.h>

namespace velkor::testing {

std::filesystem::path make_certificate(std::filesystem::path const& folder, std::string const& name,
                                       std::string const& subject_alt_name) {
    auto const certificate = folder / (name + "-cert.pem");
    auto const key = folder / (name + "-key.pem");
    std::string const command = std::string(VELKOR_OPENSSL_PROGRAM) +
                                " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                                " -subj /CN=velkor-telemetry-test -addext subjectAltName=" +
                                subject_alt_name + " -keyout '" + key.string() + "' -out '" + certificate.string() +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a test certificate");
    return certificate;
}

void trust_certificate(std::filesystem::path const& certificate) {
    ::setenv("SSL_CERT_FILE", certificate.c_str(), 1);
}

TlsTestServer::TlsTestServer(std::filesystem::path const& folder, std::string const& name,
                             std::string const& subject_alt_name)
    : certificate(make_certificate(folder, name, subject_alt_name)) {
    auto const key = folder / (name + "-key.pem");
    server = std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str());
    if (!server->is_valid()) throw std::runtime_error("test server rejected its certificate");
    auto record = [this](httplib::Request const& request, httplib::Response& response) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back({request.method, request.path, request.body, request.get_header_value("Content-Type"),
                                {request.params.begin(), request.params.end()},
                                {request.headers.begin(), request.headers.end()}});
        }
        if (during_request) during_request();
        response.status = status;
        answer(response);
    };
    server->Put(".*", record);
    server->Post(".*", record);
    server->Get(".*", record);
    bound_port = server->bind_to_any_port("127.0.0.1");
    if (bound_port <= 0) throw std::runtime_error("test server could not bind to 127.0.0.1");
    thread = std::thread([this] { server->listen_after_bind(); });
}

TlsTestServer::~TlsTestServer() {
    // stop() only takes effect once the accept loop runs.
    for (int i = 0; i < 5000 && !server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server->stop();
    thread.join();
}

void TlsTestServer::answer(httplib::Response& response) const {
    if (byte_pause.count() > 0) {
        response.set_content_provider(
            body.size(), "application/octet-stream",
            [content = body, pause = byte_pause](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(pause);
                return sink.write(content.data() + offset, 1);
            });
    } else if (cut_after) {
        response.set_content_provider(
            body.size(), "application/octet-stream",
            [content = body, cut = *cut_after](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // Refusing to go on makes the server drop the connection.
                if (offset >= cut) return false;
                sink.write(content.data() + offset, std::min(length, cut - offset));
                return true;
            });
    } else if (chunked) {
        response.set_chunked_content_provider(
            "application/octet-stream", [content = body](std::size_t offset, httplib::DataSink& sink) {
                if (offset < content.size()) {
                    sink.write(content.data() + offset, std::min<std::size_t>(1000, content.size() - offset));
                } else {
                    sink.done();
                }
                return true;
            });
    } else if (!body.empty()) {
        response.set_content(body, "application/octet-stream");
    }
}

std::string TlsTestServer::address() const { return "https://127.0.0.1:" + std::to_string(bound_port); }

std::vector<TlsTestServer::Request> TlsTestServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex);
    return received;
}

}  // namespace velkor::testing
