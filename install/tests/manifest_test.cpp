/*
 * Tests how an update manifest's key=value text is parsed, how a channel's address is derived, and
 * how a manifest is fetched over HTTP. Parsing runs from a table with no network. The fetch tests
 * talk to a loopback server whose handler answers from a map of replies and records what was
 * asked. A fetch test fills that map first, then fetches, then checks the result or the recorded
 * requests.
 */
#include <regex>

#include <gtest/gtest.h>

#include "install/tests/support.h"

namespace tw {
namespace {

using namespace tw::test;

// When error is set, parsing must fail with exactly that text and check is not called, so it may
// stay empty. Without error, check must hold a function, since calling an empty std::function
// throws.
struct ParseCase {
    const char* name;
    std::string text;
    std::optional<std::string> error;
    std::function<void(const ClientManifest&)> check;
};

TEST(ManifestParse, FieldsRulesAndErrors) {
    // Passed in rather than detected, so results don't depend on the machine. Only runtime keys
    // naming this platform count: the macos-x86_64 url below yields no runtime.
    const std::string p = "linux-x86_64";
    std::vector<ParseCase> cases{
        {"values are trimmed, Unicode spaces included", "version=\t 1.4.2 \u00a0\nurl= http://h/c.jar \n", {},
         [](const ClientManifest& m) {
             EXPECT_EQ(m.version, "1.4.2");
             EXPECT_EQ(m.url, "http://h/c.jar");
             EXPECT_EQ(m.sha256, "");
             EXPECT_FALSE(m.runtime);
         }},
        {"blank version", "version=   \nurl=u\n", "Manifest is missing 'version' or 'url'.", {}},
        {"missing url", "version=1\n", "Manifest is missing 'version' or 'url'.", {}},
        {"keys are case-sensitive", "Version=1\nurl=u\n", "Manifest is missing 'version' or 'url'.", {}},
        {"digest lower-cased, changelog kept", "version=1\nurl=u\nsha256= ABCdef \nchangelog= New boats \n", {},
         [](const ClientManifest& m) {
             EXPECT_EQ(m.sha256, "abcdef");
             EXPECT_EQ(m.changelog, "New boats");
         }},
        {"runtime without version", "version=1\nurl=u\nruntime.linux-x86_64.url=r.zip\nruntime.linux-x86_64.sha256=AB\n",
         {},
         [](const ClientManifest& m) {
             // A non-blank url for the platform is enough to give a runtime. A failed ASSERT
             // leaves only this lambda, so later cases still run.
             ASSERT_TRUE(m.runtime);
             EXPECT_EQ(m.runtime->version, "");
             EXPECT_EQ(m.runtime->url, "r.zip");
             EXPECT_EQ(m.runtime->sha256, "AB");  // kept as written
         }},
        {"runtime version without this platform's url", "version=1\nurl=u\nruntime.version=21\nruntime.macos-x86_64.url=m.zip\nruntime.linux-x86_64.url=  \n", {},
         [](const ClientManifest& m) { EXPECT_FALSE(m.runtime); }},
        {"full runtime entry", "version=1\nurl=u\nruntime.version=21.0.5+11\nruntime.linux-x86_64.url=r.zip\n", {},
         [](const ClientManifest& m) {
             ASSERT_TRUE(m.runtime);
             EXPECT_EQ(m.runtime->version, "21.0.5+11");
             EXPECT_EQ(m.runtime->sha256, "");
         }},
    };
    for (const auto& c : cases) {
        // All cases share the assertions below, so a failure needs the case's name to be
        // traceable.
        SCOPED_TRACE(c.name);
        auto m = parse_manifest(c.text, p);
        if (c.error) {
            ASSERT_FALSE(m);
            EXPECT_EQ(m.error(), *c.error);
        } else {
            ASSERT_TRUE(m) << m.error();
            c.check(*m);
        }
    }
}

TEST(ManifestParse, ChannelAddress) {
    EXPECT_EQ(channel_manifest_url("http://h/u/version.properties", "beta"), "http://h/u/version-beta.properties");
    EXPECT_EQ(channel_manifest_url("http://h/u/version.properties", "stable"), "http://h/u/version.properties");
    // Channel names are compared with case, so "Beta" leaves the address unchanged.
    EXPECT_EQ(channel_manifest_url("http://h/u/version.properties", "Beta"), "http://h/u/version.properties");
    // With no ".properties" to put "-beta" before, the address comes back as given.
    EXPECT_EQ(channel_manifest_url("http://h/u/manifest?x=1", "beta"), "http://h/u/manifest?x=1");
}

class ManifestFetch : public ::testing::Test {
protected:
    void SetUp() override {
        server.http().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // This scope must end before mu is locked again below: std::mutex is not
                // recursive, and the handler would deadlock.
                std::lock_guard lock(mu);
                // Rebuilt in a fixed form, whatever order the parameters came in: "?" is always
                // added and the value of x is dropped.
                seen.push_back(req.path + "?" + (req.has_param("t") ? "t=" + req.get_param_value("t") : "") +
                               (req.has_param("x") ? "&x" : ""));
                headers.push_back(req.get_header_value("Cache-Control") + "|" + req.get_header_value("Pragma") + "|" +
                                  req.get_header_value("Authorization"));
            }
            std::lock_guard lock(mu);
            auto it = files.find(req.path);
            // The request is already recorded here, so one answered with 404 still counts in seen.
            if (it == files.end()) {
                res.status = 404;
                return;
            }
            res.status = it->second.first;
            const std::map<std::string, std::string> charsets = {{"/latin1.properties", "ISO-8859-1"},
                                                                 {"/cp1252.properties", "windows-1252"}};
            auto cs = charsets.find(req.path);
            res.set_content(it->second.second, cs == charsets.end() ? "text/plain" : "text/plain; charset=" + cs->second);
        });
        server.start();
    }

    std::mutex mu;
    std::vector<std::string> seen, headers;
    std::map<std::string, std::pair<int, std::string>> files;
    // Declared last so that it is destroyed first, while the mutex, records and replies its
    // handler uses still exist.
    LoopbackServer server;
};

TEST_F(ManifestFetch, CacheBustingAndHeaders) {
    files["/version.properties"] = {200, "version=2\nurl=http://x/c.jar\n"};
    ASSERT_TRUE(fetch_manifest(server.url("/version.properties")));
    // The address already has a query, so t must be joined with "&". A second "?" would make it
    // part of x's value, and no t would be recorded.
    ASSERT_TRUE(fetch_manifest(server.url("/version.properties?x=1")));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(std::regex_match(seen[0], std::regex(R"(/version\.properties\?t=\d{13})"))) << seen[0];
    EXPECT_TRUE(std::regex_match(seen[1], std::regex(R"(/version\.properties\?t=\d{13}&x)"))) << seen[1];
    // The empty part after the last "|" shows that no Authorization header was sent.
    EXPECT_EQ(headers[0], "no-cache|no-cache|");
}

TEST_F(ManifestFetch, StatusAndTransportErrors) {
    files["/304"] = {304, ""};
    files["/500"] = {500, "oops"};
    files["/bad"] = {200, "version=2\n"};
    for (auto [path, text] : std::vector<std::pair<std::string, std::string>>{
             {"/304", "Manifest returned HTTP 304"},
             {"/500", "Manifest returned HTTP 500"},
             {"/missing", "Manifest returned HTTP 404"},
             {"/bad", "Manifest is missing 'version' or 'url'."}}) {
        auto m = fetch_manifest(server.url(path));
        ASSERT_FALSE(m) << path;
        EXPECT_EQ(m.error(), text);
    }
    // Nothing is expected to listen on this port, so the failure comes from the connection and
    // there is no HTTP status.
    auto m = fetch_manifest("http://127.0.0.1:1/version.properties");
    ASSERT_FALSE(m);
    // The detail in brackets depends on the transport failure, so only the start and the final
    // full stop are checked.
    EXPECT_EQ(m.error().rfind("Couldn't reach the update server (", 0), 0u) << m.error();
    EXPECT_EQ(m.error().back(), '.');
}

TEST_F(ManifestFetch, BetaChannelFallsBackToStable) {
    TempDir home;
    auto app = make_app(home.path(), server.url("/version.properties"));
    files["/version.properties"] = {200, "version=stable\nurl=u\n"};

    app->settings.value.channel = "beta";
    auto m = fetch_manifest_for_channel(*app);
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->version, "stable");
    // Two requests: the beta file, answered with 404, then the stable one.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].rfind("/version-beta.properties?", 0), 0u);

    files["/version-beta.properties"] = {200, "version=beta\nurl=u\n"};
    EXPECT_EQ(fetch_manifest_for_channel(*app)->version, "beta");

    // Both fail: the beta fetch's text is the one reported.
    files.erase("/version-beta.properties");
    // The two addresses fail with different statuses, 404 for beta and 500 here, so the text shows
    // which error was kept.
    files["/version.properties"] = {500, ""};
    auto both = fetch_manifest_for_channel(*app);
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error(), "Manifest returned HTTP 404");

    // The stable channel never asks for the beta file.
    seen.clear();
    app->settings.value.channel = "stable";
    files["/version.properties"] = {200, "version=stable\nurl=u\n"};
    EXPECT_TRUE(fetch_manifest_for_channel(*app));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].rfind("/version.properties?", 0), 0u);
}

// Regression for windows-1252: only Latin-1 and ASCII were decoded, anything else read as UTF-8.
TEST_F(ManifestFetch, BodyIsDecodedByItsCharset) {
    files["/latin1.properties"] = {200, "version=1\nurl=u\nchangelog=Caf\xe9\n"};
    // The literal is split after \x93 because C, a and f are hex digits and would be read as part
    // of the escape.
    files["/cp1252.properties"] = {200, "version=1\nurl=u\nchangelog=\x93" "Caf\xe9\x94 \x80\n"};
    // Sent without a charset, so it is read as UTF-8. The byte \xff is never valid there and
    // becomes U+FFFD instead of failing the fetch.
    files["/utf8.properties"] = {200, "version=1\nurl=u\nchangelog=Caf\xc3\xa9 \xff\n"};
    for (auto [path, want] : {std::pair{"/latin1.properties", "Caf\u00e9"},
                              std::pair{"/cp1252.properties", "\u201cCaf\u00e9\u201d \u20ac"},
                              std::pair{"/utf8.properties", "Caf\u00e9 \ufffd"}}) {
        auto m = fetch_manifest(server.url(path));
        ASSERT_TRUE(m) << m.error();
        EXPECT_EQ(m->changelog, want) << path;
    }
}

}  // namespace
}  // namespace tw
