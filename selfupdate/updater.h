// The self-updater: checks the feed, downloads the archive, verifies it and puts the new
// executable in place. Built per use from the build's settings and the configured feed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/http.h"
#include "core/result.h"
#include "selfupdate/minisign.h"
#include "selfupdate/selfupdate.h"

namespace tw {

class Updater {
public:
    // Fails with "bad tarnwick.launcherfeed: " and the URL parser's text when the configured
    // feed is not a URL, or with a sentence when the build's key is unusable.
    static Result<Updater> build(const HttpClient& http, const SelfUpdateOptions& options,
                                 const std::optional<std::string>& launcherFeed);

    // The feed's update when it is newer than the running version, else nullopt.
    Result<std::optional<AvailableUpdate>> check() const;

    // The whole archive in memory. `onPiece` follows every received piece with the bytes so
    // far and the Content-Length (0 when the answer gives none); `onComplete` runs once the
    // body is whole.
    Result<std::string> download(const AvailableUpdate& update,
                                 const std::function<void(uint64_t done, uint64_t total)>& onPiece,
                                 const std::function<void()>& onComplete) const;

    // Verifies the archive's signature, takes the executable out of it and replaces `executable`.
    Status install(const AvailableUpdate& update, const std::string& archive, const std::string& executable) const;

    const std::string& feed() const { return feed_; }

private:
    Updater(const HttpClient& http, SelfUpdateOptions options, MinisignKey key, std::string feed)
        : http_(&http), options_(std::move(options)), key_(key), feed_(std::move(feed)) {}

    const HttpClient* http_;
    SelfUpdateOptions options_;
    MinisignKey key_;
    std::string feed_;
};

// "Download request failed with status: " style status text: the code and the reason phrase.
std::string status_text(long status, const std::string& reason);

}  // namespace tw
