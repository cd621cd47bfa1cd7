/*
 * Tests the command table and its argument checks by sending calls through a small sample table
 * whose handlers return the arguments they receive. A call goes by name through the checks to the
 * handler, and the reply comes back through a callback, which a helper turns into a return value.
 * Commands marked Runs::Task run their handler on another thread, so that helper waits on a
 * future. The JSON forms of the table and of progress events are compared as exact text, which
 * makes member order part of the check.
 */
#include <gtest/gtest.h>

#include <future>

#include "core/app.h"
#include "core/router.h"

namespace tw {
namespace {

// Blocks until the callback has fired, so a command that never replies hangs the test. The count
// is raised before set_value, so the read after get() sees that reply counted even when it comes
// from another thread.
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

// Returning the arguments lets a test see what reached the handler, including the nulls filled in
// for absent optional ones.
Result<Json> echo(App&, const Json& args) { return args; }

// A table like the launcher's: one command of each argument type, both kinds of running.
CommandRouter sample_router() {
    using A = ArgType;
    CommandRouter r;
    EXPECT_TRUE(add_commands(r, {
                                    {"app_info", {}, Runs::Dispatcher, echo},
                                    {"open_url", {{"url", A::String}}, Runs::Dispatcher, echo},
                                    {"account_auth", {{"path", A::String}, {"body", A::Any}}, Runs::Task, echo},
                                    {"renders_want", {{"items", A::Array}, {"publish", A::Boolean}}, Runs::Task, echo},
                                    {"render_set", {{"kind", A::String}, {"name", A::StringOrNull}, {"objId", A::IntegerOrNull}},
                                     Runs::Task, echo},
                                    {"settings_set", {{"settings", A::Object}}, Runs::Dispatcher, echo},
                                })
                    .ok());
    return r;
}

TEST(Router, ADuplicateNameIsRefused) {
    CommandRouter r = sample_router();
    // This entry differs from the first in its arguments and in Runs, so the find below can tell
    // which of the two was kept.
    auto again = r.add({"open_url", {}, Runs::Task, echo});
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "command open_url is in the table already");
    EXPECT_EQ(r.find("open_url")->runs, Runs::Dispatcher) << "the first stays";
}

TEST(Router, TheTableAsThePageChecksIt) {
    // Commands are listed by name, not in the order they were added: account_auth comes first
    // though app_info was added before it. Arguments keep their declared order, as path before
    // body shows.
    EXPECT_EQ(command_table_json(sample_router()).dump(),
              R"([{"name":"account_auth","runs":"task","args":[{"name":"path","type":"string"},{"name":"body","type":"any"}]},)"
              R"({"name":"app_info","runs":"dispatcher","args":[]},)"
              R"({"name":"open_url","runs":"dispatcher","args":[{"name":"url","type":"string"}]},)"
              R"({"name":"render_set","runs":"task","args":[{"name":"kind","type":"string"},{"name":"name","type":"string or null"},)"
              R"({"name":"objId","type":"integer or null"}]},)"
              R"({"name":"renders_want","runs":"task","args":[{"name":"items","type":"array"},{"name":"publish","type":"boolean"}]},)"
              R"({"name":"settings_set","runs":"dispatcher","args":[{"name":"settings","type":"object"}]}])");
}

TEST(Router, ArgumentErrorsNameCommandAndArgument) {
    CommandRouter r = sample_router();
    App app;
    // render_set is given no name and still fails on objId, because an or-null argument may be
    // left out; 1.5 is a number but not an integer. An argument of type Any may be null but not
    // absent, so account_auth fails without body.
    struct Case {
        const char* command;
        Json args;
        std::string error;
    } cases[] = {
        {"open_url", Json::object(), "Command open_url: invalid argument \"url\": it is missing."},
        {"open_url", {{"url", 5}}, "Command open_url: invalid argument \"url\": it must be a string."},
        {"render_set", {{"kind", "icon"}, {"objId", 1.5}}, "Command render_set: invalid argument \"objId\": it must be an integer or null."},
        {"renders_want", {{"items", Json::array()}}, "Command renders_want: invalid argument \"publish\": it is missing."},
        {"settings_set", {{"settings", "x"}}, "Command settings_set: invalid argument \"settings\": it must be an object."},
        {"app_info", Json::array(), "Command app_info: the arguments must be a JSON object."},
        // Regression: a JSON value of any type was taken as optional and sent as "null".
        {"account_auth", {{"path", "/auth/login"}}, "Command account_auth: invalid argument \"body\": it is missing."},
        {"frobnicate", Json::object(), "Unknown command: frobnicate."},
    };
    for (auto& c : cases) {
        auto res = call_sync(r, app, c.command, c.args);
        ASSERT_FALSE(res.ok()) << c.command;
        EXPECT_EQ(res.error(), c.error);
    }
    auto nullBody = call_sync(r, app, "account_auth", {{"path", "/p"}, {"body", nullptr}});
    ASSERT_TRUE(nullBody.ok()) << "null given is a value";
    EXPECT_TRUE(nullBody->at("body").is_null());
}

TEST(Router, TaskCommandsRunOffTheCallingThread) {
    CommandRouter r = sample_router();
    App app;
    std::thread::id ran;
    ASSERT_TRUE(r.add({"client_state", {}, Runs::Task, [&](App&, const Json& args) -> Result<Json> {
                           // Written on the task's thread and read after call_sync returns. The
                           // promise and future order the two accesses, so no lock is needed.
                           ran = std::this_thread::get_id();
                           return args;
                       }}).ok());
    auto res = call_sync(r, app, "client_state", Json::object());
    EXPECT_NE(ran, std::this_thread::get_id());
    // Absent optional arguments reach the handler as null.
    auto set = call_sync(r, app, "render_set", {{"kind", "icon"}});
    ASSERT_TRUE(set.ok());
    EXPECT_TRUE(set->at("name").is_null());
    EXPECT_TRUE(set->at("objId").is_null());
}

TEST(Router, ProgressEventKeepsMemberOrderAndNullFile) {
    // Given a phase and a message, status() leaves the counters at 0 and the file null, with
    // client as the task.
    EXPECT_EQ(progress_to_json(ProgressEvent::status("manifest", "Checking for updates...")).dump(),
              R"({"task":"client","phase":"manifest","file":null,"done":0,"total":0,"message":"Checking for updates..."})");
    // An empty message stays an empty string, unlike the null file above, and done may be above 0
    // while total is 0.
    EXPECT_EQ(progress_to_json({"client", "download", "dudadod-client.jar", 5, 0, ""}).dump(),
              R"({"task":"client","phase":"download","file":"dudadod-client.jar","done":5,"total":0,"message":""})");
}

}  // namespace
}  // namespace tw
