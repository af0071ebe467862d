#pragma once

// What the workflow tests share: a key store beside the fake portal, a
// context for the window over it and the fixtures' wait for what the flows
// left going.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "api/api_client.h"
#include "core/settings.h"
#include "core/state.h"
#include "fake_portal.h"
#include "platform/data_protection.h"
#include "platform/registry.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "support/run_posted.h"
#include "support/settle.h"

namespace vozor::test {

// Trusts the portal's CA and gives a store in its scratch folder, sealed with
// a key of `key_byte`.
inline SettingsStore portal_store(const fakeportal::FakePortal& portal, unsigned char key_byte) {
    ::setenv("SSL_CERT_FILE", portal.ca_file().c_str(), 1);
    platform::ProtectionKey key{};
    key.fill(key_byte);
    return SettingsStore{std::make_shared<platform::Registry>(portal.scratch_folder() + "/store"),
                         std::make_shared<platform::KeyProtector>(key)};
}

// A client of `portal` over `store`, signed in with the tokens "access-1"
// and "refresh-1".
inline SharedApiClient signed_in_client(const fakeportal::FakePortal& portal, SettingsStore store) {
    AppSettings app;
    app.base_url = portal.base_url();
    AuthSession session;
    session.access_token = "access-1";
    session.refresh_token = "refresh-1";
    return api_client_new(make_shared_locked(app), make_shared_locked(session), std::move(store));
}

// A context for `window` over `client` with fresh shared records.
inline AppContext workflow_context(MainWindow& window, SharedApiClient client) {
    AppContext ctx;
    ctx.window = &window;
    ctx.api = std::move(client);
    ctx.state = make_shared_locked(AppState{});
    ctx.confirm = make_shared_locked(ConfirmState{});
    ctx.calendar = make_shared_locked(CalendarState{});
    ctx.registration_done = make_shared_locked(RegistrationDone{});
    return ctx;
}

// A workflow fixture: its store, set up in SetUp (portal_store), and settle().
class FlowTest : public ::testing::Test {
protected:
    // Every worker has ended, every completion it posted has run, with the work those
    // completions start, and the store has what they queued.
    void settle() { ASSERT_TRUE(test::settle(*store.writer, test::run_posted)); }

    SettingsStore store;
};

}  // namespace vozor::test
