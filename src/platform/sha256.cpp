/*
 * Computes SHA-256 through a libcrypto function table obtained at run time, reusing one context
 * for digest after digest. With no library or no context, ctx_ stays null and each step reports
 * failure instead of calling through a null table. digest() shows the order the steps need: start,
 * add, finish.
 */
#include "platform/sha256.h"

namespace vozor::platform {

Sha256::Sha256() : lib_(crypto_library()), ctx_(lib_ ? lib_->EVP_MD_CTX_new() : nullptr) {}

Sha256::~Sha256() {
    if (ctx_ != nullptr) {
        lib_->EVP_MD_CTX_free(ctx_);
    }
}

bool Sha256::start() {
    if (ctx_ == nullptr) {
        return false;
    }
    // After the first digest the context keeps its method, and the library does not look it
    // up again.
    const EVP_MD* md = used_ ? nullptr : lib_->EVP_sha256();
    used_ = true;
    return lib_->EVP_DigestInit_ex(ctx_, md, nullptr) == 1;
}

bool Sha256::add(std::string_view bytes) {
    return ctx_ != nullptr && lib_->EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()) == 1;
}

std::optional<Sha256::Digest> Sha256::finish() {
    Digest out{};
    unsigned int size = 0;
    if (ctx_ == nullptr || lib_->EVP_DigestFinal_ex(ctx_, out.data(), &size) != 1 ||
        size != out.size()) {
        return std::nullopt;
    }
    return out;
}

bool Sha256::digest(std::string_view bytes, Digest& out) {
    if (!start() || !add(bytes)) {
        return false;
    }
    // `out` is written only on success; a failed call leaves the caller's bytes alone.
    const auto digest = finish();
    if (digest) {
        out = *digest;
    }
    return digest.has_value();
}

std::string to_hex(const Sha256::Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        // High half first, so 0x0a becomes "0a", not "a0".
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xf];
    }
    return out;
}

}  // namespace vozor::platform
