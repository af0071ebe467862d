#include "workflows/signin.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "api/endpoints.h"
#include "core/format.h"
#include "core/server_address.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/text.h"
#include "core/worker_pool.h"
#include "shell/tray.h"
#include "shell/user_session.h"
#include "workflows/attachment_intake.h"
#include "workflows/loads.h"
#include "workflows/new_ticket.h"
#include "workflows/workflow_state.h"

namespace vozor::workflows {
namespace {

constexpr std::string_view kRegister = "register";

// Signs the session out now, in memory and in the store, so that it holds
// whatever is queued and however soon the program quits; then revokes it at
// the portal. `stored` and `revoked` get the outcomes, on a worker each.
void sign_out_and_revoke_at_portal(const SharedApiClient& api,
                                   std::function<void(bool)> stored = {},
                                   std::function<void(bool)> revoked = {}) {
    revoke_at_portal_later(api, sign_out_in_memory_and_store(*api, std::move(stored)),
                           std::move(revoked));
}

// The two outcomes of a sign-out, from the store's writer and from the portal's
// worker in either order: when neither took it, the next start may be signed in
// again, and the user is told.
class SignOutOutcome {
public:
    explicit SignOutOutcome(AppContext ctx) : ctx_(std::move(ctx)) {}

    void answer(bool taken) {
        {
            std::lock_guard lock(mutex_);
            taken_ = taken_ || taken;
            if (++answers_ < 2 || taken_) {
                return;
            }
        }
        post_to_ui(ctx_.window, [ctx = ctx_](MainWindow& w) {
            show_message(w, *ctx.confirm, QStringLiteral("Ошибка"),
                         QStringLiteral("Не удалось завершить сеанс: при следующем запуске "
                                        "программа может снова войти под этой учетной записью."));
        });
    }

private:
    AppContext ctx_;
    std::mutex mutex_;
    int answers_ = 0;
    bool taken_ = false;
};

// The portal's own text for a done or failed request, or the given one when it sent none.
void show_outcome(MainWindow& window, Locked<ConfirmState>& confirm,
                  const ApiResult<std::string>& result, const QString& done_text,
                  const QString& failed_text) {
    if (result) {
        show_message(window, confirm, QStringLiteral("Информация"),
                     result->empty() ? done_text : to_qt(*result));
    } else {
        show_message(window, confirm, QStringLiteral("Ошибка"),
                     result.error().empty() ? failed_text : to_qt(result.error()));
    }
}

// The account the client's session belongs to: its portal and its user; empty
// without a user. Takes the settings lock, then the session lock.
std::string session_account(const ApiClient& api) {
    std::string portal;
    {
        std::lock_guard lock(api.settings->mutex);
        portal = https_address(api.settings->value.base_url).value_or(api.settings->value.base_url);
    }
    std::lock_guard lock(api.session->mutex);
    const std::optional<UserDto>& user = api.session->value.user;
    if (!user) {
        return {};
    }
    return portal + '\n' + std::to_string(user->id) + '\n' + user->username;
}

// Drops the unsent work: the new ticket and the comment being written, with
// their files (pasted screenshots deleted).
void drop_unsent_work(MainWindow& window, const AppContext& ctx) {
    ctx.flow->work_account.clear();
    clear_new_ticket_draft(window, ctx);
    window.set_comment_text({});
    clear_comment_attachments(window, ctx);
    window.set_ticket_id(0);
}

void finish_login(MainWindow& window, const AppContext& ctx, const Epoch& epoch,
                  const ApiResult<AuthResponse>& result) {
    ctx.flow->login_running = false;
    if (!epoch.current()) {
        // The user signed out while this login ran: undo what it stored.
        if (result) {
            sign_out_and_revoke_at_portal(ctx.api);
        }
        return;
    }
    if (!result) {
        const QString text = result.error().empty() ? QStringLiteral("Неверный логин и/или пароль!")
                                                    : to_qt(result.error());
        show_message(window, *ctx.confirm, QStringLiteral("Ошибка"), text);
        return;
    }
    // The work kept from a refused session goes back to its own account only.
    const std::string account = session_account(*ctx.api);
    if (account != ctx.flow->work_account) {
        drop_unsent_work(window, ctx);
    }
    ctx.flow->work_account = account;
    window.set_signed_in(true);
    window.set_signed_in_user_label(to_qt(short_user_label(session_user_name(*ctx.api->session))));
    window.set_login_password(QString());
    window.set_current_page(MainWindow::TicketsPage);
    start_signed_in_loads(ctx);
}

void set_registration_done(const AppContext& ctx, bool done) {
    if (ctx.registration_done) {
        std::lock_guard lock(ctx.registration_done->mutex);
        ctx.registration_done->value.done = done;
    }
}

}  // namespace

void on_sign_in(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (!window) {
        return;
    }
    WorkflowState& flow = *ctx.flow;
    if (flow.login_running) {
        return;
    }
    std::string login = to_std(window->login_name());
    std::string password = to_std(window->login_password());
    window->set_login_message(QString());
    window->set_login_message_is_error(false);
    flow.login_running = true;
    // The completion always runs while the window exists, stale or not, so
    // that it can release the running mark.
    QPointer<MainWindow> handle = ctx.window;
    start_worker([ctx, epoch = current_epoch(ctx), handle = std::move(handle),
                  login = std::move(login), password = std::move(password)]() mutable {
        auto result = api_login(*ctx.api, login, password);
        password.assign(password.size(), '\0');
        post_to_ui(std::move(handle),
                   [ctx = std::move(ctx), epoch = std::move(epoch), result = std::move(result)](
                       MainWindow& w) { finish_login(w, ctx, epoch, result); });
    });
}

void on_register_account(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    // One registration at a time: a submit while one runs sends nothing.
    if (!window || portal_call_running(ctx, kRegister)) {
        return;
    }
    RegistrationForm form;
    form.username = to_std(window->registration_login());
    form.email = to_std(window->registration_email());
    form.display_name = to_std(window->registration_display_name());
    form.phone = to_std(window->registration_phone());
    form.organization_inn = to_std(window->registration_inn());
    form.password = to_std(window->registration_password());
    form.password_confirm = to_std(window->registration_password_repeat());
    window->set_registration_message(QString());
    window->set_registration_message_is_error(false);
    set_registration_done(ctx, false);
    run_portal_call(
        ctx, kRegister,
        [form = std::move(form)](ApiClient& api) { return api_register(api, form); },
        [ctx](MainWindow& w, const ApiResult<std::string>& result) {
            set_registration_done(ctx, result.has_value());
            show_outcome(w, *ctx.confirm, result, QStringLiteral("Регистрация успешна."),
                         QStringLiteral("Не удалось завершить регистрацию. "
                                        "Проверьте данные и попробуйте снова."));
        });
}

void on_send_password_recovery(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (!window) {
        return;
    }
    std::string entry = to_std(window->recovery_login());
    window->set_recovery_message(QString());
    window->set_recovery_message_is_error(false);
    if (text::is_blank(entry)) {
        show_message(*window, *ctx.confirm, QStringLiteral("Ошибка"),
                     QStringLiteral("Введите email или логин."));
        return;
    }
    start_worker([ctx, handle = ctx.window, entry = std::move(entry)]() mutable {
        auto result = api_forgot_password(*ctx.api, entry);
        post_to_ui(
            std::move(handle), [ctx = std::move(ctx), result = std::move(result)](MainWindow& w) {
                show_outcome(w, *ctx.confirm, result, QStringLiteral("Инструкции отправлены"),
                             QStringLiteral("Не удалось отправить письмо для "
                                            "восстановления. Проверьте логин или email."));
            });
    });
}

SignOutAnswers told_unless_kept(const AppContext& ctx) {
    auto outcome = std::make_shared<SignOutOutcome>(ctx);
    return SignOutAnswers{.stored = [outcome](bool taken) { outcome->answer(taken); },
                          .revoked = [outcome](bool taken) { outcome->answer(taken); }};
}

void on_sign_out(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    // Nothing to sign out: a click after the one that signed the window out
    // starts nothing.
    if (window == nullptr ||
        (!window->signed_in() && !ctx.flow->login_running && !has_session(*ctx.api->session))) {
        return;
    }
    // The window signs out at the click: whatever is under way for the user
    // that leaves is dropped when it comes back, and the portal's answer
    // changes nothing on screen.
    sign_out_in_window(ctx, *window);
    drop_unsent_work(*window, ctx);
    window->show_login_form();
    SignOutAnswers answers = told_unless_kept(ctx);
    sign_out_and_revoke_at_portal(ctx.api, std::move(answers.stored), std::move(answers.revoked));
}

void on_session_refused(const AppContext& ctx, MainWindow& window) {
    sign_out_in_window(ctx, window);
    window.show_login_form();
    show_message(window, *ctx.confirm, QStringLiteral("Ошибка"),
                 QStringLiteral("Нужно войти заново."));
}

void register_signin_handlers(AppContext& ctx) {
    // The client outlives no window it serves, and holds the context without
    // itself and without the hooks, which it takes back weakly when it runs.
    AppContext base = ctx;
    base.api.reset();
    base.hooks.reset();
    // A session stored at the start is the first to own the work.
    ctx.flow->work_account = session_account(*ctx.api);
    ctx.api->session_refused = [base = std::move(base),
                                hooks = std::weak_ptr<AppHooks>(ctx.hooks)] {
        post_to_ui(base.window, [base, hooks](MainWindow& w) {
            AppContext full = base;
            full.hooks = hooks.lock();
            on_session_refused(full, w);
        });
    };
    auto& h = ctx.window->handlers;
    h.sign_in.install([ctx] { on_sign_in(ctx); });
    h.register_account.install([ctx] { on_register_account(ctx); });
    h.send_password_recovery.install([ctx] { on_send_password_recovery(ctx); });
    h.sign_out.install([ctx] { on_sign_out(ctx); });
}

}  // namespace vozor::workflows
