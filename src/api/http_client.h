#pragma once

// Blocking HTTPS client on libcurl, shared by every worker thread of the process.
//
// Connections are kept in a pool of easy handles: a handle serves one request at a time and
// goes back to the pool with its live connection, so the next request on any thread reuses
// it. Only the DNS and TLS-session caches are shared between handles. TLS peer and host
// verification are always on; SSL_CERT_FILE, when set at construction, names the CA bundle.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vozor::http {

enum class Method { Get, Post, Put };

// A monotonic clock; tests hand in one they move themselves.
using Clock = std::function<std::chrono::steady_clock::time_point()>;

// Bound of an answer body that is kept in memory.
inline constexpr std::size_t kMaxAnswerBody = std::size_t{16} << 20;

// A client built with no options keeps the portal's bounds: 20 s for each.
struct ClientOptions {
    // Connecting and the answer head within head_timeout: for an API exchange or a download
    // counted from the start, for an upload (a transfer that sends a body) from the end of its
    // body, so however long the body takes to send it is never cut by this bound; an upload
    // whose length is unknown has no head bound. Then an exchange's whole body within
    // body_timeout of the head. The head of a redirect that is followed is no answer's head:
    // the head bound goes on across it, and the body bound starts at the final head. An
    // upload's body that libcurl sends again (on a fresh connection, after the one it reused
    // closed) is counted from the end of that last sending. A bound that is not set does not
    // apply.
    std::optional<std::chrono::milliseconds> head_timeout = std::chrono::seconds(20);
    std::optional<std::chrono::milliseconds> body_timeout = std::chrono::seconds(20);
    // A file transfer is cut once no byte moved either way for stall_timeout, the wait for the
    // head included.
    std::chrono::milliseconds stall_timeout = std::chrono::seconds(20);
    // Measures head_timeout and body_timeout (read on the requesting thread, between waits for
    // the network of at most a second); steady_clock when empty.
    Clock clock;
};

struct Header {
    std::string name;
    std::string value;
};

// One part of a multipart/form-data body. A file part is read through `fd` (borrowed, read
// with pread from offset 0, so the same descriptor serves a retry) while the body is sent.
struct FormPart {
    std::string name;
    std::string text;
    int fd = -1;
    std::int64_t size = -1;
    std::string file_name;
    std::string content_type;
};

// The head of an answer, as a transfer learns it before the body.
struct ResponseHead {
    int status = 0;
    std::optional<std::uint64_t> content_length;  // none when the answer gives none
};

struct Request {
    Method method = Method::Get;
    std::string url;
    std::vector<Header> headers;
    std::optional<std::string> body;
    std::string content_type;    // of `body`
    std::vector<FormPart> form;  // multipart body when not empty; `body` is then ignored
    // File transfer: bounded by its head bound and by stalls instead of the exchange's body
    // deadline.
    bool transfer = false;
    // Only for requests that carry no password and no token; redirects stay on https.
    bool follow_redirects = false;
    // Takes the body of a 2xx answer piece by piece instead of `Response::body`; false aborts.
    std::function<bool(std::string_view)> sink;
    // Called once the head of the final answer is in, before any of its body; false aborts
    // (as a sink refusal).
    std::function<bool(const ResponseHead&)> on_head;
};

struct Response {
    int status = 0;
    std::string content_type;
    // The body, unless a sink took it: up to kMaxAnswerBody bytes, then the transfer is
    // ended. Error bodies of a sink transfer are kept up to 1 MiB.
    std::string body;
    // False when the head arrived but the body broke off (connection, time-out, sink refusal).
    bool complete = true;
    bool sink_refused = false;
    // The body went past kMaxAnswerBody and the transfer was ended (`complete` is false).
    bool too_large = false;
    // Connections this request had to open (0 when it reused one).
    long new_connections = 0;
    // Why the body broke off when `complete` is false (a libcurl code; see describe_curl_code).
    int curl_code = 0;
};

// The request could not be sent or no answer head arrived: name, connection, TLS, time-out,
// an address libcurl refuses, or a redirect it would not follow (to another scheme, or too
// many).
struct NoAnswer {
    int curl_code = 0;
};

// libcurl's description of one of its codes, in English: for tests and diagnosis, never for
// the user (transfer_failure_text in api/error_texts.h says it in the user's words).
std::string describe_curl_code(int curl_code);

class Client {
public:
    // Opens nothing yet: libcurl is opened by the first request, and a request
    // made when it cannot be opened fails with CURLE_FAILED_INIT.
    static std::expected<std::shared_ptr<Client>, std::string> create(ClientOptions options = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Any thread; blocks until the answer is read or the request failed.
    std::expected<Response, NoAnswer> perform(const Request& request);

    const ClientOptions& options() const;

private:
    struct Impl;
    explicit Client(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vozor::http
