// The update host: version.properties and version-beta.properties naming the client jar
// (and, when there is one, a runtime archive) with their SHA-256 digests, the files
// themselves with byte ranges and faults, and the launcher feed.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "devserver/devserver.h"
#include "devserver/http_util.h"
#include "devserver/test_switches.h"

namespace devserver {

class UpdateHost {
public:
    UpdateHost(const DevServerOptions& opts, std::function<std::string()> base, TestSwitches& switches);

    // Picks the files to serve; writes the generated client jar when no jar was given.
    [[nodiscard]] tw::Status prepare();
    void install(Routes& routes);

    // The manifest text for a channel ("stable" or "beta"), as served.
    std::string manifest(bool beta);

private:
    std::string digest(const std::string& path);  // cached by path, size and time
    void serve_manifest(const Request& req, Response& res, bool beta);
    void serve_update_file(const Request& req, Response& res);
    void serve_feed(const Request& req, Response& res);
    void serve_feed_file(const Request& req, Response& res);

    const DevServerOptions& opts_;
    std::function<std::string()> base_;
    TestSwitches& switches_;
    std::string updates_dir_, feed_dir_;
    std::string client_jar_, beta_jar_, runtime_zip_;

    struct Digest {
        uint64_t size = 0;
        int64_t mtime_ns = 0;
        std::string sha256;
    };
    std::mutex digest_mu_;  // guards digests_; held to look up or store, not while hashing
    std::map<std::string, Digest> digests_;
};

// Writes a small but real jar (a ZIP with a manifest and some filler) to `path`.
[[nodiscard]] tw::Status write_placeholder_jar(const std::string& path, const std::string& version);

}  // namespace devserver
