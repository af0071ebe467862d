#include "platform/data_protection.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/mute_bus.h"
#include "support/temp_home.h"

namespace vozor::platform {
namespace {

ProtectionKey key_of(unsigned char fill) {
    ProtectionKey key;
    key.fill(fill);
    return key;
}

TEST(KeyProtector, RoundTripsAndHidesThePlainText) {
    KeyProtector protector(key_of(7));
    for (const std::string& plain : {std::string{}, std::string("eyJhbGciOiJIUzI1NiJ9.token"),
                                     std::string(5000, 'x'), std::string("\0\xff токен", 12)}) {
        const auto sealed = protector.protect(plain);
        ASSERT_TRUE(sealed);
        EXPECT_EQ(protector.unprotect(*sealed), plain);
        if (!plain.empty()) {
            EXPECT_EQ(sealed->find(plain), std::string::npos);
        }
        // A fresh nonce every time.
        EXPECT_NE(protector.protect(plain), sealed);
    }
}

TEST(KeyProtector, RefusesChangedForeignOrShortData) {
    KeyProtector protector(key_of(1));
    const std::string sealed = protector.protect("refresh-token-value").value();
    // Format byte, nonce, cipher text and tag: a change anywhere is caught.
    for (std::size_t pos : {std::size_t{0}, std::size_t{1}, std::size_t{13}, sealed.size() - 1}) {
        std::string changed = sealed;
        changed[pos] ^= 0x01;
        EXPECT_EQ(protector.unprotect(changed), std::nullopt) << pos;
    }
    EXPECT_EQ(KeyProtector(key_of(2)).unprotect(sealed), std::nullopt);
    EXPECT_EQ(protector.unprotect(sealed.substr(0, 28)), std::nullopt);
    EXPECT_EQ(protector.unprotect(""), std::nullopt);
    EXPECT_EQ(protector.unprotect("refresh-token-value"), std::nullopt);
}

// A renewed key opens nothing sealed before: a sign-out that the store could not write holds.
TEST(KeyProtector, RenewedKeyOpensNothingSealedBefore) {
    KeyProtector protector(key_of(3));
    const std::string before = protector.protect("refresh-token").value();
    ASSERT_TRUE(protector.renew_key());
    EXPECT_EQ(protector.unprotect(before), std::nullopt);
    EXPECT_EQ(protector.unprotect(protector.protect("next").value()), "next");
}

TEST(SecretServiceProtector, FailsWithoutASessionBus) {
    vozor::test::TempHome home;
    home.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    home.set("XDG_RUNTIME_DIR", home.root().string());  // no bus socket in it
    SecretServiceProtector protector;
    EXPECT_EQ(protector.protect("token"), std::nullopt);
    EXPECT_EQ(protector.unprotect(std::string(40, 'x')), std::nullopt);
    EXPECT_FALSE(protector.renew_key());
}

TEST(SecretServiceProtector, GivesUpOnAServiceThatNeverAnswers) {
    vozor::test::MuteBus bus;
    ASSERT_TRUE(bus.listening());
    SecretServiceProtector protector(std::chrono::milliseconds(200));
    // The first call waits out the time-out; from then on every call fails.
    EXPECT_EQ(protector.protect("token"), std::nullopt);
    EXPECT_EQ(protector.unprotect(std::string(40, 'x')), std::nullopt);
}

// Runs against the Secret Service of the session (scripts/with-keyring.sh provides a
// private one).
TEST(SecretServiceProtector, KeepsItsKeyInTheSecretService) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0') {
        GTEST_SKIP() << "no D-Bus session; run under scripts/with-keyring.sh";
    }
    const std::string token = "access-token-Ж-42";
    std::string sealed;
    {
        SecretServiceProtector first;
        auto result = first.protect(token);
        ASSERT_TRUE(result) << "the Secret Service did not give a key";
        sealed = *result;
        EXPECT_EQ(sealed.find(token), std::string::npos);
    }
    // A new instance (as after a restart) fetches the same key.
    SecretServiceProtector second;
    EXPECT_EQ(second.unprotect(sealed), token);

    // Renewed, the key of the service opens nothing sealed before, here or after a restart;
    // what is sealed from then on opens after a restart. (One test: the service is shared.)
    ASSERT_TRUE(second.renew_key());
    EXPECT_EQ(second.unprotect(sealed), std::nullopt);
    const std::string after = second.protect(token).value();
    SecretServiceProtector third;
    EXPECT_EQ(third.unprotect(sealed), std::nullopt);
    EXPECT_EQ(third.unprotect(after), token);
}

}  // namespace
}  // namespace vozor::platform
