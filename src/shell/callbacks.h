#pragma once

// Every callback that QML raises on MainWindow, declared once. Each entry is
// X0(name), X1(name, Arg), X2(name, Arg1, Arg2) or X3(name, Arg1, Arg2,
// Arg3); MainWindow expands the list into its handler slots and invokables,
// and tests expand it to visit every slot. Ids arrive from QML as numbers;
// qint64 keeps ids above 2^31. comment_edited, subject_edited_at and
// description_edited_at (position, removed, added) are the place of each of
// the user's edits of the comment editor and of the new ticket's subject and
// description, in UTF-16 units of their text (the inputs' edited_at).
//
// restore_key_focus is not here: MainWindow handles it itself.

#define VOZOR_CALLBACKS(X0, X1, X2, X3)             \
    /* Navigation and shell */                      \
    X0(show_tickets_page)                           \
    X0(show_new_ticket_page)                        \
    X0(show_profile_page)                           \
    X0(show_files_page)                             \
    X0(show_settings_page)                          \
    X0(show_notifications_page)                     \
    X0(show_about)                                  \
    X0(close_about)                                 \
    X0(sign_out)                                    \
    X0(open_product_site)                           \
    X0(open_developer_site)                         \
    /* Message dialog */                            \
    X0(dialog_confirmed)                            \
    X0(dialog_cancelled)                            \
    /* Sign-in screen */                            \
    X0(sign_in)                                     \
    X0(register_account)                            \
    X0(send_password_recovery)                      \
    /* Ticket list */                               \
    X1(open_ticket, qint64)                         \
    X1(ticket_search_changed, QString)              \
    X1(hide_closed_toggled, bool)                   \
    /* Ticket detail */                             \
    X0(send_comment)                                \
    X3(comment_edited, int, int, int)               \
    X0(add_comment_file)                            \
    X1(remove_comment_file, int)                    \
    X2(download_ticket_attachment, qint64, QString) \
    X0(open_due_date_picker)                        \
    /* New ticket and its pickers */                \
    X1(subject_edited, QString)                     \
    X3(subject_edited_at, int, int, int)            \
    X3(description_edited_at, int, int, int)        \
    X0(paste_screenshot)                            \
    X0(add_new_ticket_file)                         \
    X1(remove_new_ticket_file, int)                 \
    X0(create_ticket)                               \
    X0(open_watcher_picker)                         \
    X1(remove_chosen_watcher, qint64)               \
    X1(toggle_watcher, qint64)                      \
    X0(watcher_filter_changed)                      \
    X0(close_watcher_picker)                        \
    X0(calendar_previous_month)                     \
    X0(calendar_next_month)                         \
    X1(calendar_pick_day, int)                      \
    X0(apply_due_date)                              \
    X0(cancel_due_date)                             \
    X0(clear_due_date)                              \
    /* Profile */                                   \
    X0(save_profile)                                \
    X0(change_password)                             \
    X0(connect_telegram)                            \
    X0(disconnect_telegram)                         \
    X0(test_telegram)                               \
    /* Notifications */                             \
    X0(refresh_notifications)                       \
    X0(read_all_notifications)                      \
    X1(open_notification_ticket, qint64)            \
    /* Files */                                     \
    X0(refresh_files)                               \
    X2(download_file, qint64, QString)              \
    /* Settings */                                  \
    X0(apply_settings)                              \
    X0(request_settings_reset)                      \
    X0(leave_settings)
