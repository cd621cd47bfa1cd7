// The two commands through the real executable's headless mode, with the home and server
// given as -D arguments.
#include <gtest/gtest.h>

#include <sstream>

#include "core/testing/run_process.h"
#include "renders/tests/fixture.h"

namespace tw {
namespace {

using namespace tw::test;

// Each invoke starts a new process, so nothing carries over between two calls but the files under
// the home and the requests the server has recorded.
class InvokeRenders : public RenderHome {
protected:
    json invoke(const std::string& command, const json& args) {
        // HOME points into the test's own root, so that paths built from it stay out of the real
        // user's home.
        auto r = run_process(TW_LAUNCHER,
                             {"--invoke", command, args.dump(), "-Dtarnwick.home=" + home().string(),
                              "-Dtarnwick.api=" + server.base()},
                             {{"HOME", (root / "user").string()}, {"PATH", "/usr/bin:/bin"}});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        // Only the last line of the output is parsed as the answer, so lines printed before it do
        // no harm. No output at all gives a JSON null, which matches none of the expected answers.
        std::istringstream in(r.out);
        std::string line, last;
        while (std::getline(in, line)) last = line;
        return last.empty() ? json() : json::parse(last);
    }
    LoopServer server;
};

TEST_F(InvokeRenders, RenderSetFindsLocalAndServerRenders) {
    write_render(items() / "4151" / "icon", "Whip", 3, 2, {{"delays", {4, 6}}});
    json answer = invoke("render_set", {{"kind", "icon"}, {"name", nullptr}, {"objId", 4151}});
    const std::string icon = (items() / "4151" / "icon").string();
    // Comparing the dumps compares printed text, which is stricter than comparing values: 4 and
    // 4.0 are equal as JSON numbers but print differently.
    EXPECT_EQ(answer.dump(), json({{"result", {{"frames", {icon + "/00.png", icon + "/01.png"}}, {"delays", {4, 6}}}}}).dump());
    EXPECT_TRUE(server.requests().empty());

    server.set_answer([](const Recorded&) {
        return Answer{200, {{"X-Render-Time", "42"}},
                      python_zip({{"info.json", R"({"name":"Boots","time":1,"frames":1})"}, {"00.png", png_bytes()}})};
    });
    // Object -88 has no local folder, so this call goes to the server. The name key is left out
    // here and was null above; both forms are accepted.
    answer = invoke("render_set", {{"kind", "item"}, {"objId", -88}});
    const std::string copy = (defaults() / "-88" / "item").string();
    EXPECT_EQ(answer.dump(), json({{"result", {{"frames", {copy + "/00.png"}}, {"delays", nullptr}}}}).dump());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/launcher/renders/-88/item");
    EXPECT_EQ(server.requests()[0].since, "0");
    EXPECT_EQ(read_text(defaults() / "-88" / "item" / "server-time"), "42");

    EXPECT_EQ(invoke("render_set", {{"kind", "base"}, {"name", "nobody"}}).dump(), R"({"result":null})");
}

TEST_F(InvokeRenders, RendersWantWritesTheWantedList) {
    // An item may be an object or a plain array: the first becomes "1 2 r" with its recipe
    // trimmed, and [3, -1] becomes "3 -1" with no trailing space for the absent recipe.
    json answer = invoke("renders_want", {{"items", {{{"objId", 1}, {"anim", 2}, {"recipe", " r "}}, {3, -1}}}, {"publish", true}});
    EXPECT_EQ(answer.dump(), R"({"result":null})");
    EXPECT_EQ(read_text(items() / "wanted.txt"), "1 2 r\n3 -1\n");
    EXPECT_TRUE(server.requests().empty()) << "signed out: nothing published";
}

}  // namespace
}  // namespace tw
