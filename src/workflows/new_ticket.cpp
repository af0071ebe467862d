/*
 * Runs the new-ticket form: it loads the categories and watchers on offer, keeps the user's
 * choices, and turns the draft into a portal ticket with its files. A create checks the form,
 * copies everything it will send, and hands the copies to a worker, which creates the ticket first
 * and then uploads to its id. The form stays editable meanwhile, so the completion removes just
 * what was sent. Choices live in the shared state, and the window's rows are rebuilt from it after
 * each change. Functions that rebuild rows enter the state themselves, so they are called after
 * with_state has returned.
 */
#include "workflows/new_ticket.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "api/endpoints.h"
#include "core/format.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/text.h"
#include "shell/show_message.h"
#include "shell/user_session.h"
#include "shell/window_ops.h"
#include "workflows/attachment_intake.h"
#include "workflows/clock.h"
#include "workflows/due_date.h"
#include "workflows/row_builders.h"
#include "workflows/sent_words.h"
#include "workflows/workflow_state.h"

namespace vozor::workflows {
namespace {

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

void finish_watchers_load(MainWindow& window, const AppContext& ctx,
                          ApiResult<std::vector<UserDto>> users) {
    // The user's selected ids are kept even when the load fails. They get no rows while nobody is
    // on offer, and show up again after a later load that returns those users.
    with_state(ctx, [&](AppState& state) {
        if (users) {
            state.watcher_candidates = std::move(*users);
        } else {
            state.watcher_candidates.clear();
        }
    });
    // Moving the list out above does not change whether `users` holds a value, so this test still
    // tells success from failure.
    if (users) {
        // Only the watcher load writes an error here; a good one takes it back.
        if (window.new_ticket_message_is_error()) {
            window.set_new_ticket_message({});
        }
        window.set_new_ticket_message_is_error(false);
    } else if (!text::is_blank(users.error())) {
        window.set_new_ticket_message_is_error(true);
        window.set_new_ticket_message(
            QStringLiteral("Не удалось загрузить наблюдателей: %1").arg(to_qt(users.error())));
    }
    apply_watcher_picker_list(window, ctx);
    apply_chosen_watchers(window, ctx);
}

void finish_categories(MainWindow& window, const AppContext& ctx,
                       std::optional<std::vector<CategoryDto>> categories) {
    // The state keeps what the box shows, so a position means one category.
    QStringList names;
    // A failed load is handled as an empty list, so no category from an earlier load can be picked
    // or sent.
    std::vector<CategoryDto> shown =
        categories ? std::move(*categories) : std::vector<CategoryDto>{};
    for (const CategoryDto& category : shown) {
        names.append(to_qt(category.name));
    }
    const bool changed = with_state(ctx, [&](AppState& state) {
        // Compared before the move, since `shown` is given away on the next line. An unchanged
        // list keeps the user's choice; in a changed one the same position could mean another
        // category.
        const bool differs = state.categories != shown;
        state.categories = std::move(shown);
        return differs;
    });
    // A failed load empties the box, so the choice goes even when it was empty.
    if (changed || !categories) {
        window.set_category_index(-1);
    }
    window.set_category_names(std::move(names));
}

// Counted in code points both while typing and at the create, so the two checks agree on what 50
// characters are.
constexpr int kSubjectLimit = 50;
// The key under which the create runs. The check for a running create and the call itself must use
// the same one, or a second click would start a second ticket.
constexpr std::string_view kCreateTicket = "create-ticket";

// The running create's words of the subject and the description, followed
// through the user's edits of both while it runs.
struct FormFollowers {
    SentWordsFollower subject;
    SentWordsFollower description;
};

// What a create took from the form at the click, besides its files.
struct SentForm {
    std::shared_ptr<SentWords> subject;
    std::shared_ptr<SentWords> description;
    QString due_date;
    QString due_time;
    std::set<std::int64_t> watchers;  // chosen, also those the portal no longer offers
};

// What the create task brings back.
struct CreateOutcome {
    std::optional<std::int64_t> ticket_id;
    std::string error;  // when not created
    UploadOutcome uploads;
    // The screenshots the create took stay on disk until the outcome is done.
    TemporaryFileHold hold;
};

// The pickers' own state, which no draft keeps.
void close_pickers(MainWindow& window) {
    window.set_due_date_picker_open(false);
    window.set_watcher_filter({});
    window.set_watcher_picker_open(false);
}

// An unsent draft stays as the user left it.
void on_show_new_ticket_page(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (window == nullptr) {
        return;
    }
    // Brings the window's sign-in state up to date, so it has to come before the signed_in()
    // check.
    show_signed_in_user(*window, *ctx.api);
    if (!window->signed_in()) {
        window->show_login_form();
        return;
    }
    show_main_window(*window);
    window->set_current_page(MainWindow::NewTicketPage);
    window->set_new_ticket_message({});
    window->set_new_ticket_message_is_error(false);
    close_pickers(*window);
    // Both lists are fetched at each visit to the page. Until the answers arrive, the form works
    // with the lists already in the state.
    start_categories_load(ctx);
    start_watchers_load(ctx);
}

// Empties what the form still holds of `sent`; what the user changed since
// the click stays for the next ticket.
void forget_sent_form(MainWindow& window, const AppContext& ctx, const SentForm& sent,
                      const std::vector<PendingAttachment>& sent_files) {
    // As edits, while the fields still have the focus and the selection.
    window.take_from_new_ticket_subject(0, sent.subject->taken_from(window.new_ticket_subject()));
    window.take_from_new_ticket_description(
        0, sent.description->taken_from(window.new_ticket_description()));
    // The two texts count as one value. If either was changed since the click, both stay.
    if (window.due_date() == sent.due_date && window.due_time() == sent.due_time) {
        clear_due_date(window);
    }
    close_pickers(window);
    std::vector<PendingAttachment> forgotten = with_state(ctx, [&](AppState& state) {
        // Ids are erased one by one instead of clearing the set, so a watcher added while the
        // create ran stays chosen.
        for (const std::int64_t id : sent.watchers) {
            state.selected_watcher_ids.erase(id);
        }
        return forget_attachments(state.new_ticket_attachments, sent_files);
    });
    // Entries leave the list inside with_state, and the disk work follows once it has returned, so
    // slow file access does not hold up other users of the state.
    delete_temporary_files(forgotten);
    apply_watcher_picker_list(window, ctx);
    apply_chosen_watchers(window, ctx);
    show_new_ticket_attachments(window, ctx);
}

void finish_create_ticket(MainWindow& window, const AppContext& ctx, const FormFollowers& followers,
                          const SentForm& sent, CreateOutcome outcome) {
    // Both followers are ended before anything else, on failure too. The results go into separate
    // variables because joining the calls with && would skip the second end when the first returns
    // false.
    const bool subject_followed = followers.subject.end(sent.subject);
    const bool description_followed = followers.description.end(sent.description);
    if (!outcome.ticket_id) {
        // Nothing was created, so the form keeps its texts, choices and files for another attempt.
        show_message(ctx, QStringLiteral("Ошибка"), to_qt(outcome.error));
        return;
    }
    // Files that were not sent stay for another try, and so does whatever
    // the user added or typed while the ticket was created.
    if (subject_followed && description_followed) {
        // Only uploaded files are passed on. With three files of which one failed, two leave the
        // list and the failed one remains.
        forget_sent_form(window, ctx, sent, outcome.uploads.sent);
    }
    if (outcome.uploads.failure) {
        show_message(ctx, QStringLiteral("Ошибка"),
                     upload_failure_text(
                         QStringLiteral("Заявка создана, но не удалось загрузить вложения: "),
                         *outcome.uploads.failure, outcome.uploads.not_sent));
    } else {
        show_message(ctx, QStringLiteral("Информация"), QStringLiteral("Заявка создана"));
    }
    // The ticket exists even when uploads failed, so the list and the unread count are reloaded in
    // both cases.
    run_hook(ctx.hooks->start_ticket_list_load);
    run_hook(ctx.hooks->start_unread_count_load);
}

void on_create_ticket(const AppContext& ctx, const FormFollowers& followers) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    // One click, one ticket: a press while the request runs does nothing.
    if (window == nullptr || portal_call_running(ctx, kCreateTicket)) {
        return;
    }
    window->set_new_ticket_message({});
    window->set_new_ticket_message_is_error(false);
    NewTicketForm form;
    // The subject is sent trimmed, so one made of spaces counts as empty. The description is sent
    // as typed.
    form.subject = std::string(text::trim(to_std(window->new_ticket_subject())));
    form.description = to_std(window->new_ticket_description());
    if (form.subject.empty()) {
        show_message(ctx, QStringLiteral("Ошибка"),
                     QStringLiteral("Поле «Тема» должно быть заполнено."));
        return;
    }
    // Counts characters, not bytes: 50 Cyrillic letters take 100 bytes in UTF-8 and still pass.
    if (text::code_point_count(form.subject) > kSubjectLimit) {
        show_message(ctx, QStringLiteral("Ошибка"),
                     QStringLiteral("Тема не должна превышать 50 символов."));
        return;
    }
    form.priority = priority_value(window->priority_index());
    form.category_id = category_id_at(ctx, window->category_index());
    auto due = validate_due_date(to_std(window->due_date()), to_std(window->due_time()),
                                 wall_clock_now(ctx));
    // The last check that can refuse the form. Nothing has been started up to here, so an early
    // return has no followers or files to release.
    if (!due) {
        show_message(ctx, QStringLiteral("Ошибка"), to_qt(due.error()));
        return;
    }
    form.due_at = std::move(*due);
    // Holds just the chosen watchers the portal still offers, while `sent.watchers` below takes
    // the whole selection so that the clean-up drops stale ids too.
    form.watcher_ids = selected_watcher_id_list(ctx);
    // The files of the draft, taken now: whatever the form does while the
    // create runs changes neither what it sends nor the files on disk.
    std::vector<PendingAttachment> files =
        with_state(ctx, [](const AppState& state) { return state.new_ticket_attachments; });
    // The hold and the lane are both worked out from `files` before the list is moved into the
    // task.
    TemporaryFileHold hold(files);
    const Lane lane = lane_for_files(files);
    // The followers start from the field's full text, not the trimmed subject, because the edit
    // positions they receive refer to the field.
    SentForm sent{.subject = followers.subject.start(window->new_ticket_subject()),
                  .description = followers.description.start(window->new_ticket_description()),
                  .due_date = window->due_date(),
                  .due_time = window->due_time(),
                  .watchers = with_state(
                      ctx, [](const AppState& state) { return state.selected_watcher_ids; })};
    run_portal_call(
        ctx, kCreateTicket,
        [form = std::move(form), files = std::move(files),
         hold = std::move(hold)](ApiClient& api) mutable {
            // The hold moves into the outcome first, so it reaches the completion on both return
            // paths. Left in the task, it would end with the task, before the UI has dealt with
            // the files.
            CreateOutcome outcome{.hold = std::move(hold)};
            auto created = api_create_ticket(api, form);
            if (!created) {
                outcome.error = std::move(created.error());
                return outcome;
            }
            outcome.ticket_id = *created;
            // Runs after the ticket exists, because the files need its id. An upload failure does
            // not undo the ticket.
            outcome.uploads = upload_files(api, *created, files, std::nullopt);
            return outcome;
        },
        [ctx, followers, sent = std::move(sent)](MainWindow& w, CreateOutcome outcome) {
            finish_create_ticket(w, ctx, followers, sent, std::move(outcome));
        },
        lane);
}

// The subject keeps its first 50 characters: the rest goes as an edit of the
// field, so its caret and undo history stay.
void on_subject_edited(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (window == nullptr) {
        return;
    }
    const QString subject = window->new_ticket_subject();
    // Characters are code points: a surrogate pair counts once.
    qsizetype end = 0;
    int count = 0;
    // `end` counts UTF-16 units and `count` counts characters. With 49 letters, one emoji stored
    // as a pair and one more letter, the size is 52; the loop stops at `end` 51, and one unit is
    // cut. Counting units alone could split the pair.
    while (end < subject.size() && count < kSubjectLimit) {
        const bool pair = subject.at(end).isHighSurrogate() && end + 1 < subject.size() &&
                          subject.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
        ++count;
    }
    // A subject within the limit leaves `end` at its size, so the count to remove is zero.
    window->take_from_new_ticket_subject(static_cast<int>(end),
                                         static_cast<int>(subject.size() - end));
}

// Runs `f(window)` while the window exists.
template <typename F>
void with_window(const AppContext& ctx, F&& f) {
    // `f` is called before this returns, which lets the callers pass lambdas that capture their
    // locals by reference.
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        std::forward<F>(f)(*window);
    }
}

}  // namespace

// Drops the texts, due date, watchers and files whether or not they were sent, unlike
// forget_sent_form. Priority and category are not touched here.
void clear_new_ticket_draft(MainWindow& window, const AppContext& ctx) {
    window.set_new_ticket_subject({});
    window.set_new_ticket_description({});
    clear_due_date(window);
    close_pickers(window);
    with_state(ctx, [](AppState& state) { state.selected_watcher_ids.clear(); });
    clear_new_ticket_attachments(window, ctx);
    apply_chosen_watchers(window, ctx);
}

void start_watchers_load(const AppContext& ctx) {
    run_portal_load(
        ctx, [](ApiClient& api) { return api_list_watchers(api); },
        [ctx](MainWindow& w, ApiResult<std::vector<UserDto>> users) {
            finish_watchers_load(w, ctx, std::move(users));
        });
}

void start_categories_load(const AppContext& ctx) {
    run_portal_load(
        ctx, [](ApiClient& api) { return value_of(api_list_categories(api)); },
        [ctx](MainWindow& w, std::optional<std::vector<CategoryDto>> categories) {
            finish_categories(w, ctx, std::move(categories));
        });
}

void apply_watcher_picker_list(MainWindow& window, const AppContext& ctx) {
    const std::string filter = text::to_lower(to_std(window.watcher_filter()));
    std::vector<WatcherPickerRowData> rows;
    with_state(ctx, [&](AppState& state) {
        for (const UserDto& user : state.watcher_candidates) {
            // A user stays when the filter occurs anywhere in the name or the user name, ignoring
            // case. An empty filter lets everyone through.
            if (!filter.empty() && !contains(text::to_lower(watcher_name(user)), filter) &&
                !contains(text::to_lower(user.username), filter)) {
                continue;
            }
            rows.push_back(watcher_picker_row(user, state.selected_watcher_ids));
        }
    });
    // The rows are built inside with_state and handed to the window after it, so the state is not
    // held while the window updates.
    window.set_watcher_candidate_rows(std::move(rows));
}

void apply_chosen_watchers(MainWindow& window, const AppContext& ctx) {
    std::vector<std::pair<std::string, WatcherRowData>> chosen;
    with_state(ctx, [&](AppState& state) {
        for (const UserDto& user : state.watcher_candidates) {
            // A chosen id that the portal no longer offers has no user record to show. It gets no
            // row but stays in the selection.
            if (state.selected_watcher_ids.contains(user.id)) {
                chosen.emplace_back(watcher_name(user), watcher_row(user));
            }
        }
    });
    // Orders by the name's bytes, so upper and lower case sort apart. Being stable, it keeps
    // people of the same name in the portal's order.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<WatcherRowData> rows;
    rows.reserve(chosen.size());
    for (auto& entry : chosen) {
        rows.push_back(std::move(entry.second));
    }
    window.set_chosen_watcher_rows(std::move(rows));
}

void toggle_watcher_choice(MainWindow& window, const AppContext& ctx, std::int64_t user_id) {
    with_state(ctx, [&](AppState& state) {
        // erase reports how many ids it removed. Zero means the watcher was not chosen, so the
        // same press adds it.
        if (state.selected_watcher_ids.erase(user_id) == 0) {
            state.selected_watcher_ids.insert(user_id);
        }
    });
    apply_watcher_picker_list(window, ctx);
    apply_chosen_watchers(window, ctx);
}

std::optional<std::int64_t> category_id_at(const AppContext& ctx, int index) {
    // The box has index -1 when nothing is chosen, and the ticket then goes without a category. An
    // index past the end of the list gives the same result.
    if (index < 0) {
        return std::nullopt;
    }
    return with_state(ctx, [&](AppState& state) -> std::optional<std::int64_t> {
        if (static_cast<std::size_t>(index) >= state.categories.size()) {
            return std::nullopt;
        }
        return state.categories[static_cast<std::size_t>(index)].id;
    });
}

std::vector<std::int64_t> selected_watcher_id_list(const AppContext& ctx) {
    return with_state(ctx, [](AppState& state) {
        std::set<std::int64_t> offered;
        for (const UserDto& user : state.watcher_candidates) {
            offered.insert(user.id);
        }
        std::vector<std::int64_t> ids;
        // The set is walked in ascending order, so the ids come out sorted and without repeats.
        // With 3, 7 and 9 chosen and 3 and 9 on offer, the result is 3, 9.
        for (const std::int64_t id : state.selected_watcher_ids) {
            if (offered.contains(id)) {
                ids.push_back(id);
            }
        }
        return ids;
    });
}

std::string priority_value(int priority_index) {
    switch (priority_index) {
        case 0:
            return "Low";
        case 2:
            return "High";
        case 3:
            return "Critical";
        // Covers index 1, and also -1 or any other unexpected index, so a ticket has a priority in
        // every case.
        default:
            return "Normal";
    }
}

void register_new_ticket_handlers(AppContext& ctx) {
    MainWindow::Handlers& h = ctx.window->handlers;
    // The create handler and both edit handlers get copies of this one object. Separately built
    // followers would cut the edits off from the create that needs them.
    const FormFollowers followers;
    h.show_new_ticket_page.install([ctx] { on_show_new_ticket_page(ctx); });
    h.create_ticket.install([ctx, followers] { on_create_ticket(ctx, followers); });
    h.subject_edited.install([ctx](const QString&) { on_subject_edited(ctx); });
    // The running create follows the user's edits of the subject and the
    // description.
    h.subject_edited_at.install([followers](int position, int removed, int added) {
        followers.subject.edited(position, removed, added);
    });
    h.description_edited_at.install([followers](int position, int removed, int added) {
        followers.description.edited(position, removed, added);
    });
    h.open_watcher_picker.install([ctx] {
        with_window(ctx, [&](MainWindow& w) {
            // The filter text from the last use still applies here, because closing the picker
            // does not clear it; close_pickers does.
            w.set_watcher_picker_open(true);
            apply_watcher_picker_list(w, ctx);
            apply_chosen_watchers(w, ctx);
        });
    });
    h.watcher_filter_changed.install(
        [ctx] { with_window(ctx, [&](MainWindow& w) { apply_watcher_picker_list(w, ctx); }); });
    h.toggle_watcher.install([ctx](qint64 id) {
        with_window(ctx, [&](MainWindow& w) { toggle_watcher_choice(w, ctx, id); });
    });
    h.remove_chosen_watcher.install([ctx](qint64 id) {
        with_window(ctx, [&](MainWindow& w) {
            // Erasing an id that is already gone does nothing, so a repeated press is harmless.
            // The picker list is rebuilt as well, because its rows show who is chosen.
            with_state(ctx, [&](AppState& state) { state.selected_watcher_ids.erase(id); });
            apply_watcher_picker_list(w, ctx);
            apply_chosen_watchers(w, ctx);
        });
    });
    h.close_watcher_picker.install(
        [ctx] { with_window(ctx, [](MainWindow& w) { w.set_watcher_picker_open(false); }); });
    // The due date and attachment handlers are installed from here, so a caller that registers
    // this form gets them too.
    register_due_date_handlers(ctx);
    register_attachment_handlers(ctx);
}

}  // namespace vozor::workflows
