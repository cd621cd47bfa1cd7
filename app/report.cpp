/*
 * Builds the support report as one string and prints it. Start-up inputs are resolved to a
 * configuration, whose home folder then leads to the installed files, the session values and the
 * client log. Configured web addresses go through address() before they are written, and log lines
 * through redact_log_line(), so new output of either kind must take the same path. The sections
 * are written in order to one stream, with missing files reported as text.
 */
#include "app/report.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <sys/utsname.h>


#include "core/props.h"
#include "shell/shell.h"

namespace tw {

namespace {

namespace fs = std::filesystem;

// Bounds both the report's length and the number of log lines held in memory.
constexpr size_t kLogLines = 200;

// An address without its user information (which may hold a password) and without its query
// (which may hold a key); the host and path are what support needs.
std::string address(const std::string& url) {
    std::string out = url;
    size_t scheme = out.find("://");
    size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    size_t end = out.find_first_of("/?#", start);
    if (end == std::string::npos) end = out.size();
    size_t at = out.rfind('@', end);
    if (at != std::string::npos && at >= start) out.erase(start, at + 1 - start);
    // Searched afresh, since the erase above may have shifted every later position. A fragment
    // after '#' is dropped like a query.
    size_t query = out.find_first_of("?#");
    if (query != std::string::npos) out = out.substr(0, query) + "?[query left out]";
    return out;
}

std::string optional_text(const std::optional<std::string>& v, bool isAddress) {
    if (!v) return "(not set)";
    return isAddress ? address(*v) : *v;
}

void row(std::ostringstream& out, const std::string& name, const std::string& value) {
    // Values start in one column: "java" gets 16 blanks. A name of 20 characters or more still
    // gets one, and the test also keeps the unsigned subtraction from wrapping.
    out << "  " << name << std::string(name.size() < 20 ? 20 - name.size() : 1, ' ') << value << "\n";
}

std::string file_state(const fs::path& p) {
    // The error_code overloads keep a file system error from throwing; a path that cannot be
    // examined counts as missing.
    std::error_code ec;
    if (!fs::exists(p, ec)) return "missing";
    if (fs::is_regular_file(p, ec)) return std::to_string(fs::file_size(p, ec)) + " bytes";
    return "not a file";
}

}  // namespace

std::string support_report(const StartupInputs& in) {
    // Looked up in the default home, not config.home: this file may itself move the home, so it
    // has to be read first.
    const std::string propsFile = default_home(in) + "/launcher-v2.properties";
    const LauncherConfig config = resolve_config(in, read_properties_file(propsFile));
    const fs::path home = config.home;
    std::ostringstream out;

    out << "Tarn-Wick launcher " << kVersion << " support report\n\n";
    out << "Machine\n";
    std::string system;
    for (const auto& [key, v] : read_properties_file("/etc/os-release"))
        if (key == "PRETTY_NAME") system = v.size() >= 2 && v.front() == '"' ? v.substr(1, v.size() - 2) : v;
    struct utsname names {};
    if (::uname(&names) == 0) system += (system.empty() ? "" : ", ") + std::string(names.sysname) + " " + names.release + " " + names.machine;
    row(out, "system", system.empty() ? "(unknown)" : system);
    if (auto versions = window_library_versions()) {
        std::istringstream lines(*versions);
        for (std::string line; std::getline(lines, line);) {
            // Splits at the first blank only, so a value may hold more of them. A line without one
            // becomes a name with an empty value.
            auto space = line.find(' ');
            row(out, line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1));
        }
    } else {
        row(out, "WebKitGTK", "(" + versions.error() + ")");
    }

    out << "\nConfiguration\n";
    row(out, "properties file", propsFile + " (" + file_state(propsFile) + ")");
    row(out, "home", config.home);
    row(out, "api", address(config.apiBase));
    row(out, "manifest", address(config.manifestUrl));
    row(out, "launcherfeed", optional_text(config.launcherFeed, true));
    row(out, "webclient", address(config.webClientUrl));
    row(out, "discord", address(config.discordInvite));
    row(out, "discordorigin", address(config.discordOrigin));
    row(out, "java", optional_text(config.javaPath, false));
    row(out, "truststore", optional_text(config.trustStore, false));

    // installed.properties is read by its keys alone: every launcher version writes the same ones.
    out << "\nInstalled\n";
    PropertiesMap installed = read_properties_file((home / "installed.properties").string());
    auto value = [&](const char* key) {
        auto it = installed.find(key);
        return it == installed.end() || it->second.empty() ? std::string("(none recorded)") : it->second;
    };
    row(out, "client", value("version") + ", dudadod-client.jar " + file_state(home / "dudadod-client.jar"));
    row(out, "runtime", value("runtime.version"));
    std::vector<std::string> runtimes;
    std::error_code ec;
    // A missing runtime folder sets ec and skips the loop, and increment(ec) ends it on an error
    // instead of throwing.
    for (fs::directory_iterator it(home / "runtime", ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) runtimes.push_back(it->path().filename().string());
    // Directory order is unspecified; sorting keeps reports comparable.
    std::sort(runtimes.begin(), runtimes.end());
    std::string list;
    for (const auto& r : runtimes) list += (list.empty() ? "" : ", ") + r;
    row(out, "runtime folders", list.empty() ? "(none)" : list);

    // The log may hold what the client was started with; the values known to be secret are
    // hidden wherever they occur.
    std::vector<std::string> secrets{config.trustStorePassword};
    // Every session value counts as secret, whatever its key, so a key added later is covered too.
    for (const auto& [key, v] : read_properties_file((home / "session.properties").string())) secrets.push_back(v);
    std::deque<std::string> tail;
    size_t total = 0;
    std::ifstream log(home / "client.log", std::ios::binary);
    for (std::string line; log && std::getline(log, line); ++total) {
        tail.push_back(std::move(line));
        if (tail.size() > kLogLines) tail.pop_front();
    }
    out << "\nclient.log";
    // Reaching the end of the file leaves the stream open, so this tells an absent log from an
    // empty one, which prints "last 0 of 0 lines".
    if (!log.is_open()) {
        out << ": none\n";
    } else {
        out << " (last " << tail.size() << " of " << total << " lines)\n";
        for (auto& line : tail) out << "  " << redact_log_line(std::move(line), secrets) << "\n";
    }
    return out.str();
}

int run_report(int argc, char** argv) {
    std::string text = support_report(process_inputs(argc, argv));
    // Written by length, as a log line may contain a zero byte that would end a C string early.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace tw
