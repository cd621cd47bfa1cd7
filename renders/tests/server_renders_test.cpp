// The server's copies under defaults/ against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>

#include "renders/server_renders.h"
#include "renders/tests/fixture.h"

namespace tw {
namespace {

using namespace tw::test;

class ServerRenders : public RenderHome {
protected:
    void SetUp() override {
        RenderHome::SetUp();
        start(server.base());
    }

    // The time here is the render's own, kept in info.json. The X-Render-Time header is separate,
    // and only that one ends up in server-time and in the next since.
    static std::string archive(const std::string& name, uint64_t time) {
        return python_zip({{"info.json", json{{"name", name}, {"time", time}, {"frames", 1}}.dump()},
                           {"00.png", png_bytes()}});
    }
    void answer(int status, const std::string& body, std::vector<std::pair<std::string, std::string>> headers = {}) {
        // The handler runs after answer has returned, so it captures copies of the status, headers
        // and body.
        server.set_answer([=](const Recorded&) { return Answer{status, headers, body}; });
    }
    fs::path copy() const { return defaults() / "1038" / "worn"; }
    // An update is unpacked into this sibling folder first, so the copy in use is untouched until
    // the whole archive has been read.
    fs::path staging() const { return defaults() / "1038" / "worn.tmp"; }
    std::optional<RenderFolder> ask() { return server_render(*app, "worn", 1038); }

    LoopServer server;
};

TEST_F(ServerRenders, AsksOncePerRunWithTheStoredTimeAsSince) {
    // The stored time travels in a circle: no copy sends since 0, the answer's 1234 is written to
    // server-time, and the next run sends 1234.
    answer(200, archive("First", 1), {{"X-Render-Time", "1234"}});
    auto r = ask();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, "First");
    EXPECT_EQ(r->path, copy().string());
    EXPECT_EQ(read_text(copy() / "server-time"), "1234");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].path, "/launcher/renders/1038/worn");
    EXPECT_EQ(server.requests()[0].since, "0");
    EXPECT_FALSE(server.requests()[0].hasAuthorization);

    EXPECT_EQ(ask()->name, "First") << "a second request in the same run reads the copy";
    EXPECT_EQ(server.requests().size(), 1u);

    // Only the requests matter here, so the returned renders are dropped. The memory of what was
    // asked is kept per kind and id, so each of these two calls adds a request.
    server_render(*app, "icon", 1038).reset();
    server_render(*app, "worn", -5).reset();
    ASSERT_EQ(server.requests().size(), 3u) << "other pairs are asked on their own";
    EXPECT_EQ(server.requests()[2].path, "/launcher/renders/-5/worn");

    // A restart forgets which pairs were asked but leaves the files on disk, so the stored time is
    // still there to send.
    restart();
    // The header is read as a stamp and written back as a plain number, so "+99" is stored as
    // "99".
    answer(200, archive("Second", 2), {{"X-Render-Time", "+99"}});
    EXPECT_EQ(ask()->name, "Second");
    EXPECT_EQ(server.requests().back().since, "1234") << "the next run sends the stored time";
    EXPECT_EQ(read_text(copy() / "server-time"), "99");
}

TEST_F(ServerRenders, OtherAnswersKeepTheCopy) {
    write_render(copy(), "Kept", 3);
    write_file(copy() / "server-time", "77");
    // The 201 answer carries a valid archive and is still ignored, which shows that the status
    // decides and not the body.
    for (int status : {304, 404, 500, 201}) {
        restart();
        answer(status, status == 201 ? archive("New", 9) : "");
        auto r = ask();
        ASSERT_TRUE(r) << status;
        EXPECT_EQ(r->name, "Kept") << status;
        EXPECT_EQ(server.requests().back().since, "77");
        EXPECT_EQ(read_text(copy() / "server-time"), "77") << status;
    }

    // The temporary server ends with this statement, so its port is closed before the app is
    // pointed at it.
    std::string closed = LoopServer().base();  // a port nobody listens on any more
    start(closed);
    EXPECT_EQ(ask()->name, "Kept") << "a refused connection keeps the copy";
}

TEST_F(ServerRenders, UnpacksOnlyAcceptedNamesDirectlyIntoTheCopy) {
    // Seen from worn.tmp, "../x.png" would land in defaults/1038 and "../../x.png" in defaults,
    // the two places checked below. An entry is judged by its full name, so nested/01.png is
    // skipped although its last part is a valid frame name.
    answer(200, python_zip({{"info.json", R"({"name":"Safe","time":4,"frames":1})"},
                            {"00.png", png_bytes()},
                            {"nested/", ""},
                            {"nested/01.png", png_bytes()},
                            {"../x.png", png_bytes()},
                            {"../../x.png", png_bytes()}}),
           {{"X-Render-Time", "5"}});
    auto r = ask();
    ASSERT_TRUE(r);
    auto names = listing(copy());
    // Listing order depends on the file system, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"00.png", "info.json", "server-time"}));
    EXPECT_FALSE(fs::exists(defaults() / "1038" / "x.png"));
    EXPECT_FALSE(fs::exists(defaults() / "x.png"));
    EXPECT_FALSE(fs::exists(staging()));
}

TEST_F(ServerRenders, DamagedArchiveKeepsTheOldCopyAndTheNextUpdateClearsTheStaging) {
    write_render(copy(), "Old", 3);
    write_file(copy() / "server-time", "10");
    const std::string payload(3000, 'z');
    // info.json comes first and is intact, so it is already in the staging folder when the
    // checksum of 00.png fails. That is why it can be found there afterwards.
    std::string damaged = python_zip({{"info.json", R"({"name":"Bad","time":5,"frames":1})"}, {"00.png", payload, false}});
    damaged[damaged.find(payload) + 7] = 'y';
    answer(200, damaged, {{"X-Render-Time", "20"}});

    EXPECT_EQ(ask()->name, "Old");
    // The stored time must stay at 10 along with the old copy. Had it moved to 20, the next run
    // would tell the server that it already holds the newer render.
    EXPECT_EQ(read_text(copy() / "server-time"), "10");
    EXPECT_TRUE(fs::exists(staging() / "info.json")) << "the abandoned staging folder stays";

    restart();
    answer(200, archive("Good", 6), {{"X-Render-Time", "30"}});
    EXPECT_EQ(ask()->name, "Good");
    EXPECT_EQ(server.requests().back().since, "10");
    EXPECT_FALSE(fs::exists(staging()));
    EXPECT_EQ(read_text(copy() / "server-time"), "30");
}

TEST_F(ServerRenders, MissingOrBadRenderTimeStoresLocalMilliseconds) {
    auto ms = [] {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
    };
    // These cover no header, a trailing letter, a negative number, a control character and 2^64,
    // which is one too large. None is a valid stamp, so the local clock is used.
    const std::vector<std::vector<std::pair<std::string, std::string>>> headerCases = {
        {}, {{"X-Render-Time", "12a"}}, {{"X-Render-Time", "-3"}}, {{"X-Render-Time", "1\x01"}},
        {{"X-Render-Time", "18446744073709551616"}},
    };
    for (size_t i = 0; i < headerCases.size(); ++i) {
        // Without a restart the later rounds would read the copy from the first round and never
        // try their own header.
        restart();
        answer(200, archive("R", 1), headerCases[i]);
        // One clock reading before the request and one after the file is read enclose the stored
        // value, so the check needs no tolerance.
        uint64_t before = ms();
        ASSERT_TRUE(ask()) << i;
        uint64_t stored = std::stoull(read_text(copy() / "server-time"));
        EXPECT_GE(stored, before) << i;
        EXPECT_LE(stored, ms()) << i;
    }
}

TEST_F(ServerRenders, ConcurrentCallsForOnePairAskOnce) {
    // A 304 brings no render, so the copy on disk is what all eight callers get back, including
    // those that made no request.
    write_render(copy(), "Old", 1);
    answer(304, "");
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i) callers.emplace_back([this] { EXPECT_TRUE(ask()); });
    for (auto& t : callers) t.join();
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ServerRenders, ArchiveWithoutAcceptedEntriesLeavesAnEmptyCopy) {
    write_render(copy(), "Old", 3);
    // An archive with nothing usable still counts as a successful update: it replaces the old
    // render with a folder that holds only server-time. There is no info.json, so the caller gets
    // no render.
    answer(200, python_zip({{"readme.txt", "nothing here"}}), {{"X-Render-Time", "8"}});
    EXPECT_FALSE(ask());
    EXPECT_EQ(listing(copy()), std::vector<std::string>{"server-time"});
    EXPECT_EQ(read_text(copy() / "server-time"), "8");
}

}  // namespace
}  // namespace tw
