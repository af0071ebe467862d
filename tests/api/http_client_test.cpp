/*
 * Drives the HTTP client against a fake TLS portal on the loopback address and checks both ends of
 * an exchange: the response or curl code the caller gets, and what the portal recorded. The
 * fixture starts the portal and points SSL_CERT_FILE at its CA before a test builds a client, then
 * the test scripts the portal's replies, calls perform and compares. An exchange that ends without
 * a head comes back as an error, while a body cut short still comes back as a response, marked
 * incomplete. Deadline tests give the client a ManualClock, which portal handlers and client
 * callbacks move, so no bound is waited out in real time.
 */
#include "api/http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "api/api_client.h"
#include "clock_hold.h"
#include "fake_portal.h"
#include "manual_clock.h"
#include "support/portal_clock.h"

namespace vozor::http {
namespace {

using fakeportal::FakePortal;
using fakeportal::Reply;

// GoogleTest builds a new fixture for each test, so request logs and handshake counts start at
// zero. Clients are made inside the tests, after any change to the environment or the options.
class HttpClientTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. The last argument of setenv
    // overwrites, which matters because the environment outlives a test and one test below points
    // SSL_CERT_FILE elsewhere. NO_PROXY keeps libcurl from sending loopback requests through a
    // proxy named in the environment.
    void SetUp() override {
        ASSERT_TRUE(portal.running());
        ::setenv("SSL_CERT_FILE", portal.ca_file().c_str(), 1);
        ::setenv("NO_PROXY", "127.0.0.1", 1);
    }

    // A client that cannot be created is recorded as a test failure and comes back as a null
    // pointer.
    std::shared_ptr<Client> make_client(ClientOptions options = portal_http_options()) {
        auto client = Client::create(options);
        EXPECT_TRUE(client.has_value());
        return client.value_or(nullptr);
    }

    // Leaves the method at its default, which the portal sees as GET. The path is appended to the
    // base URL as it stands, so it starts with a slash.
    Request get(const std::string& path) {
        Request request;
        request.url = portal.base_url() + path;
        return request;
    }

    FakePortal portal;
};

TEST_F(HttpClientTest, SequentialRequestsShareOneConnection) {
    portal.set_reply("GET", "/api/ping", Reply::json(200, "{}"));
    auto client = make_client();
    // The count belongs to a single response: the first request opens the connection and reports
    // 1, the four after it reuse it and report 0.
    std::vector<long> connects;
    for (int i = 0; i < 5; ++i) {
        auto response = client->perform(get("/api/ping"));
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, 200);
        connects.push_back(response->new_connections);
    }
    EXPECT_EQ(connects, (std::vector<long>{1, 0, 0, 0, 0}));
    EXPECT_EQ(portal.handshakes(), 1u);
    auto requests = portal.requests();
    ASSERT_EQ(requests.size(), 5u);
    // The portal's view of the same reuse: a new connection would show as another source port.
    for (const auto& request : requests) {
        EXPECT_EQ(request.remote_port, requests.front().remote_port);
    }
}

TEST_F(HttpClientTest, ThreadsOpenAtMostOneConnectionEach) {
    portal.set_reply("GET", "/api/ping", Reply::json(200, "{}"));
    auto client = make_client();
    constexpr int kThreads = 4;
    constexpr int kEach = 10;
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                auto response = client->perform(get("/api/ping"));
                // Worker threads only count successes; the comparison with 4 * 10 = 40 is made
                // once on the test's thread, so a lost or failed request shows as a lower total.
                if (response && response->status == 200) {
                    ++ok;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(ok.load(), kThreads * kEach);
    // An upper bound and not an equality, since a thread may take over a connection another has
    // finished with. Up to 4 handshakes pass, a fifth fails.
    EXPECT_LE(portal.handshakes(), static_cast<std::uint64_t>(kThreads));
}

TEST_F(HttpClientTest, UntrustedCertificateIsRefused) {
    ::setenv("SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt", 1);
    // Built after the variable has changed, so the client works with the system bundle, which does
    // not hold the CA the portal made for itself.
    auto client = make_client();
    auto response = client->perform(get("/api/ping"));
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().curl_code, CURLE_PEER_FAILED_VERIFICATION);
    // The handshake fails before any HTTP is written, so the portal must not have seen a request.
    EXPECT_TRUE(portal.requests().empty());
}

// A portal whose certificate, from a trusted CA, names localhost alone: reached as localhost
// it answers; reached as 127.0.0.1, the same portal is refused before anything is sent.
TEST(HttpClientHostName, ACertificateCountsOnlyForTheNamesItHolds) {
    // A portal of its own and not the fixture's, whose certificate is good for 127.0.0.1. Both
    // names reach this one over loopback, so the host in the URL is the only difference between
    // the two requests.
    FakePortal portal("DNS:localhost");
    ASSERT_TRUE(portal.running());
    ::setenv("SSL_CERT_FILE", portal.ca_file().c_str(), 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    portal.set_reply("GET", "/api/ping", Reply::json(200, "{}"));
    auto client = Client::create(portal_http_options());
    ASSERT_TRUE(client.has_value());
    const std::string port = std::to_string(portal.port());

    Request unnamed;
    unnamed.url = "https://127.0.0.1:" + port + "/api/ping";
    auto refused = (*client)->perform(unnamed);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().curl_code, CURLE_PEER_FAILED_VERIFICATION);
    // Has to be checked before the second request, which does reach the portal and would fill the
    // list.
    EXPECT_TRUE(portal.requests().empty());

    Request named;
    named.url = "https://localhost:" + port + "/api/ping";
    auto answered = (*client)->perform(named);
    // GoogleTest evaluates the streamed message only when the assertion fails, so error() is not
    // read on a result that holds a response.
    ASSERT_TRUE(answered.has_value()) << describe_curl_code(answered.error().curl_code);
    EXPECT_EQ(answered->status, 200);
}

TEST_F(HttpClientTest, PlainHttpIsNeverSent) {
    auto client = make_client();
    Request request;
    // The port is the portal's real one, so something listens there; the code expected below is
    // about the scheme, not about a failed connection.
    request.url = "http://127.0.0.1:" + std::to_string(portal.port()) + "/api/ping";
    auto response = client->perform(request);
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().curl_code, CURLE_UNSUPPORTED_PROTOCOL);
}

// The portal's head bound runs out by a clock the portal moves once the request has arrived,
// so the exchange is cut while it waits for the answer, however long connecting took.
TEST_F(HttpClientTest, ExchangeTimeOutGivesNoAnswer) {
    auto clock = std::make_shared<fakeportal::ManualClock>();
    // The handler moves the clock by 21 s before it answers, which is enough to pass the head
    // bound.
    portal.set_handler(
        "GET", "/api/slow",
        fakeportal::answered_after_moving(clock, std::chrono::seconds(21), Reply::json(200, "{}")));
    auto client = make_client(test::portal_options_on(clock));
    auto response = client->perform(get("/api/slow"));
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().curl_code, CURLE_OPERATION_TIMEDOUT);
    // Exactly one request: it did arrive, and the client did not repeat it after the timeout.
    EXPECT_EQ(portal.requests_to("GET", "/api/slow").size(), 1u);
}

TEST_F(HttpClientTest, BrokenBodyIsMarkedIncomplete) {
    Reply broken;
    // The portal has 1 << 20 = 1048576 bytes to send and breaks off after 100000.
    broken.generated_bytes = 1 << 20;
    broken.break_after = 100000;
    portal.set_reply("GET", "/api/file", broken);
    auto client = make_client();
    std::size_t received = 0;
    Request request = get("/api/file");
    request.sink = [&](std::string_view piece) {
        received += piece.size();
        return true;
    };
    auto response = client->perform(request);
    // The head had arrived before the break, so the caller gets a response and must look at
    // complete to learn that the body is short.
    ASSERT_TRUE(response.has_value());
    EXPECT_FALSE(response->complete);
    // Deliberately loose: how much reaches the sink before the break depends on buffering, but it
    // can never be the whole body.
    EXPECT_LT(received, std::size_t{1} << 20);
}

TEST_F(HttpClientTest, SinkTakesOnlySuccessBodies) {
    // Replies are used in order: the first request gets the 404, the second the 200.
    portal.set_replies("GET", "/api/file",
                       {Reply::json(404, R"({"message":"x"})"), Reply::json(200, "payload")});
    auto client = make_client();
    std::string sunk;
    Request request = get("/api/file");
    request.sink = [&](std::string_view piece) {
        sunk.append(piece);
        return true;
    };
    auto failed = client->perform(request);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->status, 404);
    // The error body goes into the response, where a caller can read its message, and does not end
    // up in the sink's output, for example a file being downloaded.
    EXPECT_EQ(failed->body, R"({"message":"x"})");
    EXPECT_TRUE(sunk.empty());
    auto done = client->perform(request);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(sunk, "payload");
    // A body goes to one place only: what the sink took is not kept in the response as well.
    EXPECT_TRUE(done->body.empty());
}

TEST_F(HttpClientTest, RedirectsFollowedOnlyWhenAllowed) {
    Reply moved = Reply::json(302, "");
    moved.headers = {{"Location", portal.base_url() + "/api/target"}};
    portal.set_reply("GET", "/api/moved", moved);
    portal.set_reply("GET", "/api/target", Reply::json(200, "{}"));
    auto client = make_client();
    Request request = get("/api/moved");
    // Without the flag the 302 itself is the answer. The same request is sent again below with
    // only the flag changed.
    auto kept = client->perform(request);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->status, 302);
    request.follow_redirects = true;
    auto followed = client->perform(request);
    ASSERT_TRUE(followed.has_value());
    EXPECT_EQ(followed->status, 200);
}

TEST_F(HttpClientTest, MultipartPartsArriveInOrder) {
    std::string path = portal.scratch_folder() + "/report.pdf";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened for reading.
    std::ofstream(path) << "%PDF-1.4 body";
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    portal.set_reply("POST", "/api/upload", Reply::json(200, "{}"));
    auto client = make_client();
    Request request;
    request.method = Method::Post;
    request.url = portal.base_url() + "/api/upload";
    // A file part is given as an open descriptor, so fd has to stay open until perform returns.
    // The size is the length of the text written above: 8 bytes of "%PDF-1.4", a space and 4 of
    // "body" make 13.
    request.form = {FormPart{.name = "file",
                             .fd = fd,
                             .size = 13,
                             .file_name = "report.pdf",
                             .content_type = "application/pdf"},
                    FormPart{.name = "commentId", .text = "42"}};
    auto response = client->perform(request);
    ::close(fd);
    ASSERT_TRUE(response.has_value());
    auto requests = portal.requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].parts.size(), 2u);
    EXPECT_EQ(requests[0].parts[0].name, "file");
    EXPECT_EQ(requests[0].parts[0].file_name, "report.pdf");
    EXPECT_EQ(requests[0].parts[0].content_type, "application/pdf");
    EXPECT_EQ(requests[0].parts[0].content, "%PDF-1.4 body");
    EXPECT_EQ(requests[0].parts[1].name, "commentId");
    EXPECT_EQ(requests[0].parts[1].content, "42");
}

}  // namespace
}  // namespace vozor::http

namespace vozor::http {
namespace {

// Whatever precedes or follows the final head (a redirect, a 100 Continue, trailers), on_head runs
// once, with the final status, and before the sink gets its first piece.
TEST_F(HttpClientTest, HeadIsAnnouncedOnceBeforeTheBody) {
    Reply sized = Reply::json(200, "12345");
    Reply chunked = sized;
    chunked.no_content_length = true;
    Reply moved;
    moved.status = 302;
    // A relative Location, which the client has to resolve against the URL it asked for.
    moved.headers = {{"Location", "/api/sized"}};
    // Trailers after the body, among them lines that look like the end of a head.
    Reply trailed = chunked;
    trailed.pieces = {{std::chrono::milliseconds(0), "123"}, {std::chrono::milliseconds(50), "45"}};
    trailed.trailers = {"X-Checksum: 1", " ", "Content-Type: text/html", "\t"};
    portal.set_reply("GET", "/api/sized", sized);
    portal.set_reply("GET", "/api/chunked", chunked);
    portal.set_reply("GET", "/api/moved", moved);
    portal.set_reply("GET", "/api/trailed", trailed);
    portal.set_reply("POST", "/api/continued", sized);
    auto client = make_client();
    // The length is what the head must announce: 5 for "12345" when Content-Length is sent, no
    // value when it is left out.
    const struct {
        std::string path;
        std::optional<std::uint64_t> length;
        bool continued = false;  // a "100 Continue" head comes first
    } cases[] = {{"/api/sized", 5},
                 {"/api/chunked", std::nullopt},
                 {"/api/moved", 5},
                 {"/api/trailed", std::nullopt},
                 {"/api/continued", 5, true}};
    for (const auto& c : cases) {
        std::vector<ResponseHead> heads;
        std::string body;
        Request request = get(c.path);
        request.follow_redirects = true;
        if (c.continued) {
            request.method = Method::Post;
            request.body = "{}";
            // Set by hand, because libcurl adds this header on its own only for large bodies and
            // this one has 2 bytes.
            request.headers = {{"Expect", "100-continue"}};
        }
        request.on_head = [&](const ResponseHead& head) {
            // Checked inside the callback, since afterwards the order of head and body could no
            // longer be told.
            EXPECT_TRUE(body.empty());
            heads.push_back(head);
            return true;
        };
        request.sink = [&](std::string_view piece) {
            body += piece;
            return true;
        };
        auto response = client->perform(request);
        ASSERT_TRUE(response.has_value()) << c.path;
        ASSERT_EQ(heads.size(), 1u) << c.path;
        EXPECT_EQ(heads[0].status, 200);
        EXPECT_EQ(heads[0].content_length, c.length) << c.path;
        EXPECT_EQ(body, "12345") << c.path;
        EXPECT_TRUE(response->complete) << c.path;
        // In the trailed case a trailer says text/html; the type from the head must survive it.
        EXPECT_EQ(response->content_type, "application/json") << c.path;
    }
    // The server saw the expectation, so the 100 head came.
    ASSERT_EQ(portal.requests_to("POST", "/api/continued").size(), 1u);
    EXPECT_EQ(portal.requests_to("POST", "/api/continued")[0].header("Expect"), "100-continue");

    Request refused = get("/api/sized");
    // Returning false ends the exchange at the head. The result is still a response, with
    // sink_refused set although the sink itself was never called.
    refused.on_head = [](const ResponseHead&) { return false; };
    refused.sink = [](std::string_view) {
        ADD_FAILURE() << "body after a refused head";
        return true;
    };
    auto response = client->perform(refused);
    ASSERT_TRUE(response.has_value());
    EXPECT_FALSE(response->complete);
    EXPECT_TRUE(response->sink_refused);
}

// The portal's bounds on a clock the test moves: the portal moves it before a head, the client's
// on_head after one, and a held piece waits until the client has looked at the clock. The head
// bound also bounds connecting, by wall time: no handshake comes near it.
TEST_F(HttpClientTest, HeadAndBodyDeadlinesAreSeparate) {
    using namespace std::chrono_literals;
    // Shared with the portal's holds, which may still be waking when the test ends.
    auto clock = std::make_shared<fakeportal::ManualClock>();
    auto client = make_client(test::portal_options_on(clock));
    // Runs when the head has arrived, so these 15 s count against the body and not against the
    // head.
    const auto fifteen_seconds_later = [clock](const ResponseHead&) {
        clock->advance(15s);
        return true;
    };

    // A head after 15 s and a body over another 15 s: both within their own bounds.
    portal.set_handler("GET", "/api/fine", [clock](const fakeportal::RecordedRequest&) {
        // With the clock at 0 at the start, the head comes at 15 s and on_head moves the clock to
        // 30 s. "cd" is held until the client has read 30 s. That total is more than the 21 s that
        // pass the head bound in the timeout test above, so a single bound of that size over the
        // whole exchange would cut it.
        const auto head_at = clock->advance(15s);
        clock->wait_read(head_at);
        Reply slow_but_fine;
        slow_but_fine.pieces = {{0ms, "ab"},
                                {0ms, "cd", [clock, head_at] { clock->wait_read(head_at + 15s); }}};
        return slow_but_fine;
    });
    Request fine = get("/api/fine");
    fine.on_head = fifteen_seconds_later;
    auto response = client->perform(fine);
    ASSERT_TRUE(response.has_value());
    EXPECT_TRUE(response->complete);
    EXPECT_EQ(response->body, "abcd");

    // Past a bound, the rest comes once the client has read the moved clock: too late for a
    // client that keeps the bound, in time for one that does not.
    portal.set_handler("GET", "/api/late", [clock](const fakeportal::RecordedRequest&) {
        // The clock moves before any head is sent, so the client has no status to report and the
        // result is an error.
        clock->wait_read(clock->advance(40s));
        return Reply::json(200, "{}");
    });
    auto late = client->perform(get("/api/late"));
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error().curl_code, CURLE_OPERATION_TIMEDOUT);

    // The time to wait for is known only once on_head has moved the clock, so the promise carries
    // it from the client's callback to the portal's hold. The shared future can be copied along
    // with the reply.
    std::promise<fakeportal::ManualClock::time_point> moved;
    Reply stalled;
    stalled.pieces = {{0ms, "ab"}, {0ms, "cd", [clock, at = moved.get_future().share()] {
                                        clock->wait_read(at.get());
                                    }}};
    portal.set_reply("GET", "/api/stalled", stalled);
    Request stalled_request = get("/api/stalled");
    stalled_request.on_head = [&](const ResponseHead&) {
        // A promise takes a value once, so this relies on on_head being called once in an
        // exchange.
        moved.set_value(clock->advance(40s));
        return true;
    };
    auto broken = client->perform(stalled_request);
    // Same curl code as for the late head, but here the head was in, so it is carried by an
    // incomplete response and not by an error.
    ASSERT_TRUE(broken.has_value());
    EXPECT_FALSE(broken->complete);
    EXPECT_EQ(broken->curl_code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_FALSE(describe_curl_code(broken->curl_code).empty());
}

}  // namespace
}  // namespace vozor::http
