/*
 * Runs one fake portal per test and sets SSL_CERT_FILE to its certificate before the test body
 * starts; the digest helper gives the checksum that a test publishes for a package.
 */
#pragma once

// The fake update server: the HTTPS fake portal, trusted through SSL_CERT_FILE.

#include <stdlib.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>

#include "fake_portal.h"

namespace vozor::test {

class UpdateServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running());
        ::setenv("SSL_CERT_FILE", server.ca_file().c_str(), 1);
    }

    std::string url(std::string_view path) const { return server.base_url() + std::string(path); }

    fakeportal::FakePortal server;
};

inline std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // Two digits a byte, high half first: 0x0a gives "0a", so a SHA-256 digest gives 64 lowercase
    // characters.
    for (unsigned i = 0; i < size; ++i) {
        out += kDigits[digest[i] >> 4];
        out += kDigits[digest[i] & 0xf];
    }
    return out;
}

}  // namespace vozor::test
