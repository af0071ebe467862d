/*
 * Ties the profile and notifications pages to the portal. A handler reads the window's fields on
 * the UI thread, moves them into a closure that is given the ApiClient, and a completion writes
 * the answer back to the window. Saving, the password change and the Telegram actions run under a
 * name through run_portal_call and end in a message, while the start_ loads fail quietly and leave
 * what is shown. A successful poll and read-all both end by reloading the list and the count,
 * whose loads are numbered so that overlapping replies cannot overwrite newer ones.
 * register_account_handlers needs ctx.window to be set, since it dereferences it.
 */
#include "workflows/account.h"

#include <nlohmann/json.hpp>

#include <QObject>
#include <QUrl>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/api_client.h"
#include "api/endpoints.h"
#include "core/format.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/text.h"
#include "shell/show_message.h"
#include "shell/tray.h"
#include "workflows/row_builders.h"
#include "workflows/workflow_state.h"

namespace vozor::workflows {
namespace {

const QString kInfoTitle = QStringLiteral("Информация");
const QString kErrorTitle = QStringLiteral("Ошибка");

QString telegram_status_text(bool linked) {
    return linked ? QStringLiteral("Подключено") : QStringLiteral("Не подключено");
}

// ---- Newest-started wins ----
//
// Loads of the list and of the count may overlap (a poll, "Обновить",
// "Прочитать все"). Each start takes the next number of its kind; a reply is
// applied only while its number is still the newest started, so an older
// reply never overwrites a newer one. UI thread.

enum class LoadKind { notification_list, unread_count };

// The load numbers of one WorkflowState. The weak pointer lets the map notice that the state is
// gone without keeping it alive. `started` is indexed by LoadKind, so a new kind needs a larger
// array.
struct LoadOrder {
    std::weak_ptr<WorkflowState> owner;
    std::array<std::uint64_t, 2> started{};
};

// Gives the counter itself, so the caller can both raise and compare it. The map has no lock and
// relies on being used from the UI thread.
std::uint64_t& newest_started(const AppContext& ctx, LoadKind kind) {
    static std::map<const WorkflowState*, LoadOrder> orders;
    // Entries of dead states go before the lookup: the key is a bare address, and a new state
    // placed at an old address would otherwise inherit the old numbers instead of starting at 0.
    for (auto it = orders.begin(); it != orders.end();) {
        it = it->second.owner.expired() ? orders.erase(it) : std::next(it);
    }
    LoadOrder& order = orders[ctx.flow.get()];
    order.owner = ctx.flow;
    return order.started[static_cast<std::size_t>(kind)];
}

// Starts `call` as the newest load of `kind`; `apply` runs only while it is
// still the newest.
template <typename Call, typename Apply>
void run_ordered_load(const AppContext& ctx, LoadKind kind, Call call, Apply apply) {
    // Without a window nothing is counted or sent, so a load that cannot start does not make a
    // running one stale.
    if (!window_on_ui_thread(ctx.window)) {
        return;
    }
    // The number is taken at the start, not on arrival. If a poll starts list load 4 and
    // "Обновить" starts 5, reply 4 is dropped whether it comes before or after reply 5. It is
    // dropped even when 5 fails, and then the shown list stays until the next load.
    const std::uint64_t number = ++newest_started(ctx, kind);
    // The closure holds a copy of ctx, which shares ownership of the state, so the counter's entry
    // cannot expire before the reply is compared with it.
    run_portal_load(ctx, std::move(call),
                    [ctx, kind, number, apply = std::move(apply)](MainWindow& w, auto result) {
                        if (newest_started(ctx, kind) == number) {
                            apply(w, std::move(result));
                        }
                    });
}

// ---- Completions ----

// A field the user edited while the load ran keeps what was typed.
void finish_profile_load(MainWindow& window, std::optional<ProfileDto> profile) {
    if (!profile) {
        return;
    }
    // These fields are offered rather than set, because the user may have edited them meanwhile.
    // The Telegram status below is not typed by anyone and is set outright. Optional values the
    // portal leaves out are offered as empty text.
    window.offer_profile_login(to_qt(profile->username));
    window.offer_profile_email(to_qt(profile->email));
    window.offer_profile_organization(to_qt(profile->organization_name));
    window.offer_profile_display_name(to_qt(profile->display_name.value_or(std::string{})));
    window.offer_profile_phone(to_qt(profile->phone.value_or(std::string{})));
    window.offer_profile_position(to_qt(profile->position.value_or(std::string{})));
    window.set_telegram_status(telegram_status_text(profile->telegram_personal_enabled));
}

// A failed count keeps the last known count, badge and tray.
void finish_unread_count(MainWindow& window, const AppContext& ctx,
                         std::optional<std::int64_t> count) {
    if (!count) {
        return;
    }
    const std::int64_t n = *count;
    // A positive count changes the text but leaves the badge's alert as it was; zero or less
    // clears both. The tray is given the number as it came in either case.
    if (n > 0) {
        window.set_unread_count_text(QString::number(n));
    } else {
        window.set_unread_count_text(QString());
        window.set_unread_badge_alert(false);
    }
    // Both the hooks and the tray may be absent, and the window is updated all the same.
    if (Tray* tray = ctx.hooks ? ctx.hooks->tray.data() : nullptr) {
        tray->update_unread(n);
    }
}

// A failed load keeps the list that is shown.
void finish_notification_list(MainWindow& window, std::optional<NotificationListResponse> reply) {
    if (!reply) {
        return;
    }
    std::vector<NotificationRowData> rows;
    rows.reserve(reply->notifications.size());
    for (const NotificationDto& notification : reply->notifications) {
        rows.push_back(notification_row(notification));
    }
    window.set_notification_rows(std::move(rows));
}

// After read-all and after a successful poll.
void finish_notifications_changed(const AppContext& ctx) {
    // The two loads are of different kinds and count separately, so starting the second does not
    // make the first stale.
    start_notification_list_load(ctx);
    start_unread_count_load(ctx);
}

// The message of an action's outcome: `done` on success, else the failure's
// text ("Ошибка" when it has none).
void show_outcome(const AppContext& ctx, MainWindow& window, const ApiResult<void>& outcome,
                  const QString& done) {
    if (outcome) {
        show_message(window, *ctx.confirm, kInfoTitle, done);
        return;
    }
    // An error without text would give an empty message, so the title stands in for it.
    show_message(window, *ctx.confirm, kErrorTitle,
                 outcome.error().empty() ? kErrorTitle : to_qt(outcome.error()));
}

// Drops the value of a reply and keeps success or the error, so that calls which return data can
// end in show_outcome like those which return none.
template <typename T>
ApiResult<void> status_only(ApiResult<T> result) {
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    return {};
}

// StrictMode rejects a malformed address instead of repairing it. QUrl lower-cases the scheme, so
// "HTTPS" passes too, while plain http, a relative address or one without a host gives false.
bool is_https_address(const std::string& address) {
    const QUrl url(to_qt(address), QUrl::StrictMode);
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty();
}

// ---- Handlers ----

void on_save_profile(const AppContext& ctx) {
    // The running check comes before the fields are read and the old message is cleared, so a
    // second click during a save changes nothing on the page.
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (!window || portal_call_running(ctx, "save-profile")) {
        return;
    }
    // The texts are copied here because the request's closure is given the ApiClient and not the
    // window.
    std::string name = to_std(window->profile_display_name());
    std::string phone = to_std(window->profile_phone());
    std::string position = to_std(window->profile_position());
    window->set_profile_message(QString());
    window->set_profile_message_is_error(false);
    // The reply is not shown: the page keeps what was typed.
    run_portal_call(
        ctx, "save-profile",
        [name = std::move(name), phone = std::move(phone), position = std::move(position)](
            ApiClient& api) { return status_only(api_save_profile(api, name, phone, position)); },
        [ctx](MainWindow& w, ApiResult<void> outcome) {
            show_outcome(ctx, w, outcome, QStringLiteral("Профиль сохранен"));
        });
}

// The new password and its repeat are not compared here: all three texts go to the portal and its
// answer is shown. The running check matters because the fields are emptied as soon as the call
// starts, and a second click would otherwise submit empty passwords.
void on_change_password(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (!window || portal_call_running(ctx, "change-password")) {
        return;
    }
    std::string current = to_std(window->current_password());
    std::string fresh = to_std(window->new_password());
    std::string repeat = to_std(window->password_repeat());
    window->set_password_message(QString());
    window->set_password_message_is_error(false);
    run_portal_call(
        ctx, "change-password",
        [current = std::move(current), fresh = std::move(fresh), repeat = std::move(repeat)](
            ApiClient& api) { return api_change_password(api, current, fresh, repeat); },
        [ctx](MainWindow& w, ApiResult<void> outcome) {
            show_outcome(ctx, w, outcome, QStringLiteral("Пароль изменен"));
        });
    // The texts are on their way; the window keeps no password.
    window->set_current_password(QString());
    // Cleared without waiting for the outcome, so after a refusal the user types all three again.
    window->set_new_password(QString());
    window->set_password_repeat(QString());
}

void on_connect_telegram(const AppContext& ctx) {
    run_portal_call(
        ctx, "telegram-connect",
        [](ApiClient& api) {
            return request_telegram_connect(api, ApiMethod::Post, "/profile/telegram/connect",
                                            JsonBody::object(), true, true);
        },
        [ctx](MainWindow& w, ApiResult<TelegramConnectResponse> reply) {
            // The address comes from the reply, so it is opened only when it is a well-formed
            // https one and there are hooks to open it with.
            if (reply && reply->connect_url && is_https_address(*reply->connect_url) && ctx.hooks) {
                run_hook(ctx.hooks->open_url, to_qt(*reply->connect_url));
            }
            // This moves the reply away, so it has to come after the last use of connect_url.
            show_outcome(ctx, w, status_only(std::move(reply)),
                         QStringLiteral("Откройте Telegram"));
            // The link exists once the portal says so.
            start_telegram_status_load(ctx);
        });
}

void on_disconnect_telegram(const AppContext& ctx) {
    run_portal_call(
        ctx, "telegram-disconnect",
        [](ApiClient& api) {
            return api_send(api, ApiMethod::Post, "/profile/telegram/disconnect",
                            JsonBody::object(), true);
        },
        [ctx](MainWindow& w, ApiResult<void> outcome) {
            // Success sets the status directly, with no reload; a failure leaves the shown status
            // alone.
            if (outcome) {
                w.set_telegram_status(telegram_status_text(false));
            }
            show_outcome(ctx, w, outcome, QStringLiteral("Telegram отключен"));
        });
}

void on_test_telegram(const AppContext& ctx) {
    run_portal_call(
        ctx, "telegram-test",
        [](ApiClient& api) {
            return api_send(api, ApiMethod::Post, "/profile/telegram/test", JsonBody::object(),
                            true);
        },
        [ctx](MainWindow& w, ApiResult<void> outcome) {
            show_outcome(ctx, w, outcome, QStringLiteral("Тест отправлен"));
        });
}

// The reloads follow whatever the outcome; a failure is also told.
void on_read_all_notifications(const AppContext& ctx) {
    run_portal_load(
        ctx,
        [](ApiClient& api) {
            return api_send(api, ApiMethod::Post, "/notifications/read-all", JsonBody::object(),
                            true);
        },
        [ctx](MainWindow& w, ApiResult<void> outcome) {
            if (!outcome) {
                // The success text can be empty because this branch runs on failure alone.
                show_outcome(ctx, w, outcome, QString());
            }
            finish_notifications_changed(ctx);
        });
}

// Opening the profile page refreshes the Telegram status; leaving it empties the
// password fields.
void follow_profile_page(const AppContext& ctx, MainWindow& window) {
    // The last known answer to "is this the profile page" is shared with the slot across signals.
    // It starts from the current page, so registering while the profile is open triggers no load.
    auto shown = std::make_shared<bool>(window.current_page() == MainWindow::ProfilePage);
    // The window is also the context object, so the connection ends with it.
    QObject::connect(&window, &MainWindow::current_pageChanged, &window, [ctx, shown] {
        MainWindow* w = window_on_ui_thread(ctx.window);
        if (!w) {
            return;
        }
        const bool now = w->current_page() == MainWindow::ProfilePage;
        // Moving between two other pages gives false both times and does nothing. Going from the
        // profile to another page turns true into false and clears the passwords.
        if (now == *shown) {
            return;
        }
        *shown = now;
        if (now) {
            start_telegram_status_load(ctx);
        } else {
            w->set_current_password(QString());
            w->set_new_password(QString());
            w->set_password_repeat(QString());
        }
    });
}

}  // namespace

void start_profile_load(const AppContext& ctx) {
    run_portal_load(
        ctx, [](ApiClient& api) { return value_of(api_get_profile(api)); },
        [](MainWindow& w, std::optional<ProfileDto> profile) {
            finish_profile_load(w, std::move(profile));
        });
}

// Sends the same request as start_profile_load but ignores the other fields of the answer. A
// failed load keeps the status shown.
void start_telegram_status_load(const AppContext& ctx) {
    run_portal_load(
        ctx, [](ApiClient& api) { return value_of(api_get_profile(api)); },
        [](MainWindow& w, std::optional<ProfileDto> profile) {
            if (profile) {
                w.set_telegram_status(telegram_status_text(profile->telegram_personal_enabled));
            }
        });
}

void start_unread_count_load(const AppContext& ctx) {
    run_ordered_load(
        ctx, LoadKind::unread_count, [](ApiClient& api) { return value_of(api_unread_count(api)); },
        [ctx](MainWindow& w, std::optional<std::int64_t> count) {
            finish_unread_count(w, ctx, count);
        });
}

void start_notification_list_load(const AppContext& ctx) {
    run_ordered_load(
        ctx, LoadKind::notification_list,
        [](ApiClient& api) { return value_of(api_list_notifications(api, false, 200)); },
        [](MainWindow& w, std::optional<NotificationListResponse> reply) {
            finish_notification_list(w, std::move(reply));
        });
}

void start_notification_poll(const AppContext& ctx) {
    run_portal_load(
        ctx,
        [](ApiClient& api) {
            // Just the success of the poll is kept, not its notifications, so the list and count
            // are reloaded even when the poll brought nothing new. The last known id is read
            // inside the closure, when the request runs.
            return api_poll_notifications(api, last_notification_id(api), 50).has_value();
        },
        [ctx](MainWindow&, bool polled) {
            if (polled) {
                finish_notifications_changed(ctx);
            }
        });
}

// Each handler keeps its own copy of ctx made here, so ctx must be filled in before this call:
// members assigned later are not seen by the handlers.
void register_account_handlers(AppContext& ctx) {
    auto& h = ctx.window->handlers;
    h.refresh_notifications.install([ctx] { start_notification_list_load(ctx); });
    h.read_all_notifications.install([ctx] { on_read_all_notifications(ctx); });
    h.save_profile.install([ctx] { on_save_profile(ctx); });
    h.change_password.install([ctx] { on_change_password(ctx); });
    h.connect_telegram.install([ctx] { on_connect_telegram(ctx); });
    h.disconnect_telegram.install([ctx] { on_disconnect_telegram(ctx); });
    h.test_telegram.install([ctx] { on_test_telegram(ctx); });
    follow_profile_page(ctx, *ctx.window);
}

}  // namespace vozor::workflows
