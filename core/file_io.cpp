/*
 * Wraps POSIX descriptor calls so that failures come back as a Status or Result carrying the
 * system's message. Both file writers open a UniqueFd, pass it to write_all and close it
 * explicitly, because close can report an error too. They differ in what a failure leaves behind:
 * a partly written target, or the old one.
 */
#include "core/file_io.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace tw {

std::string os_error_text(int err) {
    return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

Status UniqueFd::close() {
    // Released before closing, so the destructor cannot close the same number again, even when
    // this close fails.
    int fd = release();
    if (fd >= 0 && ::close(fd) != 0) return fail(os_error_text(errno));
    return {};
}

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(os_error_text(errno));
        // A short write just moves the view on: 4 of 10 bytes written leaves 6 for the next round.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

Result<std::string> read_all(int fd) {
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(os_error_text(errno));
        if (n == 0) return data;
        data.append(buf, static_cast<size_t>(n));
    }
}

Status write_file_whole(const std::string& path, const std::string& content, int mode) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(p.parent_path(), ec);
        if (ec) return fail(os_error_text(ec.value()));
    }
    // O_TRUNC empties the old file at once, so a later failure leaves it empty or partial. The
    // mode matters only when the file is created.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (!fd) return fail(os_error_text(errno));
    if (auto w = write_all(fd.get(), content); !w) return w;
    return fd.close();
}

Status replace_file_atomically(const std::string& path, std::string_view content, int mode) {
    static std::atomic<unsigned> counter{0};
    const std::string temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // O_EXCL refuses an existing temporary name instead of writing into it. Parent folders are not
    // created here.
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd) return fail(os_error_text(errno));
    Status done = write_all(fd.get(), content);
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (done && ::fsync(fd.get()) != 0) done = fail(os_error_text(errno));
    // The close runs even after a failed write, but the first error is the one kept.
    if (Status closed = fd.close(); done && !closed) done = closed;
    if (done && ::rename(temp.c_str(), path.c_str()) != 0) done = fail(os_error_text(errno));
    if (!done) ::unlink(temp.c_str());
    return done;
}

}  // namespace tw
