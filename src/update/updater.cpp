/*
 * Connects update checks, the install and the settling of the last script run to the main window's
 * dialog. register_update_handlers sets two hooks and starts the settling; slow work runs on other
 * threads, which post their results back to the UI thread. A check fetches the feed on a worker,
 * and finish_update_check then stores the offer as the dialog's pending action and shows it. An
 * install runs on its own thread and ends in quitting or in a failure dialog. The shared Updater
 * keeps checks out of the way of an install or a settling, while ConfirmState, used under its
 * mutex, holds the pending action and any check put off by the dialog.
 */
#include "update/updater.h"

#include <QCoreApplication>

#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include "core/text.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "shell/show_message.h"
#include "update/folders.h"
#include "update/script.h"

namespace vozor {
namespace update {
namespace {

// The length comes from the view, which need not end in a null character. Bytes that are not valid
// UTF-8 become replacement characters.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What the hooks share: the options, whether an install is under way, and whether the last
// script run is still being settled (UI thread), with the check asked for meanwhile.
struct Updater {
    // Read from worker threads without a lock, so it must not change once the hooks are
    // registered.
    UpdaterOptions options;
    // Set by the first install request and cleared only when that install fails; after a success
    // it stays set while the program quits.
    std::atomic<bool> installing = false;
    bool settling = false;
    // Empty when no check waits; otherwise it holds that check's `interactive`.
    std::optional<bool> check_after_settling;
};

// The context without its hooks (they hold it), taken back weakly when a hook runs.
struct HookContext {
    AppContext base;
    // The hooks' own functions capture this object, so a strong pointer would form a cycle and
    // they would never be freed.
    std::weak_ptr<AppHooks> hooks;

    // Gives nothing once the hooks are gone, which tells a late callback to stop. The returned
    // context owns the hooks for as long as it lives.
    std::optional<AppContext> get() const {
        AppContext full = base;
        full.hooks = hooks.lock();
        if (!full.hooks) {
            return std::nullopt;
        }
        return full;
    }
};

// True while the dialog must stay as it is; a check asked for meanwhile runs once it
// closes.
bool check_waits(Locked<ConfirmState>& confirm, bool interactive) {
    std::lock_guard lock(confirm.mutex);
    if (!confirm.value.held && !confirm.value.waiting_report) {
        return false;
    }
    // Waiting checks merge into one, which is interactive if any of them was: a quiet check after
    // an interactive one leaves the value true.
    confirm.value.waiting_check = confirm.value.waiting_check.value_or(false) || interactive;
    return true;
}

// The tests made before the fetch are repeated, because an install may have begun or the dialog
// may have become held meanwhile. The answer is then dropped, and for a held dialog a new check is
// noted. A check that is not interactive shows nothing but an offer.
void finish_update_check(MainWindow& window, const AppContext& ctx, Updater& updater,
                         const UpdateCheckResult& result, bool interactive) {
    if (updater.installing || check_waits(*ctx.confirm, interactive)) {
        return;
    }
    if (std::holds_alternative<NoUpdate>(result)) {
        if (interactive) {
            show_update_notice(window, *ctx.confirm, QStringLiteral("Обновления"),
                               QStringLiteral("Обновлений нет."));
        }
    } else if (const auto* failure = std::get_if<CheckFailure>(&result)) {
        if (interactive) {
            show_update_notice(window, *ctx.confirm, QStringLiteral("Ошибка обновления"),
                               qt(failure->text));
        }
    } else {
        const auto& offer = std::get<UpdateOffer>(result);
        {
            // The action is stored before the dialog appears, so a quick confirm already finds
            // this offer. The block releases the mutex before the window is touched.
            std::lock_guard lock(ctx.confirm->mutex);
            ctx.confirm->value.pending = InstallUpdateAction{offer};
        }
        show_update_dialog(window, QStringLiteral("Доступно обновление"),
                           offer_message(offer, updater.options.current_version),
                           QStringLiteral("Обновить"), QStringLiteral("Позже"));
    }
}

void check_for_updates(const AppContext& ctx, const std::shared_ptr<Updater>& updater,
                       bool interactive) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    // check_waits stands last because it also records the check: with no window or during an
    // install the request is dropped, not put off.
    if (window == nullptr || updater->installing || check_waits(*ctx.confirm, interactive)) {
        return;
    }
    const std::string address = window->update_server_address().toStdString();
    if (text::is_blank(address)) {
        if (interactive) {
            show_update_notice(*window, *ctx.confirm, QStringLiteral("Обновления"),
                               QStringLiteral("Адрес сервера обновлений не указан."));
        }
        return;
    }
    // As in check_waits, one merged request is kept; settle_last_run runs it when it is done.
    if (updater->settling) {
        // The last run's folder is being put right: no package lands in it meanwhile.
        updater->check_after_settling =
            updater->check_after_settling.value_or(false) || interactive;
        return;
    }
    // The address was read from the window above, on the UI thread. The worker has its own copy
    // and reaches the window only through post_to_ui.
    start_worker([ctx, updater, address, interactive] {
        UpdateCheckResult result =
            fetch_update_feed(address, updater->options.current_version, updater->options.feed);
        post_to_ui(ctx.window,
                   [ctx, updater, result = std::move(result), interactive](MainWindow& target) {
                       finish_update_check(target, ctx, *updater, result, interactive);
                   });
    });
}

void finish_update_install(MainWindow& window, const AppContext& ctx, Updater& updater,
                           const std::expected<void, std::string>& result) {
    // `installing` stays set on this path, so neither a check nor a second install can begin while
    // the program is closing.
    if (result) {
        if (updater.options.quit) {
            updater.options.quit();
        }
        return;
    }
    updater.installing = false;
    show_update_failure(window, *ctx.confirm, qt(result.error()));
}

void start_update_install(const AppContext& ctx, const std::shared_ptr<Updater>& updater,
                          const UpdateOffer& offer) {
    // exchange sets the flag and reports its old value in one step, so of two requests only one
    // goes on. It is not reached when there is no window, which leaves the flag clear.
    if (window_on_ui_thread(ctx.window) == nullptr || updater->installing.exchange(true)) {
        return;
    }
    InstallSetup setup = updater->options.install_setup();
    // A thread of its own, not the shared pool: a download may take minutes, and quitting
    // meanwhile must not wait for it.
    std::thread([ctx, updater, offer, setup = std::move(setup)] {
        const QPointer<MainWindow> window = ctx.window;
        // Called on the install thread, so a report is posted to the UI thread instead of being
        // shown from here.
        const ProgressCallback progress = [window](std::uint64_t downloaded, std::uint64_t total) {
            post_to_ui(window, [downloaded, total](MainWindow& target) {
                show_update_progress(target, downloaded, total);
            });
        };
        auto result = apply_update(offer, progress, setup);
        post_to_ui(window, [ctx, updater, result = std::move(result)](MainWindow& target) {
            finish_update_install(target, ctx, *updater, result);
        });
    }).detach();
}

// Takes the outcome of the last script run (rolling an interrupted run back) on a worker,
// then reports a failure and runs the check that waited. Quitting waits for the rollback.
void settle_last_run(const HookContext& hook, const std::shared_ptr<Updater>& updater,
                     std::filesystem::path outcome_file) {
    // Set before the worker starts, so a check asked for right after registration already waits.
    updater->settling = true;
    // The exit hold is taken while the capture is built, before the worker can run. It sits in an
    // optional so that the task can give it up before its own end.
    start_worker(Lane::transfer, [hook, updater, outcome_file = std::move(outcome_file),
                                  exit_guard = std::optional(worker_pool().hold_exit())]() mutable {
        std::optional<std::string> failure = updater->options.take_outcome(outcome_file);
        // Only taking the outcome must keep the program from quitting; showing the result need
        // not.
        exit_guard.reset();
        post_to_ui(
            hook.base.window, [hook, updater, failure = std::move(failure)](MainWindow& window) {
                auto ctx = hook.get();
                if (!ctx) {
                    return;
                }
                // Must come before the waiting check runs, or check_for_updates would just put it
                // off again.
                updater->settling = false;
                if (failure) {
                    show_report(window, *ctx->confirm, QStringLiteral("Ошибка обновления"),
                                qt(*failure));
                }
                // exchange empties the slot, so the check runs once. The condition asks whether a
                // check waits, not whether it is interactive: a stored false still runs a quiet
                // one.
                if (const auto check = std::exchange(updater->check_after_settling, std::nullopt)) {
                    check_for_updates(*ctx, updater, *check);
                }
            });
    });
}

}  // namespace

// Progress is reset as well, so nothing from an earlier download shows, and the dialog becomes
// visible only after its parts are set. It does not touch ConfirmState: callers store the pending
// action first.
void show_update_dialog(MainWindow& window, const QString& title, const QString& message,
                        const QString& confirm, const QString& cancel) {
    window.set_dialog_title(title);
    window.set_dialog_message(message);
    window.set_dialog_confirm_text(confirm);
    window.set_dialog_cancel_text(cancel);
    window.set_dialog_progress_visible(false);
    window.set_dialog_progress(0);
    window.set_dialog_progress_text({});
    window.set_dialog_visible(true);
    window.restore_key_focus();
}

// Replaces the pending action, so that OK on a notice cannot confirm an offer left from an earlier
// dialog.
void show_update_notice(MainWindow& window, Locked<ConfirmState>& confirm, const QString& title,
                        const QString& message) {
    {
        std::lock_guard lock(confirm.mutex);
        confirm.value.pending = NoticeAction{};
    }
    show_update_dialog(window, title, message, QStringLiteral("OK"), {});
}

// Unlike a notice this sets `held`, which makes check_waits put checks off, so the error text is
// not replaced by a new offer.
void show_update_failure(MainWindow& window, Locked<ConfirmState>& confirm, const QString& text) {
    {
        std::lock_guard lock(confirm.mutex);
        confirm.value.pending = NoticeAction{};
        confirm.value.held = true;
    }
    show_update_dialog(window, QStringLiteral("Ошибка обновления"), text, QStringLiteral("OK"), {});
}

void show_update_progress(MainWindow& window, std::uint64_t downloaded, std::uint64_t total) {
    window.set_dialog_progress_visible(true);
    // Without a known length there is no share to show; returning here also keeps the division
    // below away from zero.
    if (total == 0) {
        window.set_dialog_progress(0);
        window.set_dialog_progress_text(QStringLiteral("Загрузка..."));
        return;
    }
    // 75 of 300 bytes give 0.25, a quarter of the bar and the text 25%; 2 of 3 are rounded to 67%.
    const float fraction = static_cast<float>(downloaded) / static_cast<float>(total);
    window.set_dialog_progress(std::min(fraction, 1.0f));
    const auto percent = static_cast<std::int32_t>(std::round(fraction * 100.0f));
    window.set_dialog_progress_text(QStringLiteral("Загрузка: %1%").arg(percent));
}

// The three values go into a single arg call, so a "%1" inside the notes stays plain text; chained
// calls would fill it in.
QString offer_message(const UpdateOffer& offer, std::string_view current_version) {
    return QStringLiteral("Доступна версия %1. Текущая версия %2.\n\nЧто нового:\n%3")
               .arg(qt(offer.version), qt(current_version), qt(offer.notes)) +
           QStringLiteral(
               "\n\nВо время обновления приложение будет перезапущено автоматически.\nОбновить "
               "сейчас?");
}

void register_update_handlers(AppContext& ctx, UpdaterOptions options,
                              std::filesystem::path outcome_file) {
    if (!options.quit) {
        options.quit = [] { QCoreApplication::quit(); };
    }
    auto updater = std::make_shared<Updater>();
    updater->options = std::move(options);
    // The weak pointer is taken from `ctx`, and the next line drops the strong one that came with
    // the copied context.
    HookContext hook{ctx, ctx.hooks};
    hook.base.hooks.reset();
    ctx.hooks->check_for_updates = [hook, updater](bool interactive) {
        if (auto full = hook.get()) {
            check_for_updates(*full, updater, interactive);
        }
    };
    ctx.hooks->start_update_install = [hook, updater](const UpdateOffer& offer) {
        if (auto full = hook.get()) {
            start_update_install(*full, updater, offer);
        }
    };

    // An empty path stands for the default folder. If there is none, nothing is settled, and
    // checks run without waiting.
    if (outcome_file.empty()) {
        const std::filesystem::path folder = default_updates_folder();
        if (folder.empty()) {
            return;
        }
        outcome_file = folder / kOutcomeName;
    }
    settle_last_run(hook, updater, std::move(outcome_file));
}

}  // namespace update

// The options keep their defaults; an empty `quit` is filled in at registration.
update::UpdaterOptions program_updater_options() {
    return {};
}

void register_update_handlers(AppContext& ctx) {
    update::register_update_handlers(ctx, program_updater_options());
}

}  // namespace vozor
