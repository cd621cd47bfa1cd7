// Resumable, verified downloads and the SHA-256 of a file.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "core/events.h"
#include "core/result.h"
#include "core/runtime.h"

namespace tw {

using ProgressSink = std::function<void(const ProgressEvent&)>;

struct DownloadOptions {
    Clock* clock = &real_clock();  // backoff pauses and the progress throttle
    std::chrono::milliseconds connectTimeout{20'000};
    std::chrono::seconds stallTimeout{60};  // a transfer ends after this long without data
};

// Brings `url` to `destination` through destination + ".download", resuming it, retrying with
// 2/4/8 s pauses, checking `expectedSha256` (empty: no check) and renaming into place only
// after the check passed.
[[nodiscard]] Status download_file(const std::string& url, const std::string& destination,
                                   const std::string& expectedSha256, const std::string& label,
                                   const ProgressSink& sink, const DownloadOptions& options = {});

// 64 lower-case hex digits of the file's SHA-256, or the I/O error's text.
[[nodiscard]] Result<std::string> sha256_file(const std::string& path);

// True when the two digests have the same length and equal characters, ASCII case ignored.
bool digests_match(const std::string& a, const std::string& b);

}  // namespace tw
