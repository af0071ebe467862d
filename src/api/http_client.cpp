/*
 * Runs one blocking HTTPS request per perform call on a libcurl easy handle borrowed from a pool,
 * and turns what libcurl reports into a Response or a NoAnswer. perform sets up the handle and an
 * Exchange on its stack, then easy_perform calls back into on_header, on_body and on_progress,
 * which fill that Exchange. on_header decides which head is the final one, and that switches
 * on_progress from the head deadline to the body deadline and decides whether a failure is a
 * NoAnswer or a broken-off Response. Threads share the idle handles, under pool_mutex, and
 * libcurl's share object, under one mutex per kind of data. ensure_ready must succeed before a
 * handle is acquired.
 */
#include "api/http_client.h"

#include "api/curl_library.h"

#include <unistd.h>

#include <strings.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>

namespace vozor::http {

namespace {

// Bounds the handles kept idle, not the requests running at once: with 20 in flight, all 20 get a
// handle, and as they finish with an empty pool the last 4 are cleaned up.
constexpr std::size_t kMaxIdleHandles = 16;
constexpr std::size_t kMaxErrorBody = 1 << 20;

// Owns the header list. libcurl does not copy the list, so this must live until easy_perform has
// returned.
struct CurlSlist {
    const CurlLibrary* lib;
    curl_slist* list = nullptr;
    ~CurlSlist() { lib->slist_free_all(list); }
    bool add(const std::string& line) {
        // A failed append returns null and leaves the old list intact, so `list` is replaced only
        // on success and the destructor still frees what was built.
        curl_slist* next = lib->slist_append(list, line.c_str());
        if (next == nullptr) {
            return false;
        }
        list = next;
        return true;
    }
};

// Owns the multipart body. `mime` stays null for a request without a form, and freeing null does
// nothing.
struct CurlMime {
    const CurlLibrary* lib;
    curl_mime* mime = nullptr;
    ~CurlMime() { lib->mime_free(mime); }
};

// State of one file part while it is read by libcurl.
struct PartReader {
    int fd = -1;
    std::int64_t offset = 0;
};

// Read callback of a file part. pread works from the reader's own offset and leaves the
// descriptor's position alone; at the end of the file it returns 0, which tells libcurl that the
// data is finished.
size_t read_part(char* buffer, size_t size, size_t count, void* arg) {
    auto* reader = static_cast<PartReader*>(arg);
    for (;;) {
        ssize_t n = ::pread(reader->fd, buffer, size * count, reader->offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return CURL_READFUNC_ABORT;
        }
        reader->offset += n;
        return static_cast<size_t>(n);
    }
}

// libcurl calls this to rewind a part before sending it again. Moving `offset` is enough, since
// the next read_part starts from there; only absolute positions are supported.
int seek_part(void* arg, curl_off_t offset, int origin) {
    auto* reader = static_cast<PartReader*>(arg);
    if (origin != SEEK_SET || offset < 0) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    reader->offset = offset;
    return CURL_SEEKFUNC_OK;
}

// Collects what one transfer receives.
struct Exchange {
    // The first three pointers are borrowed for the length of one perform call.
    const CurlLibrary* lib = nullptr;
    CURL* easy = nullptr;
    const Request* request = nullptr;
    Response response;
    // Deadlines of ClientOptions::head_timeout and body_timeout. The head's is counted from
    // head_from, across the heads of followed redirects: the start, or for an upload
    // (from_body_end) the first look at the clock once all its body is sent, none while it is
    // sent, and anew when libcurl sends it again.
    bool from_body_end = false;
    std::optional<std::chrono::steady_clock::time_point> head_from;
    std::chrono::steady_clock::time_point head_at;
    std::optional<std::chrono::milliseconds> head_timeout;
    // Left empty for a file transfer, so that only the stall limit bounds its body.
    std::optional<std::chrono::milliseconds> body_timeout;
    Clock clock;
    bool timed_out = false;
    bool saw_location = false;  // in the current head
    // The head of the final answer is in (at head_at): what the header callback gets later
    // (trailers) is never a head.
    bool final_head = false;
};

// True for a redirect that libcurl is about to follow: its head is not the answer's.
bool followed_redirect(const Exchange& exchange, long code) {
    // A redirect status without a Location header cannot be followed, so it counts as the final
    // answer, as do 300 and 304.
    return exchange.request->follow_redirects && exchange.saw_location &&
           (code == 301 || code == 302 || code == 303 || code == 307 || code == 308);
}

// Tells the request's on_head about the final head; false when it refuses the answer.
bool announce_head(Exchange& exchange, long code) {
    if (!exchange.request->on_head) {
        return true;
    }
    ResponseHead head;
    head.status = static_cast<int>(code);
    // libcurl reports -1 for an unknown length, which leaves content_length empty; a declared
    // length of 0 is passed on as 0.
    curl_off_t length = -1;
    exchange.lib->easy_getinfo(exchange.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) {
        head.content_length = static_cast<std::uint64_t>(length);
    }
    if (!exchange.request->on_head(head)) {
        exchange.response.sink_refused = true;
        return false;
    }
    return true;
}

// libcurl calls this on the requesting thread during the transfer, and a non-zero return aborts
// it. timed_out lets perform tell this abort from other failures.
int on_progress(void* arg, curl_off_t, curl_off_t, curl_off_t upload_total, curl_off_t uploaded) {
    auto* exchange = static_cast<Exchange*>(arg);
    const auto now = exchange->clock();
    if (!exchange->final_head) {
        if (exchange->from_body_end) {
            // Say 1000 bytes are to be sent and the first call that sees all 1000 comes at 50 s:
            // head_from becomes 50 s, and a 20 s bound cuts the request at the first call past 70
            // s. If the body is sent again, `uploaded` falls below the total and head_from is
            // cleared. An unknown total is 0, so the count never starts.
            if (upload_total > 0 && uploaded >= upload_total) {
                if (!exchange->head_from) {
                    exchange->head_from = now;
                }
            } else {
                exchange->head_from.reset();
            }
        }
        if (exchange->head_timeout && exchange->head_from &&
            now - *exchange->head_from > *exchange->head_timeout) {
            exchange->timed_out = true;
            return 1;
        }
    } else if (exchange->body_timeout && now - exchange->head_at > *exchange->body_timeout) {
        exchange->timed_out = true;
        return 1;
    }
    return 0;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    // The length is checked first because libcurl's header data has no terminating null, so the
    // comparison must stay inside `text`.
    return text.size() >= prefix.size() &&
           ::strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::string_view trim_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ' ||
                             line.back() == '\t')) {
        line.remove_suffix(1);
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        line.remove_prefix(1);
    }
    return line;
}

// libcurl hands over one whole header line per call. Returning the line's size goes on; any other
// value aborts the transfer.
size_t on_header(char* data, size_t size, size_t count, void* arg) {
    auto* exchange = static_cast<Exchange*>(arg);
    std::string_view line(data, size * count);
    if (exchange->final_head) {
        return line.size();
    }
    if (starts_with_nocase(line, "HTTP/")) {
        // A status line opens a new head, so what an earlier 1xx or redirect head left behind is
        // forgotten.
        exchange->response.content_type.clear();
        exchange->saw_location = false;
    } else if (starts_with_nocase(line, "location:")) {
        exchange->saw_location = true;
    } else if (starts_with_nocase(line, "content-type:")) {
        // 13 is the length of "content-type:", so "Content-Type: text/html\r\n" yields
        // "text/html".
        exchange->response.content_type = std::string(trim_line(line.substr(13)));
    } else if (line == "\r\n" || line == "\n") {
        // The end of a head; a 1xx head, or a redirect that libcurl follows, is followed by
        // another.
        long code = 0;
        exchange->lib->easy_getinfo(exchange->easy, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 200 && !followed_redirect(*exchange, code)) {
            // Set before announce_head, so that a refusal by on_head still reaches the caller as a
            // Response with sink_refused, not as a NoAnswer.
            exchange->final_head = true;
            exchange->head_at = exchange->clock();
            if (!announce_head(*exchange, code)) {
                return 0;
            }
        }
    }
    return line.size();
}

size_t on_body(char* data, size_t size, size_t count, void* arg) {
    auto* exchange = static_cast<Exchange*>(arg);
    size_t n = size * count;
    if (exchange->request->sink) {
        long code = 0;
        exchange->lib->easy_getinfo(exchange->easy, CURLINFO_RESPONSE_CODE, &code);
        // Only a 2xx body goes to the sink; an error body is collected in `response.body` so that
        // the caller can read the server's message.
        if (code >= 200 && code <= 299) {
            if (!exchange->request->sink(std::string_view(data, n))) {
                exchange->response.sink_refused = true;
                return 0;
            }
            return n;
        }
        if (exchange->response.body.size() + n > kMaxErrorBody) {
            return n;  // an error body that large is not worth keeping; the rest is dropped
        }
    } else if (exchange->response.body.size() + n > kMaxAnswerBody) {
        // A body of exactly kMaxAnswerBody bytes is still kept; the piece that would pass it is
        // not stored, and returning 0 ends the transfer.
        exchange->response.too_large = true;
        return 0;
    }
    exchange->response.body.append(data, n);
    return n;
}

}  // namespace

struct Client::Impl {
    ClientOptions options;
    std::string ca_file;
    const CurlLibrary* lib = nullptr;  // set, with the share, by the first request
    std::once_flag ready_once;
    // Stays false for the life of the client once opening fails: call_once has then completed and
    // does not try again.
    bool ready = false;
    CURLSH* share = nullptr;
    // Indexed by curl_lock_data, so a thread using the DNS cache does not hold up one using the
    // TLS sessions.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;
    std::mutex pool_mutex;
    std::vector<CURL*> idle;

    ~Impl() {
        // Handles go before the share, because libcurl refuses to clean up a share that a handle
        // still uses. Handles out on a request are not in `idle`, so no perform may be running
        // here.
        for (CURL* easy : idle) {
            lib->easy_cleanup(easy);
        }
        if (share != nullptr) {
            lib->share_cleanup(share);
        }
    }

    // Opens libcurl and makes the share that the handles use, once.
    bool ensure_ready() {
        // Threads that arrive during the first call wait for it to finish, so they see `lib`,
        // `share` and `ready` fully set.
        std::call_once(ready_once, [this] {
            lib = curl_library();
            if (lib == nullptr) {
                return;
            }
            share = lib->share_init();
            if (share == nullptr) {
                return;
            }
            lib->share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock);
            lib->share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
            // libcurl keeps this pointer for the lock callbacks. It stays valid because Impl lives
            // on the heap and only its unique_ptr is moved.
            lib->share_setopt(share, CURLSHOPT_USERDATA, this);
            lib->share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            lib->share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
            ready = true;
        });
        return ready;
    }

    // Takes the lock exclusively even for shared access. libcurl unlocks through a separate
    // callback, so a scoped guard cannot be used.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* arg) {
        static_cast<Impl*>(arg)->share_locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* arg) {
        static_cast<Impl*>(arg)->share_locks[static_cast<std::size_t>(data)].unlock();
    }

    CURL* acquire() {
        {
            std::lock_guard guard(pool_mutex);
            if (!idle.empty()) {
                // Takes the handle returned last, whose connection has been idle for the shortest
                // time.
                CURL* easy = idle.back();
                idle.pop_back();
                return easy;
            }
        }
        CURL* easy = lib->easy_init();
        if (easy != nullptr) {
            // Needed only for a new handle, as a pooled one is still attached to the share.
            lib->easy_setopt(easy, CURLOPT_SHARE, share);
        }
        return easy;
    }

    // The handle keeps its connection and its share across the reset.
    void release(CURL* easy) {
        // The reset also drops the options that point into the finished request and its Exchange,
        // which are gone by the time the handle is used again.
        lib->easy_reset(easy);
        std::lock_guard guard(pool_mutex);
        if (idle.size() < kMaxIdleHandles) {
            idle.push_back(easy);
            return;
        }
        lib->easy_cleanup(easy);
    }
};

std::expected<std::shared_ptr<Client>, std::string> Client::create(ClientOptions options) {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    // Read once per client, so a later change of the variable has no effect on it; an empty value
    // counts as unset.
    if (const char* ca = std::getenv("SSL_CERT_FILE"); ca != nullptr && *ca != '\0') {
        impl->ca_file = ca;
    }
    // The constructor is private, so make_shared could not call it.
    return std::shared_ptr<Client>(new Client(std::move(impl)));
}

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
Client::~Client() = default;

const ClientOptions& Client::options() const {
    return impl_->options;
}

std::expected<Response, NoAnswer> Client::perform(const Request& request) {
    if (!impl_->ensure_ready()) {
        return std::unexpected(NoAnswer{CURLE_FAILED_INIT});
    }
    const CurlLibrary* lib = impl_->lib;
    CURL* easy = impl_->acquire();
    if (easy == nullptr) {
        return std::unexpected(NoAnswer{CURLE_FAILED_INIT});
    }
    // Returns the handle on every way out. It is declared before the Exchange, headers, mime and
    // readers, so it is destroyed after them.
    struct Releaser {
        Impl* impl;
        CURL* easy;
        ~Releaser() { impl->release(easy); }
    } releaser{impl_.get(), easy};

    Exchange exchange;
    exchange.lib = lib;
    exchange.easy = easy;
    exchange.request = &request;

    lib->easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    lib->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    lib->easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // Keeps libcurl from using signals, which act on the whole process and do not suit a client
    // called from many threads.
    lib->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    lib->easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    lib->easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    lib->easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!impl_->ca_file.empty()) {
        lib->easy_setopt(easy, CURLOPT_CAINFO, impl_->ca_file.c_str());
    }
    lib->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    if (request.follow_redirects) {
        // An eleventh redirect fails the request; no final head has been seen by then, so the
        // caller gets a NoAnswer.
        lib->easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    }

    const ClientOptions& options = impl_->options;
    exchange.clock = options.clock;
    if (!exchange.clock) {
        exchange.clock = [] { return std::chrono::steady_clock::now(); };
    }
    // An upload's head bound waits for the end of its body.
    const bool sends_body = request.method != Method::Get &&
                            (!request.form.empty() || (request.body && !request.body->empty()));
    // An exchange that is no transfer counts its head bound from the start even when it sends a
    // body, so sending uses up part of it.
    exchange.from_body_end = request.transfer && sends_body;
    if (!exchange.from_body_end) {
        exchange.head_from = exchange.clock();
    }
    if (options.head_timeout) {
        // For an upload this is what bounds connecting, since head_from is still empty then and
        // on_progress has nothing to measure.
        lib->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options.head_timeout->count()));
    }
    exchange.head_timeout = options.head_timeout;
    if (!request.transfer) {
        exchange.body_timeout = options.body_timeout;
    }
    if (options.head_timeout || options.body_timeout) {
        // libcurl calls the progress function only when NOPROGRESS is turned off.
        lib->easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        lib->easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &on_progress);
        lib->easy_setopt(easy, CURLOPT_XFERINFODATA, &exchange);
    }
    if (request.transfer) {
        lib->easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Rounded up to whole seconds, the unit libcurl takes: 1500 ms gives 2. The minimum is 1,
        // because 0 would switch the stall check off.
        long stall_seconds = static_cast<long>((options.stall_timeout.count() + 999) / 1000);
        lib->easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stall_seconds < 1 ? 1L : stall_seconds);
    }

    CurlSlist headers{lib};
    for (const Header& header : request.headers) {
        if (!headers.add(header.name + ": " + header.value)) {
            return std::unexpected(NoAnswer{CURLE_OUT_OF_MEMORY});
        }
    }
    // A header name with nothing after the colon removes that header, so libcurl does not ask for
    // a 100 Continue and wait for it before sending a body.
    headers.add("Expect:");

    CurlMime mime{lib};
    std::vector<PartReader> readers;
    // libcurl keeps pointers to the elements, so the vector must not reallocate while parts are
    // added.
    readers.reserve(request.form.size());
    switch (request.method) {
        case Method::Get:
            lib->easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            break;
        case Method::Put:
            // Changes only the method name; the body is set up by the POST branch below.
            lib->easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
            [[fallthrough]];
        case Method::Post:
            if (!request.form.empty()) {
                mime.mime = lib->mime_init(easy);
                for (const FormPart& part : request.form) {
                    curl_mimepart* field = lib->mime_addpart(mime.mime);
                    lib->mime_name(field, part.name.c_str());
                    if (part.fd >= 0) {
                        readers.push_back(PartReader{part.fd, 0});
                        // The null argument is the free callback: the readers belong to the vector
                        // and the descriptors to the caller, so libcurl has nothing to release.
                        lib->mime_data_cb(field, part.size, &read_part, &seek_part, nullptr,
                                          &readers.back());
                        lib->mime_filename(field, part.file_name.c_str());
                        lib->mime_type(field, part.content_type.c_str());
                    } else {
                        lib->mime_data(field, part.text.data(), part.text.size());
                    }
                }
                lib->easy_setopt(easy, CURLOPT_MIMEPOST, mime.mime);
            } else {
                const std::string empty;
                const std::string& body = request.body ? *request.body : empty;
                // The size must be set before COPYPOSTFIELDS, which copies that many bytes at
                // once; without it the copy would stop at the first null byte. The copy also lets
                // the local `empty` go out of scope.
                lib->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(body.size()));
                lib->easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
                if (request.body && !request.content_type.empty()) {
                    headers.add("Content-Type: " + request.content_type);
                }
            }
            break;
    }
    // Set after the switch, which may still add the Content-Type line to the list.
    lib->easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);
    lib->easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    lib->easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
    lib->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    lib->easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);

    CURLcode code = lib->easy_perform(easy);
    // libcurl reports a progress abort as a callback abort, so the code is replaced for the caller
    // to see a time-out.
    if (exchange.timed_out) {
        code = CURLE_OPERATION_TIMEDOUT;
    }
    long status = 0;
    lib->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    lib->easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &exchange.response.new_connections);
    // Without a final head there is no answer to report. With one, a failure still returns the
    // status and the part of the body received: a 200 whose connection drops midway comes back
    // with `complete` false.
    if (code != CURLE_OK && !exchange.final_head) {
        return std::unexpected(NoAnswer{static_cast<int>(code)});
    }
    exchange.response.status = static_cast<int>(status);
    exchange.response.complete = code == CURLE_OK;
    exchange.response.curl_code = static_cast<int>(code);
    // A member is not moved implicitly on return, so without std::move the whole body would be
    // copied.
    return std::move(exchange.response);
}

std::string describe_curl_code(int curl_code) {
    const CurlLibrary* lib = curl_library();
    if (lib == nullptr) {
        return "libcurl is not available";
    }
    return lib->easy_strerror(static_cast<CURLcode>(curl_code));
}

}  // namespace vozor::http
