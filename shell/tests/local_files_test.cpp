/*
 * Exercises LocalFileScope against a real directory tree with links, a pipe and files outside the
 * allowed folders, because its answers depend on what the disk holds. Percent-decoding is checked
 * separately, as text alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/local_files.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh tree and a scope that allows three of the four folders under `home`;
// `secret` is left out so that a path can be under `home` and still be refused.
class LocalFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's tree;
        // the removal below clears what an earlier run with the same id left.
        root = fs::temp_directory_path() / ("tw-local-files-" + std::to_string(::getpid()));
        fs::remove_all(root);
        home = root / "home";
        for (auto d : {"renders/boss", "items", "defaults", "secret"}) fs::create_directories(home / d);
        put(home / "renders/boss/0.png", "frame");
        put(home / "items/wanted.txt", "1");
        put(home / "secret/session.properties", "token");
        put(root / "outside.png", "outside");
        for (auto d : {"renders", "items", "defaults"}) scope.allow((home / d).string());
    }
    void TearDown() override { fs::remove_all(root); }
    static void put(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

    fs::path root, home;
    LocalFileScope scope;
};

TEST_F(LocalFiles, ServesOnlyRegularFilesInsideTheAllowedFolders) {
    // Three links, each placed in an allowed folder: one leads to a file outside `home`, one to
    // the folder that is not allowed, and one to a file in another allowed folder. Only the last
    // may be served, so the link's target decides and not its own place.
    fs::create_symlink(root / "outside.png", home / "renders/escape.png");
    fs::create_symlink(home / "secret", home / "defaults/secret-dir");
    fs::create_symlink(home / "renders/boss/0.png", home / "items/inside-link.png");
    ::mkfifo((home / "renders/pipe").c_str(), 0600);
    const std::string h = home.string();

    struct Case {
        std::string path;
        bool served;
    } cases[] = {
        {h + "/renders/boss/0.png", true},
        {h + "/renders//boss/./0.png", true},
        {h + "/items/inside-link.png", true},              // a link that stays inside
        {h + "/renders/boss/../boss/0.png", false},        // ".." refused even when it stays inside
        {h + "/renders/../secret/session.properties", false},
        {h + "/secret/session.properties", false},         // not an allowed folder
        {h + "/renders/escape.png", false},                // a link that leads outside
        {h + "/defaults/secret-dir/session.properties", false},
        {h + "/renders/boss", false},                      // a folder
        {h + "/renders", false},                           // the allowed folder itself
        {h + "/renders/pipe", false},                      // not a regular file
        {h + "/renders/missing.png", false},
        {"renders/boss/0.png", false},                     // relative
        {"", false},
    };
    for (const auto& c : cases) {
        auto got = scope.read(c.path);
        EXPECT_EQ(got.ok(), c.served) << c.path;
        // One text for every refusal, so the page cannot tell a missing file from a forbidden one.
        if (!got.ok()) {
            EXPECT_EQ(got.error(), kLocalFileRefused);
        }
    }
    EXPECT_EQ(scope.read(h + "/renders/boss/0.png").value(), "frame");
}

TEST_F(LocalFiles, FoldersAddedAtRunTimeAndFoldersMadeLater) {
    auto other = root / "other-home";
    // A scope of its own, so the fixture's allowed folders play no part.
    LocalFileScope s;
    s.allow((other / "renders").string());  // does not exist yet
    auto file = other / "renders/a.png";
    // The same path is read before and after the folder is made, which shows that allow() need not
    // be repeated once the folder appears.
    EXPECT_FALSE(s.read(file.string()).ok());
    fs::create_directories(other / "renders");
    put(file, "a");
    EXPECT_EQ(s.read(file.string()).value(), "a");
    // A prefix of a folder's name is not inside it.
    fs::create_directories(other / "renders-evil");
    put(other / "renders-evil/b.png", "b");
    EXPECT_FALSE(s.read((other / "renders-evil/b.png").string()).ok());
}

TEST(PercentDecode, DecodesAndRefusesMalformedOrNul) {
    EXPECT_EQ(percent_decode("/a%20b/%C3%A9.png").value(), "/a b/\xC3\xA9.png");
    // The encoded slashes turn into real ones, so the ".." segment exists only after decoding; a
    // path check made on the encoded text would miss it.
    EXPECT_EQ(percent_decode("/x%2F..%2Fy").value(), "/x/../y");  // then refused by the ".." check
    for (const char* bad : {"%", "%4", "%zz", "/a%00b"}) EXPECT_FALSE(percent_decode(bad).ok()) << bad;
}

}  // namespace
}  // namespace tw
