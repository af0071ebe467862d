/*
 * Puts a MainWindow into one of a fixed set of named states and pairs each state with lists of
 * texts in the "role:name" form that shown_nodes gives. entries() is the one table behind both
 * public functions: shell_states copies out the descriptions, and show_shell_state finds a name
 * and runs the function stored beside it. A switch first closes the popups, then refills the
 * samples, then runs that function, so a state does not inherit an open popup from the one before.
 * Many listed texts repeat values from fill_samples and the helpers, so a changed sample needs the
 * same change in the table.
 */
#include "shell_states.h"

#include <functional>
#include <vector>

#include "shell/mainwindow.h"

namespace vozor::test {

namespace {

// Writes the same data on each call and for all pages at once, whichever page comes next, so edits
// left in these properties are overwritten. The current page, the sign-in flag and the popups are
// left to the helpers and show_shell_state.
void fill_samples(MainWindow& w) {
    w.set_organization_name(QStringLiteral("ООО «Ромашка»"));
    // Comes back in the table as the 3 in "push button:Уведомления: 3". It is not counted from the
    // notification rows below, which hold a single entry.
    w.set_unread_count_text(QStringLiteral("3"));
    w.set_server_address(QStringLiteral("https://portal.example"));
    w.set_update_server_address(QStringLiteral("https://updates.example"));
    w.set_app_version(QStringLiteral("1.4.2"));
    w.set_version_date(QStringLiteral("01.12.2026"));
    w.set_developer_name(QStringLiteral("Vozor"));
    w.set_founding_date(QStringLiteral("01.01.2020"));
    w.set_first_version_date(QStringLiteral("01.06.2021"));
    // The two hosts are the link names listed for the state "about"; the second is listed for
    // "signin-login" as well.
    w.set_developer_site_host(QStringLiteral("dev.vozor.example"));
    w.set_product_site_host(QStringLiteral("vozor.example"));

    w.set_login_name(QStringLiteral("ivanov"));
    // The password samples are not empty because check_node can find a readable password only in a
    // field that holds one: an empty field has an empty value and no characters in any case.
    w.set_login_password(QStringLiteral("secret"));
    w.set_login_message(QStringLiteral("Неверный логин или пароль"));
    w.set_login_message_is_error(true);
    w.set_registration_password(QStringLiteral("secret"));
    w.set_registration_password_repeat(QStringLiteral("secret"));

    // Designated initializers have to keep the order in which the struct declares its members, and
    // a member left out, as has_unread in the second row, keeps its default. The id and subject of
    // the first row make up the listed text "#101 Не печатает принтер на 3 этаже".
    w.set_ticket_rows({
        {.assignee = QStringLiteral("Петрова Мария"),
         .created_at = QStringLiteral("14.12.2026"),
         .due_at = QStringLiteral("20.12.2026"),
         .status = QStringLiteral("Открыта"),
         .subject = QStringLiteral("Не печатает принтер на 3 этаже"),
         .summary = QStringLiteral("После обновления драйвера"),
         .id = 101,
         .status_kind = 1,
         .has_unread = true},
        {.assignee = QStringLiteral("Не назначен"),
         .created_at = QStringLiteral("13.12.2026"),
         .due_at = QStringLiteral("Не установлен"),
         .status = QStringLiteral("В работе"),
         .subject = QStringLiteral("Доступ к папке бухгалтерии"),
         .summary = QStringLiteral("Нужен доступ на чтение"),
         .id = 102,
         .status_kind = 2},
    });

    // The open ticket is the first row above, with its subject, status, dates and assignee
    // repeated by hand. The notification further down points to 101 too, so a new id has to be
    // changed in each of these places and in the table.
    w.set_ticket_id(101);
    w.set_ticket_subject(QStringLiteral("Не печатает принтер на 3 этаже"));
    w.set_ticket_subject_short(QStringLiteral("Не печатает принтер на 3 этаже"));
    w.set_ticket_status(QStringLiteral("Открыта"));
    w.set_ticket_priority(QStringLiteral("Высокий"));
    w.set_ticket_category(QStringLiteral("Печать"));
    w.set_ticket_created_at(QStringLiteral("14.12.2026"));
    w.set_ticket_due_at(QStringLiteral("20.12.2026"));
    w.set_ticket_requester(QStringLiteral("Иван Иванов"));
    w.set_ticket_organization(QStringLiteral("ООО «Ромашка»"));
    w.set_ticket_assignee(QStringLiteral("Петрова Мария"));
    w.set_ticket_description(QStringLiteral("После обновления драйвера принтер молчит."));
    // Values without member names, here and in the rows below, depend on the member order of the
    // row structs. Swapping two members of the same type would swap the values with no error from
    // the compiler.
    w.set_ticket_file_rows({{QStringLiteral("лог.txt"), QStringLiteral("2 КБ"), 5}});
    w.set_ticket_watcher_rows({{QStringLiteral("Сидоров Пётр"), 9}});
    w.set_ticket_comment_rows({{QStringLiteral("Петрова Мария"), QStringLiteral("Проверю сегодня."),
                                QStringLiteral("15.12.2026 10:00"), 1, true}});
    w.set_comment_text(QStringLiteral("Спасибо"));
    w.set_comment_attachment_rows({{QStringLiteral("снимок.png"), QStringLiteral("40 КБ"), 0}});

    w.set_new_ticket_subject(QStringLiteral("Не работает почта"));
    w.set_category_names({QStringLiteral("Сеть"), QStringLiteral("Почта")});
    // Id 8 is chosen here and carries true in the candidate rows further down; id 9 is not chosen
    // and carries false. The two lists are set separately and have to be kept in agreement by
    // hand.
    w.set_chosen_watcher_rows({{QStringLiteral("Петрова Мария"), 8}});
    w.set_new_ticket_file_rows({{QStringLiteral("снимок.png"), QStringLiteral("40 КБ"), 0}});

    // The title, the day cells and the selected date all describe February 2026, and none is
    // derived from another.
    w.set_calendar_title(QStringLiteral("Февраль 2026"));
    std::vector<CalendarDayData> cells;
    // 1 February 2026 is a Sunday, so with weeks that start on Monday six days of January, 26 to
    // 31, come first. A zero and four false flags set them apart from the days of the month.
    for (int d = 26; d <= 31; ++d) {
        cells.push_back({QString::number(d), 0, false, false, false, false});
    }
    // A day of the month carries its number twice, as text and as a value. The last two flags fall
    // on the 10th and the 15th, and the 15th is also the date set as selected below.
    for (int d = 1; d <= 28; ++d) {
        cells.push_back({QString::number(d), d, true, true, d == 10, d == 15});
    }
    // Bounded by the number of cells, not by a day: 6 + 28 = 34 are there already, so d runs from
    // 1 to 8 and the count ends at 42. The texts 15 and 31 then occur once each, so the buttons
    // listed under these names for "new-ticket-due-date" each match a single cell.
    for (int d = 1; cells.size() < 42; ++d) {
        cells.push_back({QString::number(d), 0, false, false, false, false});
    }
    w.set_calendar_day_cells(std::move(cells));
    w.set_calendar_selected_date(QStringLiteral("15.02.2026"));
    w.set_hour_options({QStringLiteral("09"), QStringLiteral("10")});
    w.set_minute_options({QStringLiteral("00"), QStringLiteral("30")});
    w.set_watcher_candidate_rows(
        {{QStringLiteral("Петрова Мария"), 8, true}, {QStringLiteral("Сидоров Пётр"), 9, false}});

    w.set_profile_login(QStringLiteral("ivanov"));
    w.set_profile_email(QStringLiteral("ivanov@example.ru"));
    w.set_profile_organization(QStringLiteral("ООО «Ромашка»"));
    w.set_profile_display_name(QStringLiteral("Иван Иванов"));
    // Characters beyond UTF-16's first plane, joined emoji and a flag.
    w.set_profile_position(QStringLiteral("Инженер 👨\u200D💻 👍🏽 🇷🇺"));
    w.set_current_password(QStringLiteral("secret"));
    w.set_new_password(QStringLiteral("secret"));

    w.set_notification_rows({{.created_at = QStringLiteral("16.12.2026 09:41"),
                              .message = QStringLiteral("Петрова ответила в заявке"),
                              .ticket_subject = QStringLiteral("Не печатает принтер на 3 этаже"),
                              .title = QStringLiteral("Новый комментарий"),
                              .id = 9,
                              .ticket_id = 101,
                              .unread = true}});
    w.set_file_rows({{QStringLiteral("Инструкция по VPN"), QStringLiteral("vpn.pdf"),
                      QStringLiteral("1 МБ"), QStringLiteral("Подключение к VPN"), 3}});
}

// The three sign-in forms share one page, and mode picks the form. The user label is cleared
// because signed_in leaves a name in it and fill_samples does not touch it.
void signed_out(MainWindow& w, int mode) {
    w.set_signed_in(false);
    w.set_signed_in_user_label({});
    w.set_current_page(MainWindow::SignInPage);
    w.set_auth_mode(mode);
}

// The label set here is the name listed for the user button in "tickets" and for the popup menu in
// "user-menu". The auth mode stays as it was, which is harmless because signed_out sets it each
// time.
void signed_in(MainWindow& w, int page) {
    w.set_signed_in(true);
    w.set_signed_in_user_label(QStringLiteral("Иван Иванов"));
    w.set_current_page(page);
}

// The texts go in before the dialog is made visible, so it does not come up with those of an
// earlier one. Messages with a single answer pass an empty cancel text, and their lists name only
// OK and the close button. Progress is not handled here.
void dialog(MainWindow& w, const QString& title, const QString& message, const QString& confirm,
            const QString& cancel) {
    w.set_dialog_title(title);
    w.set_dialog_message(message);
    w.set_dialog_confirm_text(confirm);
    w.set_dialog_cancel_text(cancel);
    w.set_dialog_visible(true);
}

// The show function relies on show_shell_state having closed the popups and filled in the samples.
// Called alone, it would leave an earlier popup open.
struct Entry {
    ShellState state;
    std::function<void(MainWindow&)> show;
};

// Names are lookup keys, so they have to be unique. page_build_events_test.cpp also turns them
// into test names by dropping the hyphens: they must stay unique without those and otherwise use
// only letters, digits and underscores. The same test starts each case from "about", so that name
// has to remain.
const std::vector<Entry>& entries() {
    // Texts in the second and third lists of a state stand in its first list too, while those in
    // the fourth do not: for "ticket", "text:Описание" is in the first and third,
    // "list:Комментарии" only in the fourth. An empty pair of braces holds the place of a list
    // when a later one is filled.
    static const std::vector<Entry> all = {
        {{QStringLiteral("signin-login"),
          {"label:Вход в портал", "page tab:Вход", "page tab:Регистрация",
           "page tab:Восстановление", "text:Логин или email", "password text:Пароль",
           "push button:Войти", "label:Неверный логин или пароль", "link:vozor.example"}},
         [](MainWindow& w) { signed_out(w, MainWindow::LoginMode); }},
        {{QStringLiteral("signin-registration"),
          {"text:Логин", "text:Email", "text:Имя", "text:Телефон", "text:ИНН организации",
           "password text:Пароль", "password text:Повтор пароля",
           "push button:Зарегистрироваться"}},
         [](MainWindow& w) { signed_out(w, MainWindow::RegistrationMode); }},
        {{QStringLiteral("signin-recovery"), {"text:Email или логин", "push button:Отправить"}},
         [](MainWindow& w) { signed_out(w, MainWindow::RecoveryMode); }},
        {{QStringLiteral("signin-question"),
          {"dialog:Сервер не назначен", "push button:Открыть", "push button:Позже",
           "push button:Закрыть"}},
         [](MainWindow& w) {
             signed_out(w, MainWindow::LoginMode);
             // The title and both answers are repeated word for word in the list above. The login
             // form behind the dialog is not named there.
             dialog(w, QStringLiteral("Сервер не назначен"),
                    QStringLiteral("В приложении не указан адрес сервера.\nОткрыть страницу "
                                   "настроек сейчас?"),
                    QStringLiteral("Открыть"), QStringLiteral("Позже"));
         }},
        {{QStringLiteral("tickets"),
          {"page tab:Заявки", "page tab:Создать", "page tab:Профиль", "page tab:Файлы",
           "page tab:Настройки", "push button:Уведомления: 3", "push button:Иван Иванов",
           "text:Поиск", "check box:Скрыть выполненные", "list:Заявки",
           "list item:#101 Не печатает принтер на 3 этаже", "push button:Открыть"}},
         [](MainWindow& w) { signed_in(w, MainWindow::TicketsPage); }},
        {{QStringLiteral("ticket"),
          {"push button:Завершить заявку", "push button:📅", "push button:Сохранить изменения",
           "text:Описание", "list:Файлы", "push button:↓", "list:Наблюдатели",
           "text:Создание комментария", "push button:Добавить файл", "push button:Отправить",
           "list:Вложения к комментарию"},
          {},
          {"text:Описание"},
          {"list:Комментарии"}},
         [](MainWindow& w) { signed_in(w, MainWindow::TicketPage); }},
        {{QStringLiteral("new-ticket"),
          {"text:Тема", "text:Описание", "combo box:Приоритет", "combo box:Категория",
           "push button:Крайний срок", "push button:Выбрать срок", "push button:Выбрать",
           "list:Наблюдатели", "push button:Добавить файл", "list:Вложения", "push button:Удалить",
           "push button:Создать заявку"}},
         [](MainWindow& w) { signed_in(w, MainWindow::NewTicketPage); }},
        {{QStringLiteral("new-ticket-due-date"),
          {"dialog:Крайний срок", "push button:Предыдущий месяц", "push button:Следующий месяц",
           "combo box:Часы", "combo box:Мин", "push button:15", "push button:31",
           "push button:Без срока", "push button:Отмена", "push button:Применить",
           "push button:Закрыть"},
          {"push button:31"}},
         [](MainWindow& w) {
             signed_in(w, MainWindow::NewTicketPage);
             // This flag is all that separates the state from "new-ticket". It is set after the
             // page is chosen, and show_shell_state has put it to false beforehand.
             w.set_due_date_picker_open(true);
         }},
        {{QStringLiteral("new-ticket-watchers"),
          {"dialog:Выбор наблюдателей", "text:Фильтр по имени или логину", "list:Наблюдатели",
           "check box:Петрова Мария", "check box:Сидоров Пётр", "push button:Отмена",
           "push button:Добавить", "push button:Закрыть"}},
         [](MainWindow& w) {
             signed_in(w, MainWindow::NewTicketPage);
             // The two check boxes in the list above are the people in the candidate rows of
             // fill_samples.
             w.set_watcher_picker_open(true);
         }},
        {{QStringLiteral("profile"),
          {"text:Логин", "text:Email", "text:Организация", "text:Имя", "text:Должность",
           "text:Телефон", "push button:Сохранить", "password text:Текущий пароль",
           "password text:Новый пароль", "password text:Повтор пароля"},
          {},
          {},
          {"push button:Сменить пароль", "push button:Подключить", "push button:Отключить",
           "push button:Тест"}},
         [](MainWindow& w) { signed_in(w, MainWindow::ProfilePage); }},
        {{QStringLiteral("notifications"),
          {"push button:Обновить", "push button:Прочитать все", "list:Уведомления",
           "push button:Открыть"}},
         [](MainWindow& w) { signed_in(w, MainWindow::NotificationsPage); }},
        {{QStringLiteral("files"), {"push button:Обновить", "list:Файлы", "push button:Скачать"}},
         [](MainWindow& w) { signed_in(w, MainWindow::FilesPage); }},
        {{QStringLiteral("settings"),
          {"text:Адрес сервера:", "text:Сервер обновлений:",
           "check box:Проверять обновления при старте", "check box:Автозапуск", "push button:Сброс",
           "push button:Назад", "push button:Сохранить"}},
         [](MainWindow& w) { signed_in(w, MainWindow::SettingsPage); }},
        {{QStringLiteral("about"),
          {"label:О Программе", "link:dev.vozor.example", "link:vozor.example",
           "push button:Закрыть"}},
         [](MainWindow& w) { signed_in(w, MainWindow::AboutPage); }},
        {{QStringLiteral("user-menu"),
          {"popup menu:Иван Иванов", "menu item:Профиль", "menu item:Выход"}},
         [](MainWindow& w) {
             signed_in(w, MainWindow::TicketsPage);
             w.set_user_menu_open(true);
         }},
        {{QStringLiteral("notice"), {"dialog:Профиль", "push button:OK", "push button:Закрыть"}},
         [](MainWindow& w) {
             signed_in(w, MainWindow::ProfilePage);
             dialog(w, QStringLiteral("Профиль"), QStringLiteral("Профиль сохранён"),
                    QStringLiteral("OK"), {});
         }},
        {{QStringLiteral("settings-message"),
          {"dialog:Настройки", "paragraph:Настройки сохранены", "push button:OK",
           "push button:Закрыть"}},
         [](MainWindow& w) {
             signed_in(w, MainWindow::SettingsPage);
             dialog(w, QStringLiteral("Настройки"), QStringLiteral("Настройки сохранены"),
                    QStringLiteral("OK"), {});
         }},
        {{QStringLiteral("new-ticket-due-date-message"),
          {"dialog:Ошибка", "paragraph:Выберите дату в календаре.", "push button:OK",
           "push button:Закрыть"}},
         [](MainWindow& w) {
             signed_in(w, MainWindow::NewTicketPage);
             // The picker stays open while the message is shown, so two popups are set at once.
             // The list names the dialog "Ошибка" but not the picker's "Крайний срок".
             w.set_due_date_picker_open(true);
             dialog(w, QStringLiteral("Ошибка"), QStringLiteral("Выберите дату в календаре."),
                    QStringLiteral("OK"), {});
         }},
        {{QStringLiteral("update-download"),
          {"dialog:Доступно обновление", "label:Загрузка: 40%", "push button:Закрыть"},
          {"push button:Закрыть"}},
         [](MainWindow& w) {
             signed_in(w, MainWindow::TicketsPage);
             // The current version is written out in this text and has to match the sample app
             // version, 1.4.2.
             dialog(w, QStringLiteral("Доступно обновление"),
                    QStringLiteral("Доступна версия 1.5.0. Текущая версия 1.4.2."),
                    QStringLiteral("Обновить"), QStringLiteral("Позже"));
             // Progress is switched on separately, after dialog() has set the rest. The list above
             // names the progress text and the close button, but neither of the two answers passed
             // to dialog().
             w.set_dialog_progress_visible(true);
             // The fraction and the text below it are separate properties: 0.4 and 40% agree only
             // because both are written so, and they have to be changed together.
             w.set_dialog_progress(0.4);
             w.set_dialog_progress_text(QStringLiteral("Загрузка: 40%"));
         }},
    };
    return all;
}

}  // namespace

// The copy is made once, on the first call, in the order of the table, and the reference stays
// valid for the rest of the run. Both this list and the table are statics inside functions, so a
// caller in another file does not depend on the order in which files are initialized.
const std::vector<ShellState>& shell_states() {
    static const std::vector<ShellState> states = [] {
        std::vector<ShellState> out;
        for (const Entry& entry : entries()) {
            out.push_back(entry.state);
        }
        return out;
    }();
    return states;
}

// An unknown name gives false before anything is set, so the window keeps what it was showing. The
// first entry with a matching name wins.
bool show_shell_state(MainWindow& window, const QString& name) {
    for (const Entry& entry : entries()) {
        if (entry.state.name != name) {
            continue;
        }
        // Each popup or progress flag that an entry can turn on is turned off here, so a new one
        // in the table needs its reset in this block. Without it, going from "update-download" to
        // "notice" would leave the progress showing in the second dialog.
        window.set_user_menu_open(false);
        window.set_dialog_visible(false);
        window.set_dialog_progress_visible(false);
        window.set_due_date_picker_open(false);
        window.set_watcher_picker_open(false);
        fill_samples(window);
        // Runs last, so the page is chosen with its samples already in place, and a value set by
        // the entry wins over a sample.
        entry.show(window);
        return true;
    }
    return false;
}

}  // namespace vozor::test
