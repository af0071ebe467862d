/*
 * Reads the envelope that wraps a payload of type T and picks a displayable text out of its errors
 * value. One numbering links the parts: the enumerators of EnvelopeField, the names in
 * match_envelope_field, the `fields` table and the cases of read_field must all follow the same
 * order. The templates are defined here and instantiated at the end for a fixed list of payload
 * types.
 */
#include "records/envelope.h"

#include <algorithm>

#include "records/record_reading.h"

namespace vozor {
namespace records_internal {

template <class T>
struct RecordTraits<ApiEnvelope<T>> {
    static constexpr std::string_view name = "ApiEnvelope";
    static constexpr std::array<FieldInfo, 7> fields{{
        {"ok", Presence::defaulted},
        {"success", Presence::defaulted},
        {"data", Presence::optional},
        {"result", Presence::optional},
        {"message", Presence::defaulted},
        {"error", Presence::defaulted},
        {"errors", Presence::defaulted},
    }};
    static int match(std::string_view key) noexcept {
        const EnvelopeField f = match_envelope_field(key);
        // The enumerator's number serves as the table position: "result" gives 3, which read_field
        // stores in r.result. `none` is turned into -1 whatever its own number is.
        return f == EnvelopeField::none ? -1 : static_cast<int>(f);
    }
    static bool read_field(JsonCursor& c, int index, ApiEnvelope<T>& r) {
        switch (index) {
            case 0:
                return read_into(c, r.ok);
            case 1:
                return read_into(c, r.success);
            case 2:
                return read_into(c, r.data);
            case 3:
                return read_into(c, r.result);
            case 4:
                return read_into(c, r.message);
            case 5:
                return read_into(c, r.error);
            default:
                return read_into(c, r.errors);
        }
    }
};

}  // namespace records_internal

EnvelopeField match_envelope_field(std::string_view key) noexcept {
    static constexpr std::string_view names[] = {"ok",      "success", "data",  "result",
                                                 "message", "error",   "errors"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (names[i] == key) {
            return static_cast<EnvelopeField>(i);
        }
    }
    return EnvelopeField::none;
}

// Takes the first usable text in key order, where usable means a string or an array that begins
// with one. {"b": "x", "a": ["y", "z"]} gives "y"; {"a": [], "b": 5, "c": "t"} gives "t". An array
// that begins with anything else is passed over whole.
std::optional<std::string> first_errors_text(const JsonValue& errors) {
    if (!errors.is_object()) {
        return std::nullopt;
    }
    // Pointers into `errors` let the members be sorted without copying them or changing the
    // caller's value.
    std::vector<const JsonValue::object_t::value_type*> members;
    members.reserve(errors.size());
    for (const auto& member : errors.get_ref<const JsonValue::object_t&>()) {
        members.push_back(&member);
    }
    // Sorting makes the choice independent of the order in which the object yields its members.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* member : members) {
        const JsonValue& value = member->second;
        if (value.is_string()) {
            return value.get_ref<const std::string&>();
        }
        if (value.is_array() && !value.empty() && value.front().is_string()) {
            return value.front().get_ref<const std::string&>();
        }
    }
    return std::nullopt;
}

std::optional<std::string> first_errors_text(const std::optional<JsonValue>& errors) {
    return errors ? first_errors_text(*errors) : std::nullopt;
}

template <class T>
ReadResult<ApiEnvelope<T>> read_api_envelope(JsonCursor& c) {
    ApiEnvelope<T> envelope;
    if (!records_internal::read_record(c, envelope)) {
        // The reason for the failure is held by the cursor and has to be taken from there; the
        // partly filled envelope is dropped.
        return std::unexpected(c.take_failure());
    }
    return envelope;
}

namespace records_internal {
template <class T>
bool read_into(JsonCursor& c, ApiEnvelope<T>& out) {
    return read_record(c, out);
}
}  // namespace records_internal

// One use per payload type. Since read_api_envelope is defined in this source, a payload type left
// out of the list has no instantiation for other sources to link to.
#define VOZOR_ENVELOPE_PAYLOAD(T)                                             \
    template ReadResult<ApiEnvelope<T>> read_api_envelope<T>(JsonCursor & c); \
    template ReadResult<ApiEnvelope<T>> read_body<ApiEnvelope<T>>(std::string_view text);

VOZOR_PORTAL_ANSWER_TYPES(VOZOR_ENVELOPE_PAYLOAD)
#undef VOZOR_ENVELOPE_PAYLOAD

}  // namespace vozor
