/*
 * Tests the option parser directly, without starting the launcher. The cases cover accepted
 * command lines, the exact text of each usage error, and the difference between a headless start,
 * which refuses unknown options, and others, which ignore them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/launch_args.h"

namespace tw {
namespace {

// Puts a program name first, because parsing begins at index 1. The result holds its own strings,
// so it may outlive the vector.
Result<LaunchArgs> parse(std::vector<const char*> words) {
    words.insert(words.begin(), "tarnwick-launcher");
    return parse_launch_args(static_cast<int>(words.size()), words.data());
}

TEST(LaunchArgs, WindowInvokeAndAutomation) {
    // The plain word is ignored here because no --invoke comes before it.
    auto plain = parse({"-Dtarnwick.api=http://127.0.0.1:1", "--tarnwick.mock=true", "extra-word"});
    ASSERT_TRUE(plain.ok());
    EXPECT_FALSE(plain->invoke);
    EXPECT_FALSE(plain->automation);

    auto automation = parse({"--automation", "-Dtarnwick.home=/tmp/h"});
    ASSERT_TRUE(automation.ok());
    EXPECT_TRUE(automation->automation);

    auto invoke = parse({"--invoke", "settings_set", R"({"settings":{}})", "--follow", "-Dtarnwick.home=/tmp/h"});
    ASSERT_TRUE(invoke.ok());
    EXPECT_EQ(*invoke->invoke, "settings_set");
    EXPECT_EQ(invoke->invokeArgs, R"({"settings":{}})");
    EXPECT_TRUE(invoke->follow);
    // With no JSON word, the default arguments remain.
    EXPECT_EQ(parse({"--invoke", "app_info"})->invokeArgs, "{}");
}

TEST(LaunchArgs, UsageErrors) {
    struct Case {
        std::vector<const char*> words;
        const char* error;
    } cases[] = {
        {{"--invoke"}, "--invoke needs a command name"},
        {{"--invoke", "a", "--invoke", "b"}, "--invoke given twice"},
        {{"--follow"}, "--follow belongs to --invoke"},
        {{"--invoke", "app_info", "--frobnicate"}, "unknown option --frobnicate"},
        {{"-Dother.key=1", "--invoke", "app_info"}, "unknown option -Dother.key=1"},
        {{"--invoke", "app_info", "{nope"}, "the arguments of --invoke are not valid JSON"},
    };
    // In the -Dother.key case the unknown option precedes --invoke, so it must be remembered until
    // the whole list is read. Its prefix is not the launcher's own, hence it is no configuration
    // argument.
    for (const auto& c : cases) {
        auto got = parse(c.words);
        ASSERT_FALSE(got.ok()) << c.error;
        EXPECT_EQ(got.error(), c.error);
    }
}

// Regression: desktop shortcuts pass Java-style options (-Dsun.java2d.opengl=true), and any
// unknown option made the launcher exit without a window.
TEST(LaunchArgs, AWindowStartIgnoresOptionsItDoesNotKnow) {
    for (std::vector<const char*> words : {std::vector<const char*>{"-Dsun.java2d.opengl=true"},
                                           {"--frobnicate", "-x", "--automation"}}) {
        auto got = parse(words);
        ASSERT_TRUE(got.ok()) << words[0] << ": " << got.error();
        EXPECT_FALSE(got->invoke);
    }
    // --commands is not the headless mode either, so the foreign option does not stop it.
    EXPECT_TRUE(parse({"--commands", "-Dsun.java2d.opengl=true"})->commands);
}

}  // namespace
}  // namespace tw
