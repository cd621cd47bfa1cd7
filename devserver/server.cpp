/*
 * Assembles the development server and runs it on a thread of its own, bound to the loopback
 * address. Setup builds the stores and route modules in the order they depend on each other, hooks
 * up logging and error answers, and registers the routes; after that a port is bound, the base
 * address written and the listening thread started. Before routing, a request passes the test
 * switches, which can hide its path or inject a fault; requests under /__test/ go round them, so
 * the switches stay reachable. Stopping ends the listener, joins its thread and then wakes whoever
 * waits.
 */
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "devserver/account_routes.h"
#include "devserver/accounts.h"
#include "devserver/devserver.h"
#include "devserver/discord_sim.h"
#include "devserver/http_util.h"
#include "devserver/page_api.h"
#include "devserver/range_tolerant_server.h"
#include "devserver/render_store.h"
#include "devserver/test_switches.h"
#include "devserver/update_host.h"

namespace devserver {

namespace fs = std::filesystem;

namespace {

int64_t system_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The text for answers that carry a status but no message of their own. Unlisted codes fall back
// by range: 502 reads as an internal error, 409 as a refused request.
const char* status_text(int status) {
    switch (status) {
        case 400: return "Bad request.";
        case 401: return "Your session has ended. Sign in again.";
        case 403: return "Forbidden.";
        case 404: return "Not found.";
        case 405: return "Method not allowed.";
        case 413: return "The request body is too large.";
        case 414: return "The request address is too long.";
        case 416: return "The requested range is beyond the end of the file.";
        case 503: return "The server is busy. Try again shortly.";
        default: return status >= 500 ? "Internal server error." : "The request was refused.";
    }
}

// Paths whose body serve_file sends: cut and slow faults act inside the body there.
bool file_path(const std::string& path) {
    return path.starts_with("/updates/files/") ||
           (path.starts_with("/downloads/launcher/") && path != "/downloads/launcher/latest.json");
}

}  // namespace

// Members are destroyed from the bottom up, so the route modules go before the accounts, switches
// and server they were built on. The handlers hold plain references and `this`, which is why the
// thread has to be joined before any of this is torn down.
struct DevServer::Impl {
    DevServerOptions opts;
    std::string base;  // written once before the listening thread starts
    RangeTolerantServer server;
    TestSwitches switches;
    std::unique_ptr<AccountStore> accounts;
    std::unique_ptr<DiscordSim> discord;
    std::unique_ptr<UpdateHost> updates;
    std::unique_ptr<RenderStore> renders;
    std::unique_ptr<PageApi> page;
    std::unique_ptr<Routes> routes;  // its catch-alls read the route table while serving
    std::thread thread;
    std::mutex stop_mu;  // guards stopped; held only to read or set it
    std::condition_variable stop_cv;
    bool stopped = false;

    tw::Status setup();
    void install_test_routes(Routes& routes);
};

// Runs once, before the port is bound, and returns the first failure. The order matters: the clock
// is filled in before the stores take it, accounts exist before the modules that refer to them,
// and the page's samples are loaded before a route asks for one.
tw::Status DevServer::Impl::setup() {
    if (!opts.now_ms) opts.now_ms = system_now_ms;
    std::error_code ec;
    fs::create_directories(opts.data, ec);
    if (ec || !fs::is_directory(opts.data)) return tw::fail("Cannot create the data folder " + opts.data + ".");
    // The address is still empty here, since the port is known only after binding. The modules
    // therefore get a function that looks it up when called, not a copy of the string.
    auto base_fn = [this] { return base; };
    for (const auto& m : opts.missing) switches.set_missing(m, true);

    std::set<std::string> admins;
    for (std::string a : opts.admins) {
        // Admin names are folded to lower case, so "Ann" and "ann" give one entry. The cast is
        // needed because tolower is undefined for negative char values.
        for (char& c : a) c = char(std::tolower(static_cast<unsigned char>(c)));
        admins.insert(a);
    }
    accounts = std::make_unique<AccountStore>(AccountOptions{(fs::path(opts.data) / "accounts.json").string(),
                                                             opts.kdf_iterations, admins, opts.now_ms});
    discord = std::make_unique<DiscordSim>(opts, base_fn, *accounts, opts.now_ms);
    updates = std::make_unique<UpdateHost>(opts, base_fn, switches);
    if (auto st = updates->prepare(); !st) return st;
    renders = std::make_unique<RenderStore>((fs::path(opts.data) / "renders").string(), *accounts, opts.now_ms);
    page = std::make_unique<PageApi>(opts, base_fn, *accounts);
    if (auto st = page->load(); !st) return st;

    server.new_task_queue = [] { return new httplib::ThreadPool(32); };  // slow bodies hold a thread each
    server.set_payload_max_length(opts.max_body);
    server.set_keep_alive_timeout(5);
    server.set_tcp_nodelay(true);  // small JSON answers: no wait for a delayed acknowledgement
    if (!opts.quiet) {
        // Method, path and status only: queries, headers and bodies can carry secrets.
        server.set_logger([](const Request& req, const Response& res) {
            std::fprintf(stderr, "[devserver] %s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
        });
    }
    server.set_error_handler([](const Request&, Response& res) {
        // Only fills answers that have no body yet: a handler's own error text stays.
        if (res.body.empty()) reply_error(res, res.status, status_text(res.status));
    });
    // The exception's own text reaches neither the log nor the client. This line is printed even
    // when `quiet` is set, as that option only leaves out the request log.
    server.set_exception_handler([](const Request& req, Response& res, std::exception_ptr) {
        std::fprintf(stderr, "[devserver] %s %s failed inside its handler\n", req.method.c_str(), req.path.c_str());
        reply_error(res, 500, "Internal server error.");
    });
    // Handled ends the request with the answer set here; Unhandled passes it on to the static
    // files and routes. A missing path is checked first, so a request for one does not use up a
    // fault.
    server.set_pre_routing_handler([this](const Request& req, Response& res) {
        std::string path = route_path(req);
        if (path.starts_with("/__test/")) return httplib::Server::HandlerResponse::Unhandled;
        if (switches.is_missing(path)) {
            reply_error(res, 404, "missing");
            return httplib::Server::HandlerResponse::Handled;
        }
        auto fault = switches.take_fault(path, file_path(path));
        if (!fault) return httplib::Server::HandlerResponse::Unhandled;
        if (fault->kind == Fault::Status) {
            reply_error(res, fault->status, status_text(fault->status));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (fault->kind == Fault::Cut) {
            // Promise a body, then drop the connection without it.
            res.set_content_provider(64, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
            return httplib::Server::HandlerResponse::Handled;
        }
        // The sleep holds one of the 32 pool threads for the whole delay, and the normal handler
        // then gives the real answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->delay_ms));  // slow answer
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // Static page files come first in the library's order, so /index.html and /assets/*
    // are the page's; every API path is also under /api, which the page never uses for files.
    if (!opts.web.empty()) {
        if (!fs::is_directory(opts.web)) return tw::fail("No page folder at " + opts.web + ".");
        server.set_mount_point("/", opts.web);
        // Browsers refuse to run a module script that arrives without a JavaScript type, so mjs
        // has to be mapped. The first entry is spelled std::pair to fix the element type for the
        // rest.
        for (auto [ext, type] : {std::pair{"mjs", "text/javascript"}, {"webp", "image/webp"}, {"woff2", "font/woff2"},
                                 {"json", "application/json"}, {"glb", "model/gltf-binary"}})
            server.set_file_extension_and_mimetype_mapping(ext, type);
    }

    routes = std::make_unique<Routes>(server);
    // page->sample() is called while the arguments are built, so this line has to stay below
    // page->load().
    install_account_routes(*routes, *accounts, opts, base_fn, *discord, page->sample("config"));
    discord->install(*routes);
    updates->install(*routes);
    renders->install(*routes);
    page->install(*routes);
    install_test_routes(*routes);
    if (opts.web.empty()) {
        server.Get("/", [](const Request&, Response& res) {
            res.set_content("<!doctype html><meta charset=utf-8><title>Tarn-Wick devserver</title><p>Tarn-Wick "
                            "development server. Start it with --web DIR to serve the page here.</p>",
                            "text/html; charset=utf-8");
        });
    }
    // Comes after the install calls, because the catch-alls work from the table of routes those
    // calls have filled.
    routes->finish();
    return {};
}

// Controls for automated tests, registered like the other routes but exempt from the faults and
// missing paths they set up. The handlers capture `this` and change the same switches and page
// state that live requests read.
void DevServer::Impl::install_test_routes(Routes& routes) {
    routes.get("/__test/faults", [this](const Request&, Response& res) { reply_json(res, {{"faults", switches.faults_json()}}); });
    routes.post("/__test/faults", [this](const Request& req, Response& res) {
        auto body = json_body(req, res);
        if (!body) return;
        // Takes either {"faults": [...]} or a single fault as the whole body, which is wrapped
        // into a list of one.
        nlohmann::json list = body->contains("faults") ? (*body)["faults"] : nlohmann::json::array({*body});
        if (!list.is_array()) return reply_error(res, 400, "\"faults\" is a list.");
        // Parsed in full before any is added: if the third of three faults is malformed, the
        // answer is 400 and the first two are not in force either.
        std::vector<Fault> parsed;
        for (const auto& j : list) {
            auto f = Fault::from_json(j);
            if (!f) return reply_error(res, 400, f.error());
            parsed.push_back(*f);
        }
        for (auto& f : parsed) switches.add_fault(std::move(f));
        reply_json(res, {{"faults", switches.faults_json()}});
    });
    routes.del("/__test/faults", [this](const Request&, Response& res) {
        switches.clear_faults();
        reply_json(res, {{"faults", nlohmann::json::array()}});
    });
    routes.get("/__test/missing", [this](const Request&, Response& res) { reply_json(res, {{"missing", switches.missing_list()}}); });
    routes.post("/__test/missing", [this](const Request& req, Response& res) {
        auto body = json_body(req, res);
        if (!body) return;
        // With neither "paths" nor "path" the list holds one null, which the check below refuses
        // with 400. As with faults, all entries are checked before the first is applied.
        nlohmann::json paths = body->contains("paths") ? (*body)["paths"] : nlohmann::json::array({(*body)["path"]});
        // Leaving "missing" out hides the paths; giving it lets the same route bring them back.
        bool missing = !body->contains("missing") || bool_member(*body, "missing");
        for (const auto& p : paths)
            if (!p.is_string() || p.get<std::string>().empty() || p.get<std::string>()[0] != '/')
                return reply_error(res, 400, "Give \"path\" or \"paths\" as paths that start with \"/\".");
        for (const auto& p : paths) switches.set_missing(p.get<std::string>(), missing);
        reply_json(res, {{"missing", switches.missing_list()}});
    });
    routes.del("/__test/missing", [this](const Request&, Response& res) {
        switches.clear_missing();
        reply_json(res, {{"missing", nlohmann::json::array()}});
    });
    routes.post("/__test/status", [this](const Request& req, Response& res) {
        auto body = json_body(req, res);
        if (!body) return;
        page->set_status(nlohmann::ordered_json(*body));
        reply_json(res, {{"ok", true}});
    });
    routes.del("/__test/status", [this](const Request&, Response& res) {
        page->set_status(nullptr);
        reply_json(res, {{"ok", true}});
    });
    // Which sample files this server reads, so that a test can tell none lies unused.
    routes.get("/__test/sample-files", [this](const Request&, Response& res) {
        reply_json(res, {{"files", page->sample_files()}});
    });
    routes.post("/__test/reset-page", [this](const Request&, Response& res) {
        page->reset();
        reply_json(res, {{"ok", true}});
    });
}

// Only stores the options. Folders, files and the port are first touched in start(), which can
// report a failure.
DevServer::DevServer(DevServerOptions opts) : impl_(std::make_unique<Impl>()) { impl_->opts = std::move(opts); }

DevServer::~DevServer() { stop(); }

tw::Result<std::string> DevServer::start() {
    if (auto st = impl_->setup(); !st) return tw::fail(st.error());
    // Port 0 lets the system choose a free port and returns it. A fixed port only reports success
    // or failure, so that is turned into the port itself or -1 for the shared check below.
    int port = impl_->opts.port == 0 ? impl_->server.bind_to_any_port("127.0.0.1")
                                     : (impl_->server.bind_to_port("127.0.0.1", impl_->opts.port) ? impl_->opts.port : -1);
    if (port <= 0) return tw::fail("Cannot listen on 127.0.0.1 port " + std::to_string(impl_->opts.port) + ".");
    impl_->base = "http://127.0.0.1:" + std::to_string(port);
    // The socket listens from here on: connections queue until the thread accepts them.
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    return impl_->base;
}

// Can be called again, as the destructor does after an explicit stop: a joined thread is no longer
// joinable. The join comes before the flag, so a woken waiter finds the listening thread gone.
void DevServer::stop() {
    if (!impl_) return;
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    // Notified under the lock: the waiter may destroy this object as soon as it wakes.
    std::lock_guard lock(impl_->stop_mu);
    impl_->stopped = true;
    impl_->stop_cv.notify_all();
}

// Blocks until stop() has finished. The predicate covers a stop that came before the wait, which
// returns at once, and wakeups without a cause.
void DevServer::wait() {
    std::unique_lock lock(impl_->stop_mu);
    impl_->stop_cv.wait(lock, [this] { return impl_->stopped; });
}

// Empty until start() has bound a port. The reference points into this object and ends with it.
const std::string& DevServer::base() const { return impl_->base; }

}  // namespace devserver
