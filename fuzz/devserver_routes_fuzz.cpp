// Any body, query or form against the development server's account, page, Discord, render and
// update routes: it always answers, never with a 500 (a handler that threw), and keeps serving.
// One server for the whole run, on 127.0.0.1, talked to over one kept-alive connection.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "devserver/devserver.h"

namespace {

// input decides where the fuzzer's bytes go. Paths for queries end in '?' where the bytes should
// start the query, and those for path ends stop at a slash.
struct Route {
    const char* method;
    const char* path;  // the input is appended: a query, a path end, or the body
    enum Input { Body, Form, Query, PathEnd, RangeHeader } input;
};

// The first input byte picks an entry by its remainder, so adding, removing or moving entries
// makes saved inputs reach other routes.
const Route kRoutes[] = {
    {"POST", "/auth/account/sign-in", Route::Body},
    {"POST", "/auth/account/register", Route::Body},
    {"POST", "/auth/account/recover", Route::Body},
    {"POST", "/auth/logout", Route::Body},
    {"POST", "/auth/launch-token", Route::Body},
    {"POST", "/game/verify-launch-token", Route::Body},
    {"POST", "/auth/v2/2fa/setup", Route::Body},
    {"POST", "/auth/v2/2fa/confirm", Route::Body},
    {"POST", "/auth/v2/2fa/remember", Route::Body},
    {"POST", "/auth/v2/2fa/device", Route::Body},
    {"POST", "/auth/v2/2fa/disable", Route::Body},
    {"POST", "/auth/discord/exchange", Route::Body},
    {"POST", "/oauth2/authorize", Route::Form},
    {"GET", "/oauth2/authorize?", Route::Query},
    {"POST", "/auth/v2/creator-code", Route::Body},
    {"POST", "/auth/v2/store/buy", Route::Body},
    {"POST", "/auth/v2/my-shop/reveal", Route::Body},
    {"POST", "/auth/v2/my-shop/buy", Route::Body},
    {"POST", "/auth/v2/my-shop/reroll", Route::Body},
    {"POST", "/auth/v2/coupons/check", Route::Body},
    {"POST", "/auth/v2/token-packs/buy", Route::Body},
    {"POST", "/auth/v2/bonds/buy", Route::Body},
    {"POST", "/auth/store/buy", Route::Body},
    {"GET", "/auth/store/status?", Route::Query},
    {"POST", "/auth/v2/fc/send", Route::Body},
    {"POST", "/auth/v2/fc/leave", Route::Body},
    {"GET", "/auth/v2/fc/messages?", Route::Query},
    {"GET", "/auth/v2/fc/characters", Route::Query},
    {"GET", "/launcher/hiscores/board?", Route::Query},
    {"GET", "/launcher/hiscores/groups?", Route::Query},
    {"GET", "/launcher/hiscores/player?", Route::Query},
    {"GET", "/launcher/hiscores/group?", Route::Query},
    {"GET", "/launcher/hiscores/activity?", Route::Query},
    {"GET", "/launcher/trading-post/offers?", Route::Query},
    {"GET", "/launcher/v2/pages/", Route::PathEnd},
    {"GET", "/launcher/v2/model/", Route::PathEnd},
    {"GET", "/auth/v2/model/character/", Route::PathEnd},
    {"GET", "/launcher/v2/render/", Route::PathEnd},
    {"GET", "/launcher/renders/", Route::PathEnd},
    {"POST", "/auth/admin/renders/", Route::PathEnd},
    {"GET", "/api/", Route::PathEnd},
    {"GET", "/updates/files/dudadod-client.jar", Route::RangeHeader},
    {"GET", "/downloads/launcher/latest.json", Route::Query},
};

// Holds the server, its one client and the session token that signed-in requests carry. A setup
// step that fails aborts, since a run without a server or session would test nothing.
struct Fixture {
    std::string dir;
    std::unique_ptr<devserver::DevServer> server;
    std::unique_ptr<httplib::Client> client;
    std::string token;

    Fixture() {
        // The process id keeps parallel fuzzers in separate folders; the removal below clears what
        // an earlier process with the same id left behind.
        dir = (std::filesystem::temp_directory_path() / ("tw-devserver-fuzz-" + std::to_string(::getpid()))).string();
        std::filesystem::remove_all(dir);
        devserver::DevServerOptions opts;
        opts.data = dir;
        opts.sampledata = TARNWICK_SAMPLEDATA_DIR;
        // A low count keeps registering and signing in cheap, as inputs may trigger both many
        // times.
        opts.kdf_iterations = 1000;
        opts.quiet = true;
        // The same name as in kAccount, so that requests with this session can get into the admin
        // route.
        opts.admins = {"Fuzzer"};
        server = std::make_unique<devserver::DevServer>(opts);
        auto base = server->start();
        if (!base) std::abort();
        client = std::make_unique<httplib::Client>(*base);
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);
        // A handler that hangs turns into a read error after ten seconds, which the caller treats
        // as a failure.
        client->set_read_timeout(10, 0);
        auto r = client->Post("/auth/account/register", kAccount, "application/json");
        if (!r || r->status != 200) std::abort();
        token = nlohmann::json::parse(r->body)["session"];
    }
    // After an input that signed the session out: a fresh one, so later inputs reach past the 401.
    void sign_in_again() {
        auto r = client->Post("/auth/account/sign-in", kAccount, "application/json");
        if (!r || r->status != 200) std::abort();
        token = nlohmann::json::parse(r->body)["session"];
    }
    // Registration and later sign-ins both use this, so the two always agree on name and password.
    static constexpr const char* kAccount = R"({"username":"Fuzzer","password":"fuzzing fuzzer"})";
    ~Fixture() { std::filesystem::remove_all(dir); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first call and kept for the whole run. What one input changes on the server is
    // still there for the next, so a failure may depend on the inputs before it.
    static Fixture f;
    if (size < 1) return 0;
    const Route& route = kRoutes[data[0] % (sizeof kRoutes / sizeof kRoutes[0])];
    // The quotient that the route choice leaves over decides on the session, so one byte sets
    // both. With 43 routes, byte 100 picks index 14 with quotient 2 and is signed in; byte 14
    // picks the same route with quotient 0 and is not.
    bool signed_in = (data[0] / (sizeof kRoutes / sizeof kRoutes[0])) % 4 != 0;
    std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    httplib::Headers headers;
    if (signed_in) headers.emplace("Authorization", "Bearer " + f.token);
    std::string path = route.path;
    // Appends to path and headers through references, so the report below shows the full path. It
    // may run only once per input, as a second call would append again.
    auto send = [&]() -> httplib::Result {
        switch (route.input) {
            case Route::Body:
                return f.client->Post(path, headers, input, "application/json");
            case Route::Form:
                return f.client->Post(path, headers, input, "application/x-www-form-urlencoded");
            case Route::Query:
            case Route::PathEnd:
                // Only what a client can put into a request line.
                for (char& c : input)
                    if (static_cast<unsigned char>(c) <= ' ' || c == '#' || static_cast<unsigned char>(c) >= 0x7f) c = '%';
                // The loop swaps one byte for one: "a b#" becomes "a%b%". Broken percent escapes
                // therefore reach the server too.
                path += input;
                if (std::string(route.method) == "GET") return f.client->Get(path, headers);
                // For a POST, the same rewritten bytes serve as both path end and body.
                return f.client->Post(path, headers, input, "application/zip");
            case Route::RangeHeader: {
                // Bytes that are not printable ASCII are dropped, since a line break would end the
                // header: "a\r\nb" is sent as "ab".
                std::string value;
                for (char c : input)
                    if (c >= ' ' && c < 0x7f) value += c;
                headers.emplace("Range", value);
                return f.client->Get(path, headers);
            }
        }
        // Reached only by an Input value without a case above.
        std::abort();
    };
    httplib::Result r = send();
    // A request line the library itself refuses to send is no finding of ours.
    if (!r) {
        // These two errors mean that the server was gone or gave no readable answer in time, which
        // counts as a failure.
        if (r.error() == httplib::Error::Connection || r.error() == httplib::Error::Read) std::abort();
        return 0;
    }
    if (r->status == 500) {
        std::fprintf(stderr, "500 from %s %s: %s\n", route.method, path.c_str(), r->body.c_str());
        std::abort();
    }
    // A 401 can also mean that the input itself was refused while the session still holds; signing
    // in again then costs one extra request. Requests without a session expect a 401 and need
    // nothing.
    if (signed_in && r->status == 401) f.sign_in_again();
    return 0;
}
