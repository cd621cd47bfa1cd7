// The one process-wide state record every command handler receives.
#pragma once

#include <any>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "core/config.h"
#include "core/events.h"
#include "core/http.h"
#include "core/platform.h"
#include "core/props.h"
#include "core/runtime.h"
#include "core/settings.h"

namespace tw {

// The session map mirrored in session.properties.
struct SessionState {
    std::mutex mu;  // held only to copy or replace the map, and to write its file right after
    PropertiesMap map;
};

struct SettingsState {
    std::mutex mu;  // held only to copy or replace the record
    Settings value;
};

struct App {
    // The process arguments as given (the program path first); a restart reuses them.
    std::vector<std::string> args;
    LauncherConfig config;
    LauncherPaths paths;
    std::unique_ptr<HttpClient> http;
    SessionState session;
    SettingsState settings;

    // Shared by client_update and play: one permit, taken without waiting.
    OnePermit updateLock;
    // Set by sign_out to end a Discord sign-in that waits for its redirect.
    std::atomic<bool> discordCancel{false};

    // Whether a game client started by this launcher still runs; installed by the game
    // subsystem when it is wired, false until then.
    std::function<bool()> gameRunning;
    bool game_is_running() const { return gameRunning && gameRunning(); }

    Platform* platform = nullptr;
    EventSink* events = nullptr;
    Clock* clock = &real_clock();
    TaskPool tasks{4};

    Settings settings_copy() {
        std::lock_guard lock(settings.mu);
        return settings.value;
    }

    // Run-time state that subsystems add (the game process slot, the bridge, the pending
    // launcher update, the renders already asked for), created on first use and kept for the
    // life of the process. Keeps the core free of the subsystems' types.
    template <class T>
    T& state() {
        std::lock_guard lock(stateMu_);
        auto& slot = states_[std::type_index(typeid(T))];
        if (!slot) slot = std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); });
        return *static_cast<T*>(slot.get());
    }

private:
    std::mutex stateMu_;  // held only to find or create a slot
    std::map<std::type_index, std::shared_ptr<void>> states_;
};

// Start-up steps 1 to 9: configuration, home folder, HTTP client, session, settings.
// Fails only with "http client" when the HTTP client cannot be built.
Result<std::unique_ptr<App>> build_app(const StartupInputs& in, HttpClientOptions http = {});

}  // namespace tw
