// Fixtures shared by the account tests: a temporary home, a real HTTP server on 127.0.0.1:0
// that records what it received, an App wired to both, a platform that plays the browser, an
// injectable clock, and synchronous command calls.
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
#include "core/app.h"
#include "core/router.h"
#include "core/testing/temp_dir.h"
#include "core/text.h"

namespace tw::test {

using TempHome = TempDir;

struct Seen {
    std::string method, path, body;
    httplib::Headers headers;
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string("<none>") : it->second;
    }
    bool has(const std::string& name) const { return headers.count(name) > 0; }
};

// A real server on loopback; every request is recorded before its answer goes out.
class TestServer {
public:
    TestServer() {
        server_.set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard lock(mu_);
            seen_.push_back({req.method, req.path, req.body, req.headers});
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TestServer() {
        server_.stop();
        thread_.join();
    }
    httplib::Server& routes() { return server_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    std::vector<Seen> seen() {
        std::lock_guard lock(mu_);
        return seen_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mu_;  // guards seen_
    std::vector<Seen> seen_;
};

class RecordingEvents : public EventSink {
public:
    void emit(const std::string& event, const nlohmann::ordered_json& payload) override {
        std::lock_guard lock(mu_);
        events_.push_back({event, payload});
        cv_.notify_all();
    }
    std::vector<std::pair<std::string, Json>> all() {
        std::lock_guard lock(mu_);
        return events_;
    }
    void wait_for(const std::string& name) {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] {
            for (auto& e : events_)
                if (e.first == name) return true;
            return false;
        });
    }

private:
    std::mutex mu_;  // guards events_
    std::condition_variable cv_;
    std::vector<std::pair<std::string, Json>> events_;
};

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

// Time moves only when the code sleeps; each sleep is recorded and may run a hook.
class FakeClock : public Clock {
public:
    std::chrono::steady_clock::time_point now() override {
        std::lock_guard lock(mu_);
        return now_;
    }
    void sleep_for(std::chrono::milliseconds d) override {
        std::function<void(size_t)> hook;
        size_t n;
        {
            std::lock_guard lock(mu_);
            now_ += d;
            sleeps_.push_back(d);
            n = sleeps_.size();
            hook = onSleep;
        }
        if (hook) hook(n);
        std::this_thread::sleep_for(pause);  // lets real sockets move
    }
    std::vector<std::chrono::milliseconds> sleeps() {
        std::lock_guard lock(mu_);
        return sleeps_;
    }
    std::function<void(size_t)> onSleep;  // set before the clock is used
    std::chrono::milliseconds pause{1};   // real time per sleep, set before the clock is used

private:
    std::mutex mu_;  // guards now_ and sleeps_
    std::chrono::steady_clock::time_point now_{};
    std::vector<std::chrono::milliseconds> sleeps_;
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
    app->session.map = read_properties_file(app->paths.sessionFile());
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
