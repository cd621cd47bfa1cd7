// Fixtures of the installation tests (beside the shared kit of core/testing): nginx serving a
// folder, small file and shell helpers, an App on a temporary home, progress recording.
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
#include "core/testing/event_recorder.h"
#include "core/testing/fake_clock.h"
#include "core/testing/loopback_server.h"
#include "core/testing/temp_dir.h"
#include "install/installer.h"

namespace tw::test {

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

// A folder holding bin/java as a regular file.
void make_java_home(const std::string& folder);

}  // namespace tw::test
