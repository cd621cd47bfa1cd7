// The page's play command: its argument, the update lock and the progress around a launch.
#include "core/app.h"
#include "core/router.h"
#include "game/game.h"
#include "install/installer.h"

namespace tw {

namespace {

// The const lookup of req needs the key to exist; play is registered with req as an object
// argument. A missing or null optional field keeps its default, while displayName must be a string
// but may be empty.
Result<PlayRequest> read_request(const Json& args) {
    const Json& req = args["req"];
    auto bad = [](const std::string& why) { return fail(argument_error("play", "req", why)); };
    if (!req.contains("displayName") || !req["displayName"].is_string()) return bad("displayName must be a string");
    PlayRequest r;
    r.displayName = req["displayName"].get<std::string>();
    if (req.contains("passwordLogin") && !req["passwordLogin"].is_null()) {
        if (!req["passwordLogin"].is_boolean()) return bad("passwordLogin must be a boolean");
        r.passwordLogin = req["passwordLogin"].get<bool>();
    }
    if (req.contains("deviceTrust") && !req["deviceTrust"].is_null()) {
        if (!req["deviceTrust"].is_string()) return bad("deviceTrust must be a string");
        r.deviceTrust = req["deviceTrust"].get<std::string>();
    }
    return r;
}

Result<Json> play(App& app, const Json& args) {
    auto req = read_request(args);
    if (!req) return fail(req.error());
    // Tried, not waited for: a second play during a launch or update fails at once instead of
    // queueing.
    if (!update_lock(app).try_acquire()) return fail("Already working.");
    PermitGuard held(update_lock(app));
    const ProgressSink sink = page_progress(app);
    Status s = launch_game(app, *req, sink);
    if (!s) {
        // Sent only for failures under the lock. A bad argument or a busy lock returns without an
        // event, so the progress of work already under way is not disturbed.
        sink(ProgressEvent::status("error", ""));
        return fail(s.error());
    }
    sink(ProgressEvent::status("done", ""));
    return Json(nullptr);
}

}  // namespace

Status install_game_commands(CommandRouter& router) {
    return router.add({"play", {{"req", ArgType::Object}}, Runs::Task, play});
}

}  // namespace tw
