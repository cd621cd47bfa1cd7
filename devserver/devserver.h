// The development game deployment in one object: the game server's REST interface, the
// simulated Discord authorisation page, the update host, the launcher feed, render storage,
// the page's endpoints from the shared sample data and, given a folder, the page itself.
// main.cpp runs one; the tests start one in-process on 127.0.0.1:0.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/result.h"

namespace devserver {

struct DevServerOptions {
    int port = 0;                       // 0 picks a free port
    std::string data;                   // state folder, created when missing
    std::string web;                    // the built page, served at /; empty for none
    std::string sampledata;             // the shared sample data folder
    std::string client_jar;             // empty: data/updates/dudadod-client.jar, else a generated one
    std::string beta_client_jar;        // empty: the stable jar
    std::string runtime_zip;            // empty: data/updates/runtime.zip when present, else no runtime
    std::string client_version = "1.0.0";
    std::string beta_version;           // empty: client_version + "-beta"
    std::string runtime_version = "21";
    std::string launcher_version = "2.0.34";  // what the generated launcher feed offers
    std::string discord_client_id = "tarnwick-dev";
    std::string redirect_uri = "http://127.0.0.1:53682/callback";
    std::string web_redirect_uri;       // empty: the base address + "/"
    bool discord_auto = false;          // the authorisation page redirects at once
    std::set<std::string> admins;       // user names (any case) that may upload renders
    std::vector<std::string> missing;   // paths that answer 404 {"error":"missing"} from the start
    size_t max_body = 16u << 20;
    int kdf_iterations = 200000;
    std::function<int64_t()> now_ms;    // clock; the system clock when empty
    bool quiet = false;                 // no request log
    bool test_purchases = false;        // payments off: staff get packs and bonds free
};

class DevServer {
public:
    explicit DevServer(DevServerOptions opts);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Binds 127.0.0.1 and starts answering on a thread of its own; gives the base address.
    [[nodiscard]] tw::Result<std::string> start();
    void stop();   // stops listening and joins the thread
    void wait();   // until stop() was called from elsewhere
    const std::string& base() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
