/*
 * Tests the bridge over real loopback sockets, with a local GameServer answering its token calls.
 * The Bridge fixture builds an App with a session and starts the bridge; round_trip and post then
 * send raw requests and return the reply bytes for comparison. The server's reply and the play
 * context are read on other threads, so the tests change them under their mutexes and before the
 * request that depends on them.
 */
#include "game/bridge.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

#include "../../account/tests/support.h"
#include "account/session.h"
#include "game/launch_token.h"

namespace tw {
namespace {

using namespace test;

// A game server stand-in answering the launch token call with whatever `reply` holds.
struct GameServer {
    LoopbackServer server;
    std::mutex mu;  // guards reply and status
    Json reply = {{"token", "tok-abc"}, {"account_id", 42}, {"display_name", "ServerName"}};
    int status = 200;
    GameServer() {
        // The handler runs on the server's thread and reads reply at request time, so a test can
        // swap the answer between two requests.
        server.http().Post("/auth/launch-token", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mu);
            res.status = status;
            res.set_content(reply.dump(), "application/json");
        });
    }
};

// The last colon is the one before the port; the first belongs to "http:".
int port_of(const std::string& base) { return std::stoi(base.substr(base.rfind(':') + 1)); }

// Returns -1 when the connection fails; otherwise the caller must close the descriptor.
int connect_to(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void send_all(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        // send may take only part of the data, hence the offset. MSG_NOSIGNAL turns a peer that
        // has closed into an error return instead of a SIGPIPE that would end the test run.
        ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += size_t(n);
    }
}

// Collects until recv returns 0 or an error, so it relies on the bridge closing the connection
// after its one response.
std::string read_all(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, size_t(n));
    return out;
}

// Sends `request` in one piece, ends the stream, and returns everything the bridge wrote before closing.
std::string round_trip(int port, const std::string& request) {
    int fd = connect_to(port);
    if (fd < 0) return "<no connection>";
    send_all(fd, request);
    ::shutdown(fd, SHUT_WR);  // end of stream: the bridge judges what it has at once
    auto out = read_all(fd);
    ::close(fd);
    return out;
}

// Skips the four bytes of the blank line's two CR LF pairs; a response without them gives an empty
// body.
std::string body_of(const std::string& response) {
    auto at = response.find("\r\n\r\n");
    return at == std::string::npos ? "" : response.substr(at + 4);
}

class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        app = make_app(home.path(), game.server.base());
        // The API client sends this value as the bearer token, which a later test checks in the
        // Authorization header.
        session_state(*app).map["session"] = "player-session";
        info = ensure_bridge(*app);
        // Stops the set-up here, because the next line dereferences info.
        ASSERT_TRUE(info);
        port = port_of(info->baseUrl);
    }
    // headerLine must bring its own CR LF; the one added after it forms the empty line that ends
    // the head.
    std::string post(const std::string& headerLine) {
        return round_trip(port, "POST /session-token HTTP/1.1\r\nHost: x\r\n" + headerLine + "\r\n");
    }
    // Members are destroyed in reverse order, so the App goes before the server and the home
    // directory it was built with.
    TempHome home;
    GameServer game;
    std::unique_ptr<App> app;
    std::optional<BridgeInfo> info;
    int port = 0;
};

TEST_F(Bridge, StartsOnceOnLoopbackWithAFreshSecret) {
    EXPECT_EQ(info->baseUrl, "http://127.0.0.1:" + std::to_string(port));
    // 24 random bytes written as two hex digits each.
    ASSERT_EQ(info->secret.size(), 48u);
    EXPECT_EQ(info->secret.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Later and concurrent calls reuse the same bridge.
    std::vector<std::thread> ts;
    // Sized before the threads start, so each one writes only its own element and nothing is
    // reallocated under them.
    std::vector<std::optional<BridgeInfo>> seen(8);
    for (int i = 0; i < 8; ++i) ts.emplace_back([&, i] { seen[i] = ensure_bridge(*app); });
    for (auto& t : ts) t.join();
    for (auto& s : seen) {
        ASSERT_TRUE(s);
        EXPECT_EQ(s->baseUrl, info->baseUrl);
        EXPECT_EQ(s->secret, info->secret);
    }
    // Another launcher run (another App) gets another secret.
    auto other = make_app(home.path(), game.server.base());
    // The bridge state belongs to the App, so a second App runs its own start and draws new random
    // bytes.
    auto o = ensure_bridge(*other);
    ASSERT_TRUE(o);
    EXPECT_NE(o->secret, info->secret);
}

TEST_F(Bridge, AnswersEachRequestShapeWithTheExactBytes) {
    // The keys stand in the order in which answer adds them, because its JSON type keeps insertion
    // order and the comparison is byte for byte.
    const std::string ok = R"({"account_id":42,"display_name":"ServerName","token":"tok-abc"})";
    const std::string forbidden = R"({"error":"forbidden"})";
    const std::string notFound = R"({"error":"not found"})";
    auto resp = [](int status, const std::string& body) { return bridge_detail::response_bytes(status, body); };
    // One digit too few and one too many, 47 and 49, must both fail on length alone, even though
    // all shared digits match.
    std::string shortSecret = info->secret.substr(0, 47), longSecret = info->secret + "0";
    std::string flipped = info->secret;
    // Changes only the last digit, so a comparison that stopped before the end would wrongly
    // accept it.
    flipped[47] = flipped[47] == '0' ? '1' : '0';
    struct Case {
        std::string request;
        std::string expected;
    } cases[] = {
        {"POST /session-token HTTP/1.1\r\nx-tarnwick-bridge: " + info->secret + "\r\n\r\n", resp(200, ok)},
        {"POST /session-token HTTP/1.1\r\nX-Tarnwick-Bridge:   " + info->secret + "  \r\n\r\n", resp(200, ok)},
        {"GET /session-token HTTP/1.1\r\nx-tarnwick-bridge: " + info->secret + "\r\n\r\n", resp(404, notFound)},
        {"POST /session-token HTTP/1.1\r\nHost: a\r\n\r\n", resp(403, forbidden)},
        {"POST /session-token HTTP/1.1\r\nx-tarnwick-bridge: " + shortSecret + "\r\n\r\n", resp(403, forbidden)},
        {"POST /session-token HTTP/1.1\r\nx-tarnwick-bridge: " + longSecret + "\r\n\r\n", resp(403, forbidden)},
        {"POST /session-token HTTP/1.1\r\nx-tarnwick-bridge: " + flipped + "\r\n\r\n", resp(403, forbidden)},
        // Only the first header of that name counts.
        {"POST /session-token HTTP/1.1\r\nx-tarnwick-bridge: nope\r\nx-tarnwick-bridge: " + info->secret + "\r\n\r\n",
         resp(403, forbidden)},
        {"POST /session-token?x=1 HTTP/1.1\r\nx-tarnwick-bridge: " + info->secret + "\r\n\r\n", resp(404, notFound)},
        {"post /session-token HTTP/1.1\r\nx-tarnwick-bridge: " + info->secret + "\r\n\r\n", resp(404, notFound)},
        {"POST /session-token HTTP/1.1\r\nno colon here\r\nx-tarnwick-bridge: " + info->secret + "\r\n\r\n",
         resp(404, notFound)},
        {"POST\r\n\r\n", resp(404, notFound)},
        {"", resp(404, notFound)},
    };
    for (const auto& c : cases) EXPECT_EQ(round_trip(port, c.request), c.expected) << c.request;
    // The cases above take their expected bytes from response_bytes itself, so this literal is
    // what pins the format. The body is 63 bytes long.
    EXPECT_EQ(resp(200, ok),
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 63\r\nConnection: close\r\n\r\n" + ok);
}

TEST_F(Bridge, AsksTheServerOnThePlayContextsTerms) {
    std::string hdr = "x-tarnwick-bridge: " + info->secret + "\r\n";
    {
        auto& ctx = app->state<PlayContext>();
        std::lock_guard lock(ctx.mu);
        ctx.displayName = "Chosen Name";
        ctx.deviceTrust = "trust-1";
    }
    // The server still answers with ServerName here, so this shows that the name from the play
    // context wins.
    EXPECT_EQ(body_of(post(hdr)), R"({"account_id":42,"display_name":"Chosen Name","token":"tok-abc"})");
    auto seen = game.server.seen().back();
    EXPECT_EQ(seen.body, R"({"device_trust":"trust-1"})");
    EXPECT_EQ(seen.header("Authorization"), "Bearer player-session");

    // The first three ids, a fraction, a string and 2^64 - 1, are unusable and become 0, while -3
    // passes unchanged. The last two cases have no string token and must come back as errors.
    struct Case {
        Json reply;
        int status;
        std::string expected;
    } cases[] = {
        {{{"token", "t"}, {"account_id", 1.5}}, 200, R"({"account_id":0,"display_name":"Chosen Name","token":"t"})"},
        {{{"token", "t"}, {"account_id", "7"}}, 200, R"({"account_id":0,"display_name":"Chosen Name","token":"t"})"},
        {{{"token", "t"}, {"account_id", 18446744073709551615ull}}, 200,
         R"({"account_id":0,"display_name":"Chosen Name","token":"t"})"},
        {{{"token", "t"}, {"account_id", -3}}, 200, R"({"account_id":-3,"display_name":"Chosen Name","token":"t"})"},
        {{{"token", 5}}, 200, R"({"error":"The server did not return a launch token."})"},
        {{{"error", "Not signed in."}}, 401, R"({"error":"Not signed in."})"},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard lock(game.mu);
            game.reply = c.reply;
            game.status = c.status;
        }
        // Set again in each round so that every case starts signed in, whatever the one before
        // left behind.
        session_state(*app).map["session"] = "player-session";
        auto r = post(hdr);
        EXPECT_EQ(body_of(r), c.expected) << c.reply.dump();
        // The first 12 characters end with the status code. A reply without a string token is a
        // 502 from the bridge even though the server itself said 200.
        EXPECT_EQ(r.substr(0, 12), c.expected.find("error") != std::string::npos ? "HTTP/1.1 502" : "HTTP/1.1 200");
    }

    // Empty context name and no trust value: the server's name, and an empty body object.
    {
        auto& ctx = app->state<PlayContext>();
        std::lock_guard lock(ctx.mu);
        ctx.displayName = "";
        // An empty trust value is treated like an absent one, so the device_trust key is left out
        // and the body is "{}".
        ctx.deviceTrust = "";
    }
    {
        std::lock_guard lock(game.mu);
        game.reply = {{"token", "t2"}, {"display_name", "FromServer"}};
        game.status = 200;
    }
    // This reply has no account_id at all, so the id keeps its default of 0.
    EXPECT_EQ(body_of(post(hdr)), R"({"account_id":0,"display_name":"FromServer","token":"t2"})");
    EXPECT_EQ(game.server.seen().back().body, "{}");
}

TEST_F(Bridge, HeadersAfterTheTimeOutAreNotRead) {
    int fd = connect_to(port);
    // The sending side stays open, unlike in round_trip, so the bridge cannot see an end of stream
    // and has to give up by itself.
    send_all(fd, "POST /session-token HTTP/1.1\r\n");
    std::this_thread::sleep_for(std::chrono::seconds(6));  // the bridge's own receive time-out
    send_all(fd, "x-tarnwick-bridge: " + info->secret + "\r\n\r\n");
    auto out = read_all(fd);
    ::close(fd);
    // Only the request line arrived in time: no secret header, so forbidden.
    EXPECT_EQ(out, bridge_detail::response_bytes(403, R"({"error":"forbidden"})"));
}

TEST_F(Bridge, SurvivesHostilePeersAndStillAnswers) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Random bytes.
    for (int i = 0; i < 20; ++i) {
        // Lengths run from 0 to 2999, so an empty request may be among them; that is a 404 too,
        // for want of two words.
        std::string junk(size_t(rng() % 3000), '\0');
        for (auto& c : junk) c = char(rng());
        EXPECT_EQ(round_trip(port, junk).substr(0, 12), "HTTP/1.1 404");
    }
    // A 20 KiB header: reading stops past 16383 bytes and what was read is judged.
    EXPECT_EQ(round_trip(port, "POST /session-token HTTP/1.1\r\nx-pad: " + std::string(20 * 1024, 'a')).substr(0, 12),
              "HTTP/1.1 403");
    // Many at once, some of which stop half way and close.
    std::vector<std::thread> ts;
    // Raised from 200 threads at once, hence atomic.
    std::atomic<int> answered{0};
    for (int i = 0; i < 200; ++i)
        ts.emplace_back([&, i] {
            int fd = connect_to(port);
            if (fd < 0) return;
            // Odd threads send a path cut short and end the stream, even ones a complete request
            // for another method and path. Both kinds have two words that do not match, so all 200
            // expect a 404.
            if (i % 2) {
                send_all(fd, "POST /sess");
                ::shutdown(fd, SHUT_WR);
            } else {
                send_all(fd, "GET / HTTP/1.1\r\n\r\n");
            }
            if (read_all(fd).rfind("HTTP/1.1 404", 0) == 0) ++answered;
            ::close(fd);
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(answered.load(), 200);
    // A valid request after the flood shows that the accept loop is still running and the secret
    // still holds.
    EXPECT_EQ(body_of(post("x-tarnwick-bridge: " + info->secret + "\r\n")),
              R"({"account_id":42,"display_name":"ServerName","token":"tok-abc"})");
}

}  // namespace
}  // namespace tw
