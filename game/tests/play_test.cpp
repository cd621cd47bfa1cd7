#include "game/game.h"

#include <gtest/gtest.h>

#include <future>

#include "../../account/tests/support.h"

namespace tw {
namespace {

using namespace test;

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
    RecordingEvents events;
    app->events = &events;
    ASSERT_TRUE(app->updateLock.try_acquire());
    auto r = call_play(*app, {{"req", {{"displayName", "Ada"}}}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Already working.");
    EXPECT_TRUE(events.all().empty());
    // The lock stays with its holder.
    EXPECT_FALSE(app->updateLock.try_acquire());
}

TEST(Play, OfflineWithNothingInstalledSaysWhy) {
    TempHome home;
    auto app = make_app(home.path(), "http://127.0.0.1:9");
    app->config.manifestUrl = "http://127.0.0.1:9/version.properties";
    RecordingEvents events;
    app->events = &events;
    auto r = call_play(*app, {{"req", {{"displayName", "Ada"}}}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("Couldn't reach the update server. ", 0), 0u) << r.error();
    auto all = events.all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].second["phase"], "manifest");
    EXPECT_EQ(all[1].second["phase"], "error");
    EXPECT_TRUE(app->updateLock.try_acquire());  // released after the failure
    EXPECT_FALSE(app->game_is_running());
}

}  // namespace
}  // namespace tw
