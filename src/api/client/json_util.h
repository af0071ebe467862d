#pragma once

// Untyped JSON helpers of the portal client. Pure functions, any thread.

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace vozor::api {

// Strict reading of a complete JSON text: only JSON white space around it, at most 128 levels
// of nesting. None when the text is not such a document.
std::optional<nlohmann::json> parse_json(std::string_view text);

}  // namespace vozor::api
