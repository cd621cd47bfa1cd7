// Game accounts over HTTP: registration, sign-in, recovery, sessions, two-factor with real
// TOTP codes and device trust, launch tokens, and what reaches the disk.
#include <fstream>

#include "devserver/accounts.h"
#include "devserver/crypto.h"
#include "devserver/tests/fixture.h"
#include "devserver/totp.h"

namespace devserver::testing {
namespace {

TEST(Totp, MatchesPublishedVectors) {
    // The SHA-1 vectors of the TOTP standard, last six digits.
    const std::string secret = "12345678901234567890";
    struct {
        int64_t time;
        const char* code;
    } vectors[] = {{59, "287082"}, {1111111109, "081804"}, {1111111111, "050471"},
                   {1234567890, "005924"}, {2000000000, "279037"}, {20000000000, "353130"}};
    for (const auto& v : vectors) EXPECT_EQ(totp_code(secret, totp_step(v.time)), v.code) << v.time;
    // Second 89 lies in step 2, while the code belongs to step 1. The match returns the step of
    // the code, not that of the clock.
    EXPECT_EQ(totp_match(secret, "287082", 59 + 30), std::optional<int64_t>(1)) << "one step of clock skew";
    // Second 149 lies in step 4, three steps after the code's own, which is beyond the accepted
    // skew.
    EXPECT_EQ(totp_match(secret, "287082", 59 + 90), std::nullopt);
}

TEST(Usernames, Rules) {
    // The last name has exactly 12 characters, the longest allowed; the bad list has one of 13 and
    // one of 2.
    for (const char* ok : {"Bob", "Sir Bob 2", "abcdefghijkl"}) EXPECT_TRUE(valid_username(ok)) << ok;
    // The literal is split after \xa9 because the b that follows is a hex digit and would
    // otherwise be read as part of the escape.
    for (const char* bad : {"Bo", "abcdefghijklm", " Bob", "Bob!", "B\xc3\xa9""bo", ""}) EXPECT_FALSE(valid_username(bad)) << bad;
}

// Tests here move the server's clock through now, in milliseconds, so codes and expiry can be
// checked without waiting.
class AccountsTest : public ServerFixture {
protected:
    // The code an authenticator app shows now for a Base32 secret.
    std::string code_now(const std::string& secret_b32, int64_t offset_steps = 0) {
        std::string raw;
        EXPECT_TRUE(base32_decode(secret_b32, raw));
        return totp_code(raw, totp_step(now / 1000) + offset_steps);
    }
    // Moves to the next 30-second TOTP step, needed wherever the current step's code has already
    // been used.
    void next_step() { now += 30'000; }
};

TEST_F(AccountsTest, RegisterSignInRecoverAndLogout) {
    start();
    // The spaces around the name are trimmed before it is checked and stored, as the account in
    // the answer shows.
    Reply reg = post("/auth/account/register", {{"username", "  Ranger  "}, {"password", "correct horse"}});
    ASSERT_EQ(reg.status, 200) << reg.body;
    json j = reg.js();
    EXPECT_EQ(j["account"], json({{"id", "1001"}, {"username", "Ranger"}, {"avatar_url", nullptr}, {"type", "tarnwick"}}));
    ASSERT_EQ(j["recovery_codes"].size(), 8u);
    std::string first_session = j["session"];
    std::string recovery = j["recovery_codes"][0];

    // Each case must be refused with exactly this status and body. A wrong password and an unknown
    // user get the same answer, so sign-in does not reveal which names exist. The short-password
    // recovery uses a real code, and the recovery further down succeeds with that code, so a
    // refused attempt must not use it up.
    struct Case {
        const char* name;
        std::string path;
        json body;
        int status;
        std::string error;
    } refused[] = {
        {"taken, any case", "/auth/account/register", {{"username", "RANGER"}, {"password", "long enough"}}, 409, "That username is taken."},
        {"bad name", "/auth/account/register", {{"username", "R!"}, {"password", "long enough"}}, 400, "Usernames are 3 to 12 letters, numbers and spaces."},
        {"short password", "/auth/account/register", {{"username", "Other"}, {"password", "1234567"}}, 400, "Passwords must be at least 8 characters long."},
        {"wrong password", "/auth/account/sign-in", {{"username", "Ranger"}, {"password", "wrong horse"}}, 403, "Wrong username or password."},
        {"unknown user", "/auth/account/sign-in", {{"username", "Nobody"}, {"password", "correct horse"}}, 403, "Wrong username or password."},
        {"empty", "/auth/account/sign-in", {{"username", " "}, {"password", ""}}, 400, "Enter your username and password."},
        {"bad recovery code", "/auth/account/recover", {{"username", "Ranger"}, {"recovery_code", "AAAAA-AAAAA"}, {"password", "new password"}}, 403, "That recovery code is not right."},
        {"recover short password", "/auth/account/recover", {{"username", "Ranger"}, {"recovery_code", recovery}, {"password", "short"}}, 400, "Passwords must be at least 8 characters long."},
    };
    for (const auto& c : refused) {
        Reply r = post(c.path, c.body);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.js(), json({{"error", c.error}})) << c.name;
    }

    // Names are matched without regard to case, but the answer keeps the spelling given at
    // registration.
    Reply in = post("/auth/account/sign-in", {{"username", "ranger"}, {"password", "correct horse"}, {"label", "Linux, desktop launcher"}, {"via", "launcher"}});
    ASSERT_EQ(in.status, 200) << in.body;
    EXPECT_EQ(in.js()["account"]["username"], "Ranger");
    EXPECT_EQ(in.js()["twofa_enabled"], false);
    std::string second_session = in.js()["session"];

    // Logout ends that session only.
    EXPECT_EQ(post("/auth/logout", json::object(), second_session).status, 200);
    EXPECT_EQ(post("/auth/launch-token", json::object(), second_session).status, 401);
    EXPECT_EQ(post("/auth/launch-token", json::object(), first_session).status, 200);

    // Recovery, typed in lower case without the dash: new password, every other session ended.
    std::string typed = recovery;
    typed.erase(typed.find('-'), 1);
    for (char& c : typed) c = char(tolower(c));
    Reply rec = post("/auth/account/recover", {{"username", "Ranger"}, {"recovery_code", typed}, {"password", "battery staple"}});
    ASSERT_EQ(rec.status, 200) << rec.body;
    // Eight codes were issued and one has just been used.
    EXPECT_EQ(rec.js()["recovery_codes_left"], 7);
    EXPECT_EQ(post("/auth/launch-token", json::object(), first_session).status, 401);
    EXPECT_EQ(post("/auth/launch-token", json::object(), rec.js()["session"]).status, 200);
    EXPECT_EQ(post("/auth/account/recover", {{"username", "Ranger"}, {"recovery_code", recovery}, {"password", "battery staple"}}).status, 403)
        << "a recovery code works once";
    // The old password must stop working once recovery has set a new one.
    EXPECT_EQ(post("/auth/account/sign-in", {{"username", "Ranger"}, {"password", "correct horse"}}).status, 403);
    EXPECT_EQ(post("/auth/account/sign-in", {{"username", "Ranger"}, {"password", "battery staple"}}).status, 200);
}

TEST_F(AccountsTest, StateSurvivesRestartWithoutSecretsInTheClear) {
    start();
    Reply reg = post("/auth/account/register", {{"username", "Keeper"}, {"password", "plain-text-password"}});
    std::string session = reg.js()["session"];
    std::string code = reg.js()["recovery_codes"][0];
    // From here on the server knows only what it loaded from disk, so the session must have been
    // saved in some form.
    restart();
    EXPECT_EQ(post("/auth/launch-token", json::object(), session).status, 200) << "sessions persist";
    EXPECT_EQ(post("/auth/account/sign-in", {{"username", "Keeper"}, {"password", "plain-text-password"}}).status, 200);

    std::ifstream in(opts.data + "/accounts.json");
    std::string stored((std::istreambuf_iterator<char>(in)), {});
    // An empty or unreadable file would make every search below pass without proving anything.
    ASSERT_FALSE(stored.empty());
    // The recovery code is searched for both as shown and without its dash, the sixth character,
    // since either form would give it away.
    for (const std::string& secret : {std::string("plain-text-password"), session, code, code.substr(0, 5) + code.substr(6)})
        EXPECT_EQ(stored.find(secret), std::string::npos) << "stored in the clear: " << secret;
    EXPECT_EQ(std::filesystem::status(opts.data + "/accounts.json").permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::none);
}

TEST_F(AccountsTest, BrokenStateFileIsKeptAside) {
    // The first text is cut-off JSON; the second parses but has an id of the wrong type. Both must
    // count as broken.
    for (const char* broken : {"{\"accounts\": [", "{\"accounts\": [{\"id\": \"not a number\"}]}"}) {
        // Clears the file kept aside in the previous round, so the count of 1 below belongs to
        // this round alone.
        std::filesystem::remove_all(opts.data);
        std::filesystem::create_directories(opts.data);
        std::ofstream(opts.data + "/accounts.json") << broken;
        start();
        // Shows that the server still works after the broken load and can make accounts.
        register_account("Fresh");
        int kept = 0;
        for (const auto& e : std::filesystem::directory_iterator(opts.data))
            if (e.path().filename().string().starts_with("accounts.json.broken-")) {
                std::ifstream in(e.path());
                // The kept copy must be byte for byte what was found, so that it can still be
                // repaired by hand.
                EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), broken);
                ++kept;
            }
        EXPECT_EQ(kept, 1) << broken;
        // The server is stopped before the next round deletes its data directory.
        server.reset();
    }
}

// A next id at or below a stored account's once handed that id out again, replacing the
// account, or (at 0) made one that the next start dropped.
TEST_F(AccountsTest, NextIdFromTheStateFileNeverReusesAnId) {
    std::filesystem::create_directories(opts.data);
    start();
    std::string first = register_account("First");
    // The server must be down while the file is edited, or it could write its own state over the
    // change.
    server.reset();
    std::ifstream in(opts.data + "/accounts.json");
    json state = json::parse(in);
    in.close();
    // 1001 is the first account's own id; 0 and -5 lie below any id the server should give.
    for (int64_t stale : {int64_t(1001), int64_t(0), int64_t(-5)}) {
        state["next_id"] = stale;
        std::ofstream(opts.data + "/accounts.json") << state.dump();
        start();
        // Gives each round its own name: Second1 for 1001, Second0 for 0 and Second9 for -5.
        std::string second = register_account("Second" + std::to_string(stale < 0 ? 9 : stale % 10));
        // The restart matters because an account with an unusable id could work until the file is
        // next loaded.
        restart();
        // The first session must still lead to the first account, which shows that the new one did
        // not replace it.
        EXPECT_EQ(post("/auth/launch-token", json::object(), first).js()["display_name"], "First") << stale;
        Reply r = post("/auth/launch-token", json::object(), second);
        EXPECT_EQ(r.status, 200) << stale << ": " << r.body;
        EXPECT_GT(r.js()["account_id"].get<int64_t>(), 1001) << stale;
        server.reset();
        std::ifstream again(opts.data + "/accounts.json");
        state = json::parse(again);
        // Relies on accounts being stored in the order they were made, with the first at index 0.
        state["accounts"].erase(1);  // back to the first account alone
    }
}

// The steps build on each other: the trust and backup code from confirming are used in the later
// sign-in, device and disable checks, and the clock moves on before each new code.
TEST_F(AccountsTest, TwoFactorWithTotpAndDeviceTrust) {
    start();
    std::string session = register_account("Guarded", "guarded-pass");
    EXPECT_EQ(get("/auth/v2/2fa/status", session).js(), json({{"enabled", false}, {"backup_codes_left", 0}, {"remembered_devices", 0}}));
    EXPECT_EQ(post("/auth/v2/2fa/confirm", {{"code", "123456"}}, session).status, 409) << "no setup yet";

    json setup = post("/auth/v2/2fa/setup", json::object(), session).js();
    std::string secret = setup["secret"];
    // 32 Base32 characters carry 160 bits, a secret of 20 bytes.
    EXPECT_EQ(secret.size(), 32u);
    EXPECT_TRUE(setup["otpauth_uri"].get<std::string>().starts_with("otpauth://totp/Tarn-Wick:Guarded?secret=" + secret));
    // Five steps ahead is beyond the accepted skew. The refusal leaves the setup open, as the next
    // confirm succeeds with the same secret.
    EXPECT_EQ(post("/auth/v2/2fa/confirm", {{"code", code_now(secret, 5)}}, session).status, 403);
    Reply confirm = post("/auth/v2/2fa/confirm", {{"code", code_now(secret)}, {"remember", true}, {"label", "Linux, desktop launcher"}}, session);
    ASSERT_EQ(confirm.status, 200) << confirm.body;
    ASSERT_EQ(confirm.js()["backup_codes"].size(), 8u);
    std::string trust = confirm.js()["device_trust"];
    std::string backup = confirm.js()["backup_codes"][0];
    EXPECT_EQ(get("/auth/v2/2fa/status", session).js(), json({{"enabled", true}, {"backup_codes_left", 8}, {"remembered_devices", 1}}));

    json creds = {{"username", "Guarded"}, {"password", "guarded-pass"}};
    // A right password alone gives no session, only the request for a code.
    EXPECT_EQ(post("/auth/account/sign-in", creds).js(), json({{"twofa_required", true}}));
    json with_trust = creds;
    with_trust["device_trust"] = trust;
    Reply trusted = post("/auth/account/sign-in", with_trust);
    EXPECT_TRUE(trusted.js().contains("session")) << trusted.body;
    EXPECT_EQ(trusted.js()["twofa_enabled"], true);
    // An unknown trust value is treated like none at all: the sign-in asks for a code instead of
    // failing.
    with_trust["device_trust"] = "forged";
    EXPECT_EQ(post("/auth/account/sign-in", with_trust).js(), json({{"twofa_required", true}}));

    // Confirming used this step's code, and a code is accepted once, so signing in needs a newer
    // one.
    next_step();
    json with_code = creds;
    with_code["code"] = "000000";
    EXPECT_EQ(post("/auth/account/sign-in", with_code).js()["error"], "That code is not right. Try the newest code from your app.");
    std::string c = code_now(secret);
    // Sent with a space in the middle, such as 123 456, the way people may type it.
    with_code["code"] = c.substr(0, 3) + " " + c.substr(3);
    with_code["remember"] = true;
    Reply coded = post("/auth/account/sign-in", with_code);
    ASSERT_EQ(coded.status, 200) << coded.body;
    EXPECT_TRUE(coded.js().contains("device_trust"));
    EXPECT_EQ(post("/auth/account/sign-in", with_code).status, 403) << "a code is accepted once";

    EXPECT_EQ(post("/auth/v2/2fa/device", {{"device_trust", trust}}, session).js()["trusted"], true);
    Reply launch = post("/auth/launch-token", {{"device_trust", trust}}, session);
    EXPECT_EQ(launch.js()["device_trusted"], true);
    // Two devices are remembered by now, one from confirming and one from the sign-in with a code.
    EXPECT_EQ(post("/auth/v2/2fa/forget-devices", json::object(), session).js()["forgotten"], 2);
    EXPECT_EQ(post("/auth/v2/2fa/device", {{"device_trust", trust}}, session).js()["trusted"], false);

    // The sign-in above used up the current code, so remembering a device needs the next one.
    next_step();
    Reply remember = post("/auth/v2/2fa/remember", {{"code", code_now(secret)}, {"label", "Mac, Safari"}}, session);
    EXPECT_TRUE(remember.js().contains("device_trust")) << remember.body;

    // This has the form of a backup code but was not issued, so two-factor must stay on.
    EXPECT_EQ(post("/auth/v2/2fa/disable", {{"code", "ZZZZZ-ZZZZZ"}}, session).status, 403);
    EXPECT_EQ(post("/auth/v2/2fa/disable", {{"code", backup}}, session).status, 200) << "a backup code turns it off";
    EXPECT_EQ(get("/auth/v2/2fa/status", session).js()["enabled"], false);
    // The same credentials that were asked for a code earlier now sign in directly.
    EXPECT_TRUE(post("/auth/account/sign-in", creds).js().contains("session"));
}

// A device label cut in the middle of a character once made every later save fail, so that
// nothing after it reached accounts.json.
TEST_F(AccountsTest, LongDeviceLabelIsCutBetweenCharacters) {
    start();
    std::string session = register_account("Labelled", "labelled-pass");
    std::string secret = post("/auth/v2/2fa/setup", json::object(), session).js()["secret"];
    // The two bytes of the character are the 80th and 81st. A cut at 80 bytes would leave \xc3
    // alone, which is invalid UTF-8 and makes the JSON library throw when it writes the text.
    std::string label = std::string(79, 'a') + "\xc3\xa9 and more";  // the 80th byte is inside "é"
    ASSERT_EQ(post("/auth/v2/2fa/confirm", {{"code", code_now(secret)}, {"remember", true}, {"label", label}}, session).status, 200);
    // Makes the server save again while the long label is part of its state; the restart then
    // shows whether that save reached the disk.
    std::string later = register_account("Later");
    restart();
    EXPECT_EQ(post("/auth/launch-token", json::object(), later).status, 200) << "the account made after it was saved";
    std::ifstream in(opts.data + "/accounts.json");
    json stored = json::parse(in);
    // The character that does not fit is dropped whole, leaving 79 bytes.
    EXPECT_EQ(stored["accounts"][0]["devices"][0]["label"], std::string(79, 'a'));
}

TEST_F(AccountsTest, LaunchTokenIsTiedToTheSession) {
    start();
    std::string session = register_account("Launcher");
    Reply r = post("/auth/launch-token", json::object(), session);
    ASSERT_EQ(r.status, 200);
    json j = r.js();
    EXPECT_TRUE(j["token"].is_string());
    EXPECT_TRUE(j["account_id"].is_number_integer());
    EXPECT_EQ(j["display_name"], "Launcher");
    EXPECT_EQ(post("/auth/launch-token", json::object()).status, 401);

    // Checked without a session: the token alone identifies the account.
    Reply v = post("/game/verify-launch-token", {{"token", j["token"]}});
    EXPECT_EQ(v.js()["account_id"], j["account_id"]);
    EXPECT_EQ(post("/game/verify-launch-token", {{"token", "forged"}}).status, 403);
    // Moves the clock eleven minutes on, past the token's lifetime; the same token was accepted
    // just before.
    now += 11 * 60 * 1000;
    EXPECT_EQ(post("/game/verify-launch-token", {{"token", j["token"]}}).status, 403) << "launch tokens expire";
}

}  // namespace
}  // namespace devserver::testing
