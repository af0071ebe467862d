#pragma once

// The update check: the feed address, the version comparison, the text of what is new and
// the fetch of the feed. Plain C++; fetch_update_feed blocks and runs on a worker thread.

#include <chrono>
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "api/http_client.h"
#include "core/state.h"
#include "records/update_feed.h"

namespace vozor::update {

inline constexpr std::string_view kCurrentVersion = "1.1.185";

struct NoUpdate {
    bool operator==(const NoUpdate&) const = default;
};
struct CheckFailure {
    std::string text;
    bool operator==(const CheckFailure&) const = default;
};
using UpdateCheckResult = std::variant<UpdateOffer, NoUpdate, CheckFailure>;

struct FeedTimeouts {
    std::chrono::milliseconds head{15000};  // for the answer head
    std::chrono::milliseconds body{15000};  // then for the whole body
    http::Clock clock;                      // of both; steady_clock when empty
};

// Trimmed, trailing "/" removed, then read by https_address (none for another scheme); the
// result itself when it ends with ".json", else followed by "/updates/client/latest.json".
std::optional<std::string> feed_address(std::string_view server_address);

// Numbers split at "."; "v" then "V" prefixes dropped; a part that is not a plain unsigned
// 32-bit number (one "+" allowed) counts as 0; missing parts count as 0.
std::strong_ordering compare_versions(std::string_view a, std::string_view b);

std::string build_update_notes(const UpdateFeed& feed, std::string_view current_version);

// Every U+FEFF at the start, when the text starts with one; else the text unchanged.
std::string_view strip_byte_order_marks(std::string_view body);

// "404 Not Found"; "599 <unknown status code>".
std::string status_with_reason(int status);

// Fetches and reads the feed; an offer when its version is newer than `current_version`.
UpdateCheckResult fetch_update_feed(std::string_view server_address,
                                    std::string_view current_version, FeedTimeouts timeouts = {});

}  // namespace vozor::update
