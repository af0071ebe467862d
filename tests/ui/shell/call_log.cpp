#include "call_log.h"

#include "shell/mainwindow.h"

namespace vozor::test {

void CallLog::record(const MainWindow& window, QString call) {
    calls_.append(std::move(call));
    menu_open_.append(window.user_menu_open());
}

void CallLog::attach(MainWindow& window) {
    auto& h = window.handlers;
    MainWindow* w = &window;
#define VOZOR_RECORD(name) h.name.install([this, w] { record(*w, QStringLiteral(#name)); });
#define VOZOR_RECORD_ARGS(name)                                                         \
    h.name.install([this, w](auto... args) {                                            \
        QStringList parts{QVariant::fromValue(args).toString()...};                     \
        record(*w, QStringLiteral(#name "(%1)").arg(parts.join(QStringLiteral(", ")))); \
    });
    VOZOR_RECORD(show_tickets_page)
    VOZOR_RECORD(show_new_ticket_page)
    VOZOR_RECORD(show_profile_page)
    VOZOR_RECORD(show_files_page)
    VOZOR_RECORD(show_settings_page)
    VOZOR_RECORD(show_notifications_page)
    VOZOR_RECORD(show_about)
    VOZOR_RECORD(close_about)
    VOZOR_RECORD(sign_out)
    VOZOR_RECORD(open_product_site)
    VOZOR_RECORD(open_developer_site)
    VOZOR_RECORD(dialog_confirmed)
    VOZOR_RECORD(dialog_cancelled)
    VOZOR_RECORD(sign_in)
    VOZOR_RECORD(register_account)
    VOZOR_RECORD(send_password_recovery)
    VOZOR_RECORD_ARGS(open_ticket)
    VOZOR_RECORD_ARGS(ticket_search_changed)
    VOZOR_RECORD_ARGS(hide_closed_toggled)
    VOZOR_RECORD(send_comment)
    VOZOR_RECORD(add_comment_file)
    VOZOR_RECORD_ARGS(remove_comment_file)
    VOZOR_RECORD_ARGS(download_ticket_attachment)
    VOZOR_RECORD(open_due_date_picker)
    VOZOR_RECORD_ARGS(subject_edited)
    VOZOR_RECORD(paste_screenshot)
    VOZOR_RECORD(add_new_ticket_file)
    VOZOR_RECORD_ARGS(remove_new_ticket_file)
    VOZOR_RECORD(create_ticket)
    VOZOR_RECORD(open_watcher_picker)
    VOZOR_RECORD_ARGS(remove_chosen_watcher)
    VOZOR_RECORD_ARGS(toggle_watcher)
    VOZOR_RECORD(watcher_filter_changed)
    VOZOR_RECORD(close_watcher_picker)
    VOZOR_RECORD(calendar_previous_month)
    VOZOR_RECORD(calendar_next_month)
    VOZOR_RECORD_ARGS(calendar_pick_day)
    VOZOR_RECORD(apply_due_date)
    VOZOR_RECORD(cancel_due_date)
    VOZOR_RECORD(clear_due_date)
    VOZOR_RECORD(save_profile)
    VOZOR_RECORD(change_password)
    VOZOR_RECORD(connect_telegram)
    VOZOR_RECORD(disconnect_telegram)
    VOZOR_RECORD(test_telegram)
    VOZOR_RECORD(refresh_notifications)
    VOZOR_RECORD(read_all_notifications)
    VOZOR_RECORD_ARGS(open_notification_ticket)
    VOZOR_RECORD(refresh_files)
    VOZOR_RECORD_ARGS(download_file)
    VOZOR_RECORD(apply_settings)
    VOZOR_RECORD(request_settings_reset)
    VOZOR_RECORD(leave_settings)
#undef VOZOR_RECORD
#undef VOZOR_RECORD_ARGS
}

}  // namespace vozor::test
