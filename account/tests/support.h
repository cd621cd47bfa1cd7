// Fixtures shared by the account tests (beside the shared kit of core/testing: the loopback
// server, the fake clock, the event recorder): an App on a temporary home and a server, a
// platform that plays the browser, synchronous command calls and a raw socket server.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "account/commands.h"
#include "account/session.h"
#include "core/app.h"
#include "core/router.h"
#include "core/testing/event_recorder.h"
#include "core/testing/fake_clock.h"
#include "core/testing/loopback_server.h"
#include "core/testing/temp_dir.h"
#include "core/text.h"

namespace tw::test {

using TempHome = TempDir;

// The browser is whatever `open` does with the address; the window only counts.
class TestPlatform : public Platform {
public:
    std::function<Status(const std::string&)> open;
    std::atomic<int> fronted{0};
    Status open_external(const std::string& url) override { return open ? open(url) : Status(); }
    void bring_to_front() override { ++fronted; }
    void hide_window() override {}
    bool has_window() const override { return true; }
};

// An App on a temporary home and a server base, with short HTTP time-outs.
inline std::unique_ptr<App> make_app(const std::string& home, const std::string& apiBase,
                                     std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
    auto app = std::make_unique<App>();
    app->config.home = home;
    app->config.apiBase = apiBase;
    app->config.discordOrigin = "https://discord.com";
    app->paths.home = home;
    app->http = std::make_unique<HttpClient>(HttpClientOptions{"Tarn-Wick-Launcher/2.0.0", timeout, timeout});
    load_session(*app);
    return app;
}

inline const CommandRouter& account_router() {
    static CommandRouter* r = [] {
        auto* router = new CommandRouter();
        EXPECT_TRUE(install_account_commands(*router).ok());
        return router;
    }();
    return *r;
}

inline Result<Json> call(App& app, const std::string& name, const Json& args = Json::object()) {
    std::promise<Result<Json>> p;
    account_router().call(app, name, args, [&](Result<Json> r) { p.set_value(std::move(r)); });
    return p.get_future().get();
}

inline std::string slurp(const std::string& path) { return read_file(path).value_or("<missing>"); }

// A port that was free a moment ago, for listeners that must name their port up front.
inline int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A loopback socket that accepts connections and then does what `serve` says with each (or
// nothing at all: the kernel completes the handshake and nobody answers).
class RawServer {
public:
    explicit RawServer(std::function<void(int)> serve = {}) : serve_(std::move(serve)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        if (serve_) thread_ = std::thread([this] {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c >= 0) {
                serve_(c);
                ::close(c);
            }
        });
    }
    ~RawServer() {
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::function<void(int)> serve_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace tw::test
