// The hand-over start of the real program: a second start with a server switch stores the
// address, asks the running instance to take it and ends, also while the Secret Service it
// asks for the key never answers; the running instance, signed in at its old portal, signs
// out there.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_portal.h"
#include "support/mute_bus.h"
#include "support/temp_home.h"
#include "support/wait_until.h"

extern char** environ;

namespace vozor {
namespace {

using namespace std::chrono_literals;

// A started program in a process group of its own; what is still running at the end is
// killed with its group.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& line : env) {
            envp.push_back(const_cast<char*>(line.c_str()));
        }
        envp.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&pid_, argv[0], nullptr, &attributes, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawnattr_destroy(&attributes);
        if (pid_ > 0) {
            reaper_ = std::thread([this, done = std::move(done_)]() mutable {
                int status = 0;
                while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
                }
                done.set_value(status);
            });
        }
    }
    // Asks the group to end, and kills what is left of it after a while.
    ~Child() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGTERM);
            if (!ended(10s)) {
                ::kill(-pid_, SIGKILL);
            }
            reaper_.join();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }

    // The wait status once the process has ended; nullopt when `bound` passed first.
    std::optional<int> ended(std::chrono::milliseconds bound) {
        if (exit_.wait_for(bound) != std::future_status::ready) {
            return std::nullopt;
        }
        return exit_.get();
    }

private:
    pid_t pid_ = -1;
    std::promise<int> done_;
    std::shared_future<int> exit_ = done_.get_future().share();
    std::thread reaper_;
};

// The environment of this process with `changes` ("NAME=value") in place of its own lines.
std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** line = environ; *line != nullptr; ++line) {
        const std::string text = *line;
        bool replaced = false;
        for (const std::string& change : changes) {
            replaced = replaced || text.starts_with(change.substr(0, change.find('=') + 1));
        }
        if (!replaced) {
            env.push_back(text);
        }
    }
    env.insert(env.end(), changes.begin(), changes.end());
    return env;
}

TEST(HandOver, ASecondStartHandsTheServerToTheFirstAndEnds) {
    fakeportal::FakePortal old_portal;
    ASSERT_TRUE(old_portal.running());
    old_portal.set_reply("POST", "/api/auth/logout", fakeportal::Reply::json(200, "{}"));
    test::TempHome home;
    const std::string root = home.root().string();
    const std::vector<std::string> own = {
        "HOME=" + root,
        "XDG_CONFIG_HOME=" + home.config().string(),
        "XDG_RUNTIME_DIR=" + root,
        "VOZOR_INSTANCE_DIR=" + root,
        "QT_QPA_PLATFORM=offscreen",
        "SSL_CERT_FILE=" + old_portal.ca_file(),
        "NO_PROXY=127.0.0.1",
    };

    // The first instance, in a session bus of its own whose Secret Service holds the key of
    // the session it finds.
    Child first({"/bin/bash", VOZOR_WITH_KEYRING, "/bin/sh", "-c", R"("$0" "$1" "$2" && exec "$3")",
                 VOZOR_HANDOVER_SEAL, old_portal.base_url(), "access-old", VOZOR_PROGRAM},
                environment_with(own));
    ASSERT_TRUE(first.started());
    // Signed in, it loads from its portal; it listens for a second start before that.
    ASSERT_TRUE(test::wait_until(
        [&] {
            for (const auto& request : old_portal.requests()) {
                if (request.header("Authorization") == "Bearer access-old") {
                    return true;
                }
            }
            return false;
        },
        120s));

    // The second, with a Secret Service that never answers.
    test::MuteBus bus;
    ASSERT_TRUE(bus.listening());
    Child second({VOZOR_PROGRAM, "-server", "https://new-portal.example"}, environment_with(own));
    ASSERT_TRUE(second.started());
    const std::optional<int> status = second.ended(60s);
    ASSERT_TRUE(status.has_value()) << "the second start did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);

    // The first took the new address: it signed its session out at its old portal.
    ASSERT_TRUE(test::wait_until(
        [&] { return !old_portal.requests_to("POST", "/api/auth/logout").empty(); }, 60s));
    EXPECT_EQ(old_portal.requests_to("POST", "/api/auth/logout").front().header("Authorization"),
              "Bearer access-old");
}

}  // namespace
}  // namespace vozor
