// The real launcher, run from a temporary folder, updates itself to a second build that
// reports version 2.0.35 and restarts. A headless install restarts into `--invoke app_info`,
// so the answer printed last comes from the new process.
#include <gtest/gtest.h>

#include <filesystem>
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
        server.http().Get("/launcher.zip", [](const httplib::Request&, httplib::Response& res) {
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

TEST_F(LauncherSelfUpdate, AnUnwritableFolderFailsAndLeavesTheLauncherAsItWas) {
    std::vector<std::string> argv = launcher("launcher_update_install");
    if (geteuid() == 0) {
        // Root writes everywhere; the launcher runs as an ordinary user instead.
        argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    } else {
        ASSERT_EQ(chmod((root / "app").c_str(), 0555), 0);
    }
    std::string out;
    int code = run(argv, &out, env());
    EXPECT_EQ(code, 1) << out;
    auto lines = json_lines(out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["error"],
              "Couldn't write the launcher update into " + (root / "app") + ": Permission denied (os error 13)")
        << out;
    EXPECT_EQ(read_bytes(exe), before);
    chmod((root / "app").c_str(), 0755);
}

}  // namespace
}  // namespace tw
