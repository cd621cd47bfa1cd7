// Timing helpers of the installation benchmarks: each measures us and a peer tool in the same
// run, alternating, and prints the medians and the ratio us/peer.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tw::bench {

// What a side's last run used, for the sides that run as child processes: the peak resident
// memory and the page faults (fresh pages are costly on the virtual machines this runs on).
struct Usage {
    long maxRssKb = 0;
    long minorFaults = 0;
    long majorFaults = 0;
};

// Waits for `pid`; true when it exits 0. `usage` gets what it used: for a shell, the most any
// of the programs it waited for held, and their faults together.
inline bool wait_child(pid_t pid, Usage* usage) {
    int status = 0;
    rusage u{};
    if (::wait4(pid, &status, 0, &u) != pid) return false;
    if (usage) *usage = {u.ru_maxrss, u.ru_minflt, u.ru_majflt};
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `sh -c command`; true when it exits 0.
inline bool shell(const std::string& command, Usage* usage) {
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
    return wait_child(pid, usage);
}

// Runs `work` in a forked child (so that its memory is measured apart from this process).
inline bool in_child(const std::function<bool()>& work, Usage* usage) {
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) ::_exit(work() ? 0 : 1);
    return wait_child(pid, usage);
}

inline double seconds_of(const std::function<void()>& work) {
    auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// CPU seconds (user + system) of this process or of its waited-for children.
inline double cpu_seconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// "143 MB, 410 entries, 274 MB unpacked, largest jdk/lib/modules (129 MB)": what a ZIP archive
// holds, so that figures from different machines can be compared.
inline std::string zip_summary(const std::string& archive) {
    const std::string command =
        "python3 -c \"import os,sys,zipfile\n"
        "e=zipfile.ZipFile(sys.argv[1]).infolist(); b=max(e,key=lambda i:i.file_size)\n"
        "print('%.0f MB, %d entries, %.0f MB unpacked, largest %s (%.0f MB)' % (os.path.getsize(sys.argv[1])/1e6,"
        " len(e), sum(i.file_size for i in e)/1e6, b.filename, b.file_size/1e6))\" '" + archive + "'";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// `prepare` runs untimed before every measured run of either side; a goal of 0 is none. Our CPU time is this
// process's (`oursWho` RUSAGE_SELF) or, when we run as a child process, that child's
// (RUSAGE_CHILDREN). Besides the ratio of the medians it prints the median of the ratios of
// the alternating pairs, which a burst of load on the machine moves less, and every pair.
// When `oursUsage` and `peerUsage` are given, the sides fill them in after each run and the
// largest peak memory and the median faults of each side are printed.
inline int compare(const std::string& what, int rounds, double megabytes, const std::function<void()>& prepare,
                   const std::function<bool()>& ours, const std::string& peerName, const std::function<bool()>& peer,
                   double goal, int oursWho = RUSAGE_SELF, const Usage* oursUsage = nullptr,
                   const Usage* peerUsage = nullptr) {
    std::vector<double> us, them, usCpu, themCpu, pairs, usRss, themRss, usFaults, themFaults;
    for (int i = 0; i < rounds; ++i) {
        bool ok = true;
        prepare();
        double c0 = cpu_seconds(RUSAGE_CHILDREN);
        them.push_back(seconds_of([&] { ok = peer(); }));
        themCpu.push_back(cpu_seconds(RUSAGE_CHILDREN) - c0);
        if (peerUsage) {
            themRss.push_back(static_cast<double>(peerUsage->maxRssKb));
            themFaults.push_back(static_cast<double>(peerUsage->minorFaults + peerUsage->majorFaults));
        }
        if (!ok) {
            std::printf("%s: %s failed\n", what.c_str(), peerName.c_str());
            return 1;
        }
        prepare();
        double s0 = cpu_seconds(oursWho);
        us.push_back(seconds_of([&] { ok = ours(); }));
        usCpu.push_back(cpu_seconds(oursWho) - s0);
        pairs.push_back(us.back() / them.back());
        if (oursUsage) {
            usRss.push_back(static_cast<double>(oursUsage->maxRssKb));
            usFaults.push_back(static_cast<double>(oursUsage->minorFaults + oursUsage->majorFaults));
        }
        if (!ok) {
            std::printf("%s: ours failed\n", what.c_str());
            return 1;
        }
    }
    double a = median(us), b = median(them);
    std::printf("%-10s ours %.3f s", what.c_str(), a);
    if (megabytes > 0) std::printf(" (%.0f MB/s)", megabytes / a);
    std::printf("   %s %.3f s", peerName.c_str(), b);
    if (megabytes > 0) std::printf(" (%.0f MB/s)", megabytes / b);
    if (goal > 0)
        std::printf("   ratio us/peer %.2f (goal at most %.2f)%s\n", a / b, goal, a / b <= goal ? "" : "  ABOVE GOAL");
    else
        std::printf("   ratio us/peer %.2f\n", a / b);
    std::printf("%-10s median of the %zu pair ratios %.2f (pairs:", "", pairs.size(), median(pairs));
    for (double p : pairs) std::printf(" %.2f", p);
    std::printf(")\n");
    double ca = median(usCpu), cb = median(themCpu);
    std::printf("%-10s cpu: ours %.3f s   %s %.3f s   ratio %.2f\n", "", ca, peerName.c_str(), cb, ca / cb);
    if (!usRss.empty() && !themRss.empty()) {
        std::printf("%-10s peak memory (max RSS): ours %.0f MiB   %s %.0f MiB\n", "",
                    *std::max_element(usRss.begin(), usRss.end()) / 1024, peerName.c_str(),
                    *std::max_element(themRss.begin(), themRss.end()) / 1024);
        std::printf("%-10s page faults: ours %.0f   %s %.0f\n", "", median(usFaults), peerName.c_str(),
                    median(themFaults));
        // A started program's figure includes the starting process's peak until its exec.
        rusage self{};
        getrusage(RUSAGE_SELF, &self);
        std::printf("%-10s (neither figure can be below this benchmark's own peak, %.0f MiB)\n", "",
                    static_cast<double>(self.ru_maxrss) / 1024);
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace tw::bench
