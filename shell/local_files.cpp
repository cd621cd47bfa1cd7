/*
 * Serves local file content from a set of allowed folders, with helpers that decode an escaped
 * address and pick a content type from a name. A read first turns the requested path into its real
 * location, checks that this lies below an allowed folder, then opens that real location rather
 * than the path given. The folder list is shared state behind a mutex. Refusals in path checking
 * and reading carry the same message, so a caller cannot tell a missing file from a forbidden one.
 */
#include "shell/local_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

// Follows links and needs the path to exist; nullopt covers every failure. The buffer must hold
// PATH_MAX bytes, as realpath requires.
std::optional<std::string> real_path(const std::string& p) {
    char buf[PATH_MAX];
    if (!::realpath(p.c_str(), buf)) return std::nullopt;
    return std::string(buf);
}

// Compares whole segments between slashes, so "/a/../b" is caught while "/a/..b" passes. The loop
// runs to start == size so that an empty last segment ends it normally.
bool has_dot_dot_segment(const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

void LocalFileScope::allow(const std::string& folder) {
    std::lock_guard lock(mu_);
    if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) folders_.push_back(folder);
}

// Returns a copy, so resolve can walk the list and touch the disk without holding the lock.
std::vector<std::string> LocalFileScope::folders() const {
    std::lock_guard lock(mu_);
    return folders_;
}

Result<std::string> LocalFileScope::resolve(const std::string& path) const {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos || has_dot_dot_segment(path))
        return fail(kLocalFileRefused);
    auto real = real_path(path);
    if (!real) return fail(kLocalFileRefused);
    struct stat st {};
    if (::stat(real->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(kLocalFileRefused);
    // Folders are resolved on every check: they may appear after start-up, and a folder that
    // is itself a link counts as the place it leads to.
    for (const auto& folder : folders()) {
        auto root = real_path(folder);
        if (!root) continue;
        // The slash test keeps sibling names out: with root "/srv/pics" (9 characters),
        // "/srv/pics/a.png" has '/' at index 9 and passes, but "/srv/pics2/a.png" has '2' there.
        // Both sides are real paths, so a link inside the folder that leads elsewhere does not
        // match.
        if (real->size() > root->size() + 1 && real->compare(0, root->size(), *root) == 0 &&
            (*real)[root->size()] == '/')
            return *real;
    }
    return fail(kLocalFileRefused);
}

Result<std::string> LocalFileScope::read(const std::string& path) const {
    auto real = resolve(path);
    if (!real) return real;
    // O_NOFOLLOW: the checked path is final; a link swapped in since is not followed.
    int fd = ::open(real->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return fail(kLocalFileRefused);
    // Checks the opened descriptor, since the file may have changed after resolve. O_NONBLOCK
    // keeps the open from hanging on a pipe, which is then refused here.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(kLocalFileRefused);
    }
    std::string data;
    // The size is only a hint; the loop reads until end of file.
    data.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return fail(kLocalFileRefused);
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

// Decodes once: "%2F" gives 2 * 16 + 15 = 47, a slash, and "%252F" gives "%2F". A plus sign stays
// as it is.
Result<std::string> percent_decode(const std::string& text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must exist: "a%4" has i = 1 and size 3, so it fails.
        if (i + 2 >= text.size()) return fail("The address holds a malformed escape.");
        int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
        if (hi < 0 || lo < 0) return fail("The address holds a malformed escape.");
        char c = static_cast<char>(hi * 16 + lo);
        if (c == '\0') return fail("The address holds a malformed escape.");
        out.push_back(c);
        i += 2;
    }
    return out;
}

std::string mime_type_for(const std::string& name) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"}, {".json", "application/json"},
        {".map", "application/json"}, {".txt", "text/plain; charset=utf-8"},
        {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
        {".gif", "image/gif"}, {".webp", "image/webp"}, {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"}, {".woff", "font/woff"}, {".woff2", "font/woff2"},
        {".ttf", "font/ttf"}, {".otf", "font/otf"}, {".wasm", "application/wasm"},
        {".glb", "model/gltf-binary"}, {".gltf", "model/gltf+json"},
    };
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // The dot is part of the match, so "a.mjs" does not match ".js".
    for (const auto& [ext, type] : kTypes) {
        size_t n = std::strlen(ext);
        if (lower.size() >= n && lower.compare(lower.size() - n, n, ext) == 0) return type;
    }
    return "application/octet-stream";
}

}  // namespace tw
