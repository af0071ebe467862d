// Feeds every record reader the same bytes and checks what a read promises: a record or a
// failure whose line and column match its position and whose user's text is valid UTF-8,
// values that nlohmann-json reads alike, and users that survive a write and a second read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/text.h"
#include "records/envelope.h"
#include "records/records.h"

namespace {

using namespace vozor;

void check_failure(std::string_view text, const ReadFailure& f) {
    if (f.description.empty() || f.line == 0) {
        std::abort();
    }
    // The user's words: Russian, never empty, valid UTF-8 whatever the text held.
    const std::string shown = f.user_text();
    if (shown.empty() || !text::is_valid_utf8(shown)) {
        std::abort();
    }
    // Rebuild the position from line and column and check it lies inside the text.
    std::size_t line = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size() && line < f.line; ++i) {
        if (text[i] == '\n') {
            ++line;
            start = i + 1;
        }
    }
    if (line != f.line || start + f.column > text.size()) {
        std::abort();
    }
    for (std::size_t i = start; i < start + f.column; ++i) {
        if (text[i] == '\n') {
            std::abort();
        }
    }
}

template <class T>
void read(std::string_view text) {
    auto result = read_body<T>(text);
    if (!result) {
        check_failure(text, result.error());
    }
}

void read_user(std::string_view text) {
    auto user = read_body<UserDto>(text);
    if (!user) {
        check_failure(text, user.error());
        return;
    }
    auto again = read_body<UserDto>(user_to_json(*user));
    if (!again || !(*again == *user)) {
        std::abort();
    }
}

// nlohmann-json as a second opinion on what is JSON: the same verdict, the same value, except
// where the reader is stricter by design (nesting depth). nlohmann-json takes a NUL byte for the
// end of the text, so such texts are left out.
void compare_with_nlohmann(std::string_view text, const ReadResult<JsonValue>& ours) {
    if (text.find('\0') != std::string_view::npos) {
        return;
    }
    const nlohmann::json theirs = nlohmann::json::parse(text, nullptr, false);
    if (ours) {
        if (theirs.is_discarded() || !(nlohmann::json(*ours) == theirs)) {
            std::abort();
        }
    } else if (!theirs.is_discarded() && ours.error().kind != ReadFailureKind::too_deep) {
        std::abort();
    }
}

void read_untyped(std::string_view text) {
    auto value = read_body<JsonValue>(text);
    compare_with_nlohmann(text, value);
    if (!value) {
        check_failure(text, value.error());
        return;
    }
    try {
        // Strict mode throws on invalid UTF-8, which the reader must never let through.
        const std::string written = value->dump();
        auto again = read_body<JsonValue>(written);
        if (!again || !(*again == *value || value->dump() == again->dump())) {
            std::abort();
        }
    } catch (...) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    read_user(text);
    read_untyped(text);
    read<std::vector<UserDto>>(text);
    read<AuthResponse>(text);
    read<ForgotPasswordResponse>(text);
    read<std::vector<TicketSummary>>(text);
    read<TicketDetail>(text);
    read<CommentDto>(text);
    read<ProfileDto>(text);
    read<TelegramConnectResponse>(text);
    read<NotificationListResponse>(text);
    read<UnreadCountDto>(text);
    read<std::vector<CategoryDto>>(text);
    read<std::vector<FileResourceDto>>(text);
    read<PortalInfo>(text);
    read<UpdateFeed>(text);
    read<ApiEnvelope<AuthResponse>>(text);
    read<ApiEnvelope<ForgotPasswordResponse>>(text);
    read<ApiEnvelope<std::vector<UserDto>>>(text);
    read<ApiEnvelope<std::vector<TicketSummary>>>(text);
    read<ApiEnvelope<TicketDetail>>(text);
    read<ApiEnvelope<CommentDto>>(text);
    read<ApiEnvelope<ProfileDto>>(text);
    read<ApiEnvelope<TelegramConnectResponse>>(text);
    read<ApiEnvelope<NotificationListResponse>>(text);
    read<ApiEnvelope<UnreadCountDto>>(text);
    read<ApiEnvelope<std::vector<CategoryDto>>>(text);
    read<ApiEnvelope<std::vector<FileResourceDto>>>(text);
    read<ApiEnvelope<PortalInfo>>(text);
    read<ApiEnvelope<JsonValue>>(text);
    {
        JsonCursor c(text);
        auto skipped = skip_value(c);
        if (!skipped) {
            check_failure(text, skipped.error());
        }
    }
    return 0;
}
