// What the page is told about the installation (client_state), and the update that brings it
// in line with the manifest, shared by client_update and play.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "core/runtime.h"
#include "install/download.h"
#include "install/manifest.h"

namespace tw {

struct App;

// Whether the game client started by this launcher still runs (the hook the game wires).
bool game_is_running(App& app);

// Shared by client_update and play: one permit, taken without waiting.
OnePermit& update_lock(App& app);

struct ClientState {
    std::optional<std::string> installed;
    std::optional<std::string> remote;
    bool upToDate = false;
    bool offline = false;
    std::optional<std::string> runtime;
    bool running = false;
    bool canPlay = false;
    std::optional<std::string> message;
    std::optional<std::string> changelog;
};

// Members in the page's order.
nlohmann::ordered_json to_json(const ClientState& s);

ClientState compute_client_state(App& app, const Result<ClientManifest>& fetched);

// Brings runtime and then client in line with the manifest, writing the record after each.
[[nodiscard]] Status update_installation(App& app, const ClientManifest& manifest, const ProgressSink& sink);

// The progress sink of the commands: every event goes to the page.
ProgressSink page_progress(App& app);

}  // namespace tw
