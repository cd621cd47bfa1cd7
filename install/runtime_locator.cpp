// Where managed runtimes live, the java probe, and the ordered search for a java to run.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/process.h"
#include "core/text.h"
#include "install/runtime.h"

namespace tw {

namespace {

namespace fs = std::filesystem;

bool is_regular(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);  // follows links
}

std::optional<std::string> real_getenv(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

// An empty HOME is treated as unset. The strings in pw point into buf, so the folder is copied
// into a std::string before buf goes away. No entry, or one too large for buf, gives nothing.
std::optional<std::string> real_user_home() {
    const char* h = std::getenv("HOME");
    if (h && *h) return std::string(h);
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir && *found->pw_dir)
        return std::string(found->pw_dir);
    return std::nullopt;
}

// Runs the system's Java registry tool and returns its trimmed standard output when it exited
// with status 0. Both output streams are drained so the tool never blocks on a full pipe.
std::optional<std::string> run_java_home_tool(const std::string& tool) {
    int out[2], err[2];
    // Close-on-exec keeps these descriptors from leaking into any other program the launcher
    // starts; an inherited write end would hold the pipe open after the tool exits.
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return std::nullopt;
    }
    SpawnSpec spec;
    spec.program = tool;
    spec.args = {"-v", "21"};
    spec.stdoutFd = out[1];
    spec.stderrFd = err[1];
    // The parent's write ends are closed next, whether or not the spawn worked. While one stayed
    // open, the reads below would never see end of file and the loop would not finish.
    auto spawned = spawn_process(spec);
    ::close(out[1]);
    ::close(err[1]);
    if (!spawned) {
        ::close(out[0]);
        ::close(err[0]);
        return std::nullopt;
    }
    const pid_t pid = *spawned;

    std::string stdoutText;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    char buf[4096];
    // Runs until both streams have reached end of file or failed. Standard error is read and
    // dropped; only stream 0 is kept.
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(fds[i].fd);
                // poll ignores negative descriptors, so the finished stream no longer wakes the
                // loop, and the cleanup after it does not close the descriptor twice.
                fds[i].fd = -1;
                --open;
            } else if (i == 0) {
                stdoutText.append(buf, static_cast<size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    // Reaps the child so no zombie is left, retrying when a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    std::string path = trim_unicode(utf8_sanitize(stdoutText));
    if (path.empty()) return std::nullopt;
    return path;
}

}  // namespace

// Maps a version to a single folder name: "21.0.2+13" becomes "21.0.2_13" and "a/b" becomes "a_b",
// so a version cannot add path levels. Anything that installs or looks up a runtime must use this
// same mapping to reach the same folder.
std::optional<std::string> runtime_folder(const std::string& home, const std::string& version) {
    if (version.empty()) return std::nullopt;
    std::string safe;
    for (size_t i = 0; i < version.size();) {
        unsigned char c = static_cast<unsigned char>(version[i]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_') {
            safe.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // One "_" per character: skip the continuation bytes of a UTF-8 sequence.
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // Stops early at a byte that is not a continuation, so a broken sequence does not swallow
        // the next character: 0xC3 followed by "a" gives "_a".
        size_t j = i + 1;
        while (j < version.size() && j < i + len && (static_cast<unsigned char>(version[j]) & 0xC0) == 0x80) ++j;
        safe.push_back('_');
        i = j;
    }
    // "." and ".." would name the runtime folder itself or the home folder, which an unpack
    // deletes and replaces; they get underscores like any other unsafe character.
    if (safe == "." || safe == "..") std::replace(safe.begin(), safe.end(), '.', '_');
    return (fs::path(home) / "runtime" / safe).string();
}

// The plain layout is tried before the macOS bundle layout. Only the presence of a regular file is
// tested, not whether it can be executed.
std::optional<std::string> find_java_in(const std::string& folder) {
    fs::path base(folder);
    for (fs::path candidate : {base / "bin" / "java", base / "Contents" / "Home" / "bin" / "java"}) {
        if (is_regular(candidate)) return candidate.string();
    }
    return std::nullopt;
}

std::optional<std::string> runtime_java(const std::string& home, const std::string& version) {
    auto folder = runtime_folder(home, version);
    if (!folder) return std::nullopt;
    return find_java_in(*folder);
}

// The two functions default to the real environment. locate checks them before calling, so an
// emptied one skips its step.
RuntimeLocator::RuntimeLocator(const LauncherConfig& config)
    : home(config.home), configuredJava(config.javaPath), getenv(real_getenv), userHome(real_user_home) {}

// Returns the first java found, going from the most specific choice to the most general. A step
// that finds nothing falls through to the next, so a configured path without a java does not stop
// the search. The label records which step matched.
std::optional<JavaRuntime> RuntimeLocator::locate(const std::optional<std::string>& preferredVersion) const {
    if (configuredJava) {
        // The setting may name the executable itself or a folder that holds a runtime.
        auto java = is_regular(*configuredJava) ? std::optional<std::string>(*configuredJava)
                                                : find_java_in(*configuredJava);
        if (java) return JavaRuntime{*java, "configured (" + *configuredJava + ")"};
    }

    if (preferredVersion) {
        if (auto java = runtime_java(home, *preferredVersion))
            return JavaRuntime{*java, "Tarn-Wick runtime " + *preferredVersion};
    }

    const fs::path runtimes = fs::path(home) / "runtime";
    {
        std::vector<fs::path> folders;
        std::error_code ec;
        fs::directory_iterator it(runtimes, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code dirEc;
            // "v1" is left out here because it has its own step below, after every other managed
            // runtime.
            if (it->path().filename() != "v1" && fs::is_directory(it->path(), dirEc)) folders.push_back(it->path());
        }
        if (ec) folders.clear();  // a listing that cannot be read counts as empty
        // Sorted by path text and then walked from the end, so "21.0.4" is tried before "21.0.2".
        std::sort(folders.begin(), folders.end());
        for (auto f = folders.rbegin(); f != folders.rend(); ++f) {
            if (auto java = find_java_in(f->string())) return JavaRuntime{*java, "Tarn-Wick runtime"};
        }
    }

    if (auto java = find_java_in((runtimes / "v1").string()))
        return JavaRuntime{*java, "Tarn-Wick runtime (from launcher 1)"};

    std::vector<std::string> bundles{systemBundleRuntime};
    // userBundleRuntime has to stay relative: joining an absolute path would replace the home
    // folder instead of extending it.
    if (auto h = userHome ? userHome() : std::nullopt) bundles.push_back((fs::path(*h) / userBundleRuntime).string());
    for (const auto& b : bundles) {
        if (auto java = find_java_in(b)) return JavaRuntime{*java, "launcher 1 runtime"};
    }

    // Here getenv is the member, not the C function. A value that is not valid UTF-8 is passed
    // over.
    if (auto javaHome = getenv ? getenv("JAVA_HOME") : std::nullopt; javaHome && utf8_valid(*javaHome)) {
        if (auto java = find_java_in(*javaHome)) return JavaRuntime{*java, "JAVA_HOME (" + *javaHome + ")"};
    }

    // Last because it starts another process and waits for it, which the earlier steps avoid. The
    // folder it prints must still contain a java to count.
    if (auto path = run_java_home_tool(javaHomeTool)) {
        if (auto java = find_java_in(*path)) return JavaRuntime{*java, "system Java (" + *path + ")"};
    }
    return std::nullopt;
}

}  // namespace tw
