/*
 * Moves the main window between its pages and hands web links and text to the desktop. Page
 * handlers first turn the context's window handle into a pointer and stop when it yields none.
 * Tickets, profile, files and notifications then pass one sign-in guard, whose result also decides
 * whether a page's loads start. Settings and About open without that guard.
 */
#include "app/handlers.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "app/build_info.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "shell/user_session.h"
#include "shell/window_ops.h"

namespace vozor {
namespace {

// The guarded page switch: the page when a user is signed in (a stored
// session counts), else the login form.
bool open_signed_in_page(const AppContext& ctx, MainWindow& window, MainWindow::Page page) {
    // Runs before signed_in() is asked, so the answer takes the client's session into account and
    // not only what the window showed before.
    show_signed_in_user(window, *ctx.api);
    if (!window.signed_in()) {
        window.show_login_form();
        return false;
    }
    show_main_window(window);
    window.set_current_page(page);
    return true;
}

}  // namespace

void open_url(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) {
        return;
    }
    QDesktopServices::openUrl(url);
}

void copy_text(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
}

void on_show_tickets_page(const AppContext& ctx) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        if (open_signed_in_page(ctx, *window, MainWindow::TicketsPage)) {
            // Only after the guard has opened the page: when the login form came up instead,
            // neither load starts.
            run_hook(ctx.hooks->start_ticket_list_load);
            run_hook(ctx.hooks->start_unread_count_load);
        }
    }
}

void on_show_profile_page(const AppContext& ctx) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        open_signed_in_page(ctx, *window, MainWindow::ProfilePage);
    }
}

void on_show_files_page(const AppContext& ctx) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        open_signed_in_page(ctx, *window, MainWindow::FilesPage);
    }
}

void on_show_notifications_page(const AppContext& ctx) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        if (open_signed_in_page(ctx, *window, MainWindow::NotificationsPage)) {
            run_hook(ctx.hooks->start_notification_list_load);
        }
    }
}

void on_show_settings_page(const AppContext& ctx) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        // The result is not tested here: the call refreshes the user shown, and the page opens
        // signed in or not.
        show_signed_in_user(*window, *ctx.api);
        show_main_window(*window);
        window->set_current_page(MainWindow::SettingsPage);
    }
}

void on_show_about(const AppContext& ctx) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        // A second choice while About shows keeps the page it came from.
        if (window->current_page() != MainWindow::AboutPage) {
            window->set_about_return_page(window->current_page());
        }
        show_main_window(*window);
        window->set_current_page(MainWindow::AboutPage);
    }
}

void on_close_about(const AppContext& ctx) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        // The remembered page counts only for a signed-in user. About opened from Files closes to
        // Files, but to the sign-in page if the session ended meanwhile.
        if (window->signed_in()) {
            window->set_current_page(window->about_return_page());
        } else {
            window->set_current_page(MainWindow::SignInPage);
        }
    }
}

void on_open_product_site() {
    open_url(QString::fromLatin1(kProductSiteUrl));
}

void on_open_developer_site() {
    open_url(QString::fromLatin1(kDeveloperSiteUrl));
}

}  // namespace vozor
