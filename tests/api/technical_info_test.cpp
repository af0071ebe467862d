/*
 * Checks how the client describes the machine it runs on. pick_local_ipv4 is given a routing table
 * and an adapter list as plain data, so the choice of address is tested without the real network.
 * collect_technical_info reads the process environment, so its tests set the variables first and
 * then compare the JSON. Those settings last beyond a test unless it removes them.
 */
#include <nlohmann/json.hpp>

#include "api/technical_info.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vozor {
namespace {

// Addresses in this table are hexadecimal with the lowest byte first: 0100A8C0 is 192.168.0.1. A
// destination of 00000000 marks the default route, here on eth0.
constexpr const char* kRoutes =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "wlan0\t0000A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"
    "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";

TEST(LocalAddress, FirstAdapterAddressOnADefaultRoute) {
    struct Case {
        std::string name;
        std::string routes;
        std::vector<AdapterAddress> adapters;
        std::optional<std::string> address;
    };
    // In the first row eth0 has two addresses and the earlier one is taken. Without a default
    // route, or without an address on its interface, there is no result, even if another adapter
    // has one.
    const std::vector<Case> cases = {
        {"routed interface",
         kRoutes,
         {{"lo", "127.0.0.1"},
          {"wlan0", "192.168.0.7"},
          {"eth0", "10.0.0.5"},
          {"eth0", "10.0.0.6"}},
         "10.0.0.5"},
        {"no default route",
         "Iface\tDestination\tGateway\n"
         "wlan0\t0000A8C0\t00000000\n",
         {{"wlan0", "192.168.0.7"}},
         std::nullopt},
        {"routed interface without IPv4", kRoutes, {{"lo", "127.0.0.1"}}, std::nullopt},
        {"empty table", "", {{"eth0", "10.0.0.5"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pick_local_ipv4(c.routes, c.adapters), c.address);
    }
}

TEST(TechnicalInfo, FixedValuesAndEnvironment) {
    ::setenv("LANG", "", 1);
    ::unsetenv("TZ");
    ::setenv("COMPUTERNAME", "WS-042", 1);
    ::setenv("USERNAME", "ivanov", 1);
    nlohmann::json info = collect_technical_info();
    EXPECT_EQ(info["clientType"], "windows");
    EXPECT_EQ(info["platform"], "windows");
    EXPECT_EQ(info["userAgent"], "RurozevuDozedu");
    EXPECT_EQ(info["browser"], "RurozevuDozedu");
    EXPECT_EQ(info["locale"], "");
    // An unset variable gives null, while LANG, set but empty, stays an empty string.
    EXPECT_TRUE(info["timezone"].is_null());
    EXPECT_EQ(info["hostname"], "WS-042");
    EXPECT_EQ(info["windowsUser"], "ivanov");
    EXPECT_TRUE(info["localIp"].is_null() || info["localIp"].is_string());
    std::string text = info.dump();
    std::vector<std::string> keys;
    for (const auto& [key, value] : info.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"browser", "clientType", "hostname", "localIp", "locale",
                                        "platform", "timezone", "userAgent", "windowsUser"}));
    // Position 1 is just after the opening brace: the keys are written in sorted order.
    EXPECT_EQ(text.find("\"browser\""), 1u);
}

TEST(TechnicalInfo, UndecodableVariableIsNull) {
    ::setenv("TZ", "Europe/\xff", 1);
    // The byte FF cannot occur in UTF-8, and a JSON string holding it could not be dumped.
    EXPECT_TRUE(collect_technical_info()["timezone"].is_null());
    ::unsetenv("TZ");
}

}  // namespace
}  // namespace vozor
