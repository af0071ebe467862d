#pragma once

// The client facts sent with new tickets, comments and presence pings.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vozor {

// A fresh TechnicalInfoPayload object: "browser", "clientType", "hostname", "localIp",
// "locale", "platform", "timezone", "userAgent", "windowsUser". Facts that cannot be had are
// null. Reads the environment and the network configuration anew; any thread.
nlohmann::json collect_technical_info();

struct AdapterAddress {
    std::string interface_name;
    std::string ipv4;  // dotted decimal
};

// The first adapter address (in the given order) on an interface that carries a default route
// in `route_table` (the text of /proc/net/route).
std::optional<std::string> pick_local_ipv4(std::string_view route_table,
                                           const std::vector<AdapterAddress>& adapters);

// The same from this machine's routing table and adapters.
std::optional<std::string> local_ipv4_address();

}  // namespace vozor
