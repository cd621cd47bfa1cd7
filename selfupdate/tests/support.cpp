/*
 * Gives the tests their helpers for running programs, reading and writing files, and making signed
 * archives. Keys, signatures and archives come from the real minisign and zip programs, started
 * through run without a shell. A tool that fails throws, so a test never goes on with a missing
 * file.
 */
#include "support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tw::test {

int run(const std::vector<std::string>& argv, std::string* out, const std::vector<std::string>& env) {
    // posix_spawn takes mutable pointers, so they point into copies. Each vector of strings is
    // complete before pointers are taken, as growing it would move them.
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> envCopy;
    for (char** e = environ; *e; ++e) envCopy.emplace_back(*e);
    envCopy.insert(envCopy.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipefd[2];
    // Close-on-exec keeps both pipe ends out of the program; the duplicate made on descriptor 1
    // does not inherit the flag.
    if (pipe2(pipefd, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out) posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, copy[0].c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        return -1;
    }
    char buf[4096];
    ssize_t n;
    // Read before waiting: a child that filled the pipe would block and never exit. Without `out`
    // no writer is left, so the loop ends at once.
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
        if (out) out->append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    // Death by a signal gives -1, the same as a failed start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_bytes(const std::string& path, const std::string& bytes, int mode) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    // Set explicitly because the umask narrows the mode of a new file and an existing file keeps
    // its old one.
    chmod(path.c_str(), static_cast<mode_t>(mode));
}

std::string base64(const std::string& bytes) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts stop bytes above 0x7F from being sign-extended over their neighbours.
        uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        for (int k = 18; k >= 0; k -= 6) out.push_back(t[(n >> k) & 63]);
    }
    // One or two bytes are left over. "M" (0x4D) gives the indices 19 and 16, so "TQ==".
    if (size_t rest = bytes.size() - i) {
        uint32_t n = uint8_t(bytes[i]) << 16;
        if (rest == 2) n |= uint8_t(bytes[i + 1]) << 8;
        out.push_back(t[(n >> 18) & 63]);
        out.push_back(t[(n >> 12) & 63]);
        out.push_back(rest == 2 ? t[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

KeyPair make_key_pair(const std::string& dir, const std::string& name) {
    std::string pub = dir + "/" + name + ".pub", sec = dir + "/" + name + ".key";
    // -W makes a key without a password, so signing never has to ask for one; -f overwrites an
    // earlier pair.
    if (run({MINISIGN_PROGRAM, "-G", "-W", "-f", "-p", pub, "-s", sec}) != 0)
        throw std::runtime_error("minisign -G failed");
    return {base64(read_bytes(pub)), sec};
}

std::string sign_with(const std::string& secretKeyPath, const std::string& file, bool legacy,
                      const std::string& trustedComment) {
    std::string sig = file + ".minisig";
    std::vector<std::string> argv{MINISIGN_PROGRAM, "-S", "-s", secretKeyPath, "-m", file, "-x", sig, "-t", trustedComment};
    if (legacy) argv.push_back("-l");
    if (run(argv) != 0) throw std::runtime_error("minisign -S failed");
    return base64(read_bytes(sig));
}

std::string sign(const KeyPair& key, const std::string& file, bool legacy, const std::string& trustedComment) {
    return sign_with(key.secretKeyPath, file, legacy, trustedComment);
}

std::string make_archive(const std::string& dir, const std::string& program, const std::string& entryName) {
    // The process id keeps test processes that share a folder out of each other's staging.
    std::string stage = dir + "/stage-" + std::to_string(::getpid());
    std::filesystem::create_directories(stage);
    std::filesystem::copy_file(program, stage + "/" + entryName, std::filesystem::copy_options::overwrite_existing);
    std::string zip = dir + "/" + entryName + ".zip";
    // zip adds to an archive that already exists, so an old one has to go first. -j then stores
    // the bare file name without the staging path.
    std::filesystem::remove(zip);
    if (run({ZIP_PROGRAM, "-q", "-j", zip, stage + "/" + entryName}) != 0) throw std::runtime_error("zip failed");
    std::filesystem::remove_all(stage);
    return zip;
}

}  // namespace tw::test
