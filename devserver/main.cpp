// tarnwick-devserver --port N --data DIR [options]: the development game deployment. Prints
// its base address as the first line on standard output once it accepts requests, logs
// requests to standard error, and stops on SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "devserver/devserver.h"

namespace {

// The defaults are written out again here, so a change in DevServerOptions has to be made in this
// text too: 16777216, for example, is its 16u << 20.
const char* kUsage =
    "usage: tarnwick-devserver --port N --data DIR [options]\n"
    "  --port N                 port on 127.0.0.1; 0 picks a free one\n"
    "  --data DIR               state folder (accounts, renders, update and feed files)\n"
    "  --web DIR                the built page, served at /\n"
    "  --sampledata DIR         the page's sample data (default: the source tree's sampledata/)\n"
    "  --client-jar PATH        the game client served by the update host (default: the demo\n"
    "                           client the build makes, unless DIR/updates holds one)\n"
    "  --beta-client-jar PATH   the client of the beta channel (default: the same jar)\n"
    "  --runtime-zip PATH       a Java runtime archive named by the manifest\n"
    "  --client-version V       version in version.properties (default 1.0.0)\n"
    "  --beta-version V         version in version-beta.properties (default V-beta)\n"
    "  --runtime-version V      runtime.version (default 21)\n"
    "  --launcher-version V     version the generated launcher feed offers (default 2.0.34)\n"
    "  --discord-client-id ID   client id in /launcher/config (default tarnwick-dev)\n"
    "  --redirect-uri URI       the launcher's Discord redirect (default http://127.0.0.1:53682/callback)\n"
    "  --web-redirect-uri URI   the page's Discord redirect in browser mode (default BASE/)\n"
    "  --discord-auto           the authorisation page redirects at once\n"
    "  --admin NAME             an account that may publish renders (repeatable)\n"
    "  --missing PATH           answer 404 {\"error\":\"missing\"} there (repeatable; PATH* for a prefix)\n"
    "  --max-body BYTES         largest request body (default 16777216)\n"
    "  --kdf-iterations N       PBKDF2 rounds for new password hashes (default 200000)\n"
    "  --test-purchases         payments off: staff (--admin) get token packs and bonds free\n"
    "  --quiet                  no request log\n";

// Ends the process with status 2, which sets a wrong command line apart from the status 1 of a
// failed start. Callers need no error path after it.
[[noreturn]] void usage(const std::string& problem) {
    std::cerr << "tarnwick-devserver: " << problem << "\n" << kUsage;
    std::exit(2);
}

// stoll stops at the first character that is not a digit, so used must equal the length: "80x" is
// refused after two characters. Empty or oversized text throws and gives false. out may already
// hold a value outside the range when the result is false, so use it only after true.
bool parse_int(const std::string& s, long long lo, long long hi, long long& out) {
    try {
        size_t used = 0;
        out = std::stoll(s, &used);
        return used == s.size() && out >= lo && out <= hi;
    } catch (...) {
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    devserver::DevServerOptions opts;
    opts.sampledata = TARNWICK_SAMPLEDATA_DIR;
    bool have_port = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i on to the value, so the loop's own ++i then steps past it: for "--port 8080" at
        // index 1 it returns argument 2 and the loop goes on at 3. Call it once per option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(a + " needs a value.");
            return argv[++i];
        };
        long long n = 0;
        if (a == "--port") {
            if (!parse_int(value(), 0, 65535, n)) usage("--port takes a number from 0 to 65535.");
            opts.port = int(n);
            // A flag of its own is needed, because 0 is a valid port and also the default.
            have_port = true;
        } else if (a == "--data") opts.data = value();
        else if (a == "--web") opts.web = value();
        else if (a == "--sampledata") opts.sampledata = value();
        else if (a == "--client-jar") opts.client_jar = value();
        else if (a == "--beta-client-jar") opts.beta_client_jar = value();
        else if (a == "--runtime-zip") opts.runtime_zip = value();
        else if (a == "--client-version") opts.client_version = value();
        else if (a == "--beta-version") opts.beta_version = value();
        else if (a == "--runtime-version") opts.runtime_version = value();
        else if (a == "--launcher-version") opts.launcher_version = value();
        else if (a == "--discord-client-id") opts.discord_client_id = value();
        else if (a == "--redirect-uri") opts.redirect_uri = value();
        else if (a == "--web-redirect-uri") opts.web_redirect_uri = value();
        else if (a == "--discord-auto") opts.discord_auto = true;
        else if (a == "--admin") opts.admins.insert(value());
        else if (a == "--test-purchases") opts.test_purchases = true;
        else if (a == "--missing") opts.missing.push_back(value());
        else if (a == "--max-body") {
            // The upper bound is 4294967296 bytes, 4 GiB. The LL matters, as shifting a plain int
            // by 32 bits is undefined.
            if (!parse_int(value(), 1024, 1LL << 32, n)) usage("--max-body takes a number of bytes from 1024.");
            opts.max_body = size_t(n);
        } else if (a == "--kdf-iterations") {
            if (!parse_int(value(), 1000, 10'000'000, n)) usage("--kdf-iterations takes a number from 1000.");
            opts.kdf_iterations = int(n);
        } else if (a == "--quiet") opts.quiet = true;
        else if (a == "--help" || a == "-h") {
            // Answered while the arguments are still being read, so help works without --port and
            // --data.
            std::cout << kUsage;
            return 0;
        } else usage("unknown argument " + a);
    }
    if (!have_port) usage("--port is required.");
    if (opts.data.empty()) usage("--data is required.");
    // A server started without options serves a client that plays: the demo client of this
    // build. A jar put in the data folder still wins, as the update host's own order has it.
    std::error_code ec;
    // The demo client steps in only when no jar was named and the data folder has none. The calls
    // with ec report a missing file as false instead of throwing, and if the demo jar was not
    // built either, client_jar stays empty.
    if (opts.client_jar.empty() && !std::filesystem::is_regular_file(opts.data + "/updates/dudadod-client.jar", ec) &&
        std::filesystem::is_regular_file(TARNWICK_DEMO_CLIENT_JAR, ec))
        opts.client_jar = TARNWICK_DEMO_CLIENT_JAR;

    // Signals go to one waiting thread, so stopping runs outside any signal handler.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // Must come before start(): new threads inherit the mask of the thread that creates them. A
    // server thread made earlier would leave both signals open, and one delivered there would end
    // the process at once instead of reaching sigwait.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Writing to a connection the client has closed raises SIGPIPE, which would otherwise end the
    // process; ignored, the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);

    devserver::DevServer server(opts);
    auto base = server.start();
    if (!base) {
        std::cerr << "tarnwick-devserver: " << base.error() << "\n";
        return 1;
    }
    // With port 0 this line is how the caller learns which port was picked.
    std::cout << *base << std::endl;  // the first line; the flush tells the caller we are ready
    // sigwait blocks until one of the two signals arrives and takes it, so stop() runs as ordinary
    // code on this thread. The server is captured by reference because it cannot be copied.
    std::thread([&server, set] {
        int sig = 0;
        sigwait(&set, &sig);
        server.stop();
    }).detach();
    // Holds main here while the server's own thread answers requests; returning earlier would
    // destroy the server. The stop() call above is what ends the wait.
    server.wait();
    return 0;
}
