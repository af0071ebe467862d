#pragma once

// UTF-8 text primitives of the client. A character is a Unicode code point; white space is
// the Unicode White_Space set. Bytes that are not valid UTF-8 count as one character per
// maximal ill-formed subpart, as many as the U+FFFD that platform::lossy_utf8 puts in their
// place, and are never split.

#include <cstddef>
#include <string>
#include <string_view>

namespace vozor::text {

bool is_valid_utf8(std::string_view s);
bool is_white_space(char32_t c);

std::string_view trim(std::string_view s);
bool is_blank(std::string_view s);

std::size_t code_point_count(std::string_view s);
// The first `n` characters (all of `s` when it has fewer).
std::string_view first_code_points(std::string_view s, std::size_t n);

// Full Unicode lower-casing of the letters the C.UTF-8 locale knows; other bytes are kept.
std::string to_lower(std::string_view s);

}  // namespace vozor::text
