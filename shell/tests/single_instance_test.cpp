#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fcntl.h>
#include <future>
#include <vector>
#include <cstdlib>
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
    // A later start on another thread: "secondary", "primary" or its error text.
    std::future<std::string> start_another(const std::string& token = "") {
        return std::async(std::launch::async, [this, token] {
            auto o = quick();
            o.activationToken = token;
            auto g = InstanceGuard::acquire(dir, "app", o);
            if (!g) return g.error();
            return std::string(g.value()->role() == InstanceGuard::Role::Secondary ? "secondary" : "primary");
        });
    }
    // Serves requests until `done` is ready; `tokens` gets the token of each show.
    template <typename T>
    static void serve_until(InstanceGuard& g, std::future<T>& done, std::atomic<int>& shown,
                            std::vector<std::string>* tokens = nullptr) {
        while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            pollfd p{g.listen_fd(), POLLIN, 0};
            if (::poll(&p, 1, 20) > 0)
                g.serve_one([&](const std::string& token) {
                    ++shown;
                    if (tokens) tokens->push_back(token);
                });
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

// The token the desktop gave a later start, as the first sees it ("" = shown without one).
TEST(ActivationToken, OnlyAPlainBoundedTokenIsPassedOn) {
    const std::string longest(kMaxActivationToken, 'k');
    struct Case {
        const char* what;
        std::string line;
        std::optional<std::string> shownWith;
    };
    const Case cases[] = {
        {"a Wayland token", "show 6a3c2e1f-9b7d-4c3e\n", "6a3c2e1f-9b7d-4c3e"},
        {"an X11 startup id", "show launcher-1234-host-tw-0_TIME56789\n", "launcher-1234-host-tw-0_TIME56789"},
        {"the longest", "show " + longest + "\n", longest},
        {"one too long", "show " + longest + "k\n", ""},
        {"a control character", "show ab\x01" "cd\n", ""},
        {"a tab", "show ab\tcd\n", ""},
        {"a space inside", "show ab cd\n", ""},
        {"DEL", "show ab\x7f\n", ""},
        {"not ASCII", "show caf\xc3\xa9\n", ""},
        {"an empty token", "show \n", ""},
        {"the bare line of earlier versions", "show\n", ""},
        {"no line end", "show abc", "abc"},
        {"not a show", "shown\n", std::nullopt},
        {"another word", "hello\n", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_show_request(c.line), c.shownWith) << c.what;

    // What a later start sends: the token only when it is a plain one, always a show.
    EXPECT_EQ(show_request("tok-1"), "show tok-1\n");
    EXPECT_EQ(show_request(""), "show\n");
    EXPECT_EQ(show_request("bad\ntoken"), "show\n");
    EXPECT_EQ(show_request(longest + "k"), "show\n");
}

TEST(ActivationToken, WaylandsTokenComesFirstThenX11s) {
    struct Case {
        const char* wayland;
        const char* x11;
        std::string expected;
    };
    const Case cases[] = {
        {"w-token", "x-id_TIME1", "w-token"},
        {nullptr, "x-id_TIME1", "x-id_TIME1"},
        {"", "x-id_TIME1", "x-id_TIME1"},
        {"bad token", "x-id_TIME1", ""},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        for (auto [name, value] : {std::pair{"XDG_ACTIVATION_TOKEN", c.wayland}, std::pair{"DESKTOP_STARTUP_ID", c.x11}}) {
            if (value) ::setenv(name, value, 1);
            else ::unsetenv(name);
        }
        EXPECT_EQ(activation_token_from_environment(), c.expected)
            << (c.wayland ? c.wayland : "(unset)") << " / " << (c.x11 ? c.x11 : "(unset)");
    }
    ::unsetenv("XDG_ACTIVATION_TOKEN");
    ::unsetenv("DESKTOP_STARTUP_ID");
}

TEST_F(Instances, TheTokenReachesTheFirstAndABadOneStillShows) {
    auto first = InstanceGuard::acquire(dir, "app", quick());
    ASSERT_TRUE(first.ok()) << first.error();
    std::atomic<int> shown{0};
    std::vector<std::string> tokens;
    for (const std::string& token : {std::string("tok-42_TIME7"), std::string("two words"), std::string()}) {
        auto second = start_another(token);
        serve_until(**first, second, shown, &tokens);
        EXPECT_EQ(second.get(), "secondary") << token;
    }
    EXPECT_EQ(shown.load(), 3);
    EXPECT_EQ(tokens, (std::vector<std::string>{"tok-42_TIME7", "", ""}));
}

// A bare "show" line from a later start of an earlier version is answered as before.
TEST_F(Instances, AnEarlierVersionsBareLineIsAnswered) {
    auto first = InstanceGuard::acquire(dir, "app", quick());
    ASSERT_TRUE(first.ok()) << first.error();
    auto reply = std::async(std::launch::async, [this] {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/app.sock", dir.c_str());
        std::string got;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::write(fd, "show\n", 5) == 5) {
            char buf[16];
            ssize_t n;
            while ((n = ::read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        return got;
    });
    std::atomic<int> shown{0};
    std::vector<std::string> tokens;
    serve_until(**first, reply, shown, &tokens);
    EXPECT_EQ(reply.get(), "ok\n");
    EXPECT_EQ(tokens, std::vector<std::string>{""});
}

// A first instance of an earlier version hangs up on any line but the bare one: the later
// start asks it so once more rather than failing.
TEST_F(Instances, AFirstOfAnEarlierVersionIsAskedWithTheBareLine) {
    fs::create_directories(dir);
    int lock = ::open((dir + "/app.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/app.sock", dir.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    auto second = start_another("tok-1");
    std::vector<std::string> lines;
    while (second.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        int fd = ::accept(listener, nullptr, nullptr);
        char buf[64];
        ssize_t n = ::read(fd, buf, sizeof buf);
        lines.emplace_back(buf, n > 0 ? static_cast<size_t>(n) : 0);
        if (lines.back() == "show\n") (void)!::write(fd, "ok\n", 3);
        ::close(fd);
    }
    EXPECT_EQ(second.get(), "secondary");
    EXPECT_EQ(lines, (std::vector<std::string>{"show tok-1\n", "show\n"}));
    ::close(listener);
    ::close(lock);
}

}  // namespace
}  // namespace tw
