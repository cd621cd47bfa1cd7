// Which folders count as renders, the name key and folder slug, the newest-render choice and
// the stamp files.
#include <gtest/gtest.h>

#include "renders/render_folder.h"
#include "renders/tests/fixture.h"

namespace tw {
namespace {

using namespace tw::test;

class RenderFolderTest : public RenderHome {};

TEST_F(RenderFolderTest, WhichFoldersCountAsRenders) {
    // An empty info means that no info.json is written. Each case has a folder of its own, so
    // files from one case cannot make another pass.
    struct Case {
        const char* what;
        std::string folder;
        std::string info;
        std::vector<std::string> frames;
        bool counts;
    };
    const std::string ok3 = R"({"name":"Cape","time":7,"frames":3})";
    // The frame looked for has the index frames - 1, padded to at least two digits: 3 frames need
    // 02.png and 101 frames need 100.png. Time 0 is valid, while 18446744073709551616 is 2^64, one
    // more than an unsigned 64-bit number holds.
    const std::vector<Case> cases = {
        {"all frames present", "a", ok3, {"00.png", "01.png", "02.png"}, true},
        {"only the last frame is checked", "b", ok3, {"02.png"}, true},
        {"2.png is not frame 2", "c", ok3, {"00.png", "01.png", "2.png"}, false},
        {"three-digit frame names", "d", R"({"name":"x","time":0,"frames":101})", {"100.png"}, true},
        {"a folder named tmp", "tmp", ok3, {"00.png", "01.png", "02.png"}, false},
        {"name not a string", "e", R"({"name":5,"time":7,"frames":1})", {"00.png"}, false},
        {"time negative", "f", R"({"name":"x","time":-1,"frames":1})", {"00.png"}, false},
        {"time a fraction", "g", R"({"name":"x","time":1.5,"frames":1})", {"00.png"}, false},
        {"time a string", "h", R"({"name":"x","time":"7","frames":1})", {"00.png"}, false},
        {"time missing", "i", R"({"name":"x","frames":1})", {"00.png"}, false},
        {"time beyond 64 bits", "j", R"({"name":"x","time":18446744073709551616,"frames":1})", {"00.png"}, false},
        {"time overflowing a double", "k", R"({"name":"x","time":1e400,"frames":1})", {"00.png"}, false},
        {"frames zero", "l", R"({"name":"x","time":1,"frames":0})", {"00.png"}, false},
        {"not UTF-8", "m", "{\"name\":\"\xff\",\"time\":1,\"frames\":1}", {"00.png"}, false},
        {"not JSON", "n", "{\"name\":", {"00.png"}, false},
        {"not an object", "o", "[1,2]", {"00.png"}, false},
        {"no info.json", "p", "", {"00.png"}, false},
    };
    for (const auto& c : cases) {
        fs::path dir = renders() / c.folder;
        if (!c.info.empty()) write_file(dir / "info.json", c.info);
        for (const auto& f : c.frames) write_file(dir / f, png_bytes());
        fs::create_directories(dir);
        EXPECT_EQ(read_render_folder(dir.string()).has_value(), c.counts) << c.what;
    }

    // The last frame must be a file; a folder with the right name is not enough.
    fs::create_directories(renders() / "q" / "00.png");
    write_file(renders() / "q" / "info.json", R"({"name":"x","time":1,"frames":1})");
    EXPECT_FALSE(read_render_folder((renders() / "q").string())) << "a last frame that is a folder";

    auto r = read_render_folder((renders() / "a").string());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, (renders() / "a").string());
    EXPECT_EQ(r->name, "Cape");
    // The info field keeps the text of info.json as it was read, not a JSON value printed again.
    EXPECT_EQ(r->info, ok3);
    EXPECT_EQ(r->time, 7u);
    EXPECT_EQ(r->frames, 3u);
}

TEST(NameKey, MarkupSpacesAndCase) {
    // A colour span is removed together with its text, so "Dragon" goes and "platebody" stays,
    // whereas other tags vanish and leave their text. A lone "<" with no closing bracket is kept.
    // Trimming and lower-casing go beyond ASCII: the no-break space becomes a plain space and "Ä"
    // becomes "ä".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<col=ff0000>Dragon</col> platebody", "platebody"},
        {"Rune\u00a0Platebody", "rune platebody"},
        {"  RUNE platebody\t", "rune platebody"},
        {"<col=1>a</col><col=2>b</col> c", "c"},
        {"</col>x<col=1>y", "xy"},  // a closing tag before the opening one stops the colour step
        {"<col=1>unclosed", "unclosed"},
        {"a <b>bold</b> name", "a bold name"},
        {"a < b", "a < b"},
        {"\u3000Ärger Über\u2003", "ärger über"},
        {"", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(name_key(in), want) << in;
}

TEST(FolderSlug, OnlyLettersDigitsAndDashSurvive) {
    // The slug builds on the name key, so the coloured "Red" is gone before characters are
    // replaced. Each character that does not survive becomes one underscore, not one per byte:
    // "Été 2" gives "_t__2", with one for each accented letter and one for the space.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Mithril Platebody", "mithril_platebody"},
        {"<col=ff>Red</col> Cape-(t)", "cape-_t_"},
        {"Été 2", "_t__2"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(folder_slug(in), want) << in;
}

TEST_F(RenderFolderTest, NewestIsGreatestTimeThenLaterListed) {
    for (const char* n : {"a", "b", "c", "d"}) write_render(renders() / n, n, 5);
    write_render(renders() / "old", "old", 4);
    // The predicate is given the folder's name and decides whether the folder is read at all.
    auto all = read_render_folders(renders().string(), [](const std::string&) { return true; });
    ASSERT_EQ(all.size(), 5u);
    // Four renders share time 5, and the one listed last must win. The order in which a file
    // system lists folders is not fixed, so the test takes the expected name from the listing
    // instead of assuming "d".
    std::string lastFive;
    for (const auto& name : listing(renders()))
        if (name != "old") lastFive = name;
    EXPECT_EQ(newest_render(all)->name, lastFive);

    write_render(renders() / "new", "new", 6);
    // Time 6 beats every 5, so the listing order no longer matters here.
    all = read_render_folders(renders().string(), [](const std::string& n) { return n != "a"; });
    EXPECT_EQ(newest_render(all)->name, "new");
    // No renders give no newest one, and an absent parent folder reads as an empty list, not as an
    // error.
    EXPECT_FALSE(newest_render({}));
    EXPECT_TRUE(read_render_folders((root / "absent").string(), [](const std::string&) { return true; }).empty());
}

TEST(Stamp, TrimmedUnsignedDecimalWithOptionalPlus) {
    // White space is trimmed first, then one plus sign may precede the digits. The largest value
    // is 2^64 - 1; the next number is refused and does not wrap to 0.
    const std::vector<std::pair<std::string, std::optional<uint64_t>>> cases = {
        {"5", 5},
        {" +7\n", 7},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"++7", std::nullopt},
        {"-1", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(parse_stamp(in), want) << in;
}

}  // namespace
}  // namespace tw
