/*
 * Checks download_file and sha256_file by their results, the files they leave, the progress events
 * and the requests a server saw. nginx gives standard range answers, read back from its log, while
 * an in-process server produces cut connections, ignored ranges, error codes and chunked bodies.
 * Both fixtures put a FakeClock in the options, so the waits between attempts are recorded and
 * tell how often a download was retried. The partial file, named after the destination with
 * ".download" added, is what carries progress from one attempt or run to the next.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "install/tests/support.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace tw::test;
using namespace std::chrono_literals;

// Shared by the tests as the exact text, so a change of wording in the download code shows up
// here.
const std::string kMismatch = "Downloaded file failed the integrity check (sha256 mismatch).";

// The fault server answers ranges by hand; the library's own range handling is switched off.
std::string take_range(const httplib::Request& req) {
    const_cast<httplib::Request&>(req).ranges.clear();
    return req.get_header_value("Range");
}

// The waits of a download that fails for good: three of them, each double the one before, which
// makes four attempts. No wait follows the last.
std::vector<std::chrono::milliseconds> backoff() { return {2000ms, 4000ms, 8000ms}; }

// ---- nginx as the reference for ranges ------------------------------------------------------

class NginxDownload : public ::testing::Test {
protected:
    void SetUp() override {
        // 1 << 20 is 1048576 bytes; the expected 416 log line in the complete-file test spells
        // this number out, so the two change together.
        body = pattern_bytes(1 << 20);
        write_text(root / "client.jar", body);
        nginx = std::make_unique<Nginx>(root.path());
        options.clock = &clock;
    }

    TempDir root, out;
    std::string body;
    std::unique_ptr<Nginx> nginx;
    FakeClock clock;
    DownloadOptions options;
    Recorder rec;
};

// A file left by an earlier run is continued: one request for the rest, no retry, and the partial
// file is gone once it has become the destination.
TEST_F(NginxDownload, ResumesFromThePartialFile) {
    const std::string dest = out / "home/dudadod-client.jar";
    write_text(dest + ".download", body.substr(0, 1000));

    Status s = download_file(nginx->url("/client.jar"), dest, sha256_hex(body), "client 1.0", rec.sink(), options);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(read_text(dest), body);
    EXPECT_FALSE(fs::exists(dest + ".download"));
    auto log = nginx->log();
    ASSERT_EQ(log.size(), 1u);
    // The log line holds the request, the Range header, the status and the bytes sent. Here
    // 1048576 - 1000 leaves 1047576 bytes.
    EXPECT_EQ(log[0], "GET /client.jar HTTP/1.1 \"bytes=1000-\" 206 " + std::to_string(body.size() - 1000));

    auto downloads = rec.of_phase("download");
    ASSERT_FALSE(downloads.empty());
    // done includes the 1000 bytes that were already on disk, and total is the size of the whole
    // file rather than of the 206 answer.
    EXPECT_GE(downloads.front().done, 1000u);
    EXPECT_EQ(downloads.front().total, body.size());
    EXPECT_EQ(downloads.back().done, body.size());
    EXPECT_EQ(*downloads.back().file, "client 1.0");
    EXPECT_EQ(downloads.back().message, "Downloading client 1.0");
    auto verify = rec.of_phase("verify");
    ASSERT_EQ(verify.size(), 1u);
    EXPECT_EQ(verify[0].message, "Checking client 1.0...");
    EXPECT_EQ(verify[0].done, 0u);
    EXPECT_TRUE(clock.sleeps().empty());
}

// A run that stopped after the last byte but before the check leaves a full partial file. There is
// nothing left to request, so a 416 to the resumed request leads to the digest check instead of a
// failure.
TEST_F(NginxDownload, CompletePartialFileIsAnswered416AndInstalled) {
    const std::string dest = out / "dudadod-client.jar";
    write_text(dest, "old client");
    write_text(dest + ".download", body);
    // An upper-case digest matches the computed lower-case one.
    std::string upper = sha256_hex(body);
    // toupper is defined only for values of unsigned char, hence the inner cast.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    Status s = download_file(nginx->url("/client.jar"), dest, upper, "client 1.0", rec.sink(), options);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(read_text(dest), body);
    ASSERT_EQ(nginx->log().size(), 1u);
    // The range starts at the file's length, one past the last offset 1048575, so nginx cannot
    // satisfy it.
    EXPECT_NE(nginx->log()[0].find("\"bytes=1048576-\" 416"), std::string::npos) << nginx->log()[0];
    // No body bytes arrived, so only the verify event is sent.
    EXPECT_TRUE(rec.of_phase("download").empty());
    EXPECT_EQ(rec.of_phase("verify").size(), 1u);
}

// A partial file does not say which release it belongs to. The mistake is found only by the digest
// of the joined file, after which the download begins again without the old bytes.
TEST_F(NginxDownload, PartialOfAnotherReleaseFailsTheCheckAndStartsAgain) {
    const std::string dest = out / "dudadod-client.jar";
    write_text(dest + ".download", pattern_bytes(4000, 99));  // bytes of an older release

    Status s = download_file(nginx->url("/client.jar"), dest, sha256_hex(body), "client 1.0", rec.sink(), options);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(read_text(dest), body);
    auto log = nginx->log();
    ASSERT_EQ(log.size(), 2u);
    // nginx sees only an offset inside the file and sends the rest, so the result has the right
    // length but 4000 wrong bytes in front.
    EXPECT_NE(log[0].find("\"bytes=4000-\" 206"), std::string::npos) << log[0];
    // nginx logs "-" for a header that was not sent: the second attempt asked for the whole file.
    EXPECT_NE(log[1].find("\"-\" 200"), std::string::npos) << log[1];
    EXPECT_EQ(clock.sleeps(), std::vector<std::chrono::milliseconds>{2000ms});
}

// ---- faults from an in-process server -------------------------------------------------------

class FaultDownload : public ::testing::Test {
protected:
    void SetUp() override {
        body = pattern_bytes(256 * 1024);
        options.clock = &clock;
    }

    // Called first in the handlers that need the header kept. Because take_range also clears the
    // parsed ranges, the status and body set by the handler go out as they are.
    void record(const httplib::Request& req) {
        std::lock_guard lock(mu);
        ranges.push_back(take_range(req));
    }
    // Returns a copy made under the lock, so the list can be compared while the server is still
    // running.
    std::vector<std::string> seen_ranges() {
        std::lock_guard lock(mu);
        return ranges;
    }

    TempDir out;
    std::string body;
    LoopbackServer server;
    FakeClock clock;
    DownloadOptions options;
    Recorder rec;
    std::mutex mu;
    std::vector<std::string> ranges;
    int requests = 0;
};

// The half that arrived is kept, and the second attempt asks only for what follows it.
TEST_F(FaultDownload, ConnectionCutMidBodyResumesAfterTwoSeconds) {
    server.http().Get("/c.jar", [this](const httplib::Request& req, httplib::Response& res) {
        record(req);
        // Still readable after record: only the parsed ranges were cleared, not the header.
        std::string range = req.get_header_value("Range");
        if (range.empty()) {
            // Announce the whole file, send half, then drop the connection.
            res.set_content_provider(body.size(), "application/octet-stream",
                                     [this](size_t, size_t, httplib::DataSink& sink) {
                                         sink.write(body.data(), body.size() / 2);
                                         // Returning false before the announced length is reached
                                         // makes httplib close the connection.
                                         return false;
                                     });
            return;
        }
        // For "bytes=131072-" the first six characters are skipped and stoul stops at the dash,
        // giving 131072.
        size_t from = std::stoul(range.substr(6));
        res.status = 206;
        // The last offset is inclusive, so the header reads "bytes 131072-262143/262144".
        res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
                                            std::to_string(body.size()));
        res.set_content(body.substr(from), "application/octet-stream");
    });
    server.start();
    const std::string dest = out / "c.jar";

    Status s = download_file(server.url("/c.jar"), dest, sha256_hex(body), "client 2", rec.sink(), options);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(read_text(dest), body);
    auto r = seen_ranges();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], "");
    EXPECT_EQ(r[1], "bytes=" + std::to_string(body.size() / 2) + "-");
    EXPECT_EQ(clock.sleeps(), std::vector<std::chrono::milliseconds>{2000ms});
}

// A 200 to a range request carries the file from its first byte. It has to replace the partial
// content: appending would leave 1000 bytes of x in front.
TEST_F(FaultDownload, ServerIgnoringRangeRestartsTheFile) {
    server.http().Get("/c.jar", [this](const httplib::Request& req, httplib::Response& res) {
        record(req);
        res.set_content(body, "application/octet-stream");  // 200 whatever was asked
    });
    server.start();
    const std::string dest = out / "c.jar";
    write_text(dest + ".download", std::string(1000, 'x'));

    Status s = download_file(server.url("/c.jar"), dest, "", "client 2", rec.sink(), options);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(read_text(dest), body);
    // A single request shows that the full answer is used at once, without another attempt.
    EXPECT_EQ(seen_ranges(), std::vector<std::string>{"bytes=1000-"});
    EXPECT_EQ(rec.of_phase("download").back().done, body.size());
    EXPECT_EQ(rec.of_phase("verify").size(), 1u);  // sent even without a digest to check
}

// The three codes are treated alike, 404 included: four attempts, then the last status as the
// error text. A 416 with no partial file is an ordinary failure, unlike the one for a complete
// file.
TEST_F(FaultDownload, FailingAnswersAreRetriedWithBackoff) {
    struct Case {
        int status;
        std::string expected;
    };
    server.http().Get(R"(/status/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        record(req);
        res.status = std::stoi(req.matches[1]);
        res.set_content("no", "text/plain");
    });
    server.start();
    for (const Case& c : {Case{503, "Download returned HTTP 503"}, Case{416, "Download returned HTTP 416"},
                          Case{404, "Download returned HTTP 404"}}) {
        SCOPED_TRACE(c.status);
        // A clock for each case, or the waits of the earlier ones would be counted as well.
        FakeClock fresh;
        options.clock = &fresh;
        ranges.clear();
        const std::string dest = out / ("f" + std::to_string(c.status));
        // A null sink is allowed where no progress is wanted.
        Status s = download_file(server.url("/status/" + std::to_string(c.status)), dest, "", "x", nullptr, options);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error(), c.expected);
        EXPECT_EQ(fresh.sleeps(), backoff());
        // One first attempt and one after each of the three waits.
        EXPECT_EQ(seen_ranges().size(), 4u);
        // The "no" sent with the error status is not taken for the file.
        EXPECT_FALSE(fs::exists(dest));
    }
}

// The destination is replaced only after the check succeeds, so an installed file outlives any
// number of bad downloads.
TEST_F(FaultDownload, WrongDigestFourTimesKeepsTheOldFile) {
    server.http().Get("/c.jar", [this](const httplib::Request& req, httplib::Response& res) {
        record(req);
        res.set_content(body, "application/octet-stream");
    });
    server.start();
    const std::string dest = out / "c.jar";
    write_text(dest, "working client");

    // Has the length of a digest but is not the one of body.
    Status s = download_file(server.url("/c.jar"), dest, std::string(64, 'a'), "client 2", rec.sink(), options);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), kMismatch);
    EXPECT_EQ(clock.sleeps(), backoff());
    // Every attempt starts from zero: the mismatching partial file was deleted.
    EXPECT_EQ(seen_ranges(), std::vector<std::string>(4, ""));
    EXPECT_FALSE(fs::exists(dest + ".download"));
    EXPECT_EQ(read_text(dest), "working client");
}

// A chunked answer has no length, so the total must come from the bytes received. The same
// transfer runs with a fixed and with a moving clock to show which events the throttle lets
// through.
TEST_F(FaultDownload, UnknownLengthAndTheProgressThrottle) {
    server.http().Get("/chunked", [this](const httplib::Request& req, httplib::Response& res) {
        record(req);
        res.set_chunked_content_provider("application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
            // offset counts what has been sent so far. 262144 bytes in pieces of 16384 make 16
            // calls, and the next one ends the answer. The body's size must remain a multiple of
            // the piece, or the last write would run past its end.
            if (offset >= body.size()) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(2ms);  // separate pieces on the client's side
            sink.write(body.data() + offset, 16 * 1024);
            return true;
        });
    });
    server.start();

    // Time stands still: only the final event.
    Status s = download_file(server.url("/chunked"), out / "still", "", "x", rec.sink(), options);
    ASSERT_TRUE(s) << s.error();
    auto still = rec.of_phase("download");
    ASSERT_EQ(still.size(), 1u);
    EXPECT_EQ(still[0].done, body.size());
    EXPECT_EQ(still[0].total, body.size());  // the larger of unknown (0) and done

    // Each reading of the clock moves it 101 ms: pieces are reported as they arrive, with the
    // total unknown (0) until the final event.
    Recorder moving;
    clock.step = 101ms;
    s = download_file(server.url("/chunked"), out / "moving", "", "x", moving.sink(), options);
    ASSERT_TRUE(s) << s.error();
    auto events = moving.of_phase("download");
    ASSERT_GT(events.size(), 2u);
    // The last event is left out because it alone carries the known total.
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].total, 0u);
        EXPECT_LE(events[i].done, events[i + 1].done);
    }
    // Shows that progress was reported before the file was complete.
    EXPECT_LT(events.front().done, body.size());
    EXPECT_EQ(events.back().total, body.size());
}

TEST_F(FaultDownload, RedirectsAreFollowed) {
    server.http().Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
    server.http().Get("/new", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
    });
    server.start();
    // The digest belongs to the body at the second address, so a pass means that the redirect was
    // followed and its own answer was not stored.
    Status s = download_file(server.url("/old"), out / "r.jar", sha256_hex(body), "x", nullptr, options);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(read_text(out / "r.jar"), body);
}

// Trying again cannot repair a fault on this machine, so such errors come back at once; only the
// refused connection at the end goes through the waits.
TEST_F(FaultDownload, LocalFailuresAreNotRetried) {
    server.http().Get("/c.jar", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
    });
    server.start();

    // The parent folder cannot be made: a file sits where a folder should be.
    write_text(out / "file", "x");
    Status s = download_file(server.url("/c.jar"), out / "file/sub/c.jar", "", "client 2", nullptr, options);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "Not a directory (os error 20)");

    // The destination cannot be replaced: a folder with content sits there.
    write_text(out / "busy/keep", "x");
    // The transfer itself works here. The failure comes when the finished file is moved into
    // place, which the prefix of the message tells apart.
    s = download_file(server.url("/c.jar"), out / "busy", "", "client 2", nullptr, options);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().rfind("Couldn't install client 2: ", 0), 0u) << s.error();
    // Covers both cases above, and also leaves the clock empty for the comparison with backoff()
    // below.
    EXPECT_TRUE(clock.sleeps().empty());

    // Nothing listens: the transport error's own text after four attempts.
    s = download_file("http://127.0.0.1:1/c.jar", out / "n.jar", "", "x", nullptr, options);
    ASSERT_FALSE(s);
    // Leaves out the first letter so that "Connect" and "connect" both match.
    EXPECT_NE(s.error().find("onnect"), std::string::npos) << s.error();
    EXPECT_EQ(clock.sleeps(), backoff());
}

TEST(Sha256File, DigestsAndErrors) {
    TempDir dir;
    write_text(dir / "empty", "");
    write_text(dir / "abc", "abc");
    // 24581 bytes: three full blocks of 8192 and a last read of 5, which tests that the digest
    // continues across blocks and uses only the bytes read.
    std::string big = pattern_bytes(3 * 8192 + 5);
    write_text(dir / "big", big);
    EXPECT_EQ(*sha256_file(dir / "empty"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(*sha256_file(dir / "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(*sha256_file(dir / "big"), sha256_hex(big));
    auto missing = sha256_file(dir / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    // Opening a folder for reading works on Linux; the read then fails, so this takes the second
    // error path of sha256_file.
    EXPECT_FALSE(sha256_file(dir.path()));  // a folder cannot be read
}

}  // namespace
}  // namespace tw
