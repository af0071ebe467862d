// Temporary bodies until the readers land.
#include "api/records/records.h"

namespace vozor {
namespace {
// Makes a fresh failure on each call from fixed values, so the result says nothing about the input
// or about how far a cursor had got. The unnamed namespace keeps the helper private to this
// translation unit, and no other source can link to it.
ReadFailure todo() {
    return {"not implemented", 1, 0};
}
}  // namespace

// The cursor goes unread and stays where it was, so a caller sees the same position before and
// after the call. No UserDto is built: the result holds only the error, and its value must not be
// dereferenced.
ReadResult<UserDto> read_user_dto(JsonCursor& c) {
    (void)c;
    // std::unexpected puts the failure on the error side of the result. Returned bare, a
    // ReadFailure would be taken as something to build the UserDto from.
    return std::unexpected(todo());
}
// There are two layers to test here: first whether the read succeeded, then whether the optional
// holds a record. The failure sits in the outer layer, so it can't be mistaken for a successful
// read of an absent user, which would be a result holding nullopt.
ReadResult<std::optional<UserDto>> read_optional_user_dto(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
// Comes back as a failure and not as an empty vector, which lets the caller tell "nothing was
// read" from "the list has no items".
ReadResult<std::vector<UserDto>> read_user_dto_list(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
// The type has three outcomes: failure, success without a list, and success with a list that may
// itself be empty. The body takes the first one whatever the cursor points at.
ReadResult<std::optional<std::vector<UserDto>>> read_optional_user_dto_list(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<AuthResponse> read_auth_response(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::optional<AuthResponse>> read_optional_auth_response(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<ForgotPasswordResponse> read_forgot_password_response(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
// Answers -1 for each key, the empty one included. The result is signed and negative here, so a
// caller must test it before using it as an index or a bit position.
int match_user_dto_field(std::string_view key) noexcept {
    (void)key;
    return -1;
}
ReadResult<TicketSummary> read_ticket_summary(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
// The failure belongs to the list as a whole. There is no partly filled vector to fall back on.
ReadResult<std::vector<TicketSummary>> read_ticket_summary_list(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::optional<std::vector<TicketSummary>>> read_optional_ticket_summary_list(
    JsonCursor& c);
ReadResult<TicketDetail> read_ticket_detail(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
// A caller that checks only the inner optional would dereference a result without a value; the
// outer check has to come first.
ReadResult<std::optional<TicketDetail>> read_optional_ticket_detail(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<CommentDto> read_comment_dto(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::optional<CommentDto>> read_optional_comment_dto(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::vector<CommentDto>> read_comment_dto_list(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<AttachmentDto> read_attachment_dto(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::vector<AttachmentDto>> read_attachment_dto_list(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<TechnicalInfo> read_technical_info(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::optional<TechnicalInfo>> read_optional_technical_info(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
// This matcher and the ones for the other ticket records give the same -1, so the number alone
// doesn't tell which record a key was tried against.
int match_ticket_summary_field(std::string_view key) noexcept {
    (void)key;
    return -1;
}
int match_ticket_detail_field(std::string_view key) noexcept {
    (void)key;
    return -1;
}
int match_comment_dto_field(std::string_view key) noexcept {
    (void)key;
    return -1;
}
int match_attachment_dto_field(std::string_view key) noexcept {
    (void)key;
    return -1;
}
int match_technical_info_field(std::string_view key) noexcept {
    (void)key;
    return -1;
}
ReadResult<ProfileDto> read_profile_dto(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::optional<ProfileDto>> read_optional_profile_dto(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<TelegramConnectResponse> read_telegram_connect_response(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
int match_profile_dto_field(std::string_view key) noexcept {
    (void)key;
    return -1;
}
ReadResult<NotificationDto> read_notification_dto(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::vector<NotificationDto>> read_notification_dto_list(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
// Yields the bare list response. The form wrapped in ApiEnvelope is a separate template
// instantiation near the end and does not pass through this function.
ReadResult<NotificationListResponse> read_notification_list_response(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::optional<NotificationListResponse>> read_optional_notification_list_response(
    JsonCursor& c);
ReadResult<UnreadCountDto> read_unread_count_dto(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::optional<UnreadCountDto>> read_optional_unread_count_dto(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
int match_notification_dto_field(std::string_view key) noexcept {
    (void)key;
    return -1;
}
ReadResult<CategoryDto> read_category_dto(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::vector<CategoryDto>> read_category_dto_list(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::optional<std::vector<CategoryDto>>> read_optional_category_dto_list(JsonCursor& c);
ReadResult<FileResourceDto> read_file_resource_dto(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::vector<FileResourceDto>> read_file_resource_dto_list(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::optional<std::vector<FileResourceDto>>> read_optional_file_resource_dto_list(
    JsonCursor& c);
ReadResult<PortalInfo> read_portal_info(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::optional<PortalInfo>> read_optional_portal_info(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
int match_file_resource_dto_field(std::string_view key) noexcept {
    (void)key;
    return -1;
}
int match_portal_info_field(std::string_view key) noexcept {
    (void)key;
    return -1;
}
// read_body<UpdateFeed> takes the text itself and does not call this function; the two produce
// their failures independently.
ReadResult<UpdateFeed> read_update_feed(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<UpdateHistoryEntry> read_update_history_entry(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::vector<UpdateHistoryEntry>> read_update_history_entry_list(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::optional<std::vector<UpdateHistoryEntry>>> read_optional_update_history_entry_list(
    JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
int match_update_feed_field(std::string_view key) noexcept {
    (void)key;
    return -1;
}
ReadResult<std::string> read_text(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
// Take care with conditions on this type: testing the result as a bool asks whether the read
// succeeded, not whether the value read was true. The value has to be taken out explicitly.
ReadResult<bool> read_boolean(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::int64_t> read_int64(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
// Returns its own failure and does not go through read_int64, so no narrowing from 64 to 32 bits
// takes place here.
ReadResult<std::int32_t> read_int32(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::uint64_t> read_uint64(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::vector<std::string>> read_text_list(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::optional<std::string>> read_optional_text(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
// Three nested yes-or-no questions: did the read succeed, is a value present, and is it true.
// Dereferencing once answers only the second.
ReadResult<std::optional<bool>> read_optional_boolean(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::optional<std::int64_t>> read_optional_int64(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::optional<std::int32_t>> read_optional_int32(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<std::optional<std::uint64_t>> read_optional_uint64(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
// An empty optional and a JsonValue are different answers in this type, and both differ from the
// failure that is returned.
ReadResult<std::optional<JsonValue>> read_optional_json_value(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
ReadResult<JsonValue> read_json_value(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
// Hands out a copy of the description alone; nothing else held by the failure appears in the text.
// The caller may keep the string after the failure is gone.
std::string ReadFailure::display() const {
    return description;
}
// Stores three pointers into the caller's text and copies none of it, so the buffer must outlive
// the cursor. end_ is one past the last character and must not be read: for a text of 5
// characters, end_ - begin_ is 5. With an empty view all three pointers are equal.
JsonCursor::JsonCursor(std::string_view text) noexcept
    : begin_(text.data()), cur_(text.data()), end_(text.data() + text.size()) {}
// The view is copied into a std::string before the JsonValue is made, so the caller's buffer may
// go away afterwards. The text is taken as it stands and is not parsed as JSON.
JsonValue json_string_value(std::string_view text) {
    return JsonValue(std::string(text));
}
// An rvalue reference alone moves nothing. Moving into the local gives it the contents, which are
// then destroyed at the end of this function and not when the caller's object goes out of scope.
// The caller's result is left moved-from, still on the same side (value or error) as before. As
// the function is noexcept, an exception from the move would end the program.
void drop_json_value(ReadResult<JsonValue>&& value) noexcept {
    auto v = std::move(value);
}
std::string user_to_json(const UserDto&) {
    return {};
}
// Returning by value from a const reference runs the copy constructor, so the caller gets an
// object of its own and the source is left unchanged.
UserDto clone_session_user(const UserDto& user) {
    return user;
}
// The list is taken by value: a caller passing a named vector pays for a copy unless it moves it
// in. The returned vector is empty for any list and id.
std::vector<std::int64_t> unread_notification_ids_for_ticket(std::vector<NotificationDto>,
                                                             std::int64_t) {
    return {};
}
// Gives none for any key, so no name is told apart from another here.
EnvelopeField match_envelope_field(std::string_view) noexcept {
    return EnvelopeField::none;
}
// Overloaded for a plain JsonValue and for an optional one. An argument of either exact type picks
// its own overload, so a caller holding an optional need not unwrap it, even when it is empty.
std::optional<std::string> first_errors_text(const JsonValue&) {
    return std::nullopt;
}
std::optional<std::string> first_errors_text(const std::optional<JsonValue>&) {
    return std::nullopt;
}
// ReadResult<void> has no value to hand over, so success or failure is the whole answer. On this
// failure the cursor has not moved; a loop that skips values must stop on the error, or it would
// meet the same position again.
ReadResult<void> skip_value(JsonCursor& c) {
    (void)c;
    return std::unexpected(todo());
}
// The body lives in this source file, so other translation units can link only to the
// instantiations listed at the end. It builds its failure directly and creates no cursor from the
// text.
template <class T>
ReadResult<T> read_body(std::string_view) {
    return std::unexpected(todo());
}
// T is the payload alone and the function adds the ApiEnvelope around it. read_body differs: there
// the caller names the complete result type, envelope included.
template <class T>
ReadResult<ApiEnvelope<T>> read_api_envelope(JsonCursor&) {
    return std::unexpected(todo());
}
// Explicit instantiations make the compiler emit these functions although nothing here calls them.
// They must follow the template definitions. A new T used elsewhere needs a line of its own here,
// otherwise the build fails at link time and not at compile time.
template ReadResult<UserDto> read_body<UserDto>(std::string_view);
template ReadResult<std::vector<UserDto>> read_body<std::vector<UserDto>>(std::string_view);
template ReadResult<AuthResponse> read_body<AuthResponse>(std::string_view);
template ReadResult<ForgotPasswordResponse> read_body<ForgotPasswordResponse>(std::string_view);
template ReadResult<std::vector<TicketSummary>> read_body<std::vector<TicketSummary>>(
    std::string_view);
template ReadResult<TicketDetail> read_body<TicketDetail>(std::string_view);
template ReadResult<CommentDto> read_body<CommentDto>(std::string_view);
template ReadResult<ProfileDto> read_body<ProfileDto>(std::string_view);
template ReadResult<TelegramConnectResponse> read_body<TelegramConnectResponse>(std::string_view);
template ReadResult<NotificationListResponse> read_body<NotificationListResponse>(std::string_view);
template ReadResult<UnreadCountDto> read_body<UnreadCountDto>(std::string_view);
template ReadResult<std::vector<CategoryDto>> read_body<std::vector<CategoryDto>>(std::string_view);
template ReadResult<std::vector<FileResourceDto>> read_body<std::vector<FileResourceDto>>(
    std::string_view);
template ReadResult<PortalInfo> read_body<PortalInfo>(std::string_view);
template ReadResult<UpdateFeed> read_body<UpdateFeed>(std::string_view);
template ReadResult<JsonValue> read_body<JsonValue>(std::string_view);
// From here on each payload has a pair of lines: read_api_envelope<T> for a cursor and
// read_body<ApiEnvelope<T>> for a whole text. Add both for a new payload. UserDto and UpdateFeed
// have only the bare read_body above.
template ReadResult<ApiEnvelope<AuthResponse>> read_api_envelope<AuthResponse>(JsonCursor&);
template ReadResult<ApiEnvelope<AuthResponse>> read_body<ApiEnvelope<AuthResponse>>(
    std::string_view);
template ReadResult<ApiEnvelope<ForgotPasswordResponse>> read_api_envelope<ForgotPasswordResponse>(
    JsonCursor&);
template ReadResult<ApiEnvelope<ForgotPasswordResponse>>
    read_body<ApiEnvelope<ForgotPasswordResponse>>(std::string_view);
template ReadResult<ApiEnvelope<std::vector<UserDto>>> read_api_envelope<std::vector<UserDto>>(
    JsonCursor&);
template ReadResult<ApiEnvelope<std::vector<UserDto>>> read_body<ApiEnvelope<std::vector<UserDto>>>(
    std::string_view);
template ReadResult<ApiEnvelope<std::vector<TicketSummary>>>
read_api_envelope<std::vector<TicketSummary>>(JsonCursor&);
template ReadResult<ApiEnvelope<std::vector<TicketSummary>>>
    read_body<ApiEnvelope<std::vector<TicketSummary>>>(std::string_view);
template ReadResult<ApiEnvelope<TicketDetail>> read_api_envelope<TicketDetail>(JsonCursor&);
template ReadResult<ApiEnvelope<TicketDetail>> read_body<ApiEnvelope<TicketDetail>>(
    std::string_view);
template ReadResult<ApiEnvelope<CommentDto>> read_api_envelope<CommentDto>(JsonCursor&);
template ReadResult<ApiEnvelope<CommentDto>> read_body<ApiEnvelope<CommentDto>>(std::string_view);
template ReadResult<ApiEnvelope<ProfileDto>> read_api_envelope<ProfileDto>(JsonCursor&);
template ReadResult<ApiEnvelope<ProfileDto>> read_body<ApiEnvelope<ProfileDto>>(std::string_view);
template ReadResult<ApiEnvelope<TelegramConnectResponse>>
read_api_envelope<TelegramConnectResponse>(JsonCursor&);
template ReadResult<ApiEnvelope<TelegramConnectResponse>>
    read_body<ApiEnvelope<TelegramConnectResponse>>(std::string_view);
template ReadResult<ApiEnvelope<NotificationListResponse>>
read_api_envelope<NotificationListResponse>(JsonCursor&);
template ReadResult<ApiEnvelope<NotificationListResponse>>
    read_body<ApiEnvelope<NotificationListResponse>>(std::string_view);
template ReadResult<ApiEnvelope<UnreadCountDto>> read_api_envelope<UnreadCountDto>(JsonCursor&);
template ReadResult<ApiEnvelope<UnreadCountDto>> read_body<ApiEnvelope<UnreadCountDto>>(
    std::string_view);
template ReadResult<ApiEnvelope<std::vector<CategoryDto>>>
read_api_envelope<std::vector<CategoryDto>>(JsonCursor&);
template ReadResult<ApiEnvelope<std::vector<CategoryDto>>>
    read_body<ApiEnvelope<std::vector<CategoryDto>>>(std::string_view);
template ReadResult<ApiEnvelope<std::vector<FileResourceDto>>>
read_api_envelope<std::vector<FileResourceDto>>(JsonCursor&);
template ReadResult<ApiEnvelope<std::vector<FileResourceDto>>>
    read_body<ApiEnvelope<std::vector<FileResourceDto>>>(std::string_view);
template ReadResult<ApiEnvelope<PortalInfo>> read_api_envelope<PortalInfo>(JsonCursor&);
template ReadResult<ApiEnvelope<PortalInfo>> read_body<ApiEnvelope<PortalInfo>>(std::string_view);
// The pair for a payload left as a generic JsonValue, for callers that name no specific record
// type.
template ReadResult<ApiEnvelope<JsonValue>> read_api_envelope<JsonValue>(JsonCursor&);
template ReadResult<ApiEnvelope<JsonValue>> read_body<ApiEnvelope<JsonValue>>(std::string_view);
}  // namespace vozor
