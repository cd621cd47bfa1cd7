// Time-based one-time codes as authenticator apps make them: HMAC-SHA1, 30-second steps,
// six digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

// The code of one time step for a raw secret.
std::string totp_code(std::string_view secret, int64_t step, int digits = 6);

// The step a code matched, looking one step either side of `unix_seconds` to forgive a
// phone clock that is a little off; nullopt when none matched.
std::optional<int64_t> totp_match(std::string_view secret, std::string_view code, int64_t unix_seconds);

inline int64_t totp_step(int64_t unix_seconds) { return unix_seconds / 30; }

// otpauth://totp/ address that authenticator apps read from a QR code.
std::string otpauth_uri(const std::string& issuer, const std::string& account, const std::string& base32_secret);

}  // namespace devserver
