// The ticket list workflow through MainWindow's callbacks with no QML loaded,
// against the fake portal: the list load, the filters over the two caches,
// the description prefetch and the hide-completed choice.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "clock_hold.h"
#include "core/settings.h"
#include "core/state.h"
#include "fake_portal.h"
#include "flow_support.h"
#include "platform/data_protection.h"
#include "platform/registry.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "support/gate.h"
#include "support/portal_clock.h"
#include "support/run_posted.h"
#include "support/wait_until.h"
#include "workflows/register.h"
#include "workflows/ticket_detail.h"
#include "workflows/ticket_list.h"
#include "workflows/workflow_state.h"

namespace vozor {
namespace {

using fakeportal::RecordedRequest;
using fakeportal::Reply;

using test::Gate;
using test::wait_until;

// The values are spliced in without escaping, so a quote or backslash in subject or status would
// break the JSON. `extra` goes in raw before the closing brace and must bring its own leading
// comma, as in `,"description":"x"`.
std::string ticket_json(std::int64_t id, const std::string& subject, const std::string& status,
                        const std::string& extra = {}) {
    return "{\"id\":" + std::to_string(id) + ",\"subject\":\"" + subject + "\",\"status\":\"" +
           status + "\",\"priority\":\"Обычный\"" + extra + "}";
}

// An empty vector gives "[]", a valid list with no tickets.
std::string list_json(const std::vector<std::string>& tickets) {
    std::string out = "[";
    for (const std::string& t : tickets) {
        // `out` starts as the one character "[", so a size above 1 means a ticket has already been
        // written and a comma is due before the next.
        out += (out.size() > 1 ? "," : "") + t;
    }
    return out + "]";
}

// `count` tickets 1..count without descriptions.
std::string plain_list(int count) {
    std::vector<std::string> tickets;
    for (int id = 1; id <= count; ++id) {
        // With no description in the list, the row shows the loading text until the ticket's
        // detail arrives, which is what gives the prefetch something to do.
        tickets.push_back(ticket_json(id, "Заявка " + std::to_string(id), "Новая"));
    }
    return list_json(tickets);
}

// Takes the number after the prefix, so "/api/tickets/12" gives 12. The path must start with that
// prefix and go on with a digit, otherwise substr or stoll throws; callers check the prefix first
// or are handlers of such a path.
std::int64_t detail_id(const RecordedRequest& request) {
    return std::stoll(request.path.substr(std::string("/api/tickets/").size()));
}

// Connects a real API client and the workflow handlers to a fake portal and a window without QML.
// The tests play the user and the refresh timer, then compare the rows in the window's model with
// the requests the portal recorded. Portal handlers block on a gate while the test goes on, so the
// switches and counters they share with it are atomic.
class TicketListFlow : public test::FlowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(portal.running());
        store = test::portal_store(portal, 0x33);
        AppSettings app;
        app.base_url = portal.base_url();
        settings = make_shared_locked(app);
        AuthSession signed_in;
        signed_in.access_token = "access-1";
        session = make_shared_locked(signed_in);
        client = api_client_new(settings, session, store);
        ctx = test::workflow_context(window, client);
        // The hook reads `wall` at each call, so a test moves the retry waits forward or back by
        // storing another time, with no sleeping.
        ctx.hooks->clock = [this] { return wall.load(); };
        register_workflow_handlers(ctx);
        window.set_hide_closed_tickets(true);
        // Details answer with the subject, a description and one comment.
        portal.set_fallback([this](const RecordedRequest& request) {
            // The list's own path has no slash after "tickets", so it does not match here and gets
            // the 404 below until a test sets a reply for it.
            if (request.method == "GET" && request.path.starts_with("/api/tickets/")) {
                return detail_reply(request);
            }
            return Reply::json(404, "");
        });
    }

    // The gates open before settle(): a handler still blocked in one would keep its request, and
    // the worker behind it, from finishing. Tests may therefore end with details held. The
    // handlers capture this fixture, so their work has to be over before its members are
    // destroyed.
    void TearDown() override {
        gate.open();
        next_gate.open();
        settle();
    }

    // Virtual only in form here: the fixture's fallback and the handlers of single tickets both
    // call it. The count goes up before the gate and down after it, so a held request counts as in
    // flight.
    virtual Reply detail_reply(const RecordedRequest& request) {
        const int now = ++details_in_flight;
        // Raises the maximum without a lock. When the exchange fails, `seen` is reloaded with the
        // current value, so the loop ends once this call has stored `now` or another has stored as
        // much. With now = 2 and seen = 1 it stores 2; with now = 1 and seen = 1 it does nothing.
        int seen = most_details_in_flight.load();
        while (now > seen && !most_details_in_flight.compare_exchange_weak(seen, now)) {
        }
        if (hold_details) {
            gate.wait();
        }
        --details_in_flight;
        // Read after the gate, so a held request follows the switch as it stands when the gate
        // opens, not as it stood on arrival.
        if (fail_details) {
            return Reply::json(500, "");
        }
        const std::string id = std::to_string(detail_id(request));
        // "Картридж" stands only in the comment, not in the subject, the description or the list.
        // A search that finds a ticket by it proves that the detail was loaded and its comments
        // made searchable.
        return Reply::json(200, "{\"id\":" + id + ",\"subject\":\"Заявка " + id +
                                    "\",\"description\":\"Описание " + id +
                                    "\",\"status\":\"Новая\",\"statusId\":1,"
                                    "\"priority\":\"Обычный\",\"comments\":[{\"id\":1,"
                                    "\"body\":\"Картридж " +
                                    id +
                                    "\",\"isInternal\":false}],\"attachments\":[],"
                                    "\"watchers\":[]}");
    }

    // The qualified name matters: unqualified, the call would find this member and recurse.
    void run_posted() { (void)test::run_posted(); }

    // Loads the list and applies it; a held prefetch may still run.
    void load(const std::string& list) {
        // The reply stays set after the call, so later refreshes in the same test get this list
        // again until it is replaced.
        portal.set_reply("GET", "/api/tickets", Reply::json(200, list));
        workflows::start_ticket_list_load(ctx);
        // Waits for the list call by name instead of calling settle(), which could not finish
        // while a detail is held at the gate. A failed ASSERT here leaves only this helper; the
        // calling test goes on.
        ASSERT_TRUE(
            wait_until([&] { return !workflows::portal_call_running(ctx, "ticket-list"); }));
        // The worker's result is applied by a function posted to this thread, so the rows do not
        // change until the posted functions run.
        run_posted();
    }

    // Loads `count` tickets whose details then fail, and lets them answer
    // again; the requests so far are forgotten.
    void load_with_failed_details(int count) {
        fail_details = true;
        load(plain_list(count));
        // The details have to be answered while the switch still says fail; putting it back before
        // this would let some of them load. Afterwards each of the tickets has one failure, dated
        // at the current `wall`.
        settle();
        fail_details = false;
        portal.clear_requests();
    }

    // The 5-second refresh, on the clock of the prefetch's waits.
    void tick(std::chrono::seconds after = std::chrono::seconds(5)) {
        // The clock moves before the refresh starts, so the batch that follows already judges the
        // waits by the new time. A negative `after` sets the clock back.
        wall = wall.load() + after;
        run_hook(ctx.hooks->start_ticket_list_load);
        settle();
    }

    // With no QML, the test does both halves of an edit itself: it stores the text, then fires the
    // callback that the text field would fire.
    void search(const QString& text) {
        window.set_ticket_search(text);
        window.ticket_search_changed(text);
    }

    // Ids come in row order, so comparing them with an expected vector checks the sorting as well
    // as the filter.
    std::vector<std::int64_t> shown_ids() const {
        std::vector<std::int64_t> ids;
        for (const TicketRowData& row : window.ticket_rows_model().rows()) {
            ids.push_back(row.id);
        }
        return ids;
    }

    // Gives the detail requests in recorded order with repeats kept, counted since the last
    // clear_requests(). A ticket asked twice shows up twice, which is how the tests catch a second
    // batch or an early retry.
    std::vector<std::int64_t> fetched_details() const {
        std::vector<std::int64_t> ids;
        for (const RecordedRequest& request : portal.requests()) {
            if (request.path.starts_with("/api/tickets/")) {
                ids.push_back(detail_id(request));
            }
        }
        return ids;
    }

    fakeportal::FakePortal portal;
    // Holds the details when hold_details is set; some tests block other requests on it through
    // handlers of their own.
    Gate gate;
    // A second gate for the test with two sign-ins, so that one user's request can be released
    // while the other's stays held.
    Gate next_gate;
    std::atomic<bool> hold_details{false};
    std::atomic<bool> fail_details{false};
    std::atomic<int> details_in_flight{0};
    std::atomic<int> most_details_in_flight{0};
    // Starts at the real time and then stands still until a test stores to it. It is apart from
    // the ManualClock of the timeout test, which drives the client's own timing.
    std::atomic<std::chrono::system_clock::time_point> wall{std::chrono::system_clock::now()};
    SharedSettings settings;
    SharedSession session;
    MainWindow window;
    SharedApiClient client;
    AppContext ctx;
};

// Both ends are included: range(1, 3) is {1, 2, 3}. With `from` above `to` the result is empty.
std::vector<std::int64_t> range(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> ids;
    for (std::int64_t id = from; id <= to; ++id) {
        ids.push_back(id);
    }
    return ids;
}

TEST_F(TicketListFlow, PrefetchLoadsTheFirstTwentyOneAtATimeThenTheRestForASearch) {
    load(plain_list(30));
    settle();
    // Without a search a batch stops at the first 20 of the 30 tickets. The exact order, together
    // with the maximum of one in flight, shows that they go one after another down the list.
    EXPECT_EQ(fetched_details(), range(1, 20));
    EXPECT_EQ(most_details_in_flight.load(), 1);
    const auto& rows = window.ticket_rows_model().rows();
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows[0].summary, QStringLiteral("Описание 1"));
    // Row 20 is ticket 21, the first one beyond the batch, so it still shows the loading text.
    EXPECT_EQ(rows[20].summary, QStringLiteral("Описание загружается..."));

    // Another refresh loads nothing new without a search.
    workflows::start_ticket_list_load(ctx);
    settle();
    EXPECT_EQ(fetched_details().size(), 20u);

    // Forgets the first 20 requests, so what is counted next belongs to the search alone. The
    // search needs the texts of the whole list and asks for the 10 still unknown.
    portal.clear_requests();
    search(QStringLiteral("картридж"));
    settle();
    EXPECT_EQ(fetched_details(), range(21, 30));
    // A comment's word finds every ticket once its detail is known.
    EXPECT_EQ(shown_ids(), range(1, 30));
}

TEST_F(TicketListFlow, ACommentWordMatchesOnlyOnceTheTicketIsLoaded) {
    // The first detail waits at the gate, so no comment is known when the search runs and the
    // result is empty.
    hold_details = true;
    load(plain_list(3));
    search(QStringLiteral("картридж 2"));
    EXPECT_TRUE(shown_ids().empty());
    gate.open();
    // No further edit follows: the rows filter themselves again as the details arrive. Only ticket
    // 2 has the comment "Картридж 2"; a list of 20 or more would match on ticket 20 too.
    settle();
    EXPECT_EQ(shown_ids(), std::vector<std::int64_t>{2});
}

TEST_F(TicketListFlow, ASecondSearchEditWhileABatchRunsStartsNone) {
    // The batch started by the load is still held at ticket 1 when both edits come. A batch for
    // either edit would ask for tickets a second time, and the result would no longer be exactly
    // {1, 2, 3}.
    hold_details = true;
    load(plain_list(3));
    search(QStringLiteral("з"));
    search(QStringLiteral("за"));
    gate.open();
    settle();
    EXPECT_EQ(fetched_details(), range(1, 3));
}

// A batch whose requests fail leaves the tickets unknown; a batch chooses
// them again once they have waited.
TEST_F(TicketListFlow, AFailedBatchDoesNotStopTheNext) {
    fail_details = true;
    load(plain_list(2));
    settle();
    EXPECT_EQ(fetched_details(), range(1, 2));
    EXPECT_EQ(window.ticket_rows_model().rows()[0].summary,
              QStringLiteral("Описание загружается..."));
    // The mark has to be cleared after failures too; left set, it would keep a later batch from
    // starting.
    EXPECT_FALSE(snapshot(*ctx.state).prefetch_running);

    fail_details = false;
    // Moves the clock by exactly the first wait, so this also covers the boundary: a ticket is due
    // when the wait is just over.
    tick(workflows::kDetailRetryFirst);
    // The requests were not cleared, so the list holds the failed round and then the retried one.
    EXPECT_EQ(fetched_details(), (std::vector<std::int64_t>{1, 2, 1, 2}));
    EXPECT_EQ(window.ticket_rows_model().rows()[0].summary, QStringLiteral("Описание 1"));
}

// The first detail is held, and the portal moves the client's clock past the portal's head
// bound once it has arrived; the bound also covers connecting, by wall time, far beyond any
// handshake.
TEST_F(TicketListFlow, ABatchThatTimesOutDoesNotStopTheNext) {
    using namespace std::chrono_literals;
    // A clock moved by hand lets the request time out without waiting 21 real seconds.
    auto clock = std::make_shared<fakeportal::ManualClock>();
    client = api_client_new(settings, session, store, test::portal_options_on(clock));
    // The new client must be in the context before the handlers are registered again, so that the
    // callbacks work with the client on the manual clock.
    ctx.api = client;
    register_workflow_handlers(ctx);
    const auto held = fakeportal::held_after_moving(clock, 21s, Reply::json(200, ""));
    // The request being answered is already recorded when the handler runs, so the first sees a
    // count of 1 and is held past the timeout, and the second sees 2 and gets a normal detail.
    portal.set_handler("GET", "/api/tickets/1", [this, held](const RecordedRequest& request) {
        return portal.requests_to("GET", "/api/tickets/1").size() > 1 ? detail_reply(request)
                                                                      : held(request);
    });
    load(plain_list(1));
    // Waits for the timed-out batch to give up its running mark, without which the search below
    // could not start another.
    ASSERT_TRUE(wait_until([&] { return !snapshot(*ctx.state).prefetch_running; }));
    settle();
    // The timeout counts as a failure, so ticket 1 is due only after the first wait. Here a search
    // starts the retry, not a refresh.
    wall = wall.load() + workflows::kDetailRetryFirst;
    search(QStringLiteral("описание"));
    settle();
    EXPECT_EQ(fetched_details(), (std::vector<std::int64_t>{1, 1}));
    EXPECT_EQ(shown_ids(), std::vector<std::int64_t>{1});
}

// `asked` differs by case because a batch without a search stops at 20 tickets, while a search
// goes through the whole list of 60.
struct FailingCase {
    const char* name;
    QString search;
    std::size_t asked;  // the first tickets, each once
};

// GoogleTest finds this by its name and prints the case as a word; without it the failure message
// would show the raw bytes of the struct.
void PrintTo(const FailingCase& c, std::ostream* out) {
    *out << c.name;
}

// 60 tickets whose details fail, over three refreshes: the first asks for
// each detail it examines, the next two for none of them.
class FailingDetails : public TicketListFlow, public ::testing::WithParamInterface<FailingCase> {};

TEST_P(FailingDetails, AreAskedOnceOverThreeTicks) {
    fail_details = true;
    // The text is in place before any list has loaded, so the first refresh already runs with the
    // search.
    search(GetParam().search);
    portal.set_reply("GET", "/api/tickets", Reply::json(200, plain_list(60)));
    // Each tick moves the clock 5 seconds, so the third comes 10 seconds after the failures of the
    // first, well inside the first wait of 30 seconds.
    for (int i = 0; i < 3; ++i) {
        tick();
    }
    EXPECT_EQ(portal.requests_to("GET", "/api/tickets").size(), 3u);
    EXPECT_EQ(fetched_details(), range(1, static_cast<std::int64_t>(GetParam().asked)));
}

// The last argument names the cases, giving AreAskedOnceOverThreeTicks/NoSearch and /Search.
// GoogleTest needs these names to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Ticks, FailingDetails,
                         ::testing::Values(FailingCase{"NoSearch", QString(), 20},
                                           FailingCase{"Search", QStringLiteral("заявка"), 60}),
                         [](const auto& info) { return std::string(info.param.name); });

// The wait after each failure in a row, to the longest; a ticket is asked
// again when it is over, not a second before, on a refresh or a search.
TEST_F(TicketListFlow, AFailedDetailWaitsLongerAfterEachFailureUntilItLoads) {
    using namespace std::chrono_literals;
    fail_details = true;
    load(plain_list(2));
    settle();
    // The wait doubles from 30 seconds and stops at 600: after 480 the next would be 960, so it is
    // cut. The second 600 shows that it stays there.
    const std::chrono::seconds waits[] = {30s, 60s, 120s, 240s, 480s, 600s, 600s};
    for (const std::chrono::seconds wait : waits) {
        portal.clear_requests();
        // Stops one second short of the end. For the first round the failure is at T, this refresh
        // runs at T+29 s and asks for nothing, and the one below at T+30 s asks for both tickets.
        tick(wait - 1s);
        // A search edit gets past the limit of 20 but not past a wait. The text is cleared again
        // so the next refresh runs without one.
        search(QStringLiteral("заявка"));
        settle();
        search(QString());
        EXPECT_TRUE(fetched_details().empty()) << wait.count() << " s";
        // These requests fail as well, so they start the next, longer wait from the current time.
        tick(1s);
        EXPECT_EQ(fetched_details(), range(1, 2)) << wait.count() << " s";
    }

    // Set back before the last failure, the clock does not hold them back.
    portal.clear_requests();
    // The last failure now lies an hour ahead of the clock. Waiting for the clock to catch up with
    // it would block the tickets for over an hour, so such a failure counts as over. The retry
    // fails again and its wait runs from the set-back time.
    tick(-1h);
    EXPECT_EQ(fetched_details(), range(1, 2));

    fail_details = false;
    portal.clear_requests();
    // 600 seconds after the failure at the set-back time the tickets are due again, and this time
    // the details load.
    tick(600s);
    EXPECT_EQ(fetched_details(), range(1, 2));
    EXPECT_EQ(window.ticket_rows_model().rows()[1].summary, QStringLiteral("Описание 2"));
    EXPECT_TRUE(snapshot(*ctx.state).prefetch_retries.empty()) << "a success ends the wait";
}

// A failed list load asks for no detail, also for one whose wait is over.
TEST_F(TicketListFlow, AFailedListLoadStartsNoPrefetch) {
    load_with_failed_details(3);
    portal.set_reply("GET", "/api/tickets", Reply::json(500, ""));
    // The waits of the three tickets are over at this moment, so the failed list is the only thing
    // that keeps their details from being asked for.
    tick(workflows::kDetailRetryFirst);
    EXPECT_EQ(portal.requests_to("GET", "/api/tickets").size(), 1u);
    EXPECT_TRUE(fetched_details().empty());

    portal.set_reply("GET", "/api/tickets", Reply::json(200, plain_list(3)));
    // Five more seconds and a list that loads: the details still due are asked for in this
    // refresh.
    tick();
    EXPECT_EQ(fetched_details(), range(1, 3));
}

// What failed in one sign-in does not hold back the next one, and a ticket
// that leaves the list takes its wait with it.
TEST_F(TicketListFlow, AWaitEndsWithItsSignInAndItsTicket) {
    load_with_failed_details(3);
    // Ticket 3 leaves the list and its wait goes with it. Tickets 1 and 2 are still waiting, as
    // `wall` has not moved since they failed, so nothing is asked.
    load(plain_list(2));
    settle();
    EXPECT_TRUE(fetched_details().empty());
    // Ticket 3 is back as if new and is asked for at once, while 1 and 2 go on waiting.
    load(plain_list(3));
    settle();
    EXPECT_EQ(fetched_details(), std::vector<std::int64_t>{3});

    portal.clear_requests();
    // The clock still has not moved, so the requests for 1 and 2 below come from the new
    // generation having dropped the waits, not from their running out.
    workflows::begin_new_generation(ctx);
    load(plain_list(2));
    settle();
    EXPECT_EQ(fetched_details(), range(1, 2));
}

// A sign-out ends the batch under way: it sends nothing more (the next
// request would carry the next user's token) and leaves the running mark of
// the next sign-in's batch alone.
TEST_F(TicketListFlow, ABatchEndsWithItsSignIn) {
    // The token picks the gate: the first user's request waits on `gate`, the next user's on
    // `next_gate`. Only ticket 1 is held, so a batch that went on after its release would show up
    // as requests for 2 and 3.
    portal.set_handler("GET", "/api/tickets/1", [this](const RecordedRequest& request) {
        (request.header("authorization") == "Bearer access-1" ? gate : next_gate).wait();
        return detail_reply(request);
    });
    load(plain_list(3));
    ASSERT_TRUE(
        wait_until([&] { return portal.requests_to("GET", "/api/tickets/1").size() == 1; }));

    // Signed out, and another user signs in.
    workflows::begin_new_generation(ctx);
    {
        // The first batch's worker is still running and shares this session, so the token is
        // changed under its lock.
        std::lock_guard lock(session->mutex);
        session->value.access_token = "access-2";
    }
    // The old batch is still held at its first ticket, yet the new sign-in starts a batch of its
    // own; the second request for ticket 1 shows it.
    load(plain_list(3));
    ASSERT_TRUE(
        wait_until([&] { return portal.requests_to("GET", "/api/tickets/1").size() == 2; }));
    gate.open();
    // One task left means that the old batch's worker has ended, with the new one still held at
    // its gate. Only then is it sure that the old batch has posted its last result for
    // run_posted() to handle.
    ASSERT_TRUE(wait_until([] { return worker_pool().pending() == 1; }));
    run_posted();
    // The old batch's closing step has run by now and must not have cleared a mark that belongs to
    // the new batch.
    EXPECT_TRUE(snapshot(*ctx.state).prefetch_running);
    search(QStringLiteral("заявка"));  // the running batch of this sign-in is enough
    next_gate.open();
    settle();

    // Sorting the requests by token shows which sign-in sent them. A request without the header
    // would land under the empty key and be missing from the expected lists.
    std::map<std::string, std::vector<std::int64_t>> by_token;
    for (const RecordedRequest& request : portal.requests()) {
        if (request.path.starts_with("/api/tickets/")) {
            by_token[request.header("authorization").value_or("")].push_back(detail_id(request));
        }
    }
    EXPECT_EQ(by_token["Bearer access-1"], std::vector<std::int64_t>{1});
    EXPECT_EQ(by_token["Bearer access-2"], range(1, 3));
    EXPECT_FALSE(snapshot(*ctx.state).prefetch_running);
    EXPECT_EQ(shown_ids(), range(1, 3));
    EXPECT_EQ(window.ticket_rows_model().rows()[2].summary, QStringLiteral("Описание 3"));
}

TEST_F(TicketListFlow, OneListRequestAtATime) {
    portal.set_handler("GET", "/api/tickets", [this](const RecordedRequest&) {
        gate.wait();
        return Reply::json(200, plain_list(1));
    });
    for (int tick = 0; tick < 3; ++tick) {
        workflows::start_ticket_list_load(ctx);
    }
    ASSERT_TRUE(wait_until([&] { return portal.requests_to("GET", "/api/tickets").size() == 1; }));
    // That something does not arrive cannot be waited for, so this gives a second request some
    // time to show up before the count.
    QThread::msleep(100);
    EXPECT_EQ(portal.requests_to("GET", "/api/tickets").size(), 1u);
    gate.open();
    settle();
    // With the first call finished, a new load must go out again; the guard holds only while a
    // call is running.
    workflows::start_ticket_list_load(ctx);
    settle();
    const auto lists = portal.requests_to("GET", "/api/tickets");
    ASSERT_EQ(lists.size(), 2u);
    for (const RecordedRequest& request : lists) {
        EXPECT_EQ(request.query, "");
    }
}

TEST_F(TicketListFlow, AFailedRefreshKeepsTheLastList) {
    load(plain_list(2));
    portal.set_reply("GET", "/api/tickets", Reply::json(500, ""));
    workflows::start_ticket_list_load(ctx);
    settle();
    // Two list requests show that the refresh really reached the portal, so the rows below
    // survived a failed answer and not a load that was skipped.
    EXPECT_EQ(portal.requests_to("GET", "/api/tickets").size(), 2u);
    EXPECT_EQ(shown_ids(), range(1, 2));
}

// `hidden` is the expected result while the hide-completed choice is on.
struct HideCase {
    const char* status;
    bool hidden;
};

TEST_F(TicketListFlow, HideCompletedIsASubstringTestOnTheLowerCasedStatus) {
    // "Не выполнена" is hidden because it contains the word it negates, and "ВЫПОЛНЕНА" because
    // the case is folded first. What remains when hiding is {4, 5, 6, 7}.
    const std::vector<HideCase> cases = {
        {"Закрыта", true},   {"ВЫПОЛНЕНА", true},  {"Не выполнена", true},    {"Новая", false},
        {"В работе", false}, {"Отклонена", false}, {"Ожидает ответа", false},
    };
    std::vector<std::string> tickets;
    std::vector<std::int64_t> shown_when_hiding;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto id = static_cast<std::int64_t>(i + 1);
        tickets.push_back(ticket_json(id, "Т", cases[i].status, R"(,"description":"")"));
        if (!cases[i].hidden) {
            shown_when_hiding.push_back(id);
        }
    }
    load(list_json(tickets));
    settle();
    EXPECT_EQ(shown_ids(), shown_when_hiding);

    portal.clear_requests();
    // As with a search, the value is set first and the callback fired second. The rows change
    // within the callback, so they are checked before settle().
    window.set_hide_closed_tickets(false);
    window.hide_closed_toggled(false);
    EXPECT_EQ(shown_ids().size(), cases.size());
    // The choice is saved in the background, so the store may be read only after the work has
    // settled.
    settle();
    EXPECT_FALSE(load_settings(store).hide_closed_tickets);
    window.set_hide_closed_tickets(true);
    window.hide_closed_toggled(true);
    EXPECT_EQ(shown_ids(), shown_when_hiding);
    settle();
    EXPECT_TRUE(load_settings(store).hide_closed_tickets);
    // Filtering and saving the choice are local: neither click may cause a list load or a detail
    // request.
    EXPECT_TRUE(portal.requests().empty());
}

struct SearchCase {
    const char* name;
    QString query;
    std::vector<std::int64_t> shown;
};

// Over the list's own fields and the fallback text, before any detail is
// known (details are held back).
TEST_F(TicketListFlow, SearchOverTheListAndTheFallbacks) {
    hold_details = true;
    // Ticket 1 alone has no description, so the loading text can match only there. The id 37
    // occurs in no other text, so a search for "37" has to match by number.
    load(list_json({
        ticket_json(1, "Сломался ПРИНТЕР", "Новая"),
        ticket_json(2, "Сеть", "В работе",
                    R"(,"description":"Нет доступа","createdAt":"2026-03-07T10:00:00Z")"),
        ticket_json(37, "Почта", "Новая", R"(,"description":"Письма")"),
    }));
    // "  нет ДОСТУПА " needs both trimming and case folding to match "Нет доступа". Blanks trim
    // down to no search and show the whole list. "2026-03" matches the date as the portal sent it,
    // not a formatted one.
    const std::vector<SearchCase> cases = {
        {"case folded", QStringLiteral("принтер"), {1}},
        {"trimmed", QStringLiteral("  нет ДОСТУПА "), {2}},
        {"blanks only", QStringLiteral("   "), {1, 2, 37}},
        {"fallback text", QStringLiteral("загружается"), {1}},
        {"number", QStringLiteral("37"), {37}},
        {"raw date", QStringLiteral("2026-03"), {2}},
        {"nothing", QStringLiteral("xyz"), {}},
        {"cleared", QString(), {1, 2, 37}},
    };
    for (const SearchCase& c : cases) {
        search(c.query);
        EXPECT_EQ(shown_ids(), c.shown) << c.name;
    }
    // The worker's request may still be on its way to the portal.
    ASSERT_TRUE(wait_until([&] { return details_in_flight == 1; }));
    EXPECT_EQ(fetched_details(), std::vector<std::int64_t>{1}) << "one batch, still held";
}

// Counts what the model tells its views.
struct ModelSignals {
    // Covers resets, layout changes, edits, insertions and removals, so zero means the model
    // announced none of these. The lambdas capture `this`: the object must stay where it was built
    // for as long as the model may still signal.
    explicit ModelSignals(QAbstractItemModel* model) {
        QObject::connect(model, &QAbstractItemModel::modelReset, model, [this] { ++changes; });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, model, [this] { ++changes; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, model, [this] { ++changes; });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [this] { ++changes; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, model, [this] { ++changes; });
    }
    int changes = 0;
};

TEST_F(TicketListFlow, AnIdenticalRefreshChangesNothing) {
    const std::string list = list_json({ticket_json(1, "А", "Новая", R"(,"description":"x")")});
    load(list);
    settle();
    // Attached after the first load has settled, so the first filling of the model is not counted.
    ModelSignals seen(window.ticket_rows());
    load(list);
    // Applies the filter once more with the same empty text, which must leave the model quiet as
    // well.
    search(QString());
    EXPECT_EQ(seen.changes, 0);
}

// Two lists that one joined text could not tell apart.
TEST_F(TicketListFlow, RowsAreComparedAsRecords) {
    // Whatever details are asked for fail, so the rows show the list's own texts and nothing from
    // a loaded detail.
    fail_details = true;
    // Joined with "|", both lists would read "a|b|c": here the subject is "a|b" and the
    // description "c", below "a" and "b|c". Comparing such a text would take the second list for
    // the first and keep the old row.
    load(list_json({ticket_json(1, "a|b", "Новая", R"(,"description":"c")")}));
    load(list_json({ticket_json(1, "a", "Новая", R"(,"description":"b|c")")}));
    ASSERT_EQ(window.ticket_rows_model().rows().size(), 1u);
    EXPECT_EQ(window.ticket_rows_model().rows()[0].subject, QStringLiteral("a"));
    EXPECT_EQ(window.ticket_rows_model().rows()[0].summary, QStringLiteral("b|c"));
}

// The rows follow a sign-out's reset even when the list did not change.
TEST_F(TicketListFlow, RowsComeBackAfterTheModelWasEmptied) {
    const std::string list = plain_list(2);
    load(list);
    // Empties the model without touching the stored list. An unchanged list alone is therefore no
    // reason to skip filling the rows; what the model shows counts too.
    window.set_ticket_rows({});
    load(list);
    EXPECT_EQ(shown_ids(), range(1, 2));
}

// A cleared unread mark is the client's own: it stays through refreshes that
// bring the same list, and the portal's mark comes back with a changed list.
TEST_F(TicketListFlow, AClearedUnreadMarkLastsUntilTheListChanges) {
    // Only the status of ticket 2 varies, so ticket 1, which has the mark, is the same in all the
    // lists.
    const auto list = [](const char* second_status) {
        return list_json({ticket_json(1, "А", "Новая", R"(,"description":"x","hasUnread":true)"),
                          ticket_json(2, "Б", second_status, R"(,"description":"y")")});
    };
    load(list("Новая"));
    settle();
    ASSERT_TRUE(window.ticket_rows_model().rows()[0].has_unread);
    // Clearing changes only the state; the row follows when the list is applied in the next step.
    workflows::clear_ticket_unread_flag(*ctx.state, 1);
    workflows::apply_ticket_list(window, ctx);
    EXPECT_FALSE(window.ticket_rows_model().rows()[0].has_unread);

    load(list("Новая"));
    EXPECT_FALSE(window.ticket_rows_model().rows()[0].has_unread);
    // The change is in ticket 2, yet ticket 1 gets its mark back: the portal's marks are taken
    // over for the list as a whole, not per changed ticket.
    load(list("В работе"));
    EXPECT_TRUE(window.ticket_rows_model().rows()[0].has_unread);
}

// The base that each case changes in one way. Description, assignee and unread are set so that a
// case can take them away, while due date and requester are left out so that a case can add them.
TicketSummary sample_ticket() {
    TicketSummary ticket;
    ticket.id = 7;
    ticket.subject = "ab";
    ticket.status = "c";
    ticket.priority = "Обычный";
    ticket.description = "Описание";
    ticket.created_at = "2026-03-07T10:00:00Z";
    ticket.assignee = UserDto{.id = 3, .username = "agent", .display_name = "Агент"};
    ticket.has_unread = false;
    return ticket;
}

// Any change of any field gives another fingerprint, also one that moves
// text from one field to the next.
TEST(TicketFingerprints, EveryFieldCounts) {
    // `change` is a plain function pointer, so the lambdas in the table must not capture anything.
    struct Case {
        const char* name;
        void (*change)(TicketSummary&);
    };
    const Case cases[] = {
        {"id", [](TicketSummary& t) { t.id = 8; }},
        {"subject", [](TicketSummary& t) { t.subject = "aB"; }},
        {"text moved to the next field",
         [](TicketSummary& t) {
             // Subject and status go from "ab" and "c" to "a" and "bc". Both join to "abc", so a
             // fingerprint over the bare texts would miss the move.
             t.subject = "a";
             t.status = "bc";
         }},
        {"priority", [](TicketSummary& t) { t.priority = "Высокий"; }},
        {"description empty, not absent", [](TicketSummary& t) { t.description = ""; }},
        {"description absent", [](TicketSummary& t) { t.description.reset(); }},
        {"created", [](TicketSummary& t) { t.created_at = "2026-03-07T10:00:01Z"; }},
        {"due", [](TicketSummary& t) { t.due_at = "2026-03-08"; }},
        {"assignee's e-mail", [](TicketSummary& t) { t.assignee->email = "a@example.ru"; }},
        {"assignee's roles", [](TicketSummary& t) { t.assignee->roles = {"agent"}; }},
        {"no assignee", [](TicketSummary& t) { t.assignee.reset(); }},
        {"unread", [](TicketSummary& t) { t.has_unread = true; }},
        {"unread not given", [](TicketSummary& t) { t.has_unread.reset(); }},
        {"requester", [](TicketSummary& t) { t.requester = UserDto{.username = "user"}; }},
    };
    // Two equal tickets come first, to show that equal content gives equal fingerprints; the
    // changed copies start at index 2.
    std::vector<TicketSummary> tickets = {sample_ticket(), sample_ticket()};
    for (const Case& c : cases) {
        // Each case starts from a new sample, so the difference found comes from its change alone.
        TicketSummary changed = sample_ticket();
        c.change(changed);
        tickets.push_back(changed);
    }
    const std::vector<Fingerprint> fingerprints = workflows::ticket_fingerprints(tickets);
    ASSERT_EQ(fingerprints.size(), tickets.size());
    EXPECT_EQ(fingerprints[0], fingerprints[1]) << "equal tickets";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Case i sits at i + 2, behind the two equal samples.
        EXPECT_NE(fingerprints[i + 2], fingerprints[0]) << cases[i].name;
    }
}

// The rows of the list after any run of refreshes, cache writes, cleared
// marks, searches and clicks equal the rows built afresh from the same state:
// the rows the list worker built (refresh() runs its part on this thread) and
// the ones built on the UI thread alike, also when the texts change while the
// list is read.
class TicketRowsRebuild : public ::testing::Test {
protected:
    void SetUp() override {
        // The client has default settings and an empty session, as the fixture calls the list
        // functions directly and hands them the list. No handlers are registered, so the tests
        // apply the list themselves after setting a search or the hide choice.
        client = api_client_new(make_shared_locked(AppSettings{}),
                                make_shared_locked(AuthSession{}), SettingsStore{});
        ctx = test::workflow_context(window, client);
        for (std::int64_t id = 1; id <= 40; ++id) {
            TicketSummary ticket;
            ticket.id = id;
            ticket.subject = "Заявка " + std::to_string(id);
            // The remainder spreads the four statuses over the 40 tickets: id 1 gets "В работе",
            // id 4 "Новая".
            ticket.status = kStatuses[id % std::size(kStatuses)];
            ticket.priority = "Обычный";
            // Ids 3, 6 and so on up to 39 have no description, so rows with the fallback text are
            // in the mix as well.
            if (id % 3 != 0) {
                ticket.description = "Описание " + std::to_string(id);
            }
            ticket.has_unread = id % 4 == 0;
            portal_list.push_back(ticket);
        }
    }

    // Both halves of a refresh in order: the comparison the worker would do against the state,
    // then the step that puts its result into the window.
    void refresh() {
        workflows::finish_ticket_list(window, ctx,
                                      workflows::compare_ticket_list(*ctx.state, portal_list));
    }

    // Builds the expected rows in a second window with the same search, hide choice and state, so
    // the reference follows the same rules without anything kept from earlier steps.
    std::vector<TicketRowData> rows_from_scratch() {
        MainWindow fresh;
        fresh.set_ticket_search(window.ticket_search());
        fresh.set_hide_closed_tickets(window.hide_closed_tickets());
        AppContext other = test::workflow_context(fresh, client);
        other.state->value = snapshot(*ctx.state);
        // Without this the copied state would bring along the rows already built, and a stale one
        // would turn up on both sides of the comparison.
        other.state->value.ticket_row_memo.reset();
        workflows::apply_ticket_list(fresh, other);
        return fresh.ticket_rows_model().rows();
    }

    // The list must not be empty, as the remainder would divide by zero; the removal in the random
    // run keeps at least one ticket.
    std::int64_t any_id() { return portal_list[random() % portal_list.size()].id; }

    static constexpr const char* kStatuses[] = {"Новая", "В работе", "Закрыта", "Ожидает ответа"};
    // The fixed seed gives the same steps on each run, so a failing step number can be reproduced.
    // Adding a random() call anywhere shifts the steps after it.
    std::mt19937 random{5};
    std::vector<TicketSummary> portal_list;
    MainWindow window;
    SharedApiClient client;
    AppContext ctx;
};

TEST_F(TicketRowsRebuild, AnyRunEndsWithTheRowsBuiltAfresh) {
    // The texts hit subjects, descriptions, statuses and ids. "метка" occurs only in the search
    // text cache, so those searches match only through cached texts.
    const QString searches[] = {QString(),
                                QStringLiteral("заявка 1"),
                                QStringLiteral("описание"),
                                QStringLiteral("закрыта"),
                                QStringLiteral("3"),
                                QStringLiteral("метка"),
                                QStringLiteral("метка 1"),
                                QStringLiteral("метка 2")};
    refresh();
    for (int step = 0; step < 1000; ++step) {
        std::string done;
        switch (random() % 8) {
            case 0: {
                done = "refresh with changes";
                TicketSummary& ticket = portal_list[random() % portal_list.size()];
                switch (random() % 4) {
                    case 0:
                        ticket.status = kStatuses[random() % std::size(kStatuses)];
                        break;
                    case 1:
                        ticket.subject += "!";
                        break;
                    case 2:
                        ticket.has_unread = !ticket.has_unread.value_or(false);
                        break;
                    default:
                        ticket.description = "Другое описание " + std::to_string(step);
                }
                // Erasing and inserting come after the last use of `ticket`, as both can leave
                // that reference dangling. The size check keeps the list from running empty.
                if (random() % 5 == 0 && portal_list.size() > 1) {
                    portal_list.erase(portal_list.begin() +
                                      static_cast<std::ptrdiff_t>(random() % portal_list.size()));
                }
                if (random() % 5 == 0) {
                    TicketSummary added = portal_list.front();
                    // The first tickets have ids up to 40 and the step differs each time, so 100 +
                    // step cannot repeat an id.
                    added.id = 100 + step;
                    portal_list.insert(portal_list.begin() + static_cast<std::ptrdiff_t>(
                                                                 random() % portal_list.size()),
                                       added);
                }
                refresh();
                break;
            }
            case 1:
                done = "same list";
                refresh();
                break;
            case 2: {
                done = "texts cached";
                const std::int64_t id = any_id();
                // 0 writes the description only, 1 the search text only, 2 both.
                const auto which = random() % 3;  // either cache or both
                {
                    std::lock_guard lock(ctx.state->mutex);
                    if (which != 1) {
                        ctx.state->value.description_cache[id] = "Кэш " + std::to_string(step);
                    }
                    if (which != 0) {
                        // Two possible marks, so a later write can move a ticket from the "метка
                        // 1" search to "метка 2" and a kept search text would show.
                        ctx.state->value.search_text_cache[id] =
                            "метка " + std::to_string(1 + random() % 2);
                    }
                }
                workflows::apply_ticket_list(window, ctx);
                break;
            }
            case 3:
                done = "unread mark cleared";
                workflows::clear_ticket_unread_flag(*ctx.state, any_id());
                workflows::apply_ticket_list(window, ctx);
                break;
            case 4:
                done = "search";
                window.set_ticket_search(searches[random() % std::size(searches)]);
                workflows::apply_ticket_list(window, ctx);
                break;
            case 5:
                done = "hide-completed click";
                window.set_hide_closed_tickets(!window.hide_closed_tickets());
                workflows::apply_ticket_list(window, ctx);
                break;
            case 6: {
                done = "texts cached and a mark cleared while the list is read";
                TicketSummary& ticket = portal_list[random() % portal_list.size()];
                ticket.subject += "?";
                // The reply is built from the texts as they are now. What changes below, before it
                // is finished, is newer than the rows it carries, and the final rows must show the
                // newer texts.
                workflows::TicketListReply reply =
                    workflows::compare_ticket_list(*ctx.state, portal_list);
                {
                    std::lock_guard lock(ctx.state->mutex);
                    // Half of the time this takes the ticket whose row the comparison has just
                    // built, the case where a stale row could overwrite a newer text.
                    const std::int64_t id = random() % 2 == 0 ? ticket.id : any_id();
                    ctx.state->value.description_cache[id] = "Пока читался " + std::to_string(step);
                }
                if (random() % 2 == 0) {
                    workflows::clear_ticket_unread_flag(*ctx.state, any_id());
                }
                if (random() % 2 == 0) {
                    // Now and then the UI thread applies the list in between, so the reply also
                    // meets rows built after it was.
                    workflows::apply_ticket_list(window, ctx);
                }
                workflows::finish_ticket_list(window, ctx, std::move(reply));
                break;
            }
            default:
                done = "rows emptied, as the window's reset does";
                window.set_ticket_rows({});
                workflows::apply_ticket_list(window, ctx);
        }
        // Checked after every step, so the message names the first operation that went wrong and
        // not a later one that merely shows it.
        ASSERT_EQ(window.ticket_rows_model().rows(), rows_from_scratch())
            << "step " << step << ": " << done;
    }
}

// The list worker builds every row of a first list, and later only the rows
// of the tickets that changed; the UI thread builds none of them.
TEST_F(TicketRowsRebuild, TheWorkerBuildsTheRowsTheShownOnesLack) {
    // Nothing is shown yet, so all 40 rows are built. The comparison gets no window, so the search
    // and the hide choice have no part in the count.
    workflows::TicketListReply first = workflows::compare_ticket_list(*ctx.state, portal_list);
    EXPECT_EQ(first.built.size(), portal_list.size());
    workflows::finish_ticket_list(window, ctx, std::move(first));
    EXPECT_EQ(window.ticket_rows_model().rows(), rows_from_scratch());

    // Index 7 is ticket 8. `index` in the reply is the place in the list, not the id, hence the 7
    // expected below.
    portal_list[7].subject = "Изменена";
    workflows::TicketListReply second = workflows::compare_ticket_list(*ctx.state, portal_list);
    ASSERT_EQ(second.built.size(), 1u);
    EXPECT_EQ(second.built[0].index, 7u);
    EXPECT_EQ(second.built[0].built.row.subject, QStringLiteral("Изменена"));
    workflows::finish_ticket_list(window, ctx, std::move(second));
    EXPECT_EQ(window.ticket_rows_model().rows(), rows_from_scratch());
    // Once the second reply is finished, its row counts as shown, so comparing the same list again
    // leaves nothing to build.
    EXPECT_TRUE(workflows::compare_ticket_list(*ctx.state, portal_list).built.empty());
}

}  // namespace
}  // namespace vozor
