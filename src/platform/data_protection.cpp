/*
 * Seals and opens short secrets with AES-256-GCM, and fetches, creates and renews the key in the
 * Secret Service. A call on SecretServiceProtector goes through ready(), which starts the fetching
 * thread once and waits for it up to a deadline, then on to a KeyProtector that holds the key and
 * calls seal or open_sealed. The fetching thread and the callers share one Fetch record, guarded
 * by its mutex. The key itself has a second lock in KeyProtector, so it can be renewed while other
 * threads seal. Failures of the library, the service or the cipher come back as nullopt or false.
 */
#include "platform/data_protection.h"

#include <libsecret/secret.h>
#include <string.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/crypto_library.h"
#include "platform/shared_library.h"

namespace vozor::platform {
namespace {

// The first byte of sealed data; open_sealed refuses any other value before it touches the cipher.
constexpr unsigned char kFormat = 0x01;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// Authenticated with the cipher text but not stored in the output. Changing it would make
// everything sealed earlier fail to open.
constexpr std::string_view kAad = "HelpDeskVozorClient token";

// explicit_bzero is used because the compiler may drop a plain memset on memory that is not read
// again.
void wipe(void* data, std::size_t size) {
    ::explicit_bzero(data, size);
}

// Frees the cipher context on every return path. ctx may be null after construction, so seal and
// open_sealed test it before use.
struct CipherContext {
    explicit CipherContext(const CryptoLibrary& lib) : lib(lib), ctx(lib.EVP_CIPHER_CTX_new()) {}
    ~CipherContext() { lib.EVP_CIPHER_CTX_free(ctx); }
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;
    const CryptoLibrary& lib;
    EVP_CIPHER_CTX* ctx;
};

// libsecret, opened when the key is first fetched (on the fetching thread).
struct SecretLibrary {
    decltype(&::secret_password_lookup_sync) lookup_sync;
    decltype(&::secret_password_store_sync) store_sync;
    decltype(&::secret_password_free) free;
};

const SecretLibrary* secret_library() {
    return load_table<SecretLibrary>([](SecretLibrary& lib) {
        void* handle = open_shared_library("libsecret-1.so.0");
        return bind_symbol(handle, "secret_password_lookup_sync", lib.lookup_sync) &&
               bind_symbol(handle, "secret_password_store_sync", lib.store_sync) &&
               bind_symbol(handle, "secret_password_free", lib.free);
    });
}

const unsigned char* bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// The schema name and the "purpose" attribute together find the stored key. If either changed, the
// old item would no longer be found and fetch_key would create a new key.
const SecretSchema* key_schema() {
    static const SecretSchema schema = {
        "ru.vozor.HelpDeskVozorClient.TokenKey",
        SECRET_SCHEMA_NONE,
        {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
    return &schema;
}

constexpr const char* kPurpose = "token-key";

// Without a session bus GLib would try to autolaunch one; a missing bus means no service.
bool session_bus_reachable() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    // The overload with an error code does not throw; a path that cannot be examined counts as no
    // bus.
    return runtime != nullptr && *runtime != '\0' &&
           std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

// Reads the form store_key writes: exactly 64 lower-case hex digits for 32 bytes. The pair "7f"
// gives 7 * 16 + 15 = 127. Upper-case digits, another length or null give nullopt.
std::optional<ProtectionKey> key_from_hex(const char* text) {
    ProtectionKey key{};
    if (text == nullptr || std::char_traits<char>::length(text) != key.size() * 2) {
        return std::nullopt;
    }
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int hi = digit(text[2 * i]);
        const int lo = digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            wipe(key.data(), key.size());
            return std::nullopt;
        }
        key[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return key;
}

// nullopt: the service did not answer. An answer without the item gives a null key.
std::optional<std::optional<ProtectionKey>> lookup_key(const SecretLibrary& lib) {
    GError* error = nullptr;
    gchar* secret = lib.lookup_sync(key_schema(), nullptr, &error, "purpose", kPurpose, nullptr);
    if (error != nullptr) {
        g_error_free(error);
        return std::nullopt;
    }
    if (secret == nullptr) {
        return std::optional<ProtectionKey>{};
    }
    auto key = key_from_hex(secret);
    lib.free(secret);
    // Malformed text still counts as an answer, with a null key inside. fetch_key then treats it
    // like a missing item and stores a new key over it.
    return key;
}

// Writes two hex digits per byte, high half first, because the password API takes text that ends
// at a zero byte, which a raw key may contain. Storing with the same attributes replaces the
// earlier item.
bool store_key(const SecretLibrary& lib, const ProtectionKey& key) {
    constexpr char kHexDigits[] = "0123456789abcdef";
    std::string text(key.size() * 2, '0');
    for (std::size_t i = 0; i < key.size(); ++i) {
        text[2 * i] = kHexDigits[key[i] >> 4];
        text[2 * i + 1] = kHexDigits[key[i] & 0xf];
    }
    GError* error = nullptr;
    const gboolean ok =
        lib.store_sync(key_schema(), SECRET_COLLECTION_DEFAULT, "Vozor Help Desk: token key",
                       text.c_str(), nullptr, &error, "purpose", kPurpose, nullptr);
    wipe(text.data(), text.size());
    if (error != nullptr) {
        g_error_free(error);
        return false;
    }
    return ok != FALSE;
}

}  // namespace

// The layout is format byte, nonce, cipher text, tag. GCM keeps the length, so 40 bytes of plain
// text become 1 + 12 + 40 + 16 = 69 bytes, with the cipher text at offset 13 and the tag at 53.
// The nonce must be fresh for each call: repeating one under the same key breaks GCM.
std::optional<std::string> seal(const ProtectionKey& key, std::string_view plain) {
    std::string out(1 + kNonceSize + plain.size() + kTagSize, '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    p[0] = kFormat;
    unsigned char* nonce = p + 1;
    unsigned char* cipher = nonce + kNonceSize;
    const CryptoLibrary* lib = crypto_library();
    if (lib == nullptr || lib->RAND_bytes(nonce, kNonceSize) != 1) {
        return std::nullopt;
    }
    CipherContext c(*lib);
    int len = 0;
    // The order matters: the additional data goes in first, with a null output, then the plain
    // text, and the tag can be read only after the final step.
    if (c.ctx == nullptr ||
        lib->EVP_EncryptInit_ex(c.ctx, lib->EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        lib->EVP_EncryptUpdate(c.ctx, nullptr, &len, bytes(kAad), static_cast<int>(kAad.size())) !=
            1 ||
        lib->EVP_EncryptUpdate(c.ctx, cipher, &len, bytes(plain), static_cast<int>(plain.size())) !=
            1 ||
        lib->EVP_EncryptFinal_ex(c.ctx, cipher + len, &len) != 1 ||
        lib->EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + plain.size()) !=
            1) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> open_sealed(const ProtectionKey& key, std::string_view sealed) {
    // 29 bytes is the shortest valid input, an empty plain text. The check also keeps the
    // subtraction for cipher_size from wrapping below zero.
    if (sealed.size() < 1 + kNonceSize + kTagSize ||
        static_cast<unsigned char>(sealed[0]) != kFormat) {
        return std::nullopt;
    }
    const auto* nonce = bytes(sealed) + 1;
    const auto* cipher = nonce + kNonceSize;
    const std::size_t cipher_size = sealed.size() - 1 - kNonceSize - kTagSize;
    // A copy, because the control call takes a non-const pointer.
    std::string tag(sealed.substr(sealed.size() - kTagSize));
    std::string plain(cipher_size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    const CryptoLibrary* lib = crypto_library();
    if (lib == nullptr) {
        return std::nullopt;
    }
    CipherContext c(*lib);
    int len = 0;
    // The final step compares the tag, so it fails for a wrong key or altered data. Decrypted
    // bytes are already in the buffer by then, which is why a failure wipes them and returns none.
    if (c.ctx == nullptr ||
        lib->EVP_DecryptInit_ex(c.ctx, lib->EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        lib->EVP_DecryptUpdate(c.ctx, nullptr, &len, bytes(kAad), static_cast<int>(kAad.size())) !=
            1 ||
        lib->EVP_DecryptUpdate(c.ctx, out, &len, cipher, static_cast<int>(cipher_size)) != 1 ||
        lib->EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
        lib->EVP_DecryptFinal_ex(c.ctx, out + len, &len) != 1) {
        wipe(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

KeyProtector::KeyProtector(const ProtectionKey& key) : key_(key) {}

KeyProtector::~KeyProtector() {
    wipe(key_.data(), key_.size());
}

std::optional<std::string> KeyProtector::protect(std::string_view plain) {
    std::lock_guard lock(mutex_);
    return seal(key_, plain);
}

std::optional<std::string> KeyProtector::unprotect(std::string_view sealed) {
    std::lock_guard lock(mutex_);
    return open_sealed(key_, sealed);
}

// The random bytes are drawn into a local first, so a failure leaves the current key in use.
bool KeyProtector::renew_key() {
    ProtectionKey fresh{};
    const CryptoLibrary* crypto = crypto_library();
    if (crypto == nullptr ||
        crypto->RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) {
        return false;
    }
    replace_key(fresh);
    wipe(fresh.data(), fresh.size());
    return true;
}

void KeyProtector::replace_key(const ProtectionKey& key) {
    std::lock_guard lock(mutex_);
    wipe(key_.data(), key_.size());
    key_ = key;
}

// The mutex guards all the fields. The protector is set at most once, and only by the fetching
// thread.
struct SecretServiceProtector::Fetch {
    std::mutex mutex;
    std::condition_variable finished;
    bool started = false;
    bool done = false;
    std::chrono::steady_clock::time_point deadline;
    std::unique_ptr<KeyProtector> protector;
};

namespace {

// A random key, stored in the Secret Service in place of the one there.
std::optional<ProtectionKey> new_stored_key(const SecretLibrary& secrets,
                                            const CryptoLibrary& crypto) {
    // The key is handed out only after it was stored; otherwise data could be sealed under a key
    // that the next start cannot find.
    ProtectionKey fresh{};
    if (crypto.RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1 ||
        !store_key(secrets, fresh)) {
        wipe(fresh.data(), fresh.size());
        return std::nullopt;
    }
    return fresh;
}

std::optional<ProtectionKey> fetch_key() {
    const SecretLibrary* secrets = session_bus_reachable() ? secret_library() : nullptr;
    const CryptoLibrary* crypto = crypto_library();
    if (secrets == nullptr || crypto == nullptr) {
        return std::nullopt;
    }
    auto found = lookup_key(*secrets);
    // No answer is not the same as no key: creating one here could overwrite a key that exists and
    // make the stored tokens unreadable.
    if (!found) {
        return std::nullopt;
    }
    if (*found) {
        return **found;
    }
    return new_stored_key(*secrets, *crypto);
}

}  // namespace

SecretServiceProtector::SecretServiceProtector(std::chrono::milliseconds timeout)
    : timeout_(timeout), fetch_(std::make_shared<Fetch>()) {}

// The fetching thread is detached: a service that never answers must not hold up the end.
SecretServiceProtector::~SecretServiceProtector() = default;

// Returns null while no key has come. With a timeout of 2 s, a call 1.5 s after the first waits at
// most 0.5 s more, and one after 3 s does not wait. A fetch that failed is not repeated, since
// started stays true. The pointer belongs to the Fetch record and must not outlive this object.
KeyProtector* SecretServiceProtector::ready() {
    std::unique_lock lock(fetch_->mutex);
    if (!fetch_->started) {
        fetch_->started = true;
        fetch_->deadline = std::chrono::steady_clock::now() + timeout_;
        // The thread captures the shared record and not this object, which may be gone when the
        // service answers. It fetches without the lock, so waiting callers can still time out.
        std::thread([fetch = fetch_] {
            auto key = fetch_key();
            std::lock_guard done(fetch->mutex);
            if (key) {
                fetch->protector = std::make_unique<KeyProtector>(*key);
                wipe(key->data(), key->size());
            }
            fetch->done = true;
            fetch->finished.notify_all();
        }).detach();
    }
    fetch_->finished.wait_until(lock, fetch_->deadline, [&] { return fetch_->done; });
    return fetch_->protector.get();
}

bool SecretServiceProtector::renew_key() {
    KeyProtector* p = ready();
    const SecretLibrary* secrets = p != nullptr ? secret_library() : nullptr;
    const CryptoLibrary* crypto = crypto_library();
    if (secrets == nullptr || crypto == nullptr) {
        return false;
    }
    // The service gets the new key before the one in memory changes, so when storing fails the
    // current key stays in use.
    auto fresh = new_stored_key(*secrets, *crypto);
    if (!fresh) {
        return false;
    }
    p->replace_key(*fresh);
    wipe(fresh->data(), fresh->size());
    return true;
}

// The key protector is never replaced once set, so it is used outside the fetch lock; its key
// changes under its own lock.
std::optional<std::string> SecretServiceProtector::protect(std::string_view plain) {
    KeyProtector* p = ready();
    return p != nullptr ? p->protect(plain) : std::nullopt;
}

std::optional<std::string> SecretServiceProtector::unprotect(std::string_view sealed) {
    KeyProtector* p = ready();
    return p != nullptr ? p->unprotect(sealed) : std::nullopt;
}

}  // namespace vozor::platform
