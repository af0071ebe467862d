#pragma once

// The window-level handlers of the application core: page navigation, the
// About page and the web links. UI thread only; each does nothing once the
// context's window is gone.

#include <QString>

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

}  // namespace vozor
