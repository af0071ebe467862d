#pragma once

// MainWindow: the one object through which the logic and the QML UI meet.
// Typed properties hold the whole shared UI state, list models hold the lists
// (a refresh tells the views only what changed), and each callback raised by
// QML runs the handler that the wiring installed in `handlers`. QML reaches
// the single instance as the singleton `App` of the module Vozor.App.
//
// Threads: UI thread only. Workers never touch it; they post closures that
// reach it through a QPointer (app_context.h).

#include <QtQml/qqml.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <functional>
#include <utility>
#include <vector>

#include "shell/callbacks.h"
#include "shell/list_models.h"
#include "shell/row_types.h"

class QQmlEngine;
class QJSEngine;

// A read-write property with its getter, setter and change signal. The setter
// emits only when the value changes.
#define VOZOR_PROPERTY(Type, name, ...)                                   \
    Q_PROPERTY(Type name READ name WRITE set_##name NOTIFY name##Changed) \
public:                                                                   \
    void set_##name(const Type& value) {                                  \
        change_##name(value);                                             \
    }                                                                     \
    VOZOR_PROPERTY_VALUE(Type, name, __VA_ARGS__)

// What a property holds: its getter, its change signal, and change_<name>,
// which stores a value and emits only when it differs.
#define VOZOR_PROPERTY_VALUE(Type, name, ...) \
public:                                       \
    Type name() const {                       \
        return m_##name;                      \
    }                                         \
    Q_SIGNAL void name##Changed();            \
                                              \
private:                                      \
    void change_##name(const Type& value) {   \
        if (m_##name == value)                \
            return;                           \
        m_##name = value;                     \
        emit name##Changed();                 \
    }                                         \
    Type m_##name{__VA_ARGS__};

// A list model of row records; set_<name>(rows) hands over the new list.
#define VOZOR_ROW_LIST(Row, name)                             \
    Q_PROPERTY(vozor::ListModelBase* name READ name CONSTANT) \
public:                                                       \
    ListModelBase* name() const {                             \
        return m_##name;                                      \
    }                                                         \
    RowListModel<Row>& name##_model() const {                 \
        return *m_##name;                                     \
    }                                                         \
    void set_##name(std::vector<Row> rows) {                  \
        m_##name->set_rows(std::move(rows));                  \
    }                                                         \
                                                              \
private:                                                      \
    RowListModel<Row>* m_##name = new RowListModel<Row>(this);

// A list model of texts; set_<name>(items) hands over the new list.
#define VOZOR_STRING_LIST(name)                               \
    Q_PROPERTY(vozor::ListModelBase* name READ name CONSTANT) \
public:                                                       \
    ListModelBase* name() const {                             \
        return m_##name;                                      \
    }                                                         \
    StringListModel& name##_model() const {                   \
        return *m_##name;                                     \
    }                                                         \
    void set_##name(QStringList items) {                      \
        m_##name->set_items(std::move(items));                \
    }                                                         \
                                                              \
private:                                                      \
    StringListModel* m_##name = new StringListModel(this);

// Properties and lists that belong to the signed-in user: the same, and
// reset_user_scoped() puts them back to their first value.
#define VOZOR_USER_PROPERTY(Type, name, ...)    \
    VOZOR_PROPERTY(Type, name, __VA_ARGS__)     \
    UserScoped user_scoped_##name{user_resets_, \
                                  [](MainWindow& w) { w.set_##name(Type{__VA_ARGS__}); }};
#define VOZOR_USER_ROW_LIST(Row, name) \
    VOZOR_ROW_LIST(Row, name)          \
    UserScoped user_scoped_##name{user_resets_, [](MainWindow& w) { w.set_##name({}); }};
#define VOZOR_USER_STRING_LIST(name) \
    VOZOR_STRING_LIST(name)          \
    UserScoped user_scoped_##name{user_resets_, [](MainWindow& w) { w.set_##name({}); }};
// The text of a field that a load fills while the user may be typing into it:
// the same, but the field's edits come through edit_<name>(text), and a load
// hands its value to offer_<name>(text), which is taken only while the user
// has not edited the field since the logic last set it (set_<name>). A load
// that lands while the user types thus leaves the field's text, caret and
// undo history as they are, and the property holds what the field shows.
#define VOZOR_FIELD_PROPERTY(name)                                           \
    Q_PROPERTY(QString name READ name WRITE set_##name NOTIFY name##Changed) \
public:                                                                      \
    void set_##name(const QString& value) {                                  \
        m_##name##_edited = false;                                           \
        change_##name(value);                                                \
    }                                                                        \
    Q_INVOKABLE void edit_##name(const QString& value) {                     \
        m_##name##_edited = true;                                            \
        change_##name(value);                                                \
    }                                                                        \
    void offer_##name(const QString& value) {                                \
        if (!m_##name##_edited)                                              \
            change_##name(value);                                            \
    }                                                                        \
    VOZOR_PROPERTY_VALUE(QString, name)                                      \
    bool m_##name##_edited = false;
#define VOZOR_USER_FIELD_PROPERTY(name) \
    VOZOR_FIELD_PROPERTY(name)          \
    UserScoped user_scoped_##name{user_resets_, [](MainWindow& w) { w.set_##name({}); }};

// The user's unsent work (the comment and the new ticket being written, the
// ticket the comment is on, the files waiting to be sent): it belongs to the
// signed-in user, but reset_user_scoped() leaves it, so that it outlives a
// session the portal refused. The sign-in code drops it.
#define VOZOR_WORK_PROPERTY(Type, name, ...) VOZOR_PROPERTY(Type, name, __VA_ARGS__)
#define VOZOR_WORK_ROW_LIST(Row, name) VOZOR_ROW_LIST(Row, name)

// The text of an editor that the logic also changes: the same, and
// take_from_<name>(position, length) takes that span of UTF-16 units off as
// an edit of the editor (nothing for a span that is empty or not in the
// text). text_taken("<name>", position, length) asks the editor to make that
// edit; the property then holds the rest, whether or not an editor was there
// to tell it. The edit leaves the caret and the selection at their places in
// what stays and keeps the undo history: in a text area it is an undo step of
// its own, in a text field it is one step with the run of typing next to it,
// before it or after it (as typing over a selection is there).
// A composition in progress stays at the caret through the edit. What comes
// after it may change that: the message dialog takes the focus, so Qt drops
// the selection and an input method commits its composition.
#define VOZOR_EDITOR_PROPERTY(name)                                             \
    VOZOR_WORK_PROPERTY(QString, name)                                          \
public:                                                                         \
    void take_from_##name(int position, int length) {                           \
        if (position < 0 || length <= 0 || position + length > m_##name.size()) \
            return;                                                             \
        const QString rest = QString(m_##name).remove(position, length);        \
        emit text_taken(QStringLiteral(#name), position, length);               \
        set_##name(rest);                                                       \
    }                                                                           \
                                                                                \
private:

// The callbacks of callbacks.h: a handler slot each, and the invokable that
// QML calls to raise it.
#define VOZOR_HANDLER_SLOT0(name) Callback<> name;
#define VOZOR_HANDLER_SLOT1(name, A) Callback<A> name;
#define VOZOR_HANDLER_SLOT2(name, A, B) Callback<A, B> name;
#define VOZOR_HANDLER_SLOT3(name, A, B, C) Callback<A, B, C> name;
#define VOZOR_INVOKABLE0(name) \
    Q_INVOKABLE void name() {  \
        handlers.name.raise(); \
    }
#define VOZOR_INVOKABLE1(name, A) \
    Q_INVOKABLE void name(A a) {  \
        handlers.name.raise(a);   \
    }
#define VOZOR_INVOKABLE2(name, A, B)  \
    Q_INVOKABLE void name(A a, B b) { \
        handlers.name.raise(a, b);    \
    }
#define VOZOR_INVOKABLE3(name, A, B, C)    \
    Q_INVOKABLE void name(A a, B b, C c) { \
        handlers.name.raise(a, b, c);      \
    }

namespace vozor {

// One handler slot. Raising an empty slot does nothing. While the handler
// runs the slot is empty, so the same callback raised from inside it does
// nothing.
template <typename... Args>
class Callback {
public:
    using Handler = std::function<void(Args...)>;

    void install(Handler handler) { handler_ = std::move(handler); }
    bool installed() const { return static_cast<bool>(handler_); }

    void raise(Args... args) {
        if (!handler_) {
            return;
        }
        Handler running = std::exchange(handler_, nullptr);
        running(args...);
        if (!handler_) {
            handler_ = std::move(running);
        }
    }

private:
    Handler handler_;
};

class MainWindow : public QObject {
    Q_OBJECT

    // Filled by the user-scoped members below, so it comes first.
    using UserReset = void (*)(MainWindow&);
    std::vector<UserReset> user_resets_;
    struct UserScoped {
        UserScoped(std::vector<UserReset>& resets, UserReset reset) { resets.push_back(reset); }
    };

public:
    // The values of current_page; QML reads them as App.TicketsPage and so on.
    enum Page {
        SignInPage = 0,
        TicketsPage = 1,
        NewTicketPage = 2,
        ProfilePage = 3,
        FilesPage = 4,
        NotificationsPage = 5,
        SettingsPage = 6,
        TicketPage = 7,
        AboutPage = 8,
    };
    Q_ENUM(Page)

    // The values of auth_mode, the form of the sign-in page.
    enum AuthMode {
        LoginMode = 0,
        RegistrationMode = 1,
        RecoveryMode = 2,
    };
    Q_ENUM(AuthMode)

    explicit MainWindow(QObject* parent = nullptr);
    ~MainWindow() override;

    // The QML window that shows this object, once QML has been loaded.
    QWindow* window() const { return window_; }
    void attach_window(QWindow* window) { window_ = window; }

    // ---- Window and session ----
    VOZOR_PROPERTY(QString, window_title, QStringLiteral("Vozor Help Desk"))
    VOZOR_PROPERTY(int, current_page, 0)
    VOZOR_PROPERTY(int, about_return_page, 0)
    VOZOR_USER_PROPERTY(bool, signed_in, false)
    VOZOR_USER_PROPERTY(QString, signed_in_user_label)
    VOZOR_PROPERTY(QString, organization_name, QStringLiteral("Текущая компания"))
    VOZOR_USER_PROPERTY(bool, user_menu_open, false)
    VOZOR_USER_PROPERTY(QString, unread_count_text)
    VOZOR_USER_PROPERTY(bool, unread_badge_alert, false)

    // ---- Header layout (computed from organization_name, signed_in_user_label
    // and signed_in; measured with the UI font when first read after a change) ----
    Q_PROPERTY(
        qreal organization_name_width READ organization_name_width NOTIFY header_layout_changed)
    Q_PROPERTY(qreal brand_block_width READ brand_block_width NOTIFY header_layout_changed)
    Q_PROPERTY(qreal user_label_width READ user_label_width NOTIFY header_layout_changed)
    Q_PROPERTY(qreal user_button_width READ user_button_width NOTIFY header_layout_changed)
    Q_PROPERTY(qreal nav_tabs_width READ nav_tabs_width NOTIFY header_layout_changed)

public:
    qreal organization_name_width() const;
    qreal brand_block_width() const;
    qreal user_label_width() const;
    qreal user_button_width() const;
    qreal nav_tabs_width() const;
    Q_SIGNAL void header_layout_changed();

    // ---- Sign-in screen ----
    VOZOR_PROPERTY(int, auth_mode, 0)
    VOZOR_PROPERTY(qreal, auth_form_width, 640)
    VOZOR_USER_PROPERTY(QString, login_name)
    VOZOR_USER_PROPERTY(QString, login_password)
    VOZOR_USER_PROPERTY(QString, login_message)
    VOZOR_PROPERTY(bool, login_message_is_error, false)
    VOZOR_PROPERTY(QString, registration_login)
    VOZOR_PROPERTY(QString, registration_email)
    VOZOR_PROPERTY(QString, registration_display_name)
    VOZOR_PROPERTY(QString, registration_phone)
    VOZOR_PROPERTY(QString, registration_inn)
    VOZOR_PROPERTY(QString, registration_password)
    VOZOR_PROPERTY(QString, registration_password_repeat)
    VOZOR_PROPERTY(QString, registration_message)
    VOZOR_PROPERTY(bool, registration_message_is_error, false)
    VOZOR_PROPERTY(QString, recovery_login)
    VOZOR_PROPERTY(QString, recovery_message)
    VOZOR_PROPERTY(bool, recovery_message_is_error, false)

    // ---- Message dialog ----
    VOZOR_PROPERTY(bool, dialog_visible, false)
    VOZOR_PROPERTY(QString, dialog_title)
    VOZOR_PROPERTY(QString, dialog_message)
    VOZOR_PROPERTY(QString, dialog_confirm_text, QStringLiteral("Да"))
    VOZOR_PROPERTY(QString, dialog_cancel_text, QStringLiteral("Нет"))
    VOZOR_PROPERTY(bool, dialog_progress_visible, false)
    VOZOR_PROPERTY(qreal, dialog_progress, 0)
    VOZOR_PROPERTY(QString, dialog_progress_text)

    // ---- Ticket list ----
    VOZOR_USER_ROW_LIST(TicketRowData, ticket_rows)
    VOZOR_USER_PROPERTY(QString, ticket_search)
    VOZOR_PROPERTY(bool, hide_closed_tickets, true)

    // ---- Ticket detail ----
    VOZOR_WORK_PROPERTY(qint64, ticket_id, 0)
    VOZOR_USER_PROPERTY(QString, ticket_subject)
    VOZOR_USER_PROPERTY(QString, ticket_subject_short)
    VOZOR_USER_PROPERTY(QString, ticket_status)
    VOZOR_USER_PROPERTY(QString, ticket_priority)
    VOZOR_USER_PROPERTY(QString, ticket_category)
    VOZOR_USER_PROPERTY(QString, ticket_created_at)
    VOZOR_USER_PROPERTY(QString, ticket_due_at)
    VOZOR_USER_PROPERTY(QString, ticket_requester)
    VOZOR_USER_PROPERTY(QString, ticket_organization)
    VOZOR_USER_PROPERTY(QString, ticket_assignee)
    VOZOR_USER_PROPERTY(QString, ticket_description)
    VOZOR_USER_ROW_LIST(AttachmentRowData, ticket_file_rows)
    VOZOR_USER_ROW_LIST(WatcherRowData, ticket_watcher_rows)
    VOZOR_USER_ROW_LIST(CommentRowData, ticket_comment_rows)
    VOZOR_EDITOR_PROPERTY(comment_text)
    VOZOR_WORK_ROW_LIST(AttachmentRowData, comment_attachment_rows)
    VOZOR_USER_PROPERTY(QString, comment_message)
    VOZOR_USER_PROPERTY(bool, comment_message_is_error, false)

    // ---- New ticket ----
    VOZOR_EDITOR_PROPERTY(new_ticket_subject)
    VOZOR_EDITOR_PROPERTY(new_ticket_description)
    VOZOR_USER_PROPERTY(int, priority_index, 1)
    VOZOR_USER_PROPERTY(int, category_index, -1)
    VOZOR_USER_STRING_LIST(category_names)
    VOZOR_WORK_PROPERTY(QString, due_date_label)
    VOZOR_WORK_PROPERTY(QString, due_date)
    VOZOR_WORK_PROPERTY(QString, due_time)
    VOZOR_WORK_ROW_LIST(WatcherRowData, chosen_watcher_rows)
    VOZOR_WORK_ROW_LIST(AttachmentRowData, new_ticket_file_rows)
    VOZOR_USER_PROPERTY(QString, new_ticket_message)
    VOZOR_USER_PROPERTY(bool, new_ticket_message_is_error, false)

    // ---- Due-date picker ----
    VOZOR_USER_PROPERTY(bool, due_date_picker_open, false)
    VOZOR_PROPERTY(QString, calendar_title)
    VOZOR_ROW_LIST(CalendarDayData, calendar_day_cells)
    VOZOR_USER_PROPERTY(QString, calendar_selected_date)
    VOZOR_STRING_LIST(hour_options)
    VOZOR_STRING_LIST(minute_options)
    VOZOR_USER_PROPERTY(int, due_hour_index, 0)
    VOZOR_USER_PROPERTY(int, due_minute_index, 0)

    // ---- Watcher picker ----
    VOZOR_USER_PROPERTY(bool, watcher_picker_open, false)
    VOZOR_USER_PROPERTY(QString, watcher_filter)
    VOZOR_USER_ROW_LIST(WatcherPickerRowData, watcher_candidate_rows)

    // ---- Profile ----
    VOZOR_USER_FIELD_PROPERTY(profile_login)
    VOZOR_USER_FIELD_PROPERTY(profile_email)
    VOZOR_USER_FIELD_PROPERTY(profile_organization)
    VOZOR_USER_FIELD_PROPERTY(profile_display_name)
    VOZOR_USER_FIELD_PROPERTY(profile_phone)
    VOZOR_USER_FIELD_PROPERTY(profile_position)
    VOZOR_USER_PROPERTY(QString, profile_message)
    VOZOR_USER_PROPERTY(bool, profile_message_is_error, false)
    VOZOR_USER_PROPERTY(QString, current_password)
    VOZOR_USER_PROPERTY(QString, new_password)
    VOZOR_USER_PROPERTY(QString, password_repeat)
    VOZOR_USER_PROPERTY(QString, password_message)
    VOZOR_USER_PROPERTY(bool, password_message_is_error, false)
    VOZOR_USER_PROPERTY(QString, telegram_status, QStringLiteral("Не подключено"))
    VOZOR_USER_PROPERTY(QString, telegram_message)

    // ---- Notifications and files ----
    VOZOR_USER_ROW_LIST(NotificationRowData, notification_rows)
    VOZOR_USER_ROW_LIST(FileRowData, file_rows)
    VOZOR_USER_PROPERTY(QString, files_message)

    // ---- Settings ----
    VOZOR_FIELD_PROPERTY(server_address)
    VOZOR_PROPERTY(QString, update_server_address)
    VOZOR_PROPERTY(bool, check_updates_at_start, true)
    VOZOR_PROPERTY(bool, autostart_enabled, true)
    VOZOR_PROPERTY(QString, settings_message)
    VOZOR_PROPERTY(bool, settings_message_is_error, false)

    // ---- About (the build's facts, set by the wiring) ----
    VOZOR_PROPERTY(QString, app_version)
    VOZOR_PROPERTY(QString, version_date)
    VOZOR_PROPERTY(QString, developer_name)
    VOZOR_PROPERTY(QString, product_slogan)
    VOZOR_PROPERTY(QString, founding_date)
    VOZOR_PROPERTY(QString, first_version_date)
    VOZOR_PROPERTY(QString, developer_site_host)
    VOZOR_PROPERTY(QString, product_site_host)

public:
    // Handler slots of the callbacks, one per callback, installed by the
    // wiring and the workflows.
    struct Handlers {
        VOZOR_CALLBACKS(VOZOR_HANDLER_SLOT0, VOZOR_HANDLER_SLOT1, VOZOR_HANDLER_SLOT2,
                        VOZOR_HANDLER_SLOT3)
    };
    Handlers handlers;

    // ---- Callbacks raised by QML ----
    VOZOR_CALLBACKS(VOZOR_INVOKABLE0, VOZOR_INVOKABLE1, VOZOR_INVOKABLE2, VOZOR_INVOKABLE3)

    // Puts every user-scoped property and list back to its first value, the
    // unsent work aside. UI thread; the caller starts the new sign-in
    // generation.
    void reset_user_scoped() {
        for (UserReset reset : user_resets_) {
            reset(*this);
        }
    }

    // The sign-in page with its login form.
    void show_login_form() {
        set_current_page(SignInPage);
        set_auth_mode(LoginMode);
    }

    // Handled by MainWindow itself: asks the shell to give the keyboard focus
    // back to its key handler (the shell connects to key_focus_requested), so
    // that Enter reaches the message dialog.
    Q_INVOKABLE void restore_key_focus() { emit key_focus_requested(); }

signals:
    void key_focus_requested();
    // Of take_from_<name>: `editor` is the property's name.
    void text_taken(const QString& editor, int position, int length);

private:
    void update_header_layout();
    void measure_header_texts() const;

    QPointer<QWindow> window_;
    mutable bool header_measured_ = false;
    mutable qreal organization_name_width_ = 0;
    mutable qreal user_label_width_ = 0;
    QString measured_organization_;
    QString measured_user_label_;
};

// Hands the one MainWindow to QML as the singleton App. Call before QML that
// imports Vozor.App is loaded; the window stays owned by C++.
void publish_main_window(MainWindow* window);

// QML's view of the published MainWindow as the singleton `App`.
struct AppSingleton {
    Q_GADGET
    QML_FOREIGN(vozor::MainWindow)
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON

public:
    // The published window; a fresh one owned by the engine when none was
    // published (a QML test on its own).
    static MainWindow* create(QQmlEngine* engine, QJSEngine* js_engine);
};

}  // namespace vozor
