/*
 * Turns a server address into an update verdict: an offer, no update, or a failure with the user's
 * text. fetch_update_feed drives the rest: feed_address gives the URL, one blocking request brings
 * the JSON, compare_versions decides whether it is news, and build_update_notes writes the text
 * shown with the offer. Versions are compared as lists of numbers, and what cannot be read as a
 * number counts as 0, so a malformed version is never an error. Nothing is shared between calls;
 * each check makes its own HTTP client.
 */
#include "update/feed.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "api/error_texts.h"
#include "api/http_client.h"
#include "core/server_address.h"
#include "core/text.h"
#include "records/json_reader.h"

namespace vozor::update {
namespace {

// One dotted part as a number. from_chars takes no plus sign, so a single one is removed by hand:
// "+7" gives 7, while "++7" gives 0. "4294967296" does not fit 32 bits and also gives 0.
std::uint32_t version_part(std::string_view part) {
    part = text::trim(part);
    if (part.starts_with('+')) {
        part.remove_prefix(1);
    }
    if (part.empty()) {
        return 0;
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars stops at the first character it cannot use and still reports success, so "3-beta"
    // would pass as 3. Requiring the end of the part makes it 0.
    if (error != std::errc{} || end != part.data() + part.size()) {
        return 0;
    }
    return value;
}

// The result always holds at least one number: "" gives {0}, "v1.2" gives {1, 2} and "1..3" gives
// {1, 0, 3}. The prefix loops run in a fixed order, so "vV1" gives {1}, but "Vv1" keeps its "v"
// and gives {0}.
std::vector<std::uint32_t> version_numbers(std::string_view version) {
    version = text::trim(version);
    while (version.starts_with('v')) {
        version.remove_prefix(1);
    }
    while (version.starts_with('V')) {
        version.remove_prefix(1);
    }
    std::vector<std::uint32_t> numbers;
    for (;;) {
        const std::size_t dot = version.find('.');
        // When no dot is left, substr with npos takes the whole rest, so the last part goes
        // through the same line as the others.
        numbers.push_back(version_part(version.substr(0, dot)));
        if (dot == std::string_view::npos) {
            return numbers;
        }
        version.remove_prefix(dot + 1);
    }
}

// The views point at string literals and stay valid for the life of the program.
std::string_view reason_phrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 102:
            return "Processing";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "Non Authoritative Information";
        case 204:
            return "No Content";
        case 205:
            return "Reset Content";
        case 206:
            return "Partial Content";
        case 207:
            return "Multi-Status";
        case 208:
            return "Already Reported";
        case 226:
            return "IM Used";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 305:
            return "Use Proxy";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 418:
            return "I'm a teapot";
        case 421:
            return "Misdirected Request";
        case 422:
            return "Unprocessable Entity";
        case 423:
            return "Locked";
        case 424:
            return "Failed Dependency";
        case 426:
            return "Upgrade Required";
        case 428:
            return "Precondition Required";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 451:
            return "Unavailable For Legal Reasons";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        case 506:
            return "Variant Also Negotiates";
        case 507:
            return "Insufficient Storage";
        case 508:
            return "Loop Detected";
        case 510:
            return "Not Extended";
        case 511:
            return "Network Authentication Required";
        default:
            return "<unknown status code>";
    }
}

}  // namespace

std::optional<std::string> feed_address(std::string_view server_address) {
    std::string_view rest = text::trim(server_address);
    // Slashes go before the ".json" test, so an address ending in ".json/" still counts as a full
    // feed address, and appending the path to a bare host gives no double slash.
    while (rest.ends_with('/')) {
        rest.remove_suffix(1);
    }
    std::optional<std::string> address = https_address(rest);
    // The test is case-sensitive: an address ending in ".JSON" gets the default path appended.
    if (address && !address->ends_with(".json")) {
        *address += "/updates/client/latest.json";
    }
    return address;
}

// The shorter list is padded with zeros, so "1.2" equals "1.2.0". Parts compare as numbers, not
// text, so "1.10" is newer than "1.9".
std::strong_ordering compare_versions(std::string_view a, std::string_view b) {
    const std::vector<std::uint32_t> left = version_numbers(a);
    const std::vector<std::uint32_t> right = version_numbers(b);
    const std::size_t length = std::max(left.size(), right.size());
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint32_t x = i < left.size() ? left[i] : 0;
        const std::uint32_t y = i < right.size() ? right[i] : 0;
        if (x != y) {
            return x <=> y;
        }
    }
    return std::strong_ordering::equal;
}

// The text for everything newer than the current version, history entries in the feed's own order.
// With "1.1.185" installed, entries "1.1.186" and "1.1.185" give one line, for "1.1.186". The
// feed's general notes follow; with neither history lines nor notes, the bare version is the text.
std::string build_update_notes(const UpdateFeed& feed, std::string_view current_version) {
    std::vector<std::string> lines;
    if (feed.history) {
        for (const UpdateHistoryEntry& entry : *feed.history) {
            if (compare_versions(entry.version, current_version) > 0) {
                lines.push_back(entry.version + ": " + entry.notes);
            }
        }
    }
    const std::string_view notes = feed.notes ? text::trim(*feed.notes) : std::string_view{};
    if (!notes.empty()) {
        if (!lines.empty()) {
            // The empty element becomes a blank line in the joined text: history lines, a gap,
            // then the general notes. Those carry no version here, unlike the branch below, where
            // they stand alone and need one.
            lines.emplace_back();
            lines.emplace_back(notes);
        } else {
            lines.push_back(feed.version + ": " + std::string(notes));
        }
    }
    if (lines.empty()) {
        lines.push_back(feed.version);
    }
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            joined += '\n';
        }
        joined += lines[i];
    }
    return joined;
}

// Returns a view into the same bytes, so the body must outlive the result.
std::string_view strip_byte_order_marks(std::string_view body) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    while (body.starts_with(kMark)) {
        body.remove_prefix(kMark.size());
    }
    return body;
}

std::string status_with_reason(int status) {
    return std::to_string(status) + " " + std::string(reason_phrase(status));
}

// Failures are told apart in a fixed order: client, address, transfer, status, incomplete body,
// JSON. The first that applies gives the text, and only a fully read feed reaches the version
// comparison.
UpdateCheckResult fetch_update_feed(std::string_view server_address,
                                    std::string_view current_version, FeedTimeouts timeouts) {
    http::ClientOptions options;
    options.head_timeout = timeouts.head;
    options.body_timeout = timeouts.body;
    options.clock = timeouts.clock;
    auto client = http::Client::create(options);
    if (!client) {
        return CheckFailure{"Ошибка клиента обновлений: " + client.error()};
    }
    http::Request request;
    std::optional<std::string> address = feed_address(server_address);
    if (!address) {
        return CheckFailure{
            "Ошибка запроса обновлений: адрес сервера обновлений должен начинаться с https://"};
    }
    request.url = std::move(*address);
    request.follow_redirects = true;
    auto response = (*client)->perform(request);
    if (!response) {
        return CheckFailure{"Ошибка запроса обновлений: " +
                            transfer_failure_text(response.error().curl_code,
                                                  AddressSource::update_server_setting)};
    }
    // Tested before completeness, so an error answer whose body was cut short is still reported by
    // its status. A redirect status that perform hands back also ends here, since only 2xx passes.
    if (response->status < 200 || response->status > 299) {
        return CheckFailure{"Сервер обновлений вернул статус " +
                            status_with_reason(response->status)};
    }
    // A body over the size limit has its own text; other breaks are explained from the curl code.
    if (!response->complete) {
        return CheckFailure{"Ошибка чтения ответа: " +
                            (response->too_large
                                 ? std::string("ответ сервера слишком большой")
                                 : transfer_failure_text(response->curl_code,
                                                         AddressSource::update_server_setting))};
    }
    // JSON text should not start with a byte order mark and a parser may reject one, so the marks
    // go first.
    auto feed = read_body<UpdateFeed>(strip_byte_order_marks(response->body));
    if (!feed) {
        return CheckFailure{"Ошибка разбора JSON: " + feed.error().user_text()};
    }
    // An equal version is no update, and neither is an older one. A feed version such as "abc"
    // reads as 0 and so also ends here when the current version is above 0.
    if (compare_versions(feed->version, current_version) <= 0) {
        return NoUpdate{};
    }
    UpdateOffer offer;
    offer.version = feed->version;
    offer.url = feed->url;
    offer.notes = build_update_notes(*feed, current_version);
    // Digest and size are passed on as the feed gave them, present or not. download_package later
    // refuses an offer without a well-formed digest.
    offer.sha256 = feed->sha256;
    offer.size = feed->size;
    return offer;
}

}  // namespace vozor::update
