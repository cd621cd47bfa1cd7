/*
 * Starts a real nginx on a loopback port for tests and supplies the files, digests, shell calls
 * and in-process App they work with. The Nginx constructor picks a port, writes a configuration
 * into its own temporary folder, forks the server and returns once a connection succeeds. log()
 * reads the access log from that same folder, and the destructor stops the process before the
 * folder goes. The free functions keep no state between calls, while Recorder guards its event
 * list with a mutex.
 */
#include "install/tests/support.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tw::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The port in the address stays 0, so bind lets the kernel choose an unused one and getsockname
// reads it back. The socket is closed before returning, so another process can take the port
// before nginx does; the constructor retries for that case.
int free_port() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

bool can_connect(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

}  // namespace

Nginx::Nginx(const std::string& root, long limitRate) {
    const std::string d = dir_.path();
    // Each try takes a new port and overwrites the same nginx.conf.
    for (int tries = 0; tries < 5; ++tries) {
        port_ = free_port();
        std::ostringstream conf;
        // "daemon off" keeps nginx in the foreground, so the forked pid is the master process that
        // can be signalled and waited for.
        conf << "worker_processes 1;\ndaemon off;\nerror_log " << d << "/error.log;\npid " << d << "/nginx.pid;\n";
        // Workers of an nginx started by root otherwise switch to an unprivileged user, who may
        // not be able to read the served folder.
        if (::geteuid() == 0) conf << "user root;\n";
        conf << "events { worker_connections 64; }\nhttp {\n"
             << "  log_format ranges '$request \"$http_range\" $status $body_bytes_sent';\n"
             << "  access_log " << d << "/access.log ranges;\n"
             << "  client_body_temp_path " << d << "/body; proxy_temp_path " << d << "/proxy;\n"
             << "  fastcgi_temp_path " << d << "/fcgi; uwsgi_temp_path " << d << "/uwsgi; scgi_temp_path " << d
             << "/scgi;\n"
             << "  default_type application/octet-stream;\n  sendfile on;\n"
             << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << root << ";\n";
        if (limitRate > 0) conf << "    limit_rate " << limitRate << ";\n";
        conf << "  }\n}\n";
        write_text(d + "/nginx.conf", conf.str());

        pid_t pid = ::fork();
        // execl returns only when it fails. _exit then ends the child without running the exit
        // handlers or flushing the stream buffers it shares with the test process.
        if (pid == 0) {
            ::execl("/usr/sbin/nginx", "nginx", "-p", d.c_str(), "-c", (d + "/nginx.conf").c_str(), "-e",
                    (d + "/error.log").c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        pid_ = pid;
        // 500 polls with 10 ms between them give a try about five seconds.
        for (int i = 0; i < 500; ++i) {
            if (can_connect(port_)) return;
            int status;
            // WNOHANG yields 0 while the child runs. Getting the pid back means it has exited and
            // been reaped, so pid_ is cleared to keep later code from signalling a number the
            // system may reuse.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;  // the port was taken meanwhile: try another
            }
            std::this_thread::sleep_for(10ms);
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    // A constructor that throws gets no destructor call, so every failed try has already reaped
    // its child by this point.
    throw std::runtime_error("nginx did not start: " + read_text(d + "/error.log"));
}

// Waiting here matters because dir_ is destroyed after this body, and nginx must have stopped
// using the folder by then.
Nginx::~Nginx() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string Nginx::url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

// nginx writes a line when a request ends, so the newest request may appear slightly after the
// client has its response. A log that does not exist yet gives an empty list.
std::vector<std::string> Nginx::log() const {
    std::vector<std::string> lines;
    std::istringstream in(read_text(dir_.path() + "/access.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A file that cannot be opened reads as an empty string.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// The 32 digest bytes become 64 lower-case digits, high half first: 0xAF gives "af".
std::string sha256_hex(const std::string& data) {
    unsigned char md[32];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out.push_back(hex[md[i] >> 4]);
        out.push_back(hex[md[i] & 15]);
    }
    return out;
}

// A xorshift generator, so equal arguments give equal bytes and a shorter result is a prefix of a
// longer one. The + 1 matters for seed 0, since a state of 0 would stay 0; there x starts at 1 and
// the first byte is 0x21.
std::string pattern_bytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x & 0xFF);
    }
    return s;
}

// A command that exits with 3 returns 3; one ended by a signal returns -1.
int sh(const std::string& command) {
    int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Collects standard output only and drops the exit status. Reading by block length keeps zero
// bytes.
std::string sh_output(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

std::unique_ptr<App> make_app(const std::string& home, const std::string& manifestUrl,
                              std::vector<std::string> extraArgs) {
    StartupInputs in;
    in.args = {"tarnwick-launcher", "-Dtarnwick.home=" + home, "-Dtarnwick.manifest=" + manifestUrl};
    for (auto& a : extraArgs) in.args.push_back(a);
    // Every variable reads as unset, so the environment of the machine running the tests does not
    // reach the App through this lookup.
    in.getenv = [](const std::string&) { return std::optional<std::string>(); };
    in.userHome = home + "/user";
    auto built = build_app(in);
    if (!built) throw std::runtime_error(built.error());
    return std::move(built.value());
}

// Returns copies in recording order, so the caller can examine them without the lock while the
// sink keeps adding.
std::vector<ProgressEvent> Recorder::of_phase(const std::string& phase) {
    std::lock_guard lock(mu);
    std::vector<ProgressEvent> out;
    for (auto& e : events)
        if (e.phase == phase) out.push_back(e);
    return out;
}

void make_java_home(const std::string& folder) {
    write_text(folder + "/bin/java", "#!/bin/sh\n");
    // owner_all replaces the mode with 0700, which makes the script executable; the file must
    // exist first.
    fs::permissions(folder + "/bin/java", fs::perms::owner_all);
}

}  // namespace tw::test
