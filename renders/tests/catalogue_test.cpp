// render_set and renders_want through the command router, on real render folders.
#include <gtest/gtest.h>

#include <future>

#include "core/router.h"
#include "renders/renders.h"
#include "renders/tests/fixture.h"

namespace tw {
namespace {

using namespace tw::test;

// Runs each test against an App whose API is the loopback server. The base SetUp builds an App
// first, and the second start replaces it, so commands must be called only after SetUp has
// finished.
class Catalogue : public RenderHome {
protected:
    void SetUp() override {
        RenderHome::SetUp();
        start(server.base());  // answers 404: the copies under defaults/ stay as the test wrote them
        ASSERT_TRUE(install_render_commands(router));
    }
    // Turns the callback style of the router into a plain call. The lambda refers to the local
    // promise, which is sound because get() blocks until the answer has been set, on whichever
    // thread that happens.
    Result<Json> call(const std::string& name, const Json& args) {
        std::promise<Result<Json>> done;
        router.call(*app, name, args, [&](Result<Json> r) { done.set_value(std::move(r)); });
        return done.get_future().get();
    }
    // The folder of the render render_set answers, or "" for null.
    std::string found(const std::string& kind, const Json& name, const Json& objId) {
        auto r = call("render_set", {{"kind", kind}, {"name", name}, {"objId", objId}});
        EXPECT_TRUE(r) << r.error();
        if (!r || r->is_null()) return "";
        // The first frame's parent is the render folder, and taking it relative to the temporary
        // home lets tests compare short paths such as renders/b.
        std::string first = (*r)["frames"][0];
        return fs::path(first).parent_path().lexically_relative(home()).string();
    }

    LoopServer server;
    CommandRouter router;
};

// For the key "guard" only b qualifies. The key of a is "dragon guard", c has a space inside its
// marker where the exact text has none, and d has no marker, so the greater times 9 and 10 do not
// help them. The no-break space in e matches a typed space.
TEST_F(Catalogue, BaseRendersByNameKeyAndExactMarker) {
    write_render(renders() / "a", "<col=ff0000>Dragon</col> Guard", 5, 1, {{"base", true}});
    write_render(renders() / "b", "guard", 7, 1, {{"base", true}});
    write_file(renders() / "c" / "info.json", R"({"name":"Guard","time":9,"frames":1,"base": true})");
    write_file(renders() / "c" / "00.png", png_bytes());
    write_render(renders() / "d", "Guard", 10);
    write_render(renders() / "e", "Guard\u00a0Captain", 1, 1, {{"base", true}});

    EXPECT_EQ(found("base", "GUARD", nullptr), "renders/b");
    EXPECT_EQ(found("base", "guard captain", nullptr), "renders/e");
    EXPECT_EQ(found("base", "nobody", nullptr), "");
    EXPECT_EQ(found("base", nullptr, 1), "");
    EXPECT_TRUE(server.requests().empty()) << "base renders never ask the server";
}

// Builds the lookup up from its weakest source to its strongest, adding folders between calls. The
// first call spends the single server request for this pair and gets a 404, so later changes under
// defaults/ are picked up from disk alone.
TEST_F(Catalogue, WornLookupOrder) {
    const Json id = 1038;
    fs::path item = items() / "1038";
    EXPECT_EQ(found("worn", "Dragon Cape", id), "");

    write_render(defaults() / "1038" / "worn", "Server", 1);
    EXPECT_EQ(found("worn", "Dragon Cape", id), "defaults/1038/worn") << "the server's copy fills in";

    for (const char* n : {"worn-p", "worn-q", "worn-r"}) write_render(item / n, n, 4);
    write_render(item / "worn-old", "old", 3);
    write_render(item / "use-new", "use", 9);
    // The system chooses the listing order, so the expected winner among the three folders with
    // time 4 is read from the real listing. worn-old loses on time, and use-new is no candidate
    // despite its time of 9.
    std::string lastListed;
    for (const auto& n : listing(item))
        if (n != "worn-old" && n != "use-new") lastListed = n;
    EXPECT_EQ(found("worn", nullptr, id), "items/1038/" + lastListed) << "equal times: the one listed later";
    EXPECT_EQ(found("worn", "", id), "items/1038/" + lastListed);

    // "Dragon Cape" becomes the slug dragon_cape. Time 0 shows that a match by name beats newer
    // folders.
    write_render(item / "worn-dragon_cape", "named", 0);
    EXPECT_EQ(found("worn", "Dragon Cape", id), "items/1038/worn-dragon_cape") << "the named folder first";

    write_render(defaults() / "1038" / "worn", "Server", 1, 1, {{"custom", true}});
    EXPECT_EQ(found("worn", "Dragon Cape", id), "defaults/1038/worn") << "a custom server render overrides";
    EXPECT_EQ(server.requests().size(), 1u) << "asked once in this run";
}

// The two kinds treat a custom server render differently: a local icon still wins over it, while a
// local item gives way to it. The item render is the folder items/7 itself, with icon as a
// subfolder inside it.
TEST_F(Catalogue, IconAndItemLookupOrder) {
    write_render(defaults() / "7" / "icon", "ServerIcon", 1, 1, {{"custom", true}});
    write_render(defaults() / "7" / "item", "ServerItem", 1);
    EXPECT_EQ(found("icon", nullptr, 7), "defaults/7/icon");
    EXPECT_EQ(found("item", nullptr, 7), "defaults/7/item");

    write_render(items() / "7" / "icon", "Icon", 1);
    write_render(items() / "7", "Item", 1);
    EXPECT_EQ(found("icon", nullptr, 7), "items/7/icon") << "a local icon wins even over a custom server one";
    EXPECT_EQ(found("item", nullptr, 7), "items/7");

    write_render(defaults() / "7" / "item", "ServerItem", 1, 1, {{"custom", true}});
    EXPECT_EQ(found("item", nullptr, 7), "defaults/7/item");

    write_render(items() / "-3", "Negative", 1);
    EXPECT_EQ(found("item", nullptr, -3), "items/-3");
}

TEST_F(Catalogue, RenderSetAnswerAndOddRequests) {
    // Of the seven delays, -1 is negative, "x" is text, 3.5 is a fraction and 4294967296 is one
    // more than 32 bits hold. The remaining three keep their order.
    write_render(items() / "9" / "icon", "Icon", 1, 3, {{"delays", {2, -1, "x", 3.5, 5, 4294967295ull, 4294967296ull}}});
    auto r = call("render_set", {{"kind", "icon"}, {"name", nullptr}, {"objId", 9}});
    ASSERT_TRUE(r) << r.error();
    const std::string dir = (items() / "9" / "icon").string();
    EXPECT_EQ(r->dump(), Json({{"frames", {dir + "/00.png", dir + "/01.png", dir + "/02.png"}},
                               {"delays", {2, 5, 4294967295ull}}})
                             .dump());

    write_render(items() / "10" / "icon", "Icon", 1, 1, {{"delays", "slow"}});
    r = call("render_set", {{"kind", "icon"}, {"objId", 10}});
    ASSERT_TRUE(r);
    EXPECT_TRUE((*r)["delays"].is_null());

    // An unknown kind, a kind in the wrong case and a missing item id are answered with null,
    // whereas an id of 2^63, one past the signed range, is an error.
    EXPECT_EQ(found("hero", nullptr, 9), "");
    EXPECT_EQ(found("ICON", nullptr, 9), "");
    EXPECT_EQ(found("icon", "x", nullptr), "");
    r = call("render_set", {{"kind", "icon"}, {"objId", 9223372036854775808ull}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Command render_set: invalid argument \"objId\": it must be a 64-bit signed integer.");
}

// Elements may be objects or arrays of two or three values. Recipes are trimmed at the ends but
// keep inner spaces, an empty or null recipe adds no trailing space, and unknown members are
// ignored. The last element covers both ends of the 64-bit range.
TEST_F(Catalogue, WantedListByteForByte) {
    auto r = call("renders_want", {{"items", Json::parse(R"([
        {"objId": 1, "anim": -1, "recipe": ""},
        {"objId": -7, "anim": 3, "recipe": "  word  ", "other": true},
        [5, 2],
        [6, 2, "\tr x\n"],
        {"objId": 9223372036854775807, "anim": -9223372036854775808, "recipe": null}
    ])")},
                                   {"publish", false}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_null());
    EXPECT_EQ(read_text(items() / "wanted.txt"), "1 -1\n-7 3 word\n5 2\n6 2 r x\n9223372036854775807 -9223372036854775808\n");

    // An empty list still rewrites the file, so earlier wishes do not linger.
    r = call("renders_want", {{"items", Json::array()}, {"publish", false}});
    ASSERT_TRUE(r);
    EXPECT_EQ(read_text(items() / "wanted.txt"), "");
}

// Covers wrong types, missing members, a fraction, an id of 2^63, and arrays too short or too
// long. The file must not appear, so a list has to be checked before anything is written.
TEST_F(Catalogue, WantedListErrors) {
    const std::vector<std::string> bad = {
        R"([{"objId": "1", "anim": 2}])", R"([{"anim": 2}])", R"([{"objId": 1}])", R"([{"objId": 1.5, "anim": 2}])",
        R"([{"objId": 9223372036854775808, "anim": 2}])", R"([[1]])", R"([[1, 2, "r", 4]])", R"([[1, 2, 3]])",
        R"([{"objId": 1, "anim": 2, "recipe": 5}])", R"([7])",
    };
    for (const auto& items : bad) {
        auto r = call("renders_want", {{"items", Json::parse(items)}, {"publish", false}});
        ASSERT_FALSE(r) << items;
        EXPECT_EQ(r.error(),
                  "Command renders_want: invalid argument \"items\": element 0 must hold a 64-bit integer objId and "
                  "anim and an optional string recipe.")
            << items;
    }
    EXPECT_FALSE(fs::exists(items() / "wanted.txt")) << "nothing written for a bad list";

    // With a plain file at items/, the system's own error text comes through unchanged.
    write_file(items(), "a file where the folder belongs");
    auto r = call("renders_want", {{"items", Json::array()}, {"publish", false}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Not a directory (os error 20)");
}

// Being signed in is not enough to publish: the first call sends nothing. The second sends one
// request, as item 4 has only an icon, and leaves the render's time, 2, in the marker file.
TEST_F(Catalogue, WantedListThenPublishWhenAsked) {
    write_render(items() / "4" / "icon", "Icon", 2);
    sign_in("tok");
    server.set_answer([](const Recorded&) { return Answer{200, {}, ""}; });
    ASSERT_TRUE(call("renders_want", {{"items", {{{"objId", 4}, {"anim", -1}}}}, {"publish", false}}));
    EXPECT_TRUE(server.requests().empty());
    ASSERT_TRUE(call("renders_want", {{"items", {{{"objId", 4}, {"anim", -1}}}}, {"publish", true}}));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/auth/admin/renders/4/icon");
    EXPECT_EQ(read_text(items() / "4" / "published-icon"), "2");
}

}  // namespace
}  // namespace tw
