/*
 * Builds the portal client at start-up from the stored settings and session, and answers questions
 * about that session.
 */
#include "app/init.h"

namespace vozor {

SharedApiClient init_app_state() {
    return init_app_state(SettingsStore::for_current_user());
}

SharedApiClient init_app_state(const SettingsStore& store) {
    auto settings = make_shared_locked(load_settings(store));
    auto session = make_shared_locked(load_session(store));
    return api_client_new(std::move(settings), std::move(session), store);
}

bool has_session(const ApiClient& client) {
    // A client without a session object counts as signed out; the pointer is tested before it is
    // dereferenced.
    return client.session && has_session(*client.session);
}

std::string session_user_name(const ApiClient& client) {
    return client.session ? session_user_name(*client.session) : std::string{};
}

}  // namespace vozor
