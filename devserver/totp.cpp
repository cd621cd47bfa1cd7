/*
 * Computes one-time codes from a secret and a step number, and checks an entered code by computing
 * the codes of nearby steps. Nothing is stored between calls. The URI repeats the hash, digit
 * count and period as text, so they must change together with the code.
 */
#include "devserver/totp.h"

#include "devserver/crypto.h"

namespace devserver {

std::string totp_code(std::string_view secret, int64_t step, int digits) {
    // The step goes in as eight bytes, highest first: step 1 is seven zero bytes, then 01.
    std::string counter(8, '\0');
    for (int i = 7; i >= 0; --i) {
        counter[size_t(i)] = char(step & 0xff);
        step >>= 8;
    }
    std::string mac = hmac_sha1(secret, counter);
    // The low four bits give 0 to 15, so offset + 3 is at most 18, within the 20-byte MAC.
    int offset = uint8_t(mac[19]) & 0x0f;
    uint32_t bin = (uint32_t(uint8_t(mac[size_t(offset)]) & 0x7f) << 24) |
                   (uint32_t(uint8_t(mac[size_t(offset + 1)])) << 16) |
                   (uint32_t(uint8_t(mac[size_t(offset + 2)])) << 8) | uint32_t(uint8_t(mac[size_t(offset + 3)]));
    uint32_t mod = 1;
    for (int i = 0; i < digits; ++i) mod *= 10;
    std::string out = std::to_string(bin % mod);
    // Restores leading zeros: 4711 becomes "004711".
    return std::string(size_t(digits) - out.size(), '0') + out;
}

std::optional<int64_t> totp_match(std::string_view secret, std::string_view code, int64_t unix_seconds) {
    if (code.size() != 6) return std::nullopt;
    int64_t now = totp_step(unix_seconds);
    for (int64_t step : {now, now - 1, now + 1})
        if (same_bytes(totp_code(secret, step), code)) return step;
    return std::nullopt;
}

static std::string uri_escape(const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') out += char(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string otpauth_uri(const std::string& issuer, const std::string& account, const std::string& base32_secret) {
    return "otpauth://totp/" + uri_escape(issuer) + ":" + uri_escape(account) + "?secret=" + base32_secret +
           "&issuer=" + uri_escape(issuer) + "&algorithm=SHA1&digits=6&period=30";
}

}  // namespace devserver
