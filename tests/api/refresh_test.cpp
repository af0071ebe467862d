// Token refresh after HTTP 401: one refresh and one retry, shared by concurrent requests, and
// never stored once the session has moved on.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "api/endpoints.h"
#include "portal_fixture.h"
#include "support/gate.h"
#include "support/wait_until.h"

namespace vozor {
namespace {

// The session as stored once the store's writer has written what is queued.
AuthSession stored_session(const SettingsStore& store) {
    // EXPECT, because ASSERT cannot be used in a function that returns a value. If the 30 s run
    // out the test is marked failed, and the load still returns whatever has been written by then.
    EXPECT_TRUE(store.writer->flush(std::chrono::seconds(30)));
    return load_session(store);
}

using fakeportal::RecordedRequest;
using fakeportal::Reply;

// Tests start signed in with access-1 and refresh-1 from the base fixture. They set which token
// the portal accepts and how it answers a refresh, make an API call, then compare the requests
// sent with the session in memory and in the store.
class RefreshTest : public test::PortalTest {
protected:
    // Tickets answer only the given token; everything else gets 401.
    void tickets_accept(const std::string& token) {
        // The token is captured by value because the handler outlives this call.
        portal.set_handler("GET", "/api/tickets", [token](const RecordedRequest& request) {
            if (request.header("Authorization") == "Bearer " + token) {
                return Reply::json(200, "[]");
            }
            return Reply::json(401, "");
        });
    }

    void refresh_answers(Reply reply) { portal.set_reply("POST", "/api/auth/refresh", reply); }

    // Gives one line for each recorded request, with "-" where there was no Authorization header.
    // Comparing the whole list checks order, number and tokens at once, so an extra refresh or
    // retry fails the test.
    std::vector<std::string> exchanges() {
        std::vector<std::string> out;
        for (const auto& request : portal.requests()) {
            out.push_back(request.method + " " + request.path + " " +
                          request.header("Authorization").value_or("-"));
        }
        return out;
    }

    void wait_for_request(const std::string& method, const std::string& path) {
        // A request is recorded when it arrives, not when it is answered, so this also works for
        // one whose answer the gate holds.
        ASSERT_TRUE(test::wait_until([&] { return !portal.requests_to(method, path).empty(); }));
    }

    // A ticket load meets HTTP 401 and its refresh (answered a2/r2) is held; a sign-out starts
    // meanwhile. `meanwhile` runs once the sign-out has signed out locally, before the refresh
    // answers; the load's outcome lands in `tickets`.
    void sign_out_during_held_refresh(const std::function<void()>& meanwhile) {
        // access-1 is not accepted, so the load below gets the 401 that starts the refresh.
        tickets_accept("a2");
        portal.set_handler("POST", "/api/auth/refresh",
                           gate.hold(Reply::json(200, test::auth_json("a2", "r2"))));
        portal.set_reply("POST", "/api/auth/logout", Reply::json(200, "{}"));
        std::thread worker([&] { tickets = api_list_tickets(*client, std::nullopt); });
        // The refresh must be in flight before the sign-out starts; otherwise the sign-out could
        // come first and there would be no refresh to overlap with.
        wait_for_request("POST", "/api/auth/refresh");
        std::thread signing_out(
            [&] { EXPECT_TRUE(test::sign_out_and_revoke(*client).has_value()); });
        // A cleared refresh token shows that the local part of the sign-out is done. The
        // revocation is still to come, since it has to wait for the held refresh to learn the
        // newest token.
        ASSERT_TRUE(test::wait_until([&] { return !session_now().refresh_token; }));
        meanwhile();
        // Opened before the joins: the load waits for the held answer, so joining first would
        // never return.
        gate.open();
        signing_out.join();
        worker.join();
    }

    // Opened before the portal ends, so no held answer keeps it waiting.
    test::Gate gate;
    // Written by the worker thread and read by tests only after sign_out_during_held_refresh has
    // joined it.
    ApiResult<std::vector<TicketSummary>> tickets;
};

TEST_F(RefreshTest, RetryCarriesTheRefreshedToken) {
    tickets_accept("a2");
    refresh_answers(Reply::json(200, test::auth_json("a2", "r2")));
    auto tickets = api_list_tickets(*client, std::nullopt);
    ASSERT_TRUE(tickets.has_value()) << tickets.error();
    EXPECT_EQ(exchanges(),
              (std::vector<std::string>{"GET /api/tickets Bearer access-1",
                                        "POST /api/auth/refresh -", "GET /api/tickets Bearer a2"}));
    // The old refresh token travels in the body, and the request carries no Authorization header,
    // as the "-" above shows.
    EXPECT_EQ(portal.requests_to("POST", "/api/auth/refresh").at(0).body,
              R"({"refreshToken":"refresh-1"})");
    EXPECT_EQ(session_now().refresh_token, "r2");
    EXPECT_EQ(stored_session(store).access_token, "a2");
}

TEST_F(RefreshTest, EnvelopedRefreshIsStored) {
    tickets_accept("a2");
    // The same answer wrapped as {"data":{...}}; the client has to find the tokens inside the
    // envelope.
    refresh_answers(Reply::json(200, R"({"data":)" + test::auth_json("a2", "r2") + "}"));
    EXPECT_TRUE(api_list_tickets(*client, std::nullopt).has_value());
    EXPECT_EQ(session_now().access_token, "a2");
}

TEST_F(RefreshTest, UnusableRefreshLeavesTokensAndRetriesOnce) {
    struct Case {
        std::string name;
        Reply refresh;
    };
    // None of these answers says that the refresh token is refused. A 200 without a user is not a
    // usable sign-in, and a refusal code counts with status 400 but not with 500.
    const std::vector<Case> cases = {
        {"no user", Reply::json(200, R"({"accessToken":"a2","refreshToken":"r2"})")},
        {"server error", Reply::json(500, "")},
        {"server error with a refusal's code", Reply::json(500, R"({"code":"token_invalid"})")},
        // A 400 refuses the token only by its code.
        {"bad request", Reply::json(400, "")},
        {"bad request with another code", Reply::json(400, R"({"code":"token_required"})")},
        {"bad request with a message not a code",
         Reply::json(400, R"({"message":"token_invalid "})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The portal keeps its log across the loop, so without this the list would also hold the
        // previous case's requests.
        portal.clear_requests();
        tickets_accept("a2");
        refresh_answers(c.refresh);
        auto tickets = api_list_tickets(*client, std::nullopt);
        ASSERT_FALSE(tickets.has_value());
        EXPECT_EQ(tickets.error(), "Нужно войти заново.");
        // The retry goes out even though the refresh brought nothing, with the old access token,
        // and its 401 is final: no second refresh follows.
        EXPECT_EQ(exchanges(), (std::vector<std::string>{"GET /api/tickets Bearer access-1",
                                                         "POST /api/auth/refresh -",
                                                         "GET /api/tickets Bearer access-1"}));
        // The tokens stay because the failure may pass; a later request can try the same refresh
        // token again.
        EXPECT_EQ(session_now().access_token, "access-1");
        EXPECT_EQ(session_now().refresh_token, "refresh-1");
    }
}

TEST_F(RefreshTest, RefusedRefreshTokenEndsTheSession) {
    // A 401 or 403 refuses the token whatever its body says. A 400 does so only with a known code,
    // found here in message, error or errors.code; the last is accepted with a leading space,
    // while the test above does not accept a trailing one in message.
    const struct {
        const char* name;
        Reply refresh;
    } cases[] = {
        {"401", Reply::json(401, "")},
        {"403", Reply::json(403, "")},
        {"400 token_invalid", Reply::json(400, R"({"message":"token_invalid"})")},
        {"400 refresh_token_required", Reply::json(400, R"({"error":"refresh_token_required"})")},
        {"400 with the code in its errors",
         Reply::json(400, R"({"errors":{"code":" token_invalid"}})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Signs in again, since the previous case ended the session and left no tokens to refuse.
        store_auth_tokens(*client, *read_body<AuthResponse>(test::auth_json("access-1", "r1")));
        int reported = 0;
        client->session_refused = [&] { ++reported; };
        portal.clear_requests();
        tickets_accept("a2");
        refresh_answers(c.refresh);
        EXPECT_FALSE(api_list_tickets(*client, std::nullopt).has_value());
        // The second load finds no refresh token left, so it neither refreshes nor reports again:
        // both counts below stay at 1 after two failed loads.
        EXPECT_FALSE(api_list_tickets(*client, std::nullopt).has_value());
        EXPECT_EQ(reported, 1);
        EXPECT_EQ(portal.requests_to("POST", "/api/auth/refresh").size(), 1u);
        AuthSession now = session_now();
        EXPECT_EQ(now.access_token, std::nullopt);
        EXPECT_EQ(now.refresh_token, std::nullopt);
        EXPECT_EQ(now.user, std::nullopt);
        // The store must forget the token as well, or the next start would load a session the
        // portal has already refused.
        EXPECT_EQ(stored_session(store).refresh_token, std::nullopt);
    }
}

TEST_F(RefreshTest, WithoutRefreshTokenOnlyTheRetryGoesOut) {
    {
        // The client shares this session, so it is changed under its lock.
        std::lock_guard lock(session->mutex);
        session->value.refresh_token = "";
    }
    tickets_accept("a2");
    EXPECT_FALSE(api_list_tickets(*client, std::nullopt).has_value());
    // The single retry does not depend on a refresh: it goes out with the unchanged access token
    // and fails in the same way.
    EXPECT_EQ(exchanges(), (std::vector<std::string>{"GET /api/tickets Bearer access-1",
                                                     "GET /api/tickets Bearer access-1"}));
}

// A 401 to a request that carried no token says nothing about the session. It leads to neither
// refresh nor retry, and its message is about the login and password, not about signing in again.
TEST_F(RefreshTest, RequestsWithoutTokenNeverRefresh) {
    portal.set_reply("GET", "/api/meta/portal", Reply::json(401, ""));
    auto info =
        request_portal_info(*client, ApiMethod::Get, "/meta/portal", std::nullopt, false, true);
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(info.error(), "Неверный логин и/или пароль!");
    EXPECT_EQ(exchanges(), (std::vector<std::string>{"GET /api/meta/portal -"}));
}

TEST_F(RefreshTest, SendRefreshesOnceToo) {
    // Refuses whatever the token is, so the retry fails too, which shows that even a refresh that
    // worked is not followed by a second one.
    portal.set_reply("POST", "/api/notifications/read-all", Reply::json(401, ""));
    refresh_answers(Reply::json(200, test::auth_json("a2", "r2")));
    auto sent =
        api_send(*client, ApiMethod::Post, "/notifications/read-all", JsonBody::object(), true);
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error(), "Нужно войти заново.");
    EXPECT_EQ(exchanges(),
              (std::vector<std::string>{"POST /api/notifications/read-all Bearer access-1",
                                        "POST /api/auth/refresh -",
                                        "POST /api/notifications/read-all Bearer a2"}));
    // The last request is the retry: it has to carry the original body again.
    EXPECT_EQ(portal.requests().back().body, "{}");
}

TEST_F(RefreshTest, ConcurrentUnauthorisedRequestsShareOneRefresh) {
    tickets_accept("a2");
    Reply refresh = Reply::json(200, test::auth_json("a2", "r2"));
    // Keeps the refresh open for 200 ms, time for the other workers to get their own 401 while it
    // is still running.
    refresh.delay = std::chrono::milliseconds(200);
    refresh_answers(refresh);
    constexpr int kWorkers = 8;
    std::atomic<int> succeeded{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&] {
            if (api_list_tickets(*client, std::nullopt).has_value()) {
                ++succeeded;
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(succeeded.load(), kWorkers);
    // Eight loads may each meet a 401, but the portal replaces a refresh token when it is used, so
    // a second refresh with refresh-1 could fail and end a session that is in order.
    EXPECT_EQ(portal.requests_to("POST", "/api/auth/refresh").size(), 1u);
    EXPECT_EQ(session_now().access_token, "a2");
}

TEST_F(RefreshTest, RefreshArrivingAfterANewSignInIsDroppedAndRevoked) {
    // The new sign-in happens while the refresh of the old session is still held, so a2/r2 arrive
    // when the session already holds a3/r3.
    sign_out_during_held_refresh(
        [&] { store_auth_tokens(*client, *read_body<AuthResponse>(test::auth_json("a3", "r3"))); });

    AuthSession now = session_now();
    // Had the late answer been stored, a2 would stand here and the new sign-in would be lost.
    EXPECT_EQ(now.access_token, "a3");
    EXPECT_EQ(now.refresh_token, "r3");
    EXPECT_EQ(stored_session(store).refresh_token, "r3");
    // The portal replaced refresh-1 with r2: r2 is what the sign-out leaves live unless it goes.
    auto logouts = portal.requests_to("POST", "/api/auth/logout");
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].body, R"({"refreshToken":"r2"})");
    // The revocation uses the pair from the dropped refresh, not the tokens of the new sign-in,
    // which must stay valid.
    EXPECT_EQ(logouts[0].header("Authorization"), "Bearer a2");
    // The load belongs to the session that was signed out. It fails even though the portal would
    // accept a2, so the dropped token was not used for its retry.
    ASSERT_FALSE(tickets.has_value());
}

TEST_F(RefreshTest, SignOutDuringRefreshSendsTheNewRefreshToken) {
    sign_out_during_held_refresh([&] {
        // Signed out, in memory and in the store, before the refresh answers.
        EXPECT_EQ(stored_session(store).refresh_token, std::nullopt);
    });

    EXPECT_EQ(portal.requests_to("POST", "/api/auth/refresh").size(), 1u);
    auto logouts = portal.requests_to("POST", "/api/auth/logout");
    ASSERT_EQ(logouts.size(), 1u);
    // Sending refresh-1 would revoke a token the portal had already replaced, so the sign-out
    // waits for the refresh and sends r2.
    EXPECT_EQ(logouts[0].body, R"({"refreshToken":"r2"})");
    EXPECT_EQ(logouts[0].header("Authorization"), "Bearer a2");
    AuthSession now = session_now();
    EXPECT_EQ(now.access_token, std::nullopt);
    EXPECT_EQ(now.refresh_token, std::nullopt);
    EXPECT_EQ(now.user, std::nullopt);
    // Checked again after the refresh has answered: its late result must not bring the session
    // back.
    EXPECT_EQ(stored_session(store).refresh_token, std::nullopt);
    // The retry went out signed out.
    ASSERT_FALSE(tickets.has_value());
    EXPECT_EQ(tickets.error(), "Нужно войти заново.");
}

TEST_F(RefreshTest, SignOutHoldsWhileTheLogoutIsUnanswered) {
    portal.set_handler("POST", "/api/auth/logout", gate.hold(Reply::json(200, "{}")));
    std::thread signing_out([&] { EXPECT_TRUE(test::sign_out_and_revoke(*client).has_value()); });
    // From here on the logout has arrived and is held, so what is read next is the state while the
    // portal has yet to answer.
    wait_for_request("POST", "/api/auth/logout");
    // What the next start would read if the program ended now.
    AuthSession stored = stored_session(store);
    EXPECT_EQ(stored.access_token, std::nullopt);
    EXPECT_EQ(stored.refresh_token, std::nullopt);
    EXPECT_EQ(stored.user, std::nullopt);
    EXPECT_EQ(session_now().refresh_token, std::nullopt);
    // Must come before the join, as the sign-out blocks until its logout is answered.
    gate.open();
    signing_out.join();
    auto logouts = portal.requests_to("POST", "/api/auth/logout");
    ASSERT_EQ(logouts.size(), 1u);
    // The session is already empty by now, so the sign-out has to take its tokens along before it
    // clears them.
    EXPECT_EQ(logouts[0].body, R"({"refreshToken":"refresh-1"})");
    EXPECT_EQ(logouts[0].header("Authorization"), "Bearer access-1");
}

TEST_F(RefreshTest, RetriedSignOutCarriesTheRefreshedToken) {
    portal.set_handler("POST", "/api/auth/logout", [](const RecordedRequest& request) {
        // The first logout, with access-1, gets 401; only one sent with the refreshed a2 succeeds.
        return Reply::json(request.header("Authorization") == "Bearer a2" ? 200 : 401, "{}");
    });
    refresh_answers(Reply::json(200, test::auth_json("a2", "r2")));
    EXPECT_TRUE(test::sign_out_and_revoke(*client).has_value());
    auto logouts = portal.requests_to("POST", "/api/auth/logout");
    ASSERT_EQ(logouts.size(), 2u);
    EXPECT_EQ(logouts[0].body, R"({"refreshToken":"refresh-1"})");
    // The body is built anew for the retry. Repeating the first one would name refresh-1, which
    // the refresh has replaced, and leave r2 live.
    EXPECT_EQ(logouts[1].body, R"({"refreshToken":"r2"})");
}

}  // namespace
}  // namespace vozor
