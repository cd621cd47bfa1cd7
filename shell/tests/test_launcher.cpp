// The launcher built for the window tests: the real start-up, window and core commands, plus
// test handlers in place of subsystems' commands, so the WebDriver suite can make a task
// wait, echo a string of script, send events, hide the window and see what each later start
// passed on. It is a separate
// executable; the product's command table never holds these handlers.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "app/launch_args.h"
#include "core/app.h"
#include "core/router.h"
#include "shell/shell.h"

namespace tw {
namespace {

// client_update waits here until sign_out opens it.
struct Gate {
    std::mutex mu;  // guards open
    std::condition_variable cv;
    bool open = false;
};

// Each later start that brought the window forward: its activation token and the display
// that took it, in order.
struct LaterStarts {
    std::mutex mu;  // guards seen
    Json seen = Json::array();
};

Status install_test_commands(CommandRouter& r) {
    if (auto s = install_core_commands(r); !s) return s;
    using A = ArgType;
    return add_commands(r, {
        // A task that stays pending until released: the page must stay responsive meanwhile.
        {"client_update", {}, Runs::Task,
         [](App& app, const Json&) -> Result<Json> {
             auto& g = app.state<Gate>();
             std::unique_lock lock(g.mu);
             g.cv.wait(lock, [&] { return g.open; });
             g.open = false;
             return Json{{"released", true}};
         }},
        {"sign_out", {}, Runs::Task,
         [](App& app, const Json&) -> Result<Json> {
             auto& g = app.state<Gate>();
             {
                 std::lock_guard lock(g.mu);
                 g.open = true;
             }
             g.cv.notify_all();
             return Json(nullptr);
         }},
        // A command the window suite finds without its subsystem.
        {"client_state", {}, Runs::Task, [](App&, const Json&) -> Result<Json> { return fail("Not available yet."); }},
        // Task and dispatcher handlers whose result is whatever string the page sent.
        {"account_auth", {{"path", A::String}, {"body", A::Any}}, Runs::Task,
         [](App&, const Json& args) -> Result<Json> { return args["body"]; }},
        {"session_last_profile", {{"name", A::String}}, Runs::Dispatcher,
         [](App&, const Json& args) -> Result<Json> { return args["name"]; }},
        // Sends the listed events in order, then answers.
        {"play", {{"req", A::Object}}, Runs::Task,
         [](App& app, const Json& args) -> Result<Json> {
             for (const auto& e : args["req"].value("events", Json::array()))
                 emit_event(app, e.at("event").get<std::string>(), e.at("payload"));
             return Json(nullptr);
         }},
        {"later_starts", {}, Runs::Dispatcher,
         [](App& app, const Json&) -> Result<Json> {
             auto& l = app.state<LaterStarts>();
             std::lock_guard lock(l.mu);
             return l.seen;
         }},
        {"discord_sign_in", {}, Runs::Task,
         [](App& app, const Json&) -> Result<Json> {
             app.platform->hide_window();
             return Json(nullptr);
         }},
    });
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
    auto args = tw::parse_launch_args(argc, argv);
    if (!args || args->invoke) {
        std::cerr << "usage: tarnwick-launcher-test [--automation] [-Dtarnwick.KEY=VALUE ...]\n";
        return 2;
    }
    auto built = tw::build_app(tw::process_inputs(argc, argv));
    tw::CommandRouter router;
    if (!built || !tw::install_test_commands(router)) return 1;
    tw::ShellOptions options{args->automation};
    tw::App& app = **built;
    options.onLaterStart = [&app](const std::string& token, const std::string& display) {
        auto& l = app.state<tw::LaterStarts>();
        std::lock_guard lock(l.mu);
        l.seen.push_back(tw::Json{{"token", token}, {"display", display}});
    };
    int code = tw::run_shell(app, router, options);
    std::fflush(stdout);
    std::_Exit(code);  // tasks may still run; leave without tearing down what they use
}
