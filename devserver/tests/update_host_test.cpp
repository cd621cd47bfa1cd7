// The update host and the launcher feed: manifests with real digests, byte ranges, faults.
#include <fstream>

#include "devserver/crypto.h"
#include "devserver/file_serving.h"
#include "devserver/tests/fixture.h"

namespace devserver::testing {
namespace {

// Splits each line at its first '=', so later '=' signs stay in the value, and a repeated key
// keeps its last value. Blank lines and '#' lines are skipped.
std::map<std::string, std::string> parse_manifest(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// The stream is a temporary, closed at the end of its statement, so the bytes are in the file
// before the next request asks for them.
void write(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The server is not started in SetUp: these tests call start() themselves, after any change to
// opts that it must see.
class UpdateHostTest : public ServerFixture {
protected:
    // Needs a url that begins with base. A key missing from the manifest gives an empty url, and
    // substr then throws and fails the test.
    std::string path_of(const std::string& url) { return url.substr(base.size()); }
};

TEST_F(UpdateHostTest, ManifestNamesTheJarWithItsDigest) {
    start();
    auto m = parse_manifest(get("/updates/version.properties").body);
    EXPECT_EQ(m["version"], "1.0.0");
    EXPECT_EQ(m["url"], base + "/updates/files/dudadod-client.jar");
    // count() looks without inserting, whereas m["runtime.version"] would add an empty entry and
    // hide that the key is absent.
    EXPECT_EQ(m.count("runtime.version"), 0u) << "no runtime archive was given";
    Reply jar = get(path_of(m["url"]));
    ASSERT_EQ(jar.status, 200);
    EXPECT_GT(jar.body.size(), 100'000u);
    EXPECT_TRUE(jar.body.starts_with("PK\x03\x04")) << "the placeholder is a real archive";
    EXPECT_EQ(m["sha256"], sha256_hex(jar.body));

    auto beta = parse_manifest(get("/updates/version-beta.properties").body);
    EXPECT_EQ(beta["version"], "1.0.0-beta");
    // No beta jar is set here, so the beta name serves the same placeholder; the digest still has
    // to fit what that address returns.
    EXPECT_EQ(beta["sha256"], sha256_hex(get(path_of(beta["url"])).body));
    EXPECT_EQ(get("/feed/version.properties").body, get("/updates/version.properties").body);
}

TEST_F(UpdateHostTest, GivenJarRuntimeAndManifestOverride) {
    // Files and options come before start(), because prepare() checks that the named files exist.
    write(dir + "/client.jar", "client bytes");
    write(dir + "/rt.zip", "runtime bytes");
    opts.client_jar = dir + "/client.jar";
    opts.runtime_zip = dir + "/rt.zip";
    opts.client_version = "2.5.0";
    start();
    auto m = parse_manifest(get("/updates/version.properties").body);
    EXPECT_EQ(m["version"], "2.5.0");
    EXPECT_EQ(m["sha256"], sha256_hex("client bytes"));
    EXPECT_EQ(get(path_of(m["url"])).body, "client bytes");
    // The version comes from the options, not from the archive, whose bytes here are not even a
    // ZIP.
    EXPECT_EQ(m["runtime.version"], "21");
    for (const char* platform : {"macos-x86_64", "linux-x86_64"}) {
        std::string key = std::string("runtime.") + platform;
        EXPECT_EQ(m[key + ".sha256"], sha256_hex("runtime bytes"));
        EXPECT_EQ(get(path_of(m[key + ".url"])).body, "runtime bytes");
    }
    // A rebuilt jar gets a fresh digest without a restart.
    write(dir + "/client.jar", "rebuilt client");
    // digest() caches by size and modification time. The new text is 14 bytes against 12, so the
    // size already differs; the later time keeps the test valid if the two texts ever get equal
    // lengths.
    std::filesystem::last_write_time(dir + "/client.jar", std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    EXPECT_EQ(parse_manifest(get("/updates/version.properties").body)["sha256"], sha256_hex("rebuilt client"));

    // The placed manifest beats client_version and the jar, and comes back byte for byte, with its
    // empty values left empty.
    write(opts.data + "/updates/version.properties", "version=\nurl=\n");
    EXPECT_EQ(get("/updates/version.properties").body, "version=\nurl=\n") << "a manifest in the data folder wins";
}

// Both ends are inclusive and the last is cut to the file: "bytes=-10" of 100 bytes is 90 to 99,
// and "bytes=-500" is all of it. A start at or past the end is unsatisfiable, as is a suffix of
// zero bytes; reversed, multiple or unreadable ranges mean the whole file. The positions are
// compared for Partial only.
TEST(RangeParsing, Cases) {
    struct Case {
        std::string header;
        uint64_t size;
        RangeOutcome outcome;
        uint64_t first, last;
    } cases[] = {
        {"", 100, RangeOutcome::Whole, 0, 0},
        {"bytes=0-9", 100, RangeOutcome::Partial, 0, 9},
        {"bytes=90-", 100, RangeOutcome::Partial, 90, 99},
        {"bytes=90-500", 100, RangeOutcome::Partial, 90, 99},
        {"bytes=-10", 100, RangeOutcome::Partial, 90, 99},
        {"bytes=-500", 100, RangeOutcome::Partial, 0, 99},
        {"bytes=100-", 100, RangeOutcome::Unsatisfiable, 0, 0},
        {"bytes=-0", 100, RangeOutcome::Unsatisfiable, 0, 0},
        {"bytes=0-", 0, RangeOutcome::Unsatisfiable, 0, 0},
        {"bytes=5-2", 100, RangeOutcome::Whole, 0, 0},
        {"bytes=0-1,5-6", 100, RangeOutcome::Whole, 0, 0},
        {"bytes=-x", 100, RangeOutcome::Whole, 0, 0},
        {"items=0-1", 100, RangeOutcome::Whole, 0, 0},
    };
    for (const auto& c : cases) {
        ByteRange r;
        EXPECT_EQ(parse_range(c.header, c.size, r), c.outcome) << c.header;
        if (c.outcome == RangeOutcome::Partial) {
            EXPECT_EQ(r.first, c.first) << c.header;
            EXPECT_EQ(r.last, c.last) << c.header;
        }
    }
}

TEST_F(UpdateHostTest, RangesOverHttp) {
    start();
    std::string whole = get("/updates/files/dudadod-client.jar").body;
    std::string size = std::to_string(whole.size());
    auto ranged = [&](const std::string& range) {
        return call("GET", "/updates/files/dudadod-client.jar", "", "", {{"Range", range}});
    };
    Reply part = ranged("bytes=1000-");
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, whole.substr(1000));
    // The last position is size - 1: a file of 5000 bytes would give "bytes 1000-4999/5000" and a
    // length of 4000.
    EXPECT_EQ(part.header("Content-Range"), "bytes 1000-" + std::to_string(whole.size() - 1) + "/" + size);
    EXPECT_EQ(part.header("Content-Length"), std::to_string(whole.size() - 1000));
    EXPECT_EQ(ranged("bytes=10-19").body, whole.substr(10, 10));
    // The offset equal to the size is the first one past the end. The 416 reply names the real
    // size, so a client can tell that it already has everything.
    Reply beyond = ranged("bytes=" + size + "-");
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(beyond.header("Content-Range"), "bytes */" + size);
    EXPECT_EQ(get("/updates/files/nothing-here.jar").status, 404);
    // %2F decodes to a slash, so this name would climb from the files folder to its parent.
    EXPECT_EQ(get("/updates/files/..%2Fversion.properties").status, 404);

    // Regression: the HTTP library answered 416 to these before the server's rule ran. A header
    // that does not read asks for the whole file; the connection then serves the next request.
    httplib::Client keepAlive(base);
    keepAlive.set_keep_alive(true);
    for (const char* unread : {"bytes=-x", "items=0-1", "bytes=a-b", "bytes=5-2"}) {
        auto r = keepAlive.Get("/updates/files/dudadod-client.jar", {{"Range", unread}});
        ASSERT_TRUE(r) << unread;
        EXPECT_EQ(r->status, 200) << unread;
        EXPECT_EQ(r->body, whole) << unread;
        // This second request shares the connection, so it fails if the reply before it left stray
        // bytes or closed early.
        auto next = keepAlive.Get("/updates/files/dudadod-client.jar", {{"Range", "bytes=10-19"}});
        ASSERT_TRUE(next) << unread;
        EXPECT_EQ(next->body, whole.substr(10, 10)) << unread;
    }
}

TEST_F(UpdateHostTest, FaultsOnDownloads) {
    start();
    std::string whole = get("/updates/files/dudadod-client.jar").body;
    // With times set to 2, the fault answers two requests and the third gets the file. This post
    // wraps its fault in a list; the later ones send a single fault object.
    ASSERT_EQ(post("/__test/faults", {{"faults", {{{"path", "/updates/files/dudadod-client.jar"}, {"kind", "status"}, {"status", 503}, {"times", 2}}}}}).status, 200);
    EXPECT_EQ(get("/updates/files/dudadod-client.jar").status, 503);
    EXPECT_EQ(get("/updates/files/dudadod-client.jar").status, 503);
    EXPECT_EQ(get("/updates/files/dudadod-client.jar").status, 200);

    // A cut after 1000 bytes: the client sees a broken body; resuming from there completes it.
    ASSERT_EQ(post("/__test/faults", {{"path", "/updates/files/*"}, {"kind", "cut"}, {"after_bytes", 1000}, {"times", 1}}).status, 200);
    std::string got;
    httplib::Client cli(base);
    // The receiver collects bytes as they arrive, so what came before the cut is kept even when
    // the call itself ends in an error.
    auto r = cli.Get("/updates/files/dudadod-client.jar", [&](const char* d, size_t n) {
        got.append(d, n);
        return true;
    });
    // The cut may show as a failed result, another status or a short body; only a complete 200 is
    // wrong.
    EXPECT_FALSE(r && r->status == 200 && got.size() == whole.size());
    EXPECT_EQ(got, whole.substr(0, 1000));
    // The cut was good for one request, so this one goes through and starts at the first byte that
    // is missing.
    Reply rest = call("GET", "/updates/files/dudadod-client.jar", "", "", {{"Range", "bytes=1000-"}});
    EXPECT_EQ(got + rest.body, whole);

    // A slow body still arrives whole.
    ASSERT_EQ(post("/__test/faults", {{"path", "/updates/files/*"}, {"kind", "slow"}, {"chunk", 65536}, {"delay_ms", 1}, {"times", 1}}).status, 200);
    // The placeholder's 384 KiB filler alone fills six chunks of 65536 bytes, so the body really
    // is sent in pieces.
    EXPECT_EQ(get("/updates/files/dudadod-client.jar").body, whole);
    // Faults that have been used up leave the list.
    EXPECT_EQ(get("/__test/faults").js()["faults"], json::array());
}

TEST_F(UpdateHostTest, LauncherFeedGeneratedOrFromDataFolder) {
    start();
    json generated = get("/downloads/launcher/latest.json").js();
    EXPECT_EQ(generated["version"], "2.0.34");
    EXPECT_EQ(generated["platforms"], json::object());

    // Written while the server runs: the feed file is read on each request, so no restart is
    // needed.
    write(opts.data + "/downloads/launcher/latest.json",
          json({{"version", "2.1.0"}, {"notes", "New"}, {"pub_date", "2026-12-01T09:05:00Z"},
                {"platforms", {{"linux-x86_64", {{"url", "/downloads/launcher/tarn-wick.tar.gz"}, {"signature", "c2ln"}}}}}})
              .dump());
    write(opts.data + "/downloads/launcher/tarn-wick.tar.gz", "archive bytes");
    json feed = get("/api/downloads/launcher/latest.json").js();
    std::string url = feed["platforms"]["linux-x86_64"]["url"];
    EXPECT_EQ(url, base + "/downloads/launcher/tarn-wick.tar.gz") << "paths become addresses on this server";
    EXPECT_EQ(get(path_of(url)).body, "archive bytes");
    // "archive " is eight bytes long, so offset 8 begins at "bytes".
    EXPECT_EQ(call("GET", path_of(url), "", "", {{"Range", "bytes=8-"}}).body, "bytes");
}

}  // namespace
}  // namespace devserver::testing
