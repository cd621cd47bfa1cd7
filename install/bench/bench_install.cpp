// Benchmarks of the installation's heavy paths against the tools a person would use:
//   download  512 MiB from nginx on loopback   vs  curl -o
//   sha256    sha256_file of 512 MiB           vs  openssl dgst -sha256
//   extract   extract_runtime of a JDK archive vs  bsdtar -xf
// Usage: install_bench [download|sha256|extract]...   (all three when none is named); WHOLE_MIB=N
// sets the size up to which entries are inflated whole (extract).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

#include "install/bench/bench_common.h"
#include "install/extract_memory.h"
#include "install/tests/support.h"

namespace fs = std::filesystem;
using namespace tw;
using namespace tw::test;

namespace {

constexpr int kRounds = 5;
constexpr size_t kBigFile = 512u << 20;
const char* const kJdk = "/usr/lib/jvm/java-17-openjdk-amd64";

void make_big_file(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    const std::string block = pattern_bytes(1 << 20, 21);
    for (size_t i = 0; i < kBigFile / block.size(); ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

int bench_download(const TempDir& dir) {
    fs::create_directories(dir / "site");
    make_big_file(dir / "site/big.bin");
    Nginx nginx(dir / "site");
    const std::string url = nginx.url("/big.bin");
    auto clean = [&] {
        for (const char* f : {"ours.bin", "ours.bin.download", "curl.bin"}) fs::remove(dir / f);
        sync();
    };
    int rc = bench::compare(
        "download", kRounds, kBigFile / 1e6, clean,
        [&] { return static_cast<bool>(download_file(url, dir / "ours.bin", "", "bench", nullptr)); }, "curl -o",
        [&] { return sh("curl -s -f -o '" + dir / "curl.bin" + "' '" + url + "'") == 0; }, 1.00);
    clean();
    return rc;
}

int bench_sha256(const TempDir& dir) {
    const std::string file = dir / "big.bin";
    make_big_file(file);
    std::string ours, theirs;
    int rc = bench::compare(
        "sha256", kRounds, kBigFile / 1e6, [] {},
        [&] {
            auto d = sha256_file(file);
            ours = d ? *d : "";
            return d.ok();
        },
        "openssl dgst", [&] {
            theirs = sh_output("openssl dgst -sha256 -r '" + file + "'").substr(0, 64);
            return theirs.size() == 64;
        },
        1.05);
    if (ours != theirs) {
        std::printf("sha256: digests differ\n");
        return 1;
    }
    return rc;
}

int bench_extract(const TempDir& dir) {
    if (!fs::exists(std::string(kJdk) + "/bin/java")) {
        std::printf("extract: no JDK at %s, skipped\n", kJdk);
        return 0;
    }
    // The machine's JDK under one top folder, links followed (dangling ones left out).
    sh("cd '" + dir.path() + "' && mkdir jdk && cp -rL " + kJdk + "/. jdk/ 2>/dev/null");
    if (sh("cd '" + dir.path() + "' && zip -qr jdk.zip jdk && rm -rf jdk") != 0) return 1;
    const std::string archive = dir / "jdk.zip";
    // WHOLE_MIB=N tries another size limit for entries inflated whole.
    auto& limits = install_detail::unpack_limits();
    if (const char* whole = std::getenv("WHOLE_MIB")) limits.wholeEntry = std::strtoull(whole, nullptr, 10) << 20;
    std::printf("extract: archive %s; entries up to %llu MiB inflated whole within %llu MiB\n",
                bench::zip_summary(archive).c_str(), static_cast<unsigned long long>(limits.wholeEntry >> 20),
                static_cast<unsigned long long>(limits.memoryCap >> 20));
    const std::string home = dir / "home";
    auto clean = [&] {
        fs::remove_all(home);
        fs::remove_all(dir / "bsdtar");
        fs::create_directories(dir / "bsdtar");
        fs::create_directories(home + "/runtime");
        // extract_runtime deletes its archive: give it a link of its own.
        fs::create_hard_link(archive, home + "/runtime/17.zip");
        sync();
    };
    // Ours runs in a child process of its own, so that its peak memory is the unpack's.
    bench::Usage ours, peer;
    auto unpack = [&] {
        auto r = extract_runtime(home, home + "/runtime/17.zip", "17");
        if (!r) std::printf("extract: %s\n", r.error().c_str());
        return r.ok();
    };
    int rc = bench::compare(
        "extract", kRounds, 0, clean, [&] { return bench::in_child(unpack, &ours); }, "bsdtar -xf",
        [&] { return bench::shell("bsdtar -xf '" + archive + "' -C '" + dir / "bsdtar" + "'", &peer); }, 1.15,
        RUSAGE_CHILDREN, &ours, &peer);
    clean();
    if (rc == 0 && unpack())
        std::printf("%-10s whole-entry buffers held at most %.0f MiB at once\n", "",
                    install_detail::last_unpack_peak() / 1048576.0);
    fs::remove_all(home);
    fs::remove_all(dir / "bsdtar");
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    std::set<std::string> wanted(argv + 1, argv + argc);
    if (wanted.empty()) wanted = {"download", "sha256", "extract"};
    int rc = 0;
    if (wanted.count("download")) {
        TempDir dir;
        rc |= bench_download(dir);
    }
    if (wanted.count("sha256")) {
        TempDir dir;
        rc |= bench_sha256(dir);
    }
    if (wanted.count("extract")) {
        TempDir dir;
        rc |= bench_extract(dir);
    }
    return rc;
}
