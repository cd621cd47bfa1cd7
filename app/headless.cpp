#include "app/headless.h"

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>

#include "core/app.h"
#include "core/process.h"
#include "core/router.h"

namespace tw {

namespace {

class HeadlessPlatform : public Platform {
public:
    Status open_external(const std::string& url) override { return open_outside_address(url); }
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

int run_invoke(App& app, const CommandRouter& router, const InvokeOptions& options) {
    const Json args = Json::parse(options.argsJson);  // checked with the options
    HeadlessPlatform platform;
    LinePrinter printer(options.follow);
    app.platform = &platform;
    app.events = &printer;
    router.call(app, options.command, args, [&printer](Result<Json> r) { printer.answer(r); });
    // Work started by the command (a game watcher, a bridge) may still run on other threads;
    // the caller leaves without tearing down the state they use.
    return printer.wait();
}

int print_command_table(const CommandRouter& router) {
    std::string text = command_table_json(router).dump();
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace tw
