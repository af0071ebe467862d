/*
 * Gathers helpers around the shared application state: pruning ticket texts, today's calendar
 * month, the portal's attachment limits and the life of temporary attachment files. The last of
 * these share one process-wide table: a TemporaryFileHold counts its files in,
 * delete_temporary_files postpones the deletion of a held file, and the end of the last hold
 * carries it out.
 */
#include "core/state.h"

#include <unistd.h>

#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "core/format.h"
#include "core/text.h"

namespace vozor {

// Walks both sequences once, side by side, so `ids` must ascend as the keys of texts_ do. Ids {2,
// 5} against texts 1, 2, 3, 5 keep 2 and 5; given as {5, 2}, text 2 would be lost.
void TicketTexts::keep_only(const std::vector<std::int64_t>& ids) {
    auto wanted = ids.begin();
    for (auto it = texts_.begin(); it != texts_.end();) {
        while (wanted != ids.end() && *wanted < it->first) {
            ++wanted;
        }
        if (wanted != ids.end() && *wanted == it->first) {
            ++it;
        } else {
            it = texts_.erase(it);
        }
    }
}

CalendarState calendar_for_today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    tzset();
    // tzset comes first because localtime_r need not read the time zone itself. tm_year counts
    // from 1900 and tm_mon from 0, hence the additions below.
    localtime_r(&now, &local);
    return CalendarState{local.tm_year + 1900, static_cast<std::uint32_t>(local.tm_mon + 1),
                         std::nullopt};
}

// A limit that is missing, zero or negative leaves the policy's default in place.
AttachmentPolicy attachment_limits(const PortalInfo& info) {
    AttachmentPolicy policy;
    if (info.attachment_max_file_size_mb && *info.attachment_max_file_size_mb > 0) {
        constexpr std::int64_t kMiB = 1048576;
        // The largest count of mebibytes whose bytes still fit, 8796093022207; anything above is
        // capped at the maximum instead of overflowing.
        constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max() / kMiB;
        const std::int64_t mb = *info.attachment_max_file_size_mb;
        policy.max_file_size_bytes =
            mb > kLargest ? std::numeric_limits<std::int64_t>::max() : mb * kMiB;
    }
    if (info.attachment_max_count && *info.attachment_max_count > 0) {
        policy.max_file_count = static_cast<std::uint32_t>(*info.attachment_max_count);
    }
    if (info.attachment_allowed_extensions) {
        const std::string_view list = *info.attachment_allowed_extensions;
        std::size_t start = 0;
        // With ".PDF, docx" the pieces are ".PDF", an empty one between comma and space, and
        // "docx", which gives "pdf" and "docx". At the last piece `end` is the list's size, so
        // `start` passes it and the loop ends.
        while (start <= list.size()) {
            std::size_t end = list.find_first_of("\t\n\r ,;", start);
            if (end == std::string_view::npos) {
                end = list.size();
            }
            std::string_view piece = text::trim(list.substr(start, end - start));
            while (piece.starts_with('.')) {
                piece.remove_prefix(1);
            }
            if (!piece.empty()) {
                policy.allowed_extensions.insert(text::to_lower(piece));
            }
            start = end + 1;
        }
    }
    return policy;
}

namespace {

// The held files of the process, with how many holds each has, and those
// whose deletion waits for the end of their holds.
struct HeldFiles {
    std::mutex mutex;
    std::map<std::string, int> holds;
    // A path here also has an entry in `holds`: it is added only while held and leaves with the
    // last hold.
    std::set<std::string> waiting;
};

HeldFiles& held_files() {
    static HeldFiles files;
    return files;
}

void unlink_all(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        ::unlink(path.c_str());
    }
}

}  // namespace

void delete_temporary_files(const std::vector<PendingAttachment>& attachments) {
    std::vector<std::string> now;
    {
        HeldFiles& held = held_files();
        std::lock_guard lock(held.mutex);
        for (const PendingAttachment& attachment : attachments) {
            if (!attachment.temporary || attachment.native_path.empty()) {
                continue;
            }
            if (held.holds.contains(attachment.native_path)) {
                held.waiting.insert(attachment.native_path);
            } else {
                now.push_back(attachment.native_path);
            }
        }
    }
    // Runs after the lock is released, so that file I/O does not keep other holders waiting.
    unlink_all(now);
}

TemporaryFileHold::TemporaryFileHold(const std::vector<PendingAttachment>& files) {
    HeldFiles& held = held_files();
    std::lock_guard lock(held.mutex);
    for (const PendingAttachment& file : files) {
        if (file.temporary && !file.native_path.empty()) {
            // A path listed twice is counted twice and kept twice in paths_, so the destructor
            // takes off as much as was added.
            ++held.holds[file.native_path];
            paths_.push_back(file.native_path);
        }
    }
}

TemporaryFileHold::~TemporaryFileHold() {
    std::vector<std::string> now;
    {
        HeldFiles& held = held_files();
        std::lock_guard lock(held.mutex);
        for (const std::string& path : paths_) {
            const auto found = held.holds.find(path);
            // With two holds on a file, the first to end lowers 2 to 1 and moves on; the second
            // reaches 0 and unlinks the file if its deletion was requested meanwhile.
            if (found == held.holds.end() || --found->second > 0) {
                continue;
            }
            held.holds.erase(found);
            if (held.waiting.erase(path) > 0) {
                now.push_back(path);
            }
        }
    }
    unlink_all(now);
}

void clear_new_ticket_attachments(Locked<AppState>& state,
                                  const std::function<void()>& show_new_ticket_attachments) {
    {
        std::lock_guard lock(state.mutex);
        state.value.new_ticket_attachments.clear();
    }
    // Called with the lock released, so the callback can take the state's lock itself.
    if (show_new_ticket_attachments) {
        show_new_ticket_attachments();
    }
}

}  // namespace vozor
