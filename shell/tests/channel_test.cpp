/*
 * Pins the JSON text exchanged with the page: parse_page_message sorts an incoming message into a
 * command or a window operation, while reply_text and event_text build what goes back.
 */
#include <gtest/gtest.h>

#include "shell/channel.h"

namespace tw {
namespace {

TEST(Channel, ReadsCommandsAndWindowOperations) {
    auto cmd = parse_page_message(R"({"cmd":"open_url","args":{"url":"https://x.test/"}})");
    ASSERT_TRUE(cmd.ok());
    EXPECT_FALSE(cmd->isWindowOp);
    EXPECT_EQ(cmd->command, "open_url");
    EXPECT_EQ(cmd->args["url"], "https://x.test/");
    // No arguments means an empty object; the router checks everything else.
    EXPECT_EQ(parse_page_message(R"({"cmd":"app_info"})")->args, Json::object());
    // Arguments of the wrong shape pass through unchanged instead of failing here.
    EXPECT_EQ(parse_page_message(R"({"cmd":"app_info","args":[1]})")->args, Json::array({1}));

    auto op = parse_page_message(R"({"window":"toggleMaximize"})");
    ASSERT_TRUE(op.ok());
    EXPECT_TRUE(op->isWindowOp);
    EXPECT_EQ(op->op, WindowOp::ToggleMaximize);

    EXPECT_EQ(parse_page_message(R"({"window":"explode"})").error(), "Unknown window operation: explode.");
    // Empty text, broken JSON, a non-object, wrongly typed names and a missing name share one
    // error, unlike a well-formed but unknown operation.
    for (const char* bad : {"", "not json", "[]", R"({"cmd":5})", R"({"args":{}})", R"({"window":1})"})
        EXPECT_EQ(parse_page_message(bad).error(), "The launcher could not read the page's message.") << bad;
}

TEST(Channel, AnswersAndEventsAreJsonData) {
    // Holds a quote, closing brackets and a script end tag; getting the same string back after
    // parsing shows it stayed inside its JSON string.
    const std::string script = "\"});alert(1);//</script>";
    EXPECT_EQ(Json::parse(reply_text(Json(script)))["ok"], script);
    EXPECT_EQ(reply_text(fail("No.")), R"({"error":"No."})");
    EXPECT_EQ(reply_text(Json(nullptr)), R"({"ok":null})");
    // Text that is not UTF-8 still makes a readable answer.
    EXPECT_TRUE(Json::parse(reply_text(Json(std::string("a\xff")))).is_object());
    EXPECT_EQ(event_text("client-exit", 3), R"({"event":"client-exit","payload":3})");
}

}  // namespace
}  // namespace tw
