// Resumable, verified downloads. One call is a loop of attempts; each attempt is a request
// whose body a sink appends to the partial file; the checks at the end (digest, rename) decide.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_io.h"
#include "core/http.h"
#include "install/download.h"

namespace tw {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kAttempts = 4;
constexpr auto kProgressInterval = 100ms;
constexpr size_t kWritePiece = 512 * 1024;
const char* const kMismatch = "Downloaded file failed the integrity check (sha256 mismatch).";

uint64_t partial_size(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

std::optional<uint64_t> content_length(const HttpResponse& resp) {
    auto v = resp.header("content-length");
    if (!v || v->empty() || v->size() > 19) return std::nullopt;
    uint64_t n = 0;
    for (char c : *v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    return n;
}

// How an attempt ended: go to verification, try again (with the text as the last error), or
// stop the whole call with the text.
struct AttemptEnd {
    enum Kind { Verify, Retry } kind;
    std::string text;
};

class Attempt {
public:
    Attempt(const HttpClient& client, const std::string& url, const std::string& partial, const std::string& label,
            const ProgressSink& sink, const DownloadOptions& options)
        : client_(client), url_(url), partial_(partial), label_(label), sink_(sink), options_(options) {}

    ~Attempt() { close_file(); }

    AttemptEnd run() {
        const uint64_t offset = partial_size(partial_);
        HttpRequest req;
        req.url = url_;
        req.followRedirects = true;
        req.maxRedirects = 10;
        req.requestTimeout = 0ms;
        req.stallTimeout = options_.stallTimeout;
        if (offset > 0) req.headers.emplace_back("Range", "bytes=" + std::to_string(offset) + "-");
        req.onStart = [&](const HttpResponse& resp) { return start(resp, offset); };
        req.onBody = [&](const char* data, size_t len) { return body(data, len); };

        auto resp = client_.perform(req);
        flush();  // what arrived is kept for the next attempt, whatever ended this one
        if (!resp) return {AttemptEnd::Retry, resp.error()};
        if (complete_) return {AttemptEnd::Verify, ""};
        if (!failure_.empty()) return {AttemptEnd::Retry, failure_};
        if (!resp->complete) return {AttemptEnd::Retry, resp->error};

        send_download(std::max(expectedTotal_, count_));
        if (!close_file()) return {AttemptEnd::Retry, failure_};
        return {AttemptEnd::Verify, ""};
    }

private:
    bool start(const HttpResponse& resp, uint64_t offset) {
        if (resp.status == 200) {
            fd_ = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            count_ = 0;
        } else if (resp.status == 206) {
            fd_ = ::open(partial_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            count_ = offset;
        } else if (resp.status == 416 && offset > 0) {
            complete_ = true;  // the partial file already holds everything
            return false;
        } else {
            failure_ = "Download returned HTTP " + std::to_string(resp.status);
            return false;
        }
        if (fd_ < 0) {
            failure_ = os_error_text(errno);
            return false;
        }
        auto length = content_length(resp);
        expectedTotal_ = length ? *length + count_ : 0;
        lastEvent_ = options_.clock->now();
        return true;
    }

    // libcurl hands the body over in pieces of at most 16 KiB; gathering them into writes of
    // 512 KiB took 31 of 32 writes off a download.
    bool body(const char* data, size_t len) {
        if (pending_.capacity() < kWritePiece) pending_.reserve(kWritePiece);
        pending_.append(data, len);
        if (pending_.size() >= kWritePiece && !flush()) return false;
        auto now = options_.clock->now();
        if (now - lastEvent_ > kProgressInterval) {
            send_download(expectedTotal_);
            lastEvent_ = now;
        }
        return true;
    }

    // Writes the gathered bytes to the partial file; they count from then on.
    bool flush() {
        if (pending_.empty() || fd_ < 0) return true;
        auto w = write_all(fd_, pending_);
        if (!w) {
            if (failure_.empty()) failure_ = w.error();
            pending_.clear();
            return false;
        }
        count_ += pending_.size();
        pending_.clear();
        return true;
    }

    void send_download(uint64_t total) {
        if (sink_) sink_(ProgressEvent{"client", "download", label_, count_, total, "Downloading " + label_});
    }

    bool close_file() {
        if (fd_ < 0) return true;
        int rc = ::close(fd_);
        fd_ = -1;
        if (rc != 0) {
            failure_ = os_error_text(errno);
            return false;
        }
        return true;
    }

    const HttpClient& client_;
    const std::string& url_;
    const std::string& partial_;
    const std::string& label_;
    const ProgressSink& sink_;
    const DownloadOptions& options_;

    int fd_ = -1;
    uint64_t count_ = 0;
    uint64_t expectedTotal_ = 0;
    bool complete_ = false;
    std::string failure_;
    std::chrono::steady_clock::time_point lastEvent_{};
    std::string pending_;  // received, not yet written
};

}  // namespace

bool digests_match(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

Status download_file(const std::string& url, const std::string& destination, const std::string& expectedSha256,
                     const std::string& label, const ProgressSink& sink, const DownloadOptions& options) {
    const std::string partial = destination + ".download";
    fs::path parent = fs::path(destination).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) return fail(os_error_text(ec.value()));
    }

    HttpClient client(HttpClientOptions{"Tarn-Wick-Launcher", options.connectTimeout, 0ms});
    if (!client.valid()) return fail("The download client could not be started.");

    std::string lastError;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) options.clock->sleep_for(std::chrono::seconds(1 << attempt));

        AttemptEnd end = Attempt(client, url, partial, label, sink, options).run();
        if (end.kind == AttemptEnd::Retry) {
            lastError = end.text;
            continue;
        }

        if (sink) sink(ProgressEvent{"client", "verify", label, 0, 0, "Checking " + label + "..."});
        if (!expectedSha256.empty()) {
            // The finished file, after the download, so a resumed one is checked as a whole.
            auto digest = sha256_file(partial);
            if (!digest) return fail(digest.error());
            if (!digests_match(*digest, expectedSha256)) {
                std::error_code ec;
                fs::remove(partial, ec);
                lastError = kMismatch;
                continue;
            }
        }

        if (::rename(partial.c_str(), destination.c_str()) != 0) {
            int err = errno;
            // A file the running game holds open is refused with one of these.
            if (err == EPERM || err == EACCES) return fail("Close the game client first, then press Update.");
            return fail("Couldn't install " + label + ": " + os_error_text(err));
        }
        return {};
    }
    return fail(lastError.empty() ? "Download failed." : lastError);
}

}  // namespace tw
