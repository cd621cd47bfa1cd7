// launcher_update_check and launcher_update_install.
#include <memory>

#include "core/app.h"
#include "selfupdate/replace.h"
#include "selfupdate/selfupdate.h"
#include "selfupdate/updater.h"

namespace tw {

namespace {

// One replacement at a time: a second install that got this far waits, so that a restart
// (which ends every thread) never cuts another install's file short beside the executable.
// Held across the file writes and the restart, never across the network.
struct InstallSerial {
    std::mutex mu;
};

Json nullable(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// The file an install would replace: the configured one, else this process's own.
Result<std::string> executable_of(const SelfUpdateOptions& options) {
    if (!options.executable.empty()) return options.executable;
    return running_executable();
}

Result<Json> update_check(App& app, const SelfUpdateOptions& options) {
    LauncherUpdateStatus status;
    status.current = options.currentVersion;
    auto executable = executable_of(options);
    status.canInstall = executable && check_replaceable(*executable).ok();
    auto updater = Updater::build(*app.http, options, app.config.launcherFeed);
    auto found = updater ? updater->check() : Result<std::optional<AvailableUpdate>>(fail(updater.error()));
    if (!found) {
        status.error = kCheckFailedText;  // the page shows one fixed sentence for every cause
        return to_json(status);
    }
    if (*found) {
        const AvailableUpdate& u = **found;
        status.available = true;
        status.version = u.version;
        status.notes = u.notes;
        status.date = u.date;
        app.state<PendingLauncherUpdate>().store(u);
    }
    return to_json(status);
}

Status default_restart(App& app, const std::string& executable) {
    if (app.platform) app.platform->hide_window();
    return exec_executable(executable, restart_arguments(app.args));
}

Result<Json> update_install(App& app, const SelfUpdateOptions& options) {
    std::optional<AvailableUpdate> update = app.state<PendingLauncherUpdate>().take();
    // A launcher that cannot put a new file in place of its own would download the archive
    // only to fail at the last step, at every start; say so before anything is fetched.
    auto self = executable_of(options);
    if (!self) return fail(self.error());
    const std::string executable = *self;
    if (auto replaceable = check_replaceable(executable); !replaceable) return fail(replaceable.error());

    auto updater = Updater::build(*app.http, options, app.config.launcherFeed);
    if (!updater) return fail(updater.error());
    if (!update) {
        auto found = updater->check();
        if (!found) return fail(found.error());
        if (!*found) return fail(kNoUpdateText);
        update = std::move(*found);
    }

    const std::string version = update->version;
    auto archive = updater->download(
        *update,
        [&](uint64_t done, uint64_t total) {
            emit_progress(app, {"launcher", "download", std::nullopt, done, total, "Downloading launcher " + version});
        },
        [&] { emit_progress(app, {"launcher", "install", std::nullopt, 0, 0, "Installing launcher " + version + "..."}); });
    if (!archive) return fail(archive.error());

    std::lock_guard serial(app.state<InstallSerial>().mu);
    if (auto installed = updater->install(*update, *archive, executable); !installed) return fail(installed.error());
    auto restarted = options.restart ? options.restart(app, executable) : default_restart(app, executable);
    if (!restarted) return fail(restarted.error());
    return Json(nullptr);  // only a restart stand-in returns
}

}  // namespace

void PendingLauncherUpdate::store(AvailableUpdate u) {
    std::lock_guard lock(mu);
    update = std::move(u);
}

std::optional<AvailableUpdate> PendingLauncherUpdate::take() {
    std::lock_guard lock(mu);
    std::optional<AvailableUpdate> out = std::move(update);
    update.reset();
    return out;
}

Json to_json(const LauncherUpdateStatus& s) {
    Json j;
    j["current"] = s.current;
    j["available"] = s.available;
    j["version"] = nullable(s.version);
    j["notes"] = nullable(s.notes);
    j["date"] = nullable(s.date);
    j["error"] = nullable(s.error);
    j["canInstall"] = s.canInstall;
    return j;
}

Status install_selfupdate_commands_with(CommandRouter& router, SelfUpdateOptions options) {
    auto shared = std::make_shared<const SelfUpdateOptions>(std::move(options));
    return add_commands(router, {
        {"launcher_update_check", {}, Runs::Task, [shared](App& app, const Json&) { return update_check(app, *shared); }},
        {"launcher_update_install", {}, Runs::Task, [shared](App& app, const Json&) { return update_install(app, *shared); }},
    });
}

Status install_selfupdate_commands(CommandRouter& router) {
    return install_selfupdate_commands_with(router, default_selfupdate_options());
}

}  // namespace tw
