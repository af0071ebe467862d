#pragma once

// The two lists of files waiting for upload: AppState::new_ticket_attachments
// (the new-ticket form) and AppState::comment_attachments (the comment
// editor). Files enter through the file chooser (AppHooks::file_chooser) and,
// for the new ticket, as pasted screenshots (AppHooks::clipboard); every one
// passes the portal's limits first. UI thread unless said otherwise.
//
// The comment editor's half:
// - register_attachment_handlers (run by register_new_ticket_handlers)
//   installs add_comment_file and remove_comment_file with the new ticket's.
// - clear_comment_attachments(window, ctx) when a ticket's detail arrives and
//   after a comment was sent; show_comment_attachments rebuilds the rows.
// - An upload worker works on a copy of the list and opens each entry's
//   `native_path` (`path` is display text); afterwards
//   forget_attachments(state.comment_attachments, sent) under the lock and
//   delete_temporary_files(forgotten) once it is released, then
//   show_comment_attachments.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "core/state.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"

namespace vozor::workflows {

// The outcome of check_attachment_policy; the numbers are the codes.
enum class PolicyCheck {
    type_not_allowed = 0,
    too_large = 1,
    too_many = 2,
    duplicate = 3,
    accepted = 4,
};

// The message of a refusal; empty for `accepted`.
QString policy_check_text(PolicyCheck check);

// Whether `added` may join `current` as one batch: the count for the whole
// batch first, then per file its size, its type and whether it is already
// there (also twice within `added`). The first failure decides.
PolicyCheck check_attachment_policy(const AttachmentPolicy& policy,
                                    const std::vector<PendingAttachment>& current,
                                    const std::vector<PendingAttachment>& added);

// The canonical path of the file (links resolved; the path as given when that
// fails), or for a file without a path its lower-cased name, ":" and size.
// Letter case counts: file names are case-sensitive.
std::string attachment_duplicate_key(const PendingAttachment& attachment);

// The record of a chosen file; size 0 when it cannot be read, name "file"
// when the last component is missing or not UTF-8.
PendingAttachment attachment_from_path(const std::string& native_path);

void show_new_ticket_attachments(MainWindow& window, const AppContext& ctx);
void show_comment_attachments(MainWindow& window, const AppContext& ctx);
// Empty the list, delete its screenshot files and rebuild its rows.
void clear_new_ticket_attachments(MainWindow& window, const AppContext& ctx);
void clear_comment_attachments(MainWindow& window, const AppContext& ctx);

// Removes from `list` one entry equal to each of `sent` and gives those it
// removed. Call under the state lock.
std::vector<PendingAttachment> forget_attachments(std::vector<PendingAttachment>& list,
                                                  const std::vector<PendingAttachment>& sent);

// What an upload of a list of files did.
struct UploadOutcome {
    std::vector<PendingAttachment> sent;      // uploaded, in order
    std::vector<PendingAttachment> not_sent;  // failed, in order
    std::optional<std::string> failure;       // of the first failed upload
};

// Worker thread: uploads `files` one by one as files of ticket `ticket_id`, or of its
// comment `comment_id`; a file that fails keeps none of the others from going. Each opens
// its `native_path` (its `path` when that is empty); a failure with a blank text has "Не
// удалось загрузить вложение.".
UploadOutcome upload_files(ApiClient& api, std::int64_t ticket_id,
                           const std::vector<PendingAttachment>& files,
                           std::optional<std::int64_t> comment_id);

// The message of an upload that stopped: `lead` (what was done, ending in
// ": "), the failure's text as it came, and on a new line "Не загружены: "
// with the names of the files that did not go up.
QString upload_failure_text(const QString& lead, const std::string& failure,
                            const std::vector<PendingAttachment>& not_sent);

// Handlers of add_new_ticket_file, add_comment_file, remove_new_ticket_file,
// remove_comment_file and paste_screenshot.
void on_add_new_ticket_file(const AppContext& ctx);
void on_add_comment_file(const AppContext& ctx);
void on_remove_new_ticket_file(const AppContext& ctx, int index);
void on_remove_comment_file(const AppContext& ctx, int index);
// Reads the clipboard now; the PNG is written on a worker, and the file is
// listed (or the failure shown) when it is done. No image: nothing happens.
void on_paste_screenshot(const AppContext& ctx);

void register_attachment_handlers(AppContext& ctx);

}  // namespace vozor::workflows
