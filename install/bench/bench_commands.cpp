// Whole commands as a player waits for them: the launcher executable through --invoke, each
// beside the tools a person would use for the same work, from nginx on loopback:
//   runtime   client_update with a runtime entry (download, digest, unpack, record) of the
//             machine's JDK zipped  vs  curl -o; openssl dgst -sha256; bsdtar -xf
//   client    client_update of a fresh 512 MiB client (download, digest)  vs  curl -o; openssl dgst
//   resume    client_update that finds half the client downloaded  vs  curl -C - -o; openssl dgst
//   state     client_state with an installed 512 MiB client whose record has no digest yet
//             (so the command checks the file)  vs  openssl dgst -sha256
//   app_info  --invoke app_info  vs  a program that only loads the launcher's shared libraries
// Goals (wall-clock): runtime at most 0.50, client at most 0.75; the others are reported (app_info
// is what loading the libraries costs: its CPU ratio should stay about 1).
// Usage: install_commands_bench [runtime|client|resume|state|app_info]...   (all when none is
// named); ROUNDS=N pairs (default 5, at least 5).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "install/bench/bench_common.h"
#include "install/tests/support.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace tw;
using namespace tw::test;

namespace {

constexpr size_t kBigFile = 512u << 20;
const char* const kJdk = "/usr/lib/jvm/java-17-openjdk-amd64";

int rounds() {
    const char* r = std::getenv("ROUNDS");
    return std::max(5, r ? std::atoi(r) : 5);
}

void make_big_file(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    const std::string block = pattern_bytes(1 << 20, 21);
    for (size_t i = 0; i < kBigFile / block.size(); ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// Runs a program with a clean environment (no JAVA_HOME, no TARNWICK_ settings), its standard
// output into `out`; true when it exits 0 and its last line holds `expect`.
bool run(const std::vector<std::string>& argv, const std::string& user, const std::string& out,
         const std::string& expect, bench::Usage* usage = nullptr) {
    std::string home = "HOME=" + user, path = "PATH=/usr/bin:/bin";
    char* envp[] = {home.data(), path.data(), nullptr};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    const bool exited0 = bench::wait_child(pid, usage);
    std::string text = read_text(out);
    if (!exited0 || text.find(expect) == std::string::npos) {
        std::printf("%s answered: %s\n", argv[0].c_str(), text.substr(text.size() > 400 ? text.size() - 400 : 0).c_str());
        return false;
    }
    return true;
}

// The update host: nginx serving `site`, and the launcher's home folders.
struct Setup {
    TempDir dir;
    std::string site = dir / "site";
    std::string home = dir / "home";
    std::string user = dir / "user";
    std::string peer = dir / "peer";
    std::unique_ptr<Nginx> nginx;

    Setup() {
        for (auto& d : {site, user, peer}) fs::create_directories(d);
    }
    void serve() { nginx = std::make_unique<Nginx>(site); }

    // `manifest` published as site/NAME; the launcher asked for COMMAND against it.
    bool launcher(const std::string& command, const std::string& manifestName, const std::string& expect,
                  bench::Usage* usage = nullptr) {
        return run({TARNWICK_LAUNCHER, "--invoke", command, "{}", "-Dtarnwick.manifest=" + nginx->url("/" + manifestName),
                    "-Dtarnwick.home=" + home},
                   user, dir / "answer.txt", expect, usage);
    }
    void publish(const std::string& name, const std::string& text) { write_text(site + "/" + name, text); }

    // Empties the folders both sides write to, and writes what is on disk already; the kernel
    // writes back the last round's files before the next is timed.
    void reset(const std::function<void()>& then = [] {}) {
        fs::remove_all(home);
        fs::remove_all(peer);
        fs::create_directories(home);
        fs::create_directories(peer);
        then();
        ::sync();
    }
};

std::string manifest_text(const std::string& version, const std::string& url, const std::string& sha256) {
    return "version=" + version + "\nurl=" + url + "\nsha256=" + sha256 + "\nchangelog=Release " + version + "\n";
}

int bench_runtime() {
    if (!fs::exists(std::string(kJdk) + "/bin/java")) {
        std::printf("runtime: no JDK at %s, skipped\n", kJdk);
        return 0;
    }
    Setup s;
    // The machine's JDK under one top folder, links followed (dangling ones left out).
    sh("cd '" + s.dir.path() + "' && mkdir jdk && cp -rL " + kJdk + "/. jdk/ 2>/dev/null");
    if (sh("cd '" + s.dir.path() + "' && zip -qr site/jdk.zip jdk && rm -rf jdk") != 0) return 1;
    std::printf("runtime: archive %s\n", bench::zip_summary(s.site + "/jdk.zip").c_str());
    // An installed, current client, so that the update has the runtime to do only.
    const std::string client = pattern_bytes(1 << 20, 5);
    write_text(s.site + "/client.jar", client);
    s.serve();
    const std::string archiveUrl = s.nginx->url("/jdk.zip");
    s.publish("runtime.properties", manifest_text("1.0", s.nginx->url("/client.jar"), sha256_hex(client)) +
                                        "runtime.version=17\nruntime." + install_platform() + ".url=" + archiveUrl +
                                        "\nruntime." + install_platform() + ".sha256=" +
                                        *sha256_file(s.site + "/jdk.zip") + "\n");
    auto prepare = [&] {
        s.reset([&] {
            write_text(s.home + "/dudadod-client.jar", client);
            write_text(s.home + "/installed.properties", "sha256=" + sha256_hex(client) + "\nversion=1.0\n");
        });
    };
    const std::string zip = s.peer + "/jdk.zip";
    // Peak memory: the launcher's whole process; the peer's is the largest of its three tools
    // (bsdtar's, as it turns out). A program started from here counts this process's own peak
    // until it replaces itself, so this process keeps no large file in memory.
    bench::Usage ours, peer;
    int rc = bench::compare(
        "runtime", rounds(), 0, prepare,
        [&] {
            return s.launcher("client_update", "runtime.properties", "\"runtime\":\"Tarn-Wick runtime 17\"", &ours);
        },
        "curl; openssl; bsdtar",
        [&] {
            return bench::shell("curl -s -f -o '" + zip + "' '" + archiveUrl + "' && openssl dgst -sha256 '" + zip +
                                    "' >/dev/null && bsdtar -xf '" + zip + "' -C '" + s.peer + "'",
                                &peer);
        },
        0.50, RUSAGE_CHILDREN, &ours, &peer);
    s.reset();
    return rc;
}

// The 512 MiB client on the host, and its manifest (no runtime entry).
struct ClientSite : Setup {
    std::string sha;
    std::string url;
    ClientSite() {
        make_big_file(site + "/client.jar");
        sha = sha256_hex(read_text(site + "/client.jar"));
        serve();
        url = nginx->url("/client.jar");
        publish("client.properties", manifest_text("2.0", url, sha));
    }
    bool update() { return launcher("client_update", "client.properties", "\"upToDate\":true"); }
    bool peer_digest(const std::string& file) {
        return sh_output("openssl dgst -sha256 -r '" + file + "'").substr(0, 64) == sha;
    }
};

int bench_client() {
    ClientSite s;
    const std::string out = s.peer + "/client.jar";
    int rc = bench::compare(
        "client", rounds(), kBigFile / 1e6, [&] { s.reset(); }, [&] { return s.update(); }, "curl; openssl",
        [&] { return sh("curl -s -f -o '" + out + "' '" + s.url + "'") == 0 && s.peer_digest(out); }, 0.75,
        RUSAGE_CHILDREN);
    s.reset();
    return rc;
}

int bench_resume() {
    ClientSite s;
    const std::string out = s.peer + "/client.jar";
    const std::string half = "head -c " + std::to_string(kBigFile / 2) + " '" + s.site + "/client.jar' > ";
    auto prepare = [&] {
        s.reset([&] {
            // An older client is installed; the download of the new one stopped half way.
            write_text(s.home + "/dudadod-client.jar", "old");
            write_text(s.home + "/installed.properties", "sha256=" + sha256_hex("old") + "\nversion=1.0\n");
            sh(half + "'" + s.home + "/dudadod-client.jar.download'");
            sh(half + "'" + out + "'");
        });
    };
    int rc = bench::compare(
        "resume", rounds(), kBigFile / 2e6, prepare, [&] { return s.update(); }, "curl -C -; openssl",
        [&] { return sh("curl -s -f -C - -o '" + out + "' '" + s.url + "'") == 0 && s.peer_digest(out); }, 0,
        RUSAGE_CHILDREN);
    s.reset();
    return rc;
}

int bench_state() {
    ClientSite s;
    auto prepare = [&] {
        s.reset([&] {
            // A client installed by hand or by an older launcher: the record has no digest, so
            // client_state computes it (and writes it down for next time).
            fs::create_hard_link(s.site + "/client.jar", s.home + "/dudadod-client.jar");
            write_text(s.home + "/installed.properties", "version=2.0\n");
        });
    };
    int rc = bench::compare(
        "state", rounds(), kBigFile / 1e6, prepare,
        [&] { return s.launcher("client_state", "client.properties", "\"upToDate\":true"); }, "openssl dgst",
        [&] { return s.peer_digest(s.site + "/client.jar"); }, 0, RUSAGE_CHILDREN);
    s.reset();
    return rc;
}

int bench_app_info() {
    Setup s;
    int rc = bench::compare(
        "app_info", rounds(), 0, [] {},
        [&] {
            return run({TARNWICK_LAUNCHER, "--invoke", "app_info", "-Dtarnwick.home=" + s.home}, s.user,
                       s.dir / "answer.txt", "\"version\"");
        },
        "libraries only",
        [&] { return run({TARNWICK_LIBS_ONLY}, s.user, s.dir / "answer.txt", "{\"result\":null}"); }, 0,
        RUSAGE_CHILDREN);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    std::set<std::string> wanted(argv + 1, argv + argc);
    if (wanted.empty()) wanted = {"runtime", "client", "resume", "state", "app_info"};
    int rc = 0;
    if (wanted.count("runtime")) rc |= bench_runtime();
    if (wanted.count("client")) rc |= bench_client();
    if (wanted.count("resume")) rc |= bench_resume();
    if (wanted.count("state")) rc |= bench_state();
    if (wanted.count("app_info")) rc |= bench_app_info();
    return rc;
}
