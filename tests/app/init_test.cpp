#include "app/init.h"

#include <gtest/gtest.h>

#include <chrono>

#include "update/updater.h"

#include "support/direct_writes.h"
#include "support/mute_bus.h"
#include "support/settle.h"
#include "support/temp_home.h"

namespace vozor {
namespace {

TEST(InitAppState, BuildsTheClientOverTheStoredRecords) {
    vozor::test::TempHome home;
    platform::ProtectionKey key;
    key.fill(3);
    SettingsStore store{std::make_shared<platform::Registry>(home.root() / "store"),
                        std::make_shared<platform::KeyProtector>(key)};
    AppSettings settings;
    settings.base_url = "https://portal.example.ru";
    ASSERT_TRUE(store.registry->set_values(platform::kRootKey,
                                           {{"BaseUrl", platform::TextValue{settings.base_url}}}));
    AuthSession session;
    session.access_token = "access";
    session.user = UserDto{.id = 5, .username = "petrov", .display_name = "Пётр"};
    ASSERT_TRUE(test::save_session(store, session));

    const SharedApiClient client = init_app_state(store);
    ASSERT_TRUE(client);
    EXPECT_EQ(snapshot(*client->settings), settings);
    EXPECT_EQ(snapshot(*client->session), session);
    EXPECT_TRUE(has_session(*client));
    EXPECT_EQ(session_user_name(*client), "Пётр");
    // The settings were written back in full.
    EXPECT_EQ(store.registry->open_key(platform::kRootKey)->size(), 7u);
    EXPECT_TRUE(test::settle(*store.writer));
}

// The clients the program starts with: the portal's, as the start-up builds it, 20 s for the
// answer head, for its body and for a stalled transfer; and the update package's download as
// the options that the wiring's register_update_handlers installs (program_updater_options)
// set it up for each install, 60 s for the head and 60 s for a stall. Both on the real clock.
TEST(InitAppState, TheProgramsClientsKeepTheirBounds) {
    using namespace std::chrono_literals;
    vozor::test::TempHome home;
    platform::ProtectionKey key;
    key.fill(3);
    SettingsStore store{std::make_shared<platform::Registry>(home.root() / "store"),
                        std::make_shared<platform::KeyProtector>(key)};
    const SharedApiClient client = init_app_state(store);
    ASSERT_TRUE(client);
    const http::ClientOptions& portal = client->http->options();
    EXPECT_EQ(portal.head_timeout, std::optional<std::chrono::milliseconds>(20s));
    EXPECT_EQ(portal.body_timeout, std::optional<std::chrono::milliseconds>(20s));
    EXPECT_EQ(portal.stall_timeout, 20s);
    EXPECT_FALSE(portal.clock);

    const http::ClientOptions package = program_updater_options().install_setup().download.http;
    EXPECT_EQ(package.head_timeout, std::optional<std::chrono::milliseconds>(60s));
    EXPECT_EQ(package.stall_timeout, 60s);
    EXPECT_FALSE(package.clock);
    EXPECT_TRUE(test::settle(*store.writer));
}

// A start with a Secret Service that never answers goes on without the stored tokens,
// which cannot be opened, but with the rest of the session.
TEST(InitAppState, StartsWithASecretServiceThatNeverAnswers) {
    vozor::test::TempHome home;
    vozor::test::MuteBus bus;
    ASSERT_TRUE(bus.listening());
    platform::ProtectionKey key;
    key.fill(3);
    SettingsStore sealed{std::make_shared<platform::Registry>(home.root() / "store"),
                         std::make_shared<platform::KeyProtector>(key)};
    AuthSession session;
    session.access_token = "access";
    session.user = UserDto{.id = 5, .username = "petrov"};
    ASSERT_TRUE(test::save_session(sealed, session));

    SettingsStore store{sealed.registry, std::make_shared<platform::SecretServiceProtector>(
                                             std::chrono::milliseconds(300))};
    const SharedApiClient client = init_app_state(store);
    ASSERT_TRUE(client);
    EXPECT_FALSE(has_session(*client));
    EXPECT_EQ(session_user_name(*client), "petrov");
    EXPECT_TRUE(test::settle(*store.writer));
}

}  // namespace
}  // namespace vozor
