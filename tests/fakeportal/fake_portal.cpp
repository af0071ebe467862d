/*
 * Runs an HTTPS server on a loopback port inside the test process, records the requests that reach
 * it and answers them with scripted replies or handlers. A request goes from a server worker
 * thread through start_record and reply_for, which notes it and picks its answer, to send, which
 * turns the Reply into one of several ways of writing a response. Bodies sent in pieces are
 * written after the handler has returned, so what they need is copied into the provider. One mutex
 * guards the routes and records, another the open connections and the stopping flag that cuts
 * pauses short. A thread-local pointer tells wake_client which connection the running handler
 * serves. The destructor ends pauses and idle connections first, since the server's workers could
 * not finish otherwise.
 */
#include "fake_portal.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "test_ca.h"

namespace vozor::fakeportal {

namespace {

// Bounds the memory a large upload takes: a part of 100 KiB keeps its first 65536 bytes in
// content, while its size still says 102400.
constexpr std::size_t kKeptPartBytes = 64 * 1024;

// The lambda takes an unsigned char because std::tolower is undefined for the negative values a
// plain char can hold.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A set handler wins over the queue; each setter clears the other field, so a route has one source
// of answers at a time.
struct Route {
    std::deque<Reply> queue;
    Handler handler;
};

// The connection of the request whose handler runs on this thread.
thread_local const SSL* handled_connection = nullptr;

// Sets handled_connection while a handler, or a hold of its reply's pieces, runs.
struct HandledConnection {
    // Guards do not nest: the destructor resets the pointer to null, not to an earlier value.
    explicit HandledConnection(const SSL* connection) { handled_connection = connection; }
    ~HandledConnection() { handled_connection = nullptr; }
    HandledConnection(const HandledConnection&) = delete;
    HandledConnection& operator=(const HandledConnection&) = delete;
};

// Ends the connection of the running handler without a byte of answer. What the server
// writes to it afterwards raises SIGPIPE, blocked on this thread from now on (wake_client
// takes what is pending).
void hang_up_handled_connection() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // Blocked before the shutdown, so that no later write by the server can meet the shut socket
    // while the signal still ends the process.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    ::shutdown(SSL_get_fd(handled_connection), SHUT_RDWR);
}

}  // namespace

// Recorded names are already lower case (start_record), so only the asked name is lowered. A
// repeated header gives its first value, and an empty value differs from a missing header, which
// gives nullopt.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    std::string key = lower(name);
    for (const auto& [header_name, value] : headers) {
        if (header_name == key) {
            return value;
        }
    }
    return std::nullopt;
}

// `mutex` guards routes, fallback, body_hold and recorded; `connections_mutex` guards connections
// and stopping. No method takes one while holding the other, and test callbacks run with neither
// held.
struct FakePortal::Impl {
    explicit Impl(const std::string& certificate_names) : ca(certificate_names) {}

    TestCa ca;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    // Stays at or below zero until a bind succeeds, which is what running() tests.
    int port = -1;
    // Counts completed handshakes; the resumed ones are counted here as well as in `resumed`.
    std::atomic<std::uint64_t> handshakes{0};
    std::atomic<std::uint64_t> resumed{0};

    mutable std::mutex mutex;
    std::map<std::string, Route> routes;
    Handler fallback;
    std::function<void()> body_hold;
    std::vector<RecordedRequest> recorded;

    // Open connections by their TLS object, which the server frees before it closes the
    // socket; `stopping` ends every pause of a reply.
    std::mutex connections_mutex;
    std::condition_variable stopping_cv;
    std::map<const SSL*, int> connections;
    bool stopping = false;

    // The TLS objects' slot that ties each connection to its portal.
    static int connection_slot() {
        // The index is registered once per process and shared by all portals; the slot's value,
        // not the index, says which portal a connection belongs to.
        static const int slot = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &on_ssl_free);
        return slot;
    }

    static void on_ssl_free(void* ssl, void* portal, CRYPTO_EX_DATA*, int, long, void*) {
        // The free callback runs for TLS objects throughout the process, a client's in the same
        // test included; those never had the slot set.
        if (portal == nullptr) {
            return;
        }
        auto* impl = static_cast<Impl*>(portal);
        // Taking the lock makes a free wait for end_connections, so a descriptor found in the map
        // is still open and cannot have been reused for another socket.
        std::lock_guard guard(impl->connections_mutex);
        impl->connections.erase(static_cast<const SSL*>(ssl));
    }

    static void on_tls_info(const SSL* ssl, int where, int) {
        auto* impl = static_cast<Impl*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
        // Registered as the handshake starts, so a client that stalls halfway through it can be
        // ended too. The slot check keeps a later handshake start on the same connection from
        // registering it again.
        if ((where & SSL_CB_HANDSHAKE_START) != 0 &&
            SSL_get_ex_data(ssl, connection_slot()) == nullptr) {
            std::lock_guard guard(impl->connections_mutex);
            SSL_set_ex_data(const_cast<SSL*>(ssl), connection_slot(), impl);
            const int fd = SSL_get_fd(ssl);
            impl->connections.emplace(ssl, fd);
            // end_connections has already made its pass over the map, so a connection that arrives
            // after it must be shut here.
            if (impl->stopping) {
                ::shutdown(fd, SHUT_RD);
            }
        }
        // `where` is a bit mask and the callback also runs for intermediate states and alerts;
        // only a finished handshake is counted.
        if ((where & SSL_CB_HANDSHAKE_DONE) == 0) {
            return;
        }
        impl->handshakes.fetch_add(1);
        if (SSL_session_reused(ssl) != 0) {
            impl->resumed.fetch_add(1);
        }
    }

    // Waits out a pause of a reply, or less when the portal stops.
    void pause(std::chrono::milliseconds length) {
        if (length.count() <= 0) {
            return;
        }
        std::unique_lock lock(connections_mutex);
        // The predicate keeps a spurious wake-up from cutting the pause, and makes a pause that
        // begins after the stop return at once.
        stopping_cv.wait_for(lock, length, [&] { return stopping; });
    }

    // A hold wakes the client on `connection` as a handler does.
    void before(const Reply::Piece& piece, const SSL* connection) {
        if (piece.hold) {
            // Pieces are written after the handler has returned and its guard has reset the
            // pointer, so the connection is set again for a hold that calls wake_client.
            const HandledConnection handled(connection);
            piece.hold();
        }
        pause(piece.pause);
    }

    // Ends the pauses, and every connection's wait for its next request: the read side of
    // each socket is shut, so the server sees the connection end and closes it.
    void end_connections() {
        {
            // Set under the lock that pause() waits with, so a pause cannot check the flag, miss
            // the notification and then sleep its full length. Only the read side is shut below,
            // which leaves an answer under way able to go out.
            std::lock_guard guard(connections_mutex);
            stopping = true;
            for (const auto& [ssl, fd] : connections) {
                ::shutdown(fd, SHUT_RD);
            }
        }
        stopping_cv.notify_all();
    }

    RecordedRequest start_record(const httplib::Request& req) {
        RecordedRequest record;
        record.method = req.method;
        // Split from the raw target, so escapes stay as the client sent them: "/a%20b?x=1" gives
        // path "/a%20b" and query "x=1". Without a question mark the query stays empty.
        std::string_view target = req.target;
        auto question = target.find('?');
        record.path = std::string(target.substr(0, question));
        if (question != std::string_view::npos) {
            record.query = std::string(target.substr(question + 1));
        }
        for (const auto& [name, value] : req.headers) {
            if (name.starts_with("REMOTE_") || name.starts_with("LOCAL_")) {
                continue;  // added by the server itself
            }
            record.headers.emplace_back(lower(name), value);
        }
        record.remote_port = req.remote_port;
        return record;
    }

    // Picks the answer under the lock but calls the handler outside it, so a handler may block, or
    // call the portal's own setters and requests(), without a deadlock.
    Reply reply_for(const RecordedRequest& record) {
        Handler handler;
        Reply reply;
        bool found = false;
        {
            std::lock_guard guard(mutex);
            // Recorded before the answer is made, so a handler already finds its own request in
            // requests().
            recorded.push_back(record);
            auto it = routes.find(record.method + " " + record.path);
            if (it != routes.end()) {
                Route& route = it->second;
                if (route.handler) {
                    handler = route.handler;
                } else if (!route.queue.empty()) {
                    reply = route.queue.front();
                    // The last reply stays in the queue and repeats: with A and B queued, three
                    // requests get A, B, B.
                    if (route.queue.size() > 1) {
                        route.queue.pop_front();
                    }
                    found = true;
                }
            } else if (fallback) {
                handler = fallback;
            }
        }
        if (handler) {
            return handler(record);
        }
        // Reached without a route or fallback, and also for a route whose reply list is empty: the
        // fallback is asked only when the path has no route at all.
        if (!found) {
            return Reply::json(404, "");
        }
        return reply;
    }

    // Each write starts again at the block's first byte, so the pattern does not run on across
    // blocks: 65536 is not a multiple of 26, byte 65535 is 'p' and byte 65536 is 'a' again.
    static const std::string& generated_block() {
        static const std::string block = [] {
            std::string b(64 * 1024, '\0');
            for (std::size_t i = 0; i < b.size(); ++i) {
                b[i] = static_cast<char>('a' + i % 26);
            }
            return b;
        }();
        return block;
    }

    // `pieces` (or the whole body as one piece), each after its pause; chunked when the reply
    // asks for no Content-Length.
    void send_pieces(const Reply& reply, httplib::Response& res) {
        // Shared between the copies of the providers below, which outlive the Reply passed in.
        auto pieces = std::make_shared<std::vector<Reply::Piece>>(reply.pieces);
        if (pieces->empty()) {
            pieces->push_back(Reply::Piece{std::chrono::milliseconds(0), reply.body});
        }
        std::size_t total = 0;
        for (const Reply::Piece& piece : *pieces) {
            total += piece.bytes.size();
        }
        // Writes the rest of the piece that holds `offset`, after that piece's pause when it
        // starts there; false past the end.
        const SSL* connection = handled_connection;
        // Maps a body offset to its piece. With pieces "abc" and "de", offset 3 passes the first,
        // equals the second's start, runs that piece's hold and pause and writes "de"; offset 4
        // would write "e" without holding again. An empty piece contains no offset, so its hold
        // and pause do not run here.
        auto write_from = [this, pieces, connection](std::size_t offset, httplib::DataSink& sink) {
            std::size_t start = 0;
            for (const Reply::Piece& piece : *pieces) {
                if (offset < start + piece.bytes.size()) {
                    if (offset == start) {
                        before(piece, connection);
                    }
                    const std::size_t skip = offset - start;
                    return sink.write(piece.bytes.data() + skip, piece.bytes.size() - skip);
                }
                start += piece.bytes.size();
            }
            return false;
        };
        if (reply.no_content_length && !reply.trailers.empty()) {
            // The server writes no trailers: the chunks are framed here.
            res.set_header("Transfer-Encoding", "chunked");
            // This form of provider adds no framing of its own, so the bytes go out as composed
            // here. One call writes the whole body and then marks it done.
            res.set_content_provider(
                reply.content_type, [this, pieces, connection, trailers = reply.trailers](
                                        std::size_t, httplib::DataSink& sink) {
                    for (const Reply::Piece& piece : *pieces) {
                        before(piece, connection);
                        char size[32];
                        std::snprintf(size, sizeof size, "%zx\r\n", piece.bytes.size());
                        const std::string chunk = size + piece.bytes + "\r\n";
                        // A chunk of size zero would end the body early, so an empty piece is not
                        // written, though its hold and pause have run. A piece "hello" goes out as
                        // "5\r\nhello\r\n".
                        if (!piece.bytes.empty() && !sink.write(chunk.data(), chunk.size())) {
                            return false;
                        }
                    }
                    // The zero-size chunk ends the data; the trailer lines follow it, and an empty
                    // line ends the message.
                    std::string end = "0\r\n";
                    for (const std::string& line : trailers) {
                        end += line + "\r\n";
                    }
                    end += "\r\n";
                    sink.write(end.data(), end.size());
                    sink.done();
                    return true;
                });
            return;
        }
        if (reply.no_content_length) {
            res.set_chunked_content_provider(
                reply.content_type,
                [write_from, total](std::size_t offset, httplib::DataSink& sink) {
                    // The end must be reported through done(): write_from gives false there, which
                    // the server would take as a failed body. An empty body ends on the first
                    // call.
                    if (offset >= total) {
                        sink.done();
                        return true;
                    }
                    return write_from(offset, sink);
                });
            return;
        }
        res.set_content_provider(
            total, reply.content_type,
            [write_from](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                return write_from(offset, sink);
            });
    }

    static void send_generated_chunked(std::uint64_t total, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/octet-stream", [total](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= total) {
                    sink.done();
                    return true;
                }
                const std::string& block = generated_block();
                // The minimum is taken in 64 bits before narrowing, and is at most one block.
                const std::size_t n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(total - offset, block.size()));
                return sink.write(block.data(), n);
            });
    }

    // The delay comes before everything else, a hang-up included. Given pieces take precedence
    // over generated bytes, and trailers take effect only together with no_content_length.
    void send(const Reply& reply, httplib::Response& res) {
        pause(reply.delay);
        if (reply.hang_up) {
            hang_up_handled_connection();
            return;
        }
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers) {
            res.set_header(name, value);
        }
        if (!reply.pieces.empty() || (reply.no_content_length && reply.generated_bytes == 0)) {
            send_pieces(reply, res);
            return;
        }
        if (reply.generated_bytes > 0 && reply.no_content_length) {
            send_generated_chunked(reply.generated_bytes, res);
            return;
        }
        if (reply.generated_bytes > 0) {
            std::uint64_t total = reply.generated_bytes;
            std::optional<std::uint64_t> cut = reply.break_after;
            res.set_content_provider(static_cast<size_t>(total), "application/octet-stream",
                                     [total, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                         static const std::string block = [] {
                                             std::string b(64 * 1024, '\0');
                                             for (std::size_t i = 0; i < b.size(); ++i) {
                                                 b[i] = static_cast<char>('a' + i % 26);
                                             }
                                             return b;
                                         }();
                                         // Failing short of the announced Content-Length makes the
                                         // server drop the connection. With a total of 200000 and
                                         // a cut at 100000, the writes are 65536 and 34464 bytes,
                                         // and the call at offset 100000 fails.
                                         if (cut && offset >= *cut) {
                                             return false;
                                         }
                                         std::uint64_t left = total - offset;
                                         if (cut) {
                                             left = std::min<std::uint64_t>(left, *cut - offset);
                                         }
                                         std::size_t n = static_cast<std::size_t>(
                                             std::min<std::uint64_t>(left, block.size()));
                                         return sink.write(block.data(), n);
                                     });
            return;
        }
        // An empty body is still set for other statuses, so that they carry their content type; a
        // 204 has no body to describe.
        if (!reply.body.empty() || reply.status != 204) {
            res.set_content(reply.body, reply.content_type);
        }
    }

    void handle_plain(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest record = start_record(req);
        record.body = req.body;
        // Set before reply_for, because the handler may call wake_client, and kept through send,
        // where a hang-up and send_pieces read the pointer.
        const HandledConnection handled(req.ssl);
        send(reply_for(record), res);
    }

    void handle_with_body(const httplib::Request& req, httplib::Response& res,
                          const httplib::ContentReader& reader) {
        RecordedRequest record = start_record(req);
        std::function<void()> hold;
        {
            std::lock_guard guard(mutex);
            // Copied so that it runs unlocked: a hold may last while other requests are served. It
            // runs before any of the body is read, and before the connection is set for
            // wake_client, which returns false inside it.
            hold = body_hold;
        }
        if (hold) {
            hold();
        }
        if (req.is_multipart_form_data()) {
            reader(
                [&](const httplib::MultipartFormData& part) {
                    record.parts.push_back(
                        RecordedPart{part.name, part.filename, part.content_type, {}, 0});
                    return true;
                },
                [&](const char* data, size_t length) {
                    // Data belongs to the part announced last; without one there is nowhere to put
                    // it, and false stops the reading.
                    if (record.parts.empty()) {
                        return false;
                    }
                    RecordedPart& part = record.parts.back();
                    part.size += length;
                    if (part.content.size() < kKeptPartBytes) {
                        part.content.append(data,
                                            std::min(length, kKeptPartBytes - part.content.size()));
                    }
                    return true;
                });
        } else {
            reader([&](const char* data, size_t length) {
                record.body.append(data, length);
                return true;
            });
        }
        const HandledConnection handled(req.ssl);
        // The record is stored only now, after the body was read, so requests() does not show an
        // upload that is still arriving.
        send(reply_for(record), res);
    }
};

FakePortal::FakePortal() : FakePortal(TestCa::kLoopbackNames) {}

FakePortal::FakePortal(const std::string& certificate_names)
    : impl_(std::make_unique<Impl>(certificate_names)) {
    // The callbacks capture this reference; it names the heap object, which stays in place until
    // the portal is destroyed. Each early return below leaves running() false, so a test has to
    // check that before using the portal.
    Impl& impl = *impl_;
    if (!impl.ca.valid()) {
        return;
    }
    impl.server = std::make_unique<httplib::SSLServer>(impl.ca.server_cert(), impl.ca.server_key());
    if (!impl.server->is_valid()) {
        return;
    }
    SSL_CTX* ctx = impl.server->ssl_context();
    // Must be in place before the first connection, since on_tls_info finds its portal through it.
    SSL_CTX_set_app_data(ctx, &impl);
    SSL_CTX_set_info_callback(ctx, &Impl::on_tls_info);
    static const unsigned char kSessionContext[] = "vozor-fakeportal";
    // OpenSSL ties a session to this context and resumes it only under the same one; the length
    // leaves out the terminating null.
    SSL_CTX_set_session_id_context(ctx, kSessionContext, sizeof kSessionContext - 1);

    httplib::Server& server = *impl.server;
    // A worker stays with its connection for as long as that is kept alive, held replies included,
    // so this bounds the connections served at once; further ones wait for a free worker.
    server.new_task_queue = [] { return new httplib::ThreadPool(48); };
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1000000);
    // In seconds. An idle kept-alive connection would hold its worker this long, which is the wait
    // end_connections cuts short.
    server.set_keep_alive_timeout(30);
    server.set_read_timeout(30);
    server.set_write_timeout(30);
    // httplib passes HEAD requests to Get handlers too; they are recorded, and routed, under the
    // method "HEAD".
    server.Get(".*", [&impl](const httplib::Request& req, httplib::Response& res) {
        impl.handle_plain(req, res);
    });
    auto with_body = [&impl](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& reader) {
        impl.handle_with_body(req, res, reader);
    };
    server.Post(".*", with_body);
    server.Put(".*", with_body);
    // Bound here rather than on the server thread, so the port is known when the constructor
    // returns; the system picks a free one.
    impl.port = server.bind_to_any_port("127.0.0.1");
    if (impl.port <= 0) {
        return;
    }
    impl.thread = std::thread([&server] { server.listen_after_bind(); });
    // httplib's stop() acts on a running server, so a portal destroyed right after construction
    // would otherwise miss its stop and hang in the join.
    while (!server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The order matters: pauses and idle connections end first, then the server stops, then its thread
// is joined. A handler or hold blocked on something of the test's own is not woken by this, so the
// test must release it before the portal goes.
FakePortal::~FakePortal() {
    if (impl_->server) {
        impl_->end_connections();
        impl_->server->stop();
    }
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
}

bool FakePortal::running() const {
    return impl_->port > 0 && impl_->thread.joinable();
}
int FakePortal::port() const {
    return impl_->port;
}
std::string FakePortal::base_url() const {
    return "https://127.0.0.1:" + std::to_string(impl_->port);
}
const std::string& FakePortal::ca_file() const {
    return impl_->ca.ca_file();
}
const std::string& FakePortal::scratch_folder() const {
    return impl_->ca.folder();
}

// A single reply answers every later request to the route, as the last one queued is never
// removed.
void FakePortal::set_reply(const std::string& method, const std::string& path, Reply reply) {
    set_replies(method, path, {std::move(reply)});
}

// The key must have the form reply_for looks up, such as "GET /a", with no query in the path. The
// new list replaces earlier replies and any handler.
void FakePortal::set_replies(const std::string& method, const std::string& path,
                             std::vector<Reply> replies) {
    std::lock_guard guard(impl_->mutex);
    Route& route = impl_->routes[method + " " + path];
    route.handler = nullptr;
    route.queue.assign(replies.begin(), replies.end());
}

void FakePortal::set_handler(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard guard(impl_->mutex);
    Route& route = impl_->routes[method + " " + path];
    route.queue.clear();
    route.handler = std::move(handler);
}

void FakePortal::set_fallback(Handler handler) {
    std::lock_guard guard(impl_->mutex);
    impl_->fallback = std::move(handler);
}

void FakePortal::set_body_hold(std::function<void()> hold) {
    std::lock_guard guard(impl_->mutex);
    impl_->body_hold = std::move(hold);
}

// Leaves the recorded requests and the body hold as they were.
void FakePortal::clear_routes() {
    std::lock_guard guard(impl_->mutex);
    impl_->routes.clear();
    impl_->fallback = nullptr;
}

// Returns a copy taken under the lock, which requests arriving later do not change.
std::vector<RecordedRequest> FakePortal::requests() const {
    std::lock_guard guard(impl_->mutex);
    return impl_->recorded;
}

std::vector<RecordedRequest> FakePortal::requests_to(const std::string& method,
                                                     const std::string& path) const {
    std::lock_guard guard(impl_->mutex);
    std::vector<RecordedRequest> out;
    for (const RecordedRequest& record : impl_->recorded) {
        if (record.method == method && record.path == path) {
            out.push_back(record);
        }
    }
    return out;
}

void FakePortal::clear_requests() {
    std::lock_guard guard(impl_->mutex);
    impl_->recorded.clear();
}

std::uint64_t FakePortal::handshakes() const {
    return impl_->handshakes.load();
}
std::uint64_t FakePortal::resumed_handshakes() const {
    return impl_->resumed.load();
}

namespace {

sigset_t stop_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

// Sends a fresh TLS 1.3 session ticket: the client's socket becomes readable, yet no byte of the
// HTTP answer arrives. Returns false on a thread that is not running a handler or a piece's hold,
// on older TLS versions and when the send fails.
bool wake_client() {
    if (handled_connection == nullptr) {
        return false;
    }
    auto* ssl = const_cast<SSL*>(handled_connection);
    if (SSL_version(ssl) != TLS1_3_VERSION) {
        return false;
    }
    // A write to a connection the client has closed raises SIGPIPE: it is blocked and taken
    // here instead of ending the process.
    sigset_t pipe;
    sigset_t before;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &before);
    // The first call only queues the ticket; the handshake call writes it out.
    const bool sent = SSL_new_session_ticket(ssl) == 1 && SSL_do_handshake(ssl) == 1;
    // A zero timeout makes sigtimedwait poll: the loop takes a pending SIGPIPE and ends once there
    // is none. This has to come before the mask is restored, or the signal would be delivered
    // then. After a hang-up the saved mask already blocks it, and it stays blocked.
    const timespec none{};
    while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return sent;
}

// Call this before starting other threads, the portal's included: they inherit the mask, and a
// thread that left these signals unblocked could receive one and end the process.
void block_stop_signals() {
    const sigset_t signals = stop_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// Needs block_stop_signals first, since sigwait requires the signals it waits for to be blocked.
void wait_for_stop() {
    const sigset_t signals = stop_signals();
    int received = 0;
    sigwait(&signals, &received);
}

}  // namespace vozor::fakeportal
