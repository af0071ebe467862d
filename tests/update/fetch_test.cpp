// fetch_update_feed against the fake update server: addresses, outcomes, failures and the
// two deadlines.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>

#include "clock_hold.h"
#include "fake_portal.h"
#include "manual_clock.h"
#include "support/scoped_variables.h"
#include "update/feed.h"
#include "update_server.h"

namespace vozor::update {
namespace {

using fakeportal::Reply;
using namespace std::chrono_literals;

constexpr std::string_view kFeed =
    R"({"version":"1.2.0","url":"https://h/client.zip","sha256":"ab","size":5,"notes":"C",)"
    R"("history":[{"version":"1.1.186","notes":"A"}],"extra":1})";

class FetchFeed : public test::UpdateServer {};

TEST_F(FetchFeed, AddressRules) {
    server.set_reply("GET", "/updates/client/latest.json", Reply::json(200, std::string(kFeed)));
    server.set_reply("GET", "/x/feed.json", Reply::json(200, std::string(kFeed)));
    server.set_reply("GET", "/FEED.JSON/updates/client/latest.json",
                     Reply::json(200, std::string(kFeed)));
    // A plain http address is fetched over https.
    const std::string plain =
        "http://" + url("/x/feed.json").substr(std::string("https://").size());
    for (const std::string& address :
         {url("///"), url("/x/feed.json//"), " " + url("/FEED.JSON") + " ", plain}) {
        EXPECT_TRUE(std::holds_alternative<UpdateOffer>(fetch_update_feed(address, "1.1.185")))
            << address;
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].path, "/updates/client/latest.json");
    EXPECT_EQ(requests[1].path, "/x/feed.json");
    EXPECT_EQ(requests[2].path, "/FEED.JSON/updates/client/latest.json");
    EXPECT_EQ(requests[3].path, "/x/feed.json");
}

TEST_F(FetchFeed, OfferCarriesTheFeedAndItsNotes) {
    server.set_reply("GET", "/updates/client/latest.json",
                     Reply::json(200, "\xEF\xBB\xBF\xEF\xBB\xBF" + std::string(kFeed)));
    const auto result = fetch_update_feed(url(""), "1.1.185");
    const auto* offer = std::get_if<UpdateOffer>(&result);
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->version, "1.2.0");
    EXPECT_EQ(offer->url, "https://h/client.zip");
    EXPECT_EQ(offer->sha256, "ab");
    EXPECT_EQ(offer->size, 5u);
    EXPECT_EQ(offer->notes, "1.1.186: A\n\nC");

    server.set_reply("GET", "/updates/client/latest.json",
                     Reply::json(200, R"({"version":"1.1.185.0","url":"u"})"));
    EXPECT_EQ(fetch_update_feed(url(""), "1.1.185"), UpdateCheckResult(NoUpdate{}));
}

TEST_F(FetchFeed, FailureTexts) {
    const struct {
        Reply reply;
        std::string_view starts;
    } cases[] = {
        {Reply::json(404, "{}"), "Сервер обновлений вернул статус 404 Not Found"},
        {Reply::json(599, "{}"), "Сервер обновлений вернул статус 599 <unknown status code>"},
        {Reply::json(200, "{not json"), "Ошибка разбора JSON: "},
        {Reply::json(200, R"({"version":"2.0"})"), "Ошибка разбора JSON: "},
        {Reply::json(200, R"({"version":"2.0","url":"u","size":-1})"), "Ошибка разбора JSON: "},
        {Reply::json(200, R"({"version":"2.0","url":"u"} trailing)"), "Ошибка разбора JSON: "},
        {Reply::json(200, " \xEF\xBB\xBF{\"version\":\"2.0\",\"url\":\"u\"}"),
         "Ошибка разбора JSON: "},
    };
    for (const auto& c : cases) {
        server.set_reply("GET", "/updates/client/latest.json", c.reply);
        const auto result = fetch_update_feed(url(""), "1.1.185");
        const auto* failure = std::get_if<CheckFailure>(&result);
        ASSERT_NE(failure, nullptr) << c.starts;
        EXPECT_TRUE(failure->text.starts_with(c.starts)) << failure->text;
    }
    // A redirect to plain http is not followed; another scheme is not fetched.
    Reply to_http;
    to_http.status = 302;
    to_http.headers = {{"Location", "http://127.0.0.1:" + std::to_string(server.port()) + "/f"}};
    server.set_reply("GET", "/updates/client/latest.json", to_http);
    for (const std::string& address : {std::string("ftp://127.0.0.1:1"), url("")}) {
        const auto refused = fetch_update_feed(address, "1.1.185");
        ASSERT_TRUE(std::holds_alternative<CheckFailure>(refused));
        EXPECT_TRUE(std::get<CheckFailure>(refused).text.starts_with("Ошибка запроса обновлений: "))
            << std::get<CheckFailure>(refused).text;
    }
}

// A feed server whose certificate, from a trusted CA, names localhost alone: reached as
// 127.0.0.1 it is refused before anything is sent, in the client's own words; reached as
// localhost, the same server answers.
TEST(FetchFeedHostName, ACertificateForAnotherNameIsRefused) {
    fakeportal::FakePortal named("DNS:localhost");
    ASSERT_TRUE(named.running());
    test::ScopedVariables variables;
    variables.set("SSL_CERT_FILE", named.ca_file());
    variables.set("NO_PROXY", "127.0.0.1,localhost");
    named.set_reply("GET", "/updates/client/latest.json", Reply::json(200, std::string(kFeed)));
    const std::string port = std::to_string(named.port());
    EXPECT_EQ(fetch_update_feed("https://127.0.0.1:" + port, "1.1.185"),
              UpdateCheckResult(CheckFailure{
                  "Ошибка запроса обновлений: сертификат сервера не прошел проверку"}));
    EXPECT_TRUE(named.requests().empty());

    const auto answered = fetch_update_feed("https://localhost:" + port, "1.1.185");
    const auto* offer = std::get_if<UpdateOffer>(&answered);
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->version, "1.2.0");
    EXPECT_EQ(named.requests().size(), 1u);
}

// The real bounds of the feed, 15 s for the head and then 15 s for the body, on a clock that
// the server moves while the fetch waits.
class FetchFeedDeadlines : public FetchFeed {
protected:
    FetchFeedDeadlines() { timeouts.clock = clock.reader(); }

    const std::string& failure_text(const UpdateCheckResult& result) {
        static const std::string none = "(no failure)";
        const auto* failure = std::get_if<CheckFailure>(&result);
        return failure != nullptr ? failure->text : none;
    }

    static constexpr std::string_view kPath = "/updates/client/latest.json";
    fakeportal::ManualClock clock;
    FeedTimeouts timeouts;
};

TEST_F(FetchFeedDeadlines, HeadHeldPastItsDeadline) {
    // Seen by the fetch at 14.5 s, the head is still in time.
    server.set_handler("GET", std::string(kPath), [&](const fakeportal::RecordedRequest&) {
        clock.wait_read(clock.advance(14500ms));
        return Reply::json(200, std::string(kFeed));
    });
    EXPECT_TRUE(
        std::holds_alternative<UpdateOffer>(fetch_update_feed(url(""), "1.1.185", timeouts)));

    server.set_handler("GET", std::string(kPath), [&](const fakeportal::RecordedRequest&) {
        clock.advance(15500ms);
        Reply held = Reply::json(200, std::string(kFeed));
        held.delay = Reply::kUntilStopped;
        return held;
    });
    const auto result = fetch_update_feed(url(""), "1.1.185", timeouts);
    EXPECT_TRUE(failure_text(result).starts_with("Ошибка запроса обновлений: "))
        << failure_text(result);
}

TEST_F(FetchFeedDeadlines, BodyStalledPastItsDeadline) {
    // The held piece moves the clock once the fetch, woken, has taken the head in.
    // A head at 14.5 s and a body 14.5 s after it: each in its own bound.
    server.set_handler("GET", std::string(kPath), [&](const fakeportal::RecordedRequest&) {
        clock.wait_read(clock.advance(14500ms));
        Reply in_time;
        in_time.pieces = {{0ms, std::string(kFeed.substr(0, 10))},
                          {0ms, std::string(kFeed.substr(10)), [&clock = clock] {
                               fakeportal::wake_until_read(clock, 3);
                               clock.wait_read(fakeportal::move_and_wake(clock, 14500ms));
                           }}};
        return in_time;
    });
    EXPECT_TRUE(
        std::holds_alternative<UpdateOffer>(fetch_update_feed(url(""), "1.1.185", timeouts)));

    // A stalled body: every read past the head is 15.5 s later than the one before, so a head
    // read late (after the first move) still meets a body past its bound.
    server.set_handler("GET", std::string(kPath), [&](const fakeportal::RecordedRequest&) {
        Reply stalled;
        stalled.pieces = {{0ms, std::string(kFeed.substr(0, 10))},
                          {Reply::kUntilStopped, std::string(kFeed.substr(10)), [&clock = clock] {
                               fakeportal::wake_until_read(clock, 3);
                               while (clock.wait_read(fakeportal::move_and_wake(clock, 15500ms))) {
                               }
                           }}};
        return stalled;
    });
    const auto result = fetch_update_feed(url(""), "1.1.185", timeouts);
    clock.end_waits();
    EXPECT_TRUE(failure_text(result).starts_with("Ошибка чтения ответа: ")) << failure_text(result);
}

}  // namespace
}  // namespace vozor::update
