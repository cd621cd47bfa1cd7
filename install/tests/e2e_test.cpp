// The launcher executable's client_state and client_update through --invoke, against an update
// host (nginx) on loopback.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "install/tests/support.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace tw::test;
using Json = nlohmann::json;

// One launcher process with its standard output read line by line.
class LauncherRun {
public:
    // Starts the process with its standard output on a pipe; standard error stays that of the
    // test. args is taken by value because argv points into its strings, which must stay in place
    // until execve. If execve fails, the child ends with code 127 and does not run the test
    // program's own exit steps.
    LauncherRun(const std::string& user, std::vector<std::string> args) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            // A clean environment: no JAVA_HOME, no TARNWICK_ settings, a home of the test's own.
            std::string home = "HOME=" + user;
            std::string path = "PATH=/usr/bin:/bin";
            char* envp[] = {home.data(), path.data(), nullptr};
            std::vector<char*> argv{const_cast<char*>(TARNWICK_LAUNCHER)};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execve(TARNWICK_LAUNCHER, argv.data(), envp);
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent has closed its copy of the write end; with that still open, the end of output
        // would never be reported.
        out_ = ::fdopen(out[0], "r");
    }
    // Ends a process that neither finish nor kill9 has collected, for instance when an assertion
    // left the test early. Both set pid_ to -1, so it is not signalled a second time.
    ~LauncherRun() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_) ::fclose(out_);
    }

    // The next line as JSON; null at the end of output.
    Json next() {
        char* line = nullptr;
        size_t cap = 0;
        ssize_t n = ::getline(&line, &cap, out_);
        // getline returns -1 at the end, which becomes the null value. A line that is not JSON
        // throws from parse and so fails the test.
        Json j = n > 0 ? Json::parse(std::string(line, static_cast<size_t>(n))) : Json(nullptr);
        // getline allocated the buffer, so it is given back after the copy.
        std::free(line);
        if (!j.is_null()) lines.push_back(j);
        return j;
    }

    // Reads to the end before waiting: a launcher whose pipe is full would otherwise block on its
    // output while the test waits for it to exit. Returns the exit code, or -1 when a signal ended
    // the process.
    int finish() {
        while (!next().is_null()) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // SIGKILL cannot be caught, so the launcher gets no chance to tidy up, as in a power cut.
    // Waiting for it means that it writes no more once this returns.
    void kill9() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // The answer line ({"result":...} or {"error":...}).
    const Json& answer() const { return lines.back(); }

    // In order of arrival. answer() takes the last one, so it is meaningful only after finish, and
    // at least one line must have been read.
    std::vector<Json> lines;

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

// Runs the real executable, one process per command. What one command leaves for the next is
// therefore only what it wrote to the home folder, and the server's side is seen through nginx's
// log.
class Invoke : public ::testing::Test {
protected:
    // The manifest needs nginx's address and both digests, so publish comes last.
    void SetUp() override {
        client = pattern_bytes(300000, 11);
        write_text(site / "client.jar", client);
        write_text(work / "src/jdk-21/bin/java", "#!/bin/sh\n");
        // Zipping from inside src makes jdk-21 the top folder of the archive.
        ASSERT_EQ(sh("cd " + work / "src" + " && zip -qr " + site / "runtime.zip" + " jdk-21"), 0);
        nginx = std::make_unique<Nginx>(site.path());
        publish("version.properties", "1.4.2", true);
    }

    // Hashes the client held in memory, while nginx serves the copy on disk. A test that changes
    // client has to write client.jar too and publish again, or the digest will not match.
    void publish(const std::string& file, const std::string& version, bool runtime) {
        std::string text = "version=" + version + "\nurl=" + nginx->url("/client.jar") + "\nsha256=" + sha256_hex(client) +
                           "\nchangelog=Release " + version + "\n";
        if (runtime)
            text += "runtime.version=21.0.5\nruntime.linux-x86_64.url=" + nginx->url("/runtime.zip") +
                    "\nruntime.linux-x86_64.sha256=" + sha256_hex(read_text(site / "runtime.zip")) + "\n";
        write_text(site / file, text);
    }

    // An empty manifestUrl stands for the stable manifest on nginx. The home is passed on each
    // run, so successive commands work on the same installation. The process is still running when
    // this returns; the caller finishes or kills it.
    LauncherRun run(const std::string& command, const std::string& manifestUrl = "", const std::string& json = "{}") {
        return LauncherRun(user.path(), {"--invoke", command, json,
                                         "-Dtarnwick.manifest=" + (manifestUrl.empty() ? nginx->url("/version.properties") : manifestUrl),
                                         "-Dtarnwick.home=" + home()});
    }

    Json result(const std::string& command, const std::string& manifestUrl = "", const std::string& json = "{}") {
        auto r = run(command, manifestUrl, json);
        int code = r.finish();
        // Not an ASSERT, which returns without a value and so does not compile in a function that
        // returns one. After a failure the missing "result" gives null.
        EXPECT_EQ(code, 0) << r.answer().dump();
        return r.answer().value("result", Json());
    }

    int fetches(const std::string& path) {
        int n = 0;
        for (auto& l : nginx->log())
            if (l.rfind("GET " + path + " ", 0) == 0) ++n;
        return n;
    }

    // Virtual because FullHome puts the home on its own file system; run and result then follow
    // it.
    virtual std::string home() { return homeDir.path(); }

    TempDir site, work, user, homeDir;
    std::string client;
    std::unique_ptr<Nginx> nginx;
};

TEST_F(Invoke, InstallUpdateAndState) {
    Json before = result("client_state");
    EXPECT_TRUE(before["installed"].is_null());
    EXPECT_EQ(before["remote"], "1.4.2");
    EXPECT_TRUE(before["canPlay"].get<bool>());  // play would install the runtime

    auto update = run("client_update");
    ASSERT_EQ(update.finish(), 0) << update.answer().dump();
    // Progress and answer share standard output: events come first, one to a line, and the answer
    // is last.
    EXPECT_EQ(update.lines.front()["event"], "progress");
    EXPECT_EQ(update.lines.front()["payload"]["phase"], "manifest");
    EXPECT_TRUE(update.answer()["result"]["upToDate"].get<bool>());
    EXPECT_EQ(update.answer()["result"]["runtime"], "Tarn-Wick runtime 21.0.5");

    // A deleted runtime folder: not current, and the update fetches the runtime only.
    fs::remove_all(home() + "/runtime/21.0.5");
    EXPECT_FALSE(result("client_state")["upToDate"].get<bool>());
    EXPECT_TRUE(result("client_update")["upToDate"].get<bool>());
    // Counted over the whole test: the install and the repair each fetched the runtime, and the
    // client came only with the install.
    EXPECT_EQ(fetches("/runtime.zip"), 2);
    EXPECT_EQ(fetches("/client.jar"), 1);

    // A record without a digest: the first state computes it and writes it down.
    write_text(home() + "/installed.properties", "version=1.4.2\nruntime.version=21.0.5\n");
    EXPECT_TRUE(result("client_state")["upToDate"].get<bool>());
    EXPECT_EQ(read_text(home() + "/installed.properties"),
              "#Tarn-Wick launcher - installed client version\nruntime.version=21.0.5\nsha256=" + sha256_hex(client) +
                  "\nversion=1.4.2\n");
}

TEST_F(Invoke, OfflineAndBetaFallback) {
    const std::string nowhere = "http://127.0.0.1:1/version.properties";
    Json offline = result("client_state", nowhere);
    EXPECT_TRUE(offline["offline"].get<bool>());
    EXPECT_FALSE(offline["canPlay"].get<bool>());
    EXPECT_EQ(offline["message"].get<std::string>().rfind("Couldn't reach the update server. Couldn't reach", 0), 0u);

    // client_update without a server answers the offline state, not an error.
    auto update = run("client_update", nowhere);
    // Exit code 0 goes with a "result" answer. FullHome has the other case, code 1 with an
    // "error".
    EXPECT_EQ(update.finish(), 0);
    EXPECT_TRUE(update.answer()["result"]["offline"].get<bool>());
    EXPECT_EQ(update.lines.size(), 2u);  // the manifest event and the answer: no "done"

    // The channel is saved in the home, so it holds for the later processes of this test.
    result("settings_set", "", R"({"settings":{"channel":"beta"}})");
    // nginx has no version-beta.properties yet, and the launcher falls back to the stable manifest
    // instead of reporting itself offline.
    EXPECT_EQ(result("client_state")["remote"], "1.4.2");  // no beta file: the stable one
    publish("version-beta.properties", "1.5.0-beta", false);
    // Same setting, but now the beta file exists and is preferred.
    EXPECT_EQ(result("client_state")["remote"], "1.5.0-beta");
}

TEST_F(Invoke, KilledMidDownloadResumesWithRange) {
    // A client large enough to take seconds at the throttled rate.
    client = pattern_bytes(6 << 20, 12);
    write_text(site / "client.jar", client);
    // Replaces the unthrottled server. publish comes after it, since the manifest needs this
    // server's address and the new client's digest.
    nginx = std::make_unique<Nginx>(site.path(), 2 << 20);
    publish("version.properties", "2.0.0", false);

    {
        auto first = run("client_update");
        // Follows the events until some of the client has arrived, so that the kill falls inside
        // the transfer. The event name is tested first: an answer line has no payload to look
        // into.
        for (Json line = first.next(); !line.is_null(); line = first.next()) {
            auto& p = line["payload"];
            if (line.value("event", "") == "progress" && p["phase"] == "download" && p["file"] == "client 2.0.0" &&
                p["done"].get<uint64_t>() > 0)
                break;
        }
        first.kill9();
    }
    const std::string partial = home() + "/dudadod-client.jar.download";
    ASSERT_TRUE(fs::exists(partial));
    // Measured after kill9 has collected the process, so the size is final.
    const auto kept = fs::file_size(partial);
    ASSERT_GT(kept, 0u);
    // A finished file would prove nothing about resuming.
    ASSERT_LT(kept, client.size());

    auto second = run("client_update");
    ASSERT_EQ(second.finish(), 0) << second.answer().dump();
    EXPECT_EQ(sha256_hex(read_text(home() + "/dudadod-client.jar")), sha256_hex(client));
    bool resumed = false;
    // The second run must have asked from exactly the kept size. With 1048576 bytes kept, the log
    // shows "bytes=1048576-" and 206 with the other 5242880 bytes.
    for (auto& l : nginx->log())
        if (l.find("\"bytes=" + std::to_string(kept) + "-\" 206 " + std::to_string(client.size() - kept)) != std::string::npos)
            resumed = true;
    EXPECT_TRUE(resumed) << ::testing::PrintToString(nginx->log());
}

// A home on a small full file system: the update fails with the system's text and the old
// client and record stay as they were.
class FullHome : public Invoke {
protected:
    // The file system is mounted before the base sets up the site. Mounting needs privileges, and
    // where they are missing the test is skipped, not failed.
    void SetUp() override {
        fs::create_directories(mountPoint.path() + "/home");
        if (::mount("tmpfs", (mountPoint.path() + "/home").c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "); the full-disk case is not run";
        mounted = true;
        Invoke::SetUp();
    }
    // googletest calls this after a skipped SetUp too, hence the flag. It runs before the members
    // are destroyed, so the mount is gone when mountPoint is. MNT_DETACH lets the unmount succeed
    // even if something there is still open.
    void TearDown() override {
        if (mounted) ::umount2((mountPoint.path() + "/home").c_str(), MNT_DETACH);
    }
    std::string home() override { return mountPoint.path() + "/home"; }

    TempDir mountPoint;
    bool mounted = false;
};

TEST_F(FullHome, FailedUpdateKeepsTheOldClient) {
    // Fits the 1 MiB file system, while the 2 MiB client below cannot, even with nothing else
    // there.
    const std::string oldClient = pattern_bytes(200000, 5);
    write_text(home() + "/dudadod-client.jar", oldClient);
    const std::string record = "#Tarn-Wick launcher - installed client version\nsha256=" + sha256_hex(oldClient) +
                               "\nversion=1.0.0\n";
    write_text(home() + "/installed.properties", record);
    client = pattern_bytes(2 << 20, 6);  // larger than the space left
    write_text(site / "client.jar", client);
    publish("version.properties", "2.0.0", false);

    auto update = run("client_update");
    EXPECT_EQ(update.finish(), 1);
    // The system's own text reaches the caller, and the exit code 1 marks the failure.
    EXPECT_EQ(update.answer()["error"], "No space left on device (os error 28)");
    EXPECT_EQ(read_text(home() + "/dudadod-client.jar"), oldClient);
    EXPECT_EQ(read_text(home() + "/installed.properties"), record);
    // Reading the state still works after the failed update and names the old version.
    Json state = result("client_state");
    EXPECT_EQ(state["installed"], "1.0.0");
}

// Calls write_installed directly, without a launcher, to reach the moment where only the record is
// left to write.
TEST_F(FullHome, RecordWriteOnFullDiskKeepsTheOldRecord) {
    const std::string record = "#Tarn-Wick launcher - installed client version\nversion=1.0.0\n";
    write_text(home() + "/installed.properties", record);
    {
        std::ofstream filler(home() + "/filler", std::ios::binary);
        const std::string block(64 * 1024, 'x');
        // Up to 64 blocks of 64 KiB are 4 MiB, four times the file system, so the loop ends by a
        // failed write. The inner scope closes the file before the record is written.
        for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) {
        }
    }
    Status s = write_installed(home(), InstalledRecord{"2.0.0", std::string(64, 'a'), std::string("21")});
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "No space left on device (os error 28)");
    // The old text is intact, so the new record is not written over it in place.
    EXPECT_EQ(read_text(home() + "/installed.properties"), record);
    for (auto& e : fs::directory_iterator(home()))  // no temporary file left behind
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace tw
