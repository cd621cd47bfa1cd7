// The launcher built for the window tests: the real start-up, window and core commands, plus
// test handlers in place of subsystems' commands, so the WebDriver suite can make a task
// wait, echo a string of script, send events and hide the window. It is a separate
// executable; the product's command table never holds these handlers.
#include <condition_variable>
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

Status install_test_commands(CommandRouter& r) {
    if (auto s = install_core_commands(r); !s) return s;
    const std::pair<const char*, Handler> handlers[] = {
        // A task that stays pending until released: the page must stay responsive meanwhile.
        {"client_update",
         [](App& app, const Json&) -> Result<Json> {
             auto& g = app.state<Gate>();
             std::unique_lock lock(g.mu);
             g.cv.wait(lock, [&] { return g.open; });
             g.open = false;
             return Json{{"released", true}};
         }},
        {"sign_out",
         [](App& app, const Json&) -> Result<Json> {
             auto& g = app.state<Gate>();
             {
                 std::lock_guard lock(g.mu);
                 g.open = true;
             }
             g.cv.notify_all();
             return Json(nullptr);
         }},
        // Task and dispatcher handlers whose result is whatever string the page sent.
        {"account_auth", [](App&, const Json& args) -> Result<Json> { return args["body"]; }},
        {"session_last_profile", [](App&, const Json& args) -> Result<Json> { return args["name"]; }},
        // Sends the listed events in order, then answers.
        {"play",
         [](App& app, const Json& args) -> Result<Json> {
             for (const auto& e : args["req"].value("events", Json::array()))
                 emit_event(app, e.at("event").get<std::string>(), e.at("payload"));
             return Json(nullptr);
         }},
        {"discord_sign_in",
         [](App& app, const Json&) -> Result<Json> {
             app.platform->hide_window();
             return Json(nullptr);
         }},
    };
    for (const auto& [name, handler] : handlers)
        if (auto s = r.handle(name, handler); !s) return s;
    return {};
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
    auto args = tw::parse_launch_args(argc, argv);
    if (!args || args->invoke) {
        std::cerr << "usage: tarnwick-launcher-test [--automation] [-Dtarnwick.KEY=VALUE ...]\n";
        return 2;
    }
    tw::run_window_mode(argc, argv, tw::ShellOptions{args->automation}, tw::install_test_commands);
}
