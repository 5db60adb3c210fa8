// Downloading projects from the account service, against a loopback HTTPS
// server whose self-signed certificate the test trusts: what is sent, what is
// cached, and that no failure touches the cache or shows the API key.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "project_fixture.hpp"
#include "support/env_guard.hpp"
#include "support/error_of.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"
#include "support/tls_test_server.hpp"
#include "velkor/cloud/progress_bar.hpp"
#include "velkor/cloud/service.hpp"
#include "velkor/error.hpp"
#include "velkor/planner.hpp"
#include "velkor/version.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using velkor::Planner;
using velkor::VelkorError;
using velkor::testing::TempFolder;
using velkor::testing::TlsTestServer;
using velkor::testing::EnvGuard;
using velkor::testing::error_of;

namespace {

// The fixture puts this text in VELKOR_API_KEY. It must stay distinctive, because
// TheKeyAppearsOnlyInItsHeader searches all collected output for it and a chance match would fail
// the test.
std::string const secret = "k3y-5ecret-0451";
std::string const download_path = "/api/v1/projects/download/zip";

// The "updated" stamp is what a later load sends back in its query once the project is cached, so
// tests choose it by hand and compare it literally.
json stamped_project(std::string const& updated) {
    json project = velkor::testing::sample_project();
    project["updated"] = updated;
    return project;
}

// A file's content as failure messages show it: its size and a digest.
std::string digest(std::string const& content) {
    // std::hash need only give equal results within one run of the program. That is enough here,
    // since both sides of each comparison are computed in the same test.
    return std::to_string(content.size()) + " bytes #" + std::to_string(std::hash<std::string>{}(content));
}

// Every file and folder below `folder` with the digest of its content ("" for
// folders), but for the folders that loaded archives were unpacked into: they
// stay beside the cache (the loaded project names its files there) and are
// no part of it.
std::map<fs::path, std::string> listing(fs::path const& folder) {
    // Keyed by path, so two listings compare equal whatever order the directory iterator visits
    // the entries in.
    std::map<fs::path, std::string> files;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && it->path().parent_path().filename() == "velkor") {
            // Must come before the iterator advances, or it would descend into the unpacked
            // folder. The `continue` then keeps the folder itself out of the map too, so both the
            // folder and its content are ignored.
            it.disable_recursion_pending();
            continue;
        }
        files[it->path()] = it->is_regular_file() ? digest(velkor::testing::read_file(it->path())) : "";
    }
    return files;
}

// Keeps an absent key (nullopt) apart from one that is present with an empty value;
// AnEmptyKeyIsNoKey depends on that difference. With duplicate keys one match is returned, so
// tests that need the exact set of parameters compare the whole multimap instead.
std::optional<std::string> value_of(std::multimap<std::string, std::string> const& values, std::string const& key) {
    auto const found = values.find(key);
    return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// Each test gets its own server, folders and environment. The order of the fields matters: the
// server needs the certificate folder, the service needs the server's address, and the guards need
// the sandbox and the certificate path. Destruction runs the other way, so the guards go before
// the folders their values point at.
class CloudDownload : public ::testing::Test {
protected:
    void SetUp() override { velkor::testing::write_project_files(files.path()); }

    // The archive of `project` as the service sends it.
    std::string archive_of(json const& project) {
        // Every call uses the same path, so callers get the bytes and not the path. The file lies
        // outside the sandbox and therefore never appears in a listing of it.
        fs::path const file = archives / "made.velkor-project";
        velkor::testing::write_archive(file, velkor::testing::project_entries(files.path(), project));
        return velkor::testing::read_file(file);
    }

    // Reads the fixture's `service` at the time of the call, so a test changes `time_limit` or
    // `base_address` first and then loads.
    std::shared_ptr<Planner> load(std::string const& name) { return Planner::load_from_orlith(name, service); }

    // For loads that are expected to throw; a planner that is returned after all is dropped.
    VelkorError load_error(std::string const& name) {
        return error_of([&] { load(name); });
    }

    // Serves `project` with 200 and loads it, so that the cache holds it.
    void download(json const& project, std::string const& name = "cell") {
        // Status and body stay set afterwards, so a test that wants another reply must set it
        // after this call. The other server settings, such as `cut_after`, are not reset here and
        // would affect this download as well.
        server.status = 200;
        server.body = archive_of(project);
        load(name);
    }

    fs::path cache() const { return sandbox / "velkor"; }

    // What the sandbox holds besides the cache folder itself, which a
    // download creates when it is missing.
    std::map<fs::path, std::string> sandbox_files() const {
        auto files = listing(sandbox.path());
        // Only the entry of the folder itself goes; the files in it stay in the map. Without this,
        // a failed first download that merely created the folder would look like a change.
        files.erase(cache());
        return files;
    }

    // Outside the sandbox: the files that make up the archives and the certificates.
    TempFolder files;
    TempFolder archives;
    TempFolder certificates;
    TlsTestServer server{certificates.path()};
    velkor::cloud::Service service{server.address()};

    // The temporary directory (where the cache lives) and the home folder are
    // the test's own.
    TempFolder sandbox;
    // TMPDIR decides where cache() is expected, so this guard and cache() have to name the same
    // sandbox.
    EnvGuard temporary{"TMPDIR", sandbox.path().string()};
    EnvGuard home{"HOME", sandbox.path().string()};
    // OpenSSL reads its trusted certificates from the file named here. The server's certificate is
    // self-signed, so without this entry no connection would be accepted.
    EnvGuard trusted{"SSL_CERT_FILE", server.certificate_path().string()};
    EnvGuard key{"VELKOR_API_KEY", secret};
};

}  // namespace

TEST_F(CloudDownload, LoadsTheDownloadedProjectAndCachesItsArchive) {
    json const project = stamped_project("2026-12-01T10:00:00Z");
    // Loaded straight from the JSON, without the service, as the reference for what the download
    // must produce.
    auto const expected = Planner::load_from_json(project, files.path());
    // Announced size, and chunks of unannounced size.
    for (bool const chunked : {false, true}) {
        // Makes the second round a first download again. With the archive of the first round still
        // cached, the query would also carry "updated" and the comparison below would fail.
        fs::remove_all(cache());
        server.chunked = chunked;
        server.body = archive_of(project);
        auto const planner = load("cell");
        velkor::testing::expect_equal_projects(*expected, *planner);

        auto const request = server.requests().back();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, download_path);
        EXPECT_EQ(request.query, (std::multimap<std::string, std::string>{{"name", "cell"}}))
            << "a first download asks for the project alone";
        EXPECT_EQ(value_of(request.headers, "x-velkor-auth"), secret);
        EXPECT_EQ(value_of(request.headers, "x-velkor-version-major"), std::to_string(velkor::version_number[0]));
        EXPECT_EQ(value_of(request.headers, "x-velkor-version-minor"), std::to_string(velkor::version_number[1]));
        EXPECT_EQ(value_of(request.headers, "x-velkor-version-patch"), std::to_string(velkor::version_number[2]));

        // The archive is cached; nothing else is left behind (no partial
        // download, no unpacked copy), only the planner's telemetry log.
        std::map<fs::path, std::string> const cached{{cache() / "cell.velkor-project", digest(server.body)},
                                                     {cache() / "telemetry.log", digest("")}};
        // Comparing whole maps catches additional files as well as absent ones, and the digest
        // shows that the archive was stored byte for byte as sent.
        EXPECT_EQ(listing(cache()), cached) << (chunked ? "chunked" : "announced size");
    }
}

TEST_F(CloudDownload, ReusesTheCachedProjectWhileTheServiceSaysItIsCurrent) {
    json const first = stamped_project("2026-12-01T10:00:00Z");
    download(first);
    auto const cached = listing(cache());

    server.status = 204;
    // With no body in the reply, the project that the next load returns can only come from the
    // cached archive.
    server.body.clear();
    auto const planner = load("cell");
    velkor::testing::expect_equal_projects(*Planner::load_from_json(first, files.path()), *planner);
    EXPECT_EQ(server.requests().back().query, (std::multimap<std::string, std::string>{
                                                  {"name", "cell"}, {"updated", "2026-12-01T10:00:00Z"}}));
    EXPECT_EQ(listing(cache()), cached);

    // A newer version replaces the cached one.
    json second = stamped_project("2026-12-02T08:30:00Z");
    // The new name makes the two versions distinguishable in the load that follows.
    second["name"] = "cell, second version";
    download(second);
    // Back to 204, so the next load reads the cache: the second name and stamp prove that the
    // archive was replaced and not just used once.
    server.status = 204;
    EXPECT_EQ(load("cell")->name, "cell, second version");
    EXPECT_EQ(server.requests().back().query.find("updated")->second, "2026-12-02T08:30:00Z");
}

TEST_F(CloudDownload, FailedDownloadsLeaveTheCacheAsItWas) {
    std::string const archive = archive_of(stamped_project("2026-12-01T10:00:00Z"));
    struct Case {
        std::string what;
        int status;
        std::string body;
        // Nullopt sends the whole body, whereas 0 breaks off before its first byte; the two must
        // not be confused.
        std::optional<std::size_t> cut_after;
        std::string message;
    };
    // 304 is an error like other unexpected codes, since the reply for a current copy is 204. A
    // 200 with an empty body is refused with a message of its own.
    std::vector<Case> const cases{
        {"unauthorized", 401, "", {}, "Unauthorized. Did you set the VELKOR_API_KEY env variable?"},
        {"unknown project", 404, "no such project", {}, "Could not find project with name 'cell'."},
        {"server failure with a body", 500, "<html>internal failure</html>", {},
         "Connection error with HTTP status code: '500'."},
        {"unavailable", 503, "try later", {}, "Connection error with HTTP status code: '503'."},
        {"not modified", 304, "", {}, "Connection error with HTTP status code: '304'."},
        {"empty archive", 200, "", {}, "The cloud service sent an empty project file for 'cell'."},
        {"interrupted transfer", 200, archive, archive.size() / 2, "Unknown connection error"},
        {"interrupted before the body", 200, archive, 0, "Unknown connection error"},
    };
    for (bool const cached : {false, true}) {
        fs::remove_all(cache());
        if (cached) download(stamped_project("2026-11-30T00:00:00Z"));
        for (auto const& c : cases) {
            SCOPED_TRACE(c.what + (cached ? ", with a cached copy" : ", without a cached copy"));
            // Taken after the optional download, so it includes the cached archive, which then has
            // to survive each failure unchanged.
            auto const before = sandbox_files();
            server.status = c.status;
            server.body = c.body;
            server.cut_after = c.cut_after;
            auto const error = load_error("cell");
            EXPECT_EQ(error.category, "cloud");
            EXPECT_EQ(error.message, c.message);
            EXPECT_EQ(sandbox_files(), before) << "nothing written, replaced or left behind";
        }
        // The last case leaves `cut_after` at 0 and download() does not reset it, so the download
        // that fills the cache in the second round would be cut off too.
        server.cut_after.reset();
    }
}

// A server that sends a byte now and then keeps its reply going for ever;
// the download gives up at the service's time limit.
TEST_F(CloudDownload, ADownloadBeyondTheTimeLimitFailsAndLeavesTheCacheAsItWas) {
    download(stamped_project("2026-11-30T00:00:00Z"));
    auto const before = sandbox_files();
    server.body = archive_of(stamped_project("2026-12-01T10:00:00Z"));
    // One byte every 100 ms lets only about five bytes through in the 0.5 s allowed below. The
    // reply never falls silent for long, so it takes a limit on the whole transfer to end it.
    server.byte_pause = std::chrono::milliseconds(100);
    service.time_limit = 0.5;
    auto const error = load_error("cell");
    EXPECT_EQ(error.category, "cloud");
    EXPECT_EQ(error.message, "Unknown connection error");
    EXPECT_EQ(sandbox_files(), before);
    // NaN compares false with everything, so a plain `limit <= 0` test would let it pass; it is
    // listed to make sure the check covers it.
    for (double const limit : {0.0, -1.0, std::nan("")}) {
        service.time_limit = limit;
        auto const refused = load_error("cell");
        EXPECT_EQ(refused.message, "The time limit of a download must be a positive number of seconds.") << limit;
    }
    // No limit at all: the download as before.
    service.time_limit = std::numeric_limits<double>::infinity();
    // Without the pause the archive arrives at full speed; with it, an unlimited download would
    // take 100 ms for every byte.
    server.byte_pause = std::chrono::milliseconds(0);
    EXPECT_NE(load("cell"), nullptr);
}

TEST_F(CloudDownload, ADownloadThatDoesNotLoadLeavesTheCacheAsItWas) {
    json const cached_project = stamped_project("2026-11-30T00:00:00Z");
    std::string const archive = archive_of(stamped_project("2026-12-01T10:00:00Z"));
    json no_robots = stamped_project("2026-12-01T10:00:00Z");
    // This archive unpacks and parses, and is refused only when the environment is built. It
    // covers a failure later than those of the other cases.
    no_robots["environment"]["robots"] = json::array();
    fs::path const other = archives / "other.velkor-project";
    velkor::testing::write_archive(other, {{"readme.txt", "no project here"}});
    struct Case {
        std::string what;
        std::string body;
        std::string message;  // its start: the path that follows is the download's
    };
    std::vector<Case> const cases{
        {"no archive", "<html>service maintenance</html>", "Could not find a project file at '"},
        {"half an archive", archive.substr(0, archive.size() / 2), "Could not find a project file at '"},
        {"an archive without a project", velkor::testing::read_file(other),
         "Could not open the uncompressed project file at '"},
        {"a project without robots", archive_of(no_robots), "There is no robot inside the environment."},
    };
    for (bool const cached : {false, true}) {
        fs::remove_all(cache());
        if (cached) download(cached_project);
        for (auto const& c : cases) {
            SCOPED_TRACE(c.what + (cached ? ", with a cached copy" : ", without a cached copy"));
            auto const before = sandbox_files();
            server.status = 200;
            server.body = c.body;
            auto const error = load_error("cell");
            // The category is "project" and not "cloud": the transfer itself succeeded and the
            // content was refused.
            EXPECT_EQ(error.category, "project");
            // rfind with position 0 can match only at the start, so this is a prefix test.
            EXPECT_EQ(error.message.rfind(c.message, 0), 0u) << error.message;
            EXPECT_EQ(sandbox_files(), before) << "nothing written, replaced or left behind";
            // listing() skips folders directly below the cache, so an unpacked download left there
            // would go unnoticed above; this loop looks at the names themselves. The iterator
            // throws if the cache folder does not exist, so the folder must be there even after a
            // failed first download.
            for (auto const& item : fs::directory_iterator(cache())) {
                // The trailing dot matters: "cell.velkor-project" itself is the legitimate cached
                // archive and must not match, while any name that extends it with a further dot
                // does.
                EXPECT_NE(item.path().filename().string().rfind("cell.velkor-project.", 0), 0u)
                    << item.path() << ": the download is left behind";
            }
            if (cached) {
                // The service now says the cached copy is current: it still loads.
                server.status = 204;
                server.body.clear();
                velkor::testing::expect_equal_projects(*Planner::load_from_json(cached_project, files.path()),
                                                       *load("cell"));
            }
        }
    }
}

TEST_F(CloudDownload, NeverTrustsAnUnknownCertificate) {
    // Hides the fixture's guard for this test: the server still presents its own certificate, but
    // the client now trusts only a different one.
    EnvGuard stranger{"SSL_CERT_FILE",
                      velkor::testing::make_certificate(certificates.path(), "stranger").string()};
    server.body = archive_of(velkor::testing::sample_project());
    auto const before = sandbox_files();
    EXPECT_EQ(load_error("cell").message, "Unknown connection error");
    // The TLS handshake comes before any HTTP data, so a refused certificate means the server sees
    // no request and hence no API key.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(sandbox_files(), before);
}

TEST_F(CloudDownload, GoesOnlyToAnHttpsAddress) {
    // Uses the port the server really listens on, so the refusal cannot be mistaken for a failure
    // to connect. The other two addresses have a path after the host and no scheme at all.
    std::string const plain = "http://127.0.0.1:" + std::to_string(server.port());
    for (std::string const address : {plain, server.address() + "/api", std::string("127.0.0.1")}) {
        service.base_address = address;
        auto const error = load_error("cell");
        EXPECT_EQ(error.category, "cloud");
        EXPECT_EQ(error.message, "The cloud service address '" + address +
                                     "' is not an HTTPS base address such as https://host or https://host:port.");
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CloudDownload, ACorruptCachedProjectIsDownloadedAfresh) {
    json const project = stamped_project("2026-12-01T10:00:00Z");
    fs::path const archive = cache() / "cell.velkor-project";
    // All three are readable archives whose project gives no usable stamp: JSON cut off inside a
    // string, a number where a text is expected, and no project.json. A file that is no archive at
    // all follows after the loop.
    std::vector<std::pair<std::string, std::vector<velkor::testing::Entry>>> const broken{
        {"unparsable project", {{"project.json", "{\"updated\": \"2026"}}},
         {"stamp not a text", {{"project.json", R"({"updated": 20261201})"}}},
         {"no project", {{"readme.txt", "x"}}},
    };
    for (auto const& [what, entries] : broken) {
        SCOPED_TRACE(what);
        // Puts a good copy in the cache first, so that the next line damages an existing entry.
        download(stamped_project("2026-11-01T00:00:00Z"));
        velkor::testing::write_archive(archive, entries);
        download(project);
        // No "updated" is sent: without a readable stamp the request must look like a first
        // download, or the service could answer that the broken copy is current.
        EXPECT_EQ(server.requests().back().query, (std::multimap<std::string, std::string>{{"name", "cell"}}));
        EXPECT_EQ(velkor::testing::read_file(archive), server.body);
    }
    velkor::testing::write_file(archive, "not an archive");
    download(project);
    EXPECT_EQ(server.requests().back().query.count("updated"), 0u);
    EXPECT_EQ(velkor::testing::read_file(archive), server.body);
}

TEST_F(CloudDownload, CacheNamesStayInsideTheCacheFolder) {
    server.body = archive_of(velkor::testing::sample_project());
    struct Case {
        std::string name;
        std::string cached;  // "" when refused
    };
    // Slashes and colons become underscores and everything else is kept, so "../../escape" turns
    // into the single file name ".._.._escape". The names "", "." and ".." contain nothing to
    // replace and still name no file, so they are refused. The names with '&', '#', '%' or a line
    // break check that such characters reach the service as part of the name and do not split the
    // query or start a header.
    std::vector<Case> const cases{
        {"plant/cell:2", "plant_cell_2.velkor-project"},
        {"../../escape", ".._.._escape.velkor-project"},
        {"/etc/passwd", "_etc_passwd.velkor-project"},
        {"..:", ".._.velkor-project"},
        {"a&name=b+c %2F#d?e", "a&name=b+c %2F#d?e.velkor-project"},
        {"Zelle \u00dc/1\r\nx-velkor-auth: other", "Zelle \u00dc_1\r\nx-velkor-auth_ other.velkor-project"},
        {"", ""},
        {".", ""},
        {"..", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE("'" + c.name + "'");
        fs::remove_all(cache());
        auto const requests = server.requests().size();
        if (c.cached.empty()) {
            auto const error = load_error(c.name);
            EXPECT_EQ(error.category, "cloud");
            EXPECT_EQ(error.message, "The project name '" + c.name + "' cannot name a file of the download cache.");
            EXPECT_EQ(server.requests().size(), requests) << "refused before anything is sent";
            // Stricter than sandbox_files(): even the cache folder must not have been created.
            EXPECT_TRUE(fs::is_empty(sandbox.path()));
            continue;
        }
        load(c.name);
        EXPECT_EQ(value_of(server.requests().back().query, "name"), c.name) << "the service gets the name as given";
        std::map<fs::path, std::string> const cached{{cache() / c.cached, digest(server.body)},
                                                     {cache() / "telemetry.log", digest("")}};
        // Covers the whole sandbox, so an archive written to another place shows up either as an
        // additional path or as an absent one.
        EXPECT_EQ(sandbox_files(), cached);
    }
}

TEST_F(CloudDownload, AnEmptyKeyIsNoKey) {
    server.status = 401;
    // The first value sets the variable to an empty text, the second stands for no value at all;
    // both must act alike.
    for (std::optional<std::string> const value : {std::optional<std::string>(""), std::optional<std::string>()}) {
        EnvGuard missing{"VELKOR_API_KEY", value};
        EXPECT_EQ(load_error("cell").message, "Unauthorized. Did you set the VELKOR_API_KEY env variable?");
        auto const headers = server.requests().back().headers;
        for (char const* header :
             {"x-velkor-auth", "x-velkor-version-major", "x-velkor-version-minor", "x-velkor-version-patch"}) {
            // Tests presence and not content, so a header sent with an empty value fails too. The
            // version headers are held back together with the key.
            EXPECT_FALSE(value_of(headers, header)) << header << (value ? " with an empty key" : " without a key");
        }
    }
}

TEST_F(CloudDownload, TheKeyAppearsOnlyInItsHeader) {
    std::string const archive = archive_of(velkor::testing::sample_project());
    std::string texts;
    {
        velkor::testing::LogCapture capture(0);
        // The order matters: the 200 fills the cache, so the 204 after it has a copy to load. The
        // other three throw, and their messages are collected.
        for (int const status : {200, 204, 401, 404, 500}) {
            server.status = status;
            server.body = archive;
            try {
                load("cell");
            } catch (VelkorError const& error) {
                texts += error.what();
            }
        }
        server.status = 200;
        server.cut_after = archive.size() / 3;
        texts += load_error("cell").what();
        // Has to happen while `capture` is alive. The log lines join the same text as the error
        // messages, so one search at the end covers both.
        for (auto const& line : capture.lines()) texts += line + "\n";
        // Standard output is no terminal here: no progress bar either.
        EXPECT_EQ(capture.output().find("Download '"), std::string::npos);
    }
    // Path, body and query are collected but the headers are not, because the key belongs in one
    // of them; that header is checked directly.
    for (auto const& request : server.requests()) {
        texts += request.path + request.body;
        for (auto const& [name, value] : request.query) texts += name + "=" + value + "\n";
        EXPECT_EQ(value_of(request.headers, "x-velkor-auth"), secret);
    }
    // Walks the sandbox itself and not through listing(), so the content of unpacked archives is
    // searched as well.
    for (auto const& item : fs::recursive_directory_iterator(sandbox.path())) {
        texts += item.path().string() + "\n";
        if (item.is_regular_file()) texts += velkor::testing::read_file(item.path());
    }
    // Guards against an empty pass: if nothing had been collected, the search for the key below
    // would succeed without proving anything.
    EXPECT_NE(texts.find("Unauthorized"), std::string::npos) << "the texts were collected";
    EXPECT_EQ(texts.find(secret), std::string::npos) << texts;
}

TEST(CloudProgressBar, ShowsTheReceivedShare) {
    std::uint64_t const gib = std::uint64_t{1} << 30;
    struct Case {
        std::uint64_t received;
        std::uint64_t total;
        std::string line;
    };
    std::string const name = "Download 'cell' ";
    // The bar is 32 cells wide and rounds down: 250 of 1000 gives 8 '=', then '>' and 23 blanks,
    // while 999 gives 31 and 99%, so a full bar appears only when all is received. More than the
    // total counts as 100%. With 2^62 + 1 of 2^63, multiplying by 32 or 100 first would overflow
    // 64 bits. A total of 0 means an unknown size, so the amount is shown in KiB: 3 << 20 bytes
    // are 3072.
    std::vector<Case> const cases{
        {0, 1000, name + "[>" + std::string(31, ' ') + "] 0%"},
        {250, 1000, name + "[" + std::string(8, '=') + ">" + std::string(23, ' ') + "] 25%"},
        {500, 1000, name + "[" + std::string(16, '=') + ">" + std::string(15, ' ') + "] 50%"},
        {999, 1000, name + "[" + std::string(31, '=') + ">] 99%"},
        {1000, 1000, name + "[" + std::string(32, '=') + "] 100%"},
        {1500, 1000, name + "[" + std::string(32, '=') + "] 100%"},
        {3 * gib, 4 * gib, name + "[" + std::string(24, '=') + ">" + std::string(7, ' ') + "] 75%"},
        {(std::uint64_t{1} << 62) + 1, std::uint64_t{1} << 63, name + "[" + std::string(16, '=') + ">" +
                                                                 std::string(15, ' ') + "] 50%"},
        {3 << 20, 0, name + "3072 KiB"},
        {0, 0, name + "0 KiB"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(velkor::cloud::progress_line("cell", c.received, c.total), c.line)
            << c.received << " of " << c.total;
    }
}

TEST(CloudProgressBar, DrawsInPlaceOnATerminal) {
    // A pseudo-terminal makes standard output a real terminal for the bar, while the test reads
    // what was drawn from the controller's end.
    int terminal = -1;
    int controller = -1;
    ASSERT_EQ(::openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
    // Raw mode switches off output processing. Otherwise the terminal would turn each "\n" into
    // "\r\n", and the bytes read back would differ from those the bar wrote.
    termios mode{};
    ::tcgetattr(terminal, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(terminal, TCSANOW, &mode);
    // Text still buffered from earlier output must go to the original standard output before the
    // descriptor is redirected.
    std::fflush(stdout);
    int const saved = ::dup(STDOUT_FILENO);
    ::dup2(terminal, STDOUT_FILENO);
    {
        velkor::cloud::ProgressBar bar("cell");
        bar.show(500, 1000);
        // 501 of 1000 still gives 16 cells and 50%, so the text equals the one already drawn.
        bar.show(501, 1000);  // the same line: not drawn again
        bar.show(1000, 1000);
        bar.finish();
    }
    // Pushes buffered output of the bar into the terminal before the descriptor is switched back;
    // later it would land on the real standard output.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);

    // The terminal hands the output over to its controller in the background.
    std::string const expected = velkor::cloud::progress_line("cell", 500, 1000) + "\r" +
                                 velkor::cloud::progress_line("cell", 1000, 1000) + "\r\n";
    std::string drawn;
    pollfd waiting{controller, POLLIN, 0};
    char buffer[512];
    // One read may return only part of the output, so reading goes on until the expected length is
    // reached. If nothing arrives for five seconds the loop ends, and the comparison below fails
    // instead of the test hanging.
    while (drawn.size() < expected.size() && ::poll(&waiting, 1, 5000) == 1) {
        ssize_t const n = ::read(controller, buffer, sizeof buffer);
        if (n <= 0) break;
        drawn.append(buffer, std::size_t(n));
    }
    ::close(terminal);
    ::close(controller);
    EXPECT_EQ(drawn, expected);
}
