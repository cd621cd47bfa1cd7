#include "game/game.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <future>

#include "../../account/tests/support.h"
#include "core/app.h"

namespace tw {
namespace {

using namespace test;

// Turns the router's callback into a return value: get() blocks until the callback has run, on
// whichever thread that is. The callback must come exactly once, as a second set_value throws and
// a missing one blocks for good.
Result<Json> call_play(App& app, const Json& args) {
    CommandRouter router;
    EXPECT_TRUE(install_game_commands(router).ok());
    std::promise<Result<Json>> p;
    router.call(app, "play", args, [&](Result<Json> r) { p.set_value(std::move(r)); });
    return p.get_future().get();
}

TEST(Play, RefusesWhileAnUpdateRunsWithoutAnyEvent) {
    TempHome home;
    auto app = make_app(home.path(), "http://127.0.0.1:9");
    EventRecorder events;
    app->events = &events;
    // Takes the lock as a running update would, so play finds it held.
    ASSERT_TRUE(update_lock(*app).try_acquire());
    auto r = call_play(*app, {{"req", {{"displayName", "Ada"}}}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Already working.");
    EXPECT_TRUE(events.all().empty());
    // The lock stays with its holder.
    EXPECT_FALSE(update_lock(*app).try_acquire());
}

TEST(Play, OfflineWithNothingInstalledSaysWhy) {
    TempHome home;
    auto app = make_app(home.path(), "http://127.0.0.1:9");
    app->config.manifestUrl = "http://127.0.0.1:9/version.properties";
    EventRecorder events;
    app->events = &events;
    auto r = call_play(*app, {{"req", {{"displayName", "Ada"}}}});
    ASSERT_FALSE(r.ok());
    // Only the beginning is compared, because the reason after it comes from the failed
    // connection.
    EXPECT_EQ(r.error().rfind("Couldn't reach the update server. ", 0), 0u) << r.error();
    auto all = events.all();
    // The failure is announced as a phase too, besides being returned as the error.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].second["phase"], "manifest");
    EXPECT_EQ(all[1].second["phase"], "error");
    EXPECT_TRUE(update_lock(*app).try_acquire());  // released after the failure
    EXPECT_FALSE(app->game_is_running());
}

// The first argument must be a full path, because posix_spawn doesn't search PATH. The pointers
// refer to `args`, which outlives the call. The child has to be reaped by whoever gets the pid.
pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

// ECHILD means that the pid is no longer a child of this process, so someone has waited for it. A
// running child gives 0 and a zombie gives its pid; in that case this call reaps it but still
// returns false.
bool reaped(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD; }

TEST(Watcher, TheTrackedClientEndsWithClientExitAndItsCode) {
    struct Case {
        std::vector<std::string> argv;
        int signal;  // sent once the watcher runs, 0 for none
        Json code;
    };
    // The shell's exit 3 must arrive as 3, and the killed sleep, which has no exit code, as null.
    for (const Case& c : {Case{{"/bin/sh", "-c", "exit 3"}, 0, Json(3)},
                          Case{{"/bin/sleep", "30"}, SIGKILL, Json(nullptr)}}) {
        TempHome home;
        auto app = make_app(home.path(), "http://127.0.0.1:9");
        EventRecorder events;
        TestPlatform platform;
        FakeClock clock;
        app->events = &events;
        app->platform = &platform;
        app->clock = &clock;
        pid_t pid = spawn(c.argv);
        app->state<GameSlot>().pid = pid;
        // Waits for the second sleep, so that the watcher has already found the process alive
        // before it is killed.
        if (c.signal) clock.onSleep = [&](size_t n) { if (n == 2) ::kill(pid, c.signal); };
        watch_client(*app, pid);
        EXPECT_EQ(events.all(), (std::vector<std::pair<std::string, Json>>{{"client-exit", c.code}}));
        // The watcher empties the slot, so that the ended client no longer counts as running.
        EXPECT_FALSE(app->state<GameSlot>().pid.has_value());
        EXPECT_EQ(platform.fronted, 1);
        EXPECT_TRUE(reaped(pid));
    }
}

// Regression: "running" stayed true until the watcher's next look (up to 500 ms) after the game
// had ended, and the hook was assigned at the first play while readers ran.
TEST(Watcher, RunningEndsWithTheProcessAndLeavesItsStatusToTheWatcher) {
    TempHome home;
    auto app = make_app(home.path(), "http://127.0.0.1:9");
    attach_game(*app);
    EXPECT_FALSE(app->game_is_running());
    pid_t pid = spawn({"/bin/sleep", "30"});
    app->state<GameSlot>().pid = pid;
    EXPECT_TRUE(app->game_is_running());
    ::kill(pid, SIGTERM);
    siginfo_t info{};
    // WNOWAIT waits for the end but leaves the process a zombie. That is the state in question:
    // ended, not yet reaped, and still in the slot.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(app->game_is_running()) << "the slot still holds the pid; the process has ended";
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid) << "the query must not reap the watcher's process";
    EXPECT_TRUE(WIFSIGNALED(status));
}

TEST(Watcher, AClientReplacedByANewerLaunchIsReapedWithoutAnEvent) {
    TempHome home;
    auto app = make_app(home.path(), "http://127.0.0.1:9");
    EventRecorder events;
    TestPlatform platform;
    FakeClock clock;
    clock.pause = std::chrono::milliseconds(10);
    app->events = &events;
    app->platform = &platform;
    app->clock = &clock;
    pid_t older = spawn({"/bin/sleep", "0.3"});
    pid_t newer = spawn({"/bin/sleep", "30"});
    // The slot names the newer client while the older one is watched, as after a second launch.
    app->state<GameSlot>().pid = newer;

    watch_client(*app, older);  // returns once the older client has ended
    EXPECT_TRUE(reaped(older)) << "the replaced client was left as a zombie";
    EXPECT_TRUE(events.all().empty());
    EXPECT_EQ(platform.fronted, 0);
    // The end of the older client must not clear the slot, or the game still running would be
    // forgotten.
    EXPECT_EQ(app->state<GameSlot>().pid, std::optional<pid_t>(newer));

    ::kill(newer, SIGKILL);
    ::waitpid(newer, nullptr, 0);
}

}  // namespace
}  // namespace tw
