#pragma once

// Sealing of secrets at rest for the current user (the stored tokens): AES-256-GCM under a
// 32-byte per-user key. The output holds a format byte, a random 12-byte nonce, the cipher
// text and the 16-byte tag; it reveals nothing of the plain text but its length.

#include <array>
#include <chrono>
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
    // Replaces the key with a new one, so that nothing sealed before opens any more, here or
    // at the next start. False when the key stays.
    virtual bool renew_key() { return false; }
};

// Seals under a key it is given (tests, or a key fetched elsewhere).
class KeyProtector final : public DataProtector {
public:
    explicit KeyProtector(const ProtectionKey& key);
    ~KeyProtector() override;
    std::optional<std::string> protect(std::string_view plain) override;
    std::optional<std::string> unprotect(std::string_view sealed) override;
    // A random key, for this instance only.
    bool renew_key() override;
    void replace_key(const ProtectionKey& key);

private:
    std::mutex mutex_;
    ProtectionKey key_;
};

// Seals under the user's key kept in the Secret Service (libsecret), created there on first
// use. The key is fetched once, on a thread of its own started by the first call; calls wait
// for it until `timeout` after that start, and once that has passed they no longer wait: while
// no key has come, they fail at once. A key that comes late is used from then on.
class SecretServiceProtector final : public DataProtector {
public:
    explicit SecretServiceProtector(std::chrono::milliseconds timeout = std::chrono::seconds(2));
    ~SecretServiceProtector() override;
    std::optional<std::string> protect(std::string_view plain) override;
    std::optional<std::string> unprotect(std::string_view sealed) override;
    // Stores a new random key in the Secret Service in place of the user's key.
    bool renew_key() override;

    struct Fetch;

private:
    KeyProtector* ready();

    std::chrono::milliseconds timeout_;
    std::shared_ptr<Fetch> fetch_;  // shared with the fetching thread, which may outlive this
};

// AES-256-GCM primitives behind the protectors.
std::optional<std::string> seal(const ProtectionKey& key, std::string_view plain);
std::optional<std::string> open_sealed(const ProtectionKey& key, std::string_view sealed);

}  // namespace vozor::platform
