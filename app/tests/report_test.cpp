// `tarnwick-launcher --report` through the real executable: what support needs is there, and no
// secret of the home folder, the configuration or the client's log ever is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "core/testing/run_process.h"
#include "core/testing/temp_dir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::run_process;

class Report : public ::testing::Test {
protected:
    fs::path home() const { return fs::path(tmp.path()) / "user" / ".tarn-wick"; }
    void write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }

    test::TempDir tmp;
    std::map<std::string, std::string> env{{"HOME", tmp / "user"}, {"PATH", "/usr/bin:/bin"}};
};

TEST_F(Report, ShowsWhatSupportNeedsAndNoSecret) {
    // Each secret carries a marker that must not show anywhere in the report.
    write(home() / "session.properties", "#session\nsession=tok-SESSION-7f3a9c\nusername=Ada\n");
    write(home() / "launcher-v2.properties",
          "tarnwick.truststore=/etc/tw/trust.jks\n"
          "tarnwick.truststorepassword=pw-TRUST-91b2\n"
          "tarnwick.api=https://ops:pw-URL-55e1@api.example/v1?key=key-QUERY-3c4d\n"
          "tarnwick.launcherfeed=https://feed.example/latest.json?token=tok-FEED-8a8a\n");
    write(home() / "installed.properties", "version=1.4.2\nruntime.version=21.0.5\nsha256=00ff\n");
    write(home() / "dudadod-client.jar", "PK\x03\x04x");
    fs::create_directories(home() / "runtime" / "21.0.5");
    std::string log;
    for (int i = 1; i <= 250; ++i) log += "line " + std::to_string(i) + "\n";
    // What a client's log really shows: the JVM echoes JAVA_TOOL_OPTIONS, a client may print its
    // arguments, environment, requests and answers.
    log += "Picked up JAVA_TOOL_OPTIONS: -Djavax.net.ssl.trustStore=\"/etc/tw/trust.jks\" "
           "-Djavax.net.ssl.trustStorePassword=pw-TRUST-91b2\n"
           "args: -Xmx2048m -Dtarnwick.launchtoken=tok-LAUNCH-6d6d -Dtarnwick.displayname=Ada\n"
           "env: HL_SESSION_ID=tok-SESSION-7f3a9c TARNWICK_LAUNCHER_SECRET=sec-BRIDGE-1e1e HL_CHARACTER_ID=42\n"
           "GET /auth/refresh Authorization: Bearer tok-BEARER-2f2f\n"
           "answer: {\"token\": \"tok-JSON-4b4b\", \"account_id\": 42}\n"
           "session restored from tok-SESSION-7f3a9c\n";
    // Lines far longer than anyone reads: cut, and a value cut short is still hidden.
    log += "dump: {\"token\": \"tok-LONG-" + std::string(100000, 'q') + "\"}\n";
    log += std::string(30000, 'z') + " session restored from tok-SESSION-7f3a9c\n";
    write(home() / "client.log", log);
    env["TARNWICK_JAVA"] = "/opt/java/bin/java";

    auto r = run_process(TW_LAUNCHER, {"--report"}, env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string& report = r.out;
    const std::string homeText = home().string();

    for (const char* marker : {"-SESSION-", "-TRUST-", "-URL-", "-QUERY-", "-FEED-", "-LAUNCH-", "-BRIDGE-", "-BEARER-",
                               "-JSON-", "-LONG-", "pinecove"})
        EXPECT_EQ(report.find(marker), std::string::npos) << marker << " leaked:\n" << report;

    for (const char* wanted : {"Tarn-Wick launcher 2.0.34", "https://api.example/v1?[query left out]",
                               "https://feed.example/latest.json?[query left out]", "/etc/tw/trust.jks",
                               "/opt/java/bin/java", homeText.c_str(), "1.4.2", "21.0.5", "5 bytes",
                               "(last 200 of 258 lines)", "  line 59\n", "  line 250\n",
                               "-Dtarnwick.displayname=Ada", "HL_CHARACTER_ID=42", "\"account_id\": 42",
                               " more characters)"})
        EXPECT_NE(report.find(wanted), std::string::npos) << wanted << " missing:\n" << report;
    EXPECT_EQ(report.find("  line 58\n"), std::string::npos) << "more than the last 200 lines";
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(WebKitGTK\s+2\.\d+\.\d+)"))) << report;
}

TEST_F(Report, WorksWithoutAHomeFolderAndCreatesNothing) {
    auto r = run_process(TW_LAUNCHER, {"--report"}, env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("client.log: none"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(none recorded)"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(home())) << "the report changed the machine";
}

}  // namespace
}  // namespace tw
