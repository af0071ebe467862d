/*
 * Makes a throwaway P-256 certificate authority and a server certificate signed by it, using
 * OpenSSL. The constructor goes through folder, keys, CA certificate, PEM file and server
 * certificate in that order and returns at the first step that fails. The server certificate comes
 * last, so a non-null one means no earlier step gave up, and valid() rests on that. The destructor
 * releases whatever had been made by then.
 */
#include "test_ca.h"

#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vozor::fakeportal {

namespace {

// Values such as "hash" and "keyid:always" are computed from the certificates in the context, so
// the subject needs its public key first, and the issuer needs its own key identifier before a
// server certificate can refer to it.
bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) {
        return false;
    }
    // X509_add_ext stores a copy, so the extension is freed here whether or not it was added.
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// The value of the first entry of a subjectAltName list: "localhost" of "DNS:localhost,...".
std::string first_name(const std::string& names) {
    const std::string first = names.substr(0, names.find(','));
    const std::size_t colon = first.find(':');
    return colon == std::string::npos ? first : first.substr(colon + 1);
}

// A CA certificate when `alt_names` is empty, else a server certificate for those names.
X509* make_cert(EVP_PKEY* key, const std::string& common_name, const std::string& alt_names,
                X509* issuer, EVP_PKEY* issuer_key) {
    const bool is_ca = alt_names.empty();
    X509* cert = X509_new();
    // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear, the serial fits its eight bytes as a positive DER integer, without
    // an extra leading zero.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    // Starting an hour back lets a verifier with a slightly slow clock accept the certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Vozor test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                               0);
    // The CA signs itself, so its subject must be filled in before it is copied as the issuer
    // name.
    X509* signer = issuer != nullptr ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    bool ok = true;
    if (is_ca) {
        ok = add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE") &&
             add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
             add_extension(cert, signer, NID_subject_key_identifier, "hash");
    } else {
        ok = add_extension(cert, signer, NID_basic_constraints, "critical,CA:FALSE") &&
             add_extension(cert, signer, NID_key_usage, "critical,digitalSignature") &&
             add_extension(cert, signer, NID_ext_key_usage, "serverAuth") &&
             add_extension(cert, signer, NID_subject_alt_name, alt_names.c_str()) &&
             add_extension(cert, signer, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last because the signature covers every field and extension set above.
    if (!ok || X509_sign(cert, issuer_key, EVP_sha256()) == 0) {
        X509_free(cert);
        return nullptr;
    }
    return cert;
}

}  // namespace

TestCa::TestCa(const std::string& server_names) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vozor-fakeportal-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) {
        return;
    }
    // Set only once the folder exists, so the destructor never removes a path that was not created
    // here.
    folder_ = pattern;
    ca_key_ = EVP_EC_gen("P-256");
    server_key_ = EVP_EC_gen("P-256");
    if (ca_key_ == nullptr || server_key_ == nullptr) {
        return;
    }
    ca_cert_ = make_cert(ca_key_, "Vozor test CA", "", nullptr, ca_key_);
    if (ca_cert_ == nullptr) {
        return;
    }
    ca_file_ = folder_ + "/ca.pem";
    FILE* file = std::fopen(ca_file_.c_str(), "w");
    if (file == nullptr) {
        return;
    }
    bool written = PEM_write_X509(file, ca_cert_) == 1;
    std::fclose(file);
    if (!written) {
        return;
    }
    server_cert_ =
        make_cert(server_key_, first_name(server_names), server_names, ca_cert_, ca_key_);
}

TestCa::~TestCa() {
    // The OpenSSL free functions accept null, which covers a constructor that returned early.
    X509_free(server_cert_);
    X509_free(ca_cert_);
    EVP_PKEY_free(server_key_);
    EVP_PKEY_free(ca_key_);
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

}  // namespace vozor::fakeportal
