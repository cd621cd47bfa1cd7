/*
 * Checks loading and saving of the settings record through real files in a fresh folder per test.
 * The loading checks look at both the Settings value returned and the bytes left on disk, because
 * loading rewrites the file when it raises or marks the memory value and must otherwise leave it
 * alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/settings.h"
#include "core/text.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep test runs side by side from sharing a folder.
        home = fs::temp_directory_path() / ("tw-settings-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(home); }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the next load.
    void put(const std::string& text) { std::ofstream(home / "launcher-v2-settings.json", std::ios::binary) << text; }
    std::string stored() { return read_file((home / "launcher-v2-settings.json").string()).value_or("<missing>"); }
    fs::path home;
};

// The default settings as saved, down to the line breaks; both the raised file and a plain save of
// Settings{} must match it.
const char* kNewRecord =
    "{\n  \"graphics\": \"hd\",\n  \"memoryMb\": 2048,\n  \"channel\": \"stable\",\n  \"closeOnPlay\": false,\n"
    "  \"look\": \"vale\",\n  \"memoryRaised\": true\n}";

// A file without memoryRaised is rewritten: 768 becomes 2048, while 1024 stays and the marker and
// missing fields are added. With the marker set, 768 is kept and the file is not touched, even if
// it holds an unknown member such as extra. "Beta" is not taken as beta and reads as stable.
TEST_F(SettingsFile, MigrationAndNormalisation) {
    struct Case {
        const char* name;
        std::string file;
        Settings want;
        std::string storedAfter;  // "" means untouched
    } cases[] = {
        {"768 raised", R"({"memoryMb": 768})", Settings{}, kNewRecord},
        {"1024 kept and marked", R"({"memoryMb": 1024})", Settings{"hd", 1024, "stable", false, "vale", true},
         "{\n  \"graphics\": \"hd\",\n  \"memoryMb\": 1024,\n  \"channel\": \"stable\",\n  \"closeOnPlay\": false,\n"
         "  \"look\": \"vale\",\n  \"memoryRaised\": true\n}"},
        {"already raised keeps 768", R"({"memoryMb": 768, "memoryRaised": true})",
         Settings{"hd", 768, "stable", false, "vale", true}, ""},
        {"case differences normalised in memory only", R"({"graphics": "HD", "channel": "Beta", "look": "634", "memoryRaised": true})",
         Settings{"hd", 2048, "stable", false, "634", true}, ""},
        {"classic and beta kept", R"({"graphics": "classic", "channel": "beta", "closeOnPlay": true, "memoryRaised": true, "extra": [1]})",
         Settings{"classic", 2048, "beta", true, "vale", true}, ""},
    };
    for (auto& c : cases) {
        put(c.file);
        EXPECT_EQ(load_settings(home.string()), c.want) << c.name;
        EXPECT_EQ(stored(), c.storedAfter.empty() ? c.file : c.storedAfter) << c.name;
    }
}

TEST_F(SettingsFile, InvalidFilesGiveDefaultsAndStayUntouched) {
    // One bad value gives defaults for the whole record. 4294967296 is 2 to the power 32, one more
    // than 32 bits can hold. Duplicate names are refused inside a nested object too, even under a
    // name that is no setting.
    const char* bad[] = {
        R"({"memoryMb": -1})",     R"({"memoryMb": "2048"})",      R"({"memoryMb": 2048.5})",
        R"({"memoryMb": 4294967296})", R"({"memoryMb": 1, "memoryMb": 2})", R"({"graphics": null})",
        R"({"closeOnPlay": "yes"})", "[1,2]",                        "not json",
        "{\"look\": \"\xFF\"}",    "",                              R"({"a": {"b": 1, "b": 2}})",
    };
    for (const char* text : bad) {
        put(text);
        EXPECT_EQ(load_settings(home.string()), Settings{}) << text;
        EXPECT_EQ(stored(), text);
    }
    fs::remove(home / "launcher-v2-settings.json");
    EXPECT_EQ(load_settings(home.string()), Settings{});
    EXPECT_FALSE(fs::exists(home / "launcher-v2-settings.json"));
}

TEST_F(SettingsFile, SaveCreatesFoldersAndReportsErrors) {
    auto path = home / "a" / "b" / "launcher-v2-settings.json";
    ASSERT_TRUE(save_settings(path.string(), Settings{}).ok());
    EXPECT_EQ(read_file(path.string()), kNewRecord);
    // A file where a folder should be.
    std::ofstream(home / "file") << "x";
    // A folder cannot be made below a plain file whatever rights the user has, so this fails for
    // root as well.
    auto r = save_settings((home / "file" / "s.json").string(), Settings{});
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("Not a directory"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace tw
