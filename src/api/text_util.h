#pragma once

// Code pages, percent-encoding and media types of the portal client; trimming, blank checks,
// lower-casing and UTF-8 checks are core/text.h's. Pure functions, any thread.

#include <string>
#include <string_view>

namespace vozor::api {

// Percent-encodes every byte outside A-Z, a-z, 0-9 and "-._~", with upper-case hex digits.
std::string percent_encode(std::string_view text);

// The body of an answer as UTF-8: a leading byte-order mark selects its encoding and is
// removed; otherwise the charset of the Content-Type (UTF-8, UTF-16, windows-1251,
// ISO-8859-1 and windows-1252 are known; anything else is read as UTF-8). Undecodable bytes
// become U+FFFD: in UTF-8 one per maximal ill-formed subpart (platform::lossy_utf8).
std::string decode_body_text(std::string_view bytes, std::string_view content_type);

// Media type guessed from the extension of a file name; "application/octet-stream" when none.
std::string guess_media_type(std::string_view file_name);

}  // namespace vozor::api
