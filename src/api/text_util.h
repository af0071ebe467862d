#pragma once

// Text helpers of the portal client. Pure functions, any thread.

#include <string>
#include <string_view>

namespace vozor::api {

// Removes the characters with the Unicode White_Space property at both ends of UTF-8 text.
std::string_view trim_text(std::string_view text);
bool is_blank(std::string_view text);

// Lower-cases UTF-8 text. Covers ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic; other
// characters stay as they are.
std::string lower_text(std::string_view text);

// Percent-encodes every byte outside A-Z, a-z, 0-9 and "-._~", with upper-case hex digits.
std::string percent_encode(std::string_view text);

// The body of an answer as UTF-8: a leading byte-order mark selects its encoding and is
// removed; otherwise the charset of the Content-Type (UTF-8, UTF-16, windows-1251,
// ISO-8859-1 and windows-1252 are known; anything else is read as UTF-8). Undecodable bytes
// become U+FFFD.
std::string decode_body_text(std::string_view bytes, std::string_view content_type);

// Media type guessed from the extension of a file name; "application/octet-stream" when none.
std::string guess_media_type(std::string_view file_name);

// Replaces bytes that do not form valid UTF-8 by U+FFFD.
std::string valid_utf8(std::string_view bytes);

}  // namespace vozor::api
