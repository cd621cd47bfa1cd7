// File and descriptor helpers: an owner that closes a descriptor, whole reads and writes,
// and the two ways a file is replaced (whole in place, or atomically by rename).
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace tw {

// Owns one descriptor and closes it once; -1 holds nothing.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);
    // Closes now, reporting the error a late write may show only here.
    [[nodiscard]] Status close();

private:
    int fd_ = -1;
};

// Writes all of `bytes`, going on after interruptions and short writes.
[[nodiscard]] Status write_all(int fd, std::string_view bytes);

// Reads to the end of the stream.
[[nodiscard]] Result<std::string> read_all(int fd);

// Creates the parent folders, then creates or truncates the file and writes `content` in one
// go. Errors are the operating system's message text.
[[nodiscard]] Status write_file_whole(const std::string& path, const std::string& content, int mode = 0644);

// Writes `content` to a temporary file beside `path`, flushes it to disk and renames it over
// `path`: a full disk or a crash leaves the old file whole. Each call has a temporary file of
// its own, so concurrent writers never mix.
[[nodiscard]] Status replace_file_atomically(const std::string& path, std::string_view content, int mode = 0666);

// The operating system's message for an errno value, e.g. "Permission denied (os error 13)".
std::string os_error_text(int err);

}  // namespace tw
