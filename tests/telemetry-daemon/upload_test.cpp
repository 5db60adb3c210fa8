/*
 * Runs upload_log against a local TLS server that records its requests, and against addresses that
 * have to fail. The outcome is judged by the returned bool together with the recorded requests,
 * which tell a refusal before sending from a rejected reply. Trust is set through
 * trust_certificate without passing anything to upload_log, so it has to be set before the upload
 * it is meant for.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <velkor/telemetry_daemon/log_upload.hpp>

#include "support/temp_folder.hpp"
#include "support/tls_test_server.hpp"

using namespace velkor::telemetry;
using namespace velkor::testing;

namespace {

// A loopback port on which nothing listens (bound but never listening).
class ClosedPort {
public:
    ClosedPort() : fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        // The zeroed sin_port asks bind for any free port; getsockname then reports which one was
        // chosen, in network byte order.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    // The socket stays open for the object's lifetime so that the port remains occupied while a
    // test connects to it.
    ~ClosedPort() { ::close(fd); }
    int fd;
    int port = 0;
};

}  // namespace

TEST(Upload, PutsTheBodyAsJsonToTheLogPath) {
    TempFolder folder;
    TlsTestServer server(folder.path());
    trust_certificate(server.certificate_path());

    std::string const body = R"([{"a":1},{"b":2}])";
    EXPECT_TRUE(upload_log(server.address(), body));
    // A single trailing slash on the address is accepted as well.
    EXPECT_TRUE(upload_log(server.address() + "/", "[]"));
    auto const requests = server.requests();
    // An assertion that ends the test here, because the lines below index both requests.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].path, "/v1/log/plan");
    EXPECT_EQ(requests[0].content_type, "application/json");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[1].body, "[]");
}

TEST(Upload, OnlyStatus200CountsAsAccepted) {
    TempFolder folder;
    TlsTestServer server(folder.path());
    trust_certificate(server.certificate_path());
    // Other success codes such as 201 and 204 count as failures too, and so does the redirect 301.
    for (int status : {201, 204, 301, 400, 401, 500, 503}) {
        server.status = status;
        EXPECT_FALSE(upload_log(server.address(), "[]")) << status;
    }
    // The same server and address succeed once the status is 200, so the refusals above were due
    // to the status alone.
    server.status = 200;
    EXPECT_TRUE(upload_log(server.address(), "[]"));
}

TEST(Upload, UntrustedOrMismatchedCertificatesAreRefused) {
    TempFolder folder;
    TlsTestServer server(folder.path());
    // Trusting some other certificate: the server's own is unknown.
    trust_certificate(make_certificate(folder.path(), "stranger"));
    EXPECT_FALSE(upload_log(server.address(), "[]"));

    // Trusted, but issued for another host name.
    TlsTestServer misnamed(folder.path(), "misnamed", "DNS:telemetry.invalid");
    trust_certificate(misnamed.certificate_path());
    EXPECT_FALSE(upload_log(misnamed.address(), "[]"));

    // Neither server recorded a request, so the connection was given up before the body was handed
    // over.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(misnamed.requests().empty());
}

TEST(Upload, UnreachableOrInvalidServiceFails) {
    ClosedPort closed;
    EXPECT_FALSE(upload_log("https://127.0.0.1:" + std::to_string(closed.port), "[]"));

    TempFolder folder;
    TlsTestServer server(folder.path());
    trust_certificate(server.certificate_path());
    // Never sent in the clear or to a malformed address.
    std::string const port = std::to_string(server.port());
    // The server is running and its certificate is trusted, so the "/v1" and "?x=1" addresses are
    // refused for their suffix, not for a failed connection.
    for (std::string const& address : {"http://127.0.0.1:" + port, "127.0.0.1:" + port, std::string(""),
                                       server.address() + "/v1", "https://127.0.0.1:" + port + "?x=1"}) {
        EXPECT_FALSE(upload_log(address, "[]")) << address;
    }
    EXPECT_TRUE(server.requests().empty());
}
