#pragma once

// Start-up of the shared portal client from the stored records.

#include "api/api_client.h"
#include "core/settings.h"

namespace vozor {

// Loads the settings (with their write-back) and the session from `store`, shares each behind
// its own mutex and builds the ApiClient over them. The first form uses the current user's
// store. UI thread, at start-up.
SharedApiClient init_app_state();
SharedApiClient init_app_state(const SettingsStore& store);

// has_session and session_user_name of the client's shared session.
bool has_session(const ApiClient& client);
std::string session_user_name(const ApiClient& client);

}  // namespace vozor
