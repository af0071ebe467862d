#pragma once

// A certificate authority and a server certificate, made anew for each run. The CA certificate
// is written as PEM into a fresh temporary folder, removed again when the object goes.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

namespace vozor::fakeportal {

class TestCa {
public:
    // The names the server certificate holds, as a subjectAltName value; its common name is
    // the first of them.
    static constexpr const char* kLoopbackNames = "IP:127.0.0.1,DNS:localhost";

    explicit TestCa(const std::string& server_names = kLoopbackNames);
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    bool valid() const { return server_cert_ != nullptr; }
    X509* server_cert() const { return server_cert_; }
    EVP_PKEY* server_key() const { return server_key_; }
    const std::string& ca_file() const { return ca_file_; }
    const std::string& folder() const { return folder_; }

private:
    EVP_PKEY* ca_key_ = nullptr;
    X509* ca_cert_ = nullptr;
    EVP_PKEY* server_key_ = nullptr;
    X509* server_cert_ = nullptr;
    std::string folder_;
    std::string ca_file_;
};

}  // namespace vozor::fakeportal
