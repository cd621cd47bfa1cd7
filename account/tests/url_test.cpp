/*
 * Pins down the form encoding, form decoding and redirect address parsing with literal inputs and
 * outputs. The functions are pure, so no server or home folder is needed.
 */
#include "account/url.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(FormEncode, KeepsOnlyTheFormSafeBytes) {
    EXPECT_EQ(form_encode("AZaz09*-._"), "AZaz09*-._");
    // Encoding works on bytes: the two bytes of one UTF-8 letter become two escapes. "~" is
    // escaped too, although many URL encoders leave it alone.
    EXPECT_EQ(form_encode("a b~/:?&=+%\xC3\xA9"), "a+b%7E%2F%3A%3F%26%3D%2B%25%C3%A9");
    EXPECT_EQ(form_encode("http://127.0.0.1:53682/callback"), "http%3A%2F%2F127.0.0.1%3A53682%2Fcallback");
}

TEST(FormDecode, PairsEscapesAndRepeats) {
    // Covers an empty pair, a key without "=", an empty key, escapes that are malformed or cut
    // short and stay as written, and a stray 0xFF that turns into U+FFFD.
    auto m = form_decode("code=a&&state=x%2By+z&code=b&flag&=v&bad=%zz%4&utf=%C3%A9%FF");
    EXPECT_EQ(m["code"], "b") << "the last value of a repeated key counts";
    EXPECT_EQ(m["state"], "x+y z");
    EXPECT_EQ(m["flag"], "");
    EXPECT_EQ(m[""], "v");
    EXPECT_EQ(m["bad"], "%zz%4");
    EXPECT_EQ(m["utf"], "\xC3\xA9\xEF\xBF\xBD");
    // The lookups above would insert a missing key, so the size also shows that nothing extra was
    // created.
    EXPECT_EQ(m.size(), 6u);
    EXPECT_TRUE(form_decode("").empty());
}

TEST(ParseRedirectUri, PortAndNormalisedPath) {
    // For refused addresses the port and path columns are mere fillers.
    struct Case {
        std::string uri;
        bool ok;
        uint16_t port;
        std::string path;
    } cases[] = {
        {"http://127.0.0.1:53682/callback", true, 53682, "/callback"},
        {"http://localhost/callback", true, 80, "/callback"},
        {"http://127.0.0.1:80/cb", true, 80, "/cb"},
        {"https://127.0.0.1:443/cb", true, 80, "/cb"},  // the default port is dropped, so 80
        {"https://127.0.0.1:8443/cb", true, 8443, "/cb"},
        {"HTTP://127.0.0.1:5000", true, 5000, "/"},
        {"http://127.0.0.1:5000?x=1#f", true, 5000, "/"},
        {"http://127.0.0.1:5000/a/../b/./c?q=1", true, 5000, "/b/c"},
        {"http://127.0.0.1:5000/a/%2e%2E/cb", true, 5000, "/cb"},
        {"http://127.0.0.1:5000/a/..", true, 5000, "/"},
        {"http://127.0.0.1:5000/call back\"", true, 5000, "/call%20back%22"},
        {"http:\\\\127.0.0.1:5000\\cb", true, 5000, "/cb"},
        {"  http://user:pw@127.0.0.1:6000/cb  ", true, 6000, "/cb"},
        {"myapp://host:7000/cb", true, 7000, "/cb"},
        {"not a url", false, 0, ""},
        {"/callback", false, 0, ""},
        {"http://", false, 0, ""},
        {"http://127.0.0.1:99999/cb", false, 0, ""},
        {"http://127.0.0.1:12ab/cb", false, 0, ""},
        {"http://bad host/cb", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const auto& c : cases) {
        auto t = parse_redirect_uri(c.uri);
        ASSERT_EQ(t.has_value(), c.ok) << c.uri;
        // Reached without a value only when refusal was expected, as the assertion above stops the
        // test otherwise.
        if (!t) continue;
        EXPECT_EQ(t->port, c.port) << c.uri;
        EXPECT_EQ(t->path, c.path) << c.uri;
    }
}

}  // namespace
}  // namespace tw
