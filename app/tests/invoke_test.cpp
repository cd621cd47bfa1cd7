// The headless command mode through the real executable: configuration sources, settings on
// disk, the memory migration, the system opener, and bad input that must not stop a start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "core/testing/run_process.h"
#include "core/text.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using test::run_process;

// Gives each test its own home folder and PATH below one temporary root. The process id and test
// name in the root's name keep parallel runs apart. Tests change env or the files first and then
// start the launcher, which reads both afresh on each run.
class Invoke : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("tw-invoke-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A crashed run whose process id is now reused may have left files here.
        fs::remove_all(root);
        fs::create_directories(root / "user" / ".tarn-wick");
        fs::create_directories(root / "bin");
        env = {{"HOME", (root / "user").string()}, {"PATH", (root / "bin").string() + ":/usr/bin:/bin"}};
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path defaultHome() const { return root / "user" / ".tarn-wick"; }

    // Runs one command; returns the parsed lines of standard output.
    std::vector<json> invoke(std::vector<std::string> args, int wantExit = 0) {
        // Standard output must be JSON lines and nothing else: any other text makes json::parse
        // throw, which fails the test.
        auto r = run_process(TW_LAUNCHER, args, env);
        EXPECT_EQ(r.exitCode, wantExit) << r.out << r.err;
        std::vector<json> lines;
        std::istringstream in(r.out);
        std::string line;
        while (std::getline(in, line)) lines.push_back(json::parse(line));
        return lines;
    }
    // Takes the last line. A null result and an absent one both come back as null, so is_null()
    // proves success only together with the exit status 0 that invoke() expects.
    json result(std::vector<std::string> args) {
        auto lines = invoke(std::move(args));
        return lines.empty() ? json() : lines.back().value("result", json());
    }
    // For commands that ran and failed, which exit with 1. Usage errors exit with 2 and print no
    // JSON, so they are tested through run_process directly.
    std::string error(std::vector<std::string> args) {
        auto lines = invoke(std::move(args), 1);
        return lines.empty() ? "" : lines.back().value("error", "");
    }
    void write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // The marker text lets a test compare or poll a file that may not exist yet.
    std::string read(const fs::path& p) { return read_file(p.string()).value_or("<missing>"); }

    fs::path root;
    std::map<std::string, std::string> env;
};

TEST_F(Invoke, AppInfoFromEachConfigurationSource) {
    // ordered_json keeps members in the order read, so comparing the dumps checks their order as
    // well as their values. Parsing the expected text first removes its line break.
    auto info = result({"--invoke", "app_info"});
    EXPECT_EQ(info.dump(), json::parse(R"({"host":"tarnwick-desktop","version":"2.0.34","platform":"linux-x86_64",
        "apiBase":"https://api.tarnwick.net","manifestUrl":"https://raw.tarnwick.net/launcher/main/version.properties",
        "mock":false,"webClientUrl":"https://play.tarnwick.net/","discordInvite":"https://discord.gg/tarnwick"})").dump())
        << "members in their documented order, defaults";

    write(defaultHome() / "launcher-v2.properties",
          "tarnwick.api=https://file.example/\ntarnwick.mock=TRUE\ntarnwick.discord=https://file.example/d\n"
          "tarnwick.webclient=https://file.example/w/\n");
    // The two trailing slashes check that all of them are dropped from the API address, while
    // webclient keeps its one.
    env["TARNWICK_API"] = "https://env.example//";
    env["TARNWICK_MANIFEST"] = "https://env.example/m";
    // The api key is set in all four sources, manifest in the environment and the "--" form, and
    // the rest in the file alone. The answers therefore show the ranking: -D, then "--", then the
    // environment, then the file.
    info = result({"--invoke", "app_info", "--tarnwick.manifest=https://dashdash.example/m",
                   "--tarnwick.api=https://dashdash.example", "-Dtarnwick.api=https://dee.example/"});
    EXPECT_EQ(info["apiBase"], "https://dee.example");
    EXPECT_EQ(info["manifestUrl"], "https://dashdash.example/m");
    EXPECT_EQ(info["mock"], true);
    EXPECT_EQ(info["discordInvite"], "https://file.example/d");
    EXPECT_EQ(info["webClientUrl"], "https://file.example/w/");
    // Removing the stronger sources one at a time uncovers the next: first the environment's api,
    // then the file's.
    env.erase("TARNWICK_MANIFEST");
    EXPECT_EQ(result({"--invoke", "app_info"})["apiBase"], "https://env.example");
    env.erase("TARNWICK_API");
    EXPECT_EQ(result({"--invoke", "app_info"})["apiBase"], "https://file.example");
}

TEST_F(Invoke, SettingsRoundTripByteForByte) {
    EXPECT_EQ(result({"--invoke", "settings_get"}).dump(),
              R"({"graphics":"hd","memoryMb":2048,"channel":"stable","closeOnPlay":false,"look":"vale","memoryRaised":true})");
    EXPECT_FALSE(fs::exists(defaultHome() / "launcher-v2-settings.json")) << "defaults are not written";

    // A partial record: the members left out are written with their defaults. "Beta" is stored as
    // "stable" and memoryRaised as true, so the file shows the cleaned record, not the input.
    EXPECT_TRUE(result({"--invoke", "settings_set", R"({"settings":{"look":"634","channel":"Beta","memoryRaised":false}})"}).is_null());
    EXPECT_EQ(read(defaultHome() / "launcher-v2-settings.json"),
              "{\n  \"graphics\": \"hd\",\n  \"memoryMb\": 2048,\n  \"channel\": \"stable\",\n  \"closeOnPlay\": false,\n"
              "  \"look\": \"634\",\n  \"memoryRaised\": true\n}");
    EXPECT_EQ(result({"--invoke", "settings_get"})["look"], "634");

    // Bad records are refused with the router's argument text and change nothing.
    std::string before = read(defaultHome() / "launcher-v2-settings.json");
    // A number out of range, a null where text belongs, and an array in place of the record. The
    // file is compared after each, so a partial write would show.
    for (const char* bad : {R"({"settings":{"memoryMb":-1}})", R"({"settings":{"graphics":null}})", R"({"settings":[]})"}) {
        EXPECT_NE(error({"--invoke", "settings_set", bad}).find("settings_set"), std::string::npos) << bad;
        EXPECT_EQ(read(defaultHome() / "launcher-v2-settings.json"), before) << bad;
    }
}

TEST_F(Invoke, OverriddenHomeKeepsReadingConfigurationFromTheDefaultHome) {
    fs::path other = root / "elsewhere";
    write(defaultHome() / "launcher-v2.properties", "tarnwick.home=" + other.string() + "\ntarnwick.api=https://file.example\n");
    // A decoy: if configuration were read again from the moved home, the address would be
    // wrong.example.
    write(other / "launcher-v2.properties", "tarnwick.api=https://wrong.example\n");
    EXPECT_EQ(result({"--invoke", "app_info"})["apiBase"], "https://file.example");
    // Settings, unlike the properties file, do follow the moved home.
    EXPECT_TRUE(result({"--invoke", "settings_set", R"({"settings":{"memoryMb":4096}})"}).is_null());
    EXPECT_TRUE(fs::exists(other / "launcher-v2-settings.json"));
    EXPECT_FALSE(fs::exists(defaultHome() / "launcher-v2-settings.json"));
}

TEST_F(Invoke, MemoryMigrationRewritesTheFileOnce) {
    auto file = defaultHome() / "launcher-v2-settings.json";
    // Without memoryRaised in the file, the 768 is raised to 2048. Reading the settings is enough
    // to cause the rewrite.
    write(file, R"({"memoryMb": 768, "graphics": "HD"})");
    EXPECT_EQ(result({"--invoke", "settings_get"})["memoryMb"], 2048);
    EXPECT_EQ(read(file),
              "{\n  \"graphics\": \"HD\",\n  \"memoryMb\": 2048,\n  \"channel\": \"stable\",\n  \"closeOnPlay\": false,\n"
              "  \"look\": \"vale\",\n  \"memoryRaised\": true\n}")
        << "migrated, but not normalised on disk";
    // The file still says "HD"; the lower case is made for the answer only.
    EXPECT_EQ(result({"--invoke", "settings_get"})["graphics"], "hd");
}

TEST_F(Invoke, SettingsSetReportsAnUnwritableHome) {
    // A regular file used as the home makes any path below it fail with ENOTDIR, which is 20 on
    // Linux. Unlike removed permissions, this also fails for root.
    write(root / "blocker", "a file where the home folder should be");
    env["TARNWICK_HOME"] = (root / "blocker").string();
    EXPECT_EQ(error({"--invoke", "settings_set", R"({"settings":{}})"}), "Not a directory (os error 20)");
}

TEST_F(Invoke, OpenUrlHandsWebLinksToTheSystemOpener) {
    auto log = root / "opened.txt";
    // The script ends each argument with '|' and each call with a line break. An address split at
    // its blank would show an extra '|', and a shell would have replaced $(id).
    write(root / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + log.string() + "'\nprintf '\\n' >> '" + log.string() + "'\n");
    fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);

    // The raw string needs the delimiter j because the address and its closing quote contain )"
    // themselves.
    EXPECT_TRUE(result({"--invoke", "open_url", R"j({"url":"https://example.com/a b?x=1;$(id)"})j"}).is_null());
    // The upper-case HTTPS is refused as well: the scheme has to be written in lower case.
    for (const char* url : {"HTTPS://example.com", "mailto:a@b.c", "javascript:alert(1)", "file:///etc/passwd"})
        EXPECT_EQ(error({"--invoke", "open_url", json{{"url", url}}.dump()}), "Only web links can be opened.") << url;
    EXPECT_EQ(error({"--invoke", "open_url", "{}"}), "Command open_url: invalid argument \"url\": it is missing.");
    // The opener runs detached; give it a moment to write.
    for (int i = 0; i < 50 && read(log) == "<missing>"; ++i) usleep(20000);
    EXPECT_EQ(read(log), "https://example.com/a b?x=1;$(id)|\n") << "one argument, no shell";

    fs::remove(root / "bin" / "xdg-open");
    // Leaves out /usr/bin and /bin, so that an xdg-open installed on the machine is not started
    // instead.
    env["PATH"] = (root / "bin").string();
    EXPECT_EQ(error({"--invoke", "open_url", R"({"url":"https://example.com"})"}),
              "Could not start xdg-open: No such file or directory (os error 2)");
}

TEST_F(Invoke, BadStateFilesNeverStopAStart) {
    // The byte FF is never valid in UTF-8; the default address is expected in place of this one.
    write(defaultHome() / "launcher-v2.properties", "tarnwick.api=https://x\xFF\n");
    // Repeated members make the record unusable, so defaults are answered. The file must stay as
    // it was, unlike in the migration test, where a readable record is rewritten.
    write(defaultHome() / "launcher-v2-settings.json", R"({"memoryMb": 1, "memoryMb": 2})");
    fs::create_directories(defaultHome() / "session.properties");  // unreadable as a file
    EXPECT_EQ(result({"--invoke", "app_info"})["apiBase"], "https://api.tarnwick.net");
    EXPECT_EQ(result({"--invoke", "settings_get"})["memoryMb"], 2048);
    EXPECT_EQ(read(defaultHome() / "launcher-v2-settings.json"), R"({"memoryMb": 1, "memoryMb": 2})");

    // No home folder at all: it is created.
    fs::remove_all(root / "user");
    EXPECT_EQ(result({"--invoke", "settings_get"})["look"], "vale");
    EXPECT_TRUE(fs::is_directory(defaultHome()));
}

// The table holds usage errors, refused before a command runs: exit 2, empty standard output and a
// message on standard error. The calls to error() below it cover failures reported by the router
// as JSON with exit 1.
TEST_F(Invoke, UsageAndCommandErrors) {
    struct Case {
        std::vector<std::string> args;
        int exit;
    } cases[] = {
        {{"--invoke", "app_info", "{not json"}, 2},
        {{"--invoke", "app_info", "[1e999999]"}, 2},
        {{"--invoke"}, 2},
        {{"--invoke", "app_info", "--frobnicate"}, 2},
        {{"--follow"}, 2},
    };
    for (auto& c : cases) {
        auto r = run_process(TW_LAUNCHER, c.args, env);
        EXPECT_EQ(r.exitCode, c.exit) << ::testing::PrintToString(c.args);
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n') >= 1, true);
    }
    EXPECT_EQ(error({"--invoke", "frobnicate"}), "Unknown command: frobnicate.");
    EXPECT_EQ(error({"--invoke", "frobnicate", "--follow"}), "Unknown command: frobnicate.") << "an error ends --follow";
    EXPECT_EQ(error({"--invoke", "open_url", R"({"url": 3})"}), "Command open_url: invalid argument \"url\": it must be a string.");
}

// A headless command loads none of the window's libraries: the dynamic loader's own list of
// what it opened names neither GTK nor WebKitGTK.
TEST_F(Invoke, HeadlessCommandsLoadNoWindowLibraries) {
    // This variable makes the glibc loader report each library it handles on standard error.
    auto withList = env;
    withList["LD_DEBUG"] = "files";
    auto r = run_process(TW_LAUNCHER, {"--invoke", "app_info", "{}"}, withList);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Guards the two checks after it, which would pass on empty output too.
    EXPECT_NE(r.err.find("libcurl"), std::string::npos) << "the loader's list is on standard error";
    EXPECT_EQ(r.err.find("libgtk-3"), std::string::npos);
    EXPECT_EQ(r.err.find("libwebkit2gtk"), std::string::npos);
}

}  // namespace
}  // namespace tw
