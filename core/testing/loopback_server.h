// Test support shared by every suite: a real HTTP server on 127.0.0.1 at a free port, stopped
// and joined by its destructor. Every request is recorded before its answer goes out.
#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tw::test {

struct SeenRequest {
    std::string method, path, body;
    httplib::Headers headers;
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string("<none>") : it->second;
    }
    bool has(const std::string& name) const { return headers.count(name) > 0; }
};

class LoopbackServer {
public:
    LoopbackServer();   // bound to a free port; serves once started
    ~LoopbackServer();  // stops and joins
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Add the routes before the address is first asked for: that starts the server.
    httplib::Server& http() { return server_; }
    // Serves on its own thread; returns once requests are accepted. Safe to call again.
    void start();

    std::string base();  // "http://127.0.0.1:PORT"
    std::string url(const std::string& path) { return base() + path; }
    int port();
    std::vector<SeenRequest> seen();

private:
    httplib::Server server_;
    int port_ = 0;
    std::once_flag started_;
    std::thread thread_;
    std::mutex mu_;  // guards seen_
    std::vector<SeenRequest> seen_;
};

}  // namespace tw::test
