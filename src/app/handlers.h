#pragma once

// The window-level handlers of the application core: page navigation, the
// About page, the web links and the settings page's save. UI thread only;
// each does nothing once the context's window is gone.

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "api/api_client.h"

namespace vozor {

class MainWindow;
struct AppContext;

// Opens an https address in the user's browser; anything else is refused.
// No message either way.
void open_url(const QString& address);

// The clipboard's copy of `text`.
void copy_text(const QString& text);

void on_show_tickets_page(const AppContext& ctx);
void on_show_profile_page(const AppContext& ctx);
void on_show_files_page(const AppContext& ctx);
void on_show_notifications_page(const AppContext& ctx);
void on_show_settings_page(const AppContext& ctx);
void on_show_about(const AppContext& ctx);
void on_close_about(const AppContext& ctx);
void on_open_product_site();
void on_open_developer_site();

// The settings saves of one window in the order of their clicks: a save runs
// only after the earlier ones, and one that finds a later click's values
// already stored leaves them. Shared by the copies of the handler; any thread.
struct SettingsSaveOrder {
    std::mutex mutex;
    std::uint64_t issued = 0;  // UI thread, under the mutex
    std::uint64_t stored = 0;  // the last click whose values were stored
    bool written = false;      // how that store went
};

// An address as it is stored: trimmed, with "https://" before an address
// that starts with no scheme; none for any other scheme, or for "https:"
// without "//". An empty address stays empty.
std::optional<QString> stored_server_address(const QString& typed);

// Checks both addresses ("Ошибка" and nothing stored for one that is not
// https), then starts the settings save on a worker; the result comes back as
// a message and, 800 ms later, a return to the ticket list or the login form.
void on_apply_settings(const AppContext& ctx, const std::shared_ptr<SettingsSaveOrder>& order);

// What the settings worker reports.
struct SettingsSaved {
    bool written = false;          // the store took the settings
    bool session_dropped = false;  // the portal address changed
};

// The settings worker's outcome, with the session that the new portal address
// ended, for its sign-out to be sent to the old portal.
struct SettingsSaveOutcome {
    SettingsSaved saved;
    std::optional<EndedSession> ended;
};
void finish_save_settings(const AppContext& ctx, MainWindow& window, SettingsSaved result);

// Run when a second start asks this instance to show itself: that start may
// have stored another portal address ("-server"). The address is taken over the
// way the settings page takes it, the session in memory going first, so no
// token of the old portal is kept for the new one; the old portal is then sent
// its sign-out. UI thread.
void adopt_stored_portal_address(const AppContext& ctx, MainWindow& window);

// The settings worker's body: ends the session first when the portal address
// changes, then stores the four values and the autostart entry. The caller
// sends the ended session's sign-out.
SettingsSaveOutcome save_settings_task(ApiClient& api, const std::string& server_address,
                                       const std::string& update_server_address, bool autostart,
                                       bool check_updates);

}  // namespace vozor
