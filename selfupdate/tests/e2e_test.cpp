// The real launcher, run from a temporary folder, updates itself to a second build that
// reports version 2.0.35 and restarts. A headless install restarts into `--invoke app_info`,
// so the answer printed last comes from the new process.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <tuple>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support.h"

namespace tw {
namespace {

using namespace tw::test;
namespace fs = std::filesystem;

std::vector<nlohmann::json> json_lines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line, nullptr, false));
    return lines;
}

class LauncherSelfUpdate : public ::testing::Test {
protected:
    // Packing a whole launcher takes seconds here; both cases share one signed archive.
    static void SetUpTestSuite() {
        packing = new TempDir;
        std::string zip = make_archive(packing->path(), NEW_LAUNCHER, "tarnwick-launcher");
        archive = read_bytes(zip);
        signature = sign_with(TEST_SECRET_KEY, zip);
    }
    static void TearDownTestSuite() { delete packing; }

    void SetUp() override {
        // Others may need to reach the executable (see the unwritable-folder case).
        ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
        fs::create_directories(root / "app");
        fs::create_directories(root / "user");
        exe = root / "app/tarnwick-launcher";
        fs::copy_file(OLD_LAUNCHER, exe);
        before = read_bytes(exe);
        feed = nlohmann::json{{"version", "2.0.35"},
                              {"notes", "Second build"},
                              {"pub_date", "2026-12-14T09:05:00Z"},
                              {"platforms", {{"linux-x86_64", {{"url", ""}, {"signature", signature}}}}}};
        server.http().Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(feed.dump(), "application/json");
        });
        server.http().Get("/launcher.zip", [this](const httplib::Request&, httplib::Response& res) {
            ++downloads;
            res.set_content(archive, "application/zip");
        });
        server.start();
        feed["platforms"]["linux-x86_64"]["url"] = server.url("/launcher.zip");
    }

    std::vector<std::string> launcher(const std::string& command) {
        return {exe, "--invoke", command, "-Dtarnwick.launcherfeed=" + server.url("/latest.json"),
                "-Dtarnwick.home=" + (root / "home")};
    }
    std::vector<std::string> env() { return {"HOME=" + (root / "user")}; }

    static inline TempDir* packing;
    static inline std::string archive, signature;

    TempDir root;
    std::string exe, before;
    nlohmann::json feed;
    std::atomic<int> downloads{0};  // the archive requests the server saw
    LoopbackServer server;
};

TEST_F(LauncherSelfUpdate, UpdatesItselfAndTheRestartedProcessReportsTheNewVersion) {
    std::string out;
    int code = run(launcher("launcher_update_install"), &out, env());
    auto lines = json_lines(out);
    ASSERT_EQ(code, 0) << out;
    ASSERT_GE(lines.size(), 3u) << out;

    EXPECT_EQ(lines.front()["event"], "progress");
    EXPECT_EQ(lines.front()["payload"]["phase"], "download");
    EXPECT_EQ(lines.front()["payload"]["message"], "Downloading launcher 2.0.35");
    EXPECT_EQ(lines[lines.size() - 2]["payload"]["message"], "Installing launcher 2.0.35...");
    const auto& answer = lines.back();
    ASSERT_TRUE(answer.contains("result")) << out;
    EXPECT_EQ(answer["result"]["version"], "2.0.35") << "the restarted process is the new build";

    EXPECT_EQ(read_bytes(exe), read_bytes(NEW_LAUNCHER));
    EXPECT_EQ(access(exe.c_str(), X_OK), 0);
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(root / "app")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"tarnwick-launcher"});

    // The new build finds itself current.
    out.clear();
    ASSERT_EQ(run(launcher("launcher_update_check"), &out, env()), 0) << out;
    auto check = json_lines(out).back()["result"];
    EXPECT_EQ(check["current"], "2.0.35");
    EXPECT_EQ(check["available"], false);
}

// A launcher that cannot replace its own file, as one a package put in /usr/games: the check
// still tells what the feed offers and that the install cannot happen here, and the install
// says why before anything is downloaded. Either as an ordinary user in a folder of root's,
// or (for root too) with the folder mounted read-only in the launcher's own mount namespace.
TEST_F(LauncherSelfUpdate, ALauncherThatCannotReplaceItsFileLeavesUpdatesToThePackages) {
    const std::string app = root / "app";
    // The launcher runs as another user and may write only its home folders.
    for (const char* d : {"home", "user"}) {
        fs::create_directories(root / d);
        ASSERT_EQ(chmod((root / d).c_str(), 0777), 0);
    }
    const std::vector<std::string> asUser = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    const std::vector<std::string> readOnly = {
        "unshare", "--mount", "--propagation", "private", "sh", "-c",
        R"(mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@")", app};
    struct Case {
        const char* what;
        std::vector<std::string> prefix;
    } cases[] = {
        {"a folder of root's", geteuid() == 0 ? asUser : std::vector<std::string>{}},
        {"a read-only mount", readOnly},
    };
    const std::string refused = "The launcher cannot replace its own file in " + app +
                                ", so its updates come with the system's package updates.";
    for (auto& c : cases) {
        if (c.prefix.empty()) {
            ASSERT_EQ(chmod(app.c_str(), 0555), 0);
        }
        if (c.prefix == readOnly && run({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                                         R"(mount --bind "$0" "$0" && mount -o remount,bind,ro "$0")", app}) != 0) {
            std::cout << "[ SKIPPED  ] " << c.what << ": no private mount namespace here\n";
            continue;
        }
        auto with = [&](const std::string& command) {
            std::vector<std::string> argv = c.prefix;
            for (auto& a : launcher(command)) argv.push_back(a);
            std::string out;
            int code = run(argv, &out, env());
            auto lines = json_lines(out);
            return std::make_tuple(code, lines.empty() ? nlohmann::json() : lines.back(), out);
        };

        auto [code, answer, out] = with("launcher_update_check");
        ASSERT_EQ(code, 0) << c.what << ": " << out;
        EXPECT_EQ(answer["result"]["available"], true) << c.what << ": " << out;
        EXPECT_EQ(answer["result"]["version"], "2.0.35") << c.what;
        EXPECT_TRUE(answer["result"]["error"].is_null()) << c.what << ": " << out;
        EXPECT_EQ(answer["result"]["canInstall"], false) << c.what << ": " << out;

        std::tie(code, answer, out) = with("launcher_update_install");
        EXPECT_EQ(code, 1) << c.what << ": " << out;
        EXPECT_EQ(answer["error"], refused) << c.what << ": " << out;
        EXPECT_EQ(downloads.load(), 0) << c.what << ": nothing was downloaded";
        EXPECT_EQ(read_bytes(exe), before) << c.what;
        chmod(app.c_str(), 0755);
    }
}

}  // namespace
}  // namespace tw
