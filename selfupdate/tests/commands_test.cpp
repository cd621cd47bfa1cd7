/*
 * Runs the launcher's check and install commands through the CommandRouter against a loopback HTTP
 * server that hands out a feed and a signed archive. A test sets what the server will answer,
 * calls a command and waits for its result, then looks at the JSON, the progress events, the
 * executable on disk and the recorded restarts. A check that finds a newer version leaves it in a
 * slot in the App (PendingLauncherUpdate); an install takes it from there, or asks the feed itself
 * when the slot is empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "core/app.h"
#include "selfupdate/selfupdate.h"
#include "support.h"

namespace tw {
namespace {

using namespace tw::test;
namespace fs = std::filesystem;

// Collects the payloads of progress events until take() hands them over and starts an empty list.
// The mutex allows emit to run on another thread than take.
class Recorder : public EventSink {
public:
    void emit(const std::string& event, const nlohmann::ordered_json& payload) override {
        std::lock_guard lock(mu);
        if (event == "progress") progress.push_back(payload);
    }
    std::vector<Json> take() {
        std::lock_guard lock(mu);
        return std::exchange(progress, {});
    }
    std::mutex mu;
    std::vector<Json> progress;
};

enum class Serve { Whole, NotFound, Truncated, Chunked, Stall };

// A feed and its archive on 127.0.0.1, an executable to replace in a temporary folder, and the
// launcher's App with the two commands installed against them.
class SelfUpdateCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Made once for the suite and reached through static members. SetUp gives the options the
        // public key of ours alone, so theirs plays a signer the launcher does not accept.
        keys = new TempDir;
        ours = make_key_pair(keys->path(), "ours");
        theirs = make_key_pair(keys->path(), "theirs");
    }
    static void TearDownTestSuite() { delete keys; }

    void SetUp() override {
        fs::create_directory(dir / "bin");
        exe = dir / "bin/tarnwick-launcher";
        // The installed program and the new one are two different system binaries, so comparing
        // bytes tells whether the replacement happened. They have to be real programs, because the
        // install refuses an archive whose tarnwick-launcher is a shell script.
        write_bytes(exe, read_bytes("/bin/true"), 0755);
        before = read_bytes(exe);
        newProgram = read_bytes("/bin/false");
        archivePath = make_archive(dir.path(), "/bin/false", "tarnwick-launcher");
        archive = read_bytes(archivePath);
        signature = sign(ours, archivePath);

        server.http().Get("/feed.json", [this](const httplib::Request&, httplib::Response& res) {
            // Runs on a server thread while the test may be setting the next answer, hence the
            // lock. A null feed makes the handler send feedText as it stands, which lets a test
            // serve a body that is not JSON.
            std::lock_guard lock(mu);
            ++feedHits;
            res.status = feedStatus;
            res.set_content(feed.is_null() ? feedText : feed.dump(), "application/json");
        });
        server.http().Get("/default.json", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mu);
            ++defaultHits;
            // Names the version already running and no download, so a check against it has to
            // report nothing available, without an error.
            res.set_content(nlohmann::json{{"version", "2.0.34"}}.dump(), "application/json");
        });
        server.http().Get("/update.zip", [this](const httplib::Request&, httplib::Response& res) { serve_archive(res); });
        server.start();
        // Has to follow the signing and the server's start, since the feed carries both the
        // signature and the server's address.
        set_feed("2.1.0");

        app.http = std::make_unique<HttpClient>();
        app.events = &events;
        app.config.launcherFeed = server.url("/feed.json");
        options = default_selfupdate_options();
        options.publicKey = ours.publicKeyBase64;
        options.defaultFeed = server.url("/default.json");
        options.executable = exe;
        options.timeout = std::chrono::milliseconds(1000);
        // Notes the path and reports success instead of restarting, so the test process lives on
        // and can count the calls.
        options.restart = [this](App&, const std::string& path) {
            std::lock_guard lock(mu);
            restarts.push_back(path);
            return Status();
        };
        ASSERT_TRUE(install_selfupdate_commands_with(router, options).ok());
    }

    // Lets a Stall handler leave at its next 50 ms step instead of waiting out its full 100 steps,
    // 5 seconds.
    void TearDown() override { quit = true; }

    void serve_archive(httplib::Response& res) {
        std::string body;
        Serve mode;
        {
            // Copies body and mode and frees the lock before answering. The providers below
            // capture the body by value because httplib calls them after this handler has
            // returned.
            std::lock_guard lock(mu);
            body = served.empty() ? archive : served;
            mode = serve;
        }
        switch (mode) {
            case Serve::Whole: res.set_content(body, "application/zip"); break;
            case Serve::NotFound: res.status = 404; res.set_content("gone", "text/plain"); break;
            case Serve::Truncated:
                // Promises the whole archive, sends half, then hangs up.
                res.set_content_provider(body.size(), "application/zip",
                                         [body](size_t off, size_t, httplib::DataSink& sink) {
                                             // For a 1000-byte archive the call at offset 0 sends
                                             // 500 bytes; the next, at offset 500, returns false,
                                             // and httplib drops the connection.
                                             if (off >= body.size() / 2) return false;
                                             sink.write(body.data(), body.size() / 2);
                                             return true;
                                         });
                break;
            case Serve::Chunked:
                // Sends no Content-Length. A body of 10000 bytes goes out as 4096, 4096 and 1808,
                // and the call at offset 10000 ends it with done().
                res.set_chunked_content_provider("application/zip", [body](size_t off, httplib::DataSink& sink) {
                    if (off >= body.size()) {
                        sink.done();
                        return true;
                    }
                    sink.write(body.data() + off, std::min<size_t>(4096, body.size() - off));
                    return true;
                });
                break;
            case Serve::Stall:
                res.set_content_provider(body.size(), "application/zip", [this](size_t, size_t, httplib::DataSink&) {
                    for (int i = 0; i < 100 && !quit; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    return false;
                });
                break;
        }
    }

    // An empty sig means the valid signature from SetUp. The function locks mu itself and
    // std::mutex is not recursive, so the caller must not hold it.
    void set_feed(const std::string& version, const std::string& sig = "") {
        std::lock_guard lock(mu);
        feed = {{"version", version},
                {"notes", "Faster downloads"},
                {"pub_date", "2026-12-14T09:05:00Z"},
                {"platforms",
                 {{"linux-x86_64", {{"url", server.url("/update.zip")}, {"signature", sig.empty() ? signature : sig}}}}}};
    }

    // Turns the router's callback into a blocking call. Capturing p by reference works because the
    // function cannot return before the callback has delivered a result.
    Result<Json> call(const std::string& name) {
        std::promise<Result<Json>> p;
        router.call(app, name, Json::object(), [&](Result<Json> r) { p.set_value(std::move(r)); });
        return p.get_future().get();
    }

    int hits() {
        std::lock_guard lock(mu);
        return feedHits;
    }

    // Checks what a failed install must leave: the old bytes, no second file beside the
    // executable, and no restart. Use it before any successful install in the same test, because
    // before and restarts are not reset, and without holding mu.
    void expect_untouched(const std::string& why) {
        EXPECT_EQ(read_bytes(exe), before) << why;
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir / "bin")) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"tarnwick-launcher"}) << why;
        std::lock_guard lock(mu);
        EXPECT_TRUE(restarts.empty()) << why;
    }

    static inline TempDir* keys;
    static inline KeyPair ours, theirs;

    TempDir dir;
    std::string exe, before, newProgram, archivePath, archive, signature;
    LoopbackServer server;
    std::atomic<bool> quit{false};
    std::mutex mu;  // guards what the server's threads read and count
    nlohmann::json feed;
    std::string feedText;
    int feedStatus = 200, feedHits = 0, defaultHits = 0;
    Serve serve = Serve::Whole;
    std::string served;  // other archive bytes than the signed ones, when set
    std::vector<std::string> restarts;

    // Declared before app, which keeps a pointer to it, so that app is destroyed first.
    Recorder events;
    App app;
    SelfUpdateOptions options;
    CommandRouter router;
};

TEST_F(SelfUpdateCommands, CheckReportsTheUpdateAndAnEmptyCheckKeepsIt) {
    auto r = call("launcher_update_check");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->dump(), R"({"current":"2.0.34","available":true,"version":"2.1.0","notes":"Faster downloads",)"
                         R"("date":"2026-12-14 9:05:00.0 +00:00:00","error":null,"canInstall":true})");

    set_feed("2.0.34");
    r = call("launcher_update_check");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->dump(), R"({"current":"2.0.34","available":false,"version":null,"notes":null,"date":null,"error":null,"canInstall":true})");

    // The install takes 2.1.0 from the slot without asking the feed again.
    int hitsBefore = hits();
    auto installed = call("launcher_update_install");
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_EQ(hits(), hitsBefore);
    EXPECT_EQ(read_bytes(exe), newProgram);
    EXPECT_EQ(restarts, std::vector<std::string>{exe});

    auto progress = events.take();
    ASSERT_GE(progress.size(), 2u);
    uint64_t last = 0;
    // Stops one short of the end, because the last event is the install step. As last starts at 0
    // and the comparison is strict, each download event must report new bytes.
    for (size_t i = 0; i + 1 < progress.size(); ++i) {
        const Json& e = progress[i];
        EXPECT_EQ(e["task"], "launcher");
        EXPECT_EQ(e["phase"], "download");
        EXPECT_TRUE(e["file"].is_null());
        EXPECT_EQ(e["total"], archive.size());
        EXPECT_GT(e["done"].get<uint64_t>(), last);
        last = e["done"].get<uint64_t>();
        EXPECT_EQ(e["message"], "Downloading launcher 2.1.0");
    }
    EXPECT_EQ(last, archive.size());
    EXPECT_EQ(progress.back().dump(),
              R"({"task":"launcher","phase":"install","file":null,"done":0,"total":0,"message":"Installing launcher 2.1.0..."})");
}

TEST_F(SelfUpdateCommands, AFailedCheckShowsOneSentenceAndKeepsTheSlot) {
    ASSERT_TRUE(call("launcher_update_check").ok());  // 2.1.0 in the slot
    const std::string failed =
        R"({"current":"2.0.34","available":false,"version":null,"notes":null,"date":null,"error":"Couldn't check for launcher updates.",)"
        R"("canInstall":true})";
    struct Case {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"server error", [&] { feedStatus = 500; }},
        {"not JSON", [&] { feedStatus = 200; feed = nullptr; feedText = "<html>"; }},
        {"not a URL", [&] { app.config.launcherFeed = "not a url"; }},
        {"nobody listening", [&] { app.config.launcherFeed = "http://127.0.0.1:1/feed.json"; }},
    };
    for (auto& c : cases) {
        {
            // The lock is held around arrange, so these cases set the fields directly; set_feed
            // would lock a second time. Changes carry over from case to case, which is why "not
            // JSON" first puts the status back to 200.
            std::lock_guard lock(mu);
            c.arrange();
        }
        auto r = call("launcher_update_check");
        // A failed check still answers ok; the failure sits in the error field, as the same
        // sentence for each cause.
        ASSERT_TRUE(r.ok()) << c.what;
        EXPECT_EQ(r->dump(), failed) << c.what;
    }
    // Still the version from the first check, so the failed ones neither cleared nor replaced it.
    // take() itself empties the slot.
    EXPECT_EQ(app.state<PendingLauncherUpdate>().take()->version, "2.1.0");
}

TEST_F(SelfUpdateCommands, InstallWithAnEmptySlotChecksAndSaysWhy) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string error;
    } cases[] = {
        {"nothing newer", [&] { set_feed("2.0.34"); }, "No launcher update available."},
        {"feed answers 503", [&] { std::lock_guard lock(mu); feedStatus = 503; },
         "The launcher update feed answered with status: 503 Service Unavailable"},
        {"feed not a URL", [&] { std::lock_guard lock(mu); feedStatus = 200; app.config.launcherFeed = "not a url"; },
         "bad tarnwick.launcherfeed: Bad scheme"},
    };
    for (auto& c : cases) {
        // These cases lock for themselves, because set_feed does too. Unlike a check, the install
        // returns the cause as an error. The last case restores feedStatus to 200, which the
        // successful install at the end relies on.
        c.arrange();
        auto r = call("launcher_update_install");
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), c.error) << c.what;
        expect_untouched(c.what);
    }
    // With a newer version offered, the install finds it by itself.
    app.config.launcherFeed = server.url("/feed.json");
    set_feed("2.1.0");
    auto r = call("launcher_update_install");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(read_bytes(exe), newProgram);
}

TEST_F(SelfUpdateCommands, TheConfiguredFeedReplacesTheBuiltInOne) {
    ASSERT_TRUE(call("launcher_update_check").ok());
    EXPECT_EQ(hits(), 1);
    EXPECT_EQ(defaultHits, 0);
    app.config.launcherFeed.reset();
    auto r = call("launcher_update_check");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->at("available"), false);
    EXPECT_TRUE(r->at("error").is_null());
    EXPECT_EQ(hits(), 1);
    EXPECT_EQ(defaultHits, 1);
}

TEST_F(SelfUpdateCommands, EveryFailedInstallLeavesTheExecutableAndEmptiesTheSlot) {
    std::string tampered = archive;
    tampered[tampered.size() / 2] ^= 0x20;
    std::string sigFile = read_bytes(archivePath + ".minisig");  // ours, from SetUp
    // Changes one letter inside the trusted comment and leaves the signature lines alone, so the
    // archive itself still matches.
    sigFile.replace(sigFile.find("timestamp:"), 1, "T");
    std::string forgedComment = base64(sigFile);
    std::string otherKey = sign(theirs, archivePath);

    // The three files prepared from here on are signed with ours, so they pass the signature check
    // and fail at the later step their case is about.
    std::string wrongName = make_archive(dir.path(), "/bin/false", "launcher");
    std::string wrongNameSig = sign(ours, wrongName);
    std::string script = dir / "script";
    write_bytes(script, "#!/bin/sh\nexit 0\n", 0755);
    std::string noProgram = make_archive(dir.path(), script, "tarnwick-launcher");
    std::string noProgramSig = sign(ours, noProgram);
    std::string notZip = dir / "notzip";
    write_bytes(notZip, "this is no archive");
    std::string notZipSig = sign(ours, notZip);

    struct Case {
        const char* what;
        Serve mode;
        std::string body, sig, error;
    } cases[] = {
        {"tampered archive", Serve::Whole, tampered, signature,
         "The launcher update's signature does not match the downloaded archive."},
        {"signed by another key", Serve::Whole, "", otherKey, "The launcher update is signed by another key ("},
        {"tampered trusted comment", Serve::Whole, "", forgedComment,
         "The launcher update's trusted comment does not match its signature."},
        {"truncated download", Serve::Truncated, "", signature, "The launcher update download broke off: "},
        {"missing archive", Serve::NotFound, "", signature, "Download request failed with status: 404 Not Found"},
        {"archive without the launcher", Serve::Whole, read_bytes(wrongName), wrongNameSig,
         "The launcher update archive holds no tarnwick-launcher."},
        {"archive holding no program", Serve::Whole, read_bytes(noProgram), noProgramSig,
         "The launcher update does not hold a program for this system."},
        {"not an archive", Serve::Whole, read_bytes(notZip), notZipSig,
         "The launcher update is not a readable ZIP archive: Not a zip archive."},
    };
    for (auto& c : cases) {
        {
            std::lock_guard lock(mu);
            serve = c.mode;
            served = c.body;
        }
        set_feed("2.1.0", c.sig);
        // Fills the slot in each round, so finding it empty afterwards shows that the failed
        // install took the update out.
        ASSERT_TRUE(call("launcher_update_check").ok());
        auto r = call("launcher_update_install");
        ASSERT_FALSE(r.ok()) << c.what;
        // Compared as a prefix, because some messages go on with details, such as the ids of the
        // two keys.
        EXPECT_EQ(r.error().substr(0, c.error.size()), c.error) << c.what << ": " << r.error();
        expect_untouched(c.what);
        EXPECT_FALSE(app.state<PendingLauncherUpdate>().take().has_value()) << c.what;
    }
    // A failed install emptied the slot, so the next one checks again.
    {
        std::lock_guard lock(mu);
        serve = Serve::Whole;
        served.clear();
    }
    set_feed("2.1.0");
    int hitsBefore = hits();
    ASSERT_TRUE(call("launcher_update_install").ok());
    EXPECT_EQ(hits(), hitsBefore + 1);
    EXPECT_EQ(read_bytes(exe), newProgram);
}

TEST_F(SelfUpdateCommands, AnswerWithoutLengthGivesProgressWithTotalZero) {
    {
        std::lock_guard lock(mu);
        serve = Serve::Chunked;
    }
    // No check came before, so the install makes its own. Without a Content-Length the total is
    // reported as 0, while done still climbs to the archive's size.
    ASSERT_TRUE(call("launcher_update_install").ok());
    auto progress = events.take();
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back()["phase"], "install");
    // The install event carries done 0, which would break the strictly rising count below.
    progress.pop_back();
    uint64_t last = 0;
    for (auto& e : progress) {
        EXPECT_EQ(e["total"], 0);
        EXPECT_GT(e["done"].get<uint64_t>(), last);
        last = e["done"].get<uint64_t>();
    }
    EXPECT_EQ(progress.back()["done"], archive.size());
    EXPECT_EQ(read_bytes(exe), newProgram);
}

TEST_F(SelfUpdateCommands, AStalledDownloadTimesOut) {
    {
        std::lock_guard lock(mu);
        serve = Serve::Stall;
    }
    // The feed answers at once and just the archive request hangs, for longer than the 1000 ms
    // that SetUp allows.
    auto r = call("launcher_update_install");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "The launcher update download timed out after 1 second.");
    expect_untouched("stalled");
}

TEST_F(SelfUpdateCommands, TwoInstallsTogetherDoNotShareTheUpdate) {
    ASSERT_TRUE(call("launcher_update_check").ok());
    int hitsBefore = hits();
    std::promise<Result<Json>> a, b;
    // Both are started before either is waited for, so they may overlap. Whichever takes the
    // update empties the slot, and the other has to ask the feed, hence exactly one more hit. Both
    // then replace the executable and ask for a restart.
    router.call(app, "launcher_update_install", Json::object(), [&](Result<Json> r) { a.set_value(std::move(r)); });
    router.call(app, "launcher_update_install", Json::object(), [&](Result<Json> r) { b.set_value(std::move(r)); });
    EXPECT_TRUE(a.get_future().get().ok());
    EXPECT_TRUE(b.get_future().get().ok());
    EXPECT_EQ(hits(), hitsBefore + 1) << "the second found the slot empty and checked for itself";
    EXPECT_EQ(restarts.size(), 2u);
    EXPECT_EQ(read_bytes(exe), newProgram);
}

}  // namespace
}  // namespace tw
