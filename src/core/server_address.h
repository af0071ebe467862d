#pragma once

// The one reading of a server address, for the portal, the update server and a package: the
// client reaches servers over https only. Plain C++, any thread.

#include <optional>
#include <string>
#include <string_view>

namespace vozor {

// The address as the client keeps and sends it: white space trimmed at both ends, every
// leading "https://" and "http://" (ASCII case ignored) removed and "https://" put before the
// rest, as before an address that starts with no scheme ("host", "host:8443", a Cyrillic
// host). An address that is empty then stays empty: no server. None when the rest starts
// with another scheme ("ftp://host", "mailto:x", "https:/host"), which is never sent.
std::optional<std::string> https_address(std::string_view address);

}  // namespace vozor
