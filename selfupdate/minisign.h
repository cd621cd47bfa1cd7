// Minisign signatures, checked with OpenSSL: the Ed25519 signature over the archive (over the
// file itself, algorithm "Ed", or over its BLAKE2b-512 digest, "ED") and the global signature
// over the signature bytes followed by the trusted comment.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace tw {

struct MinisignKey {
    std::array<uint8_t, 8> id;
    std::array<uint8_t, 32> key;
};

// The Base64 text of a minisign public-key file (comment line and key line).
Result<MinisignKey> parse_minisign_key(const std::string& fileBase64);

// `signatureBase64` is the Base64 text of a whole minisign signature file.
Status verify_minisign(std::string_view data, const std::string& signatureBase64, const MinisignKey& key);

// Strict standard Base64 (padding required, no whitespace); nullopt on anything else.
std::optional<std::string> base64_decode(std::string_view text);

// A key id as minisign prints it: the little-endian number in upper-case hex, no leading zeros.
std::string minisign_key_id_text(const std::array<uint8_t, 8>& id);

}  // namespace tw
