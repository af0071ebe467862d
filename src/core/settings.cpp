/*
 * Translates the settings and session records to and from the named values of two keys, and
 * carries their writes to the store. Reading is forgiving: each value is judged alone, and an
 * unreadable one leaves its default. A queued write takes what it needs from the record at the
 * call, then runs as a step that goes through store_values. There the values that earlier writes
 * of the same key failed to store are joined in, under a mutex that copies of one store share. A
 * reset or a sign-out follows the same path, so it keeps its place among the queued writes.
 */
#include "core/settings.h"

#include <charconv>
#include <limits>
#include <map>
#include <mutex>
#include <variant>

#include "core/text.h"

namespace vozor {

struct UnstoredValues {
    std::mutex mutex;  // held across the write that takes them
    // Indexed by key name; the transparent comparison lets store_values look a key up by
    // string_view without building a string.
    std::map<std::string, platform::KeyValues, std::less<>> keys;
};

namespace {

using platform::BinaryValue;
using platform::DwordValue;
using platform::KeyValues;
using platform::MultiTextValue;
using platform::QwordValue;
using platform::RegValue;
using platform::TextValue;

constexpr std::string_view kBaseUrl = "BaseUrl";
constexpr std::string_view kUpdateBaseUrl = "UpdateBaseUrl";
constexpr std::string_view kAutoCheckUpdates = "AutoCheckUpdates";
constexpr std::string_view kSoundEnabled = "SoundEnabled";
constexpr std::string_view kStartMinimized = "StartMinimized";
constexpr std::string_view kAutoStartEnabled = "AutoStartEnabled";
constexpr std::string_view kHideClosedTickets = "HideClosedTickets";

constexpr std::string_view kAccessToken = "AccessToken";
constexpr std::string_view kRefreshToken = "RefreshToken";
constexpr std::string_view kLastNotificationId = "LastNotificationId";
constexpr std::string_view kUser = "User";

// The result points into `key` and lives no longer than it. Null for a missing name can go
// straight into std::get_if, which gives null for a null pointer, so callers need no check of
// their own.
const RegValue* find(const KeyValues& key, std::string_view name) {
    const auto it = key.find(name);
    return it == key.end() ? nullptr : &it->second;
}

std::string strip_trailing_nuls(std::string s) {
    while (!s.empty() && s.back() == '\0') {
        s.pop_back();
    }
    return s;
}

// A value read as text: texts and multi-texts (their items joined by line feeds), trailing
// NULs dropped; any other type, or bytes that are not UTF-8, are unreadable.
std::optional<std::string> read_text(const KeyValues& key, std::string_view name) {
    const RegValue* value = find(key, name);
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string text;
    if (const auto* t = std::get_if<TextValue>(value)) {
        text = strip_trailing_nuls(t->text);
    } else if (const auto* m = std::get_if<MultiTextValue>(value)) {
        // Items are joined by NULs first, so that empty items at the end fall away with the other
        // trailing NULs: {"a", "b", ""} becomes "a\0b\0", then "a\0b", and at last "a\nb". Joining
        // by line feeds at once would leave one at the end.
        for (std::size_t i = 0; i < m->items.size(); ++i) {
            if (i > 0) {
                text += '\0';
            }
            text += m->items[i];
        }
        text = strip_trailing_nuls(std::move(text));
        for (char& c : text) {
            if (c == '\0') {
                c = '\n';
            }
        }
    } else {
        return std::nullopt;
    }
    if (!text::is_valid_utf8(text)) {
        return std::nullopt;
    }
    return text;
}

// Sealed bytes need the protector; without one, or when they do not open, there is no token. A
// value of another type goes through read_text, so the empty text that token_value writes comes
// back as none.
std::optional<std::string> read_token(const SettingsStore& store, const KeyValues& key,
                                      std::string_view name) {
    std::optional<std::string> token;
    if (const auto* binary = std::get_if<BinaryValue>(find(key, name))) {
        if (store.protector) {
            token = store.protector->unprotect(binary->bytes);
        }
        if (token && !text::is_valid_utf8(*token)) {
            token.reset();
        }
    } else {
        token = read_text(key, name);
    }
    if (token && token->empty()) {
        token.reset();
    }
    return token;
}

// Gives either sealed bytes or an empty text, not the token as plain text. The empty text is still
// written, so it replaces an older token in the key instead of leaving it there.
RegValue token_value(const SettingsStore& store, const std::optional<std::string>& token) {
    if (token && !token->empty() && store.protector) {
        if (auto sealed = store.protector->protect(*token)) {
            return BinaryValue{std::move(*sealed)};
        }
    }
    // No token, or no way to seal it: it is not stored.
    return TextValue{};
}

// Gives the same seven names on every call, which queue_settings_write relies on when it looks up
// each name in the older set. A new setting needs its line here and in settings_from, or it is
// lost between starts.
KeyValues settings_values(const AppSettings& settings) {
    auto flag = [](bool on) { return DwordValue{on ? 1u : 0u}; };
    return KeyValues{
        {std::string(kBaseUrl), TextValue{settings.base_url}},
        {std::string(kUpdateBaseUrl), TextValue{settings.update_base_url}},
        {std::string(kAutoCheckUpdates), flag(settings.auto_check_updates)},
        {std::string(kSoundEnabled), flag(settings.sound_enabled)},
        {std::string(kStartMinimized), flag(settings.start_minimized)},
        {std::string(kAutoStartEnabled), flag(settings.autostart_enabled)},
        {std::string(kHideClosedTickets), flag(settings.hide_closed_tickets)},
    };
}

// A field that is not flagged is absent from the result, so the write says nothing about it.
KeyValues session_values(const SettingsStore& store, const AuthSession& session,
                         SessionFields fields) {
    KeyValues values;
    if (fields.access_token) {
        values.emplace(kAccessToken, token_value(store, session.access_token));
    }
    if (fields.refresh_token) {
        values.emplace(kRefreshToken, token_value(store, session.refresh_token));
    }
    if (fields.last_notification_id) {
        // A negative id is stored as 0. Cast directly, -1 would become 18446744073709551615, which
        // load_session refuses as beyond the signed range.
        values.emplace(kLastNotificationId,
                       QwordValue{session.last_notification_id < 1
                                      ? 0u
                                      : static_cast<std::uint64_t>(session.last_notification_id)});
    }
    if (fields.user) {
        // No user is written as an empty text, which load_session skips as blank; leaving the name
        // out would keep the former user in the key.
        values.emplace(kUser,
                       TextValue{session.user ? user_to_json(*session.user) : std::string{}});
    }
    return values;
}

// Stores `values` in `key` with what earlier writes of the key could not store (the newer
// value of a name wins); what this write cannot store is kept for the next one. Writes of one
// store take their turn here, on the writer or before the records are shared.
bool store_values(const SettingsStore& store, std::string_view key, KeyValues values) {
    if (!store.registry) {
        return false;
    }
    if (!store.unstored) {
        return store.registry->set_values(key, values);
    }
    // Held until the outcome is known: if this write fails, its values are back in the map before
    // another write of the store can look for them.
    std::lock_guard lock(store.unstored->mutex);
    auto& keys = store.unstored->keys;
    if (const auto it = keys.find(key); it != keys.end()) {
        // merge moves over just the names that `values` lacks. With {A=1, B=1} left from a failed
        // write and {A=2} new, the write carries {A=2, B=1}; the outdated A=1 goes with the erased
        // entry.
        values.merge(it->second);
        keys.erase(it);
    }
    if (store.registry->set_values(key, values)) {
        return true;
    }
    // The whole merged set is kept, older values included. The slot is free, because an entry for
    // this key was erased above under the same lock.
    keys.emplace(std::string(key), std::move(values));
    return false;
}

// Names all four session values, so when store_values merges in what a failed session write left,
// no older token or user can slip in beside them.
KeyValues signed_out_values() {
    return KeyValues{
        {std::string(kAccessToken), TextValue{}},
        {std::string(kRefreshToken), TextValue{}},
        {std::string(kLastNotificationId), QwordValue{0}},
        {std::string(kUser), TextValue{}},
    };
}

}  // namespace

// The header just declares UnstoredValues, so the default initialiser of `unstored` calls this
// function, where the type is complete.
std::shared_ptr<UnstoredValues> SettingsStore::new_unstored_values() {
    return std::make_shared<UnstoredValues>();
}

// The writer and the unstored values come from their default initialisers, new on each call. Two
// stores made here therefore do not order their writes against each other; parts of the program
// that must share that order need copies of one store.
SettingsStore SettingsStore::for_current_user() {
    return SettingsStore{std::make_shared<platform::Registry>(platform::Registry::default_root()),
                         std::make_shared<platform::SecretServiceProtector>()};
}

// Starts from the defaults and passes each flag's default as its fallback, so an empty key gives
// exactly AppSettings{}. A blank update address falls back to the default one, a blank portal
// address to the empty text.
AppSettings settings_from(const KeyValues& key) {
    AppSettings settings;
    if (auto url = read_text(key, kBaseUrl); url && !text::is_blank(*url)) {
        settings.base_url = std::move(*url);
    }
    if (auto url = read_text(key, kUpdateBaseUrl); url && !text::is_blank(*url)) {
        settings.update_base_url = std::move(*url);
    }
    settings.auto_check_updates =
        read_setting_value(key, kAutoCheckUpdates, settings.auto_check_updates);
    settings.sound_enabled = read_setting_value(key, kSoundEnabled, settings.sound_enabled);
    settings.start_minimized = read_setting_value(key, kStartMinimized, settings.start_minimized);
    settings.autostart_enabled =
        read_setting_value(key, kAutoStartEnabled, settings.autostart_enabled);
    settings.hide_closed_tickets =
        read_setting_value(key, kHideClosedTickets, settings.hide_closed_tickets);
    return settings;
}

bool read_setting_value(const KeyValues& key, std::string_view name, bool fallback) {
    const RegValue* value = find(key, name);
    if (const auto* dword = std::get_if<DwordValue>(value)) {
        return dword->value != 0;
    }
    const auto* text = std::get_if<TextValue>(value);
    if (text == nullptr) {
        return fallback;
    }
    std::string_view digits(text->text);
    // Text counts up to its first NUL, so "1\0x" reads as "1".
    digits = digits.substr(0, digits.find('\0'));
    if (!text::is_valid_utf8(text->text.substr(0, digits.size()))) {
        return fallback;
    }
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    // Turns away an empty text, "-1", " 1" and a second sign as in "++1".
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') {
        return fallback;
    }
    std::uint32_t number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole text must be one number that fits: "1x" stops early and "4294967296" overflows, so
    // both give the fallback, while "007" is 7 and reads as true.
    if (ec != std::errc{} || end != digits.data() + digits.size()) {
        return fallback;
    }
    return number != 0;
}

// An empty change still runs the write-back, so loading also fills in missing values.
AppSettings load_settings(const SettingsStore& store) {
    return change_settings(store, [](AppSettings&) {});
}

AppSettings change_settings(const SettingsStore& store,
                            const std::function<void(AppSettings&)>& change) {
    AppSettings settings;
    if (!store.registry) {
        // With no key store the change works on the defaults and lives in the returned record
        // alone.
        change(settings);
        return settings;
    }
    // The write-back adds missing values and turns flags stored as text into 32-bit values;
    // read and written in one step under the store's lock, it never undoes a value that
    // another process (a second start's switch) stored in the meantime.
    store.registry->update_values(platform::kRootKey, [&](const std::optional<KeyValues>& key) {
        // Read inside the callback, so that `change` works on what the key holds at that moment
        // and not on an earlier copy.
        settings = key ? settings_from(*key) : AppSettings{};
        change(settings);
        KeyValues values = settings_values(settings);
        if (key) {
            // The comparison covers the type as well as the content: a flag stored as the text "1"
            // loads as true but differs from the 32-bit 1, so it stays in the write and is
            // converted. With no key at all, nothing is erased and all seven values are written.
            std::erase_if(values, [&](const auto& entry) {
                const RegValue* stored = find(*key, entry.first);
                return stored != nullptr && *stored == entry.second;
            });
        }
        return values;
    });
    return settings;
}

AuthSession load_session(const SettingsStore& store) {
    AuthSession session;
    const auto key =
        store.registry ? store.registry->open_key(platform::kSessionKey) : std::nullopt;
    if (!key) {
        return session;
    }
    // Each part is read on its own, so a user record that does not parse leaves the tokens and the
    // id in place.
    session.access_token = read_token(store, *key, kAccessToken);
    session.refresh_token = read_token(store, *key, kRefreshToken);
    const RegValue* id = find(*key, kLastNotificationId);
    // Both widths are accepted, though session_values writes the 64-bit one; a 32-bit number fits
    // the signed field without a check.
    if (const auto* dword = std::get_if<DwordValue>(id)) {
        session.last_notification_id = dword->value;
    } else if (const auto* qword = std::get_if<QwordValue>(id)) {
        // A number beyond the signed range cannot be an id the client wrote.
        if (qword->value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            session.last_notification_id = static_cast<std::int64_t>(qword->value);
        }
    }
    if (auto json = read_text(*key, kUser); json && !text::is_blank(*json)) {
        if (auto user = read_body<UserDto>(*json)) {
            session.user = std::move(*user);
        }
    }
    return session;
}

// The order matters: the key is renewed only after the write was refused. The refused values also
// stay in the unstored set, where there is one, and go out with the next session write.
bool store_signed_out_session(const SettingsStore& store) {
    if (store_values(store, platform::kSessionKey, signed_out_values())) {
        return true;
    }
    // Sealed under a key that no longer exists, the stored tokens read as none.
    return store.protector && store.protector->renew_key();
}

// Compares the optionals as they are, so going from no token to an empty one counts as a change,
// although both mean signed out.
SessionFields SessionFields::changed(const AuthSession& before, const AuthSession& after) {
    return SessionFields{
        .access_token = before.access_token != after.access_token,
        .refresh_token = before.refresh_token != after.refresh_token,
        .last_notification_id = before.last_notification_id != after.last_notification_id,
        .user = before.user != after.user};
}

void queue_store_step(const SettingsStore& store, std::function<void(const SettingsStore&)> step) {
    // Without a writer the step runs at once on the calling thread. That is also the case inside a
    // queued step, whose store comes from files(): a queue_* call made there finishes before it
    // returns.
    if (!store.writer) {
        step(store);
        return;
    }
    store.writer->queue([files = store.files(), step = std::move(step)] { step(files); });
}

void queue_settings_write(const SettingsStore& store, const AppSettings& before,
                          const AppSettings& after, std::function<void(bool)> written) {
    KeyValues changed = settings_values(after);
    const KeyValues old = settings_values(before);
    // Dereferencing is sound because both sets hold the same names.
    std::erase_if(changed,
                  [&](const auto& entry) { return *find(old, entry.first) == entry.second; });
    // Queued even when `changed` is empty: store_values then retries what is unstored for the key,
    // and `written` hears the outcome in its turn.
    queue_store_step(store, [changed = std::move(changed),
                             written = std::move(written)](const SettingsStore& files) {
        const bool ok = store_values(files, platform::kRootKey, changed);
        if (written) {
            written(ok);
        }
    });
}

void queue_session_write(const SettingsStore& store, const AuthSession& session,
                         SessionFields fields, std::function<void(bool)> written) {
    // With a callback the step is queued even for no fields, so that the caller still gets an
    // answer.
    if (!fields.any() && !written) {
        return;
    }
    // The session is copied into the step, since the shared record may have changed by the time
    // the step runs.
    queue_store_step(
        store, [session, fields, written = std::move(written)](const SettingsStore& files) {
            const bool ok =
                store_values(files, platform::kSessionKey, session_values(files, session, fields));
            if (written) {
                written(ok);
            }
        });
}

void queue_signed_out_session(const SettingsStore& store, std::function<void(bool)> written) {
    queue_store_step(store, [written = std::move(written)](const SettingsStore& files) {
        const bool ok = store_signed_out_session(files);
        if (written) {
            written(ok);
        }
    });
}

void queue_settings_reset(const SettingsStore& store,
                          std::function<void(const StoredReset&)> stored) {
    queue_store_step(store, [stored = std::move(stored)](const SettingsStore& files) {
        StoredReset outcome;
        // Comes first because it also clears the unstored values, which the two writes below would
        // otherwise merge in and bring back.
        outcome.removed = reset_settings(files);
        // Once the key is gone there is no session left to sign out, so the write is skipped; it
        // would only create the session values anew.
        outcome.signed_out = outcome.removed || store_signed_out_session(files);
        // Written after the deletion, which would have taken it along. The 0 must be explicit,
        // because a missing value reads as the default, which is on.
        outcome.autostart_off = store_values(files, platform::kRootKey,
                                             {{std::string(kAutoStartEnabled), DwordValue{0}}});
        if (stored) {
            stored(outcome);
        }
    });
}

bool reset_settings(const SettingsStore& store) {
    // Nothing written before the reset comes back with a later write, whether the key went
    // or stays as it was.
    if (store.unstored) {
        std::lock_guard lock(store.unstored->mutex);
        store.unstored->keys.clear();
    }
    return store.registry && store.registry->delete_tree();
}

std::string settings_location(const SettingsStore& store) {
    return (store.registry ? store.registry->root() : platform::Registry::default_root()).string();
}

bool has_session(const Locked<AuthSession>& session) {
    std::lock_guard lock(session.mutex);
    // A token that is present but empty counts as signed out.
    return session.value.access_token && !session.value.access_token->empty();
}

std::string session_user_name(const Locked<AuthSession>& session) {
    std::lock_guard lock(session.mutex);
    // Refers into the shared record, so the name is copied into the result while the lock is still
    // held.
    const auto& user = session.value.user;
    if (!user) {
        return {};
    }
    if (user->display_name && !text::is_blank(*user->display_name)) {
        return *user->display_name;
    }
    return user->username;
}

}  // namespace vozor
