/*
 * Runs the REST client against local servers and addresses that cannot answer, then compares what
 * the server received with what the caller got back. Each test builds an app on a temporary home
 * and a base address; some call ApiClient directly, others go through the api_request command and
 * so cover its argument handling as well. Tokens are planted either in the session map or in the
 * session file, and the file has to be written before the app is made.
 */
#include "account/api.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "support.h"

namespace tw {
namespace {

using namespace test;

TEST(ApiCall, SendsTokenAndBodyHeadersOnlyWhenThereAreSome) {
    LoopbackServer server;
    server.http().Get("/launcher/news", [](const auto&, auto& res) { res.set_content("[]", "application/json"); });
    server.http().Patch("/x", [](const auto&, auto& res) { res.status = 200; });
    TempHome home;
    auto app = make_app(home.path(), server.base());

    // The four cases cover a token with and without a body, and a body with and without a token.
    // The last one has an empty body: the optional still holds a value, so Content-Type is
    // expected.
    struct Case {
        std::optional<std::string> token;
        std::string method;
        std::optional<std::string> body;
    } cases[] = {
        {std::nullopt, "GET", std::nullopt},
        {"tok-1", "GET", std::nullopt},
        {std::nullopt, "PATCH", R"({"a": 1})"},
        {"tok-2", "PATCH", ""},
    };
    for (const auto& c : cases) {
        {
            // Sets the map directly, under its lock, and leaves the file out of it. Clearing first
            // keeps "tok-1" from being sent in the third case, which expects no Authorization
            // header.
            auto& st = session_state(*app);
            std::lock_guard lock(st.mu);
            st.map.clear();
            if (c.token) st.map["session"] = *c.token;
        }
        auto r = ApiClient(*app).api_call(c.method, c.method == "GET" ? "/launcher/news" : "/x", c.body);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->status, 200);
        SeenRequest s = server.seen().back();
        EXPECT_EQ(s.method, c.method);
        EXPECT_EQ(s.header("User-Agent"), "Tarn-Wick-Launcher/2.0.0");
        EXPECT_EQ(s.header("Authorization"), c.token ? "Bearer " + *c.token : "<none>");
        EXPECT_EQ(s.header("Content-Type"), c.body ? "application/json" : "<none>");
        EXPECT_EQ(s.body, c.body.value_or(""));
    }
}

// A 404 and a 500 both come back as results of the command. The JSON error of the second stays raw
// text inside `body`, where api_json would have failed with "x".
TEST(ApiRequest, ReturnsStatusAndRawTextForEveryStatus) {
    LoopbackServer server;
    server.http().Get("/launcher/news", [](const auto&, auto& res) {
        res.status = 404;
        res.set_content("<h1>nope</h1>", "text/html");
    });
    server.http().Post("/boom", [](const auto&, auto& res) {
        res.status = 500;
        res.set_content(R"({"error":"x"})", "application/json");
    });
    TempHome home;
    auto app = make_app(home.path(), server.base());
    auto r = call(*app, "api_request", {{"method", "GET"}, {"path", "/launcher/news"}, {"body", nullptr}});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->dump(), R"({"status":404,"body":"<h1>nope</h1>"})");
    // The null body of the command must arrive in api_call as no body at all, not as an empty one.
    EXPECT_FALSE(server.seen().back().has("Content-Type"));

    r = call(*app, "api_request", {{"method", "POST"}, {"path", "/boom"}, {"body", "{}"}});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->dump(), R"({"status":500,"body":"{\"error\":\"x\"}"})");
    EXPECT_EQ(server.seen().back().body, "{}");
}

TEST(ApiCall, RefusesPathsAndMethodsBeforeSendingAnything) {
    LoopbackServer server;
    TempHome home;
    auto app = make_app(home.path(), server.base());
    // The first rows break the path rules one at a time, the next ones the method rules. 0x1f is
    // the highest character refused as a control character. The row with a NUL gives its length,
    // 4, because a plain literal would end at "/a". The last row breaks both rules and must report
    // the path.
    struct Case {
        std::string method, path, error;
    } cases[] = {
        {"GET", "https://elsewhere.example/launcher/news", "bad path"},
        {"GET", "launcher/news", "bad path"},
        {"GET", "", "bad path"},
        {"GET", "/redirect?to=http://elsewhere.example", "bad path"},
        {"GET", "/a\r\nX-Injected: 1", "bad path"},
        {"GET", "/a\nb", "bad path"},
        {"GET", std::string("/a\0b", 4), "bad path"},
        {"GET", "/a\tb", "bad path"},
        {"GET", "/a\x1f", "bad path"},
        {"", "/x", "bad method"},
        {"GE T", "/x", "bad method"},
        {"GET\r\n", "/x", "bad method"},
        {"G(ET)", "/x", "bad method"},
        {"GET", "bad", "bad path"},  // the path is checked first
        {"G ET", "bad", "bad path"},
    };
    for (const auto& c : cases) {
        auto r = call(*app, "api_request", {{"method", c.method}, {"path", c.path}, {"body", nullptr}});
        ASSERT_FALSE(r.ok()) << c.path;
        EXPECT_EQ(r.error(), c.error) << c.method << " " << c.path;
    }
    // One look after the loop covers every row: had any of them been sent, the list would not be
    // empty.
    EXPECT_TRUE(server.seen().empty());
}

TEST(ApiCall, MethodGoesOutUnchanged) {
    LoopbackServer server;
    // No route is registered, so the server answers 405 to whatever arrives. That is still an
    // answer, so the calls succeed and the recorded method can be compared.
    server.http().set_error_handler([](const auto&, auto& res) { res.status = 405; });
    TempHome home;
    auto app = make_app(home.path(), server.base());
    // The lower-case "get" must not be raised to capitals, and "M-SEARCH" shows that a hyphen
    // passes the token check.
    for (std::string m : {"get", "PURGE", "M-SEARCH"}) {
        auto r = ApiClient(*app).api_call(m, "/x", std::nullopt);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(server.seen().back().method, m);
    }
    // Regression: a GET with a body went out as a POST.
    auto r = ApiClient(*app).api_call("GET", "/x", std::string("{}"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(server.seen().back().method, "GET");
    // The two bytes of "{}" show that the body went out along with the GET.
    EXPECT_EQ(server.seen().back().header("Content-Length"), "2");
}

TEST(ApiCall, First401ForgetsTheTokenAndRewritesTheFileSecondLeavesItAlone) {
    LoopbackServer server;
    server.http().Get("/who", [](const auto&, auto& res) {
        res.status = 401;
        res.set_content(R"({"error":"Session expired."})", "application/json");
    });
    TempHome home;
    const std::string file = home.file("session.properties");
    {
        // Holds an old header line and a key the launcher does not use itself, to show what a
        // rewrite replaces and what it keeps.
        std::ofstream(file) << "#old header\nsession=tok\ndiscord.username=Ann\ndiscord.avatar=\nprofile=main\nextra=kept\n";
    }
    auto app = make_app(home.path(), server.base());

    auto r = call(*app, "api_request", {{"method", "GET"}, {"path", "/who"}, {"body", nullptr}});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ((*r)["status"], 401);
    EXPECT_EQ(server.seen().back().header("Authorization"), "Bearer tok");
    // The rewrite comes from the map: the session line is gone, the header is the current one,
    // `extra` is kept and the keys come out sorted.
    EXPECT_EQ(slurp(file),
              "#Tarn-Wick launcher session - delete this file to sign out.\n"
              "discord.avatar=\ndiscord.username=Ann\nextra=kept\nprofile=main\n");
    // The stream above created the file with the process's default mode; save_session has to
    // narrow it to 0600.
    EXPECT_EQ(std::filesystem::status(file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    auto view = call(*app, "session_get");
    // signedIn depends on the token alone, so the name and the last profile outlive it. The avatar
    // is empty text and not null because its key is still in the map.
    EXPECT_EQ(view->dump(), R"({"signedIn":false,"username":"Ann","avatarUrl":"","lastProfile":"main"})");

    // The key is gone, so a second 401 must not write: a marker put in the file survives.
    { std::ofstream(file) << "marker"; }
    // The same 401 is a failure through api_json, with the server's own sentence as its text.
    auto j = ApiClient(*app).api_json("GET", "/who", std::nullopt);
    ASSERT_FALSE(j.ok());
    EXPECT_EQ(j.error(), "Session expired.");
    EXPECT_FALSE(server.seen().back().has("Authorization"));
    EXPECT_EQ(slurp(file), "marker");
}

TEST(ApiJson, ErrorTextsAndValuesForEachBodyShape) {
    // `error` counts when it is a string in an object; an object, a number, an array, HTML and an
    // empty body all fall back to the status sentence. 302 is outside 200 to 299, so it fails too.
    // On success an empty or unparsable body gives null.
    struct Case {
        int status;
        std::string body, contentType;
        bool ok;
        std::string expect;  // the error text, or the value's JSON
    } cases[] = {
        {400, R"({"error":"That name is taken."})", "application/json", false, "That name is taken."},
        {400, R"({"error":{"text":"x"}})", "application/json", false, "The server returned 400."},
        {400, R"({"error":5})", "application/json", false, "The server returned 400."},
        {400, R"(["error"])", "application/json", false, "The server returned 400."},
        {400, "<html><body>Bad Request</body></html>", "text/html", false, "The server returned 400."},
        {502, "", "", false, "The server returned 502."},
        {302, R"({"error":"moved"})", "application/json", false, "moved"},
        {204, "", "", true, "null"},
        {200, "not json at all", "text/plain", true, "null"},
        {201, R"({"b":1,"a":[true]})", "application/json", true, R"({"b":1,"a":[true]})"},
    };
    for (const auto& c : cases) {
        // Each case gets its own server, because the handler captures that case's status and body
        // by reference.
        LoopbackServer server;
        server.http().Post("/x", [&](const auto&, auto& res) {
            res.status = c.status;
            if (!c.body.empty()) res.set_content(c.body, c.contentType.c_str());
        });
        TempHome home;
        auto app = make_app(home.path(), server.base());
        auto r = ApiClient(*app).api_json("POST", "/x", Json{{"k", "v w"}, {"n", 1}});
        ASSERT_EQ(r.ok(), c.ok) << c.status << " " << c.body;
        // The 201 row expects "b" before "a": ordered_json keeps the order of arrival, where a
        // sorted object would swap them.
        EXPECT_EQ(c.ok ? r->dump() : r.error(), c.expect);
        EXPECT_EQ(server.seen().back().body, R"({"k":"v w","n":1})") << "compact JSON";
    }
}

TEST(ApiCall, BodyDecodedByTheAnswersCharset) {
    // Byte E9 is an accented e in the two Latin character sets and becomes C3 A9 in UTF-8. With no
    // character set or an unknown one the text is read as UTF-8, where a lone E9 is invalid and
    // turns into EF BF BD, the replacement character. In the UTF-16 row FF FE is the byte order
    // mark, which must not show up in the result; its length is given because of the zero bytes.
    struct Case {
        std::string bytes, contentType, text;
    } cases[] = {
        {"caf\xE9", "text/plain; charset=ISO-8859-1", "caf\xC3\xA9"},
        {"caf\xE9", "text/plain; Charset=\"windows-1252\"", "caf\xC3\xA9"},
        {std::string("\xFF\xFE" "h\0i\0", 6), "text/plain; charset=utf-16", "hi"},
        {"caf\xE9", "text/plain", "caf\xEF\xBF\xBD"},
        {"caf\xC3\xA9 \xC3", "application/json; charset=utf-8", "caf\xC3\xA9 \xEF\xBF\xBD"},
        {"caf\xE9", "text/plain; charset=no-such-charset", "caf\xEF\xBF\xBD"},
        {"a\x81", "text/plain; charset=shift_jis", "a\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        LoopbackServer server;
        server.http().Get("/t", [&](const auto&, auto& res) { res.set_content(c.bytes, c.contentType.c_str()); });
        TempHome home;
        auto app = make_app(home.path(), server.base());
        auto r = ApiClient(*app).api_call("GET", "/t", std::nullopt);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->body, c.text) << c.contentType;
    }
}

TEST(ApiCall, NoAnswerIsTheServerNotAnswering) {
    TempHome home;
    RawServer silent;  // accepts, never answers
    int closedPort = free_port();
    // Three ways to get no answer: a connection that stays silent, a port with no listener, and a
    // name that cannot resolve, since .invalid is reserved. All must end in the same sentence.
    for (std::string base : {silent.base(), "http://127.0.0.1:" + std::to_string(closedPort), std::string("http://no-such-host.invalid")}) {
        // The 300 ms limit keeps the silent server from holding up the test.
        auto app = make_app(home.path(), base, std::chrono::milliseconds(300));
        auto r = call(*app, "api_request", {{"method", "GET"}, {"path", "/x"}, {"body", nullptr}});
        ASSERT_FALSE(r.ok()) << base;
        EXPECT_EQ(r.error(), "The server is not answering.");
    }
}

TEST(ApiCall, BodyCutOffByTheTimeLimitKeepsTheStatus) {
    TempHome home;
    RawServer slow([](int fd) {
        // Announces 100 bytes and sends 3, so the answer can never be complete. The status has
        // arrived by then, so the call succeeds with 503, and "abc" is dropped instead of being
        // passed on as a whole body.
        std::string head = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 100\r\n\r\nabc";
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        char buf[512];
        // Returning earlier could close the connection, and the body would then end by a hang-up
        // and not by the time limit.
        while (::recv(fd, buf, sizeof buf, 0) > 0) {
        }  // holds the connection until the client gives up
    });
    auto app = make_app(home.path(), slow.base(), std::chrono::milliseconds(300));
    auto r = ApiClient(*app).api_call("GET", "/x", std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->status, 503);
    EXPECT_EQ(r->body, "");
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// A certificate that no trust store holds, signed by its own key.
struct SelfSigned {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* cert = X509_new();
    SelfSigned() {
        // The field counts from zero, so 2 means X.509 version 3.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from a minute ago until an hour from now, so the dates give no reason to refuse
        // it.
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        // Points into the certificate, so the entry added next changes the subject in place and
        // the name is not freed separately.
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same name, as self-signing requires. The signature covers all
        // the fields, so signing comes last.
        X509_set_issuer_name(cert, name);
        X509_set_pubkey(cert, key);
        X509_sign(cert, key, EVP_sha256());
    }
    ~SelfSigned() {
        // X509_set_pubkey took its own reference to the key, so both objects have to be freed
        // here.
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

TEST(ApiCall, HttpsWithAnUntrustedCertificateIsNotAnswering) {
    SelfSigned id;
    httplib::SSLServer server(id.cert, id.key);
    // Atomic because the handler runs on a thread of the server while the test reads the count.
    std::atomic<int> served{0};
    server.Get("/x", [&](const auto&, auto& res) {
        ++served;
        res.set_content("{}", "application/json");
    });
    // Binding before the thread starts yields the port number for the app's address. The loop
    // after it waits until the server is running, so neither the request nor stop() comes too
    // early.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread t([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    test::TempHome home;
    auto app = test::make_app(home.path(), "https://127.0.0.1:" + std::to_string(port));
    auto r = ApiClient(*app).api_call("GET", "/x", std::nullopt);
    // Stopped and joined before the first assertion: a failed ASSERT returns from the test, and
    // destroying a thread that is still joinable ends the whole process.
    server.stop();
    t.join();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "The server is not answering.");
    // Zero shows that the connection was given up before the request, with any token in it,
    // reached the handler.
    EXPECT_EQ(served, 0);
}

}  // namespace
}  // namespace tw
