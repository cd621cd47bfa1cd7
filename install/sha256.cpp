// The SHA-256 of a file, read in 8192-byte blocks: at once, or following a file that a download
// is still appending to.
#include <cerrno>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include "core/file_io.h"
#include "core/text.h"
#include "install/download.h"

namespace tw {

namespace {

using DigestCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

DigestCtx new_sha256() {
    DigestCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) ctx.reset();
    return ctx;
}

std::string hex_of(EVP_MD_CTX* ctx) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, md, &len);
    return hex_encode(md, len);
}

// Hashes the file from `pos` up to `limit` or its end, whichever comes first, in 8192-byte
// reads (one retried when a signal interrupts it); `pos` ends where reading stopped, `atEnd`
// tells whether that was the file's end. The error number, or 0.
int hash_span(int fd, EVP_MD_CTX* ctx, uint64_t& pos, uint64_t limit, bool& atEnd) {
    unsigned char buf[8192];
    atEnd = false;
    while (pos < limit) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, limit - pos));
        ssize_t n = ::pread(fd, buf, want, static_cast<off_t>(pos));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) {
            atEnd = true;
            break;
        }
        EVP_DigestUpdate(ctx, buf, static_cast<size_t>(n));
        pos += static_cast<uint64_t>(n);
    }
    return 0;
}

}  // namespace

Result<std::string> sha256_file(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail(os_error_text(errno));
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    DigestCtx ctx = new_sha256();
    if (!ctx) return fail("SHA-256 is not available.");
    uint64_t pos = 0;
    bool atEnd = false;
    if (int err = hash_span(fd.get(), ctx.get(), pos, std::numeric_limits<uint64_t>::max(), atEnd))
        return fail(os_error_text(err));
    return hex_of(ctx.get());
}

FollowingDigest::FollowingDigest(const std::string& path, uint64_t size) : path_(path), size_(size) {
    thread_ = std::thread([this] { run(); });
}

FollowingDigest::~FollowingDigest() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    cv_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void FollowingDigest::grew(uint64_t size) {
    {
        std::lock_guard lock(mu_);
        size_ = size;
    }
    cv_.notify_one();
}

Result<std::string> FollowingDigest::finish() {
    {
        std::lock_guard lock(mu_);
        finished_ = true;
    }
    cv_.notify_one();
    thread_.join();
    return result_;
}

void FollowingDigest::run() {
    UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        result_ = fail(os_error_text(errno));
        return;
    }
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    DigestCtx ctx = new_sha256();
    if (!ctx) {
        result_ = fail("SHA-256 is not available.");
        return;
    }
    // Spans of at most 4 MiB, so that an abandoned digest stops soon even when it lags behind.
    constexpr uint64_t kSpan = 4u << 20;
    uint64_t pos = 0;
    uint64_t seen = 0;  // the writer's size up to which everything there was has been read
    for (;;) {
        uint64_t limit;
        bool finished;
        {
            std::unique_lock lock(mu_);
            cv_.wait(lock, [&] { return stop_ || finished_ || size_ > seen; });
            if (stop_) return;
            finished = finished_;
            // Once the file is closed, everything in it counts, whatever the writer reported.
            limit = finished ? std::numeric_limits<uint64_t>::max() : size_;
        }
        bool atEnd = false;
        if (int err = hash_span(fd.get(), ctx.get(), pos, std::min(limit, pos + kSpan), atEnd)) {
            result_ = fail(os_error_text(err));
            return;
        }
        if (finished && atEnd) break;
        if (!finished && (atEnd || pos >= limit)) seen = limit;
    }
    result_ = hex_of(ctx.get());
}

}  // namespace tw
