#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
struct Response;
}

namespace velkor::testing {

// Writes a self-signed certificate for 127.0.0.1 and its key into `folder`
// (with the openssl command) and returns the certificate's path.
std::filesystem::path make_certificate(std::filesystem::path const& folder, std::string const& name,
                                       std::string const& subject_alt_name = "IP:127.0.0.1");

// Points the TLS clients of this process at `certificate` as their only
// extra trusted authority (SSL_CERT_FILE).
void trust_certificate(std::filesystem::path const& certificate);

// An HTTPS server on 127.0.0.1 (a free port) that records every request and
// answers each with a chosen status and body.
class TlsTestServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string body;
        std::string content_type;
        std::multimap<std::string, std::string> query;
        std::multimap<std::string, std::string> headers;  // names as sent
    };

    // `name` picks the certificate's files in `folder`.
    TlsTestServer(std::filesystem::path const& folder, std::string const& name = "server",
                  std::string const& subject_alt_name = "IP:127.0.0.1");
    TlsTestServer(TlsTestServer const&) = delete;
    TlsTestServer& operator=(TlsTestServer const&) = delete;
    ~TlsTestServer();

    std::string address() const;
    int port() const { return bound_port; }
    std::filesystem::path const& certificate_path() const { return certificate; }
    std::vector<Request> requests() const;

    int status = 200;
    std::string body;
    // Announces the whole body but sends only this many bytes of it, then
    // drops the connection.
    std::optional<std::size_t> cut_after;
    // Sends the body in chunks without announcing its size.
    bool chunked = false;
    // Announces the whole body and sends it one byte at a time, each after
    // this pause: a server that keeps a download going without end.
    std::chrono::milliseconds byte_pause{0};
    // Runs while a request is being handled, before the answer goes out.
    std::function<void()> during_request;

private:
    void answer(httplib::Response& response) const;

    std::filesystem::path certificate;
    std::unique_ptr<httplib::SSLServer> server;
    int bound_port = 0;
    std::thread thread;
    mutable std::mutex mutex;
    std::vector<Request> received;
};

}  // namespace velkor::testing
