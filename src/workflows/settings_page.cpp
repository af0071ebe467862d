#include "workflows/settings_page.h"

#include <QTimer>

#include <string>
#include <utility>

#include "api/endpoints.h"
#include "core/server_address.h"
#include "core/settings.h"
#include "core/shell_integration.h"
#include "core/state.h"
#include "shell/mainwindow.h"
#include "shell/show_message.h"
#include "shell/user_session.h"

namespace vozor::workflows {
namespace {

constexpr int kReturnAfterSaveMs = 800;

void finish_save_settings(const AppContext& ctx, MainWindow& window, bool written) {
    if (written) {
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
            target->set_current_page(MainWindow::TicketsPage);
            run_hook(ctx.hooks->start_ticket_list_load);
            run_hook(ctx.hooks->start_unread_count_load);
        } else {
            target->set_current_page(MainWindow::SignInPage);
            target->set_auth_mode(MainWindow::LoginMode);
        }
    });
}

}  // namespace

std::optional<QString> stored_server_address(const QString& typed) {
    const std::optional<std::string> address = https_address(typed.toStdString());
    if (!address) {
        return std::nullopt;
    }
    return QString::fromStdString(*address);
}

void on_apply_settings(const AppContext& ctx) {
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
    const bool autostart = window->autostart_enabled();
    const bool check_updates = window->check_updates_at_start();
    std::optional<EndedSession> ended = apply_settings_change(
        *ctx.api, SettingsChange{
                      .change =
                          [&](AppSettings& settings) {
                              settings.base_url = server->toStdString();
                              settings.update_base_url = update_server->toStdString();
                              settings.autostart_enabled = autostart;
                              settings.auto_check_updates = check_updates;
                          },
                      // On the writer: the autostart entry follows the stored choice, save by save.
                      .written =
                          [ctx, autostart](bool written) {
                              if (const auto executable = current_executable()) {
                                  set_autostart(autostart, *executable);
                              }
                              post_to_ui(ctx.window, [ctx, written](MainWindow& target) {
                                  finish_save_settings(ctx, target, written);
                              });
                          }});
    if (ended) {
        if (ended->held) {
            sign_out_in_window(ctx, *window);
        }
        revoke_at_portal_later(ctx.api, std::move(*ended));
    }
}

void adopt_stored_portal_address(const AppContext& ctx) {
    queue_store_step(ctx.api->store, [ctx](const SettingsStore& files) {
        const std::string stored = load_settings(files).base_url;
        std::optional<EndedSession> ended = apply_settings_change(
            *ctx.api,
            SettingsChange{.change = [&](AppSettings& settings) { settings.base_url = stored; }});
        if (!ended) {
            return;
        }
        post_to_ui(ctx.window, [ctx, stored](MainWindow& window) {
            window.set_server_address(QString::fromStdString(stored));
            if (window.signed_in()) {
                sign_out_in_window(ctx, window);
                window.set_current_page(MainWindow::SignInPage);
                window.set_auth_mode(MainWindow::LoginMode);
            }
        });
        revoke_at_portal_later(ctx.api, std::move(*ended));
    });
}

}  // namespace vozor::workflows
