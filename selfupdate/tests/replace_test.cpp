/*
 * Exercises replacing an executable on disk, the check for whether that is possible, and the
 * rewriting of restart arguments. The fixture gives each test a folder with a copy of /bin/true,
 * and /bin/false serves as its successor. Refusals are provoked with real permissions, mounts and
 * file flags. Whatever needs a changed identity or mount view runs in a forked child, which
 * reports through a pipe and its exit status. The refusal tests also compare the target's bytes
 * and the folder's listing with the starting state, so a leftover temporary file fails them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "selfupdate/replace.h"
#include "support.h"

namespace tw {
namespace {

using namespace tw::test;
namespace fs = std::filesystem;

// Sorted because directory iteration has no defined order. Dot files are listed too, so a hidden
// leftover shows up.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(RestartArguments, AHeadlessInstallRestartsIntoAppInfo) {
    using V = std::vector<std::string>;
    // In the third case the command, its "{}" and --follow give way to app_info while the options
    // on both sides stay. The fourth keeps --follow, so dropping it belongs to the install command
    // alone.
    struct Case {
        V in, out;
    } cases[] = {
        {{"/opt/tw/tarnwick-launcher"}, {"/opt/tw/tarnwick-launcher"}},
        {{"tarnwick-launcher", "--automation", "-Dtarnwick.api=http://x"},
         {"tarnwick-launcher", "--automation", "-Dtarnwick.api=http://x"}},
        {{"tl", "-Dtarnwick.launcherfeed=http://f", "--invoke", "launcher_update_install", "{}", "--follow",
          "--tarnwick.home=/h"},
         {"tl", "-Dtarnwick.launcherfeed=http://f", "--invoke", "app_info", "--tarnwick.home=/h"}},
        {{"tl", "--invoke", "client_state", "--follow"}, {"tl", "--invoke", "client_state", "--follow"}},
    };
    for (auto& c : cases) EXPECT_EQ(restart_arguments(c.in), c.out);
}

class Replace : public ::testing::Test {
protected:
    void SetUp() override {
        target = dir / "tarnwick-launcher";
        // Mode 0750 differs from the 0644 that write_bytes uses by default, so a replacement that
        // loses the old permissions is noticed.
        write_bytes(target, read_bytes("/bin/true"), 0750);
        before = read_bytes(target);
    }
    TempDir dir;
    std::string target, before;
};

TEST_F(Replace, PutsTheNewProgramInPlaceWithTheOldPermissions) {
    std::string next = read_bytes("/bin/false");
    ASSERT_TRUE(replace_executable(target, next).ok());
    EXPECT_EQ(read_bytes(target), next);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions along with setuid, setgid and
    // sticky.
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"tarnwick-launcher"}) << "nothing left beside it";
    EXPECT_NE(run({target}), 0) << "the new program runs (and is /bin/false)";
}

TEST_F(Replace, RefusesWhatIsNoProgramAndLeavesTheOldOne) {
    // The kernel would run this script through its first line, yet it must be refused: only a
    // binary program counts.
    auto r = replace_executable(target, "#!/bin/sh\necho hello\n");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "The launcher update does not hold a program for this system.");
    EXPECT_EQ(read_bytes(target), before);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"tarnwick-launcher"});

    r = replace_executable(dir / "missing", read_bytes("/bin/false"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Couldn't read the launcher executable " + (dir / "missing") +
                             ": No such file or directory (os error 2)");
}

// A folder the launcher cannot write to: as root only another user finds one, so the
// replacement then runs in a child that gave up root.
TEST_F(Replace, AnUnwritableFolderLeavesTheOldOne) {
    std::string next = read_bytes("/bin/false");
    std::string error;
    if (geteuid() == 0) {
        // Others may enter and list the folder but not create files in it, so the child fails at
        // writing, not at reaching the folder.
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            // The group goes first: once setuid has given up root, setgid is no longer permitted.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
            auto r = replace_executable(target, next);
            std::string text = r.ok() ? "" : r.error();
            if (write(fds[1], text.data(), text.size()) < 0) _exit(4);
            // The child leaves through _exit, which skips destructors and keeps it from running on
            // into the test framework. Status 1 means refused; the parent accepts nothing else, so
            // a failed setup (3 or 4) or a replacement that worked (0) fails the test.
            _exit(r.ok() ? 0 : 1);
        }
        // While the parent holds a write end, its read loop would never see the end of the pipe.
        close(fds[1]);
        char buf[512];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) error.append(buf, static_cast<size_t>(n));
        close(fds[0]);
        int status;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    } else {
        // An ordinary user owns this folder, so taking away the write bit is enough. Root ignores
        // that bit, hence the other branch.
        ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
        auto r = replace_executable(target, next);
        ASSERT_FALSE(r.ok());
        error = r.error();
    }
    EXPECT_EQ(error, "Couldn't write the launcher update into " + dir.path() + ": Permission denied (os error 13)");
    EXPECT_EQ(read_bytes(target), before);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"tarnwick-launcher"});
}

// What check_replaceable says in a child that first arranges its own view of the folder (gives
// up root, mounts it read-only in its own mount namespace). nullopt when the arrangement itself
// is not possible here.
std::optional<std::string> replaceable_in_child(const std::string& target, const std::function<bool()>& arrange) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Status 2 is kept for a failed arrangement. A refusal by the check still exits with 0 and
        // travels as text, so the caller can tell "refused" from "could not be tried".
        if (!arrange()) _exit(2);
        auto r = check_replaceable(target);
        std::string text = r.ok() ? "ok" : r.error();
        if (write(fds[1], text.data(), text.size()) < 0) _exit(4);
        _exit(0);
    }
    close(fds[1]);
    std::string said;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return said;
}

// A launcher that cannot replace its own file: a folder of root's as an ordinary user, a
// read-only mount, an immutable file (the last two hold for root too).
TEST_F(Replace, TellsWhenTheFileCannotBeReplaced) {
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // The baseline: before anything is arranged the check must pass, or the refusals below would
    // prove nothing.
    EXPECT_TRUE(check_replaceable(target).ok()) << check_replaceable(target).error();
    const std::string refused = "The launcher cannot replace its own file in " + dir.path() +
                                ", so its updates come with the system's package updates.";
    EXPECT_EQ(check_replaceable(dir / "missing").error(), refused);

    std::string folder = dir.path();
    struct Case {
        const char* what;
        // Called in the child after the fork; true means the condition is in place.
        std::function<bool()> arrange;
    } cases[] = {
        {"another user's folder",
         [&] {
             if (geteuid() != 0) return chmod(folder.c_str(), 0555) == 0;
             return setgid(65534) == 0 && setuid(65534) == 0;
         }},
        {"read-only mount",
         [&] {
             // The order matters. The private namespace comes first, then private propagation
             // keeps the later mounts from reaching the parent's view. Binding the folder onto
             // itself makes it a mount of its own, and only a second call can turn that bind
             // read-only, as the first ignores the flag.
             return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                    mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
         }},
        {"immutable file",
         [&] {
             int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC);
             int flags = 0;
             // The present flags are read first so that the other bits survive. Where the file
             // system or the user's rights do not allow the flag, this gives false and the case is
             // skipped.
             bool set = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                        (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
             if (fd >= 0) close(fd);
             return set;
         }},
    };
    for (auto& c : cases) {
        auto said = replaceable_in_child(target, c.arrange);
        // A mode change outlives the child as well; without this the first case could leave the
        // folder at 0555 for the next ones.
        chmod(folder.c_str(), 0755);
        // The immutable flag outlives the child; take it off so the folder can go.
        if (int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            int flags = 0;
            if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
                flags &= ~FS_IMMUTABLE_FL;
                ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            close(fd);
        }
        // GTEST_SKIP would leave the whole test; this passes over one case and still tries the
        // rest.
        if (!said) {
            std::cout << "[ SKIPPED  ] " << c.what << ": cannot be arranged here\n";
            continue;
        }
        EXPECT_EQ(*said, refused) << c.what;
    }
    EXPECT_EQ(read_bytes(target), before);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"tarnwick-launcher"});
}

}  // namespace
}  // namespace tw
