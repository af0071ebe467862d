#pragma once

// Environment variables set for the span of a test: each is restored to what it was before
// the first set (or unset again) when the object goes.

#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

namespace vozor::test {

class ScopedVariables {
public:
    ScopedVariables() = default;
    ~ScopedVariables() {
        for (const auto& [name, value] : saved_) {
            put(name, value);
        }
    }
    ScopedVariables(const ScopedVariables&) = delete;
    ScopedVariables& operator=(const ScopedVariables&) = delete;

    // Sets (or with nullopt unsets) a variable.
    void set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved_.contains(name)) {
            const char* old = ::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        put(name, value);
    }

private:
    static void put(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace vozor::test
