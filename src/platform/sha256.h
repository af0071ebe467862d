#pragma once

// SHA-256 from libcrypto, one context for many digests. Plain C++.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/crypto_library.h"

namespace vozor::platform {

class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // False without libcrypto; then every digest fails.
    bool ready() const { return ctx_ != nullptr; }

    // The digest of `bytes` alone.
    bool digest(std::string_view bytes, Digest& out);

    // A digest in pieces: start, add each piece, finish. start() also drops a digest
    // left unfinished.
    bool start();
    bool add(std::string_view bytes);
    std::optional<Digest> finish();

private:
    const CryptoLibrary* lib_;
    EVP_MD_CTX* ctx_;
    bool used_ = false;
};

// 64 lower-case hexadecimal digits.
std::string to_hex(const Sha256::Digest& digest);

}  // namespace vozor::platform
