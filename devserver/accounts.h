// Game accounts and their sessions: registration with recovery codes, sign-in against a
// PBKDF2 hash, recovery, two-factor sign-in with TOTP and trusted devices, Discord accounts,
// bearer sessions and launch tokens. Secrets are kept only as hashes (the TOTP secret, which
// the server must read back to check codes, is the one exception). State lives in
// accounts.json in the data folder, written whole after every change.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/answer.h"

namespace devserver {

using Clock = std::function<int64_t()>;  // milliseconds since 1970

struct AccountView {
    int64_t id = 0;
    std::string public_id;  // the id the page sees: the number as text, or the Discord id
    std::string username;
    std::string type;       // "tarnwick" or "discord"
    std::string avatar_url;
    bool admin = false;
    bool twofa = false;

    // {id, username, avatar_url, type} as the launcher and the page read an account.
    nlohmann::ordered_json to_json() const;
};

struct AccountOptions {
    std::string state_file;          // accounts.json
    int kdf_iterations = 200000;
    std::set<std::string> admins;    // user names, lower case
    Clock now_ms;
};

class AccountStore {
public:
    explicit AccountStore(AccountOptions opts);

    Answer register_account(const nlohmann::json& body);
    Answer sign_in(const nlohmann::json& body);
    Answer recover(const nlohmann::json& body);
    Answer logout(const std::string& token);
    Answer discord_sign_in(const std::string& discord_id, const std::string& username, const std::string& avatar_url);

    std::optional<AccountView> account_for_session(const std::string& token) const;

    Answer launch_token(const std::string& session_token, const nlohmann::json& body);
    Answer verify_launch_token(const std::string& launch_token);

    Answer twofa_status(int64_t account_id) const;
    Answer twofa_setup(int64_t account_id);
    Answer twofa_confirm(int64_t account_id, const nlohmann::json& body);
    Answer twofa_remember(int64_t account_id, const nlohmann::json& body);
    Answer twofa_device(int64_t account_id, const nlohmann::json& body) const;
    Answer twofa_forget(int64_t account_id);
    Answer twofa_disable(int64_t account_id, const nlohmann::json& body);

private:
    struct Device {
        std::string token_hash;
        std::string label;
        int64_t expires_ms = 0;
    };
    struct Account {
        int64_t id = 0;
        std::string username;
        std::string type = "tarnwick";
        std::string discord_id;
        std::string avatar_url;
        std::string password_hash;
        std::vector<std::string> recovery_hashes;  // unused codes only
        bool twofa = false;
        std::string totp_secret;    // Base32
        std::string pending_secret; // Base32, while a setup waits for its first code
        int64_t last_totp_step = -1;  // a code is accepted once
        std::vector<std::string> backup_hashes;
        std::vector<Device> devices;
    };
    struct Session {
        int64_t account_id = 0;
        int64_t created_ms = 0;
    };
    struct LaunchToken {
        int64_t account_id = 0;
        bool device_trusted = false;
        int64_t expires_ms = 0;
    };

    // All of these run with mu_ held.
    void load();
    void save() const;
    AccountView view(const Account& a) const;
    Account* find_by_name(const std::string& username);
    Account* find_by_id(int64_t id);
    const Account* find_by_id(int64_t id) const;
    std::string start_session(const Account& a);
    std::vector<std::string> new_codes(std::vector<std::string>& hashes, int count);
    bool use_code(std::vector<std::string>& hashes, const std::string& typed);
    bool check_totp(Account& a, const std::string& secret_b32, const std::string& code);
    std::string trust_device(Account& a, const std::string& label);
    bool device_trusted(const Account& a, const std::string& token) const;
    Answer signed_in(const Account& a, const std::string& device_trust);

    AccountOptions opts_;
    // Guards everything below. Held for a lookup or a change and the file write that follows
    // it; never while an answer is being sent.
    mutable std::mutex mu_;
    int64_t next_id_ = 1001;
    std::map<int64_t, Account> accounts_;
    std::map<std::string, Session> sessions_;          // key: SHA-256 of the token
    std::map<std::string, LaunchToken> launch_tokens_;  // key: SHA-256 of the token; not kept on disk
};

// Exposed for tests: the rules a new user name must follow.
bool valid_username(const std::string& name);

}  // namespace devserver
