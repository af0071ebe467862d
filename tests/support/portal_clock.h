#pragma once

// The portal client's options as the program builds them, with a clock the test moves.

#include <memory>
#include <utility>

#include "api/api_client.h"
#include "clock_hold.h"
#include "manual_clock.h"

namespace vozor::test {

inline http::ClientOptions portal_options_on(std::shared_ptr<fakeportal::ManualClock> clock) {
    http::ClientOptions options = portal_http_options();
    options.clock = fakeportal::reader_of(std::move(clock));
    return options;
}

}  // namespace vozor::test
