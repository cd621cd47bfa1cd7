// Publishing against a real HTTP server on 127.0.0.1: the token, the markers, the statuses
// that count as accepted, the order of uploads and what the archives hold.
#include <gtest/gtest.h>

#include "account/session.h"
#include "renders/publish.h"
#include "renders/tests/fixture.h"

namespace tw {
namespace {

using namespace tw::test;

// Each test begins signed in as "tok" with a server that answers 200, so a test states only what
// differs from an upload that succeeds.
class Publish : public RenderHome {
protected:
    void SetUp() override {
        RenderHome::SetUp();
        start(server.base());
        sign_in("tok");
        accept(200);
    }
    void accept(int status) {
        // The status is captured by value because the server calls this handler after accept has
        // returned.
        server.set_answer([status](const Recorded&) { return Answer{status, {}, "{}"}; });
    }
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.path);
        return out;
    }
    // The marker lies beside the render folders of an item, not inside them. The hero has no item
    // and uses id 0, so its marker is items/0/published-hero.
    fs::path marker(int64_t id, const std::string& kind) const {
        return items() / std::to_string(id) / ("published-" + kind);
    }

    LoopServer server;
};

TEST_F(Publish, NothingIsSentWithoutAToken) {
    write_render(renders() / "me", "Me", 5);
    write_render(items() / "1" / "icon", "Icon", 5);
    // A token of nothing but white space is empty once trimmed and counts as signed out, as does
    // the missing session entry further down.
    for (const char* token : {"", " \t\n"}) {
        sign_in(token);
        publish_renders(*app, {{1, -1, ""}});
    }
    {
        auto& st = session_state(*app);
        // The block ends the lock before publish_renders is called, since publishing has to look
        // at the session state as well.
        std::lock_guard lock(st.mu);
        st.map.erase("session");
    }
    publish_renders(*app, {{1, -1, ""}});
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(fs::exists(marker(1, "icon")));
}

TEST_F(Publish, HeroThenIconItemWornUsePerItemWithBearerAndZip) {
    sign_in("  secret-token \n");
    write_render(renders() / "me", "Me", 5);
    for (int64_t id : {11, -12}) {
        fs::path dir = items() / std::to_string(id);
        write_render(dir, "Item", 3);
        write_render(dir / "icon", "Icon", 3);
        write_render(dir / "worn-a", "Worn", 3);
        write_render(dir / "use-b", "Use", 3);
    }
    publish_renders(*app, {{11, 7, "r"}, {-12, -1, ""}});
    // The hero goes first, then all kinds of one item before the next item. Items keep the order
    // of the list passed in: sorting by id would put -12 before 11. The suffix of a folder such as
    // worn-a does not reach the path, which names only the kind.
    EXPECT_EQ(paths(), (std::vector<std::string>{
                           "/auth/admin/renders/0/hero", "/auth/admin/renders/11/icon", "/auth/admin/renders/11/item",
                           "/auth/admin/renders/11/worn", "/auth/admin/renders/11/use", "/auth/admin/renders/-12/icon",
                           "/auth/admin/renders/-12/item", "/auth/admin/renders/-12/worn", "/auth/admin/renders/-12/use"}));
    for (const auto& r : server.requests()) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.authorization, "Bearer secret-token");
        EXPECT_EQ(r.contentType, "application/zip");
        EXPECT_TRUE(python_read_zip(r.body)["bad"].is_null());
    }
    // A marker holds the time of the render that was accepted: 5 for the hero and 3 for the item's
    // renders.
    EXPECT_EQ(read_text(marker(0, "hero")), "5");
    EXPECT_EQ(read_text(marker(-12, "use")), "3");

    // The count stays at 9, one hero and four kinds for each of two items, because each marker now
    // equals its render's time.
    publish_renders(*app, {{11, 7, "r"}, {-12, -1, ""}});
    EXPECT_EQ(server.requests().size(), 9u) << "accepted renders are not sent again";
}

TEST_F(Publish, MarkerDecidesWhetherToSend) {
    // The render's time is 40. A marker of 40 or more holds the upload back, a smaller one lets it
    // go, and one that does not parse as a stamp counts as no marker.
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {"40", false}, {" +40\n", false}, {"41", false}, {"39", true}, {"garbage", true}, {"", true}, {std::nullopt, true},
    };
    write_render(items() / "5" / "icon", "Icon", 40);
    for (const auto& [content, sends] : cases) {
        fs::remove(marker(5, "icon"));
        if (content) write_file(marker(5, "icon"), *content);
        // The server keeps its requests across the cases, so each case counts only what it added.
        size_t before = server.requests().size();
        publish_renders(*app, {{5, -1, ""}});
        EXPECT_EQ(server.requests().size() - before, sends ? 1u : 0u) << content.value_or("<none>");
        if (sends) {
            EXPECT_EQ(read_text(marker(5, "icon")), "40");
        }
    }
}

TEST_F(Publish, OnlyStatus200UpdatesTheMarker) {
    write_render(items() / "8", "Item", 12);
    // Even 201 and 204 do not count as accepted. Without a marker the next call sends the render
    // again, which gives four requests for four statuses.
    for (int status : {201, 204, 404, 500}) {
        accept(status);
        publish_renders(*app, {{8, -1, ""}});
        EXPECT_FALSE(fs::exists(marker(8, "item"))) << status;
    }
    EXPECT_EQ(server.requests().size(), 4u) << "each call tried again";

    // The older marker, 3 against a render time of 12, must not block the upload and is
    // overwritten once the server accepts it.
    write_file(marker(8, "item"), "3");
    accept(200);
    publish_renders(*app, {{8, -1, ""}});
    EXPECT_EQ(read_text(marker(8, "item")), "12");

    // Time 13 is newer than the marker's 12, so an upload is due and only the dead port can keep
    // the marker unchanged.
    write_render(items() / "8", "Item", 13);
    // The temporary server lives until start returns, so it is gone when publish_renders connects.
    // Signing in again makes sure that a missing token is not what stops the upload.
    start(LoopServer().base());  // a port nobody listens on any more
    sign_in("tok");
    publish_renders(*app, {{8, -1, ""}});
    EXPECT_EQ(read_text(marker(8, "item")), "12") << "no answer leaves the marker";
}

TEST_F(Publish, WhichRenderOfEachKindIsSent) {
    // Mine wins as hero with time 6, although guard-base (9), spaced (8) and tmp (10) are all
    // newer, because those three are passed over.
    write_render(renders() / "mine-old", "Old", 5);
    write_render(renders() / "mine", "Mine", 6);
    write_render(renders() / "guard-base", "Guard", 9);
    write_render(renders() / "spaced", "Guard", 8, 1, {{"base", true}});
    // The file is written again with a space before the colon, so the exact text "base":true does
    // not occur in it. The render must be passed over all the same.
    write_file(renders() / "spaced" / "info.json", R"({"name":"Guard","time":8,"frames":1,"base" : true})");
    write_render(renders() / "tmp", "Tmp", 10);
    write_render(items() / "3" / "use-a", "UseA", 4);
    write_render(items() / "3" / "use-b", "UseB", 7);
    write_render(items() / "3" / "worn-x", "WornX", 2);
    fs::create_directories(items() / "3" / "icon");  // not a render: no info.json

    EXPECT_EQ(render_to_publish(*app, "hero", 0)->name, "Mine");
    EXPECT_EQ(render_to_publish(*app, "use", 3)->name, "UseB");
    EXPECT_EQ(render_to_publish(*app, "worn", 3)->name, "WornX");
    EXPECT_FALSE(render_to_publish(*app, "icon", 3));
    EXPECT_FALSE(render_to_publish(*app, "item", 3));

    publish_renders(*app, {{3, -1, ""}});
    // The kinds without a render, icon and item, are skipped and do not stop the kinds after them.
    EXPECT_EQ(paths(), (std::vector<std::string>{"/auth/admin/renders/0/hero", "/auth/admin/renders/3/worn",
                                                 "/auth/admin/renders/3/use"}));
    json hero = python_read_zip(server.requests()[0].body);
    ASSERT_EQ(hero["entries"].size(), 2u);
    EXPECT_NE(hero["entries"][0]["data"].get<std::string>().find("\"Mine\""), std::string::npos);
}

}  // namespace
}  // namespace tw
