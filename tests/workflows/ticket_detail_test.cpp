// The ticket page's workflows through MainWindow's callbacks with no QML
// loaded: opening a ticket, its notifications, sending a comment with files,
// and downloading an attachment, against the fake portal.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/state.h"
#include "fake_portal.h"
#include "flow_support.h"
#include "new_ticket_fixture.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "support/gate.h"
#include "support/wait_until.h"
#include "workflows/sent_words.h"
#include "workflows/ticket_detail.h"
#include "workflows/workflow_state.h"

namespace vozor {
namespace {

namespace fs = std::filesystem;
using fakeportal::RecordedRequest;
using fakeportal::Reply;
using nlohmann::json;

// A ticket answer; `extra` overrides or adds fields.
std::string ticket_json(std::int64_t id, const std::string& subject, json extra = json::object()) {
    // The lists start as empty arrays and not as null, so a test that says nothing about comments,
    // files or watchers still gets a complete answer.
    json ticket = {{"id", id},
                   {"subject", subject},
                   {"description", "Не печатает"},
                   {"status", "Новая"},
                   {"statusId", 1},
                   {"priority", "Высокий"},
                   {"comments", json::array()},
                   {"attachments", json::array()},
                   {"watchers", json::array()}};
    // update works on top-level keys: a key already in the ticket is replaced whole and a new one
    // is added. With {"description", "Напечатал"} as extra, the description changes and the other
    // fields stay.
    ticket.update(extra);
    return ticket.dump();
}

// The read flag defaults to false because marking on open concerns unread entries; a test passes
// true to put in one that must be left out.
json notification(std::int64_t id, std::int64_t ticket_id, bool read = false) {
    return {{"id", id}, {"isRead", read}, {"ticketId", ticket_id}};
}

std::string notifications_json(std::vector<json> list) {
    // The copy with = turns the vector into a JSON array, and an empty vector into [] and not
    // null. Braces around the vector could be read as an initializer list and nest the array one
    // level deeper.
    const json items = list;
    // The count is taken from the array itself, so it can't disagree with the list that goes with
    // it.
    return json{{"count", items.size()}, {"notifications", items}, {"lastId", 0}}.dump();
}

using test::Gate;
using test::wait_until;

// Fixture for the tests that talk to the portal. It redirects the home folder into the portal's
// scratch folder, gives ticket 42 a working set of replies, and keeps the gates that let a test
// stop a request halfway and act on the window before the answer comes.
class TicketDetailFlow : public newticket_test::NewTicketFixture {
protected:
    // The base set-up runs first because the lines after it already use the portal and the window
    // it prepares.
    void SetUp() override {
        NewTicketFixture::SetUp();
        // Downloads land below HOME, so it points into the scratch folder. The XDG download
        // variable is removed because a value from the developer's own session could send the
        // files elsewhere.
        home = fs::path(portal.scratch_folder()) / "home";
        fs::create_directories(home / "Downloads");
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::unsetenv("XDG_DOWNLOAD_DIR");
        // The tests start from the ticket list, whose page number is 1. Checks for page 1 further
        // down therefore mean that an open was refused, failed or was dropped.
        window.set_current_page(MainWindow::TicketsPage);

        // Defaults for a plain open of ticket 42 with no notifications. A test that needs another
        // answer sets the same route again before it acts.
        portal.set_reply("GET", "/api/tickets/42", Reply::json(200, ticket_json(42, "Принтер")));
        portal.set_reply("GET", "/api/notifications", Reply::json(200, notifications_json({})));
        portal.set_reply("POST", "/api/notifications/read", Reply::json(200, "{}"));
    }

    void TearDown() override {
        // The gates go first: a test that stops at a failed ASSERT can leave a handler waiting,
        // and the base tear-down would then wait for a worker that can't finish.
        for (const auto& gate : gates) {
            gate->open();
        }
        NewTicketFixture::TearDown();
    }

    // A gate that TearDown opens before it waits for the workers. Routes hold
    // it by a counted handle, so a request still waiting when the test's body
    // ends never finds it gone.
    std::shared_ptr<Gate> new_gate() { return gates.emplace_back(std::make_shared<Gate>()); }

    // Makes the route answer `reply` only once the gate it gives opens.
    std::shared_ptr<Gate> hold(const std::string& method, const std::string& path, Reply reply) {
        // The handler captures the gate and the reply by value, so both outlive this call. The
        // tests look for the held request in the portal's list while its gate is still shut, which
        // relies on the portal recording a request before its handler returns.
        std::shared_ptr<Gate> gate = new_gate();
        portal.set_handler(method, path, [gate, reply](const RecordedRequest&) {
            gate->wait();
            return reply;
        });
        return gate;
    }

    // Opens a ticket and lets the work it starts run to its end. Tests about overlapping opens
    // call window.open_ticket directly instead, since they must act while the answer is still out.
    void open_ticket(qint64 id) {
        window.open_ticket(id);
        settle();
    }

    // "Добавить файл" of the comment, answered with a new file of `size` bytes.
    PendingAttachment pend(const std::string& name, std::size_t size = 16) {
        // The request for a file comes before the answer, because the chooser needs a pending
        // question to answer. The new file is then read back as the last pending one, which holds
        // as long as files are appended in the order they were picked.
        window.add_comment_file();
        chooser->answer({make_file(name, size)});
        const std::vector<PendingAttachment> now_pending = pending();
        EXPECT_FALSE(now_pending.empty());
        // back() on an empty vector is undefined, so a failed pick gives a default attachment and
        // the test goes on to report its own mismatches.
        return now_pending.empty() ? PendingAttachment{} : now_pending.back();
    }

    // Opens ticket 42 and sends `text` with the file "a.txt", whose upload
    // waits at the gate it gives.
    std::shared_ptr<Gate> start_held_send(const QString& text) {
        // The routes, the draft and the gate must be in place before send_comment, or the upload
        // could be answered before the test gets to act.
        portal.set_reply("POST", "/api/tickets/42/comments",
                         Reply::json(200, R"({"id":77,"body":"текст","isInternal":false})"));
        open_ticket(42);
        pend("a.txt");
        window.set_comment_text(text);
        auto upload = hold("POST", "/api/tickets/42/attachments", Reply::json(200, "{}"));
        window.send_comment();
        // A file is uploaded with the id of its comment, so once the upload request is seen the
        // comment itself has been accepted. What a test does next happens between those two steps
        // of the send.
        EXPECT_TRUE(wait_until(
            [&] { return !portal.requests_to("POST", "/api/tickets/42/attachments").empty(); }));
        return upload;
    }

    // What the comment editor does for an edit of the user: tells its place,
    // then hands over its text.
    void edit_comment(qsizetype position, qsizetype removed, const QString& inserted) {
        // Positions count UTF-16 units, as QString does. On "текст", edit_comment(5, 0, " и ещё")
        // reports 0 removed and 6 added at 5, then sets "текст и ещё". The report goes first so
        // that the send in progress knows of the edit when the new text arrives.
        window.comment_edited(static_cast<int>(position), static_cast<int>(removed),
                              static_cast<int>(inserted.size()));
        QString text = window.comment_text();
        window.set_comment_text(text.replace(position, removed, inserted));
    }

    // Workers share this state, so the list is copied under its mutex and the caller can compare
    // the copy without holding the lock.
    std::vector<PendingAttachment> pending() const {
        std::lock_guard lock(ctx.state->mutex);
        return ctx.state->value.comment_attachments;
    }

    // Lists the requests in the order the portal recorded them, as "GET /path?query". The question
    // mark is left out when there is no query, so the expected strings can be written as plain
    // paths.
    std::vector<std::string> paths() const {
        std::vector<std::string> seen;
        for (const RecordedRequest& request : portal.requests()) {
            seen.push_back(request.method + " " + request.path +
                           (request.query.empty() ? "" : "?" + request.query));
        }
        return seen;
    }

    // The checks are EXPECT and not ASSERT, so a wrong title doesn't hide a wrong text, and the
    // calling test carries on.
    void expect_dialog(const QString& title, const QString& text) {
        EXPECT_TRUE(window.dialog_visible());
        EXPECT_EQ(window.dialog_title(), title);
        EXPECT_EQ(window.dialog_message(), text);
    }

    fs::path home;
    // Holds the gates handed out by new_gate, so that TearDown can reach those whose test no
    // longer does.
    std::vector<std::shared_ptr<Gate>> gates;
};

TEST_F(TicketDetailFlow, OpeningMarksItsUnreadNotificationsAndReloadsTheLists) {
    // The two replies are given in turn: the first answers the search for unread entries, the
    // second the reload after marking. The first list has 12 twice, 9 for another ticket and 3
    // already read, so the ids to mark come down to 5 and 12.
    portal.set_replies(
        "GET", "/api/notifications",
        {Reply::json(200, notifications_json({notification(12, 42), notification(5, 42),
                                              notification(12, 42), notification(9, 43),
                                              notification(3, 42, true)})),
         Reply::json(200, notifications_json({notification(9, 43)}))});
    {
        // The block ends the lock before open_ticket runs, since the open works on the same state
        // and would otherwise wait for this mutex.
        std::lock_guard lock(ctx.state->mutex);
        TicketSummary row;
        row.id = 42;
        row.subject = "Принтер";
        row.has_unread = true;
        ctx.state->value.tickets.push_back(row);
    }

    open_ticket(42);

    const std::vector<std::string> expected = {
        "GET /api/tickets/42", "GET /api/notifications?unread=true&unreadOnly=true&limit=200",
        "POST /api/notifications/read"};
    const std::vector<std::string> seen = paths();
    // Three requests have a fixed order and at least two reloads follow. This must be an ASSERT
    // because the iterators below step three places into the list.
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 3), expected);
    // The reloads may arrive in either order, so they are counted and not compared by position.
    const std::vector<std::string> reloads(seen.begin() + 3, seen.end());
    EXPECT_EQ(std::ranges::count(reloads,
                                 "GET /api/notifications?unread=false&unreadOnly=false&limit=200"),
              1);
    EXPECT_EQ(std::ranges::count(reloads, "GET /api/notifications/unread-count"), 1);
    const auto marks = portal.requests_to("POST", "/api/notifications/read");
    ASSERT_EQ(marks.size(), 1u);
    // The ids go out sorted and without the duplicate. The inner {5, 12} becomes an array and not
    // a key and value, since its first item is no string.
    EXPECT_EQ(json::parse(marks[0].body), json({{"ids", {5, 12}}}));
    EXPECT_EQ(portal.requests_to("GET", "/api/tickets/42")[0].header("authorization"),
              "Bearer access-1");

    // 7 is the number of the ticket page, where a successful open ends.
    EXPECT_EQ(window.current_page(), 7);
    EXPECT_EQ(window.ticket_id(), 42);
    EXPECT_EQ(window.ticket_subject(), QStringLiteral("Принтер"));
    // The row was added with its unread flag set and no summary, so these checks see what the open
    // wrote into the list: the flag cleared and the summary taken from the ticket's description.
    ASSERT_EQ(window.ticket_rows_model().rows().size(), 1u);
    EXPECT_FALSE(window.ticket_rows_model().rows()[0].has_unread);
    EXPECT_EQ(window.ticket_rows_model().rows()[0].summary, QStringLiteral("Не печатает"));
    // One row, number 9, is what the second reply holds; five would mean the list still showed the
    // first one.
    EXPECT_EQ(window.notification_rows_model().rows().size(), 1u);
    EXPECT_FALSE(window.dialog_visible());
}

TEST_F(TicketDetailFlow, WithoutUnreadNotificationsOnlyTheCountIsReloaded) {
    // The one unread entry belongs to ticket 43, so there is nothing to mark for 42. The single
    // list request below is the search itself; a second would be a needless reload.
    portal.set_reply("GET", "/api/notifications",
                     Reply::json(200, notifications_json({notification(9, 43)})));
    open_ticket(42);
    EXPECT_TRUE(portal.requests_to("POST", "/api/notifications/read").empty());
    EXPECT_EQ(portal.requests_to("GET", "/api/notifications").size(), 1u);
    EXPECT_EQ(portal.requests_to("GET", "/api/notifications/unread-count").size(), 1u);
    EXPECT_EQ(window.current_page(), 7);
}

TEST_F(TicketDetailFlow, IdsBeyond32BitsAreRequestedAndIdsBelowOneAreNot) {
    // 5000000001 is above 2^32 = 4294967296. Cut to 32 bits it would become 705032705, and the
    // request would go to a route for another ticket.
    portal.set_reply("GET", "/api/tickets/5000000001",
                     Reply::json(200, ticket_json(5000000001, "Большой")));
    open_ticket(0);
    open_ticket(-3);
    window.open_notification_ticket(0);
    settle();
    // Both ways in, the ticket list and a notification, turn down ids of 0 or less before a
    // request is made, and the page stays where it was.
    EXPECT_TRUE(portal.requests().empty());
    EXPECT_EQ(window.current_page(), 1);

    window.open_notification_ticket(5000000001);
    settle();
    EXPECT_EQ(window.ticket_id(), 5000000001);
    EXPECT_EQ(window.current_page(), 7);
}

TEST_F(TicketDetailFlow, OnlyTheLatestOpenIsShownAndALateReplyStaysOffScreen) {
    // The first open is stuck at its gate while the second one completes, so the answers come in
    // the reverse order of the clicks.
    const auto slow_a = hold("GET", "/api/tickets/41", Reply::json(200, ticket_json(41, "Первая")));
    window.open_ticket(41);
    // Without this wait the second open could overtake the first before its request was sent, and
    // the test would no longer cover a late answer.
    ASSERT_TRUE(wait_until([&] { return !portal.requests_to("GET", "/api/tickets/41").empty(); }));
    window.open_ticket(42);
    ASSERT_TRUE(wait_until([&] { return window.ticket_id() == 42; }));
    slow_a->open();
    settle();
    EXPECT_EQ(window.ticket_id(), 42);
    EXPECT_EQ(window.ticket_subject(), QStringLiteral("Принтер"));

    // The user moves to the profile page before the reply arrives.
    const auto slow_again =
        hold("GET", "/api/tickets/41", Reply::json(200, ticket_json(41, "Первая")));
    // Going back to the list first gives the third open the same starting page as a normal click.
    window.set_current_page(MainWindow::TicketsPage);
    window.open_ticket(41);
    window.set_current_page(MainWindow::ProfilePage);
    // The gate was shut during the page change, so the answer surely comes after it. The page
    // stays 3 and the ticket shown before, 42, is still the one held by the window.
    slow_again->open();
    settle();
    EXPECT_EQ(window.current_page(), 3);
    EXPECT_EQ(window.ticket_id(), 42);
}

TEST_F(TicketDetailFlow, AReplyAfterSignOutOrWithTheWindowGoneChangesNothing) {
    const auto held = hold("GET", "/api/tickets/42", Reply::json(200, ticket_json(42, "Принтер")));
    window.open_ticket(42);
    ASSERT_TRUE(wait_until([&] { return !portal.requests_to("GET", "/api/tickets/42").empty(); }));
    // A new generation is what makes work begun earlier stale. The held answer is a good one, so
    // without that check it would fill the window and the id would become 42 instead of 0.
    workflows::begin_new_generation(ctx);
    held->open();
    settle();
    EXPECT_EQ(window.current_page(), 1);
    EXPECT_EQ(window.ticket_id(), 0);

    // This answer is an error on purpose: if it were still handled, it would try to show a dialog.
    const auto stalled = hold("GET", "/api/tickets/42", Reply::json(500, ""));
    auto doomed = std::make_unique<MainWindow>();
    // The copied context gets its own window and its own hooks, so registering the handlers again
    // leaves those of the fixture's window untouched.
    AppContext other = ctx;
    other.window = doomed.get();
    other.hooks = std::make_shared<AppHooks>();
    register_workflow_handlers(other);
    doomed->set_current_page(MainWindow::TicketsPage);
    doomed->open_ticket(42);
    // The count is 2 because the request from the first half of the test is still in the portal's
    // list.
    ASSERT_TRUE(
        wait_until([&] { return portal.requests_to("GET", "/api/tickets/42").size() == 2; }));
    // The window must be destroyed before the gate opens; the answer then comes back to a window
    // that no longer exists and has to be dropped without touching it.
    doomed.reset();
    stalled->open();
    settle();
    EXPECT_FALSE(window.dialog_visible());
}

TEST_F(TicketDetailFlow, AFailedOpenShowsTheReasonAndLeavesThePage) {
    // An open that fails goes back to page 1 and stops there: with no ticket shown there are no
    // notifications to mark, and neither the list nor the count is asked for.
    portal.set_reply("GET", "/api/tickets/42",
                     Reply::json(404, R"({"message":"Заявка не найдена"})"));
    open_ticket(42);
    EXPECT_EQ(window.current_page(), 1);
    EXPECT_TRUE(window.dialog_visible());
    EXPECT_EQ(window.dialog_title(), QStringLiteral("Ошибка"));
    EXPECT_FALSE(window.dialog_message().isEmpty());
    EXPECT_TRUE(portal.requests_to("GET", "/api/notifications").empty());
    EXPECT_TRUE(portal.requests_to("GET", "/api/notifications/unread-count").empty());
}

TEST_F(TicketDetailFlow, ReopeningTheShownTicketKeepsTheCommentAndAnotherDropsIt) {
    portal.set_reply("GET", "/api/tickets/43", Reply::json(200, ticket_json(43, "Сеть")));
    open_ticket(42);
    window.set_comment_text(QStringLiteral("черновик"));
    pend("a.txt");
    // Leaving the ticket page must not drop the draft by itself; what decides is which ticket is
    // opened next.
    window.set_current_page(MainWindow::TicketsPage);

    open_ticket(42);
    EXPECT_EQ(window.current_page(), 7);
    EXPECT_EQ(window.comment_text(), QStringLiteral("черновик"));
    EXPECT_EQ(pending().size(), 1u);

    // The draft belongs to one ticket. Opening 43 has to clear it in three places: the editor's
    // text, the pending files in the shared state and the rows that show them. A file left in one
    // of them could go out with a comment to the wrong ticket.
    window.set_current_page(MainWindow::TicketsPage);
    open_ticket(43);
    EXPECT_EQ(window.ticket_id(), 43);
    EXPECT_EQ(window.comment_text(), QString());
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(window.comment_attachment_rows_model().rows().size(), 0u);
}

TEST_F(TicketDetailFlow, ABlankCommentIsRefusedWithoutARequest) {
    open_ticket(42);
    // Drops the requests made by the open, so the empty list below speaks for the send alone.
    portal.clear_requests();
    window.set_comment_text(QStringLiteral("  \n\t \n"));
    // An old error is planted so the test can tell a message that was cleared from one that was
    // never set.
    window.set_comment_message(QStringLiteral("старое"));
    window.set_comment_message_is_error(true);
    window.send_comment();
    settle();
    expect_dialog(QStringLiteral("Ошибка"), QStringLiteral("Введите комментарий"));
    EXPECT_TRUE(portal.requests().empty());
    // The refused text stays just as typed; trimming serves the check and the request, not the
    // editor.
    EXPECT_EQ(window.comment_text(), QStringLiteral("  \n\t \n"));
    EXPECT_EQ(window.comment_message(), QString());
    EXPECT_FALSE(window.comment_message_is_error());
}

TEST_F(TicketDetailFlow, ACommentGoesOutTrimmedWithItsFilesAndTheTicketReloads) {
    portal.set_reply("POST", "/api/tickets/42/comments",
                     Reply::json(200, R"({"id":77,"body":"текст","isInternal":false})"));
    portal.set_reply("POST", "/api/tickets/42/attachments", Reply::json(200, "{}"));
    open_ticket(42);
    pend("a.txt");
    pend("b.png");
    window.set_comment_text(QStringLiteral("  текст  "));
    // After this the single GET of ticket 42 checked below can only be the reload that follows the
    // send.
    portal.clear_requests();

    window.send_comment();
    // Both calls are made before anything settles, so the second finds the first still running. If
    // it weren't ignored, the comment would be posted twice.
    window.send_comment();  // the second click while the first send runs
    settle();

    const auto comments = portal.requests_to("POST", "/api/tickets/42/comments");
    ASSERT_EQ(comments.size(), 1u);
    const json body = json::parse(comments[0].body);
    EXPECT_EQ(body["body"], "текст");
    EXPECT_EQ(body["isInternal"], false);
    EXPECT_TRUE(body.contains("technicalInfo"));
    const auto uploads = portal.requests_to("POST", "/api/tickets/42/attachments");
    // Each file has a request of its own, in the order the files were added, which is why the
    // index picks the expected name.
    ASSERT_EQ(uploads.size(), 2u);
    for (std::size_t i = 0; i < uploads.size(); ++i) {
        std::vector<std::string> names;
        for (const auto& part : uploads[i].parts) {
            names.push_back(part.name);
            // 77 is the id from the answer to the comment. The uploads can't start before that
            // answer, since they need it to attach the file to the right comment.
            if (part.name == "commentId") {
                EXPECT_EQ(part.content, "77");
            }
            if (part.name == "file") {
                EXPECT_EQ(part.file_name, i == 0 ? "a.txt" : "b.png");
            }
        }
        // The order of the parts in a multipart body has no meaning here, so the names are sorted
        // before they are compared.
        std::ranges::sort(names);
        EXPECT_EQ(names, (std::vector<std::string>{"commentId", "file"}));
    }
    expect_dialog(QStringLiteral("Информация"), QStringLiteral("Комментарий отправлен"));
    EXPECT_EQ(window.comment_text(), QString());
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(window.comment_attachment_rows_model().rows().size(), 0u);
    EXPECT_EQ(portal.requests_to("GET", "/api/tickets/42").size(), 1u);
    EXPECT_EQ(window.current_page(), 7);
}

TEST_F(TicketDetailFlow, AFailedUploadKeepsTheFilesThatWereNotSent) {
    portal.set_reply("POST", "/api/tickets/42/comments",
                     Reply::json(200, R"({"id":77,"body":"текст","isInternal":false})"));
    open_ticket(42);
    pend("a.txt");
    const PendingAttachment second = pend("b.txt");
    const PendingAttachment third = pend("c.txt");
    window.set_comment_text(QStringLiteral("текст"));

    const auto uploads = new_gate();
    portal.set_handler("POST", "/api/tickets/42/attachments",
                       [uploads, count = std::make_shared<int>(0)](const RecordedRequest&) {
                           if (++*count == 1) {
                               return Reply::json(200, "{}");
                           }
                           uploads->wait();
                           return Reply::json(400, R"({"message":"Слишком большой"})");
                       });
    window.send_comment();
    // Two requests mean that a.txt has been answered and b.txt is waiting, so the edits below fall
    // in the middle of the send.
    ASSERT_TRUE(wait_until(
        [&] { return portal.requests_to("POST", "/api/tickets/42/attachments").size() == 2; }));
    // The send took its list of files when it began. This one is not in it, so it is neither
    // uploaded nor named in the failure, yet it must still be pending at the end.
    const PendingAttachment late = pend("d.txt");  // added while the upload runs
    edit_comment(5, 0, QStringLiteral(" и ещё"));
    // The sent words go as an edit of the editor, not a text set whole.
    std::vector<std::pair<int, int>> taken;
    QObject::connect(&window, &MainWindow::text_taken,
                     [&](const QString& editor, int at, int length) {
                         EXPECT_EQ(editor, QStringLiteral("comment_text"));
                         taken.emplace_back(at, length);
                     });
    uploads->open();
    settle();
    // "текст" is five units long and still stands at the start, so the window takes 5 at 0 and
    // leaves " и ещё", which the user added meanwhile.
    EXPECT_EQ(taken, (std::vector<std::pair<int, int>>{{0, 5}}));

    // The third is tried too, and fails as the second did.
    EXPECT_EQ(portal.requests_to("POST", "/api/tickets/42/attachments").size(), 3u);
    expect_dialog(QStringLiteral("Ошибка"),
                  QStringLiteral("Комментарий отправлен, но не удалось загрузить вложения: "
                                 "Сервер вернул ошибку. Проверьте введенные данные.\n"
                                 "Не загружены: b.txt, c.txt"));
    // Only a.txt has left the list. The failed files keep their order ahead of the late one, so
    // sending again would retry them.
    EXPECT_EQ(pending(), (std::vector<PendingAttachment>{second, third, late}));
    EXPECT_EQ(window.comment_attachment_rows_model().rows().size(), 3u);
    EXPECT_EQ(window.comment_text(), QStringLiteral(" и ещё"));
}

// While a slow answer is awaited the user selects the sent text and types a new comment over
// it that begins with the same word: the whole new comment stays.
TEST_F(TicketDetailFlow, ACommentTypedOverTheSentOneStaysWhole) {
    const auto answer = new_gate();
    portal.set_handler("POST", "/api/tickets/42/comments", [answer](const RecordedRequest&) {
        answer->wait();
        return Reply::json(200, R"({"id":77,"body":"abc","isInternal":false})");
    });
    open_ticket(42);
    window.set_comment_text(QStringLiteral("abc"));
    window.send_comment();
    ASSERT_TRUE(wait_until(
        [&] { return portal.requests_to("POST", "/api/tickets/42/comments").size() == 1; }));
    // Replacing all three letters ends the sent text, even though the new one will begin alike.
    // Comparing the beginnings alone would take "abc" from "abc def" and leave " def".
    edit_comment(0, 3, QStringLiteral("a"));
    const QString rest = QStringLiteral("bc def");
    // Each letter is its own edit, as in real typing. The place is i + 1 because "a" already
    // stands at 0.
    for (qsizetype i = 0; i < rest.size(); ++i) {
        edit_comment(i + 1, 0, rest.mid(i, 1));
    }
    answer->open();
    settle();
    expect_dialog(QStringLiteral("Информация"), QStringLiteral("Комментарий отправлен"));
    EXPECT_EQ(window.comment_text(), QStringLiteral("abc def"));
}

TEST_F(TicketDetailFlow, AFailedCommentKeepsTextAndFiles) {
    // The comment itself is refused, so there is no id to attach files to: no upload is tried,
    // nothing is reloaded, and the draft stays ready for another attempt.
    portal.set_reply("POST", "/api/tickets/42/comments",
                     Reply::json(403, R"({"message":"Нет доступа"})"));
    open_ticket(42);
    pend("a.txt");
    window.set_comment_text(QStringLiteral("текст"));
    portal.clear_requests();
    window.send_comment();
    settle();
    EXPECT_EQ(window.dialog_title(), QStringLiteral("Ошибка"));
    EXPECT_FALSE(window.dialog_message().isEmpty());
    EXPECT_EQ(window.comment_text(), QStringLiteral("текст"));
    EXPECT_EQ(pending().size(), 1u);
    EXPECT_TRUE(portal.requests_to("POST", "/api/tickets/42/attachments").empty());
    EXPECT_TRUE(portal.requests_to("GET", "/api/tickets/42").empty());
}

// The page the user went to while a send ran stays; the reload refreshes
// the caches but fills no page.
TEST_F(TicketDetailFlow, ASendThatEndsAfterTheUserLeftKeepsThemWhereTheyWent) {
    const auto upload = start_held_send(QStringLiteral("текст"));
    // The user leaves while the upload is held. The new reply is set before the gate opens, so the
    // reload surely gets the changed description.
    window.set_current_page(MainWindow::TicketsPage);
    portal.set_reply("GET", "/api/tickets/42",
                     Reply::json(200, ticket_json(42, "Принтер", {{"description", "Напечатал"}})));
    upload->open();
    settle();

    expect_dialog(QStringLiteral("Информация"), QStringLiteral("Комментарий отправлен"));
    EXPECT_EQ(window.current_page(), 1);
    // One request is from the open and one from the reload. The two checks after it tell the
    // targets apart: the cache has the new description, while the page's field still has the old
    // one.
    EXPECT_EQ(portal.requests_to("GET", "/api/tickets/42").size(), 2u);
    EXPECT_EQ(snapshot(*ctx.state).description_cache.texts().at(42), "Напечатал");
    EXPECT_EQ(window.ticket_description(), QStringLiteral("Не печатает"));
    // The draft was this ticket's: it went out and is gone.
    EXPECT_EQ(window.comment_text(), QString());
    EXPECT_TRUE(pending().empty());
}

// While A's send runs the user opens B, writes there and sends B's comment:
// each send takes only its own text and files, and A's end leaves B's page,
// draft and files alone.
TEST_F(TicketDetailFlow, ACommentSentWhileAnotherTicketIsOpenTouchesOnlyItsOwn) {
    portal.set_reply("GET", "/api/tickets/43", Reply::json(200, ticket_json(43, "Сеть")));
    portal.set_reply("POST", "/api/tickets/43/comments",
                     Reply::json(200, R"({"id":78,"body":"про сеть","isInternal":false})"));
    portal.set_reply("POST", "/api/tickets/43/attachments", Reply::json(200, "{}"));
    const auto upload_a = start_held_send(QStringLiteral("про принтер"));

    window.open_ticket(43);
    ASSERT_TRUE(wait_until([&] { return window.ticket_id() == 43; }));
    // The editor is already empty for the new ticket although A's send hasn't ended, so B's draft
    // starts from nothing.
    EXPECT_EQ(window.comment_text(), QString());
    pend("b.txt");
    window.set_comment_text(QStringLiteral("про сеть"));
    window.send_comment();
    // A's upload is still held, so the test waits for B's dialog itself instead of for all work to
    // end.
    ASSERT_TRUE(wait_until([&] { return window.dialog_visible(); }));
    expect_dialog(QStringLiteral("Информация"), QStringLiteral("Комментарий отправлен"));
    // Both sends end with the same words. Closing B's dialog makes sure the one seen later was
    // opened by A.
    window.set_dialog_visible(false);
    const auto comments_b = portal.requests_to("POST", "/api/tickets/43/comments");
    ASSERT_EQ(comments_b.size(), 1u);
    EXPECT_EQ(json::parse(comments_b[0].body)["body"], "про сеть");

    // A second draft for B is in the editor when A ends. A clean-up that emptied the editor
    // without looking at the ticket would wipe this text and c.txt.
    window.set_comment_text(QStringLiteral("ещё про сеть"));
    const PendingAttachment c = pend("c.txt");
    upload_a->open();
    settle();

    expect_dialog(QStringLiteral("Информация"), QStringLiteral("Комментарий отправлен"));
    EXPECT_EQ(window.current_page(), 7);
    EXPECT_EQ(window.ticket_id(), 43);
    EXPECT_EQ(window.ticket_subject(), QStringLiteral("Сеть"));
    EXPECT_EQ(window.comment_text(), QStringLiteral("ещё про сеть"));
    EXPECT_EQ(pending(), std::vector<PendingAttachment>{c});
    EXPECT_EQ(window.comment_attachment_rows_model().rows().size(), 1u);
    // Gathers the uploaded file names for one route, skipping the other parts, so a file sent to
    // the wrong ticket shows up in the wrong list.
    const auto file_names = [&](const std::string& path) {
        std::vector<std::string> names;
        for (const RecordedRequest& request : portal.requests_to("POST", path)) {
            for (const auto& part : request.parts) {
                if (part.name == "file") {
                    names.push_back(part.file_name);
                }
            }
        }
        return names;
    };
    EXPECT_EQ(file_names("/api/tickets/42/attachments"), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(file_names("/api/tickets/43/attachments"), std::vector<std::string>{"b.txt"});
    // A's reload went out and showed nothing.
    EXPECT_EQ(portal.requests_to("GET", "/api/tickets/42").size(), 2u);
}

// The reload after a send never makes an open that started before it
// answered stale.
TEST_F(TicketDetailFlow, AnOpenStartedDuringTheSendWinsOverTheReload) {
    const auto upload = start_held_send(QStringLiteral("текст"));
    // B's answer is held as well, which lets the test choose the order: A's reload first, then B.
    const auto open_b = hold("GET", "/api/tickets/43", Reply::json(200, ticket_json(43, "Сеть")));
    window.open_ticket(43);
    ASSERT_TRUE(wait_until([&] { return !portal.requests_to("GET", "/api/tickets/43").empty(); }));

    // The send ends and its reload fills A's page while B is on its way.
    portal.set_reply("GET", "/api/tickets/42",
                     Reply::json(200, ticket_json(42, "Принтер (с ответом)")));
    upload->open();
    // Waiting for the new subject proves that the reload has been shown before B's answer is
    // released. If the reload counted as a newer open, B's answer would be thrown away and the
    // page would stay on 42.
    ASSERT_TRUE(wait_until(
        [&] { return window.ticket_subject() == QStringLiteral("Принтер (с ответом)"); }));
    open_b->open();
    settle();
    EXPECT_EQ(window.ticket_id(), 43);
    EXPECT_EQ(window.ticket_subject(), QStringLiteral("Сеть"));
    EXPECT_EQ(window.current_page(), 7);
}

// The failure's text as it came, with its full stop or without one, then
// the files that stayed behind.
TEST_F(TicketDetailFlow, TheUploadFailureTextCarriesTheReasonAsItCame) {
    // Pairs the message the portal sends with the reason the dialog must give.
    struct Case {
        const char* portal_message;
        const char* reason;
    };
    // The first message is a code the client has its own words for; the second is not, so the
    // general text for a bad request takes its place. One reason ends without a full stop and the
    // other with one, and the line break follows both unchanged.
    const Case cases[] = {
        {"attachment_max_size_exceeded", "Превышен разрешенный максимальный размер файла"},
        {"Файл повреждён", "Сервер вернул ошибку. Проверьте введенные данные."},
    };
    portal.set_reply("POST", "/api/tickets/42/comments",
                     Reply::json(200, R"({"id":77,"body":"текст","isInternal":false})"));
    open_ticket(42);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.portal_message);
        // The files of a failed send stay pending. Without this the second round would start with
        // the first round's a.txt and b.txt and name four files.
        workflows::clear_comment_attachments(window, ctx);
        pend("a.txt");
        pend("b.txt");
        portal.set_reply("POST", "/api/tickets/42/attachments",
                         Reply::json(400, json{{"message", test.portal_message}}.dump()));
        window.set_comment_text(QStringLiteral("текст"));
        window.send_comment();
        settle();
        expect_dialog(QStringLiteral("Ошибка"),
                      QStringLiteral("Комментарий отправлен, но не удалось загрузить вложения: ") +
                          QString::fromUtf8(test.reason) +
                          QStringLiteral("\nНе загружены: a.txt, b.txt"));
        // Closes the dialog so that the next round can't pass on the one left from this round.
        window.set_dialog_visible(false);
    }
}

TEST_F(TicketDetailFlow, AttachmentsAreSavedUnderSafeFreeNames) {
    portal.set_reply("GET", "/api/attachments/7", Reply::json(200, "PDF"));
    portal.set_reply("GET", "/api/attachments/8", Reply::json(200, "#!"));
    window.download_ticket_attachment(7, QStringLiteral("отчёт.pdf"));
    settle();
    // The name is already taken now, so the second copy needs a free one and the first file must
    // stay.
    window.download_ticket_attachment(7, QStringLiteral("отчёт.pdf"));
    settle();
    // The folders in the offered name are dropped and the file goes into Downloads as evil.sh.
    // Used as it stands, the name would lead out of that folder.
    window.download_ticket_attachment(8, QStringLiteral("../../evil.sh"));
    settle();
    window.download_ticket_attachment(0, QStringLiteral("x"));
    settle();

    const auto requests = portal.requests_to("GET", "/api/attachments/7");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer access-1");
    EXPECT_TRUE(fs::exists(home / "Downloads" / "отчёт.pdf"));
    EXPECT_TRUE(fs::exists(home / "Downloads" / "отчёт (1) .pdf"));
    EXPECT_TRUE(fs::exists(home / "Downloads" / "evil.sh"));
    EXPECT_FALSE(fs::exists(home / "evil.sh"));
    // Two requests for 7 and one for 8. The download with id 0 is turned down before it reaches
    // the portal.
    EXPECT_EQ(portal.requests().size(), 3u);
    EXPECT_FALSE(window.dialog_visible());

    // This test sets no reply for attachment 9, so the download fails and the user gets a dialog;
    // the successful ones before it opened none.
    window.download_ticket_attachment(9, QStringLiteral("нет.pdf"));
    settle();
    expect_dialog(QStringLiteral("Ошибка"), QStringLiteral("Не удалось скачать файл."));
}

TEST(TicketDetailFields, ThePageTakesTheTicketAsReceivedWithEmptyTextsForWhatIsMissing) {
    TicketDetail bare;
    bare.id = 5;
    // One space, 49 letters a and ten more letters. The short form drops the space and keeps 50
    // characters, which ends it at b; counting the space would end it at the last a.
    bare.subject = " " + std::string(49, 'a') + "bcdefghijk";
    bare.status = "Новая";
    bare.priority = "Низкий";
    // Starts as a copy of the bare ticket, so the fields set below are what differs between the
    // two calls.
    TicketDetail full = bare;
    full.subject = "Принтер";
    full.category = "Сеть";
    full.requester = UserDto{.id = 1, .username = "petrov", .display_name = "Пётр"};
    full.requester_organization = "ООО Ромашка";
    // This user has no display name, unlike the requester, so the page falls back to the username.
    full.assignee = UserDto{.id = 2, .username = "sidorov"};
    full.created_at = "2024-02-01T10:00:00";
    full.due_at = "2024-02-03T12:30:00";
    full.comments = {
        CommentDto{.id = 3,
                   .body = "первый",
                   .created_at = "2024-02-01T10:00:00",
                   .author = UserDto{.id = 1, .username = "u", .display_name = "Иван"}},
        CommentDto{.id = 4, .body = "внутренний", .is_internal = true}};
    full.attachments = {AttachmentDto{.id = 7, .file_name = "отчёт.pdf"}};
    full.watchers = {UserDto{.id = 9, .username = "watcher"}};

    // A window alone is enough here: apply_ticket_detail only copies the ticket into it, with no
    // portal and no handlers.
    MainWindow window;
    workflows::apply_ticket_detail(window, bare);
    EXPECT_EQ(window.ticket_subject(), QString::fromStdString(bare.subject));
    EXPECT_EQ(window.ticket_subject_short(), QString(49, u'a') + u'b');
    // Missing people, dates and names must come out as empty text and not as a placeholder or a
    // badly formatted date.
    for (const QString& empty :
         {window.ticket_category(), window.ticket_requester(), window.ticket_organization(),
          window.ticket_assignee(), window.ticket_created_at(), window.ticket_due_at()}) {
        EXPECT_EQ(empty, QString());
    }
    EXPECT_TRUE(window.ticket_comment_rows_model().rows().empty());

    workflows::apply_ticket_detail(window, full);
    EXPECT_EQ(window.ticket_category(), QStringLiteral("Сеть"));
    EXPECT_EQ(window.ticket_requester(), QStringLiteral("Пётр"));
    EXPECT_EQ(window.ticket_organization(), QStringLiteral("ООО Ромашка"));
    EXPECT_EQ(window.ticket_assignee(), QStringLiteral("sidorov"));
    // The time is rearranged from year-first to day-first and loses its seconds; the hour stays as
    // received.
    EXPECT_EQ(window.ticket_created_at(), QStringLiteral("01.02.2024 10:00"));
    EXPECT_EQ(window.ticket_due_at(), QStringLiteral("03.02.2024 12:30"));
    const auto& comments = window.ticket_comment_rows_model().rows();
    ASSERT_EQ(comments.size(), 2u);
    EXPECT_EQ(comments[0].author, QStringLiteral("Иван"));
    EXPECT_EQ(comments[0].created_at, QStringLiteral("01.02.2024 10:00"));
    // The second comment came without an author, so its row has an empty name but keeps its text.
    EXPECT_EQ(comments[1].author, QString());
    EXPECT_EQ(comments[1].body, QStringLiteral("внутренний"));
    ASSERT_EQ(window.ticket_file_rows_model().rows().size(), 1u);
    EXPECT_EQ(window.ticket_file_rows_model().rows()[0].id, 7);
    // The attachment was given no size, which is shown as zero bytes and not left blank.
    EXPECT_EQ(window.ticket_file_rows_model().rows()[0].size_text, QStringLiteral("0 Б"));
    ASSERT_EQ(window.ticket_watcher_rows_model().rows().size(), 1u);
    EXPECT_EQ(window.ticket_watcher_rows_model().rows()[0].name, QStringLiteral("watcher"));
}

// Another ticket's comments take the shown comments' places, so the page
// keeps its row items; a reload of the shown ticket tells of its new comment
// alone.
TEST(TicketDetailFields, AnotherTicketTakesTheShownRowsPlaces) {
    // Comment ids follow from the ticket's id: ticket 2 gets 201, 202 and so on. No two tickets
    // here share a comment id, while the same ticket built again gets the same ones, as a reload
    // would.
    const auto ticket = [](std::int64_t id, std::initializer_list<const char*> bodies) {
        TicketDetail detail;
        detail.id = id;
        std::int64_t comment_id = id * 100;
        for (const char* body : bodies) {
            detail.comments.push_back(CommentDto{.id = ++comment_id, .body = body});
        }
        return detail;
    };
    MainWindow window;
    RowListModel<CommentRowData>& comments = window.ticket_comment_rows_model();
    // The first fill comes before the signals are connected, so its inserted rows aren't counted.
    workflows::apply_ticket_detail(window, ticket(1, {"а", "б", "в"}));
    int removed = 0;
    int inserted = 0;
    int changed = 0;
    // The counters count signals and not rows: a removal of several rows at once would still add
    // 1.
    QObject::connect(&comments, &QAbstractItemModel::rowsRemoved, [&] { ++removed; });
    QObject::connect(&comments, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    QObject::connect(&comments, &QAbstractItemModel::dataChanged, [&] { ++changed; });

    workflows::apply_ticket_detail(window, ticket(2, {"г", "д"}));
    ASSERT_EQ(comments.rows().size(), 2u);
    EXPECT_EQ(comments.rows()[0].body, QStringLiteral("г"));
    EXPECT_EQ(comments.rows()[1].id, 202);
    // Three rows become two: the spare row is removed, and the two that stay are overwritten with
    // one change signal each. A model reset or a full remove and insert would make the view build
    // its items anew.
    EXPECT_EQ(std::tuple(removed, inserted, changed), std::tuple(1, 0, 2));

    // The first two comments are the same as before and must give no signal; the third gives one
    // insertion.
    removed = inserted = changed = 0;
    workflows::apply_ticket_detail(window, ticket(2, {"г", "д", "е"}));
    EXPECT_EQ(comments.rows().back().body, QStringLiteral("е"));
    EXPECT_EQ(std::tuple(removed, inserted, changed), std::tuple(0, 1, 0));
}

// What a comment send leaves in the editor, after the edits made while it ran
// (each as the editor tells it: at, removed, added) and the text they left.
TEST(CommentSend, TheEditorLosesOnlyTheSentTextAsItWasSent) {
    // One edit at a position in the text as it was just before that edit, so the order of a case's
    // edits matters.
    struct Edit {
        qsizetype at;
        qsizetype removed;
        qsizetype added;
    };
    // The sent text, the edits made during the send, the text they lead to and the part of it that
    // must remain.
    struct Case {
        const char* name;
        const char* sent;
        std::vector<Edit> edits;
        const char* current;
        const char* left;
    };
    // Text added behind the sent words leaves them removable. Text added in front blocks removal
    // until it is taken back. An edit inside blocks it for good: in "edited inside" the letter is
    // deleted again, yet "abc d" stays whole. The emoji takes two UTF-16 units, so "ok 😀" is 5
    // long and an edit at 5 falls behind it.
    const Case cases[] = {
        {"unchanged", "текст", {}, "текст", ""},
        {"typed after", "текст", {{5, 0, 1}, {6, 0, 1}, {7, 0, 3}}, "текст ещё", " ещё"},
        {"pasted after", "abc", {{3, 0, 4}}, "abc def", " def"},
        {"typed after, then taken back", "abc", {{3, 0, 2}, {3, 2, 0}}, "abc", ""},
        {"emptied", "текст", {{0, 5, 0}}, "", ""},
        {"another comment", "текст", {{0, 5, 1}, {1, 0, 5}}, "другое", "другое"},
        // The new comment begins with the sent words.
        {"pasted over all", "abc", {{0, 3, 7}}, "abc def", "abc def"},
        {"typed over with the same start",
         "abc",
         {{0, 3, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {4, 0, 3}},
         "abc def",
         "abc def"},
        {"pasted over a part", "abc", {{1, 2, 4}}, "abc d", "abc d"},
        {"a copy pasted, then the first deleted", "abc", {{3, 0, 3}, {0, 3, 0}}, "abc", "abc"},
        {"last letter typed again", "abc", {{2, 1, 0}, {2, 0, 1}}, "abc", "abc"},
        {"edited inside", "abc", {{1, 0, 1}, {1, 1, 0}, {3, 0, 2}}, "abc d", "abc d"},
        {"typed before", "abc", {{0, 0, 1}}, "Xabc", "Xabc"},
        {"typed before, then taken back", "abc", {{0, 0, 1}, {0, 1, 0}, {3, 0, 2}}, "abc d", " d"},
        {"typed before and after", "abc", {{0, 0, 1}, {4, 0, 1}}, "XabcY", "XabcY"},
        {"the same words typed before", "abc", {{0, 0, 3}}, "abcabc", "abcabc"},
        {"a pair of surrogates", "ok 😀", {{5, 0, 1}}, "ok 😀!", "!"},
        // Nothing the user did, and other words: the editor was set from outside.
        {"replaced from outside", "abc", {}, "xyz", "xyz"},
    };
    for (const Case& test : cases) {
        // The tracker starts with the text as sent and hears the edits in order, the way the
        // window reports them during a send.
        workflows::SentWords sent(QString::fromUtf8(test.sent));
        for (const Edit& edit : test.edits) {
            sent.edited(edit.at, edit.removed, edit.added);
        }
        const QString current = QString::fromUtf8(test.current);
        // taken_from gives how many units to cut from the front. For "текст ещё" that is 5,
        // leaving " ещё"; 0 leaves the whole text. It also gets the current text because a change
        // from outside reports no edit: "xyz" doesn't hold the sent "abc", so nothing is cut.
        EXPECT_EQ(current.mid(sent.taken_from(current)).toStdString(), test.left) << test.name;
    }
}

}  // namespace
}  // namespace vozor
