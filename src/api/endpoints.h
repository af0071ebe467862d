#pragma once

// One operation per portal endpoint. Each runs on the calling worker thread, blocks until its
// exchanges are over and ends with its value or one Russian sentence ready to be shown.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_client.h"

namespace vozor {

// Signs in; on success the tokens and the user are stored in the session (and saved) before
// it returns.
ApiResult<AuthResponse> api_login(ApiClient& client, std::string_view login,
                                  std::string_view password);

// A change of the settings in memory, and what goes with it.
struct SettingsChange {
    std::function<void(AppSettings&)> change;  // run under the settings lock; may be empty
    bool sign_out = false;                     // the session ends whatever the address
    bool reset = false;  // the whole store goes in place of the writes; the session ends
    // Run on the store's writer with the outcome of the settings write, and of the signed-out
    // session's write when the session ends without a reset.
    std::function<void(bool)> written;
    std::function<void(bool)> signed_out;
    // Run on the store's writer with what the store holds after the reset.
    std::function<void(const StoredReset&)> reset_stored;
};

// The one step that changes the settings and ends a session (sign-out, a new portal address, a
// reset). The change is made under the settings lock; when it changes the portal that the address
// names (https_address of it), or `sign_out` or `reset` asks, the session is signed out in memory
// under the session lock in the same step, so that no token of the old portal meets the new
// address. The store writes (the session's signed-out values, then the settings values that
// changed, or the reset) are queued before the locks go, so the sign-out holds however soon the
// program ends. Any thread; waits for no I/O. Gives the ended session, for its revocation at its
// own portal; none when the session stays.
std::optional<EndedSession> apply_settings_change(ApiClient& client, SettingsChange change);

// apply_settings_change that only signs the session out, in memory and in the store.
// `stored` as SettingsChange::signed_out.
EndedSession sign_out_in_memory_and_store(ApiClient& client, std::function<void(bool)> stored = {});

// Revokes an ended session at its own portal: POST "/auth/logout" with its refresh token. A
// token refresh under way for it is waited for, and what it received is what is revoked.
// Nothing is sent without a refresh token. Fails only with the portal's text.
ApiResult<void> api_revoke_at_portal(ApiClient& client, EndedSession ended);

struct RegistrationForm {
    std::string username;
    std::string email;
    std::string password;
    std::string password_confirm;
    std::string organization_inn;
    std::string display_name;
    std::string phone;
};

// The portal's success message, or "Регистрация завершена. Проверьте почту.".
ApiResult<std::string> api_register(ApiClient& client, const RegistrationForm& form);

// The text to show after a recovery mail was requested.
ApiResult<std::string> api_forgot_password(ApiClient& client, std::string_view login_or_email);

ApiResult<std::vector<TicketSummary>> api_list_tickets(ApiClient& client,
                                                       std::optional<std::string_view> search);
ApiResult<TicketDetail> api_get_ticket(ApiClient& client, std::int64_t ticket_id);

struct NewTicketForm {
    std::string subject;
    std::string description;
    std::string priority;
    std::optional<std::int64_t> category_id;
    std::optional<std::string> due_at;
    std::vector<std::int64_t> watcher_ids;
};

// The new ticket's id.
ApiResult<std::int64_t> api_create_ticket(ApiClient& client, const NewTicketForm& form);
ApiResult<CommentDto> api_add_comment(ApiClient& client, std::int64_t ticket_id,
                                      std::string_view text, bool is_internal);

ApiResult<ProfileDto> api_save_profile(ApiClient& client, std::string_view display_name,
                                       std::string_view phone, std::string_view position);
ApiResult<void> api_change_password(ApiClient& client, std::string_view current_password,
                                    std::string_view new_password,
                                    std::string_view confirm_password);

// The loads of the signed-in window (the portal's limits need no sign-in).
ApiResult<PortalInfo> api_portal_info(ApiClient& client);
ApiResult<ProfileDto> api_get_profile(ApiClient& client);
ApiResult<std::vector<FileResourceDto>> api_list_files(ApiClient& client);
ApiResult<std::vector<CategoryDto>> api_list_categories(ApiClient& client);
ApiResult<std::vector<UserDto>> api_list_watchers(ApiClient& client);

ApiResult<std::int64_t> api_unread_count(ApiClient& client);
// Both keep the newest notification id of a successful answer (see
// store_last_notification_id).
ApiResult<NotificationListResponse> api_list_notifications(ApiClient& client, bool unread_only,
                                                           std::int64_t limit);
ApiResult<NotificationListResponse> api_poll_notifications(ApiClient& client, std::int64_t since_id,
                                                           std::int64_t limit);
ApiResult<void> api_mark_notifications_read(ApiClient& client,
                                            const std::vector<std::int64_t>& ids);
ApiResult<void> api_presence_ping(ApiClient& client, std::string_view client_type);

// Sends one local file as an attachment of a ticket, or of one of its comments. The file is
// streamed from disk.
ApiResult<void> api_upload_attachment(ApiClient& client, std::int64_t ticket_id,
                                      const std::string& local_path,
                                      std::optional<std::int64_t> comment_id);

// Saves a portal file ("/files/{id}/download" or "/attachments/{id}") into the user's
// Downloads folder (the home folder when there is none) under a free name made from
// `file_name`; never replaces or follows an existing entry. Gives the saved path. The body is
// written under an unfinished name of its own ("name.part") and takes its free name only once
// whole and synced; a failed download leaves no file behind.
ApiResult<std::string> api_download_file(ApiClient& client, std::string_view path,
                                         std::string_view file_name);

// The same into a given folder.
ApiResult<std::string> api_download_file_to(ApiClient& client, std::string_view path,
                                            std::string_view file_name, const std::string& folder);

// One safe name component for a file name from the portal: its last path component without
// NUL or control characters and without leading dots, so never a hidden file; a name of dots
// alone, or none, gives "file".
std::string safe_file_name(std::string_view file_name);

// The program's end: removes the files of the downloads still being written, and no download
// writes a file after it. Any thread.
void remove_unfinished_downloads();

// The n-th candidate name: n = 0 is the name itself; then "stem (n) .ext", or "stem (n)"
// without extension.
std::string numbered_file_name(const std::string& name, int n);

}  // namespace vozor
