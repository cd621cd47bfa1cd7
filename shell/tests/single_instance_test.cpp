/*
 * Exercises InstanceGuard::acquire through real files, sockets and locks in a temporary folder
 * that the fixture wipes before and after each test. Where two starts must meet, the later one
 * runs on its own thread and reports its role as text through a future, while the test thread
 * keeps answering on the first guard's socket. The other cases put a crashed process, a silent
 * lock holder or an overlong path in the way of a start.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shell/single_instance.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

class Instances : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent test runs apart. A forked child inherits the finished
        // string, so it works in its parent's folder.
        dir = (fs::temp_directory_path() / ("tw-instance-" + std::to_string(::getpid()))).string();
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static InstanceGuardOptions quick() {
        InstanceGuardOptions o;
        o.connectAttempts = 2;
        o.pauseBetweenAttempts = [] {};
        o.replyTimeoutMs = 2000;
        return o;
    }
    // Serves requests until `done` is ready.
    // A later start on another thread: "secondary", "primary" or its error text.
    std::future<std::string> start_another() {
        // The async policy is needed: a deferred future never becomes ready under wait_for, so
        // serve_until would loop forever.
        return std::async(std::launch::async, [this] {
            auto g = InstanceGuard::acquire(dir, "app", quick());
            if (!g) return g.error();
            return std::string(g.value()->role() == InstanceGuard::Role::Secondary ? "secondary" : "primary");
        });
    }
    static void serve_until(InstanceGuard& g, std::future<std::string>& done, std::atomic<int>& shown) {
        // A zero wait only checks readiness. The 20 ms poll below limits how long a finished start
        // goes unnoticed when no request comes.
        while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            pollfd p{g.listen_fd(), POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) g.serve_one([&] { ++shown; });
        }
    }

    std::string dir;
};

TEST_F(Instances, SecondStartBringsTheFirstForwardAndGoes) {
    auto first = InstanceGuard::acquire(dir, "app", quick());
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_EQ((*first)->role(), InstanceGuard::Role::Primary);

    std::atomic<int> shown{0};
    auto second = start_another();
    serve_until(**first, second, shown);
    EXPECT_EQ(second.get(), "secondary");
    EXPECT_EQ(shown.load(), 1);

    // When the first ends, the next start is first again.
    first.value().reset();
    auto next = InstanceGuard::acquire(dir, "app", quick());
    ASSERT_TRUE(next.ok());
    EXPECT_EQ((*next)->role(), InstanceGuard::Role::Primary);
}

TEST_F(Instances, NothingStaleAfterACrash) {
    pid_t child = ::fork();
    if (child == 0) {
        auto g = InstanceGuard::acquire(dir, "app", quick());
        ::_exit(g.ok() && (*g)->role() == InstanceGuard::Role::Primary ? 0 : 1);  // no clean-up
    }
    int status = 0;
    // Once the child is reaped, the kernel has closed its descriptors, so only what it left on
    // disk can affect the next start.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::exists(dir + "/app.sock")) << "the crashed instance left its socket file";

    auto g = InstanceGuard::acquire(dir, "app", quick());
    ASSERT_TRUE(g.ok()) << g.error();
    EXPECT_EQ((*g)->role(), InstanceGuard::Role::Primary);
    // And it serves a later start.
    std::atomic<int> shown{0};
    auto second = start_another();
    serve_until(**g, second, shown);
    EXPECT_EQ(second.get(), "secondary");
    EXPECT_EQ(shown.load(), 1);
}

TEST_F(Instances, AFirstInstanceThatDoesNotAnswerIsReported) {
    fs::create_directories(dir);
    int lock = ::open((dir + "/app.lock").c_str(), O_RDWR | O_CREAT, 0600);
    // flock belongs to the open file description, so this lock also conflicts with a separate open
    // of the file in the same process.
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);  // held, but nobody listens
    auto g = InstanceGuard::acquire(dir, "app", quick());
    ASSERT_FALSE(g.ok());
    EXPECT_EQ(g.error(), "The Tarn-Wick launcher is already running but did not answer.");
    ::close(lock);
}

TEST_F(Instances, AnOverlongFolderIsASentenceNotACrash) {
    // The 120-character component alone exceeds the 108 bytes Linux gives a Unix socket path,
    // whatever the temporary folder is.
    auto g = InstanceGuard::acquire(dir + "/" + std::string(120, 'x'), "app", quick());
    ASSERT_FALSE(g.ok());
    EXPECT_NE(g.error().find("too long"), std::string::npos);
}

}  // namespace
}  // namespace tw
