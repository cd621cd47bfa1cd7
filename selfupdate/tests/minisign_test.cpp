/*
 * Exercises parsing of the update key and verification of an archive against its signature. The
 * suite shares a temporary folder, two key pairs and one file to sign; the tests read these and
 * alter copies in memory. Key and signature both travel as the Base64 of a whole minisign file,
 * comment lines included, so bad input is made by decoding that text, changing it and encoding it
 * again.
 */
#include <gtest/gtest.h>

#include "selfupdate/minisign.h"
#include "support.h"

namespace tw {
namespace {

using namespace tw::test;

class Minisign : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        ours = make_key_pair(dir->path(), "ours");
        theirs = make_key_pair(dir->path(), "theirs");
        file = *dir / "archive.zip";
        write_bytes(file, std::string(100'000, 'z') + "the end");
    }
    static void TearDownTestSuite() { delete dir; }

    static MinisignKey key() {
        auto k = parse_minisign_key(ours.publicKeyBase64);
        EXPECT_TRUE(k.ok());
        return *k;
    }

    static inline TempDir* dir;
    static inline KeyPair ours, theirs;
    static inline std::string file;
};

TEST_F(Minisign, KeyIsTheBase64OfThePublicKeyFile) {
    // 152 characters, or a few less when the key id starts with zero digits (minisign drops them).
    EXPECT_LE(ours.publicKeyBase64.size(), 152u);
    auto k = parse_minisign_key(ours.publicKeyBase64);
    ASSERT_TRUE(k.ok()) << k.error();
    // The id minisign writes into the file's comment line.
    auto text = *base64_decode(ours.publicKeyBase64);
    EXPECT_NE(text.find("minisign public key " + minisign_key_id_text(k->id)), std::string::npos) << text;

    // In turn: nothing at all; the key file without its first three bytes, which are four Base64
    // characters; a key line far too short to hold a key; and 152 characters outside the Base64
    // alphabet.
    for (std::string bad : {std::string(""), ours.publicKeyBase64.substr(4), base64("untrusted comment: x\nAAAA\n"),
                            std::string(152, '!')}) {
        auto r = parse_minisign_key(bad);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error(), "The launcher's update key is not a minisign public key.");
    }
}

TEST_F(Minisign, AcceptsPrehashedAndLegacySignaturesOfTheFile) {
    std::string data = read_bytes(file);
    for (bool legacy : {false, true}) {
        // verify_minisign is not told which form it gets, so it has to tell the two apart from the
        // signature itself.
        std::string sig = sign(ours, file, legacy);
        auto v = verify_minisign(data, sig, key());
        EXPECT_TRUE(v.ok()) << (legacy ? "legacy: " : "prehashed: ") << v.error();
    }
}

TEST_F(Minisign, RefusesTamperingAndStrangers) {
    std::string data = read_bytes(file);
    std::string good = sign(ours, file);
    std::string goodLegacy = sign(ours, file, true);
    std::string tamperedData = data;
    // Turns one z into {, a single bit apart, and keeps the length at 100,007 bytes.
    tamperedData[50'000] ^= 1;

    // The trusted comment changed after signing, the signature lines kept.
    std::string sigFile = *base64_decode(good);
    size_t at = sigFile.find("timestamp:");
    ASSERT_NE(at, std::string::npos);
    sigFile[at] = 'T';
    std::string tamperedComment = base64(sigFile);

    std::string stranger = sign(theirs, file);
    std::string strangerId = minisign_key_id_text(parse_minisign_key(theirs.publicKeyBase64)->id);

    struct Case {
        const char* what;
        std::string data, sig, error;
    } cases[] = {
        {"tampered archive", tamperedData, good, "The launcher update's signature does not match the downloaded archive."},
        {"tampered archive, legacy", tamperedData, goodLegacy,
         "The launcher update's signature does not match the downloaded archive."},
        {"truncated archive", data.substr(0, data.size() - 1), good,
         "The launcher update's signature does not match the downloaded archive."},
        {"tampered trusted comment", data, tamperedComment,
         "The launcher update's trusted comment does not match its signature."},
        {"another key", data, stranger,
         "The launcher update is signed by another key (" + strangerId + ", expected " +
             minisign_key_id_text(key().id) + ")."},
        {"not Base64", data, "not a signature", "The launcher update's signature is not a minisign signature."},
        {"the raw signature file", data, sigFile, "The launcher update's signature is not a minisign signature."},
        {"two lines only", data, base64(sigFile.substr(0, sigFile.find("trusted"))),
         "The launcher update's signature is not a minisign signature."},
    };
    for (auto& c : cases) {
        // The key is ours throughout, so a stranger's signature is refused by its key id, though
        // it does match the file. The raw signature file fails because it lacks the outer Base64
        // layer that sign() and the feed use.
        auto v = verify_minisign(c.data, c.sig, key());
        ASSERT_FALSE(v.ok()) << c.what;
        EXPECT_EQ(v.error(), c.error) << c.what;
    }
}

}  // namespace
}  // namespace tw
