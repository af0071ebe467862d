#pragma once

// The package's download: fetched over HTTPS into its file with progress reports, written
// and hashed beside the transfer, and checked against the offer's size and SHA-256. Plain
// C++; download_package blocks and runs on the install worker thread.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "api/http_client.h"
#include "core/state.h"

namespace vozor::update {

// (downloaded, total); total 0 when the answer gives no length. Worker thread.
using ProgressCallback = std::function<void(std::uint64_t downloaded, std::uint64_t total)>;

struct DownloadSetup {
    // The answer head within 60 s of the request, then cut once no byte came for 60 s.
    http::ClientOptions http{.head_timeout = std::chrono::seconds(60),
                             .body_timeout = std::nullopt,
                             .stall_timeout = std::chrono::seconds(60)};
    // At most one progress report per interval; with a known total the last one is the total.
    std::chrono::milliseconds progress_interval{200};
    std::uint64_t max_package_bytes = std::uint64_t{512} << 20;  // when the offer gives no size
    std::chrono::milliseconds hand_over_delay{2000};  // after the check, before the return
};

struct DownloadedPackage {
    std::string first_bytes;  // the first four, all of a shorter package
};

// Fetches the offer's package into `file` and checks it. The address is read as
// https_address reads it: one that starts with "http://", or with no scheme, is fetched over
// https; an empty one, or one of another scheme, is refused; up to 10 redirects are
// followed, to https addresses only. Nothing is fetched unless the offer has a SHA-256 of 64
// hexadecimal digits. A package that passes is held for the hand-over delay, the report of the
// whole package within it. The error is the user's text.
std::expected<DownloadedPackage, std::string> download_package(const UpdateOffer& offer,
                                                               const std::filesystem::path& file,
                                                               const ProgressCallback& progress,
                                                               const DownloadSetup& setup);

}  // namespace vozor::update
