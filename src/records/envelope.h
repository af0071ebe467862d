#pragma once

// The optional wrapper in which the portal may deliver a reply.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/catalogue.h"
#include "records/json_reader.h"
#include "records/notification.h"
#include "records/profile.h"
#include "records/ticket.h"
#include "records/user.h"

namespace vozor {

// T is the payload: a record, a std::vector of records, or JsonValue (any JSON value).
template <class T>
struct ApiEnvelope {
    std::optional<bool> ok;
    std::optional<bool> success;
    std::optional<T> data;
    std::optional<T> result;
    std::optional<std::string> message;
    std::optional<std::string> error;
    std::optional<JsonValue> errors;

    bool operator==(const ApiEnvelope&) const = default;
};

// Replies whose record has no required key, so that any object would read as the bare record:
// read_body reads an object of envelope keys alone as not the record, for the envelope to
// tell a refusal, and an envelope that only says it succeeded stands for the empty record.
template <class T>
inline constexpr bool all_optional_reply = false;
template <>
inline constexpr bool all_optional_reply<ForgotPasswordResponse> = true;
template <>
inline constexpr bool all_optional_reply<TelegramConnectResponse> = true;
template <>
inline constexpr bool all_optional_reply<NotificationListResponse> = true;
template <>
inline constexpr bool all_optional_reply<PortalInfo> = true;

// Field positions of the envelope in declaration order; none for any other key.
enum class EnvelopeField { ok = 0, success, data, result, message, error, errors, none };

// Exact, byte-for-byte match of one decoded key.
EnvelopeField match_envelope_field(std::string_view key) noexcept;

// First error text of an `errors` object: members in byte order of their keys; the first whose
// value is a string, or a list starting with a string, gives it. None for anything but an
// object.
std::optional<std::string> first_errors_text(const JsonValue& errors);
std::optional<std::string> first_errors_text(const std::optional<JsonValue>& errors);

template <class T>
ReadResult<ApiEnvelope<T>> read_api_envelope(JsonCursor& c);

// The fourteen kinds of answer the portal gives, each of which may come wrapped in the
// envelope: X(T) for each. Their readers are instantiated once, in envelope.cpp.
#define VOZOR_PORTAL_ANSWER_TYPES(X) \
    X(AuthResponse)                  \
    X(ForgotPasswordResponse)        \
    X(std::vector<UserDto>)          \
    X(std::vector<TicketSummary>)    \
    X(TicketDetail)                  \
    X(CommentDto)                    \
    X(ProfileDto)                    \
    X(TelegramConnectResponse)       \
    X(NotificationListResponse)      \
    X(UnreadCountDto)                \
    X(std::vector<CategoryDto>)      \
    X(std::vector<FileResourceDto>)  \
    X(PortalInfo)                    \
    X(JsonValue)

#define VOZOR_ENVELOPE_PAYLOAD(T)                                                    \
    extern template ReadResult<ApiEnvelope<T>> read_api_envelope<T>(JsonCursor & c); \
    extern template ReadResult<ApiEnvelope<T>> read_body<ApiEnvelope<T>>(std::string_view text);
VOZOR_PORTAL_ANSWER_TYPES(VOZOR_ENVELOPE_PAYLOAD)
#undef VOZOR_ENVELOPE_PAYLOAD

}  // namespace vozor
