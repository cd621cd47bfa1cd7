/*
 * Builds the App record at start-up and turns progress reports into page events. The properties
 * file feeds the configuration, the configuration names the home folder, and the settings are
 * loaded from there, so these steps depend on their order. Events are dropped while no sink is
 * set.
 */
#include "core/app.h"

#include <filesystem>

namespace tw {

Result<std::unique_ptr<App>> build_app(const StartupInputs& in, HttpClientOptions http) {
    // Read from the default home because the configured one is unknown until resolve_config has
    // run.
    PropertiesMap props = read_properties_file(default_home(in) + "/launcher-v2.properties");
    auto app = std::make_unique<App>();
    app->args = in.args;
    app->config = resolve_config(in, props);
    props.clear();
    app->paths.home = app->config.home;

    std::error_code ec;
    std::filesystem::create_directories(app->paths.home, ec);  // later file operations report their own errors

    app->http = std::make_unique<HttpClient>(std::move(http));
    if (!app->http->valid()) return fail("http client");
    app->settings.value = load_settings(app->paths.home);
    return app;
}

void emit_event(App& app, const std::string& event, const nlohmann::ordered_json& payload) {
    if (app.events) app.events->emit(event, payload);
}

nlohmann::ordered_json progress_to_json(const ProgressEvent& e) {
    nlohmann::ordered_json j;
    // ordered_json keeps insertion order, so these assignments fix the order the page receives.
    j["task"] = e.task;
    j["phase"] = e.phase;
    j["file"] = e.file ? nlohmann::ordered_json(*e.file) : nlohmann::ordered_json(nullptr);
    j["done"] = e.done;
    j["total"] = e.total;
    j["message"] = e.message;
    return j;
}

void emit_progress(App& app, const ProgressEvent& e) { emit_event(app, "progress", progress_to_json(e)); }

}  // namespace tw
