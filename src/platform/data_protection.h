#pragma once

// Sealing of secrets at rest for the current user (the stored tokens): AES-256-GCM under a
// 32-byte per-user key. The output holds a format byte, a random 12-byte nonce, the cipher
// text and the 16-byte tag; it reveals nothing of the plain text but its length.

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vozor::platform {

using ProtectionKey = std::array<unsigned char, 32>;

// Any thread.
class DataProtector {
public:
    virtual ~DataProtector() = default;
    // nullopt when no key is at hand or encryption failed.
    virtual std::optional<std::string> protect(std::string_view plain) = 0;
    // nullopt when no key is at hand or the data was not sealed under this key or was changed.
    virtual std::optional<std::string> unprotect(std::string_view sealed) = 0;
};

// Seals under a key it is given (tests, or a key fetched elsewhere).
class KeyProtector final : public DataProtector {
public:
    explicit KeyProtector(const ProtectionKey& key);
    ~KeyProtector() override;
    std::optional<std::string> protect(std::string_view plain) override;
    std::optional<std::string> unprotect(std::string_view sealed) override;

private:
    ProtectionKey key_;
};

// Seals under the user's key kept in the Secret Service (libsecret), created there on first
// use. The key is fetched at the first call that needs it and kept for the object's
// lifetime; while no Secret Service answers, every call fails and is retried next time.
class SecretServiceProtector final : public DataProtector {
public:
    SecretServiceProtector();
    ~SecretServiceProtector() override;
    std::optional<std::string> protect(std::string_view plain) override;
    std::optional<std::string> unprotect(std::string_view sealed) override;

private:
    std::optional<ProtectionKey> key();
    KeyProtector* ready();  // with mutex_ held

    std::mutex mutex_;
    std::unique_ptr<KeyProtector> protector_;
};

// AES-256-GCM primitives behind the protectors.
std::optional<std::string> seal(const ProtectionKey& key, std::string_view plain);
std::optional<std::string> open_sealed(const ProtectionKey& key, std::string_view sealed);

}  // namespace vozor::platform
