// The page's two installation commands.
#include "core/app.h"
#include "core/router.h"
#include "install/installer.h"

namespace tw {

namespace {

Result<Json> client_state(App& app, const Json&) {
    // A fetch error is the offline state, never a failure of the command.
    return to_json(compute_client_state(app, fetch_manifest_for_channel(app)));
}

Result<Json> client_update(App& app, const Json&) {
    // A second call is refused at once instead of queuing. The guard is made only after the permit
    // was acquired, so a refused call never touches the permit of the running update.
    if (!update_lock(app).try_acquire()) return fail("Already working.");
    PermitGuard held(update_lock(app));
    const ProgressSink sink = page_progress(app);

    sink(ProgressEvent::status("manifest", "Checking for updates..."));
    auto fetched = fetch_manifest_for_channel(app);
    if (!fetched) return to_json(compute_client_state(app, fetched));

    Status updated = update_installation(app, *fetched, sink);
    // Sent before the result is looked at, so the page gets this event after a failed update too.
    sink(ProgressEvent::status("done", ""));
    if (!updated) return fail(updated.error());
    // Reads the record again, so the answer shows what was just installed.
    return to_json(compute_client_state(app, fetched));
}

}  // namespace

Status install_client_commands(CommandRouter& router) {
    return add_commands(router, {
        {"client_state", {}, Runs::Task, client_state},
        {"client_update", {}, Runs::Task, client_update},
    });
}

}  // namespace tw
