// A development server started in-process on 127.0.0.1:0 with its own data folder, a clock
// the test moves, and a client to talk to it.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "devserver/devserver.h"

namespace devserver::testing {

using nlohmann::json;

// Gives each test its own server, data folder and clock, so tests share no accounts or files.
// SetUp fills opts, a test may change them, and start() then builds the server and stores its
// address in base, which the request helpers need. The helpers all go through call(), which opens
// a new client for each request and turns the result into a Reply.
inline std::string make_temp_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "devserver-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable string, and tmpl then holds the
    // real path. Failure gives an empty string.
    return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

struct Reply {
    int status = 0;  // 0: no answer
    std::string body;
    httplib::Headers headers;
    // The false turns off exceptions: a body that is not JSON gives a discarded value instead.
    json js() const { return json::parse(body, nullptr, false); }
    std::string header(const std::string& k) const {
        auto it = headers.find(k);
        return it == headers.end() ? "" : it->second;
    }
};

class ServerFixture : public ::testing::Test {
protected:
    // Tests adjust options before start().
    void SetUp() override {
        dir = make_temp_dir();
        opts.data = dir + "/data";
        opts.sampledata = TARNWICK_SAMPLEDATA_DIR;
        opts.kdf_iterations = 1000;
        opts.quiet = true;
        opts.admins = {"Admin"};
        // The server reads the clock through this on each call, so a test moves time by assigning
        // now.
        opts.now_ms = [this] { return now.load(); };
    }
    void TearDown() override {
        // The server goes first, so it is not running while its data folder is deleted.
        server.reset();
        std::filesystem::remove_all(dir);
    }
    void start() {
        server = std::make_unique<DevServer>(opts);
        auto b = server->start();
        ASSERT_TRUE(b.ok()) << b.error();
        base = *b;
    }
    // Destroys the old server before a new one opens the same data folder. The new server may get
    // another port, and start() updates base.
    void restart() {
        server.reset();
        start();
    }

    Reply call(const std::string& method, const std::string& path, const std::string& body = "",
               const std::string& token = "", httplib::Headers headers = {}) {
        httplib::Client cli(base);
        cli.set_read_timeout(10, 0);
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        // A method other than the four named here is sent as PATCH.
        httplib::Result r = method == "GET"      ? cli.Get(path.c_str(), headers)
                            : method == "POST"   ? cli.Post(path.c_str(), headers, body, "application/json")
                            : method == "PUT"    ? cli.Put(path.c_str(), headers, body, "application/json")
                            : method == "DELETE" ? cli.Delete(path.c_str(), headers, body, "application/json")
                                                 : cli.Patch(path.c_str(), headers, body, "application/json");
        if (!r) return {};
        return {r->status, r->body, r->headers};
    }
    Reply get(const std::string& path, const std::string& token = "") { return call("GET", path, "", token); }
    Reply post(const std::string& path, const json& body, const std::string& token = "") {
        return call("POST", path, body.dump(), token);
    }

    // Registers an account and gives its session token.
    std::string register_account(const std::string& name, const std::string& password = "hunter22!") {
        Reply r = post("/auth/account/register", {{"username", name}, {"password", password}});
        // A refused registration marks the test as failed but does not stop it, and the token
        // comes back empty.
        EXPECT_EQ(r.status, 200) << r.body;
        return r.js().value("session", "");
    }

    std::string dir;
    DevServerOptions opts;
    // Atomic because the test may change it while the server's threads read it.
    std::atomic<int64_t> now{1'765'000'000'000};
    std::unique_ptr<DevServer> server;
    std::string base;
};

}  // namespace devserver::testing
