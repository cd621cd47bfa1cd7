/*
 * Checks how a feed document becomes an offered update, and how its date is rewritten for display.
 * Reading a feed ends in one of three ways: an error for a broken document, an empty optional when
 * nothing newer is offered, or a filled AvailableUpdate. Most documents are built as JSON values
 * and pass through read(), which turns them into text and adds the running version and the
 * platform name.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "selfupdate/feed.h"

namespace tw {
namespace {

// The hour loses its leading zero (09 becomes 9), a fraction drops trailing zeros but keeps at
// least one digit (.250 becomes .25, none becomes .0), and the offset gains seconds (+02:30
// becomes +02:30:00). Ten fraction digits come out as nine.
TEST(FeedDate, FormatsAsThePageShowsIt) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"2026-12-14T09:05:00Z", "2026-12-14 9:05:00.0 +00:00:00"},
        {"2026-12-14T19:05:07.250Z", "2026-12-14 19:05:07.25 +00:00:00"},
        {"2026-02-03t00:00:00.000000001+02:30", "2026-02-03 0:00:00.000000001 +02:30:00"},
        {"2024-02-29 23:59:59.5-05:00", "2024-02-29 23:59:59.5 -05:00:00"},
        {"2026-12-14T09:05:00.1234567891z", "2026-12-14 9:05:00.123456789 +00:00:00"},
    };
    for (auto& c : cases) EXPECT_EQ(format_feed_date(c.in).value_or("<none>"), c.out) << c.in;
    // Refused in turn: no time, no seconds, no offset, month 13, 29 February outside a leap year,
    // hour 24, a point without digits, an offset without its colon, trailing text, and another
    // layout.
    for (const char* bad : {"2026-12-14", "2026-12-14T09:05Z", "2026-12-14T09:05:00", "2026-13-01T00:00:00Z",
                            "2025-02-29T00:00:00Z", "2026-12-14T24:00:00Z", "2026-12-14T09:05:00.Z",
                            "2026-12-14T09:05:00+0100", "2026-12-14T09:05:00Zjunk", "14/12/2026 09:05"})
        EXPECT_FALSE(format_feed_date(bad).has_value()) << bad;
}

Result<std::optional<AvailableUpdate>> read(const nlohmann::json& doc, const std::string& current = "2.0.34") {
    return read_feed(doc.dump(), current, "linux-x86_64");
}

TEST(Feed, PicksThePlatformEntryElseTheDocumentsOwn) {
    nlohmann::json doc = {{"version", "2.1.0"},
                          {"notes", "Faster downloads"},
                          {"pub_date", "2026-12-14T09:05:00Z"},
                          {"url", "https://example.test/any.zip"},
                          {"signature", "U0lH"},
                          {"platforms",
                           {{"darwin-x86_64", {{"url", "https://example.test/mac.zip"}, {"signature", "TUFD"}}},
                            {"linux-x86_64", {{"url", "https://example.test/linux.zip"}, {"signature", "TElO"}}}}}};
    auto r = read(doc);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_TRUE(r->has_value());
    EXPECT_EQ((*r)->version, "2.1.0");
    EXPECT_EQ((*r)->notes, "Faster downloads");
    EXPECT_EQ((*r)->date, "2026-12-14 9:05:00.0 +00:00:00");
    EXPECT_EQ((*r)->url, "https://example.test/linux.zip");
    EXPECT_EQ((*r)->signature, "TElO");

    // Without an entry for this platform the document's own url and signature are used. Missing
    // notes and a null pub_date both read as absent, not as errors.
    doc["platforms"].erase("linux-x86_64");
    doc.erase("notes");
    doc["pub_date"] = nullptr;
    r = read(doc);
    ASSERT_TRUE(r.ok() && r->has_value()) << (r.ok() ? "" : r.error());
    EXPECT_EQ((*r)->url, "https://example.test/any.zip");
    EXPECT_FALSE((*r)->notes.has_value());
    EXPECT_FALSE((*r)->date.has_value());
}

TEST(Feed, OnlyAGreaterVersionIsAnUpdate) {
    nlohmann::json doc = {{"url", "u"}, {"signature", "s"}};
    // Build metadata does not count, so 2.0.34+rebuild equals the running version. A pre-release
    // sorts below its own release, yet 2.0.35-beta.1 is above 2.0.34 because the patch number
    // decides first.
    for (const char* v : {"2.0.34", "2.0.33", "2.0.34+rebuild", "2.0.34-rc.9", "1.99.99"}) {
        doc["version"] = v;
        auto r = read(doc);
        ASSERT_TRUE(r.ok()) << v;
        EXPECT_FALSE(r->has_value()) << v;
    }
    for (const char* v : {"2.0.35", "2.0.35-beta.1", "3.0.0"}) {
        doc["version"] = v;
        auto r = read(doc);
        ASSERT_TRUE(r.ok()) << v;
        EXPECT_TRUE(r->has_value()) << v;
    }
    // A pre-release launcher is offered its release.
    doc["version"] = "2.1.0";
    auto r = read(doc, "2.1.0-rc.2");
    ASSERT_TRUE(r.ok() && r->has_value());
}

TEST(Feed, ExplainsWhatIsWrongWithIt) {
    struct Case {
        nlohmann::json doc;
        std::string error;
    } cases[] = {
        {nlohmann::json::array(), "The launcher update feed is not a JSON object."},
        {{{"notes", "x"}}, "The launcher update feed names no version."},
        {{{"version", "v2.1"}}, "The launcher update feed's version \"v2.1\" is not a semantic version."},
        {{{"version", "2.1.0"}, {"signature", "s"}}, "The launcher update feed offers no download for linux-x86_64."},
        {{{"version", "2.1.0"}, {"platforms", {{"linux-x86_64", {{"url", "u"}}}}}},
         "The launcher update feed offers no download for linux-x86_64."},
        {{{"version", "2.1.0"}, {"url", "u"}, {"signature", "s"}, {"pub_date", "yesterday"}},
         "The launcher update feed's pub_date \"yesterday\" is not an RFC 3339 date and time."},
        {{{"version", "2.1.0"}, {"url", "u"}, {"signature", "s"}, {"notes", 5}},
         "The launcher update feed's notes are not text."},
    };
    for (auto& c : cases) {
        auto r = read(c.doc);
        ASSERT_FALSE(r.ok()) << c.doc.dump();
        EXPECT_EQ(r.error(), c.error);
    }
    // Goes to read_feed directly, since dump() in read() cannot produce JSON that is cut short.
    auto r = read_feed("{\"version\": ", "2.0.34", "linux-x86_64");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "The launcher update feed is not a JSON object.");
}

}  // namespace
}  // namespace tw
