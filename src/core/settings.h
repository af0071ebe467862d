#pragma once

// The seven user settings and the signed-in session, kept in the per-user key store
// (platform::Registry: key "Software\HelpDeskVozorClient", subkey "Session").
//
// The store shows no error to the user: unreadable values give their defaults and a failed
// write is skipped. The bool results only tell the caller whether the store was written.
// The functions may run on any thread. The shared settings are written through
// copy_for_write and write_settings, never under their lock; whoever shares the session
// holds its mutex while saving it, so two saves of it never interleave.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/locked.h"
#include "platform/data_protection.h"
#include "platform/registry.h"
#include "records/user.h"

namespace vozor {

// Default of AppSettings::update_base_url: a reserved name, like the About links, so that
// no one can register it and offer a package to every install.
inline constexpr std::string_view kDefaultUpdateBaseUrl = "https://updates.vozor.example/client";

struct AppSettings {
    std::string base_url;  // as stored, not trimmed; empty: no portal server yet
    std::string update_base_url{kDefaultUpdateBaseUrl};
    bool auto_check_updates = true;
    bool sound_enabled = true;
    bool start_minimized = false;
    bool autostart_enabled = true;
    bool hide_closed_tickets = true;

    bool operator==(const AppSettings&) const = default;
};

struct AuthSession {
    std::optional<std::string> access_token;  // an empty text counts as no token
    std::optional<std::string> refresh_token;
    std::optional<UserDto> user;
    std::int64_t last_notification_id = 0;  // never negative; 0 when none is known

    bool operator==(const AuthSession&) const = default;
};

using SharedSettings = Shared<AppSettings>;
using SharedSession = Shared<AuthSession>;

// The order of the settings writes of one store: each copy taken for a write gets the next
// place, and a copy is written only when no later one has been.
struct SettingsWriteOrder {
    std::atomic<std::uint64_t> taken{0};
    std::mutex mutex;  // held across a write; never taken under the settings lock
    std::uint64_t written = 0;
    bool written_ok = false;  // how the write of copy `written` went
};

// The settings as one change left them, to be written after the settings lock is released.
struct SettingsCopy {
    AppSettings settings;
    std::uint64_t order = 0;
};

// Where the records live: the key store and the sealer of the tokens. Cheap to copy; copies
// share all three. Tests build one over a temporary folder and a fixed key.
struct SettingsStore {
    std::shared_ptr<platform::Registry> registry;
    std::shared_ptr<platform::DataProtector> protector;
    std::shared_ptr<SettingsWriteOrder> write_order = std::make_shared<SettingsWriteOrder>();

    // $XDG_CONFIG_HOME/HelpDeskVozorClient, tokens sealed under the Secret Service key.
    static SettingsStore for_current_user();

    // Waits, for a bounded time, until the sealer's key is at hand or will not come, so that
    // a save made under a lock next does not wait for it.
    void await_key() const {
        if (protector) {
            protector->wait_ready();
        }
    }
};

// Reads the settings (defaults for what is missing or unreadable) and writes back what the
// key lacks or holds in another form, which creates the key on first start. The read and the
// write-back are one step under the store's lock.
AppSettings load_settings(const SettingsStore& store);

// As load_settings, with `change` applied to the settings read before they are written back:
// only the values that differ from the stored ones are written, so a change of one setting
// leaves the others as they are stored now. Gives the settings as stored.
AppSettings change_settings(const SettingsStore& store,
                            const std::function<void(AppSettings&)>& change);

// The settings held in the values of the settings key, defaults for what is missing or
// unreadable.
AppSettings settings_from(const platform::KeyValues& key);

// Writes all seven values. False when the store could not be written.
bool save_settings(const SettingsStore& store, const AppSettings& settings);

// Taken under the settings lock, right after the change: the copy that write_settings
// stores, placed after every copy taken before it.
SettingsCopy copy_for_write(const SettingsStore& store, const AppSettings& settings);

// Outside the settings lock, any thread: writes `copy` unless a later copy was written
// already, so the store never goes back to older values. Writes follow one another. True
// when the store holds the copy's values or a later copy's.
bool write_settings(const SettingsStore& store, const SettingsCopy& copy);

// A flag of the settings key: a 32-bit value is true when not 0; a text is read as an
// unsigned 32-bit decimal ("+" allowed, no blanks, no "-"); anything else gives `fallback`.
bool read_setting_value(const platform::KeyValues& key, std::string_view name, bool fallback);

// The stored session; the empty session when it cannot be read.
AuthSession load_session(const SettingsStore& store);

// Writes the tokens sealed (a token that cannot be sealed is stored as the empty text, never
// in clear), the last notification id and the user's JSON. False when the store could not
// be written. Callers sharing the session hold its mutex.
bool save_session(const SettingsStore& store, const AuthSession& session);

// Writes the signed-out values; the in-memory session is the caller's to empty.
bool clear_session(const SettingsStore& store);

// Signs `session` out in memory (tokens, user and the kept notification id) and in the
// store. True when it held a token or a user. Callers sharing the session hold its mutex.
bool drop_session(AuthSession& session, const SettingsStore& store);

// drop_session in memory only, for a step that must not write under the lock it holds; the
// caller writes the store with clear_session while it still holds the session's mutex.
bool forget_session(AuthSession& session);

// Deletes the settings, the session and everything else of the key. True when it is gone.
bool reset_settings(const SettingsStore& store);

// Stores the autostart choice alone, leaving the other settings as they are stored (or
// missing). False when the store could not be written.
bool save_autostart_setting(const SettingsStore& store, bool enabled);

// The folder that holds the settings, for showing.
std::string settings_location(const SettingsStore& store);

// The access token of the session is present and not empty. Takes the session's lock.
bool has_session(const Locked<AuthSession>& session);

// displayName of the session user when not blank, else the username; empty without a user.
// Takes the session's lock.
std::string session_user_name(const Locked<AuthSession>& session);

}  // namespace vozor
