/*
 * Loads a ticket onto its page, sends comments with their files and downloads attachments. Each
 * action begins on the UI thread, hands its portal work to a task that gets an ApiClient, and ends
 * in a completion that gets the window back. An open by the user and the reload after a sent
 * comment share one load path, told apart by LoadPurpose. Completions compare the numbers taken at
 * the start with the counters in DetailArea, so a late answer cannot overwrite what the user has
 * moved on to.
 */
#include "workflows/ticket_detail.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "api/endpoints.h"
#include "core/format.h"
#include "core/text.h"
#include "shell/show_message.h"
#include "workflows/account.h"
#include "workflows/attachment_intake.h"
#include "workflows/row_builders.h"
#include "workflows/sent_words.h"
#include "workflows/ticket_list.h"
#include "workflows/workflow_state.h"

namespace vozor::workflows {
namespace {

// The handlers' context with the window's counters: the open requests, and
// the comment drafts (one ends when another ticket is shown, which drops the
// editor's text and files); and the latest comment send, which follows the
// editor's changes until it ends.
struct DetailArea {
    AppContext ctx;
    // Held by pointer because handlers and completions each keep their own copy of DetailArea; a
    // plain integer would give every copy a separate count, and stale answers would look current.
    std::shared_ptr<std::uint64_t> latest_open = std::make_shared<std::uint64_t>(0);
    // Goes up in finish_ticket_detail when a different ticket takes the page. A send keeps the
    // value it started with and compares it when it ends.
    std::shared_ptr<std::uint64_t> draft = std::make_shared<std::uint64_t>(0);
    SentWordsFollower sending;
};

// An open the user asked for shows its ticket and goes to page 7; a reload
// after a comment only refreshes the page that still shows its ticket.
struct LoadPurpose {
    bool reload = false;
    // Opens count from 1, so the 0 of a reload matches no open.
    std::uint64_t request = 0;  // an open's number
    int page = 0;               // the page an open started from
};

void finish_ticket_detail(MainWindow& window, const DetailArea& area, TicketDetailLoad load,
                          const LoadPurpose& purpose);

// An id of zero or less starts nothing. Otherwise an open takes the next number before its load
// starts: opening ticket 12 and then 15 gives requests 1 and 2, and when the answer for 12
// arrives, 1 no longer equals the counter and the page is left alone.
void start_ticket_detail_load(const DetailArea& area, std::int64_t ticket_id, LoadPurpose purpose) {
    MainWindow* window = window_on_ui_thread(area.ctx.window);
    if (!window || ticket_id <= 0) {
        return;
    }
    // A reload takes no number, so it does not make an open that is still under way stale.
    if (!purpose.reload) {
        purpose.request = ++*area.latest_open;
        purpose.page = window->current_page();
    }
    run_portal_load(
        area.ctx, [ticket_id](ApiClient& api) { return ticket_detail_task(api, ticket_id); },
        [area, purpose](MainWindow& w, TicketDetailLoad load) {
            finish_ticket_detail(w, area, std::move(load), purpose);
        });
}

void finish_ticket_detail(MainWindow& window, const DetailArea& area, TicketDetailLoad load,
                          const LoadPurpose& purpose) {
    const AppContext& ctx = area.ctx;
    // False for every reload, so a reload that fails says nothing, and neither does a failed open
    // that a newer one has replaced.
    const bool latest = !purpose.reload && purpose.request == *area.latest_open;
    if (!load.detail) {
        if (latest) {
            show_message(window, *ctx.confirm, QStringLiteral("Ошибка"),
                         load.error.empty() ? QStringLiteral("Ошибка") : to_qt(load.error));
        }
        return;
    }
    const TicketDetail& detail = *load.detail;
    // Done before the checks on what the window shows, because the details are worth caching even
    // when the answer comes too late for the page. An empty search text leaves the earlier cache
    // entry in place.
    with_state(ctx, [&](AppState& state) {
        state.description_cache[detail.id] = description_preview(detail.description);
        std::string search = ticket_search_text(detail);
        if (!search.empty()) {
            state.search_text_cache[detail.id] = std::move(search);
        }
    });

    if (purpose.reload) {
        // Never moves the user, and never replaces another ticket.
        if (window.current_page() == MainWindow::TicketPage && window.ticket_id() == detail.id) {
            apply_ticket_detail(window, detail);
        }
    } else if (latest && window.current_page() == purpose.page) {
        // A reply for an earlier open, or one the user walked away from, shows
        // nothing; what it did on the portal is still taken into account.
        const bool same_ticket = window.ticket_id() == detail.id;
        // same_ticket has to be worked out before this call, which sets the window's ticket id.
        // Compared afterwards the ids would be equal, and the comment written for the former
        // ticket would stay in the editor under the new one.
        apply_ticket_detail(window, detail);
        if (!same_ticket) {
            // The ticket id alone would not tell the drafts apart. If a send starts on ticket 12
            // with draft 3, opening 15 makes the count 4 and returning to 12 makes it 5; the id
            // matches again, but 3 is not 5, so that send leaves the new text alone.
            ++*area.draft;
            window.set_comment_text(QString());
            clear_comment_attachments(window, ctx);
        }
        window.set_current_page(MainWindow::TicketPage);
    }
    if (load.marked_read) {
        clear_ticket_unread_flag(*ctx.state, load.ticket_id);
        apply_ticket_list(window, ctx);
        start_notification_list_load(ctx);
    }
    start_unread_count_load(ctx);
}

void on_open_ticket(const DetailArea& area, qint64 ticket_id) {
    start_ticket_detail_load(area, ticket_id, LoadPurpose{});
}

// The comment goes first because the uploads need its id; if it fails, no file is sent. A failed
// upload still leaves created true, which lets the completion report a partial result.
CommentSendResult add_comment_task(ApiClient& api, std::int64_t ticket_id, const std::string& text,
                                   const std::vector<PendingAttachment>& files) {
    CommentSendResult result;
    auto comment = api_add_comment(api, ticket_id, text, false);
    if (!comment) {
        result.error = std::move(comment.error());
        return result;
    }
    result.created = true;
    result.uploads = upload_files(api, ticket_id, files, comment->id);
    return result;
}

// What a send took from the editor: the text, and which draft it was.
struct SentDraft {
    std::int64_t ticket_id = 0;
    QString text;
    std::uint64_t draft = 0;
    // Null until the send has passed its checks and been started with the follower.
    std::shared_ptr<SentWords> comment;
};

void finish_add_comment(MainWindow& window, const DetailArea& area, const SentDraft& sent,
                        CommentSendResult result) {
    const AppContext& ctx = area.ctx;
    // Called before the failure return, so a send that failed stops being followed as well.
    const bool followed = area.sending.end(sent.comment);
    if (!result.created) {
        show_message(window, *ctx.confirm, QStringLiteral("Ошибка"),
                     result.error.empty() ? QStringLiteral("Ошибка") : to_qt(result.error));
        // The editor and the file list are left as they are, so the user can send the same comment
        // again.
        return;
    }
    // The editor and the files are the sent ticket's only while its draft is
    // still the one being written.
    if (followed && *area.draft == sent.draft && window.ticket_id() == sent.ticket_id) {
        // Removes a length worked out from the current text instead of clearing the editor,
        // because the user may have typed more while the send ran.
        window.take_from_comment_text(0, sent.comment->taken_from(window.comment_text()));
        // Only the files that were uploaded leave the list; those that failed stay there with the
        // draft. The temporary files are deleted after the state callback has returned.
        const std::vector<PendingAttachment> forgotten = with_state(ctx, [&](AppState& state) {
            return forget_attachments(state.comment_attachments, result.uploads.sent);
        });
        delete_temporary_files(forgotten);
        show_comment_attachments(window, ctx);
    }
    if (!result.uploads.failure) {
        show_message(window, *ctx.confirm, QStringLiteral("Информация"),
                     QStringLiteral("Комментарий отправлен"));
    } else {
        show_message(
            window, *ctx.confirm, QStringLiteral("Ошибка"),
            upload_failure_text(
                QStringLiteral("Комментарий отправлен, но не удалось загрузить вложения: "),
                *result.uploads.failure, result.uploads.not_sent));
    }
    // Also runs when uploads failed, since the comment itself is on the portal by then.
    start_ticket_detail_load(area, sent.ticket_id, LoadPurpose{.reload = true});
    start_unread_count_load(ctx);
}

void on_send_comment(const DetailArea& area) {
    const AppContext& ctx = area.ctx;
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (!window) {
        return;
    }
    const std::int64_t ticket_id = window->ticket_id();
    // One send at a time per ticket: a second press while it runs does nothing.
    const std::string kind = "send-comment:" + std::to_string(ticket_id);
    // The key carries the id: a send for ticket 12 runs as "send-comment:12" and does not hold
    // back one for ticket 15.
    if (portal_call_running(ctx, kind)) {
        return;
    }
    SentDraft sent{ticket_id, window->comment_text(), *area.draft, nullptr};
    window->set_comment_message(QString());
    window->set_comment_message_is_error(false);
    // The test only refuses blank text; what is sent is the text as typed, outer spaces included.
    if (text::is_blank(to_std(sent.text))) {
        show_message(*window, *ctx.confirm, QStringLiteral("Ошибка"),
                     QStringLiteral("Введите комментарий"));
        return;
    }
    if (ticket_id <= 0) {
        return;
    }
    // The files of this draft, taken now: another ticket's draft may fill the
    // list while this send runs.
    std::vector<PendingAttachment> files =
        with_state(ctx, [](const AppState& state) { return state.comment_attachments; });
    // Must be chosen before the files are moved into the task below, which leaves this vector
    // without them.
    const Lane lane = lane_for_files(files);
    // Has to come before the completion copies sent; otherwise the copy would hold a null comment,
    // which finish_add_comment dereferences.
    sent.comment = area.sending.start(sent.text);
    run_portal_call(
        ctx, kind,
        [ticket_id, body = to_std(sent.text), files = std::move(files)](ApiClient& api) {
            return add_comment_task(api, ticket_id, body, files);
        },
        [area, sent](MainWindow& w, CommentSendResult result) {
            finish_add_comment(w, area, sent, std::move(result));
        },
        lane);
}

void finish_attachment_download(MainWindow& window, const AppContext& ctx,
                                const std::string& error) {
    show_message(window, *ctx.confirm, QStringLiteral("Ошибка"), to_qt(error));
}

// The task returns nothing on success and an error text on failure, so only a failed download puts
// up a message. An id of 7 asks for "/attachments/7"; an id of zero or less asks for nothing.
void on_download_ticket_attachment(const AppContext& ctx, qint64 attachment_id,
                                   const QString& file_name) {
    if (attachment_id <= 0) {
        return;
    }
    run_portal_load(
        ctx,
        [path = "/attachments/" + std::to_string(attachment_id),
         name = to_std(file_name)](ApiClient& api) -> std::optional<std::string> {
            auto saved = api_download_file(api, path, name);
            if (saved) {
                return std::nullopt;
            }
            return saved.error().empty() ? std::string("Не удалось скачать вложение.")
                                         : std::move(saved.error());
        },
        [ctx](MainWindow& w, std::optional<std::string> error) {
            if (error) {
                finish_attachment_download(w, ctx, *error);
            }
        },
        Lane::transfer);
}

}  // namespace

// True only when the portal accepted the marking. A failed listing, no unread notification for
// this ticket and a failed marking all give false, so the caller refreshes its lists only after a
// real change.
bool mark_ticket_notifications_read(ApiClient& client, std::int64_t ticket_id) {
    auto unread = api_list_notifications(client, true, 200);
    if (!unread) {
        return false;
    }
    std::vector<std::int64_t> ids;
    for (const NotificationDto& notification : unread->notifications) {
        if (!notification.is_read && notification.ticket_id == ticket_id) {
            ids.push_back(notification.id);
        }
    }
    if (ids.empty()) {
        return false;
    }
    // std::unique drops only neighbouring duplicates, hence the sort: 9, 4, 9 becomes 4, 9, 9 and
    // then 4, 9.
    std::ranges::sort(ids);
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return api_mark_notifications_read(client, ids).has_value();
}

// Notifications are marked only once the ticket has been fetched, so a ticket that could not be
// loaded keeps them unread. A failed marking does not fail the load; it only leaves marked_read
// false.
TicketDetailLoad ticket_detail_task(ApiClient& client, std::int64_t ticket_id) {
    TicketDetailLoad load;
    load.ticket_id = ticket_id;
    auto detail = api_get_ticket(client, ticket_id);
    if (!detail) {
        load.error = std::move(detail.error());
        return load;
    }
    load.detail = std::move(*detail);
    load.marked_read = mark_ticket_notifications_read(client, ticket_id);
    return load;
}

// Fills the page from the details but leaves the comment editor and its files alone; resetting
// those for another ticket is up to finish_ticket_detail.
void apply_ticket_detail(MainWindow& window, const TicketDetail& detail) {
    const auto user_name = [](const std::optional<UserDto>& user) {
        return user ? to_qt(user_display_name(*user)) : QString();
    };
    // Another ticket's rows take the shown rows' places: the page keeps its
    // row items instead of making them anew.
    const bool another_ticket = window.ticket_id() != detail.id;
    const auto show = [another_ticket](auto& model, auto rows) {
        if (another_ticket) {
            model.set_rows_in_place(std::move(rows));
        } else {
            model.set_rows(std::move(rows));
        }
    };
    // another_ticket must be settled before this line: afterwards the ids are equal, and the row
    // models would take the same-ticket branch each time.
    window.set_ticket_id(detail.id);
    window.set_ticket_subject(to_qt(detail.subject));
    // Trimming first keeps leading spaces from using up the 50, and cutting by code points keeps a
    // multi-byte character whole.
    window.set_ticket_subject_short(to_qt(text::first_code_points(text::trim(detail.subject), 50)));
    window.set_ticket_status(to_qt(detail.status));
    window.set_ticket_priority(to_qt(detail.priority));
    // A missing value is written as empty text, so the former ticket's category does not stay on
    // the page.
    window.set_ticket_category(to_qt(detail.category.value_or(std::string{})));
    window.set_ticket_requester(user_name(detail.requester));
    window.set_ticket_organization(to_qt(detail.requester_organization.value_or(std::string{})));
    window.set_ticket_assignee(user_name(detail.assignee));
    window.set_ticket_created_at(to_qt(format_date_time(detail.created_at)));
    window.set_ticket_due_at(to_qt(format_date_time(detail.due_at)));
    window.set_ticket_description(to_qt(detail.description));

    std::vector<WatcherRowData> watchers;
    watchers.reserve(detail.watchers.size());
    for (const UserDto& user : detail.watchers) {
        watchers.push_back(watcher_row(user));
    }
    show(window.ticket_watcher_rows_model(), std::move(watchers));
    std::vector<CommentRowData> comments;
    comments.reserve(detail.comments.size());
    for (const CommentDto& comment : detail.comments) {
        comments.push_back(comment_row(comment));
    }
    show(window.ticket_comment_rows_model(), std::move(comments));
    std::vector<AttachmentRowData> files;
    files.reserve(detail.attachments.size());
    for (const AttachmentDto& attachment : detail.attachments) {
        files.push_back(attachment_row(attachment));
    }
    show(window.ticket_file_rows_model(), std::move(files));
}

// Takes the state's lock itself, so call it without holding that lock. An id that is not in the
// list changes nothing.
void clear_ticket_unread_flag(Locked<AppState>& state, std::int64_t ticket_id) {
    std::lock_guard lock(state.mutex);
    for (TicketSummary& ticket : state.value.tickets) {
        if (ticket.id == ticket_id) {
            ticket.has_unread = false;
        }
    }
}

void register_ticket_detail_handlers(AppContext& ctx) {
    auto& h = ctx.window->handlers;
    // One area is copied into the handlers below, and the copies share its counters.
    const DetailArea area{ctx};
    // The latest send follows the user's edits of the editor while it runs.
    h.comment_edited.install([area](int position, int removed, int added) {
        area.sending.edited(position, removed, added);
    });
    h.open_ticket.install([area](qint64 id) { on_open_ticket(area, id); });
    // Uses the same open as the ticket list, so whichever of the two was clicked last wins.
    h.open_notification_ticket.install([area](qint64 id) { on_open_ticket(area, id); });
    h.send_comment.install([area] { on_send_comment(area); });
    h.download_ticket_attachment.install(
        [ctx](qint64 id, const QString& name) { on_download_ticket_attachment(ctx, id, name); });
}

}  // namespace vozor::workflows
