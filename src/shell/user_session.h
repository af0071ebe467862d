#pragma once

// The window's view of the signed-in user: showing a stored session in the
// header, signing the user out in the window, and revoking a session that
// ended at its portal.

#include <functional>
#include <memory>

namespace vozor {

class MainWindow;
struct ApiClient;
struct AppContext;
struct EndedSession;

// UI thread. Marks the window signed in with the session user's short name when a
// session exists and the window is not yet signed in.
void show_signed_in_user(MainWindow& window, const ApiClient& api);

// UI thread. Signs the user out in the window: every user-scoped property and
// list goes back to its first value, the user's shared state and calendar pick
// are dropped, the tray forgets the unread count, and a new sign-in generation
// starts, so no late result of that user lands. The unsent work (MainWindow's
// work properties, the pending files and the chosen watchers) stays: the caller
// drops it or keeps it for the same account. The page stays; the session in
// memory and in the store is the caller's to sign out.
void sign_out_in_window(const AppContext& ctx, MainWindow& window);

// Revokes `ended` at its portal on a worker of the portal lane; quitting waits
// for it a short while. `then`, when given, runs on that worker after it, with
// whether the portal confirmed it (true also when there was nothing to
// revoke). Any thread.
void revoke_at_portal_later(const std::shared_ptr<ApiClient>& api, EndedSession ended,
                            std::function<void(bool)> then = {});

}  // namespace vozor
