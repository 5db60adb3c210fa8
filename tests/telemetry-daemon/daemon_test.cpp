/*
 * Runs the telemetry daemon inside the test process, from the wait for an idle log to the upload
 * and the clean-up of the log. The fixture prepares a private folder, a TLS server and a fake
 * clock; a test then arranges the log and pid files, calls run(), and compares the returned status
 * with what the server received and what is left on disk. The clock's sleep count shows whether
 * the daemon waited or stopped before the wait.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <velkor/telemetry_daemon/daemon.hpp>

#include "fake_clock.hpp"
#include "processes.hpp"
#include "support/temp_folder.hpp"
#include "support/tls_test_server.hpp"

using namespace std::chrono_literals;
using namespace velkor::telemetry;
using namespace velkor::telemetry::testing;
using namespace velkor::testing;
namespace fs = std::filesystem;

namespace {

// Compact and free of line feeds, so that each is one log line and the expected request body can
// be spelled by joining them with commas.
std::string const record_a = R"({"duration":1.5,"robot":"r1"})";
std::string const record_b = R"({"duration":2.5,"robot":"r2"})";

// A telemetry folder, a loopback service trusted by this process, and a
// clock that makes the waits instant.
class DaemonRun : public ::testing::Test {
protected:
    DaemonRun() : server(scratch.path()) {
        trust_certificate(server.certificate_path());
        fs::create_directory(folder);
        // Set explicitly because the process's umask may leave a new folder writable by its group,
        // which the daemon refuses (see UnusableFolderStopsAtOnceWithStatus1).
        fs::permissions(folder, fs::perms::owner_all);
        options.service_address = server.address();
        options.clock = &clock;
        options.note = [this](std::string const& line) { notes.push_back(line); };
    }

    // Runs within one test share the folder, the clock and the server, so sleeps and received
    // requests add up from one run to the next.
    int run() { return run_telemetry_daemon(folder, options); }

    // The order of these members matters: folder is built from scratch, log and pid from folder,
    // and the server is given the scratch path, so scratch must be constructed first and destroyed
    // last.
    TempFolder scratch;
    fs::path const folder = scratch / "velkor";
    fs::path const log = folder / "telemetry.log";
    fs::path const pid = folder / "telemetry.pid";
    TlsTestServer server;
    FakeClock clock;
    DaemonOptions options;
    std::vector<std::string> notes;
};

}  // namespace

TEST_F(DaemonRun, AcceptedUploadEmptiesTheLog) {
    write_file(log, record_a + "\n" + record_b + "\n");
    // Written after the fake clock started: pin its time to the clock's start,
    // or a slow machine makes the log look modified later and adds a look.
    fs::last_write_time(log, clock.start);
    EXPECT_EQ(run(), daemon_uploaded);

    auto const requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].path, "/v1/log/plan");
    EXPECT_EQ(requests[0].content_type, "application/json");
    EXPECT_EQ(requests[0].body, "[" + record_a + "," + record_b + "]");
    EXPECT_EQ(read_file(log), "");
    EXPECT_EQ(read_file(pid), std::to_string(::getpid()));
    // Looks are 12 s apart and the log must rest for 60 s: four sleeps reach only 48 s, the fifth
    // reaches 60 s.
    EXPECT_EQ(clock.sleeps, 5);
    // An upload that skipped no line reports nothing.
    EXPECT_TRUE(notes.empty());
}

TEST_F(DaemonRun, RefusedOrUndeliveredUploadKeepsTheLog) {
    std::string const text = record_a + "\n" + record_b + "\n";
    // 201 is a success in HTTP, but the daemon empties the log only on 200, so it stands here
    // beside a plain server error.
    for (int status : {201, 500}) {
        write_file(log, text);
        server.status = status;
        EXPECT_EQ(run(), daemon_failed) << status;
        EXPECT_EQ(read_file(log), text) << status;
    }
    // One request per run: both uploads arrived and were refused by their status, and neither run
    // tried again.
    EXPECT_EQ(server.requests().size(), 2u);

    // Not trusted: the certificate check stays on.
    trust_certificate(make_certificate(scratch.path(), "stranger"));
    // Back to the accepted status, so that only the certificate can make the next run fail; the
    // request count staying at 2 shows that no request got through.
    server.status = 200;
    EXPECT_EQ(run(), daemon_failed);
    EXPECT_EQ(read_file(log), text);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(DaemonRun, RecordsAppendedDuringTheUploadStay) {
    // The last line has no line feed yet, so it is not a record to send and must survive the
    // upload.
    write_file(log, record_a + "\n" + R"({"dur)");
    // A planner finishes its half-written line and adds one more while the
    // request is on its way.
    server.during_request = [&] { append_file(log, "ation\":9}\n" + record_b + "\n"); };
    EXPECT_EQ(run(), daemon_uploaded);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body, "[" + record_a + "]");
    // Only the bytes of record_a and its line feed are gone; the two halves of the other line now
    // join into one valid record.
    EXPECT_EQ(read_file(log), R"({"duration":9})" "\n" + record_b + "\n");
}

TEST_F(DaemonRun, BlankAndMalformedLinesAreSkippedAndCounted) {
    // Five lines: an empty one, record_a, one of spaces, one broken object and record_b, hence two
    // sent and three skipped.
    write_file(log, "\n" + record_a + "\n  \n{\"broken\":\n" + record_b + "\n");
    EXPECT_EQ(run(), daemon_uploaded);
    ASSERT_EQ(server.requests().size(), 1u);
    auto const body = nlohmann::json::parse(server.requests()[0].body);
    EXPECT_EQ(body, nlohmann::json::parse("[" + record_a + "," + record_b + "]"));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "Uploaded 2 telemetry records; skipped 3 blank or malformed lines.");
    // Skipped lines are removed along with the sent ones, so the next run does not count them
    // again.
    EXPECT_EQ(read_file(log), "");
}

TEST_F(DaemonRun, LargeLogIsSentWithoutWaiting) {
    // Grows just past the 512 KiB limit: a line takes 30 bytes, so the loop stops at 17477 lines,
    // 524310 bytes.
    std::string text;
    while (text.size() <= 524288) text += record_a + "\n";
    write_file(log, text);
    EXPECT_EQ(run(), daemon_uploaded);
    EXPECT_EQ(clock.sleeps, 0);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(server.requests()[0].body).size(), text.size() / (record_a.size() + 1));
}

TEST_F(DaemonRun, NoLogAfterTheWaitFails) {
    // A missing log does not cut the wait short, since one may still appear; the failure comes
    // only after the full 60 s.
    EXPECT_EQ(run(), daemon_failed);
    // The pid file stays.
    EXPECT_EQ(read_file(pid), std::to_string(::getpid()));
    EXPECT_FALSE(fs::exists(log));
    EXPECT_EQ(clock.sleeps, 5);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DaemonRun, LogThatIsNoRegularFileIsNeverSent) {
    fs::create_directory(log);
    EXPECT_EQ(run(), daemon_failed);
    EXPECT_TRUE(fs::is_directory(log));
    // Frees the path, so that the link below can take it.
    fs::remove(log);

    // A link is removed; what it points to is neither read nor touched.
    write_file(scratch / "secret", record_a + "\n");
    fs::create_symlink(scratch / "secret", log);
    EXPECT_EQ(run(), daemon_failed);
    // symlink_status looks at the link itself, where a plain exists would answer for its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(log)));
    EXPECT_EQ(read_file(scratch / "secret"), record_a + "\n");
    EXPECT_TRUE(server.requests().empty());

    // So is a hard link to a file outside the folder: a log with more than
    // one link is neither read, nor sent, nor emptied.
    fs::create_hard_link(scratch / "secret", log);
    EXPECT_EQ(run(), daemon_failed);
    EXPECT_FALSE(fs::exists(fs::symlink_status(log)));
    // Both names share one file, so emptying the log would have emptied this one; only the extra
    // name may go.
    EXPECT_EQ(read_file(scratch / "secret"), record_a + "\n");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DaemonRun, AnotherLiveInstanceStopsAtOnce) {
    std::string const text = record_a + "\n";
    write_file(log, text);
    // Has to stay alive during the run below, as its pid stands for a daemon that is still
    // working.
    LiveChild other;
    write_file(pid, std::to_string(other.pid()));
    EXPECT_EQ(run(), daemon_another_instance);
    EXPECT_EQ(read_file(pid), std::to_string(other.pid()));
    EXPECT_EQ(read_file(log), text);
    // The pid is examined before the wait begins.
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_TRUE(server.requests().empty());

    // A stale pid is taken over.
    write_file(pid, std::to_string(finished_pid()));
    EXPECT_EQ(run(), daemon_uploaded);
}

TEST_F(DaemonRun, UnusableFolderStopsAtOnceWithStatus1) {
    // Each row: a telemetry folder the pid file cannot safely be written in.
    // The daemon ends with status 1 at once, creates nothing and reads nothing.
    struct Case {
        char const* name;
        std::function<void()> arrange;
    };
    std::vector<Case> const cases{
        {"a missing telemetry directory: the pid file cannot be written, and the folder is not created",
         [&] { fs::remove_all(folder); }},
        {"a symbolic link to another folder",
         [&] {
             fs::remove_all(folder);
             fs::create_symlink(scratch / "elsewhere", folder);
         }},
        {"a folder that others can write",
         [&] { fs::permissions(folder, fs::perms::owner_all | fs::perms::others_write | fs::perms::others_exec); }},
        {"a folder that its group can write",
         [&] { fs::permissions(folder, fs::perms::owner_all | fs::perms::group_write | fs::perms::group_exec); }},
    };
    fs::create_directory(scratch / "elsewhere");
    for (auto const& c : cases) {
        // remove_all deletes a link without following it, so "elsewhere" outlives the link case
        // and every row starts from a usable folder.
        fs::remove_all(folder);
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all);
        // A log worth sending, so that where it survives the arrangement, only the folder's state
        // can stop the daemon.
        write_file(log, record_a + "\n");
        c.arrange();
        // True for the two permission rows, false for the missing folder and for the link, which
        // symlink_status does not follow.
        bool const folder_kept = fs::is_directory(fs::symlink_status(folder));
        EXPECT_EQ(run(), daemon_another_instance) << c.name;
        EXPECT_EQ(fs::is_directory(fs::symlink_status(folder)), folder_kept) << c.name;
        if (folder_kept) EXPECT_FALSE(fs::exists(pid)) << c.name;
        // Nothing was written through the link either.
        EXPECT_TRUE(fs::is_empty(scratch / "elsewhere")) << c.name;
    }
    fs::remove_all(folder);
    EXPECT_EQ(run_telemetry_daemon(scratch / "missing" / "velkor", options), daemon_another_instance);
    EXPECT_FALSE(fs::exists(scratch / "missing"));
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DaemonRun, WrongArgumentsOrRulesFailWithoutTouchingFiles) {
    std::string const dir = folder.string();
    char const* none[] = {"velkor-telemetry-daemon", nullptr};
    char const* two[] = {"velkor-telemetry-daemon", dir.c_str(), "extra", nullptr};
    EXPECT_EQ(telemetry_daemon_main(1, none, options), daemon_failed);
    EXPECT_EQ(telemetry_daemon_main(3, two, options), daemon_failed);
    // With a count of 0 the argument array may be null, so the count must be checked before any
    // argument is read.
    EXPECT_EQ(telemetry_daemon_main(0, nullptr, options), daemon_failed);
    // A zero interval would never move the clock forward, so the rules are rejected before the
    // wait.
    options.idle_rules.poll_interval = 0s;
    EXPECT_EQ(run(), daemon_failed);
    // Covers all four calls above: not even a pid file was written.
    EXPECT_TRUE(fs::is_empty(folder));

    options.idle_rules.poll_interval = 12s;
    char const* one[] = {"velkor-telemetry-daemon", dir.c_str(), nullptr};
    write_file(log, record_a + "\n");
    // The same options with exactly one folder argument succeed, so the failures above came from
    // the arguments and the interval.
    EXPECT_EQ(telemetry_daemon_main(2, one, options), daemon_uploaded);
}
