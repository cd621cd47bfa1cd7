// Benchmark of the properties reader on a hostile input: three keys among 1 MB of blank lines
// (the update manifest comes from the network). The peer reads the same file with a plain
// std::getline loop, the least any reader of a line format must do.
// Goal: ours well under 100 ms; the ratio shows what the format's rules cost beyond that.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/props.h"
#include "core/testing/temp_dir.h"

namespace {

double millis_of(const auto& work) {
    auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    constexpr int kRounds = 9;
    constexpr double kGoalMs = 100;
    tw::test::TempDir dir;
    const std::string file = dir / "blank.properties";
    {
        std::string text = "version=1.0\n";
        const char* blanks[] = {"\n", " \n", "\t\r\n"};
        for (int i = 0; text.size() < (1u << 19); ++i) text += blanks[i % 3];
        text += "url=http://127.0.0.1/client.jar\n";
        for (int i = 0; text.size() < (1u << 20) - 16; ++i) text += blanks[i % 3];
        text += "sha256=00\n";
        std::ofstream(file, std::ios::binary) << text;
    }
    const double mb = static_cast<double>(std::filesystem::file_size(file)) / 1e6;

    std::vector<double> ours, peer;
    for (int i = 0; i < kRounds; ++i) {
        size_t keys = 0, lines = 0;
        peer.push_back(millis_of([&] {
            std::ifstream in(file, std::ios::binary);
            for (std::string line; std::getline(in, line);)
                if (line.find_first_not_of(" \t\r") != std::string::npos) ++lines;
        }));
        ours.push_back(millis_of([&] { keys = tw::read_properties_file(file).size(); }));
        if (keys != 3 || lines != 3) {
            std::printf("props: wrong result (%zu keys, %zu lines)\n", keys, lines);
            return 1;
        }
    }
    double a = median(ours), b = median(peer);
    std::printf("props      %.1f MB of mostly blank lines: ours %.1f ms   getline loop %.1f ms   ratio us/peer %.2f\n",
                mb, a, b, a / b);
    std::printf("props      goal: ours under %.0f ms%s\n", kGoalMs, a < kGoalMs ? "" : "  ABOVE GOAL");
    return a < kGoalMs ? 0 : 1;
}
