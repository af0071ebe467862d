// Reads the bytes as a typed server address and checks the one address rule: the address
// kept is "https://" and what is left of the trimmed text once every leading "https://" and
// "http://" (in any case) is gone, empty for no server, or none when that rest starts with
// another scheme; it reads as itself again, and the ways of writing one server (a scheme
// prefix in any case, white space around it) read alike.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/server_address.h"
#include "core/text.h"

namespace {

using vozor::https_address;

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

bool prefix_at(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Whether `text` is nothing but "https://" and "http://" one after another, in any case.
bool only_schemes(std::string_view text) {
    while (!text.empty()) {
        if (prefix_at(text, "https://")) {
            text.remove_prefix(8);
        } else if (prefix_at(text, "http://")) {
            text.remove_prefix(7);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view typed(reinterpret_cast<const char*>(data), size);
    const std::string_view trimmed = vozor::text::trim(typed);
    const std::optional<std::string> kept = https_address(typed);

    if (kept) {
        // What is kept: "https://" before a tail of the trimmed text, the rest of which is
        // only the schemes taken off; the tail starts with neither of them.
        std::string_view rest;
        if (!kept->empty()) {
            check(kept->starts_with("https://"));
            rest = std::string_view(*kept).substr(8);
            check(!prefix_at(rest, "https://") && !prefix_at(rest, "http://"));
        }
        check(trimmed.ends_with(rest));
        check(only_schemes(trimmed.substr(0, trimmed.size() - rest.size())));
        check(kept->empty() == rest.empty());
        // The kept address reads as itself.
        check(https_address(*kept) == kept);
    } else {
        // A scheme of its own ends with ":" somewhere in the text.
        check(trimmed.find(':') != std::string_view::npos);
    }

    // The same server written another way, around the trimmed text.
    const std::string t(trimmed);
    for (const std::string_view around :
         {"https://", "HTTP://", "hTtPs://http://", " ", "\t\n", "\u00a0", "\u3000"}) {
        const bool scheme = around.ends_with("//");
        const std::string other =
            scheme ? std::string(around) + t : std::string(around) + t + std::string(around);
        check(https_address(other) == kept);
    }
    return 0;
}
