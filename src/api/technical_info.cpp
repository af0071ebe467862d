/*
 * Gathers facts about this machine into one JSON object, turning what is missing or not valid
 * UTF-8 into null. The local address comes from joining two sources by interface name: the
 * kernel's routing table says which interfaces have a default route, and getifaddrs says which
 * IPv4 addresses they have. The join works on plain text and a list, apart from the system calls
 * that supply them.
 */
#include "api/technical_info.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "core/text.h"
#include "platform/system_info.h"

namespace vozor {

namespace {

constexpr const char* kClientName = "RurozevuDozedu";

nlohmann::json text_or_null(const std::string& text) {
    if (text.empty()) {
        return nullptr;
    }
    // nlohmann::json by default throws on invalid UTF-8 when it is serialised, so such text is
    // dropped here.
    return text::is_valid_utf8(text) ? nlohmann::json(text) : nlohmann::json(nullptr);
}

nlohmann::json env_or_null(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return nullptr;
    }
    // Copied at once, as a later change to the environment may invalidate the pointer. A variable
    // that is set but empty stays an empty string, unlike in text_or_null.
    std::string text(value);
    if (!text::is_valid_utf8(text)) {
        return nullptr;
    }
    return text;
}

}  // namespace

std::optional<std::string> pick_local_ipv4(std::string_view route_table,
                                           const std::vector<AdapterAddress>& adapters) {
    std::set<std::string> routed;
    std::istringstream lines{std::string(route_table)};
    std::string line;
    std::getline(lines, line);  // column titles
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string interface_name;
        std::string destination;
        // The destination is in hexadecimal, so eight zeros mean 0.0.0.0. A row "eth0 00000000
        // ..." adds eth0; "eth0 0002A8C0 ..." does not.
        if (fields >> interface_name >> destination && destination == "00000000") {
            routed.insert(interface_name);
        }
    }
    for (const AdapterAddress& adapter : adapters) {
        if (routed.contains(adapter.interface_name)) {
            return adapter.ipv4;
        }
    }
    return std::nullopt;
}

std::optional<std::string> local_ipv4_address() {
    std::ifstream file("/proc/net/route");
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream table;
    table << file.rdbuf();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return std::nullopt;
    }
    std::vector<AdapterAddress> adapters;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs may list an interface without an address, so the null test must precede the
        // look at sa_family.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            entry->ifa_name == nullptr) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) {
            adapters.push_back(AdapterAddress{entry->ifa_name, text});
        }
    }
    ::freeifaddrs(list);
    // The names and addresses were copied into strings, so the freed list is no longer needed.
    return pick_local_ipv4(table.str(), adapters);
}

nlohmann::json collect_technical_info() {
    std::optional<std::string> local_ip = local_ipv4_address();
    nlohmann::json info = nlohmann::json::object();
    info["clientType"] = "windows";
    info["hostname"] = text_or_null(platform::computer_name());
    info["windowsUser"] = text_or_null(platform::user_name());
    info["platform"] = "windows";
    info["userAgent"] = kClientName;
    info["browser"] = kClientName;
    info["locale"] = env_or_null("LANG");
    info["timezone"] = env_or_null("TZ");
    info["localIp"] = local_ip ? nlohmann::json(*local_ip) : nlohmann::json(nullptr);
    return info;
}

}  // namespace vozor
