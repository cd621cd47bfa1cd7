/*
 * Drives client_state and client_update through a CommandRouter against a loopback server, then
 * compares the answers, the progress events, the files in the home and the number of fetches. The
 * request handler shares the manifest, the served bytes, the hit counts and the two hold flags
 * with the test, so mu guards changes to them once the server runs. set_manifest takes its digests
 * from the bytes held at that moment; changing the bytes afterwards gives a download that fails
 * its check. The offline cases use a second App on the same home, pointed at a port where nothing
 * listens.
 */
#include <filesystem>
#include <future>

#include <gtest/gtest.h>

#include "core/router.h"
#include "install/tests/support.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace tw::test;
using Json = nlohmann::ordered_json;

// An update host on loopback: the manifest, the client and a runtime archive made by zip.
class UpdateHost : public ::testing::Test {
protected:
    // The order matters: the manifest carries the digests of both files and addresses on the
    // server, so the files are made first, the server is started next and set_manifest follows.
    // The app is built last because it takes the manifest's address.
    void SetUp() override {
        client = pattern_bytes(200000, 3);
        write_text(work / "src/jdk-21/bin/java", "#!/bin/sh\n");
        write_text(work / "src/jdk-21/lib/modules", pattern_bytes(50000, 4));
        ASSERT_EQ(sh("cd " + work / "src" + " && zip -qr " + work / "runtime.zip" + " jdk-21"), 0);
        runtimeZip = read_text(work / "runtime.zip");

        server.http().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            // With the parsed ranges emptied, httplib does not cut the body to the requested part,
            // so a request gets the whole content.
            const_cast<httplib::Request&>(req).ranges.clear();
            std::unique_lock lock(mu);
            hits[req.path]++;
            if (req.path == "/client.jar" && holdClient) {
                // holding tells the test that the client request has arrived. The wait gives up mu
                // while it sleeps; otherwise the test could never take the lock to clear
                // holdClient.
                holding = true;
                cv.notify_all();
                cv.wait(lock, [this] { return !holdClient; });
            }
            if (req.path == "/version.properties") res.set_content(manifest, "text/plain");
            else if (req.path == "/client.jar") res.set_content(client, "application/java-archive");
            else if (req.path == "/runtime.zip") res.set_content(runtimeZip, "application/zip");
            else res.status = 404;
        });
        server.start();
        set_manifest(true);
        app = make_app(home.path(), server.url("/version.properties"));
        app->events = &events;
        ASSERT_TRUE(install_client_commands(router));
    }

    // Needs client and runtimeZip filled, since it hashes both as they are now. It replaces the
    // whole text, so lines a test has appended are gone after the next call. The runtime keys
    // carry install_platform(), which makes the entry match the machine the test runs on.
    void set_manifest(bool withRuntime, const std::string& changelog = "Boats") {
        std::lock_guard lock(mu);
        manifest = "version=1.4.2\nurl=" + server.url("/client.jar") + "\nsha256=" + sha256_hex(client) +
                   "\nchangelog=" + changelog + "\n";
        if (withRuntime)
            manifest += "runtime.version=21.0.5+11\nruntime." + std::string(install_platform()) +
                        ".url=" + server.url("/runtime.zip") + "\nruntime." + install_platform() +
                        ".sha256=" + sha256_hex(runtimeZip) + "\n";
    }

    // Turns the router's callback into a plain return value: the future blocks until the answer is
    // set, on whichever thread that happens. An update held back by the server therefore blocks
    // its caller too, which is why OneUpdateAtATime starts its first one on another thread.
    Result<Json> call(const std::string& command) {
        std::promise<Result<Json>> answer;
        router.call(*app, command, Json::object(), [&](Result<Json> r) { answer.set_value(std::move(r)); });
        return answer.get_future().get();
    }

    int hits_of(const std::string& path) {
        std::lock_guard lock(mu);
        // A path that was never requested gets a new entry of 0 here, so it reads as no hits.
        return hits[path];
    }

    // "phase:message" of every progress event, with download events folded into one "download*".
    std::vector<std::string> phases() {
        std::vector<std::string> out;
        for (auto& e : events.as_json()) {
            if (e["event"] != "progress") continue;
            auto& p = e["payload"];
            // A download event with a null file keeps its message, as in "download:Downloading the
            // Java runtime"; one that names a file becomes "download* client 1.4.2".
            std::string item = p["phase"].get<std::string>() + ":" + p["message"].get<std::string>();
            if (!p["file"].is_null() && p["phase"] == "download") item = "download* " + p["file"].get<std::string>();
            // Only neighbours are compared: twenty download events in a row for one file give one
            // item, but the same item after a different one is listed again. This keeps the
            // expected lists independent of how many pieces a download came in.
            if (out.empty() || out.back() != item) out.push_back(item);
        }
        return out;
    }

    TempDir home, work;
    std::string client, runtimeZip, manifest;
    LoopbackServer server;
    std::mutex mu;
    std::condition_variable cv;
    // Both are guarded by mu and signalled through cv. The test sets holdClient to keep the
    // /client.jar answer back, and the handler sets holding once it is waiting.
    bool holdClient = false, holding = false;
    std::map<std::string, int> hits;
    EventRecorder events;
    std::unique_ptr<App> app;
    CommandRouter router;
};

// Follows one home from empty to current, then updates again to show that the second run fetches
// neither file.
TEST_F(UpdateHost, FreshInstallThenNothingToDo) {
    auto before = call("client_state");
    ASSERT_TRUE(before) << before.error();
    // canPlay is true although nothing is installed and runtime is null, because the manifest
    // offers a runtime for this platform. StatesWithoutRuntimeOrServer shows the false case.
    EXPECT_EQ(before->dump(), R"({"installed":null,"remote":"1.4.2","upToDate":false,"offline":false,)"
                              R"("runtime":null,"running":false,"canPlay":true,"message":null,"changelog":"Boats"})");

    auto updated = call("client_update");
    ASSERT_TRUE(updated) << updated.error();
    EXPECT_EQ(updated->dump(), R"({"installed":"1.4.2","remote":"1.4.2","upToDate":true,"offline":false,)"
                               R"("runtime":"Tarn-Wick runtime 21.0.5+11","running":false,"canPlay":true,)"
                               R"("message":null,"changelog":"Boats"})");
    // The runtime is fetched, checked and unpacked before the client is requested. The closing
    // "done:" has an empty message.
    EXPECT_EQ(phases(), (std::vector<std::string>{
                            "manifest:Checking for updates...", "download:Downloading the Java runtime",
                            "download* the Java runtime", "verify:Checking the Java runtime...",
                            "extract:Unpacking the Java runtime...", "download* client 1.4.2",
                            "verify:Checking client 1.4.2...", "done:"}));
    // The digest recorded is the client's, not the runtime's, and the keys stand in alphabetical
    // order.
    EXPECT_EQ(read_text(home / "installed.properties"),
              "#Tarn-Wick launcher - installed client version\nruntime.version=21.0.5+11\nsha256=" + sha256_hex(client) +
                  "\nversion=1.4.2\n");
    EXPECT_EQ(read_text(home / "dudadod-client.jar"), client);
    // The folder name has "_" where the version 21.0.5+11 has "+".
    EXPECT_TRUE(find_java_in(home / "runtime/21.0.5_11"));
    EXPECT_FALSE(fs::exists(home / "runtime/21.0.5_11.zip"));

    // Everything current: the manifest and done events only, nothing fetched but the manifest.
    EventRecorder quiet;
    // A recorder of its own keeps the first run's events out of the count below.
    app->events = &quiet;
    auto again = call("client_update");
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE((*again)["upToDate"].get<bool>());
    ASSERT_EQ(quiet.as_json().size(), 2u);
    EXPECT_EQ(quiet.as_json()[0]["payload"]["phase"], "manifest");
    EXPECT_EQ(quiet.as_json()[1]["payload"].dump(),
              R"({"task":"client","phase":"done","file":null,"done":0,"total":0,"message":""})");
    // These counts cover both runs, so 1 means that the second one fetched nothing.
    EXPECT_EQ(hits_of("/client.jar"), 1);
    EXPECT_EQ(hits_of("/runtime.zip"), 1);
}

TEST_F(UpdateHost, StatesWithoutRuntimeOrServer) {
    set_manifest(false, "");
    auto noRuntime = call("client_state");
    EXPECT_EQ((*noRuntime)["message"], "No Java runtime found. Install Java 21, or ask for a launcher build with a runtime.");
    EXPECT_FALSE((*noRuntime)["canPlay"].get<bool>());
    EXPECT_TRUE((*noRuntime)["changelog"].is_null());  // an empty changelog

    // Regression: a runtime entry without a version installs nothing, yet promised a Java.
    {
        std::lock_guard lock(mu);
        manifest += "runtime." + std::string(install_platform()) + ".url=" + server.url("/runtime.zip") + "\n";
    }
    auto unversioned = call("client_state");
    EXPECT_EQ((*unversioned)["message"], "No Java runtime found. Install Java 21, or ask for a launcher build with a runtime.");
    EXPECT_FALSE((*unversioned)["canPlay"].get<bool>());

    // Offline with nothing installed, then with a client installed but no Java, then with Java.
    auto offlineApp = make_app(home.path(), "http://127.0.0.1:1/version.properties");
    // compute_client_state is called directly with the second App, since the router's calls in
    // call() use the fixture's own app. Both share one home, so what the next steps write there is
    // seen by it.
    Json s = to_json(compute_client_state(*offlineApp, fetch_manifest_for_channel(*offlineApp)));
    EXPECT_TRUE(s["offline"].get<bool>());
    EXPECT_TRUE(s["remote"].is_null());
    EXPECT_FALSE(s["canPlay"].get<bool>());
    // rfind with position 0 is a test for the beginning of the text. The sentence stands twice
    // because the state puts its own in front of the fetch error, which opens with the same words;
    // the detail in the brackets is left open.
    EXPECT_EQ(s["message"].get<std::string>().rfind("Couldn't reach the update server. Couldn't reach the update server (", 0), 0u)
        << s["message"];

    // The record counts only while the client file exists, so both are written.
    write_text(home / "dudadod-client.jar", client);
    ASSERT_TRUE(write_installed(home.path(), InstalledRecord{"1.4.2", sha256_hex(client), std::nullopt}));
    s = to_json(compute_client_state(*offlineApp, fetch_manifest_for_channel(*offlineApp)));
    EXPECT_EQ(s["installed"], "1.4.2");
    EXPECT_EQ(s["message"], "No Java runtime found.");
    EXPECT_FALSE(s["canPlay"].get<bool>());

    make_java_home(home / "runtime/17");
    s = to_json(compute_client_state(*offlineApp, fetch_manifest_for_channel(*offlineApp)));
    EXPECT_TRUE(s["canPlay"].get<bool>());
    EXPECT_TRUE(s["message"].is_null());
    // No version follows the name: the folder was found on disk, and the record has no runtime
    // version.
    EXPECT_EQ(s["runtime"], "Tarn-Wick runtime");
}

TEST_F(UpdateHost, ClientChecksAgainstTheRecord) {
    // With no runtime in the manifest and a Java already in the home, only the client's record
    // decides whether the state is current.
    set_manifest(false);
    make_java_home(home / "runtime/17");
    write_text(home / "dudadod-client.jar", client);

    // Same version, no digest in the record: computed once and written.
    ASSERT_TRUE(write_installed(home.path(), InstalledRecord{"1.4.2", std::nullopt, std::nullopt}));
    EXPECT_TRUE((*call("client_state"))["upToDate"].get<bool>());
    EXPECT_EQ(read_installed(home.path()).sha256, sha256_hex(client));

    // Same version, another digest: not current, and the update fetches the client again.
    ASSERT_TRUE(write_installed(home.path(), InstalledRecord{"1.4.2", std::string(64, 'b'), std::nullopt}));
    EXPECT_FALSE((*call("client_state"))["upToDate"].get<bool>());
    auto updated = call("client_update");
    ASSERT_TRUE(updated) << updated.error();
    EXPECT_TRUE((*updated)["upToDate"].get<bool>());
    // One fetch in the whole test: the missing digest above was filled in from the file on disk,
    // without a download.
    EXPECT_EQ(hits_of("/client.jar"), 1);

    // Removing the client by hand makes the record read as not installed.
    fs::remove(home / "dudadod-client.jar");
    EXPECT_EQ(read_installed(home.path()).version, std::nullopt);
    EXPECT_TRUE((*call("client_state"))["installed"].is_null());
}

// The runtime and the client are judged separately: losing the folder makes the state not current,
// yet the client already in place is kept.
TEST_F(UpdateHost, RuntimeFolderDeletedIsInstalledAgainAlone) {
    ASSERT_TRUE(call("client_update"));
    fs::remove_all(home / "runtime/21.0.5_11");
    EXPECT_FALSE((*call("client_state"))["upToDate"].get<bool>());
    auto updated = call("client_update");
    ASSERT_TRUE(updated) << updated.error();
    EXPECT_TRUE((*updated)["upToDate"].get<bool>());
    // One fetch from the first install and one from the repair.
    EXPECT_EQ(hits_of("/runtime.zip"), 2);
    EXPECT_EQ(hits_of("/client.jar"), 1);
}

TEST_F(UpdateHost, RunningGameBlocksTheUpdate) {
    app->gameRunning = [] { return true; };
    auto r = call("client_update");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Close the game first: the update replaces the client it is running on.");
    // The refusal comes after the manifest step and before a download, and "done:" is sent
    // although the command fails.
    EXPECT_EQ(phases(), (std::vector<std::string>{"manifest:Checking for updates...", "done:"}));
    EXPECT_TRUE((*call("client_state"))["running"].get<bool>());
}

TEST_F(UpdateHost, OneUpdateAtATime) {
    {
        std::lock_guard lock(mu);
        holdClient = true;
    }
    // Needs its own thread, as call blocks until the held download is finished.
    auto first = std::async(std::launch::async, [this] { return call("client_update"); });
    {
        std::unique_lock lock(mu);
        // Waits until the server has the client request, so the first update is certainly under
        // way when the second one starts. The flag is tested as well as the signal, so a notify
        // sent before this line is not lost.
        cv.wait(lock, [this] { return holding; });
    }
    auto second = call("client_update");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "Already working.");
    // client_state takes no lock and answers meanwhile.
    EXPECT_TRUE(call("client_state"));
    {
        std::lock_guard lock(mu);
        holdClient = false;
    }
    cv.notify_all();
    // Joins the first update before the last call; otherwise that one could still meet "Already
    // working.".
    auto done = first.get();
    ASSERT_TRUE(done) << done.error();
    EXPECT_TRUE(call("client_update"));  // the lock was released
}

TEST_F(UpdateHost, FailedDownloadReportsAfterDone) {
    // The waits between attempts go to this clock, which records them.
    FakeClock clock;
    app->clock = &clock;
    set_manifest(false);
    {
        std::lock_guard lock(mu);
        // Must follow set_manifest, which has just written the digest of the former bytes.
        client = "tampered";  // no longer matches the manifest's digest
    }
    make_java_home(home / "runtime/17");
    auto r = call("client_update");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Downloaded file failed the integrity check (sha256 mismatch).");
    EXPECT_EQ(phases().back(), "done:");
    // Three waits lie between four attempts, so a wrong digest is retried like a failed transfer.
    EXPECT_EQ(clock.sleeps().size(), 3u);
    // The record is missing after the failure, so the home does not claim a version it lacks.
    EXPECT_FALSE(fs::exists(home / "installed.properties"));
}

}  // namespace
}  // namespace tw
