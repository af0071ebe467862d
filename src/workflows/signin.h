#pragma once

// Sign-in, registration, password recovery and sign-out: the handlers of the
// window's callbacks (UI thread), each starting one worker, and their
// completions.

#include <functional>

#include "shell/app_context.h"

namespace vozor::workflows {

// The two outcomes of a sign-out that memory already holds, to be answered in either order:
// the store's and the portal's revocation. When neither took it, the next start may be
// signed in again, and the user is told.
struct SignOutAnswers {
    std::function<void(bool)> stored;
    std::function<void(bool)> revoked;
};
SignOutAnswers told_unless_kept(const AppContext& ctx);

// A second sign_in while a login is under way sends nothing. A login of
// another account than the one whose work the window kept drops that work.
void on_sign_in(const AppContext& ctx);
// A second register_account while a registration is under way sends nothing.
void on_register_account(const AppContext& ctx);
void on_send_password_recovery(const AppContext& ctx);
// "Выход": the window shows the login form at once, with everything of the
// user cleared, the unsent work too; the session is signed out in memory and
// in the store, and revoked at the portal in the background, whose answer
// changes nothing on screen. Does nothing while nothing is signed in.
void on_sign_out(const AppContext& ctx);

// The portal refused the refresh token and the client dropped the session:
// the window signs out locally, shows the login form and says so once. The
// unsent work stays for the same account's next sign-in.
void on_session_refused(const AppContext& ctx, MainWindow& window);

// Also makes the portal client report a refused session to the window.
void register_signin_handlers(AppContext& ctx);

}  // namespace vozor::workflows
