#include "app/init.h"

#include <gtest/gtest.h>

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
