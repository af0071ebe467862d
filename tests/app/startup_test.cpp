// The command-line switches and the renderer choice.

#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "core/settings.h"
#include "platform/data_protection.h"
#include "platform/registry.h"
#include "support/direct_writes.h"
#include "support/settle.h"

namespace vozor {
namespace {

using Kind = SwitchStep::Kind;

// Each row is compared as a whole list, so a missing, extra or reordered step fails as much as a
// wrong value does. Only the parser runs here: no store is opened and no hook is called.
TEST(Switches, ParseLeftToRight) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // In the order the switches stand on the command line; empty where the arguments lead to
        // no step.
        std::vector<SwitchStep> steps;
    };
    // Two rows to read with care. In "-autostart", "-server", "p.example" the second word is taken
    // as autostart's value; it is not "on", so the step says false, and "p.example" is left over
    // as an unknown word. In the last row the second letter E of "-SЕRVER" is Cyrillic:
    // lower-cased it still differs from "-server", so no step comes out. Retyped in Latin letters,
    // that row would test something else.
    const std::vector<Case> cases = {
        {"server in capitals, value keeps its case",
         {"-SERVER", "Portal.Example"},
         {{Kind::server, false, "https://Portal.Example"}}},
        {"http becomes https",
         {"-server", "http://p.example"},
         {{Kind::server, false, "https://p.example"}}},
        {"https twice is removed twice",
         {"-server", "https://https://p.example"},
         {{Kind::server, false, "https://p.example"}}},
        {"a prefix in capitals is one",
         {"-server", "HTTPS://p.example"},
         {{Kind::server, false, "https://p.example"}}},
        {"another scheme stores nothing, the next switch still counts",
         {"-server", "ftp://p.example", "-updateserver", "u.example"},
         {{Kind::update_server, false, "https://u.example"}}},
        {"https then http",
         {"-updateserver", "https://http://u.example"},
         {{Kind::update_server, false, "https://u.example"}}},
        {"trailing server ignored", {"-server"}, {}},
        {"autostart ON", {"-autostart", "ON"}, {{Kind::autostart, true, ""}}},
        {"autostart other word", {"-autostart", "yes"}, {{Kind::autostart, false, ""}}},
        {"autostart digit", {"-autostart", "1"}, {{Kind::autostart, false, ""}}},
        {"autostart with on plus more", {"-autostart", "onn"}, {{Kind::autostart, false, ""}}},
        {"trailing autostart changes nothing", {"-autostart"}, {}},
        {"the value after autostart is never a switch",
         {"-autostart", "-server", "p.example"},
         {{Kind::autostart, false, ""}}},
        {"autostart then server, both applied",
         {"-autostart", "on", "-server", "p.example"},
         {{Kind::autostart, true, ""}, {Kind::server, false, "https://p.example"}}},
        {"create shortcut, unknown skipped",
         {"foo", "-createlnk", "-CreateLnk"},
         {{Kind::desktop_shortcut, false, ""}, {Kind::desktop_shortcut, false, ""}}},
        {"Cyrillic capitals are lower-cased too", {"-SЕRVER", "x"}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_switches(c.args), c.steps) << c.what;
    }
}

// Runs the switches against a real store in a temporary folder, with hooks that only record their
// calls, so that no test touches the autostart entry or the desktop of the machine it runs on.
class ApplySwitches : public ::testing::Test {
protected:
    // Declared before the store and so destroyed after it: the folder outlives the registry that
    // works in it.
    QTemporaryDir scratch;
    SettingsStore store;
    // One entry for each call of the hook: the choice and the path of the executable it was given.
    std::vector<std::pair<bool, std::string>> autostart_calls;
    int shortcuts = 0;
    SwitchHooks hooks;

    void SetUp() override {
        // One key serves the store for the whole test, so the tokens that store_session saves can
        // be read back by load_session.
        platform::ProtectionKey key{};
        key.fill(3);
        store =
            SettingsStore{std::make_shared<platform::Registry>(scratch.filePath("s").toStdString()),
                          std::make_shared<platform::KeyProtector>(key)};
        hooks.executable = "/opt/vozor/vozor-helpdesk";
        // Captures the fixture, which also owns the hooks, so the pointer stays valid as long as
        // they can be called from it. The path is kept as a string to compare it simply.
        hooks.set_autostart = [this](bool on, const std::filesystem::path& exe) {
            autostart_calls.emplace_back(on, exe.string());
        };
        hooks.ensure_desktop_shortcut = [this] { ++shortcuts; };
    }

    // Before the scratch folder goes.
    void TearDown() override { ASSERT_TRUE(test::settle(*store.writer)); }

    // Leaves the store as a signed-in run would: a portal address and both tokens. The tokens
    // differ, "a" and "r", so a test can tell if the two were swapped on the way.
    void store_session(const std::string& base_url) {
        AppSettings settings;
        settings.base_url = base_url;
        test::save_settings(store, settings);
        AuthSession session;
        session.access_token = "a";
        session.refresh_token = "r";
        test::save_session(store, session);
    }
};

TEST_F(ApplySwitches, EachStepStoresItsSettingLaterOnesWin) {
    // "-server" comes twice on purpose: a.example is applied first, then b.example over it, and
    // only the second may be left in the store.
    apply_switches(parse_switches({"-autostart", "off", "-server", "a.example", "-server",
                                   "b.example", "-updateserver", "http://u.example", "-createlnk"}),
                   store, hooks);
    const AppSettings stored = load_settings(store);
    EXPECT_FALSE(stored.autostart_enabled);
    EXPECT_EQ(stored.base_url, "https://b.example");
    EXPECT_EQ(stored.update_base_url, "https://u.example");
    // "off" calls the hook too, with false: switching autostart off is an action on the system,
    // not just a stored value.
    ASSERT_EQ(autostart_calls.size(), 1u);
    EXPECT_EQ(autostart_calls[0], std::make_pair(false, std::string("/opt/vozor/vozor-helpdesk")));
    EXPECT_EQ(shortcuts, 1);
}

TEST_F(ApplySwitches, UnknownExecutableStillStoresTheChoice) {
    // Without a path there is nothing to register for autostart, so the hook must stay uncalled,
    // while the user's choice is stored all the same.
    hooks.executable.reset();
    apply_switches(parse_switches({"-autostart", "on"}), store, hooks);
    EXPECT_TRUE(autostart_calls.empty());
    EXPECT_TRUE(load_settings(store).autostart_enabled);
}

TEST_F(ApplySwitches, ANewPortalAddressDropsTheStoredSession) {
    store_session("https://a.example");
    EXPECT_TRUE(apply_switches(parse_switches({"-server", "a.example"}), store, hooks).empty());
    EXPECT_TRUE(load_session(store).access_token.has_value());  // same portal
    // Another address: both tokens must leave the store before the new portal could be sent them,
    // and they come back in the result instead.
    const auto ended = apply_switches(parse_switches({"-server", "evil.example"}), store, hooks);
    const AuthSession session = load_session(store);
    EXPECT_FALSE(session.access_token.has_value());
    EXPECT_FALSE(session.refresh_token.has_value());
    // Handed back for the old portal to be told.
    ASSERT_EQ(ended.size(), 1u);
    // The address from before the switch, since that portal issued the tokens.
    EXPECT_EQ(ended[0].portal, "https://a.example");
    EXPECT_EQ(ended[0].tokens.access, "a");
    EXPECT_EQ(ended[0].tokens.refresh, "r");
}

// A first start (its write-back of the settings) and a second start with
// "-updateserver" in two processes at the same moment: whichever runs first,
// the second start's address stays.
TEST_F(ApplySwitches, ASecondStartsAddressIsNeverUndoneByTheFirstStart) {
    // Which process gets ahead is up to the scheduler, so the pair is run again and again to let
    // different orders occur.
    for (int pair = 0; pair < 20; ++pair) {
        SCOPED_TRACE(pair);
        // Without this the address left by the round before would satisfy the last check even if
        // this round lost it.
        ASSERT_TRUE(store.registry->delete_tree());
        // A starting gate: both children block reading it until the parent has forked them both
        // and writes.
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        // In the parent it returns the child's id, or -1 if the fork failed. The child never
        // returns from it.
        const auto spawn = [&](const std::function<void()>& start) {
            const pid_t child = fork();
            if (child == 0) {
                // With its own copy of the write end closed, a child reads end of file, and does
                // not wait for ever, should the parent go away before it writes.
                close(go[1]);
                char c;
                (void)!read(go[0], &c, 1);
                start();
                // Ends the child on the spot. If it returned, it would run the rest of the test as
                // a second parent and remove the scratch folder that is still in use; plain exit
                // would also flush output buffers copied from the parent.
                _exit(0);
            }
            return child;
        };
        const pid_t first = spawn([&] { (void)load_settings(store); });
        const pid_t second = spawn([&] {
            (void)apply_switches(parse_switches({"-updateserver", "u.test"}), store, {});
        });
        ASSERT_GT(first, 0);
        ASSERT_GT(second, 0);
        // The parent only writes. Each child takes one byte, so the two bytes written next let
        // both go at nearly the same moment.
        close(go[0]);
        (void)!write(go[1], "gg", 2);
        close(go[1]);
        // Both must have ended before the store is read, or the check could come ahead of a write.
        // A child killed by a signal fails the round too.
        for (const pid_t child : {first, second}) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_EQ(load_settings(store).update_base_url, "https://u.test");
    }
}

// The variables the renderer choice reads, cleared for a test and put back after it.
class RendererChoiceTest : public ::testing::Test {
protected:
    // A variable used by a row of the table below must stand here as well: clear() goes by this
    // list, and one left out would leak into the following rows and tests.
    static constexpr std::array kVariables = {
        "QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND",  "SSH_CONNECTION", "SSH_CLIENT",
        "SSH_TTY",          "XRDP_SESSION",    "XRDP_SOCKET_PATH", "VNCDESKTOP"};
    // Same order and length as kVariables. No value means the variable was not set, which is kept
    // apart from one set to empty text.
    std::vector<std::optional<std::string>> saved;
    // The two roots differ in one thing: this one gets a render node in SetUp, the other stays
    // empty.
    QTemporaryDir with_gpu;
    QTemporaryDir without_gpu;

    void SetUp() override {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            // Copied, because the pointer from getenv may not survive the changes to the
            // environment that follow.
            saved.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        clear();
        // A render node whose driver cannot be read counts as a GPU.
        ASSERT_TRUE(QDir(with_gpu.path()).mkpath(QStringLiteral("dev/dri")));
        // An ordinary empty file stands in for the device, so the test needs no graphics hardware.
        QFile node(with_gpu.filePath(QStringLiteral("dev/dri/renderD128")));
        ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    }

    void TearDown() override {
        // Cleared first, so a variable that was not set before the test is not left behind; the
        // loop then puts back only those that had a value.
        clear();
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            if (saved[i]) {
                ::setenv(kVariables[i], saved[i]->c_str(), 1);
            }
        }
        // The backend asked of Qt belongs to the whole process, like the environment, and would
        // otherwise reach later tests.
        QQuickWindow::setSceneGraphBackend(QString());
    }

    static void clear() {
        for (const char* name : kVariables) {
            ::unsetenv(name);
        }
    }

    // Points the GPU search at one of the temporary roots instead of the machine's own device
    // folders, so the result depends on the argument alone.
    platform::GpuProbe probe(bool gpu) const {
        platform::GpuProbe p;
        const QTemporaryDir& root = gpu ? with_gpu : without_gpu;
        p.dev_root = root.filePath(QStringLiteral("dev")).toStdString();
        // Created in neither root, which is why the driver of the render node cannot be read.
        p.sys_root = root.filePath(QStringLiteral("sys")).toStdString();
        // Tells the probe that no variable is set. The variables a row sets reach the choice
        // through the process environment instead.
        p.env = [](const char*) { return std::optional<std::string>(); };
        return p;
    }

    // QT_QUICK_BACKEND as a shell started now sees it.
    static std::string childs_backend() {
        // The form with "-" and no colon prints "unset" only for a missing variable; one set to
        // empty text prints nothing. The rows with an empty backend rely on that difference.
        FILE* child = ::popen(R"(printf %s "${QT_QUICK_BACKEND-unset}")", "r");
        if (child == nullptr) {
            // Equal to no expected value, so the comparison in the test fails and names the cause.
            return "popen failed";
        }
        std::string out;
        std::array<char, 256> buffer{};
        while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), child)) {
            out.append(buffer.data(), n);
        }
        ::pclose(child);
        return out;
    }
};

// Software where no GPU renders or the session is remote, unless the user named a renderer;
// OpenVG never; asked of Qt, so the environment, and what children inherit, stay the user's.
TEST_F(RendererChoiceTest, AsksQtAndLeavesTheEnvironmentAsTheUserSetIt) {
    using Env = std::vector<std::pair<const char*, const char*>>;
    struct Case {
        const char* what;
        // Only what the row sets; the other variables of the list are absent while it runs.
        Env env;
        bool gpu;
        RendererChoice choice;
        const char* backend;  // what Qt is asked for; "" nothing
    };
    // A few rows show the order of the rules. "rhi" over SSH with a GPU: the user's choice beats
    // the remote session, so Qt is asked for nothing. SSH with a GPU and no choice: software.
    // OpenVG asks for "rhi" with or without a GPU, local or remote. With QMLSCENE_DEVICE
    // "software" beside QT_QUICK_BACKEND "openvg" the older name decides, so the OpenVG rule does
    // not apply.
    const std::vector<Case> cases = {
        {"nothing set, a GPU", {}, true, RendererChoice::qt_default, ""},
        {"nothing set, no GPU", {}, false, RendererChoice::software, "software"},
        {"an empty backend chooses nothing",
         {{"QT_QUICK_BACKEND", ""}},
         false,
         RendererChoice::software,
         "software"},
        {"an empty backend with a GPU",
         {{"QT_QUICK_BACKEND", ""}},
         true,
         RendererChoice::qt_default,
         ""},
        {"software chosen",
         {{"QT_QUICK_BACKEND", "software"}},
         false,
         RendererChoice::qt_default,
         ""},
        {"opengl chosen, no GPU",
         {{"QT_QUICK_BACKEND", "opengl"}},
         false,
         RendererChoice::qt_default,
         ""},
        {"rhi chosen, remote",
         {{"QT_QUICK_BACKEND", "rhi"}, {"SSH_CONNECTION", "10.0.0.1 5 10.0.0.2 22"}},
         true,
         RendererChoice::qt_default,
         ""},
        {"an RHI API chosen, no GPU",
         {{"QSG_RHI_BACKEND", "opengl"}},
         false,
         RendererChoice::qt_default,
         ""},
        {"an RHI API chosen, remote",
         {{"QSG_RHI_BACKEND", "opengl"}, {"XRDP_SESSION", "1"}},
         true,
         RendererChoice::qt_default,
         ""},
        {"an empty RHI API chooses nothing",
         {{"QSG_RHI_BACKEND", ""}},
         false,
         RendererChoice::software,
         "software"},
        {"remote with a GPU",
         {{"SSH_CONNECTION", "10.0.0.1 5 10.0.0.2 22"}},
         true,
         RendererChoice::software,
         "software"},
        {"remote without a GPU",
         {{"VNCDESKTOP", "seat"}},
         false,
         RendererChoice::software,
         "software"},
        {"an empty remote variable is no remote session",
         {{"SSH_TTY", ""}},
         true,
         RendererChoice::qt_default,
         ""},
        {"OpenVG is left out locally",
         {{"QT_QUICK_BACKEND", "OpenVG"}},
         true,
         RendererChoice::default_adaptation,
         "rhi"},
        {"OpenVG is left out without a GPU",
         {{"QT_QUICK_BACKEND", "openvg"}},
         false,
         RendererChoice::default_adaptation,
         "rhi"},
        {"OpenVG is left out remotely",
         {{"QT_QUICK_BACKEND", "openvg"}, {"SSH_CLIENT", "10.0.0.1 5 22"}},
         true,
         RendererChoice::default_adaptation,
         "rhi"},
        {"the older name, OpenVG",
         {{"QMLSCENE_DEVICE", "openvg"}},
         false,
         RendererChoice::default_adaptation,
         "rhi"},
        {"the older name wins, as in Qt",
         {{"QMLSCENE_DEVICE", "software"}, {"QT_QUICK_BACKEND", "openvg"}},
         true,
         RendererChoice::qt_default,
         ""},
        {"a backend that is no text counts as none",
         {{"QT_QUICK_BACKEND", "\xff\xfe"}},
         false,
         RendererChoice::software,
         "software"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        // What the row before asked for would still stand: the second row leaves "software", while
        // the fourth expects that nothing is asked.
        QQuickWindow::setSceneGraphBackend(QString());
        for (const auto& [name, value] : c.env) {
            ::setenv(name, value, 1);
        }
        const char* before = std::getenv("QT_QUICK_BACKEND");
        // Taken before the choice is made, and copied. "unset" is the same word the shell prints
        // for a missing variable, so the two can be compared directly.
        const std::string user_backend = before != nullptr ? before : "unset";

        EXPECT_EQ(choose_renderer(probe(c.gpu)), c.choice);
        EXPECT_EQ(QQuickWindow::sceneGraphBackend().toStdString(), c.backend);

        // Goes through the whole list, not just the row's own variables, so a choice made by
        // setting some other one of them would show.
        for (const char* name : kVariables) {
            // The view makes the search compare the text of the names; two plain character
            // pointers would be compared by address.
            const auto set = std::ranges::find(c.env, std::string_view(name),
                                               [](const auto& entry) { return entry.first; });
            const char* now = std::getenv(name);
            if (set == c.env.end()) {
                EXPECT_EQ(now, nullptr) << name;
            } else {
                // Also tells a variable still set to empty text from one that was removed.
                EXPECT_STREQ(now, set->second) << name;
            }
        }
        // Asks a real child process as well. In the OpenVG rows that set QT_QUICK_BACKEND, Qt is
        // asked for "rhi" while the child must still see the user's own spelling.
        EXPECT_EQ(childs_backend(), user_backend);
    }
}

}  // namespace
}  // namespace vozor
