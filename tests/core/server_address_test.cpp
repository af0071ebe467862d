// The reading of a server address that every caller shares.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/server_address.h"

namespace vozor {
namespace {

TEST(HttpsAddress, NoSchemeOrHttpBecomesHttpsOtherSchemesAreRefused) {
    const struct {
        std::string_view typed;
        std::optional<std::string_view> kept;  // none: refused
    } cases[] = {
        {"host", "https://host"},
        {"Portal.Example/Path", "https://Portal.Example/Path"},
        {"https://host", "https://host"},
        {"HTTPS://host", "https://host"},
        {"http://host", "https://host"},
        {"HtTp://host:8080/x", "https://host:8080/x"},
        {"https://https://host", "https://host"},
        {"https://http://host", "https://host"},
        // A port is no scheme, whether the host is a name, an address or in brackets.
        {"host:8443", "https://host:8443"},
        {"localhost:443/path", "https://localhost:443/path"},
        {"127.0.0.1:8443", "https://127.0.0.1:8443"},
        {"[::1]:8443", "https://[::1]:8443"},
        // A scheme is read at the start only.
        {"host/login?next=ftp://x", "https://host/login?next=ftp://x"},
        {"портал.рф", "https://портал.рф"},
        {"https://портал.рф:8443/api", "https://портал.рф:8443/api"},
        {"  host  ", "https://host"},
        {"\t\u00a0https://host\u3000\n", "https://host"},
        {"", ""},
        {" \t ", ""},
        {"https://", ""},
        {"ftp://x", std::nullopt},
        {"https://ftp://x", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"mailto:admin@host", std::nullopt},
        {"https:/host", std::nullopt},
        {"https:host", std::nullopt},
        {"svn+ssh://host", std::nullopt},
        {"host:", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> address = https_address(c.typed);
        if (c.kept) {
            EXPECT_EQ(address, std::optional<std::string>(*c.kept)) << c.typed;
        } else {
            EXPECT_EQ(address, std::nullopt) << c.typed;
        }
    }
}

}  // namespace
}  // namespace vozor
