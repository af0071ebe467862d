/*
 * Fills the table of libcrypto functions by opening the library at run time and binding each
 * function by name. The chain of bindings stops at the first failure, and open_library then
 * reports the whole table as unusable. Callers therefore test one pointer from crypto_library and
 * need not test the single functions.
 */
#include "platform/crypto_library.h"

#include "platform/shared_library.h"

namespace vozor::platform {
namespace {

bool open_library(CryptoLibrary& lib) {
    void* handle = open_shared_library("libcrypto.so.3");
#define VOZOR_BIND(name) VOZOR_BIND_SYMBOL(handle, lib, name)
    return handle != nullptr && VOZOR_BIND(RAND_bytes) && VOZOR_BIND(EVP_CIPHER_CTX_new) &&
           VOZOR_BIND(EVP_CIPHER_CTX_free) && VOZOR_BIND(EVP_CIPHER_CTX_ctrl) &&
           VOZOR_BIND(EVP_aes_256_gcm) && VOZOR_BIND(EVP_EncryptInit_ex) &&
           VOZOR_BIND(EVP_EncryptUpdate) && VOZOR_BIND(EVP_EncryptFinal_ex) &&
           VOZOR_BIND(EVP_DecryptInit_ex) && VOZOR_BIND(EVP_DecryptUpdate) &&
           VOZOR_BIND(EVP_DecryptFinal_ex) && VOZOR_BIND(EVP_MD_CTX_new) &&
           VOZOR_BIND(EVP_MD_CTX_free) && VOZOR_BIND(EVP_sha256) && VOZOR_BIND(EVP_DigestInit_ex) &&
           VOZOR_BIND(EVP_DigestUpdate) && VOZOR_BIND(EVP_DigestFinal_ex);
#undef VOZOR_BIND
}

}  // namespace

const CryptoLibrary* crypto_library() {
    return load_table<CryptoLibrary>(open_library);
}

}  // namespace vozor::platform
