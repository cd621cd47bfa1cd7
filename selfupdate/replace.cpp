#include "selfupdate/replace.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "core/file_io.h"
#include "core/process.h"

namespace tw {

namespace {

// The new file must be a program for this system; anything else would leave a launcher that
// cannot start.
bool looks_executable(std::string_view b) {
#if defined(__APPLE__)
    if (b.size() < 4) return false;
    uint32_t magic;
    std::memcpy(&magic, b.data(), 4);
    return magic == 0xfeedfacfu || magic == 0xcffaedfeu || magic == 0xcafebabeu || magic == 0xbebafecau;
#else
    return b.size() >= 4 && b.substr(0, 4) == std::string_view("\x7f" "ELF", 4);
#endif
}

// Reads the file back: a short write or a full disk shows here rather than at the next start.
bool holds_exactly(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string buf(64 * 1024, '\0');
    size_t off = 0;
    bool same = true;
    while (same) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size_t len = static_cast<size_t>(n);
        same = off + len <= bytes.size() && bytes.compare(off, len, std::string_view(buf.data(), len)) == 0;
        off += len;
    }
    ::close(fd);
    return same && off == bytes.size();
}

std::string parent_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Result<std::string> running_executable() {
#if defined(__APPLE__)
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::string raw(size, '\0');
    if (_NSGetExecutablePath(raw.data(), &size) != 0) return fail("The launcher cannot find its own executable.");
    raw.resize(std::strlen(raw.c_str()));
#else
    std::string raw = "/proc/self/exe";
#endif
    char resolved[PATH_MAX];
    if (!::realpath(raw.c_str(), resolved))
        return fail("The launcher cannot find its own executable: " + os_error_text(errno));
    return std::string(resolved);
}

Status check_replaceable(const std::string& target) {
    std::string dir = parent_of(target);
    // Asked with the effective ids, as the replacement itself will run; this also answers for
    // root, where only a read-only mount or an immutable file says no.
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0 ||
        ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return fail("The launcher cannot replace its own file in " + dir +
                    ", so its updates come with the system's package updates.");
    return {};
}

Status replace_executable(const std::string& target, std::string_view bytes) {
    struct stat st;
    if (::stat(target.c_str(), &st) != 0)
        return fail("Couldn't read the launcher executable " + target + ": " + os_error_text(errno));
    if (!S_ISREG(st.st_mode)) return fail("The launcher executable " + target + " is not a regular file.");
    if (!looks_executable(bytes)) return fail("The launcher update does not hold a program for this system.");

    std::string dir = parent_of(target);
    std::string base = target.substr(target.find_last_of('/') + 1);
    std::string tmp = dir + "/." + base + ".update-XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return fail("Couldn't write the launcher update into " + dir + ": " + os_error_text(errno));

    auto abandon = [&](std::string text) {
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return Status(fail(std::move(text)));
    };
    // The running file's permission bits, with the owner's execute bit at least.
    mode_t mode = (st.st_mode & 07777) | S_IXUSR;
    if (auto w = write_all(fd, bytes); !w) return abandon("Couldn't write the launcher update into " + dir + ": " + w.error());
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        return abandon("Couldn't write the launcher update into " + dir + ": " + os_error_text(errno));
    if (::close(fd) != 0) {
        fd = -1;
        return abandon("Couldn't write the launcher update into " + dir + ": " + os_error_text(errno));
    }
    fd = -1;
    if (!holds_exactly(tmp, bytes)) return abandon("The launcher update was not written completely.");
    if (::access(tmp.c_str(), X_OK) != 0) return abandon("The written launcher update is not executable.");

    if (::rename(tmp.c_str(), target.c_str()) != 0)
        return abandon("Couldn't replace the launcher executable " + target + ": " + os_error_text(errno));
    // Make the rename itself durable; a failure here changes nothing already done.
    if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

std::vector<std::string> restart_arguments(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    bool invoking = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (i > 0 && a == "--invoke" && i + 1 < args.size()) {
            if (args[i + 1] != "launcher_update_install") return args;
            out.push_back(a);
            out.push_back("app_info");
            invoking = true;
            ++i;
        } else if (invoking && (a == "--follow" || (!a.empty() && a[0] != '-'))) {
            // The install's JSON arguments and --follow do not belong to app_info.
        } else {
            out.push_back(a);
        }
    }
    return out;
}

Status exec_executable(const std::string& executable, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    // Sockets, pipes and the window system's connections belong to this process only.
    close_descriptors_on_exec();
    ::execv(executable.c_str(), argv.data());
    return fail("The launcher was updated but could not restart: " + os_error_text(errno));
}

}  // namespace tw
