// One table of typed server addresses through every place that reads one: the "-server"
// switch, the settings page's save, the portal request address, the update feed and the
// package download. They read each address alike.

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_client.h"
#include "app/startup.h"
#include "install_setup.h"
#include "temp_folder.h"
#include "update/feed.h"
#include "update/install.h"
#include "workflows/settings_page.h"

namespace vozor {
namespace {

// One row of the shared table. Each test below passes `typed` to a different reader of server
// addresses and compares the outcome with `kept`, so a new row is at once a demand on the switch,
// the settings page, the portal request, the feed and the package download.
struct AddressCase {
    std::string_view typed;
    std::optional<std::string_view> kept;  // none: refused
};

const AddressCase kAddresses[] = {
    {"host", "https://host"},
    {"host:8443", "https://host:8443"},
    {"HTTPS://host", "https://host"},
    {"https://host", "https://host"},
    {"http://host", "https://host"},
    {"ftp://x", std::nullopt},
    {"localhost:443/path", "https://localhost:443/path"},
    {"", ""},
    {"  host  ", "https://host"},
    {"портал.рф", "https://портал.рф"},
};

std::string joined(std::string_view a, std::string_view b) {
    // Two string views have no common `+` here, so both are copied into strings first.
    return std::string(a) + std::string(b);
}

TEST(AddressCallers, SwitchStoresTheAddressOrNothing) {
    for (const AddressCase& c : kAddresses) {
        std::vector<SwitchStep> expected;
        if (c.kept) {
            expected.push_back({SwitchStep::Kind::server, false, std::string(*c.kept)});
        }
        // The whole list is compared, so a refused address must leave no step at all and an
        // accepted one exactly one.
        EXPECT_EQ(parse_switches({"-server", std::string(c.typed)}), expected) << c.typed;
    }
}

TEST(AddressCallers, SettingsPageStoresTheAddressOrRefusesIt) {
    for (const AddressCase& c : kAddresses) {
        // The length is passed along because a string_view need not end in a null.
        const std::optional<QString> stored =
            workflows::stored_server_address(QString::fromUtf8(c.typed.data(), c.typed.size()));
        if (c.kept) {
            // Stops the test before the next line could dereference an empty optional.
            ASSERT_TRUE(stored) << c.typed;
            EXPECT_EQ(stored->toStdString(), *c.kept) << c.typed;
        } else {
            EXPECT_FALSE(stored) << c.typed;
        }
    }
}

TEST(AddressCallers, PortalRequestGoesToTheAddressOrIsRefused) {
    for (const AddressCase& c : kAddresses) {
        const ApiResult<std::string> url = build_url_at(std::string(c.typed), "/tickets");
        if (c.kept) {
            ASSERT_TRUE(url) << c.typed << ": " << url.error();
            EXPECT_EQ(*url, joined(*c.kept, "/api/tickets")) << c.typed;
        } else {
            ASSERT_FALSE(url) << c.typed;
            // Only the start of the message is pinned; what follows may vary.
            EXPECT_TRUE(url.error().starts_with("Адрес сервера должен начинаться с https://."))
                << url.error();
        }
    }
}

TEST(AddressCallers, FeedIsFetchedFromTheAddressOrRefused) {
    for (const AddressCase& c : kAddresses) {
        const std::optional<std::string> feed = update::feed_address(c.typed);
        if (c.kept) {
            // An empty optional compares unequal to a string, so a wrong refusal fails here
            // without a dereference.
            EXPECT_EQ(feed, joined(*c.kept, "/updates/client/latest.json")) << c.typed;
        } else {
            EXPECT_EQ(feed, std::nullopt) << c.typed;
        }
    }
    // The fetch itself must report the refusal as a failure with its own text, not just yield no
    // address.
    const auto refused = update::fetch_update_feed("ftp://x", "1.1.185");
    ASSERT_TRUE(std::holds_alternative<update::CheckFailure>(refused));
    EXPECT_EQ(std::get<update::CheckFailure>(refused).text,
              "Ошибка запроса обновлений: адрес сервера обновлений должен начинаться с https://");
}

// A package without a digest is refused before anything is fetched: for an address the
// install takes, by the digest; for one it refuses, by the address.
TEST(AddressCallers, PackageAddressIsTakenOrRefusedBeforeTheDownload) {
    test::TempFolder dir;
    test::write_file(dir / "app" / "client", "old");
    const update::InstallSetup setup = test::install_setup_in(dir.path());
    for (const AddressCase& c : kAddresses) {
        UpdateOffer offer;
        offer.version = "2.0";
        // Built from the typed form, not the kept one, so the install has to read the raw address
        // itself.
        offer.url = joined(c.typed, "/client");
        const auto result = update::apply_update(
            offer, [](std::uint64_t, std::uint64_t) {}, setup);
        ASSERT_FALSE(result) << offer.url;
        EXPECT_EQ(result.error(),
                  c.kept ? "Контрольная сумма обновления не совпадает."
                         : "Ошибка скачивания обновления: адрес пакета от сервера обновлений не "
                           "начинается с https://")
            << offer.url;
    }
}

}  // namespace
}  // namespace vozor
