#pragma once

// The window's view of the signed-in user: showing a stored session in the
// header, ending the user's session in the window, and telling the portal of a
// session that ended. UI thread only.

#include <functional>
#include <memory>

namespace vozor {

class MainWindow;
struct ApiClient;
struct AppContext;
struct EndedSession;

// Marks the window signed in with the session user's short name when a
// session exists and the window is not yet signed in.
void show_signed_in_user(MainWindow& window, const ApiClient& api);

// Signs the window out locally: every user-scoped property and list goes back
// to its first value, the user's shared state and calendar pick are dropped,
// the tray forgets the unread count, and a new sign-in generation starts, so
// no late result of that user lands. The page stays; the session in the
// portal client is the caller's to drop.
void end_user_session(const AppContext& ctx, MainWindow& window);

// Sends the sign-out of `ended` to its portal on a worker of the portal lane,
// never ahead of or behind a store write; quitting waits for it a short while.
// `then`, when given, runs on that worker after it. Any thread.
void revoke_session_later(const std::shared_ptr<ApiClient>& api, EndedSession ended,
                          std::function<void()> then = {});

}  // namespace vozor
