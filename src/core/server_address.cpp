#include "core/server_address.h"

#include "core/text.h"
#include "platform/ascii.h"

namespace vozor {
namespace {

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A scheme is a name at the very start followed by ":", where a port ("host:8443") is none.
bool starts_with_scheme(std::string_view address) {
    if (address.empty() || !is_letter(address[0])) {
        return false;
    }
    std::size_t end = 1;
    while (end < address.size() &&
           (is_letter(address[end]) || is_digit(address[end]) || address[end] == '+' ||
            address[end] == '-' || address[end] == '.')) {
        ++end;
    }
    // A digit after the colon means a port: "host:8443" passes, "mailto:x" counts as a scheme, and
    // so does a bare "host:", where nothing follows the colon.
    return end < address.size() && address[end] == ':' &&
           !(end + 1 < address.size() && is_digit(address[end + 1]));
}

}  // namespace

std::optional<std::string> https_address(std::string_view address) {
    address = text::trim(address);
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const std::string_view prefix : {"https://", "http://"}) {
            if (platform::ascii_istarts_with(address, prefix)) {
                address.remove_prefix(prefix.size());
                stripped = true;
            }
        }
    }
    if (starts_with_scheme(address)) {
        return std::nullopt;
    }
    if (address.empty()) {
        return std::string{};
    }
    return "https://" + std::string(address);
}

}  // namespace vozor
