/*
 * Runs an HTTP server on its own thread and keeps a copy of the requests it routed. The
 * constructor takes the port; serving begins when the address or port is first asked for.
 */
#include "core/testing/loopback_server.h"

#include <chrono>
#include <stdexcept>

namespace tw::test {

LoopbackServer::LoopbackServer() {
    server_.set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        // This runs on the server's threads while a test may be calling seen().
        std::lock_guard lock(mu_);
        seen_.push_back({req.method, req.path, req.body, req.headers});
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("no free port for a test server");
}

LoopbackServer::~LoopbackServer() {
    // Stopping ends the loop that the join waits for.
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

void LoopbackServer::start() {
    std::call_once(started_, [this] {
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only reaches a server whose loop runs.
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
}

std::string LoopbackServer::base() {
    start();
    return "http://127.0.0.1:" + std::to_string(port_);
}

int LoopbackServer::port() {
    start();
    return port_;
}

std::vector<SeenRequest> LoopbackServer::seen() {
    std::lock_guard lock(mu_);
    return seen_;
}

}  // namespace tw::test
