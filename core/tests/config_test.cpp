/*
 * Checks how startup inputs and a properties map become one configuration. The resolve_config
 * tests build fake arguments, environment and user home through one helper and compare single
 * fields of the result. Together they pin the order of sources, which is -D arguments, then --
 * arguments, then the environment, then the properties map, and the defaults that apply when none
 * gives a value.
 */
#include <gtest/gtest.h>

#include "core/config.h"

namespace tw {
namespace {

StartupInputs inputs(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    StartupInputs in;
    // Element 0 stands for the program name, as in argv; the caller's arguments follow it.
    in.args = {"tarnwick-launcher"};
    in.args.insert(in.args.end(), args.begin(), args.end());
    // The map is captured by copy because the lookup is called after this function has returned.
    // An absent name gives nullopt while one set to an empty string gives that string, a
    // difference the tests below depend on.
    in.getenv = [env](const std::string& n) -> std::optional<std::string> {
        auto it = env.find(n);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    in.userHome = "/home/p";
    return in;
}

TEST(Config, LookupOrder) {
    PropertiesMap props = {{"tarnwick.api", "https://props"}};
    struct Case {
        const char* name;
        StartupInputs in;
        std::string want;
    } cases[] = {
        {"-D wins over -- whatever the order", inputs({"--tarnwick.api=https://b", "-Dtarnwick.api=https://a"}), "https://a"},
        {"first -D wins", inputs({"-Dtarnwick.api=https://a", "-Dtarnwick.api=https://b"}), "https://a"},
        {"-- wins over environment", inputs({"--tarnwick.api=https://b"}, {{"TARNWICK_API", "https://env"}}), "https://b"},
        {"environment wins over file", inputs({}, {{"TARNWICK_API", "https://env"}}), "https://env"},
        {"file", inputs({}), "https://props"},
        {"trailing slashes removed", inputs({}, {{"TARNWICK_API", "https://env//"}}), "https://env"},
        {"only slashes becomes empty", inputs({"-Dtarnwick.api=///"}), ""},
        {"prefix match is exact", inputs({"-Dtarnwick.apix=https://no", "-DTARNWICK.API=https://no"}), "https://props"},
    };
    for (auto& c : cases) EXPECT_EQ(resolve_config(c.in, props).apiBase, c.want) << c.name;
}

// An absent value leaves hollisMode on and mock off. TRUE and True turn both on, while "yes", "1"
// and the empty string turn both off, so a set but unrecognised value overrides the default of
// hollisMode.
TEST(Config, SwitchesAndOptionalValues) {
    struct Case {
        std::optional<std::string> value;
        bool hollis;
        bool mock;
    } cases[] = {{std::nullopt, true, false}, {"TRUE", true, true}, {"True", true, true},
                 {"yes", false, false},        {"1", false, false}, {"", false, false}};
    for (auto& c : cases) {
        std::map<std::string, std::string> env;
        if (c.value) env = {{"TARNWICK_HOLLISMODE", *c.value}, {"TARNWICK_MOCK", *c.value}};
        auto cfg = resolve_config(inputs({}, env), {});
        EXPECT_EQ(cfg.hollisMode, c.hollis) << c.value.value_or("absent");
        EXPECT_EQ(cfg.mock, c.mock) << c.value.value_or("absent");
    }
    // An empty environment value is absent and keeps the file from being consulted.
    auto cfg = resolve_config(inputs({}, {{"TARNWICK_JAVA", ""}}), {{"tarnwick.java", "/opt/java"}});
    EXPECT_FALSE(cfg.javaPath);
    EXPECT_EQ(resolve_config(inputs({}), {{"tarnwick.java", "/opt/java"}}).javaPath, "/opt/java");
    EXPECT_EQ(resolve_config(inputs({}), {}).trustStorePassword, "pinecove");
    EXPECT_EQ(resolve_config(inputs({}), {}).home, "/home/p/.tarn-wick");
    // Without a user home the default folder is taken relative to the current directory.
    auto noHome = inputs({});
    noHome.userHome.reset();
    EXPECT_EQ(resolve_config(noHome, {}).home, "./.tarn-wick");
}

// Regression: TARNWICK_HOME= put every state file, the client and the runtime at the root.
TEST(Config, AnEmptyHomeIsTheDefaultHome) {
    for (auto in : {inputs({}, {{"TARNWICK_HOME", ""}}), inputs({"-Dtarnwick.home="})})
        EXPECT_EQ(resolve_config(in, {{"tarnwick.home", ""}}).home, "/home/p/.tarn-wick");
}

TEST(Config, EnvironmentNames) {
    EXPECT_EQ(config_env_name("tarnwick.truststorepassword"), "TARNWICK_TRUSTSTOREPASSWORD");
    EXPECT_EQ(config_env_name("tarnwick.home"), "TARNWICK_HOME");
}

}  // namespace
}  // namespace tw
