#pragma once

// The settings page: its save, and the portal address a second start stored. UI thread; the
// store follows on its writer, and each does nothing once the context's window is gone.

#include <QString>

#include <optional>

#include "shell/app_context.h"

namespace vozor::workflows {

// A typed address as it is stored: https_address of it, none for another
// scheme.
std::optional<QString> stored_server_address(const QString& typed);

// Checks both addresses ("Ошибка" and nothing stored for one that is not
// https), then takes the page's four values into memory, a new portal address
// ending the session in the same step (signed out at the old portal), and
// leaves the store to its writer. Once the store has them: the result as a
// message and, 800 ms later, a return to the ticket list or the login form.
void on_apply_settings(const AppContext& ctx);

// Run when a second start asks this instance to show itself: that start may
// have stored another portal address ("-server"). The store is read on its
// writer; a new address is taken over the way the settings page takes it, the
// session going in the same step, so no token of the old portal is kept for
// the new one; the window follows, and the old portal is sent its sign-out.
void adopt_stored_portal_address(const AppContext& ctx);

}  // namespace vozor::workflows
