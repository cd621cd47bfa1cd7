#include <gtest/gtest.h>

#include <future>

#include "core/app.h"
#include "core/router.h"

namespace tw {
namespace {

Result<Json> call_sync(const CommandRouter& r, App& app, const std::string& name, const Json& args) {
    std::promise<Result<Json>> p;
    int replies = 0;
    r.call(app, name, args, [&](Result<Json> res) {
        ++replies;
        p.set_value(std::move(res));
    });
    auto out = p.get_future().get();
    EXPECT_EQ(replies, 1);
    return out;
}

TEST(Router, HoldsTheSeventeenCommands) {
    CommandRouter r;
    EXPECT_EQ(r.names().size(), 17u);
    EXPECT_EQ(r.find("app_info")->runs, Runs::Dispatcher);
    EXPECT_EQ(r.find("client_state")->runs, Runs::Task);
    EXPECT_FALSE(r.handle("nope", {}).ok());
    EXPECT_TRUE(r.handle("play", {}).ok());
    EXPECT_FALSE(r.handle("play", {}).ok()) << "a second handler is refused";
}

TEST(Router, ArgumentErrorsNameCommandAndArgument) {
    CommandRouter r;
    App app;
    struct Case {
        const char* command;
        Json args;
        std::string error;
    } cases[] = {
        {"open_url", Json::object(), "Command open_url: invalid argument \"url\": it is missing."},
        {"open_url", {{"url", 5}}, "Command open_url: invalid argument \"url\": it must be a string."},
        {"render_set", {{"kind", "icon"}, {"objId", 1.5}}, "Command render_set: invalid argument \"objId\": it must be an integer or null."},
        {"renders_want", {{"items", Json::array()}}, "Command renders_want: invalid argument \"publish\": it is missing."},
        {"app_info", Json::array(), "Command app_info: the arguments must be a JSON object."},
        {"frobnicate", Json::object(), "Unknown command: frobnicate."},
        {"client_state", Json::object(), "Not available yet."},
    };
    for (auto& c : cases) {
        auto res = call_sync(r, app, c.command, c.args);
        ASSERT_FALSE(res.ok()) << c.command;
        EXPECT_EQ(res.error(), c.error);
    }
}

TEST(Router, TaskCommandsRunOffTheCallingThread) {
    CommandRouter r;
    App app;
    std::thread::id ran;
    ASSERT_TRUE(r.handle("client_state", [&](App&, const Json& args) -> Result<Json> {
                     ran = std::this_thread::get_id();
                     return args;
                 }).ok());
    auto res = call_sync(r, app, "client_state", Json::object());
    EXPECT_NE(ran, std::this_thread::get_id());
    // Absent optional arguments reach the handler as null.
    ASSERT_TRUE(r.handle("render_set", [](App&, const Json& args) -> Result<Json> { return args; }).ok());
    auto set = call_sync(r, app, "render_set", {{"kind", "icon"}});
    ASSERT_TRUE(set.ok());
    EXPECT_TRUE(set->at("name").is_null());
    EXPECT_TRUE(set->at("objId").is_null());
}

TEST(Router, ProgressEventKeepsMemberOrderAndNullFile) {
    EXPECT_EQ(progress_to_json(ProgressEvent::status("manifest", "Checking for updates...")).dump(),
              R"({"task":"client","phase":"manifest","file":null,"done":0,"total":0,"message":"Checking for updates..."})");
    EXPECT_EQ(progress_to_json({"client", "download", "dudadod-client.jar", 5, 0, ""}).dump(),
              R"({"task":"client","phase":"download","file":"dudadod-client.jar","done":5,"total":0,"message":""})");
}

}  // namespace
}  // namespace tw
