/*
 * Supplies random bytes, text encodings and OpenSSL digests, and builds password hashing from
 * them. password_hash() writes the iteration count and salt into its result, and password_verify()
 * reads them back to derive the same key again, so hashes made with different counts can live side
 * by side. The functions share no changing state.
 */
#include "devserver/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace devserver {

std::string random_bytes(size_t n) {
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
        // Linux does not cut short or interrupt requests of up to 256 bytes once its random pool
        // is ready. Before that the call waits, and a signal may end it with EINTR, hence the
        // retry.
        ssize_t r = getrandom(out.data() + got, std::min<size_t>(n - got, 256), 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("getrandom failed");
        }
        got += size_t(r);
    }
    return out;
}

static std::string base64_with(std::string_view bytes, const char* alphabet, bool pad) {
    std::string out;
    // Room for the padded length, 4 characters for each 3 bytes begun: 4 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Goes through uint8_t because char may be signed: 0xFF would otherwise widen to all ones and
    // spoil the neighbouring bits.
    auto b = [&](size_t k) { return uint32_t(uint8_t(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = b(i) << 16 | b(i + 1) << 8 | b(i + 2);
        for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
    }
    size_t rest = bytes.size() - i;
    // One byte left fills two characters, the second with four zero bits at its end: "M" gives
    // "TQ", or "TQ==" padded.
    if (rest == 1) {
        uint32_t v = b(i) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (pad) out += "==";
    } else if (rest == 2) {
        uint32_t v = b(i) << 16 | b(i + 1) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        if (pad) out += "=";
    }
    return out;
}

// Unpadded, as base64url_decode() refuses "=".
std::string base64url(std::string_view bytes) {
    return base64_with(bytes, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", false);
}

std::string base64_std(std::string_view bytes) {
    return base64_with(bytes, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", true);
}

static const char kBase32[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

std::string base32(std::string_view bytes) {
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        // Old bits simply shift out at the top; at most 4 unread bits remain from before, so 32
        // bits are plenty.
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 5) {
            out += kBase32[(buffer >> (bits - 5)) & 31];
            bits -= 5;
        }
    }
    // Leftover bits are filled with zeros on the right: "f" (01100110) gives 01100 and 11000,
    // "MY". No "=" is added.
    if (bits > 0) out += kBase32[(buffer << (5 - bits)) & 31];
    return out;
}

// Skips "=" and spaces wherever they stand and accepts lower case. On false, `out` holds the bytes
// decoded so far, so it should not be used.
bool base32_decode(std::string_view text, std::string& out) {
    out.clear();
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=' || c == ' ') continue;
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        const char* p = nullptr;
        for (const char* q = kBase32; *q; ++q)
            if (*q == c) p = q;
        if (!p) return false;
        buffer = (buffer << 5) | uint32_t(p - kBase32);
        bits += 5;
        // Bits that do not fill a byte at the end are dropped: "MY" carries 10 bits and gives one
        // byte.
        if (bits >= 8) {
            out += char((buffer >> (bits - 8)) & 0xff);
            bits -= 8;
        }
    }
    return true;
}

std::string sha256_raw(std::string_view data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    // Built with the length, since a raw digest may contain zero bytes.
    return std::string(reinterpret_cast<char*>(md), len);
}

std::string sha256_hex(std::string_view data) {
    static const char hex[] = "0123456789abcdef";
    std::string raw = sha256_raw(data), out;
    for (unsigned char c : raw) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// Returns the 20 raw bytes, not hex.
std::string hmac_sha1(std::string_view key, std::string_view data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), md, &len);
    return std::string(reinterpret_cast<char*>(md), len);
}

// 32 bytes come out as 43 URL-friendly characters.
std::string new_token() { return base64url(random_bytes(32)); }

static std::string pbkdf2(std::string_view password, std::string_view salt, int iterations) {
    // The length is part of the stored format: with another size here, existing hashes would fail
    // the length check in same_bytes().
    std::string out(32, '\0');
    PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                      int(salt.size()), iterations, EVP_sha256(), int(out.size()),
                      reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

// A fresh salt makes two hashes of one password differ. "$" is not in the base64url alphabet, so
// it can separate the fields.
std::string password_hash(std::string_view password, int iterations) {
    std::string salt = random_bytes(16);
    return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + base64url(salt) + "$" +
           base64url(pbkdf2(password, salt, iterations));
}

static bool base64url_decode(std::string_view text, std::string& out) {
    out.clear();
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '-') v = 62;
        else if (c == '_') v = 63;
        else return false;
        buffer = (buffer << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            out += char((buffer >> (bits - 8)) & 0xff);
            bits -= 8;
        }
    }
    return true;
}

// A malformed string gives false rather than an exception. A fourth "$" lands in the hash part,
// which then does not decode.
bool password_verify(std::string_view password, const std::string& stored) {
    // pbkdf2-sha256$iter$salt$hash
    size_t a = stored.find('$'), b = stored.find('$', a + 1), c = stored.find('$', b + 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos) return false;
    if (stored.substr(0, a) != "pbkdf2-sha256") return false;
    int iterations = 0;
    try {
        iterations = std::stoi(stored.substr(a + 1, b - a - 1));
    } catch (...) {
        return false;
    }
    // PBKDF2's running time grows with the count, so the upper bound caps how long one check can
    // take.
    if (iterations < 1 || iterations > 10'000'000) return false;
    std::string salt, hash;
    if (!base64url_decode(stored.substr(b + 1, c - b - 1), salt) || !base64url_decode(stored.substr(c + 1), hash))
        return false;
    return same_bytes(pbkdf2(password, salt, iterations), hash);
}

// Lengths are compared openly, contents with CRYPTO_memcmp, whose time does not depend on where
// the first difference lies.
bool same_bytes(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace devserver
