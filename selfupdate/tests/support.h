// Shared by the self-update tests: temporary folders, real minisign keys and signatures,
// archives packed by the real zip tool, and a feed host on 127.0.0.1.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "core/testing/loopback_server.h"
#include "core/testing/temp_dir.h"

namespace tw::test {

// Runs a program without a shell; gives its exit status (-1 when it could not run).
// `out` receives its standard output when given.
int run(const std::vector<std::string>& argv, std::string* out = nullptr, const std::vector<std::string>& env = {});

std::string read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes, int mode = 0644);
std::string base64(const std::string& bytes);

struct KeyPair {
    std::string publicKeyBase64;  // the Base64 of the .pub file, as the build takes it
    std::string secretKeyPath;
};
KeyPair make_key_pair(const std::string& dir, const std::string& name);

// The Base64 of the .minisig file that `minisign -S` writes for `file`.
std::string sign(const KeyPair& key, const std::string& file, bool legacy = false,
                 const std::string& trustedComment = "timestamp:1797257572\tfile:tarnwick-launcher.zip");
std::string sign_with(const std::string& secretKeyPath, const std::string& file, bool legacy = false,
                      const std::string& trustedComment = "timestamp:1797257572\tfile:tarnwick-launcher.zip");

// A ZIP made by the zip tool holding `program` under the name `entryName`.
std::string make_archive(const std::string& dir, const std::string& program, const std::string& entryName);

}  // namespace tw::test
