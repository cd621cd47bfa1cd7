// Timing helpers of the installation benchmarks: each measures us and a peer tool in the same
// run, alternating, and prints the medians and the ratio us/peer.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace tw::bench {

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

// `prepare` runs untimed before every measured run of either side; a goal of 0 is none. Our CPU time is this
// process's (`oursWho` RUSAGE_SELF) or, when we run as a child process, that child's
// (RUSAGE_CHILDREN). Besides the ratio of the medians it prints the median of the ratios of
// the alternating pairs, which a burst of load on the machine moves less.
inline int compare(const std::string& what, int rounds, double megabytes, const std::function<void()>& prepare,
                   const std::function<bool()>& ours, const std::string& peerName, const std::function<bool()>& peer,
                   double goal, int oursWho = RUSAGE_SELF) {
    std::vector<double> us, them, usCpu, themCpu, pairs;
    for (int i = 0; i < rounds; ++i) {
        bool ok = true;
        prepare();
        double c0 = cpu_seconds(RUSAGE_CHILDREN);
        them.push_back(seconds_of([&] { ok = peer(); }));
        themCpu.push_back(cpu_seconds(RUSAGE_CHILDREN) - c0);
        if (!ok) {
            std::printf("%s: %s failed\n", what.c_str(), peerName.c_str());
            return 1;
        }
        prepare();
        double s0 = cpu_seconds(oursWho);
        us.push_back(seconds_of([&] { ok = ours(); }));
        usCpu.push_back(cpu_seconds(oursWho) - s0);
        pairs.push_back(us.back() / them.back());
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
    std::printf("%-10s median of the %zu pair ratios %.2f\n", "", pairs.size(), median(pairs));
    double ca = median(usCpu), cb = median(themCpu);
    std::printf("%-10s cpu: ours %.3f s   %s %.3f s   ratio %.2f\n", "", ca, peerName.c_str(), cb, ca / cb);
    std::fflush(stdout);
    return 0;
}

}  // namespace tw::bench
