// The command-line switches and the renderer choice.

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/direct_writes.h"
#include "core/settings.h"
#include "platform/data_protection.h"
#include "platform/registry.h"

namespace vozor {
namespace {

using Kind = SwitchStep::Kind;

TEST(Switches, ParseLeftToRight) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<SwitchStep> steps;
    };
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

class ApplySwitches : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    SettingsStore store;
    std::vector<std::pair<bool, std::string>> autostart_calls;
    int shortcuts = 0;
    SwitchHooks hooks;

    void SetUp() override {
        platform::ProtectionKey key{};
        key.fill(3);
        store =
            SettingsStore{std::make_shared<platform::Registry>(scratch.filePath("s").toStdString()),
                          std::make_shared<platform::KeyProtector>(key)};
        hooks.executable = "/opt/vozor/vozor-helpdesk";
        hooks.set_autostart = [this](bool on, const std::filesystem::path& exe) {
            autostart_calls.emplace_back(on, exe.string());
        };
        hooks.ensure_desktop_shortcut = [this] { ++shortcuts; };
    }

    void store_session(const std::string& base_url) {
        AppSettings settings;
        settings.base_url = base_url;
        testing::save_settings(store, settings);
        AuthSession session;
        session.access_token = "a";
        session.refresh_token = "r";
        testing::save_session(store, session);
    }
};

TEST_F(ApplySwitches, EachStepStoresItsSettingLaterOnesWin) {
    apply_switches(parse_switches({"-autostart", "off", "-server", "a.example", "-server",
                                   "b.example", "-updateserver", "http://u.example", "-createlnk"}),
                   store, hooks);
    const AppSettings stored = load_settings(store);
    EXPECT_FALSE(stored.autostart_enabled);
    EXPECT_EQ(stored.base_url, "https://b.example");
    EXPECT_EQ(stored.update_base_url, "https://u.example");
    ASSERT_EQ(autostart_calls.size(), 1u);
    EXPECT_EQ(autostart_calls[0], std::make_pair(false, std::string("/opt/vozor/vozor-helpdesk")));
    EXPECT_EQ(shortcuts, 1);
}

TEST_F(ApplySwitches, UnknownExecutableStillStoresTheChoice) {
    hooks.executable.reset();
    apply_switches(parse_switches({"-autostart", "on"}), store, hooks);
    EXPECT_TRUE(autostart_calls.empty());
    EXPECT_TRUE(load_settings(store).autostart_enabled);
}

TEST_F(ApplySwitches, ANewPortalAddressDropsTheStoredSession) {
    store_session("https://a.example");
    EXPECT_TRUE(apply_switches(parse_switches({"-server", "a.example"}), store, hooks).empty());
    EXPECT_TRUE(load_session(store).access_token.has_value());  // same portal
    const auto ended = apply_switches(parse_switches({"-server", "evil.example"}), store, hooks);
    const AuthSession session = load_session(store);
    EXPECT_FALSE(session.access_token.has_value());
    EXPECT_FALSE(session.refresh_token.has_value());
    // Handed back for the old portal to be told.
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].portal, "https://a.example");
    EXPECT_EQ(ended[0].tokens.access, "a");
    EXPECT_EQ(ended[0].tokens.refresh, "r");
}

// A first start (its write-back of the settings) and a second start with
// "-updateserver" in two processes at the same moment: whichever runs first,
// the second start's address stays.
TEST_F(ApplySwitches, ASecondStartsAddressIsNeverUndoneByTheFirstStart) {
    for (int pair = 0; pair < 20; ++pair) {
        SCOPED_TRACE(pair);
        ASSERT_TRUE(store.registry->delete_tree());
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        const auto spawn = [&](const std::function<void()>& start) {
            const pid_t child = fork();
            if (child == 0) {
                close(go[1]);
                char c;
                (void)!read(go[0], &c, 1);
                start();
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
        close(go[0]);
        (void)!write(go[1], "gg", 2);
        close(go[1]);
        for (const pid_t child : {first, second}) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_EQ(load_settings(store).update_base_url, "https://u.test");
    }
}

TEST(Renderer, SoftwareInRemoteSessionsAndWithoutAGpuUnlessTheUserChose) {
    struct Case {
        const char* what;
        RendererEnv env;
        RendererChange change;
    };
    const std::vector<Case> cases = {
        {"local with a GPU, nothing chosen", {std::nullopt, std::nullopt, false, true}, {}},
        {"remote, nothing chosen", {std::nullopt, std::nullopt, true, true}, {true, false}},
        {"no GPU, nothing chosen", {std::nullopt, std::nullopt, false, false}, {true, false}},
        {"remote without a GPU", {std::nullopt, std::nullopt, true, false}, {true, false}},
        {"remote, user chose a backend", {"rhi", std::nullopt, true, true}, {}},
        {"no GPU, user chose a backend", {"rhi", std::nullopt, false, false}, {}},
        {"no GPU, user chose software", {"software", std::nullopt, false, false}, {}},
        {"no GPU, user set an empty backend", {"", std::nullopt, false, false}, {}},
        {"remote, user chose an RHI backend", {std::nullopt, "opengl", true, true}, {}},
        {"no GPU, user chose an RHI backend", {std::nullopt, "opengl", false, false}, {}},
        {"OpenVG is removed locally", {"OpenVG", std::nullopt, false, true}, {false, true}},
        {"OpenVG is removed without a GPU", {"openvg", std::nullopt, false, false}, {false, true}},
        {"OpenVG is removed remotely", {"openvg", std::nullopt, true, true}, {false, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decide_renderer(c.env), c.change) << c.what;
    }
}

}  // namespace
}  // namespace vozor
