// Fixtures of the installation tests: temporary folders, real servers on 127.0.0.1, a clock
// that tests drive, and small file helpers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "core/app.h"
#include "core/runtime.h"
#include "core/testing/temp_dir.h"
#include "install/installer.h"

namespace tw::test {

// A clock that moves only when slept on or when `step` is set (each now() then advances by it).
class FakeClock : public Clock {
public:
    std::chrono::steady_clock::time_point now() override;
    void sleep_for(std::chrono::milliseconds d) override;
    std::vector<std::chrono::milliseconds> sleeps();
    std::chrono::milliseconds step{0};

private:
    std::mutex mu_;
    std::chrono::steady_clock::time_point t_{};
    std::vector<std::chrono::milliseconds> sleeps_;
};

// An in-process server for faults, listening on 127.0.0.1 at a free port.
class LocalServer {
public:
    LocalServer();
    ~LocalServer();
    httplib::Server& http() { return server_; }
    void start();
    std::string url(const std::string& path) const;
    int port() const { return port_; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// nginx with a configuration of our own, serving `root`; the access log records each request's
// Range header and status. Throttled to `limitRate` bytes per second when non-zero.
class Nginx {
public:
    explicit Nginx(const std::string& root, long limitRate = 0);
    ~Nginx();
    std::string url(const std::string& path) const;
    // Lines of "<request> <range header> <status> <bytes sent>".
    std::vector<std::string> log() const;

private:
    TempDir dir_;
    int port_ = 0;
    int pid_ = -1;
};

std::string read_text(const std::string& path);
void write_text(const std::string& path, const std::string& content);
std::string sha256_hex(const std::string& data);
std::string pattern_bytes(size_t n, unsigned seed = 7);  // incompressible-looking test bytes
// Runs a shell command line; returns its exit status.
int sh(const std::string& command);
std::string sh_output(const std::string& command);

// An App for in-process tests: home in `home`, manifest at `manifestUrl`, no window.
std::unique_ptr<App> make_app(const std::string& home, const std::string& manifestUrl,
                              std::vector<std::string> extraArgs = {});

// Collects progress events.
struct Recorder {
    std::mutex mu;
    std::vector<ProgressEvent> events;
    ProgressSink sink() {
        return [this](const ProgressEvent& e) {
            std::lock_guard lock(mu);
            events.push_back(e);
        };
    }
    std::vector<ProgressEvent> of_phase(const std::string& phase);
};

// Collects every event an App emits.
class EventLog : public EventSink {
public:
    void emit(const std::string& event, const nlohmann::ordered_json& payload) override;
    std::vector<nlohmann::ordered_json> all();

private:
    std::mutex mu_;
    std::vector<nlohmann::ordered_json> events_;
};

// A folder holding bin/java as a regular file.
void make_java_home(const std::string& folder);

}  // namespace tw::test
