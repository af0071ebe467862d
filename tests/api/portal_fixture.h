#pragma once

// A fake portal, a client that trusts it through SSL_CERT_FILE (the production path), and a
// settings store in the portal's scratch folder, settled before the folder goes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "api/api_client.h"
#include "api/endpoints.h"
#include "fake_portal.h"
#include "platform/data_protection.h"
#include "platform/registry.h"
#include "sample_answers.h"
#include "support/settle.h"

namespace vozor::test {

// What the sign-out of the window does with the client, in one blocking call: the session
// signed out in memory and in the store, then revoked at its portal.
inline ApiResult<void> sign_out_and_revoke(ApiClient& client) {
    return api_revoke_at_portal(client, sign_out_in_memory_and_store(client));
}

class PortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(portal.running());
        ::setenv("SSL_CERT_FILE", portal.ca_file().c_str(), 1);
        ::setenv("NO_PROXY", "127.0.0.1", 1);
        platform::ProtectionKey key{};
        key.fill(0x5a);
        store =
            SettingsStore{std::make_shared<platform::Registry>(portal.scratch_folder() + "/store"),
                          std::make_shared<platform::KeyProtector>(key)};
        AppSettings app;
        app.base_url = portal.base_url();
        settings = make_shared_locked(app);
        AuthSession signed_in;
        signed_in.access_token = "access-1";
        signed_in.refresh_token = "refresh-1";
        session = make_shared_locked(signed_in);
        client = api_client_new(settings, session, store, options());
    }

    // What the test queued for the store is written before the portal's folder goes.
    void TearDown() override { ASSERT_TRUE(test::settle(*store.writer)); }

    virtual http::ClientOptions options() { return portal_http_options(); }

    void set_base_url(const std::string& url) {
        std::lock_guard lock(settings->mutex);
        settings->value.base_url = url;
    }

    AuthSession session_now() { return snapshot(*session); }

    fakeportal::FakePortal portal;
    SettingsStore store;
    SharedSettings settings;
    SharedSession session;
    SharedApiClient client;
};

}  // namespace vozor::test
