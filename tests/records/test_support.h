#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "records/records.h"

namespace vozor::test {

// The failure of a whole-text read that must fail; an empty failure when it read.
template <class T>
ReadFailure failure_of(std::string_view text) {
    auto result = read_body<T>(text);
    if (result) {
        return {.description = "<read>"};
    }
    return result.error();
}

using FailureReader = ReadFailure (*)(std::string_view);

inline std::string nested(std::size_t depth, std::string_view inner = "") {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

}  // namespace vozor::test
