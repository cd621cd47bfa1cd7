// What the page is told about the installation, and the update that brings it in line with the
// manifest (shared by client_update and play).
#include <exception>
#include <filesystem>
#include <future>

#include "core/app.h"
#include "install/client_state.h"
#include "install/installed.h"
#include "install/runtime.h"

namespace tw {

namespace {

namespace fs = std::filesystem;

constexpr const char* kNoRuntimeOffline = "No Java runtime found.";
constexpr const char* kNoRuntimeAnywhere = "No Java runtime found. Install Java 21, or ask for a launcher build with a runtime.";

// With a failed fetch, or a manifest without a runtime entry, the locator gets no preferred
// version.
std::optional<std::string> preferred_runtime(const Result<ClientManifest>& fetched) {
    if (fetched && fetched->runtime) return fetched->runtime->version;
    return std::nullopt;
}

// Unpacking is long blocking file work: it gets its own thread while this task waits.
Result<std::string> extract_on_worker(const std::string& home, const std::string& archive, const std::string& version) {
    // The promise carries the job's result back to this function. Both catch branches also set it,
    // so an exception from the unpacking arrives at get() as an ordinary failed Result instead of
    // leaving the worker without an answer.
    std::promise<Result<std::string>> done;
    auto answer = done.get_future();
    run_blocking([&] {
        try {
            done.set_value(extract_runtime(home, archive, version));
        } catch (const std::exception& e) {
            done.set_value(fail(e.what()));
        } catch (...) {
            done.set_value(fail("The unpacking job failed."));
        }
    });
    return answer.get();
}

}  // namespace

nlohmann::ordered_json to_json(const ClientState& s) {
    // An absent value becomes JSON null, so the page finds the key whether or not there is a
    // value.
    auto opt = [](const std::optional<std::string>& v) {
        return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
    };
    nlohmann::ordered_json j;
    j["installed"] = opt(s.installed);
    j["remote"] = opt(s.remote);
    j["upToDate"] = s.upToDate;
    j["offline"] = s.offline;
    j["runtime"] = opt(s.runtime);
    j["running"] = s.running;
    j["canPlay"] = s.canPlay;
    j["message"] = opt(s.message);
    j["changelog"] = opt(s.changelog);
    return j;
}

// Only reads: the record, the runtime lookup and the manifest are combined, and nothing is
// installed here.
ClientState compute_client_state(App& app, const Result<ClientManifest>& fetched) {
    const std::string& home = app.paths.home;
    InstalledRecord record = read_installed(home);
    ClientState s;
    s.installed = record.version;
    s.running = game_is_running(app);
    auto found = RuntimeLocator(app.config).locate(preferred_runtime(fetched));
    if (found) s.runtime = found->label;

    // Without a manifest nothing can be downloaded, so playing needs both a recorded client and a
    // Java already found. A missing client is reported before a missing runtime; remote and
    // changelog stay empty and upToDate stays false.
    if (!fetched) {
        s.offline = true;
        if (!record.version) {
            s.message = "Couldn't reach the update server. " + fetched.error();
        } else if (found) {
            s.canPlay = true;
        } else {
            s.message = kNoRuntimeOffline;
        }
        return s;
    }

    const ClientManifest& m = *fetched;
    s.remote = m.version;
    if (!m.changelog.empty()) s.changelog = m.changelog;
    // Both parts must be current: a current client with an outdated runtime still gives false.
    // This doesn't limit canPlay, which is decided separately below.
    s.upToDate = client_is_current(home, record, m) && runtime_is_current(home, record, m);
    // A runtime entry without a version cannot be installed (it has no folder to go to), so it
    // promises no Java.
    const bool runtimeInstallable = m.runtime && !m.runtime->version.empty();
    if (found || runtimeInstallable) {
        s.canPlay = true;  // a missing client or runtime is installed by play
    } else {
        s.message = kNoRuntimeAnywhere;
    }
    return s;
}

// Takes no permit itself; client_update holds the one from update_lock around this call. Each part
// is recorded only once its files are in place, so if the runtime succeeds and the client download
// fails, the record already names the new runtime.
Status update_installation(App& app, const ClientManifest& m, const ProgressSink& sink) {
    const std::string& home = app.paths.home;
    auto send = [&](const char* phase, const char* message) {
        if (sink) sink(ProgressEvent::status(phase, message));
    };

    InstalledRecord record = read_installed(home);
    const bool clientWork = !client_is_current(home, record, m);
    const bool runtimeWork = !runtime_is_current(home, record, m);
    // Comes before the game check, so an installation that is already current succeeds even while
    // the game runs.
    if (!clientWork && !runtimeWork) return {};
    if (game_is_running(app)) return fail("Close the game first: the update replaces the client it is running on.");

    DownloadOptions options;
    // download_file uses this clock for its waits between attempts and for spacing progress
    // events.
    options.clock = app.clock;

    if (runtimeWork) {
        const RuntimeEntry& rt = *m.runtime;
        // runtime_is_current only asks for work when the version names a folder.
        const std::string archive = *runtime_folder(home, rt.version) + ".zip";
        send("download", "Downloading the Java runtime");
        if (auto s = download_file(rt.url, archive, rt.sha256, "the Java runtime", sink, options); !s) return s;
        send("extract", "Unpacking the Java runtime...");
        if (auto r = extract_on_worker(home, archive, rt.version); !r) return fail(r.error());
        // Set only after the unpacking succeeded; a failed download or unpack returns above with
        // the old record still on disk.
        record.runtimeVersion = rt.version;
        if (auto s = write_installed(home, record); !s) return s;
    }

    if (clientWork) {
        const std::string client = (fs::path(home) / kClientFile).string();
        // The new client is gathered in a partial file and renamed over the old one at the end, so
        // a failed download leaves the installed client as it was.
        if (auto s = download_file(m.url, client, m.sha256, "client " + m.version, sink, options); !s) return s;
        record.version = m.version;
        // With no digest in the manifest, download_file has checked nothing, so the record takes
        // the digest of the file as it now lies on disk.
        if (!m.sha256.empty()) {
            record.sha256 = m.sha256;
        } else {
            auto digest = sha256_file(client);
            if (!digest) return fail(digest.error());
            record.sha256 = *digest;
        }
        if (auto s = write_installed(home, record); !s) return s;
    }
    return {};
}

bool game_is_running(App& app) { return app.game_is_running(); }

OnePermit& update_lock(App& app) {
    // The type is local, so other code can reach this permit only through update_lock. Callers
    // rely on getting the same permit each time: client_update calls once to acquire it and again
    // for its guard.
    struct UpdateLock {
        OnePermit permit;
    };
    return app.state<UpdateLock>().permit;
}

ProgressSink page_progress(App& app) {
    // The sink holds a reference to app and must not outlive it.
    return [&app](const ProgressEvent& e) { emit_progress(app, e); };
}

}  // namespace tw
