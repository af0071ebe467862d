#pragma once

// Whole-record writes straight into a store, for tests that set up what a
// start finds: all seven settings values, or all four session values.

#include <optional>

#include "core/settings.h"

namespace vozor::test {

// False when the store could not be written.
inline bool save_settings(const SettingsStore& store, const AppSettings& settings) {
    change_settings(store.files(), [&](AppSettings& stored) { stored = settings; });
    const auto key = store.registry ? store.registry->open_key(platform::kRootKey) : std::nullopt;
    return key && settings_from(*key) == settings;
}

// The tokens sealed as the program seals them. False when the store could not be written.
inline bool save_session(const SettingsStore& store, const AuthSession& session) {
    bool written = false;
    // Without the writer the write runs here and now.
    queue_session_write(store.files(), session, SessionFields::all(),
                        [&](bool ok) { written = ok; });
    return written;
}

}  // namespace vozor::test
