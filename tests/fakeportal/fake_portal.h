#pragma once

// A real HTTPS portal on 127.0.0.1 (a free port chosen by the system) for tests, benchmarks and
// trying the client by hand. Its certificate comes from a CA made for the run; `ca_file()` names
// the CA's PEM file, which the client trusts through SSL_CERT_FILE.
//
// Every request is recorded. Replies are set per method and path (the path as sent, without the
// query): a queue of replies is used front first, and its last reply stays for every later
// request; a handler computes the reply from the request instead. Unset routes answer 404.
// All members are safe to call from any thread while the server runs.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vozor::fakeportal {

struct RecordedPart {
    std::string name;
    std::string file_name;
    std::string content_type;
    std::string content;  // the first 64 KiB
    std::uint64_t size = 0;
};

struct RecordedRequest {
    std::string method;
    std::string path;                                          // raw, as sent
    std::string query;                                         // raw, without "?"; empty when none
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::string body;                                          // not for multipart bodies
    std::vector<RecordedPart> parts;                           // multipart bodies only
    int remote_port = 0;

    // The first value of a header (name in any case); none when absent.
    std::optional<std::string> header(std::string_view name) const;
};

struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds delay{0};  // before the head is sent
    // A generated body of this many bytes (content type application/octet-stream) instead of
    // `body`; with `break_after`, the connection is cut after that many bytes.
    std::uint64_t generated_bytes = 0;
    std::optional<std::uint64_t> break_after;

    static Reply json(int status, std::string body) {
        Reply reply;
        reply.status = status;
        reply.body = std::move(body);
        return reply;
    }
};

using Handler = std::function<Reply(const RecordedRequest&)>;

class FakePortal {
public:
    FakePortal();
    ~FakePortal();
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    // False when the certificate or the listening socket could not be set up.
    bool running() const;
    int port() const;
    std::string base_url() const;  // "https://127.0.0.1:<port>"
    const std::string& ca_file() const;
    // A temporary folder that lives as long as the portal.
    const std::string& scratch_folder() const;

    void set_reply(const std::string& method, const std::string& path, Reply reply);
    void set_replies(const std::string& method, const std::string& path,
                     std::vector<Reply> replies);
    void set_handler(const std::string& method, const std::string& path, Handler handler);
    // Answers every request that no route takes.
    void set_fallback(Handler handler);
    void clear_routes();

    std::vector<RecordedRequest> requests() const;
    // Requests to one method and path, in arrival order.
    std::vector<RecordedRequest> requests_to(const std::string& method,
                                             const std::string& path) const;
    void clear_requests();

    // TLS handshakes completed so far, and how many of them resumed an earlier session.
    std::uint64_t handshakes() const;
    std::uint64_t resumed_handshakes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vozor::fakeportal
