/*
 * Keeps accounts, sessions and launch tokens in maps in memory, with a JSON file as the lasting
 * copy of the first two. A public operation checks its input, takes mu_, changes the maps through
 * the private helpers, calls save when something lasting changed, and returns an Answer. The
 * helpers neither lock nor save, so their callers must do both. Session, device and launch tokens
 * are handed out once in plain form and stored as SHA-256 hashes, so a lookup hashes the incoming
 * token first. Full-strength password hashing is done outside the lock.
 */
#include "devserver/accounts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "devserver/crypto.h"
#include "devserver/totp.h"

namespace devserver {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// 30 days is 2,592,000,000 ms, more than a 32-bit int holds, hence the LL on the first factor.
constexpr int64_t kDeviceTrustMs = 30LL * 24 * 3600 * 1000;
constexpr int64_t kLaunchTokenMs = 10LL * 60 * 1000;
constexpr int kRecoveryCodes = 8;
constexpr int64_t kMaxAccountId = int64_t(1) << 53;  // what every JSON reader takes as exact
constexpr int kBackupCodes = 8;

const char* kBadCode = "That code is not right. Try the newest code from your app.";
const char* kUsedCode = "That code was used already. Wait for the next one.";

// Changes only ASCII letters, whatever the locale, so the bytes of a UTF-8 name pass through
// intact.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Text of nothing but whitespace gives "". Spaces inside stay: " a b " has a = 1 and b = 3, so
// three characters are kept.
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Counts the bytes that do not continue a character (10xxxxxx). A two-byte "é" therefore counts as
// one towards the password limits.
size_t utf8_length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Recovery and backup codes are typed by people: case, spaces and dashes do not count.
std::string normalise_code(const std::string& s) {
    // "abcde-fgh23" becomes "ABCDEFGH23", the undashed upper-case form that new_codes hashes.
    std::string out;
    for (char c : s) {
        if (c == ' ' || c == '-' || c == '\t') continue;
        out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    return out;
}

// Removes spaces and tabs and nothing else, so "123 456" becomes "123456" while letters still
// reach totp_match.
std::string digits_only(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

}  // namespace

// Expects a trimmed name, since a space at either end is refused; spaces in the middle are
// allowed. The cast matters because isalnum is undefined for negative char values.
bool valid_username(const std::string& name) {
    if (name.size() < 3 || name.size() > 12) return false;
    if (name.front() == ' ' || name.back() == ' ') return false;
    for (char c : name)
        if (!(isalnum(static_cast<unsigned char>(c)) || c == ' ')) return false;
    return true;
}

// An empty avatar_url goes out as null. The admin and twofa flags are left out.
ordered_json AccountView::to_json() const {
    return {{"id", public_id},
            {"username", username},
            {"avatar_url", avatar_url.empty() ? ordered_json(nullptr) : ordered_json(avatar_url)},
            {"type", type}};
}

// Takes the lock to keep the rule that load runs with mu_ held. now_ms must already be set,
// because load calls it when the file cannot be read.
AccountStore::AccountStore(AccountOptions opts) : opts_(std::move(opts)) {
    std::lock_guard lock(mu_);
    load();
}

// A file that cannot be opened leaves the store empty with its default next id. Parsing is told
// not to throw, but value() still throws on a member of the wrong type, so one bad field sends the
// whole file to the catch block.
void AccountStore::load() {
    std::ifstream in(opts_.state_file);
    if (!in) return;
    json j = json::parse(in, nullptr, false);
    // Closed here because the catch block may rename the file.
    in.close();
    try {
        if (j.is_discarded() || !j.is_object()) throw std::runtime_error("not a JSON object");
        next_id_ = j.value("next_id", int64_t(1001));
        for (const auto& a : j.value("accounts", json::array())) {
            Account acc;
            acc.id = a.value("id", int64_t(0));
            acc.username = a.value("username", "");
            acc.type = a.value("type", "tarnwick");
            acc.discord_id = a.value("discord_id", "");
            acc.avatar_url = a.value("avatar_url", "");
            acc.password_hash = a.value("password_hash", "");
            acc.recovery_hashes = a.value("recovery_hashes", std::vector<std::string>{});
            acc.twofa = a.value("twofa", false);
            acc.totp_secret = a.value("totp_secret", "");
            acc.pending_secret = a.value("pending_secret", "");
            acc.last_totp_step = a.value("last_totp_step", int64_t(-1));
            acc.backup_hashes = a.value("backup_hashes", std::vector<std::string>{});
            for (const auto& d : a.value("devices", json::array()))
                acc.devices.push_back({d.value("token_hash", ""), d.value("label", ""), d.value("expires_ms", int64_t(0))});
            if (acc.id > kMaxAccountId) throw std::runtime_error("an account id is out of range");
            // A record without an id reads as 0 and is skipped. Id 0 also stands for "no account"
            // in sign_in.
            if (acc.id > 0) accounts_[acc.id] = std::move(acc);
        }
        for (const auto& s : j.value("sessions", json::array()))
            sessions_[s.value("hash", "")] = {s.value("account_id", int64_t(0)), s.value("created_ms", int64_t(0))};
        // A next id at or below a stored one would hand that id out again and replace its account.
        for (const auto& [id, acc] : accounts_) next_id_ = std::max(next_id_, id + 1);
        // An account with id 2^53 passes the check in the loop but pushes next_id_ to 2^53 + 1 and
        // fails here, so the highest id that loads is 2^53 - 1.
        if (next_id_ > kMaxAccountId) throw std::runtime_error("an account id is out of range");
        // Brings a stored zero or negative value up to 1, since the loop above drops such ids on
        // the next start.
        next_id_ = std::max<int64_t>(next_id_, 1);
    } catch (const std::exception& e) {
        // Kept aside rather than overwritten by the next change.
        accounts_.clear();
        // Whatever was read before the error goes too, so the store never runs on part of a file.
        sessions_.clear();
        next_id_ = 1001;
        std::string aside = opts_.state_file + ".broken-" + std::to_string(opts_.now_ms());
        std::error_code ec;
        std::filesystem::rename(opts_.state_file, aside, ec);
        std::fprintf(stderr, "devserver: %s is unreadable (%s); moved to %s, starting with no accounts\n",
                     opts_.state_file.c_str(), e.what(), aside.c_str());
    }
}

// Writes the full state each time, except launch tokens, which end with the process. A failed
// write is reported on stderr only; the change stays in memory and goes out with the next save
// that succeeds.
void AccountStore::save() const {
    json accounts = json::array();
    for (const auto& [id, a] : accounts_) {
        json devices = json::array();
        for (const auto& d : a.devices)
            devices.push_back({{"token_hash", d.token_hash}, {"label", d.label}, {"expires_ms", d.expires_ms}});
        accounts.push_back({{"id", a.id},
                            {"username", a.username},
                            {"type", a.type},
                            {"discord_id", a.discord_id},
                            {"avatar_url", a.avatar_url},
                            {"password_hash", a.password_hash},
                            {"recovery_hashes", a.recovery_hashes},
                            {"twofa", a.twofa},
                            {"totp_secret", a.totp_secret},
                            {"pending_secret", a.pending_secret},
                            {"last_totp_step", a.last_totp_step},
                            {"backup_hashes", a.backup_hashes},
                            {"devices", devices}});
    }
    json sessions = json::array();
    for (const auto& [hash, s] : sessions_)
        sessions.push_back({{"hash", hash}, {"account_id", s.account_id}, {"created_ms", s.created_ms}});
    json j = {{"next_id", next_id_}, {"accounts", accounts}, {"sessions", sessions}};

    // Written beside the file and renamed over it, so a crash never leaves half a file.
    std::string tmp = opts_.state_file + ".tmp";
    {
        // The enclosing block closes the stream, which flushes it, before the file is renamed.
        std::ofstream out(tmp, std::ios::trunc);
        // Replacing is a last resort: a value that is not UTF-8 must never stop every later save.
        out << j.dump(1, ' ', false, json::error_handler_t::replace) << "\n";
        if (!out) {
            std::fprintf(stderr, "devserver: cannot write %s\n", tmp.c_str());
            return;
        }
    }
    ::chmod(tmp.c_str(), 0600);
    // The mode is set before this rename, so the file appears under its final name with its
    // permissions already narrowed.
    std::error_code ec;
    std::filesystem::rename(tmp, opts_.state_file, ec);
    if (ec) std::fprintf(stderr, "devserver: cannot replace %s: %s\n", opts_.state_file.c_str(), ec.message().c_str());
}

// Makes a copy, so the result can be used after mu_ is released.
AccountView AccountStore::view(const Account& a) const {
    AccountView v;
    v.id = a.id;
    v.public_id = a.type == "discord" ? a.discord_id : std::to_string(a.id);
    v.username = a.username;
    v.type = a.type;
    v.avatar_url = a.avatar_url;
    v.admin = opts_.admins.count(lower(a.username)) > 0;
    v.twofa = a.twofa;
    return v;
}

// Compares without regard to case, so "Anna" and "ANNA" are one name. Discord accounts are passed
// over, so a Discord name neither blocks a registration nor matches a password sign-in.
AccountStore::Account* AccountStore::find_by_name(const std::string& username) {
    std::string key = lower(username);
    for (auto& [id, a] : accounts_)
        if (a.type == "tarnwick" && lower(a.username) == key) return &a;
    return nullptr;
}

// The pointer leads into the map. Inserting other accounts does not move it, but it may be used
// only while mu_ is held.
AccountStore::Account* AccountStore::find_by_id(int64_t id) {
    auto it = accounts_.find(id);
    return it == accounts_.end() ? nullptr : &it->second;
}

const AccountStore::Account* AccountStore::find_by_id(int64_t id) const {
    auto it = accounts_.find(id);
    return it == accounts_.end() ? nullptr : &it->second;
}

// The caller gets the only plain copy of the token and must call save for the session to survive a
// restart.
std::string AccountStore::start_session(const Account& a) {
    std::string token = new_token();
    sessions_[sha256_hex(token)] = {a.id, opts_.now_ms()};
    return token;
}

// Replaces the whole set: clearing hashes makes every earlier code in it useless. The plain codes
// are returned for showing to the player and only their hashes stay. With the default 200000
// iterations each code gets 10000, or 80000 for a set of eight, which matters because callers hold
// mu_ meanwhile.
std::vector<std::string> AccountStore::new_codes(std::vector<std::string>& hashes, int count) {
    std::vector<std::string> codes;
    hashes.clear();
    // Codes carry 50 random bits, so a light key derivation is enough to keep them unreadable.
    int iterations = std::max(1000, opts_.kdf_iterations / 20);
    for (int i = 0; i < count; ++i) {
        // Seven bytes are 56 bits, enough for the ten Base32 characters of 5 bits each that are
        // kept.
        std::string raw = base32(random_bytes(7)).substr(0, 10);
        codes.push_back(raw.substr(0, 5) + "-" + raw.substr(5));
        // Hashes the code without its dash, as normalise_code will deliver it.
        hashes.push_back(password_hash(raw, iterations));
    }
    return codes;
}

// Each code works once, because its hash is erased on a match; the caller must save. The length
// test turns away other input, such as a six-digit app code, before any key derivation.
bool AccountStore::use_code(std::vector<std::string>& hashes, const std::string& typed) {
    std::string code = normalise_code(typed);
    if (code.size() != 10) return false;
    for (auto it = hashes.begin(); it != hashes.end(); ++it) {
        if (password_verify(code, *it)) {
            hashes.erase(it);
            return true;
        }
    }
    return false;
}

// A code counts only if its time step is later than the last accepted one. After step 100 was
// used, codes for 99 and 100 are refused even if totp_match still takes them, and 101 passes. The
// starting value -1 lets a first code through. The new step is set in memory, so callers must save
// after success.
bool AccountStore::check_totp(Account& a, const std::string& secret_b32, const std::string& code) {
    std::string secret;
    if (!base32_decode(secret_b32, secret)) return false;
    auto step = totp_match(secret, digits_only(code), opts_.now_ms() / 1000);
    if (!step || *step <= a.last_totp_step) return false;
    a.last_totp_step = *step;
    return true;
}

std::string AccountStore::trust_device(Account& a, const std::string& label) {
    std::string token = new_token();
    int64_t now = opts_.now_ms();
    // Old entries are removed here, when a device is added; device_trusted merely ignores them.
    std::erase_if(a.devices, [&](const Device& d) { return d.expires_ms <= now; });
    // Cut at a character boundary: half a character would make the state file unwritable.
    size_t cut = std::min<size_t>(label.size(), 80);
    while (cut > 0 && cut < label.size() && (static_cast<unsigned char>(label[cut]) & 0xC0) == 0x80) --cut;
    // If a two-byte character fills bytes 79 and 80, label[80] is its second half, so cut steps
    // back to 79 and the character is dropped whole. The expiry is fixed now and later use does
    // not extend it.
    a.devices.push_back({sha256_hex(token), label.substr(0, cut), now + kDeviceTrustMs});
    return token;
}

bool AccountStore::device_trusted(const Account& a, const std::string& token) const {
    if (token.empty()) return false;
    std::string hash = sha256_hex(token);
    int64_t now = opts_.now_ms();
    for (const auto& d : a.devices)
        if (d.expires_ms > now && same_bytes(d.token_hash, hash)) return true;
    return false;
}

// Starts the session but does not save, so callers can write it in one go with their own changes.
// device_trust is left out of the body when it is empty.
Answer AccountStore::signed_in(const Account& a, const std::string& device_trust) {
    ordered_json body;
    body["session"] = start_session(a);
    body["account"] = view(a).to_json();
    body["twofa_enabled"] = a.twofa;
    if (!device_trust.empty()) body["device_trust"] = device_trust;
    return answer_ok(std::move(body));
}

Answer AccountStore::register_account(const json& body) {
    std::string username = trim(str_member(body, "username"));
    std::string password = str_member(body, "password");
    if (!valid_username(username)) return answer_error(400, "Usernames are 3 to 12 letters, numbers and spaces.");
    if (utf8_length(password) < 8) return answer_error(400, "Passwords must be at least 8 characters long.");
    if (utf8_length(password) > 128) return answer_error(400, "Passwords can be at most 128 characters long.");
    // The slow hash runs before the lock so that sign-ups do not queue behind each other.
    std::string hash = password_hash(password, opts_.kdf_iterations);
    std::lock_guard lock(mu_);
    // Checked under the same lock that covers the insert, so two sign-ups for one name cannot both
    // pass.
    if (find_by_name(username)) return answer_error(409, "That username is taken.");
    Account a;
    a.id = next_id_++;
    a.username = username;
    a.password_hash = hash;
    // Must come before the move below, as it fills the hashes inside a. The plain codes appear in
    // this answer and cannot be read back later.
    std::vector<std::string> codes = new_codes(a.recovery_hashes, kRecoveryCodes);
    // From here on the account is the one in the map, since a has been moved from.
    Account& stored = accounts_[a.id] = std::move(a);
    Answer ans = signed_in(stored, "");
    ans.body["recovery_codes"] = codes;
    save();
    return ans;
}

// Works in two locked parts with the slow password check between them, so one sign-in does not
// hold up the others.
Answer AccountStore::sign_in(const json& body) {
    std::string username = trim(str_member(body, "username"));
    std::string password = str_member(body, "password");
    if (username.empty() || password.empty()) return answer_error(400, "Enter your username and password.");
    std::string stored_hash;
    int64_t id = 0;
    {
        // Copies the hash and id out, because the account pointer must not be used once the lock
        // is gone.
        std::lock_guard lock(mu_);
        if (Account* a = find_by_name(username)) {
            stored_hash = a->password_hash;
            id = a->id;
        }
    }
    // Unknown names cost the same hash as known ones, so timing does not tell them apart.
    bool ok = password_verify(password, stored_hash.empty() ? password_hash("x", opts_.kdf_iterations) : stored_hash);
    // The second test is needed because an unknown name is checked against the hash of "x", which
    // the password "x" would match.
    if (!ok || stored_hash.empty()) return answer_error(403, "Wrong username or password.");

    std::lock_guard lock(mu_);
    // Looked up again by id, as the earlier pointer belonged to the first lock.
    Account* a = find_by_id(id);
    if (!a) return answer_error(403, "Wrong username or password.");
    std::string device_trust;
    if (a->twofa && !device_trusted(*a, str_member(body, "device_trust"))) {
        std::string code = str_member(body, "code");
        // A right password without a code gets status 200 but no session; the client repeats the
        // request with the code added. Nothing has changed yet, so nothing is saved.
        if (code.empty()) return answer_ok({{"twofa_required", true}});
        if (!check_totp(*a, a->totp_secret, code)) return answer_error(403, kBadCode);
        // Reached only after a fresh code, so a device that is already trusted gets no new token
        // and keeps its old expiry.
        if (bool_member(body, "remember")) device_trust = trust_device(*a, str_member(body, "label"));
    }
    Answer ans = signed_in(*a, device_trust);
    // One write covers the new session, the used TOTP step and any new device.
    save();
    return ans;
}

Answer AccountStore::recover(const json& body) {
    std::string username = trim(str_member(body, "username"));
    std::string code = str_member(body, "recovery_code");
    std::string password = str_member(body, "password");
    if (username.empty() || code.empty()) return answer_error(400, "Enter your username and a recovery code.");
    if (utf8_length(password) < 8) return answer_error(400, "Passwords must be at least 8 characters long.");
    if (utf8_length(password) > 128) return answer_error(400, "Passwords can be at most 128 characters long.");
    std::string hash = password_hash(password, opts_.kdf_iterations);
    std::lock_guard lock(mu_);
    Account* a = find_by_name(username);
    // An unknown name and a wrong code get the same answer. On a match the code is already spent.
    if (!a || !use_code(a->recovery_hashes, code)) return answer_error(403, "That recovery code is not right.");
    a->password_hash = hash;
    // A new password ends every other sign-in, as the page tells the player.
    std::erase_if(sessions_, [&](const auto& kv) { return kv.second.account_id == a->id; });
    // Must follow the erase above, or the new session would be removed with the old ones.
    Answer ans = signed_in(*a, "");
    // Counted after the code was spent, so a first recovery with eight codes reports 7.
    ans.body["recovery_codes_left"] = a->recovery_hashes.size();
    save();
    return ans;
}

// Ends this one session only; others of the same account go on. erase returns 0 for an unknown
// token, which gives the 401.
Answer AccountStore::logout(const std::string& token) {
    std::lock_guard lock(mu_);
    if (token.empty() || sessions_.erase(sha256_hex(token)) == 0)
        return answer_error(401, "Your session has ended. Sign in again.");
    save();
    return answer_ok(ordered_json::object());
}

// Finds or creates the account for a Discord id. It checks no credential, so the caller must have
// established the identity first.
Answer AccountStore::discord_sign_in(const std::string& discord_id, const std::string& username,
                                     const std::string& avatar_url) {
    std::lock_guard lock(mu_);
    Account* found = nullptr;
    for (auto& [id, a] : accounts_)
        if (a.type == "discord" && a.discord_id == discord_id) found = &a;
    if (!found) {
        Account a;
        // Draws from the same counter as game accounts, so a numeric id is unique across both
        // types.
        a.id = next_id_++;
        a.type = "discord";
        a.discord_id = discord_id;
        found = &(accounts_[a.id] = std::move(a));
    }
    // Name and avatar are refreshed on every sign-in; the account is matched by Discord id alone,
    // so a changed name still finds it.
    found->username = username;
    found->avatar_url = avatar_url;
    ordered_json body;
    body["session"] = start_session(*found);
    body["discord"] = {{"id", discord_id},
                       {"username", username},
                       {"avatar_url", avatar_url.empty() ? ordered_json(nullptr) : ordered_json(avatar_url)}};
    body["account"] = view(*found).to_json();
    save();
    return answer_ok(std::move(body));
}

// Gives nullopt for an empty token, an unknown one, or a session whose account is not in the map.
std::optional<AccountView> AccountStore::account_for_session(const std::string& token) const {
    if (token.empty()) return std::nullopt;
    std::lock_guard lock(mu_);
    auto it = sessions_.find(sha256_hex(token));
    if (it == sessions_.end()) return std::nullopt;
    const Account* a = find_by_id(it->second.account_id);
    if (!a) return std::nullopt;
    return view(*a);
}

Answer AccountStore::launch_token(const std::string& session_token, const json& body) {
    std::lock_guard lock(mu_);
    auto it = sessions_.find(sha256_hex(session_token));
    Account* a = it == sessions_.end() ? nullptr : find_by_id(it->second.account_id);
    if (!a) return answer_error(401, "Your session has ended. Sign in again.");
    int64_t now = opts_.now_ms();
    // Expired tokens are cleared whenever a new one is issued, which keeps the map from growing
    // without end.
    std::erase_if(launch_tokens_, [&](const auto& kv) { return kv.second.expires_ms <= now; });
    // Settled at issue and stored with the token, so forgetting the device later does not alter
    // it. It is false while two-factor is off.
    bool trusted = a->twofa && device_trusted(*a, str_member(body, "device_trust"));
    std::string token = new_token();
    launch_tokens_[sha256_hex(token)] = {a->id, trusted, now + kLaunchTokenMs};
    return answer_ok({{"token", token}, {"account_id", a->id}, {"display_name", a->username}, {"device_trusted", trusted}});
}

// Checking does not use the token up; it keeps working until it expires. twofa_enabled is read
// from the account now, whereas device_trusted dates from the issue.
Answer AccountStore::verify_launch_token(const std::string& launch_token) {
    std::lock_guard lock(mu_);
    auto it = launch_tokens_.find(sha256_hex(launch_token));
    const Account* a = nullptr;
    if (it != launch_tokens_.end() && it->second.expires_ms > opts_.now_ms()) a = find_by_id(it->second.account_id);
    // Past this line a is set, which also means it points at a real entry and can be read below.
    if (!a) return answer_error(403, "That launch token is not valid.");
    return answer_ok({{"account_id", a->id},
                      {"display_name", a->username},
                      {"twofa_enabled", a->twofa},
                      {"device_trusted", it->second.device_trusted}});
}

Answer AccountStore::twofa_status(int64_t account_id) const {
    std::lock_guard lock(mu_);
    const Account* a = find_by_id(account_id);
    if (!a) return answer_error(401, "Your session has ended. Sign in again.");
    int64_t now = opts_.now_ms();
    // Counts only devices still in date, since expired ones may remain in the list.
    auto remembered = std::count_if(a->devices.begin(), a->devices.end(), [&](const Device& d) { return d.expires_ms > now; });
    return answer_ok({{"enabled", a->twofa},
                      {"backup_codes_left", a->twofa ? a->backup_hashes.size() : 0},
                      {"remembered_devices", a->twofa ? remembered : 0}});
}

Answer AccountStore::twofa_setup(int64_t account_id) {
    std::lock_guard lock(mu_);
    Account* a = find_by_id(account_id);
    if (!a) return answer_error(401, "Your session has ended. Sign in again.");
    if (a->twofa) return answer_error(409, "Two-factor authentication is already on.");
    // Twenty bytes make 32 Base32 characters. Calling setup again replaces the pending secret, so
    // codes from the earlier one no longer confirm. Two-factor stays off until twofa_confirm.
    a->pending_secret = base32(random_bytes(20));
    save();
    return answer_ok({{"secret", a->pending_secret}, {"otpauth_uri", otpauth_uri("Tarn-Wick", a->username, a->pending_secret)}});
}

Answer AccountStore::twofa_confirm(int64_t account_id, const json& body) {
    std::lock_guard lock(mu_);
    Account* a = find_by_id(account_id);
    if (!a) return answer_error(401, "Your session has ended. Sign in again.");
    if (a->twofa) return answer_error(409, "Two-factor authentication is already on.");
    if (a->pending_secret.empty()) return answer_error(409, "Start the two-factor setup first.");
    // Checked against the pending secret, to show that the app holds it. A wrong code leaves the
    // secret in place for another try. An accepted one sets last_totp_step, so the same code
    // cannot be used again to sign in.
    if (!check_totp(*a, a->pending_secret, str_member(body, "code"))) return answer_error(403, kBadCode);
    a->twofa = true;
    a->totp_secret = a->pending_secret;
    a->pending_secret.clear();
    ordered_json out;
    out["backup_codes"] = new_codes(a->backup_hashes, kBackupCodes);
    if (bool_member(body, "remember")) out["device_trust"] = trust_device(*a, str_member(body, "label"));
    save();
    return answer_ok(std::move(out));
}

Answer AccountStore::twofa_remember(int64_t account_id, const json& body) {
    std::lock_guard lock(mu_);
    Account* a = find_by_id(account_id);
    if (!a) return answer_error(401, "Your session has ended. Sign in again.");
    if (!a->twofa) return answer_error(409, "Two-factor authentication is off.");
    // check_totp returns plain false for both a wrong and a repeated code. If the last accepted
    // step is also the current one, the reply says the code was used, even when a different wrong
    // code was typed in that step.
    int64_t before = a->last_totp_step;
    if (!check_totp(*a, a->totp_secret, str_member(body, "code")))
        return answer_error(403, before >= 0 && before == totp_step(opts_.now_ms() / 1000) ? kUsedCode : kBadCode);
    std::string token = trust_device(*a, str_member(body, "label"));
    save();
    return answer_ok({{"device_trust", token}});
}

// A missing, unknown or expired device token is not an error here; it answers trusted = false.
Answer AccountStore::twofa_device(int64_t account_id, const json& body) const {
    std::lock_guard lock(mu_);
    const Account* a = find_by_id(account_id);
    if (!a) return answer_error(401, "Your session has ended. Sign in again.");
    return answer_ok({{"trusted", a->twofa && device_trusted(*a, str_member(body, "device_trust"))}});
}

Answer AccountStore::twofa_forget(int64_t account_id) {
    std::lock_guard lock(mu_);
    Account* a = find_by_id(account_id);
    if (!a) return answer_error(401, "Your session has ended. Sign in again.");
    int64_t now = opts_.now_ms();
    // Counted before the clear, and without expired entries, so the number matches what
    // twofa_status showed.
    auto n = std::count_if(a->devices.begin(), a->devices.end(), [&](const Device& d) { return d.expires_ms > now; });
    a->devices.clear();
    save();
    return answer_ok({{"forgotten", n}});
}

Answer AccountStore::twofa_disable(int64_t account_id, const json& body) {
    std::lock_guard lock(mu_);
    Account* a = find_by_id(account_id);
    if (!a) return answer_error(401, "Your session has ended. Sign in again.");
    if (!a->twofa) return answer_error(409, "Two-factor authentication is off.");
    std::string code = str_member(body, "code");
    if (trim(code).empty()) return answer_error(400, "Enter a code from your app or a backup code.");
    // The app code is tried first, and a backup code is looked for only if that fails, so a valid
    // app code never costs a backup code.
    if (!check_totp(*a, a->totp_secret, code) && !use_code(a->backup_hashes, code)) return answer_error(403, kBadCode);
    a->twofa = false;
    // last_totp_step is kept on purpose of order: a later setup still refuses steps at or before
    // the last one used.
    a->totp_secret.clear();
    a->backup_hashes.clear();
    a->devices.clear();
    save();
    return answer_ok(ordered_json::object());
}

}  // namespace devserver
