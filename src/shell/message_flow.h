#pragma once

// The message dialog and what confirming it does. UI thread only; the
// window's dialog properties work as one record: title, message and button
// texts first, dialog_visible last, then restore_key_focus.

#include <QString>

#include "core/locked.h"
#include "shell/show_message.h"

namespace vozor {

class MainWindow;
struct AppContext;
struct ConfirmState;

// Handler of dialog_confirmed: runs the pending action (the reset through
// its hook), closes the dialog, and empties the registration form after a
// completed registration. Does nothing while the update progress shows.
// Closing shows the report that waited; else the message that waited, and
// runs the update check that waited (ConfirmState::held).
void confirm_dialog_accept(const AppContext& ctx);

// Handler of dialog_cancelled: drops the pending action, hides the dialog,
// then as closing does above. Does nothing while the update progress shows.
void confirm_dialog_cancel(const AppContext& ctx);

}  // namespace vozor
