#pragma once

// The updater on the UI thread: the check and the install as the window's hooks, their
// completions, and the updater's two ways of showing the message dialog.

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>

#include "core/locked.h"
#include "update/feed.h"
#include "update/install.h"
#include "update/script.h"

namespace vozor {

class MainWindow;
struct AppContext;
struct ConfirmState;

namespace update {

struct UpdaterOptions {
    std::string current_version{kCurrentVersion};
    FeedTimeouts feed;
    // Made on the UI thread for each install.
    std::function<InstallSetup()> install_setup = default_install_setup;
    // After a successful install: ends the program so the script can go on.
    std::function<void()> quit;
    // The last script run's outcome (take_update_outcome); on a worker, once per start.
    std::function<std::optional<std::string>(const std::filesystem::path&)> take_outcome =
        take_update_outcome;
};

// Sets the four texts, hides the progress and shows the dialog; an empty cancel text gives
// the one-button form.
void show_update_dialog(MainWindow& window, const QString& title, const QString& message,
                        const QString& confirm, const QString& cancel);
// A one-button message whose pending confirmation is a plain notice.
void show_update_notice(MainWindow& window, Locked<ConfirmState>& confirm, const QString& title,
                        const QString& message);
// The report of a failed update: "Ошибка обновления" with `text` and one button. It holds
// the dialog until the user closes it: messages and update checks wait behind it.
void show_update_failure(MainWindow& window, Locked<ConfirmState>& confirm, const QString& text);
// The progress display for (downloaded, total); total 0 shows "Загрузка...".
void show_update_progress(MainWindow& window, std::uint64_t downloaded, std::uint64_t total);

// "Доступна версия …" with the offer's notes.
QString offer_message(const UpdateOffer& offer, std::string_view current_version);

// Installs check_for_updates and start_update_install into the context's hooks, and takes
// the outcome of the last script run from `outcome_file` (the default updates folder's when
// empty) on a worker, rolling an interrupted run back there: its failure is reported once
// the dialog is free (show_report), and update checks wait until it is taken. UI thread,
// once, from the wiring.
void register_update_handlers(AppContext& ctx, UpdaterOptions options = {},
                              std::filesystem::path outcome_file = {});

}  // namespace update

// The options of the program's updater: what register_update_handlers(ctx) below installs.
update::UpdaterOptions program_updater_options();

// The program's updater, as the wiring installs it.
void register_update_handlers(AppContext& ctx);

}  // namespace vozor
