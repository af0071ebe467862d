#pragma once

// The seven user settings and the signed-in session, kept in the per-user key store
// (platform::Registry: key "Software\HelpDeskVozorClient", subkey "Session").
//
// The store shows no error to the user: unreadable values give their defaults, and the
// values of a failed write go with the next write of their key. The bool results tell the
// caller whether the store holds what was written, for the caller to tell the user.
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
    // The portal's address as the user or "-server" gave it, kept untrimmed; a blank stored
    // one loads as empty: no portal server yet. Requests go to it as https_address
    // (core/server_address.h) reads it, "/api" added; an address of another scheme is refused
    // and nothing is sent. A change to an address that names another portal ends the session.
    std::string base_url;
    std::string update_base_url{kDefaultUpdateBaseUrl};
    bool auto_check_updates = true;
    // Loaded, kept and saved like the rest, and read by nothing: the window is always shown
    // at start, and the client plays no sound.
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

// Values a write could not store, kept for the next write of their key.
struct UnstoredValues;

// Where the records live: the key store, the sealer of the tokens and the one writer of the
// shared records. Cheap to copy; copies share all of it. Tests build one over a temporary
// folder and a fixed key.
struct SettingsStore {
    std::shared_ptr<platform::Registry> registry;
    std::shared_ptr<platform::DataProtector> protector;
    std::shared_ptr<StoreWriter> writer = std::make_shared<StoreWriter>();
    // A write that fails leaves its values here, and the next write of the key stores them
    // with its own, so that no later write is taken for one the store holds.
    std::shared_ptr<UnstoredValues> unstored = new_unstored_values();

    // $XDG_CONFIG_HOME/HelpDeskVozorClient, tokens sealed under the Secret Service key.
    static SettingsStore for_current_user();

    // The same records without the writer: what a queued write holds, so that no write keeps
    // the writer alive.
    SettingsStore files() const { return SettingsStore{registry, protector, nullptr, unstored}; }

private:
    static std::shared_ptr<UnstoredValues> new_unstored_values();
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

// Under the settings lock, right after a change from `before` to `after`: queues the write of
// the values that differ, leaving the others as stored, so a value that another process
// stored meanwhile (a second start's switch) stays unless this change set it. `written`, when
// given, runs on the writer with the outcome: true once the store holds `after`'s values,
// also when nothing differed and no earlier write is still unstored.
void queue_settings_write(const SettingsStore& store, const AppSettings& before,
                          const AppSettings& after, std::function<void(bool)> written = {});

// The session values a write stores.
struct SessionFields {
    bool access_token = false;
    bool refresh_token = false;
    bool last_notification_id = false;
    bool user = false;

    static constexpr SessionFields all() { return {true, true, true, true}; }
    // Those that differ between the two.
    static SessionFields changed(const AuthSession& before, const AuthSession& after);
    bool any() const { return access_token || refresh_token || last_notification_id || user; }
};

// The same for the session, under the session's lock: queues the write of `fields` of
// `session`; the tokens are sealed on the writer. `written` as for the settings.
void queue_session_write(const SettingsStore& store, const AuthSession& session,
                         SessionFields fields, std::function<void(bool)> written = {});

// Under the session's lock, once memory is signed out: queues store_signed_out_session.
// `written` runs on the writer with its outcome.
void queue_signed_out_session(const SettingsStore& store, std::function<void(bool)> written = {});

// What the store holds after a reset, as the next start reads it.
struct StoredReset {
    bool removed = false;        // nothing of the old settings or session is left
    bool autostart_off = false;  // the autostart choice is stored, off
    bool signed_out = false;     // no stored token opens: the key went, or as a sign-out holds

    // The next start builds what the reset left in memory.
    bool held() const { return removed && autostart_off; }
};

// Under the locks of both records, once memory holds the reset values: queues the deletion of
// the whole key and drops what earlier writes could not store; when the key stays, the
// session is signed out as store_signed_out_session does; then the autostart choice alone
// (off). `stored` runs on the writer with what the store holds.
void queue_settings_reset(const SettingsStore& store,
                          std::function<void(const StoredReset&)> stored);

// Runs `step` on the writer after what is queued, with the store's records: for work that
// reads the store where the UI thread must not (the address a second start stored).
void queue_store_step(const SettingsStore& store, std::function<void(const SettingsStore&)> step);

// A flag of the settings key: a 32-bit value is true when not 0; a text is read as an
// unsigned 32-bit decimal ("+" allowed, no blanks, no "-"); anything else gives `fallback`.
bool read_setting_value(const platform::KeyValues& key, std::string_view name, bool fallback);

// The stored session; the empty session when it cannot be read.
AuthSession load_session(const SettingsStore& store);

// Signs the stored session out: writes the four signed-out values; when the store refuses
// them, a new sealing key makes the stored tokens unreadable instead. True when either holds,
// so the next start is signed out. The in-memory session is the caller's to empty. For a
// session not yet shared; a shared one goes through queue_signed_out_session.
bool store_signed_out_session(const SettingsStore& store);

// Deletes the settings, the session and everything else of the key, and drops what earlier
// writes could not store. True when the key is gone.
bool reset_settings(const SettingsStore& store);

// The folder that holds the settings, for showing.
std::string settings_location(const SettingsStore& store);

// The access token of the session is present and not empty. Takes the session's lock.
bool has_session(const Locked<AuthSession>& session);

// displayName of the session user when not blank, else the username; empty without a user.
// Takes the session's lock.
std::string session_user_name(const Locked<AuthSession>& session);

}  // namespace vozor
