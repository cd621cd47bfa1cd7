/*
 * Decodes minisign public keys and signatures and verifies them through OpenSSL. Both arrive as
 * Base64 of a whole text file whose record lines are Base64 again, so each is decoded twice, with
 * lines_of splitting the text in between. parse_minisign_key gives the MinisignKey that
 * verify_minisign takes. That function succeeds only when the key id, the signature over the data
 * and the signature over the trusted comment all agree.
 */
#include "selfupdate/minisign.h"

#include <cstring>
#include <memory>
#include <vector>

#include <openssl/evp.h>

namespace tw {

namespace {

constexpr size_t kSignatureRecord = 2 + 8 + 64;  // algorithm, key id, Ed25519 signature

int b64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The views point into `text`, which must outlive them. A final newline adds no empty line, but a
// blank line in between is kept and counts towards the positions callers rely on.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

// `sig` must point at 64 readable bytes, as no length is passed with it.
bool ed25519_verify(const MinisignKey& key, const uint8_t* sig, std::string_view message) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()), EVP_PKEY_free);
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a
    // digest named here.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // Errors can give a negative result as well as 0, so only 1 counts as a match.
    return EVP_DigestVerify(ctx.get(), sig, 64, reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

std::optional<std::string> blake2b512(std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out, &len, EVP_blake2b512(), nullptr) != 1) return std::nullopt;
    return std::string(reinterpret_cast<char*>(out), len);
}

}  // namespace

std::optional<std::string> base64_decode(std::string_view text) {
    // Empty text passes this test and decodes to an empty string, not nullopt.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            // '=' is accepted only as the third or fourth character of the last group, and once
            // one is seen nothing else may follow.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++pad;
            } else if (pad > 0 || (v[k] = b64_value(c)) < 0) {
                return std::nullopt;
            }
        }
        // Four 6-bit values make 24 bits, and each '=' drops one byte from the end: "TWE=" gives
        // the two bytes "Ma", "TQ==" only "M".
        uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<char>(n >> 16));
        if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xff));
        if (pad < 1) out.push_back(static_cast<char>(n & 0xff));
    }
    return out;
}

std::string minisign_key_id_text(const std::array<uint8_t, 8>& id) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The lowest byte is stored first, so the walk runs backwards: an id starting 34 12 with zeros
    // after it reads "1234".
    for (int i = 7; i >= 0; --i) {
        out.push_back(hex[id[i] >> 4]);
        out.push_back(hex[id[i] & 15]);
    }
    // minisign prints the number without leading zeros.
    size_t first = out.find_first_not_of('0');
    return first == std::string::npos ? "0" : out.substr(first);
}

Result<MinisignKey> parse_minisign_key(const std::string& fileBase64) {
    const std::string bad = "The launcher's update key is not a minisign public key.";
    auto file = base64_decode(fileBase64);
    if (!file) return fail(bad);
    auto lines = lines_of(*file);
    if (lines.size() < 2 || lines[0].rfind("untrusted comment:", 0) != 0) return fail(bad);
    auto record = base64_decode(lines[1]);
    // 42 is 2 bytes of algorithm, 8 of key id and 32 of key, which keeps both copies below within
    // the record.
    if (!record || record->size() != 42 || record->compare(0, 2, "Ed") != 0) return fail(bad);
    MinisignKey k;
    std::memcpy(k.id.data(), record->data() + 2, 8);
    std::memcpy(k.key.data(), record->data() + 10, 32);
    return k;
}

Status verify_minisign(std::string_view data, const std::string& signatureBase64, const MinisignKey& key) {
    const std::string bad = "The launcher update's signature is not a minisign signature.";
    auto file = base64_decode(signatureBase64);
    if (!file) return fail(bad);
    auto lines = lines_of(*file);
    const std::string_view trustedPrefix = "trusted comment: ";
    if (lines.size() < 4 || lines[0].rfind("untrusted comment:", 0) != 0 || lines[2].rfind(trustedPrefix, 0) != 0)
        return fail(bad);
    auto record = base64_decode(lines[1]);
    auto global = base64_decode(lines[3]);
    // The exact sizes are what make the fixed offsets and the 64-byte reads below valid.
    if (!record || record->size() != kSignatureRecord || !global || global->size() != 64) return fail(bad);

    std::string_view algorithm(record->data(), 2);
    const auto* sig = reinterpret_cast<const uint8_t*>(record->data() + 10);
    std::array<uint8_t, 8> id;
    std::memcpy(id.data(), record->data() + 2, 8);
    // Compared before any verification, so that a file from a different key is reported with both
    // ids and not as a mismatched archive.
    if (id != key.id)
        return fail("The launcher update is signed by another key (" + minisign_key_id_text(id) + ", expected " +
                    minisign_key_id_text(key.id) + ").");

    bool ok;
    // The two names differ only in case. "ED" verifies the raw digest bytes, and a digest that
    // could not be computed counts as a mismatch.
    if (algorithm == "ED") {
        auto digest = blake2b512(data);
        ok = digest && ed25519_verify(key, sig, *digest);
    } else if (algorithm == "Ed") {
        ok = ed25519_verify(key, sig, data);
    } else {
        return fail(bad);
    }
    if (!ok) return fail("The launcher update's signature does not match the downloaded archive.");

    // The global signature covers the 64 signature bytes and then the comment without its prefix
    // or line ending, which ties the comment to this very signature.
    std::string signedComment(reinterpret_cast<const char*>(sig), 64);
    signedComment.append(lines[2].substr(trustedPrefix.size()));
    if (!ed25519_verify(key, reinterpret_cast<const uint8_t*>(global->data()), signedComment))
        return fail("The launcher update's trusted comment does not match its signature.");
    return {};
}

}  // namespace tw
