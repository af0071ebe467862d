#pragma once

// The settings page: its save, its reset, its return, and the portal address a second start
// stored. UI thread; the store follows on its writer, and each does nothing once the context's
// window is gone.

#include <QString>

#include <optional>

#include "shell/app_context.h"

namespace vozor {
struct AppSettings;
}

namespace vozor::workflows {

// A typed address as it is stored: https_address of it, none for another
// scheme.
std::optional<QString> stored_server_address(const QString& typed);

// Shows `settings` on the window: the page's two addresses and two boxes, and the ticket
// list's box of closed tickets.
void show_settings(MainWindow& window, const AppSettings& settings);

// The back button: the ticket list with its loads when signed in, else the login form.
void on_leave_settings(const AppContext& ctx);

// Checks both addresses ("Ошибка" and nothing stored for one that is not
// https), then takes the page's four values into memory, a new portal address
// ending the session in the same step (signed out at the old portal), and
// leaves the store to its writer. Once the store has them: the result as a
// message and, 800 ms later, the return of the back button. The autostart entry changes
// only once the store has the choice.
void on_apply_settings(const AppContext& ctx);

// Asks whether to clear the stored settings; confirming runs the reset.
void confirm_reset_settings(const AppContext& ctx);

// Leaves in memory and on the page what a start builds over the store the reset leaves
// (nothing but autostart, off), ending the session, signed out at its portal; then the store
// is deleted on its writer, so no write that comes later brings a token or the old address
// back. "Настройки очищены" shows only once the store holds the reset; the autostart entry
// goes only when the store holds autostart off. A key that stays is signed out as "Выход"
// signs out, and told as it is when neither the store nor the portal took the sign-out. The
// confirmed question runs it through AppHooks::reset_all_settings.
void reset_all_settings(const AppContext& ctx);

// Run when a second start asks this instance to show itself: that start may
// have stored another portal address ("-server"). The store is read on its
// writer; a new address is taken over the way the settings page takes it, the
// session going in the same step, so no token of the old portal is kept for
// the new one; the window follows (but for a server address the user edited
// since the logic last set it, which stays), and the old portal is sent its
// sign-out.
void adopt_stored_portal_address(const AppContext& ctx);

}  // namespace vozor::workflows
