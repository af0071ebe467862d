#pragma once

// The seven user settings and the signed-in session, kept in the per-user key store
// (platform::Registry: key "Software\HelpDeskVozorClient", subkey "Session").
//
// The store shows no error to the user: unreadable values give their defaults and a failed
// write is skipped. The bool results only tell the caller whether the store was written.
// The functions may run on any thread. Once the records are shared, they reach the store
// through the queue_* functions alone: the caller changes the record under its lock and
// queues the write of what changed before it releases the lock; the store's writer does the
// I/O later, in the order of the changes, with no lock of the records held.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/locked.h"
#include "core/store_writer.h"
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

// Where the records live: the key store, the sealer of the tokens and the one writer of the
// shared records. Cheap to copy; copies share all three. Tests build one over a temporary
// folder and a fixed key.
struct SettingsStore {
    std::shared_ptr<platform::Registry> registry;
    std::shared_ptr<platform::DataProtector> protector;
    std::shared_ptr<StoreWriter> writer = std::make_shared<StoreWriter>();

    // $XDG_CONFIG_HOME/HelpDeskVozorClient, tokens sealed under the Secret Service key.
    static SettingsStore for_current_user();

    // The same records without the writer: what a queued write holds, so that no write keeps
    // the writer alive.
    SettingsStore files() const { return SettingsStore{registry, protector, nullptr}; }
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

// Under the settings lock, right after a change from `before` to `after`: queues the write of
// the values that differ, leaving the others as stored, so a value that another process
// stored meanwhile (a second start's switch) stays unless this change set it. `written`, when
// given, runs on the writer with the outcome; true also when nothing differed.
void queue_settings_write(const SettingsStore& store, const AppSettings& before,
                          const AppSettings& after, std::function<void(bool)> written = {});

// The same for the session, under the session's lock; the tokens are sealed on the writer.
// A session that holds nothing any more writes all four signed-out values.
void queue_session_write(const SettingsStore& store, const AuthSession& before,
                         const AuthSession& after);

// Under the locks of both records, once memory holds the reset values: queues the deletion of
// the whole key, then the autostart choice alone (off). `removed` runs on the writer with
// whether the key went.
void queue_settings_reset(const SettingsStore& store, std::function<void(bool)> removed);

// Runs `step` on the writer after what is queued, with the store's records: for work that
// reads the store where the UI thread must not (the address a second start stored).
void queue_store_step(const SettingsStore& store, std::function<void(const SettingsStore&)> step);

// A flag of the settings key: a 32-bit value is true when not 0; a text is read as an
// unsigned 32-bit decimal ("+" allowed, no blanks, no "-"); anything else gives `fallback`.
bool read_setting_value(const platform::KeyValues& key, std::string_view name, bool fallback);

// The stored session; the empty session when it cannot be read.
AuthSession load_session(const SettingsStore& store);

// Writes the tokens sealed (a token that cannot be sealed is stored as the empty text, never
// in clear), the last notification id and the user's JSON. False when the store could not
// be written. For a session not yet shared; a shared one goes through queue_session_write.
bool save_session(const SettingsStore& store, const AuthSession& session);

// Writes the signed-out values; the in-memory session is the caller's to empty.
bool clear_session(const SettingsStore& store);

// Signs `session` out in memory (tokens, user and the kept notification id) and queues the
// signed-out values. True when it held a token or a user. Callers hold the session's mutex.
bool drop_session(AuthSession& session, const SettingsStore& store);

// drop_session in memory only.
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
