// The one process-wide state record every command handler receives.
#pragma once

#include <any>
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
    SettingsState settings;

    // Whether a game client started by this launcher still runs. Set once by the wiring before
    // any command runs and never changed after, so it is read without a lock; false unset.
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

    // The state each subsystem owns (the session and the Discord cancel flag, the update lock,
    // the game slot and play context, the bridge, the pending launcher update, the renders
    // already asked for), created on first use and kept for the life of the process. Each type
    // is declared and reached only by its subsystem; the core knows none of them.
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

// Start-up up to the window: configuration, home folder, HTTP client, settings. The wiring
// then lets the subsystems load their own state (the session) before any command runs.
// Fails only with "http client" when the HTTP client cannot be built.
Result<std::unique_ptr<App>> build_app(const StartupInputs& in, HttpClientOptions http = {});

}  // namespace tw
