#pragma once

// A sealer for tests of a sign-out that the store refuses: it seals under a fixed key and
// cannot renew it, so tokens stored before stay readable.

#include <optional>
#include <string>
#include <string_view>

#include "platform/data_protection.h"

namespace vozor::test {

class KeyThatStays final : public platform::DataProtector {
public:
    explicit KeyThatStays(const platform::ProtectionKey& key) : key_(key) {}
    std::optional<std::string> protect(std::string_view plain) override {
        return key_.protect(plain);
    }
    std::optional<std::string> unprotect(std::string_view sealed) override {
        return key_.unprotect(sealed);
    }

private:
    platform::KeyProtector key_;
};

}  // namespace vozor::test
