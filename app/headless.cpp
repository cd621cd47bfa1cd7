#include "app/headless.h"

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>

#include "app/wiring.h"
#include "core/app.h"
#include "core/router.h"

namespace tw {

namespace {

class HeadlessPlatform : public Platform {
public:
    Status open_external(const std::string& url) override { return spawn_detached("xdg-open", {url}); }
    void bring_to_front() override {}
    void hide_window() override {}
    bool has_window() const override { return false; }
};

// Prints events and the answer as JSON lines, one writer at a time, and lets the main thread
// wait until it may exit.
class LinePrinter : public EventSink {
public:
    explicit LinePrinter(bool follow) : follow_(follow) {}

    void emit(const std::string& event, const nlohmann::ordered_json& payload) override {
        Json line;
        line["event"] = event;
        line["payload"] = payload;
        std::lock_guard lock(mu_);
        write(line);
        if (event == "client-exit") sawClientExit_ = true;
        cv_.notify_all();
    }

    void answer(const Result<Json>& r) {
        Json line;
        if (r) line["result"] = r.value();
        else line["error"] = r.error();
        std::lock_guard lock(mu_);
        write(line);
        exitCode_ = r ? 0 : 1;
        cv_.notify_all();
    }

    int wait() {
        std::unique_lock lock(mu_);
        // After an error no client was started, so there is no exit to follow.
        cv_.wait(lock, [this] { return exitCode_ && (!follow_ || sawClientExit_ || *exitCode_ != 0); });
        return *exitCode_;
    }

private:
    void write(const Json& line) {
        std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        text.push_back('\n');
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }

    std::mutex mu_;  // serialises output and guards the two flags
    std::condition_variable cv_;
    bool follow_;
    bool sawClientExit_ = false;
    std::optional<int> exitCode_;
};

}  // namespace

int run_invoke(int argc, char** argv, const InvokeOptions& options) {
    Json args;
    try {
        args = Json::parse(options.argsJson);
    } catch (const nlohmann::json::exception&) {  // also number overflow
        std::cerr << "tarnwick-launcher: the arguments of --invoke are not valid JSON\n";
        return 2;
    }

    auto built = build_app(process_inputs(argc, argv));
    if (!built) {
        std::cerr << built.error() << "\n";
        return 1;
    }
    App& app = **built;
    HeadlessPlatform platform;
    LinePrinter printer(options.follow);
    app.platform = &platform;
    app.events = &printer;

    CommandRouter router;
    if (auto s = install_all_commands(router); !s) {
        std::cerr << s.error() << "\n";
        return 1;
    }
    router.call(app, options.command, args, [&printer](Result<Json> r) { printer.answer(r); });
    int code = printer.wait();
    // Work started by the command (a game watcher, a bridge) may still run on other threads;
    // leave without tearing down the state they use.
    std::fflush(stdout);
    std::_Exit(code);
}

}  // namespace tw
