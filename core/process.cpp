/*
 * Starts child processes with posix_spawn and keeps the launcher's descriptors out of them.
 * spawn_process does the work and hands the pid to the caller, who must wait for it.
 * spawn_detached builds on it and reaps the child itself, and open_outside_address uses that to
 * run the system's opener.
 */
#include "core/process.h"

#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/file_io.h"

extern char** environ;

namespace tw {

Result<pid_t> spawn_process(const SpawnSpec& spec) {
    std::vector<std::string> all{spec.program};
    all.insert(all.end(), spec.args.begin(), spec.args.end());
    std::vector<char*> argv;
    // Pointers are taken only once `all` is complete, since a growing vector would move the
    // strings they point into.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    std::vector<char*> envp;
    if (spec.env) {
        envText = *spec.env;
        for (auto& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
    }

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child reads end of file at once instead of sharing the launcher's input.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (spec.stdoutFd >= 0) posix_spawn_file_actions_adddup2(&fa, spec.stdoutFd, 1);
    if (spec.stderrFd >= 0) posix_spawn_file_actions_adddup2(&fa, spec.stderrFd, 2);
    // Runs after the dup2 above, so the originals go too. Descriptors without close-on-exec
    // (libcurl's sockets among them) would otherwise pass to the child.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    if (!spec.workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, spec.workDir.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Blocked and ignored signals survive exec, so without this the child would start with the
    // launcher's choices.
    if (spec.resetSignals) {
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    pid_t pid = 0;
    char** env = spec.env ? envp.data() : environ;
    // A name with a slash is used as a path; a bare one such as "xdg-open" is searched for in
    // PATH.
    int rc = spec.program.find('/') != std::string::npos
                 ? ::posix_spawn(&pid, spec.program.c_str(), &fa, &attr, argv.data(), env)
                 : ::posix_spawnp(&pid, spec.program.c_str(), &fa, &attr, argv.data(), env);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself rather than setting errno.
    if (rc != 0) return fail(os_error_text(rc));
    return pid;
}

Status spawn_detached(const std::string& program, const std::vector<std::string>& args) {
    SpawnSpec spec;
    spec.program = program;
    spec.args = args;
    auto pid = spawn_process(spec);
    if (!pid) return fail("Could not start " + program + ": " + pid.error());
    // An ended child stays a zombie until someone waits for it. The thread does so without holding
    // up the caller, and its exit status is dropped.
    std::thread([p = *pid] {
        int status;
        while (waitpid(p, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

// Success means that the opener started, not that it could show the address.
Status open_outside_address(const std::string& url) {
#if defined(__APPLE__)
    return spawn_detached("open", {url});
#else
    return spawn_detached("xdg-open", {url});
#endif
}

// Marks descriptors from 3 up rather than closing them, so the launcher goes on using them until
// an exec. Ones opened later are not covered.
void close_descriptors_on_exec() {
#if defined(__linux__)
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
#else
    for (int fd = 3, top = static_cast<int>(::sysconf(_SC_OPEN_MAX)); fd < top; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
#endif
}

}  // namespace tw
