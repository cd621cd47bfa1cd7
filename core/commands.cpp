// The core's own commands: application information, settings and link opening.
#include "core/app.h"
#include "core/router.h"

namespace tw {

namespace {

constexpr const char* kHostName = "tarnwick-desktop";

#ifndef TARNWICK_PLATFORM
// Used only when the build does not define the platform name itself.
#define TARNWICK_PLATFORM "linux-x86_64"
#endif

Json app_info(App& app) {
    const auto& c = app.config;
    Json j;
    j["host"] = kHostName;
    j["version"] = kVersion;
    j["platform"] = TARNWICK_PLATFORM;
    j["apiBase"] = c.apiBase;
    j["manifestUrl"] = c.manifestUrl;
    j["mock"] = c.mock;
    j["webClientUrl"] = c.webClientUrl;
    j["discordInvite"] = c.discordInvite;
    return j;
}

Result<Json> settings_set(App& app, const Json& args) {
    // Both argument-taking handlers index args without checking that the key exists, so they rely
    // on the names and types declared in the table below.
    auto parsed = settings_from_json(nlohmann::json(args["settings"]));
    if (!parsed) return fail(argument_error("settings_set", "settings", "it is not a valid settings record"));
    Settings s = *parsed;
    normalise_settings(s);
    // Set after parsing and normalising, so a record stored by this command carries true whatever
    // the page sent.
    s.memoryRaised = true;
    // Save first, outside the lock: memory changes only when the file holds the new record.
    if (auto saved = save_settings(app.paths.settingsFile(), s); !saved) return fail(saved.error());
    // settings_copy takes the same mutex, so a reader gets the whole old record or the whole new
    // one.
    std::lock_guard lock(app.settings.mu);
    app.settings.value = s;
    return Json(nullptr);
}

Result<Json> open_url(App& app, const Json& args) {
    const std::string url = args["url"].get<std::string>();
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return fail("Only web links can be opened.");
    if (!app.platform) return fail("No system opener is available.");
    if (auto opened = app.platform->open_external(url); !opened) return fail(opened.error());
    return Json(nullptr);
}

}  // namespace

Status install_core_commands(CommandRouter& r) {
    using A = ArgType;
    // app_info and settings_get need lambdas to fit the common handler signature; the other two
    // already have it. The returned status matters, as install_all_commands stops at the first
    // failure.
    return add_commands(r, {
        {"app_info", {}, Runs::Dispatcher, [](App& app, const Json&) -> Result<Json> { return app_info(app); }},
        {"settings_get", {}, Runs::Dispatcher,
         [](App& app, const Json&) -> Result<Json> { return settings_to_json(app.settings_copy()); }},
        {"settings_set", {{"settings", A::Object}}, Runs::Dispatcher, settings_set},
        {"open_url", {{"url", A::String}}, Runs::Dispatcher, open_url},
    });
}

}  // namespace tw
