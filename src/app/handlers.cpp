#include "app/handlers.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include "api/api_client.h"
#include "api/endpoints.h"
#include "app/build_info.h"
#include "core/format.h"
#include "core/settings.h"
#include "core/shell_integration.h"
#include "core/state.h"
#include "core/text.h"
#include "core/worker_pool.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "shell/message_flow.h"
#include "shell/user_session.h"
#include "shell/window_ops.h"

namespace vozor {
namespace {

constexpr int kReturnAfterSaveMs = 800;

constexpr int kSignInPage = MainWindow::SignInPage;
constexpr int kTicketsPage = MainWindow::TicketsPage;
constexpr int kProfilePage = MainWindow::ProfilePage;
constexpr int kFilesPage = MainWindow::FilesPage;
constexpr int kNotificationsPage = MainWindow::NotificationsPage;
constexpr int kSettingsPage = MainWindow::SettingsPage;
constexpr int kAboutPage = MainWindow::AboutPage;

// The guarded page switch: the page when a user is signed in (a stored
// session counts), else the login form.
bool open_signed_in_page(const AppContext& ctx, MainWindow& window, int page) {
    show_signed_in_user(window, *ctx.api);
    if (!window.signed_in()) {
        window.set_current_page(kSignInPage);
        window.set_auth_mode(0);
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
        if (open_signed_in_page(ctx, *window, kTicketsPage)) {
            run_hook(ctx.hooks->start_ticket_list_load);
            run_hook(ctx.hooks->start_unread_count_load);
        }
    }
}

void on_show_profile_page(const AppContext& ctx) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        open_signed_in_page(ctx, *window, kProfilePage);
    }
}

void on_show_files_page(const AppContext& ctx) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        open_signed_in_page(ctx, *window, kFilesPage);
    }
}

void on_show_notifications_page(const AppContext& ctx) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        if (open_signed_in_page(ctx, *window, kNotificationsPage)) {
            run_hook(ctx.hooks->start_notification_list_load);
        }
    }
}

void on_show_settings_page(const AppContext& ctx) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        show_signed_in_user(*window, *ctx.api);
        show_main_window(*window);
        window->set_current_page(kSettingsPage);
    }
}

void on_show_about(const AppContext& ctx) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        // A second choice while About shows keeps the page it came from.
        if (window->current_page() != kAboutPage) {
            window->set_about_return_page(window->current_page());
        }
        show_main_window(*window);
        window->set_current_page(kAboutPage);
    }
}

void on_close_about(const AppContext& ctx) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        window->set_current_page(window->signed_in() ? window->about_return_page() : kSignInPage);
    }
}

void on_open_product_site() {
    open_url(QString::fromLatin1(kProductSiteUrl));
}

void on_open_developer_site() {
    open_url(QString::fromLatin1(kDeveloperSiteUrl));
}

void adopt_stored_portal_address(const AppContext& ctx, MainWindow& window) {
    ApiClient& api = *ctx.api;
    const std::string stored = load_settings(api.store).base_url;
    EndedSession ended;
    {
        // One step for requests and sign-ins: no token of the old portal meets the new one.
        // The store follows under the session lock alone.
        std::unique_lock lock(api.settings->mutex);
        if (text::trim(api.settings->value.base_url) == text::trim(stored)) {
            return;
        }
        std::lock_guard session_lock(api.session->mutex);
        ended = take_session_locked(api, api.settings->value.base_url);
        api.settings->value.base_url = stored;
        lock.unlock();
        clear_session(api.store);
    }
    revoke_session_later(ctx.api, std::move(ended));
    window.set_server_address(QString::fromStdString(stored));
    if (window.signed_in()) {
        end_user_session(ctx, window);
        window.set_current_page(0);
        window.set_auth_mode(0);
    }
}

SettingsSaveOutcome save_settings_task(ApiClient& api, const std::string& server_address,
                                       const std::string& update_server_address, bool autostart,
                                       bool check_updates) {
    SettingsSaveOutcome result;
    SettingsCopy copy;
    // The session goes in the same step as the old address: no token of the old portal
    // reaches the new one, and no sign-in to the old one keeps its tokens. The store is
    // written after the settings lock is released: the session under its own lock, which
    // keeps it before any later session write, and the settings in the order of the changes.
    {
        std::unique_lock lock(api.settings->mutex);
        std::unique_lock<std::mutex> session_lock;
        AppSettings& settings = api.settings->value;
        if (text::trim(settings.base_url) != text::trim(server_address)) {
            session_lock = std::unique_lock(api.session->mutex);
            result.ended = take_session_locked(api, settings.base_url);
            result.saved.session_dropped = result.ended->held;
        }
        settings.base_url = server_address;
        settings.update_base_url = update_server_address;
        settings.autostart_enabled = autostart;
        settings.auto_check_updates = check_updates;
        copy = copy_for_write(api.store, settings);
        lock.unlock();
        if (session_lock) {
            clear_session(api.store);
        }
    }
    result.saved.written = write_settings(api.store, copy);
    if (const auto executable = current_executable()) {
        set_autostart(autostart, *executable);
    }
    return result;
}

std::optional<QString> stored_server_address(const QString& typed) {
    const QString address = typed.trimmed();
    if (address.isEmpty()) {
        return address;
    }
    // A scheme is a name at the very start followed by ":", where a port
    // ("host:8443") is none.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?![0-9])"));
    const QRegularExpressionMatch match = scheme.match(address);
    if (!match.hasMatch()) {
        return QStringLiteral("https://") + address;
    }
    if (match.captured(1).compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0 ||
        !QStringView(address).mid(match.capturedEnd()).startsWith(QStringLiteral("//"))) {
        return std::nullopt;
    }
    return address;
}

void on_apply_settings(const AppContext& ctx, const std::shared_ptr<SettingsSaveOrder>& order) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (window == nullptr) {
        return;
    }
    const std::optional<QString> server = stored_server_address(window->server_address());
    const std::optional<QString> update_server =
        stored_server_address(window->update_server_address());
    if (!server || !update_server) {
        show_message(*window, *ctx.confirm, QStringLiteral("Ошибка"),
                     server
                         ? QStringLiteral("Адрес сервера обновлений должен начинаться с https://.")
                         : QStringLiteral("Адрес сервера должен начинаться с https://."));
        return;
    }
    window->set_server_address(*server);
    window->set_update_server_address(*update_server);
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(order->mutex);
        ticket = ++order->issued;
    }
    // The settings are written even when the window closes meanwhile.
    start_worker(Lane::store, [ctx, exit_guard = worker_pool().hold_exit(), order, ticket,
                               server = server->toStdString(),
                               update_server = update_server->toStdString(),
                               autostart = window->autostart_enabled(),
                               check_updates = window->check_updates_at_start()] {
        SettingsSaveOutcome outcome;
        {
            // Saves follow one another; a later click's values, once stored,
            // are not overwritten by an earlier click that ran late.
            std::lock_guard lock(order->mutex);
            if (ticket > order->stored) {
                outcome =
                    save_settings_task(*ctx.api, server, update_server, autostart, check_updates);
                order->stored = ticket;
                order->written = outcome.saved.written;
            } else {
                outcome.saved.written = order->written;
            }
        }
        post_to_ui(ctx.window, [ctx, result = outcome.saved](MainWindow& target) {
            finish_save_settings(ctx, target, result);
        });
        // The old portal hears of the sign-out after the window does.
        if (outcome.ended) {
            (void)api_revoke_session(*ctx.api, std::move(*outcome.ended));
        }
    });
}

void finish_save_settings(const AppContext& ctx, MainWindow& window, SettingsSaved result) {
    if (result.session_dropped) {
        end_user_session(ctx, window);
    }
    if (result.written) {
        show_message(window, *ctx.confirm, QStringLiteral("Информация"),
                     QStringLiteral("Настройки сохранены"));
        if (!window.server_address().trimmed().isEmpty()) {
            run_hook(ctx.hooks->start_portal_info_load);
        }
    } else {
        show_message(window, *ctx.confirm, QStringLiteral("Ошибка"),
                     QStringLiteral("Не удалось сохранить настройки"));
    }
    const bool was_signed_in = window.signed_in();
    QTimer::singleShot(kReturnAfterSaveMs, &window, [ctx, was_signed_in] {
        MainWindow* target = window_on_ui_thread(ctx.window);
        if (target == nullptr) {
            return;
        }
        if (was_signed_in) {
            target->set_current_page(kTicketsPage);
            run_hook(ctx.hooks->start_ticket_list_load);
            run_hook(ctx.hooks->start_unread_count_load);
        } else {
            target->set_current_page(kSignInPage);
            target->set_auth_mode(0);
        }
    });
}

}  // namespace vozor
