// The upload archive as ZIP readers we did not write see it, and the unpacking of untrusted
// archives made by Python's zipfile.
#include <gtest/gtest.h>

#include "renders/render_zip.h"
#include "renders/tests/fixture.h"

namespace tw {
namespace {

using namespace tw::test;

class RenderZip : public RenderHome {};

TEST(AcceptedEntryName, InfoJsonAndTwoOrThreeDigitFrames) {
    // The whole name must match, so no name with a folder part can pass. "+1.png" is listed
    // because a number parser might take the sign where two digits are required.
    for (const char* yes : {"info.json", "00.png", "07.png", "99.png", "100.png", "999.png"}) EXPECT_TRUE(accepted_entry_name(yes)) << yes;
    for (const char* no : {"0.png", "1000.png", "0a.png", "00.PNG", "00.pngx", "a/0.png", "../x.png", "/00.png",
                           "info.json/", "INFO.json", "x/info.json", "+1.png", ""})
        EXPECT_FALSE(accepted_entry_name(no)) << no;
}

TEST_F(RenderZip, UploadArchiveHoldsOnlyInfoAndFramesAsOtherReadersSeeIt) {
    fs::path dir = items() / "4151";
    write_render(dir, "Whip", 9, 2);
    // The files added from here on are near misses: wrong digit counts, a log, a marker, a folder
    // named like a frame, and a valid frame one level too deep. None of them may reach the
    // archive.
    write_file(dir / "render.log", "log");
    write_file(dir / "1000.png", "four digits");
    write_file(dir / "0.png", "one digit");
    write_file(dir / "published-item", "3");
    fs::create_directories(dir / "02.png");  // a subfolder with a frame's name
    write_file(dir / "icon" / "00.png", png_bytes());

    auto archive = build_upload_archive(dir.string());
    ASSERT_TRUE(archive) << archive.error();

    // The expected names come from the listing, since the archive keeps the folder's order and
    // that order depends on the file system.
    std::vector<std::string> want;
    for (const auto& name : listing(dir))
        if (name == "info.json" || name == "00.png" || name == "01.png") want.push_back(name);
    json read = python_read_zip(*archive);
    EXPECT_TRUE(read["bad"].is_null());
    std::vector<std::string> names;
    for (const auto& e : read["entries"]) {
        names.push_back(e["name"]);
        EXPECT_EQ(e["method"], 8) << "Deflate";
        EXPECT_EQ(e["mode"], "0o100644") << "a regular file, rw-r--r--";
        EXPECT_EQ(e["system"], 3) << "Unix attributes";
        // ZIP's own time format starts in 1980, so this is its earliest date. The files were
        // written just now, which shows that their real times stay out of the archive.
        EXPECT_EQ(e["time"], json::parse("[1980,1,1,0,0,0]"));
        EXPECT_EQ(e["extra"], "") << "no second time stamp in an extra field";
        EXPECT_EQ(e["data"].get<std::string>(), read_text(dir / e["name"].get<std::string>()));
    }
    EXPECT_EQ(names, want) << "listing order, nothing else";

    // Info-ZIP's reader agrees on methods, modes and times, and sees the normal level of 6.
    fs::path zipFile = root / "upload.zip";
    write_file(zipFile, *archive);
    // With -Z, unzip prints one line for each entry, with the mode first and the name last. The
    // space put before the name below keeps "00.png" from matching a longer name such as
    // "1000.png".
    std::string z = run_output("unzip -Z " + zipFile.string());
    EXPECT_EQ(z.find("1000.png"), std::string::npos);
    for (const auto& name : want) {
        std::string line;
        std::istringstream in(z);
        while (std::getline(in, line))
            if (line.ends_with(" " + name)) break;
        EXPECT_TRUE(line.starts_with("-rw-r--r--")) << line;
        EXPECT_NE(line.find(" defN "), std::string::npos) << line;
        EXPECT_NE(line.find(" 80-Jan-01 00:00 "), std::string::npos) << line;
    }
}

TEST_F(RenderZip, UploadArchiveOfAnUnlistableFolderFails) {
    // A folder that cannot be listed is an error with the system's reason, not an archive without
    // entries.
    auto archive = build_upload_archive((root / "absent").string());
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error(), "The render folder could not be listed: No such file or directory (os error 2)");
}

TEST_F(RenderZip, UnpackWritesOnlyAcceptedNamesIntoTheFolder) {
    fs::path dir = root / "stage";
    fs::create_directories(dir);
    // The third value of an entry chooses between stored (false) and deflated (true). Entries with
    // names that are not accepted are skipped and do not make the unpacking fail. The two 00.png
    // entries are written in archive order, so the later one overwrites the earlier.
    std::string zip = python_zip({
        {"info.json", R"({"name":"x","time":1,"frames":1})"},
        {"sub/", ""},
        {"sub/01.png", "nested"},
        {"../x.png", "escape"},
        {"/abs.png", "absolute"},
        {"00.png", png_bytes(), false},
        {"notes.txt", "text"},
        {"00.png", "second copy wins", true},
    });
    ASSERT_TRUE(unpack_accepted(zip, dir.string()));
    // Exactly info.json and 00.png remain. The frame inside sub is not flattened into the folder
    // either.
    EXPECT_EQ(listing(dir).size(), 2u);
    EXPECT_EQ(read_text(dir / "info.json"), R"({"name":"x","time":1,"frames":1})");
    EXPECT_EQ(read_text(dir / "00.png"), "second copy wins");
    EXPECT_FALSE(fs::exists(root / "x.png"));
    EXPECT_FALSE(fs::exists(dir / "sub"));
}

TEST_F(RenderZip, DamagedOrForeignArchivesFail) {
    fs::path dir = root / "stage";
    fs::create_directories(dir);
    const std::string payload(4000, 'q');
    // Flips one byte inside the stored data, so only the checksum can tell.
    std::string stored = python_zip({{"00.png", payload, false}});
    // Stored data appears in the archive as it is, so the payload can be found and changed without
    // touching any header.
    size_t at = stored.find(payload);
    ASSERT_NE(at, std::string::npos);
    stored[at + 100] = 'r';
    std::string deflated = python_zip({{"00.png", payload + "tail", true}});
    // A local header takes 30 bytes and the name "00.png" 6 more, so offset 40 falls on the fifth
    // byte of the compressed data. The XOR changes that byte whatever its value is.
    deflated[40] ^= 0x5a;

    // The cut at 60 bytes loses the end record, by which a reader finds the entries.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"stored entry with a wrong checksum", stored},
        {"deflated entry with damaged data", deflated},
        {"not an archive", "PK\x03\x04 not really"},
        {"empty body", ""},
        {"truncated", python_zip({{"00.png", payload}}).substr(0, 60)},
    };
    for (const auto& [what, bytes] : cases) EXPECT_FALSE(unpack_accepted(bytes, dir.string())) << what;

    // An entry the archive names but skips is never opened, so its damage does not matter.
    std::string skipped = python_zip({{"info.json", "{}"}, {"skip.bin", payload, false}});
    skipped[skipped.find(payload) + 5] = 'x';
    EXPECT_TRUE(unpack_accepted(skipped, dir.string()));
}

}  // namespace
}  // namespace tw
