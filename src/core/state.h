#pragma once

// The records that the UI handlers and the workers share beyond single results. Each is
// shared by reference count behind its own mutex (Locked); no code path holds two of these
// mutexes at once, or one of them with the settings or the session lock, and no locked
// section waits on the network or the disk.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/locked.h"
#include "records/catalogue.h"
#include "records/ticket.h"
#include "records/user.h"

namespace vozor {

namespace workflows {
struct TicketRowMemo;
}

// A file chosen for upload.
struct PendingAttachment {
    std::string file_name;  // display text
    std::string path;       // display text (invalid UTF-8 replaced)
    std::int64_t size_bytes = 0;
    std::string native_path;  // the bytes the file system knows; what an upload opens
    bool temporary = false;   // a screenshot file of ours, deleted once it leaves the list

    bool operator==(const PendingAttachment&) const = default;
};

inline constexpr std::int64_t kDefaultMaxFileSizeBytes = 100 * 1048576;
inline constexpr std::uint32_t kDefaultMaxFileCount = 20;

// The portal's attachment limits.
struct AttachmentPolicy {
    // Lower-case extensions without leading dots; empty allows every type.
    std::set<std::string> allowed_extensions;
    std::int64_t max_file_size_bytes = kDefaultMaxFileSizeBytes;
    std::uint32_t max_file_count = kDefaultMaxFileCount;

    bool operator==(const AttachmentPolicy&) const = default;
};

// SHA-256 of a ticket of the list, or of the whole list.
using Fingerprint = std::array<std::uint8_t, 32>;

// One text per ticket id: the ticket list's description and search caches. Every write,
// through operator[] too, is noted until take_changes(), so that the list rebuilds only the
// rows whose texts changed.
class TicketTexts {
public:
    std::string& operator[](std::int64_t id) {
        changes_.insert(id);
        return texts_[id];
    }
    // Null when the id has no text.
    const std::string* find(std::int64_t id) const {
        const auto it = texts_.find(id);
        return it == texts_.end() ? nullptr : &it->second;
    }
    bool contains(std::int64_t id) const { return texts_.contains(id); }
    bool empty() const { return texts_.empty(); }
    std::size_t size() const { return texts_.size(); }
    const std::map<std::int64_t, std::string>& texts() const { return texts_; }

    // Drops the texts of the ids that are not in `ids` (ascending, no repeats).
    void keep_only(const std::vector<std::int64_t>& ids);

    bool changed() const { return !changes_.empty(); }
    // The ids written since the last call.
    std::set<std::int64_t> take_changes() { return std::exchange(changes_, {}); }

private:
    std::map<std::int64_t, std::string> texts_;
    std::set<std::int64_t> changes_;
};

// A ticket whose detail the description prefetch failed to load: the failures in a row and
// when the last one ended, by the workflows' wall clock.
struct PrefetchRetry {
    int failures = 0;
    std::chrono::system_clock::time_point failed_at;
};

// Locked by UI handlers and completions; on workers only to copy the pending files before an
// upload and to store the results of the description prefetch.
struct AppState {
    std::vector<UserDto> watcher_candidates;
    std::vector<PendingAttachment> new_ticket_attachments;
    std::vector<PendingAttachment> comment_attachments;
    std::vector<CategoryDto> categories;
    // The last list accepted, in the portal's order; the one copy of it.
    std::vector<TicketSummary> tickets;
    // Fingerprints of that list as the portal sent it (`tickets` may have local changes,
    // such as a cleared unread flag): the whole list's, none before the first, and one per
    // ticket of `tickets`, empty when they are not known.
    std::optional<Fingerprint> ticket_list_fingerprint;
    std::vector<Fingerprint> ticket_fingerprints;
    std::uint64_t ticket_list_generation = 0;  // counts the lists accepted
    // The ticket list workflow's memo of built rows (workflows/ticket_list.cpp).
    std::shared_ptr<workflows::TicketRowMemo> ticket_row_memo;
    std::set<std::int64_t> selected_watcher_ids;
    AttachmentPolicy attachment_policy;
    TicketTexts description_cache;
    // Lower-cased, as ticket_search_text gives them.
    TicketTexts search_text_cache;
    bool prefetch_running = false;
    std::uint64_t prefetch_generation = 0;  // the sign-in whose batch is running
    // The tickets of the list whose details failed in that sign-in's batches, until one loads.
    std::map<std::int64_t, PrefetchRetry> prefetch_retries;
};

// What the pending update install holds, copied from a newer feed.
struct UpdateOffer {
    std::string version;
    std::string url;  // the package address
    std::string notes;
    std::optional<std::string> sha256;
    std::optional<std::uint64_t> size;

    bool operator==(const UpdateOffer&) const = default;
};

// The actions the confirmation dialog runs when accepted.
struct ResetSettingsAction {
    bool operator==(const ResetSettingsAction&) const = default;
};
struct OpenSettingsAction {
    bool operator==(const OpenSettingsAction&) const = default;
};
struct InstallUpdateAction {
    UpdateOffer offer;
    bool operator==(const InstallUpdateAction&) const = default;
};
struct NoticeAction {
    bool operator==(const NoticeAction&) const = default;
};
using PendingAction =
    std::variant<ResetSettingsAction, OpenSettingsAction, InstallUpdateAction, NoticeAction>;

// A message that waits until the dialog is free.
struct WaitingMessage {
    std::string title;
    std::string text;
    std::string button;
    bool operator==(const WaitingMessage&) const = default;
};

// UI thread only. Setting a new action discards the old one.
struct ConfirmState {
    std::optional<PendingAction> pending;
    // The dialog shows what must stay until it ends: an install's progress, then a failed
    // update's report until the user closes it. Meanwhile the last message waits, and so
    // does a check for updates (interactive when any of the asks was).
    bool held = false;
    std::optional<WaitingMessage> waiting_message;
    std::optional<bool> waiting_check;
    // A report that holds the dialog once shown, waiting until the dialog is closed: it takes
    // the place of nothing that shows. The waiting message and check come after it.
    std::optional<WaitingMessage> waiting_report;
};

// A day of the calendar.
struct CalendarDate {
    std::int32_t year = 1970;
    std::uint32_t month = 1;  // 1 to 12
    std::uint32_t day = 1;    // 1 to 31

    bool operator==(const CalendarDate&) const = default;
};

// The due-date picker's shown month and picked day. UI thread only.
struct CalendarState {
    std::int32_t view_year = 1970;
    std::uint32_t view_month = 1;  // 1 to 12
    // Stays picked while other months are shown.
    std::optional<CalendarDate> selected_day;

    bool operator==(const CalendarState&) const = default;
};

// Raised by a successful registration for the next confirmation. UI thread only.
struct RegistrationDone {
    bool done = false;
};

using SharedAppState = Shared<AppState>;
using SharedConfirmState = Shared<ConfirmState>;
using SharedCalendarState = Shared<CalendarState>;
using SharedRegistrationDone = Shared<RegistrationDone>;

// Today's local year and month, no day picked.
CalendarState calendar_for_today();

// The policy of a PortalInfo: sizes in MiB (saturating), a count above 0, and the extension
// list cut at blanks, commas and semicolons, trimmed, stripped of leading dots, lower-cased.
AttachmentPolicy attachment_limits(const PortalInfo& info);

// Deletes the files of the temporary entries (our screenshots). Any thread;
// not under a lock.
void delete_temporary_files(const std::vector<PendingAttachment>& attachments);

// Empties the new-ticket form's pending files, then (with the lock released) calls
// `show_new_ticket_attachments` to rebuild its list model. UI thread.
void clear_new_ticket_attachments(Locked<AppState>& state,
                                  const std::function<void()>& show_new_ticket_attachments);

}  // namespace vozor
