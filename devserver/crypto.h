// The few cryptographic pieces the development server needs, all on OpenSSL's EVP layer:
// secure random tokens, SHA-256, password hashing with PBKDF2 and the HMAC behind TOTP.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace devserver {

std::string random_bytes(size_t n);                 // from the operating system's source
std::string base64url(std::string_view bytes);      // URL-safe alphabet, no padding
std::string base64_std(std::string_view bytes);     // standard alphabet, padded
std::string base32(std::string_view bytes);         // RFC 4648, upper case, no padding
bool base32_decode(std::string_view text, std::string& out);
std::string sha256_raw(std::string_view data);
std::string sha256_hex(std::string_view data);
std::string hmac_sha1(std::string_view key, std::string_view data);

// A fresh bearer-style token: 32 random bytes as URL-safe Base64.
std::string new_token();

// "pbkdf2-sha256$<iterations>$<salt b64>$<hash b64>". The iteration count travels with the
// hash, so changing the default never locks out stored accounts.
std::string password_hash(std::string_view password, int iterations);
bool password_verify(std::string_view password, const std::string& stored);

// Constant-time comparison of two byte strings of any length.
bool same_bytes(std::string_view a, std::string_view b);

}  // namespace devserver
