// Resumable, verified downloads and the SHA-256 of a file.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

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

// The SHA-256 of a file that the caller is still appending to, read back from the file in
// 8192-byte blocks on a thread of its own while the caller writes, so that checking a download
// costs little more than its last pieces. Only what is in the file counts: after `finish`
// (the caller has closed the file) it reads on to the file's end, so the digest is that of the
// finished file on disk, prefix of an earlier attempt included.
class FollowingDigest {
public:
    // `size`: bytes already in the file.
    FollowingDigest(const std::string& path, uint64_t size);
    ~FollowingDigest();  // abandons the digest
    FollowingDigest(const FollowingDigest&) = delete;
    FollowingDigest& operator=(const FollowingDigest&) = delete;

    void grew(uint64_t size);  // the file now holds `size` bytes
    // 64 lower-case hex digits, or the I/O error's text. Call once.
    [[nodiscard]] Result<std::string> finish();

private:
    void run();

    std::string path_;
    std::mutex mu_;
    std::condition_variable cv_;
    uint64_t size_;
    bool finished_ = false;
    bool stop_ = false;
    Result<std::string> result_ = fail("The digest was not computed.");
    std::thread thread_;
};

// True when the two digests have the same length and equal characters, ASCII case ignored.
bool digests_match(const std::string& a, const std::string& b);

}  // namespace tw
