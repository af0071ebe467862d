// The new-ticket page: opening it, "Создать заявку" with its checks, the
// request and its uploads, the category box and the watcher picker.

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "new_ticket_fixture.h"
#include "shell/user_session.h"
#include "support/gate.h"
#include "support/wait_until.h"

namespace vozor::newticket_test {
namespace {

namespace fs = std::filesystem;

// Adds a portal that accepts the create as ticket 77 and takes its uploads. Tests replace these
// replies when they need a refusal, another id or a held request.
class NewTicket : public NewTicketFixture {
protected:
    void SetUp() override {
        NewTicketFixture::SetUp();
        // The id is nested under "data" here and stands at the top level in other tests; the
        // workflow accepts both forms.
        portal.set_reply("POST", "/api/tickets", Reply::json(200, R"({"data":{"id":77}})"));
        portal.set_reply("POST", "/api/tickets/77/attachments", Reply::json(200, "{}"));
    }

    void TearDown() override {
        // Comes before the base's settle(): after an assertion ends a test early, a handler may
        // still wait at the gate, and its worker could not finish.
        gate.open();
        NewTicketFixture::TearDown();
    }

    // On return both loads the page starts, categories and watchers, have been applied, so indexes
    // into the category list mean something.
    void open_page() {
        window.show_new_ticket_page();
        settle();
    }

    // "Создать заявку" and the request's body; null when none was sent.
    json create() {
        // The portal keeps earlier creates, so the count before the click tells whether this one
        // sent anything. With one request already recorded, a refused subject leaves the count at
        // 1 and gives null, not the old body.
        const std::size_t before = portal.requests_to("POST", "/api/tickets").size();
        window.create_ticket();
        settle();
        const auto sent = portal.requests_to("POST", "/api/tickets");
        if (sent.size() == before) {
            return nullptr;
        }
        return json::parse(sent.back().body);
    }

    // Names in the order the portal received them. A refused upload is listed too, since this
    // reads requests and not their outcome. A "commentId" part fails the test: these files belong
    // to the ticket itself.
    std::vector<std::string> uploaded_names(std::int64_t ticket) {
        std::vector<std::string> names;
        for (const RecordedRequest& request : portal.requests_to(
                 "POST", "/api/tickets/" + std::to_string(ticket) + "/attachments")) {
            for (const auto& part : request.parts) {
                EXPECT_NE(part.name, "commentId");
                if (part.name == "file") {
                    names.push_back(part.file_name);
                }
            }
        }
        return names;
    }

    // "Создать заявку", then waits until the portal has the held create.
    void create_until_held() {
        // Needs a handler that keeps the create waiting, as the request is recorded before its
        // answer is given. settle() can't be used here, because the worker doesn't end until the
        // test opens the gate. Callers wrap the call in ASSERT_NO_FATAL_FAILURE, since an
        // assertion in here would not stop them.
        const std::size_t before = portal.requests_to("POST", "/api/tickets").size();
        window.create_ticket();
        ASSERT_TRUE(test::wait_until(
            [&] { return portal.requests_to("POST", "/api/tickets").size() == before + 1; }));
    }

    // The due date as the picker's "Применить" leaves it.
    void set_due(const QString& date, const QString& time) {
        // The label is kept apart from the date and time, so all three are set to match:
        // 14.02.2026 and 15:30 give "14.02.2026 - 15:30".
        window.set_due_date(date);
        window.set_due_time(time);
        window.set_due_date_label(date + QStringLiteral(" - ") + time);
    }

    void serve_watchers(const std::string& users) {
        portal.set_reply("GET", "/api/tickets/watchers", Reply::json(200, users));
    }

    // Rows in the order the picker shows them, after the filter.
    std::vector<QString> picker_names() {
        std::vector<QString> names;
        for (const auto& row : window.watcher_candidate_rows_model().rows()) {
            names.push_back(row.name);
        }
        return names;
    }

    // Reads the rows on show, which can be fewer than the selected ids in the state: an id the
    // portal stops offering has no row.
    std::vector<QString> chosen_names() {
        std::vector<QString> names;
        for (const auto& row : window.chosen_watcher_rows_model().rows()) {
            names.push_back(row.name);
        }
        return names;
    }

    // For tests that hold one request. Tests that loop over held cases make a new gate for each
    // pass.
    test::Gate gate;
};

// A draft not yet sent stays as the user left it; the pickers close.
TEST_F(NewTicket, OpeningThePageKeepsTheDraftAndLoadsItsChoices) {
    // The first opening brings in the categories, so that index 0 chosen below refers to a loaded
    // entry.
    open_page();
    window.set_priority_index(2);
    window.set_category_index(0);
    window.set_new_ticket_subject(QStringLiteral("тема"));
    window.set_new_ticket_description(QStringLiteral("описание"));
    window.set_new_ticket_message(QStringLiteral("старое"));
    set_due(QStringLiteral("14.02.2026"), QStringLiteral("15:30"));
    window.set_watcher_filter(QStringLiteral("ив"));
    window.set_watcher_picker_open(true);
    window.set_due_date_picker_open(true);
    add_new_ticket_files({make_file("a.pdf")});
    window.toggle_watcher(7);
    // Drops the first opening's loads from the record; the counts of 1 further down then belong to
    // the second opening alone.
    portal.clear_requests();

    // The checks that follow run before settle(): keeping the draft and closing the pickers happen
    // in the call itself, and just the two loads take time.
    window.show_new_ticket_page();
    EXPECT_EQ(window.current_page(), 2);
    EXPECT_EQ(window.priority_index(), 2);
    EXPECT_EQ(window.category_index(), 0);
    EXPECT_EQ(window.new_ticket_subject(), QStringLiteral("тема"));
    EXPECT_EQ(window.new_ticket_description(), QStringLiteral("описание"));
    EXPECT_EQ(window.due_date(), QStringLiteral("14.02.2026"));
    EXPECT_EQ(window.due_time(), QStringLiteral("15:30"));
    EXPECT_EQ(window.due_date_label(), QStringLiteral("14.02.2026 - 15:30"));
    EXPECT_EQ(row_names(window.new_ticket_file_rows_model().rows()),
              (std::vector<QString>{"a.pdf"}));
    EXPECT_EQ(snapshot(*ctx.state).selected_watcher_ids, (std::set<std::int64_t>{7}));
    // The message and the watcher filter are not part of the draft, so they are cleared while the
    // subject, files and watchers stay.
    EXPECT_EQ(window.new_ticket_message(), QString());
    EXPECT_EQ(window.watcher_filter(), QString());
    EXPECT_FALSE(window.watcher_picker_open());
    EXPECT_FALSE(window.due_date_picker_open());
    settle();
    EXPECT_EQ(portal.requests_to("GET", "/api/meta/categories").size(), 1u);
    EXPECT_EQ(portal.requests_to("GET", "/api/tickets/watchers").size(), 1u);
    EXPECT_EQ(window.category_names_model().items(),
              (QStringList{QStringLiteral("Сеть"), QStringLiteral("Почта")}));

    // Signed out: the sign-in form instead.
    window.set_signed_in(false);
    // Signing out here means both the window's flag and the session's token.
    ctx.api->session->value.access_token.reset();
    // Starts from another mode, so that 0 afterwards shows the page call switched the form back to
    // signing in.
    window.set_auth_mode(MainWindow::RecoveryMode);
    window.show_new_ticket_page();
    EXPECT_EQ(window.current_page(), 0);
    EXPECT_EQ(window.auth_mode(), 0);
}

// One create from click to refreshed lists: the body, then one upload per file in list order, then
// the emptied form.
TEST_F(NewTicket, CreateSendsTheFormThenTheFilesAndEmptiesTheForm) {
    open_page();
    // The five bytes after the dash are not valid UTF-8. The file must still open under its raw
    // path, while the name sent to the portal has each of the five replaced by U+FFFD, the three
    // bytes EF BF BD.
    const std::string odd = make_file("otchet-\xEE\xF2\xF7\xE5\xF2.pdf", 300);
    add_new_ticket_files({make_file("a.pdf", 100), odd});
    window.set_new_ticket_subject(QStringLiteral("  Не печатает  "));
    window.set_new_ticket_description(QStringLiteral("Принтер в 204"));
    portal.clear_requests();

    window.create_ticket();
    settle();
    const auto sent = portal.requests_to("POST", "/api/tickets");
    ASSERT_EQ(sent.size(), 1u);
    const std::string& raw = sent[0].body;
    // Checks that the keys come in alphabetical order in the raw text, which a parsed object could
    // not show. Starting from 0 is fine for the first key, since the opening brace puts it at 1 or
    // later.
    std::size_t last = 0;
    for (const char* key : {"\"categoryId\"", "\"description\"", "\"dueAt\"", "\"priority\"",
                            "\"subject\"", "\"technicalInfo\"", "\"watcherIds\""}) {
        const std::size_t at = raw.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    // An untouched form still sends all its keys: priority "Normal", null for the category and due
    // date, and an empty array for the watchers. The subject loses the two blanks on each side.
    const json body = json::parse(raw);
    EXPECT_EQ(body["subject"], "Не печатает");
    EXPECT_EQ(body["priority"], "Normal");
    EXPECT_TRUE(body["categoryId"].is_null());
    EXPECT_TRUE(body["dueAt"].is_null());
    EXPECT_EQ(body["watcherIds"], json::array());

    EXPECT_EQ(uploaded_names(77),
              (std::vector<std::string>{"a.pdf",
                                        "otchet-\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                                        "\xEF\xBF\xBD\xEF\xBF\xBD.pdf"}));
    // The second upload is the 300-byte file, so the bad name did not keep its content from
    // arriving whole.
    EXPECT_EQ(portal.requests_to("POST", "/api/tickets/77/attachments")[1].parts[0].size, 300u);
    EXPECT_EQ(dialog(), QStringLiteral("Информация / Заявка создана / OK"));
    EXPECT_EQ(window.new_ticket_subject(), QString());
    EXPECT_EQ(window.new_ticket_description(), QString());
    EXPECT_TRUE(pending_new_ticket_files().empty());
    EXPECT_TRUE(window.new_ticket_file_rows_model().rows().empty());
    // A successful create reloads the ticket list and the unread counter, once each.
    EXPECT_EQ(portal.requests_to("GET", "/api/tickets").size(), 1u);
    EXPECT_EQ(portal.requests_to("GET", "/api/notifications/unread-count").size(), 1u);
}

TEST_F(NewTicket, RefusedAndFailedCreatesLeaveTheFormAsItWas) {
    // This letter takes one QChar, so size() equals the number of letters here.
    const QString fifty(50, QChar(u'ж'));
    struct Case {
        const char* name;
        QString subject;
        std::string reply;
        QString shown;  // empty: the ticket is created
    };
    const std::vector<Case> cases = {
        {"blank", QStringLiteral("   "), R"({"id":5})",
         QStringLiteral("Ошибка / Поле «Тема» должно быть заполнено. / OK")},
        {"fifty letters with blanks around", "  " + fifty + "  ", R"({"id":5})", {}},
        {"fifty-one letters", fifty + u'ж', R"({"id":5})",
         QStringLiteral("Ошибка / Тема не должна превышать 50 символов. / OK")},
        {"no id in the answer", QStringLiteral("Тема"), "{}",
         QStringLiteral("Ошибка / Неверный ответ сервера. / OK")},
    };
    // The passes share one window, so each sets the subject and description again; a successful
    // pass has emptied them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal.set_reply("POST", "/api/tickets", Reply::json(200, c.reply));
        window.set_new_ticket_subject(c.subject);
        window.set_new_ticket_description(QStringLiteral("текст"));
        // Tells whether a request is due at all. Three blanks trim to nothing and 51 letters are
        // too long, so neither is sent; 50 letters with two blanks on each side are 54 characters,
        // trim to 50 and go. The answer without an id is sent as well, and fails afterwards.
        const bool has_subject = !c.subject.trimmed().isEmpty() && c.subject.trimmed().size() <= 50;
        const json body = create();
        EXPECT_EQ(body.is_null(), !has_subject);
        if (c.shown.isEmpty()) {
            EXPECT_EQ(dialog(), QStringLiteral("Информация / Заявка создана / OK"));
        } else {
            EXPECT_EQ(dialog(), c.shown);
            // The field keeps the text as typed, blanks included; trimming affects the request
            // alone.
            EXPECT_EQ(window.new_ticket_subject(), c.subject);
            EXPECT_EQ(window.new_ticket_description(), QStringLiteral("текст"));
        }
        close_dialog();
    }
}

// A file that fails keeps none of the others from going; it stays for
// another try, with the file added while the uploads ran.
TEST_F(NewTicket, OnlyTheFilesThatWentUpLeaveThePendingList) {
    open_page();
    add_new_ticket_files({make_file("a.pdf"), make_file("b.pdf"), make_file("c.pdf")});
    const std::string late = make_file("late.pdf");
    // Shared with the handler, which the portal keeps and runs on its own side while the test
    // reads the count.
    auto uploads = std::make_shared<std::atomic<int>>(0);
    portal.set_handler("POST", "/api/tickets/77/attachments",
                       [this, uploads](const RecordedRequest& request) {
                           // Just the first upload waits. The other two find the count past 1 and
                           // are answered straight away.
                           if (++*uploads == 1) {
                               gate.wait();
                           }
                           if (request.parts.at(0).file_name == "b.pdf") {
                               return Reply::json(500, R"({"message":"Диск переполнен"})");
                           }
                           return Reply::json(200, "{}");
                       });
    window.set_new_ticket_subject(QStringLiteral("Тема"));
    window.create_ticket();
    // From here a.pdf is held at the portal, so the uploads are certainly under way when the late
    // file is added.
    ASSERT_TRUE(test::wait_until([&] { return uploads->load() == 1; }));
    add_new_ticket_files({late});
    gate.open();
    settle();

    // b.pdf is listed since its request did arrive, and c.pdf shows that the failure did not stop
    // the rest. late.pdf is missing because the list to send was taken at the click.
    EXPECT_EQ(uploaded_names(77), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
    EXPECT_EQ(window.dialog_title(), QStringLiteral("Ошибка"));
    // The portal's own words for the 500 are not shown; a general text takes their place, followed
    // by the files that stayed.
    EXPECT_EQ(window.dialog_message(),
              QStringLiteral("Заявка создана, но не удалось загрузить вложения: "
                             "Сервер вернул ошибку. Проверьте введенные данные.\n"
                             "Не загружены: b.pdf"));
    EXPECT_EQ(window.new_ticket_subject(), QString());
    // The failed file keeps its place ahead of the one added later.
    EXPECT_EQ(row_names(window.new_ticket_file_rows_model().rows()),
              (std::vector<QString>{"b.pdf", "late.pdf"}));
}

// The create sends the files of the draft at the click, whatever the form
// does while it runs: the tab opened again, a pasted screenshot and a chosen
// file removed, a file added, or the user signed out. A screenshot it still
// has to send stays on disk until the create is done with it, and goes then
// since it left the list.
TEST_F(NewTicket, TheCreateSendsTheFilesItTookAtTheClick) {
    struct Case {
        const char* name;
        const char* held;  // the request held while the form is changed
        bool sign_out;
    };
    const Case cases[] = {
        {"while the ticket is created", "/api/tickets", false},
        {"while the first file goes up", "/api/tickets/77/attachments", false},
        {"signed out while the ticket is created", "/api/tickets", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_page();
        // The pass before may leave late.pdf in the list, and the count of three below needs an
        // empty start.
        reset_pending();
        add_new_ticket_files({make_file("a.pdf")});
        clipboard->image = QImage(40, 30, QImage::Format_RGBA8888);
        clipboard->image.fill(Qt::red);
        window.paste_screenshot();
        settle();
        close_dialog();
        add_new_ticket_files({make_file("b.pdf")});
        // A copy of the list at the click: a.pdf at 0, the screenshot at 1, b.pdf at 2. The checks
        // use it after the live list has changed.
        const std::vector<PendingAttachment> taken = pending_new_ticket_files();
        ASSERT_EQ(taken.size(), 3u);
        const std::string screenshot = taken[1].native_path;
        // The flag marks a file the program wrote itself and has to delete; files picked by the
        // user are not removed from disk.
        ASSERT_TRUE(taken[1].temporary);

        portal.clear_requests();
        auto held = std::make_shared<test::Gate>();
        // exchange(false) gives true once, so one request waits and later ones to the same route
        // pass. The upload route needs this, as three requests reach it.
        auto first = std::make_shared<std::atomic<bool>>(true);
        const auto hold_first = [held, first](Reply reply) {
            return [held, first, reply](const RecordedRequest&) {
                if (first->exchange(false)) {
                    held->wait();
                }
                return reply;
            };
        };
        const Reply created = Reply::json(200, R"({"data":{"id":77}})");
        const Reply uploaded = Reply::json(200, "{}");
        // Both routes are set in each pass, whichever one is held.
        if (std::string_view(c.held) == "/api/tickets") {
            portal.set_handler("POST", "/api/tickets", hold_first(created));
            portal.set_reply("POST", "/api/tickets/77/attachments", uploaded);
        } else {
            portal.set_reply("POST", "/api/tickets", created);
            portal.set_handler("POST", "/api/tickets/77/attachments", hold_first(uploaded));
        }
        window.set_new_ticket_subject(QStringLiteral("Тема"));
        window.create_ticket();
        // For the upload route this is the first of three requests: a.pdf is on its way and the
        // screenshot has yet to be read from disk.
        ASSERT_TRUE(
            test::wait_until([&] { return portal.requests_to("POST", c.held).size() == 1; }));
        if (c.sign_out) {
            window.sign_out();  // "Выход"
        } else {
            window.show_new_ticket_page();
            // The higher index goes first, so that a.pdf is still at 0 for the next call. b.pdf
            // remains, and late.pdf is added behind it.
            window.remove_new_ticket_file(1);  // the screenshot
            window.remove_new_ticket_file(0);  // a.pdf
            add_new_ticket_files({make_file("late.pdf")});
        }
        // Off the list but not yet sent: deleting it at removal or sign-out would leave the create
        // without its second file.
        EXPECT_TRUE(fs::exists(screenshot));
        held->open();
        settle();

        // The same three files in the same order in all cases, even after the user has signed out.
        EXPECT_EQ(uploaded_names(77),
                  (std::vector<std::string>{"a.pdf", taken[1].file_name, "b.pdf"}));
        EXPECT_FALSE(fs::exists(screenshot));
        if (!c.sign_out) {
            EXPECT_EQ(dialog(), QStringLiteral("Информация / Заявка создана / OK"));
            close_dialog();
            // b.pdf was still listed when the create ended and left because it went up; late.pdf
            // was not part of this create.
            EXPECT_EQ(row_names(window.new_ticket_file_rows_model().rows()),
                      (std::vector<QString>{"late.pdf"}));
        } else {
            window.set_signed_in(true);
        }
    }
}

// The created ticket's watchers and due date go from the form; those picked
// while it was created stay for the next one.
TEST_F(NewTicket, WhatWasPickedWhileTheTicketWasCreatedStays) {
    serve_watchers(R"([{"id":1,"username":"a","displayName":"Антон"},)"
                   R"({"id":2,"username":"b","displayName":"Борис"}])");
    struct Case {
        const char* name;
        bool picked;  // a watcher and a due date picked while the create runs
    };
    for (const Case& c : {Case{"nothing picked", false}, Case{"picked anew", true}}) {
        SCOPED_TRACE(c.name);
        open_page();
        window.remove_chosen_watcher(2);
        // Watcher 1 and the 14th are what the create takes at the click.
        window.toggle_watcher(1);
        set_due(QStringLiteral("14.02.2026"), QStringLiteral("15:30"));
        window.set_new_ticket_subject(QStringLiteral("Тема"));
        auto held = std::make_shared<test::Gate>();
        portal.set_handler("POST", "/api/tickets",
                           held->hold(Reply::json(200, R"({"data":{"id":77}})")));
        ASSERT_NO_FATAL_FAILURE(create_until_held());
        if (c.picked) {
            window.show_new_ticket_page();
            // Both watchers are now selected, {1, 2}. The create's end takes away the one it sent
            // and leaves {2}, so Борис stays chosen.
            window.toggle_watcher(2);
            set_due(QStringLiteral("20.02.2026"), QStringLiteral("15:30"));
        }
        held->open();
        settle();
        EXPECT_EQ(dialog(), QStringLiteral("Информация / Заявка создана / OK"));
        close_dialog();
        // Creates of earlier passes are still recorded, hence the last one. It carries watcher 1
        // alone, as the second was picked after the click.
        EXPECT_EQ(json::parse(portal.requests_to("POST", "/api/tickets").back().body)["watcherIds"],
                  json::array({1}));
        EXPECT_EQ(chosen_names(),
                  c.picked ? std::vector<QString>{"Борис"} : std::vector<QString>{});
        // The due date is cleared if it is still the one that was sent. The 20th differs from the
        // 14th, so it stays.
        EXPECT_EQ(window.due_date_label(),
                  c.picked ? QStringLiteral("20.02.2026 - 15:30") : QString());
        EXPECT_EQ(window.due_date(), c.picked ? QStringLiteral("20.02.2026") : QString());
    }
}

// The failure's text as it came, with its full stop or without one, then
// the files that stayed behind.
TEST_F(NewTicket, TheUploadFailureTextCarriesTheReasonAsItCame) {
    struct Case {
        const char* portal_message;
        const char* reason;
    };
    // The first message is a code the client knows and has a text for, without a full stop. The
    // second is free text, which gives way to the general sentence that ends in one. Neither gets
    // punctuation added or removed before the line break.
    const Case cases[] = {
        {"attachment_type_not_allowed", "Неразрешенный тип файла"},
        {"Файл повреждён", "Сервер вернул ошибку. Проверьте введенные данные."},
    };
    open_page();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.portal_message);
        reset_pending();
        // Both uploads fail for the same reason, yet the reason is given once and the names are
        // joined by a comma.
        add_new_ticket_files({make_file("a.pdf"), make_file("b.pdf")});
        portal.set_reply("POST", "/api/tickets/77/attachments",
                         Reply::json(400, json{{"message", test.portal_message}}.dump()));
        window.set_new_ticket_subject(QStringLiteral("Тема"));
        window.create_ticket();
        settle();
        EXPECT_EQ(window.dialog_title(), QStringLiteral("Ошибка"));
        EXPECT_EQ(window.dialog_message(),
                  QStringLiteral("Заявка создана, но не удалось загрузить вложения: ") +
                      QString::fromUtf8(test.reason) +
                      QStringLiteral("\nНе загружены: a.pdf, b.pdf"));
        close_dialog();
    }
}

// The guard is the running request, not the form: the subject is still filled in at the second
// press, so an empty field is not what stops it.
TEST_F(NewTicket, ASecondPressWhileTheRequestRunsDoesNothing) {
    portal.set_handler("POST", "/api/tickets", [&](const RecordedRequest&) {
        gate.wait();
        return Reply::json(200, R"({"id":5})");
    });
    window.set_new_ticket_subject(QStringLiteral("Тема"));
    window.create_ticket();
    // Makes sure the first create is at the portal before the second press.
    ASSERT_TRUE(
        test::wait_until([&] { return portal.requests_to("POST", "/api/tickets").size() == 1; }));
    window.create_ticket();
    gate.open();
    settle();
    EXPECT_EQ(portal.requests_to("POST", "/api/tickets").size(), 1u);
    // Once it is done, the next press creates again.
    window.set_new_ticket_subject(QStringLiteral("Ещё"));
    // The same handler answers, but its gate already stands open, so this create goes through
    // without waiting.
    EXPECT_FALSE(create().is_null());
}

// What the user types into the form while the ticket is created stays: the
// created ticket's words go only while they stand untouched at a field's
// start, and they go as an edit of that field (text_taken), so the
// field's caret stays where the user typed.
TEST_F(NewTicket, TheFormKeepsWhatWasTypedWhileTheTicketWasCreated) {
    // One change as a text input reports it: at position `at`, `removed` characters give way to
    // `inserted`.
    struct Edit {
        bool subject;  // else the description
        qsizetype at;
        qsizetype removed;
        QString inserted;
    };
    struct Case {
        const char* name;
        std::vector<Edit> edits;
        bool reopened;  // the page opened afresh before the edits
        QString subject;
        QString description;
        std::vector<std::tuple<bool, int, int>> taken;  // subject or not, at, length
    };
    // Seven characters here and eight below; the lengths in the expected removals are these.
    const QString sent_subject = QStringLiteral("Printer");
    const QString sent_description = QStringLiteral("Line one");
    // Typing after the sent words leaves the rest: "Line one and more" loses its first 8
    // characters and " and more" remains. Typing in front shifts them, so "A Printer" stays whole
    // and no edit is made to the subject. The pasted "Line one, two" also begins with the sent
    // words, but the paste replaced them, so it stays whole too. The outcome therefore depends on
    // the reported edits and not on comparing text.
    const std::vector<Case> cases = {
        {"nothing typed", {}, false, {}, {}, {{true, 0, 7}, {false, 0, 8}}},
        {"typed after the description",
         {{false, 8, 0, QStringLiteral(" and")}, {false, 12, 0, QStringLiteral(" more")}},
         false,
         {},
         QStringLiteral(" and more"),
         {{true, 0, 7}, {false, 0, 8}}},
        {"typed after both",
         {{true, 7, 0, QStringLiteral("s")}, {false, 8, 0, QStringLiteral(".")}},
         false,
         QStringLiteral("s"),
         QStringLiteral("."),
         {{true, 0, 7}, {false, 0, 8}}},
        {"typed before the subject",
         {{true, 0, 0, QStringLiteral("A ")}},
         false,
         QStringLiteral("A Printer"),
         {},
         {{false, 0, 8}}},
        {"the description pasted over whole",
         {{false, 0, 8, QStringLiteral("Line one, two")}},
         false,
         {},
         QStringLiteral("Line one, two"),
         {{true, 0, 7}}},
        {"the page opened afresh, then typed after the subject",
         {{true, 7, 0, QStringLiteral("s")}},
         true,
         QStringLiteral("s"),
         {},
         {{true, 0, 7}, {false, 0, 8}}},
    };
    std::vector<std::tuple<bool, int, int>> taken;
    // The signal names the field by its editor; the list keeps whether it was the subject, with
    // the place and length.
    QObject::connect(
        &window, &MainWindow::text_taken, [&](const QString& editor, int at, int length) {
            taken.emplace_back(editor == QStringLiteral("new_ticket_subject"), at, length);
        });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_page();
        auto held = std::make_shared<test::Gate>();
        portal.set_handler("POST", "/api/tickets", [held](const RecordedRequest&) {
            held->wait();
            return Reply::json(200, R"({"id":77})");
        });
        window.set_new_ticket_subject(sent_subject);
        window.set_new_ticket_description(sent_description);
        // The words are taken into the request by now, so all the edits below fall within the
        // running create.
        ASSERT_NO_FATAL_FAILURE(create_until_held());
        // Opening the page again must not lose track of the sent words; the case expects the same
        // removal as without it.
        if (c.reopened) {
            window.show_new_ticket_page();
        }
        for (const Edit& edit : c.edits) {
            // As the inputs do: the place, then the text.
            const int at = static_cast<int>(edit.at);
            const int removed = static_cast<int>(edit.removed);
            const int added = static_cast<int>(edit.inserted.size());
            if (edit.subject) {
                // The place is reported before the text changes. A text set without its report
                // would leave the workflow with a wrong idea of where the sent words stand.
                window.subject_edited_at(at, removed, added);
                window.set_new_ticket_subject(
                    window.new_ticket_subject().replace(at, removed, edit.inserted));
            } else {
                window.description_edited_at(at, removed, added);
                window.set_new_ticket_description(
                    window.new_ticket_description().replace(at, removed, edit.inserted));
            }
        }
        // Cleared just before the create is let go, so the list holds nothing but the removals
        // made when it ends.
        taken.clear();
        held->open();
        settle();
        EXPECT_EQ(dialog(), QStringLiteral("Информация / Заявка создана / OK"));
        close_dialog();
        EXPECT_EQ(window.new_ticket_subject().toStdString(), c.subject.toStdString());
        EXPECT_EQ(window.new_ticket_description().toStdString(), c.description.toStdString());
        // Whatever went, went from the start of its field as an edit.
        EXPECT_EQ(taken, c.taken);
    }
}

TEST_F(NewTicket, PriorityAndCategoryChoices) {
    window.set_new_ticket_subject(QStringLiteral("Тема"));
    portal.set_reply("POST", "/api/tickets", Reply::json(200, R"({"id":5})"));
    // Indexes 0 to 3 map to the four priorities; -1 and 7 fall outside and give "Normal".
    const std::vector<std::pair<int, std::string>> priorities = {
        {0, "Low"}, {1, "Normal"}, {2, "High"}, {3, "Critical"}, {-1, "Normal"}, {7, "Normal"}};
    for (const auto& [index, value] : priorities) {
        window.set_priority_index(index);
        EXPECT_EQ(create()["priority"], value) << index;
        // The successful create emptied the subject, and the next one would be refused without it.
        window.set_new_ticket_subject(QStringLiteral("Тема"));
    }

    // The categories load when the page opens, so the index means nothing before this.
    open_page();
    window.set_category_index(1);
    window.set_new_ticket_subject(QStringLiteral("Тема"));
    // Index 1 is the second category of the fixture's reply, whose id is 12.
    EXPECT_EQ(create()["categoryId"], 12);
    // The list has two entries, so index 2 names none and the ticket goes out without a category.
    window.set_category_index(2);  // past the end
    window.set_new_ticket_subject(QStringLiteral("Тема"));
    EXPECT_TRUE(create()["categoryId"].is_null());

    // The same list again keeps the choice; a failed load empties the box and
    // the choice, and the old list no longer counts.
    window.set_category_index(1);
    open_page();
    EXPECT_EQ(window.category_index(), 1);
    portal.set_reply("GET", "/api/meta/categories", Reply::json(500, "{}"));
    open_page();
    EXPECT_EQ(window.category_index(), -1);
    EXPECT_TRUE(window.category_names_model().items().isEmpty());
    // Index 1 was valid in the old list. After the failed load it must not bring back id 12, and
    // the request carries null.
    window.set_category_index(1);
    window.set_new_ticket_subject(QStringLiteral("Тема"));
    EXPECT_TRUE(create()["categoryId"].is_null());
}

TEST_F(NewTicket, TheAppliedDueDateIsSentAsLocalTime) {
    window.set_due_date(QStringLiteral("14.02.2026"));
    window.open_due_date_picker();
    // The hour index is the hour itself, while minutes go in steps of five: index 6 is minute 30.
    window.set_due_hour_index(15);
    window.set_due_minute_index(6);
    window.apply_due_date();
    EXPECT_EQ(window.due_date_label(), QStringLiteral("14.02.2026 - 15:30"));
    window.set_new_ticket_subject(QStringLiteral("Тема"));
    // The fixture's zone is Moscow, so 15:30 keeps its wall-clock value and gets the offset
    // +03:00.
    EXPECT_EQ(create()["dueAt"], "2026-02-14T15:30:00+03:00");
    EXPECT_EQ(window.due_date_label(), QString());

    // Valid when applied, past when created.
    window.set_due_date(QStringLiteral("01.02.2026"));
    window.set_due_time(QStringLiteral("12:30"));
    // The clock was at 12:00, with 12:30 still ahead; at 13:00 it has passed. The create checks
    // the date against the clock again, sends nothing and shows the error.
    now += std::chrono::hours(1);
    window.set_new_ticket_subject(QStringLiteral("Тема"));
    EXPECT_TRUE(create().is_null());
    EXPECT_EQ(dialog(), QStringLiteral("Ошибка / Срок не может быть в прошлом. / OK"));
}

TEST_F(NewTicket, TheWatcherFilterIgnoresCaseButNotBlanks) {
    // The second user has "ivanov" in the email alone, and the fourth has a blank display name, so
    // the picker shows the username instead.
    serve_watchers(
        R"([{"id":1,"username":"ivanov","displayName":"Иванов"},)"
        R"({"id":2,"username":"petrov","displayName":"Петров","email":"ivanov@example.ru"},)"
        R"({"id":3,"username":"sergey","displayName":"Сергей Ивашов"},)"
        R"({"id":4,"username":"nobody","displayName":"  "}])");
    open_page();
    window.open_watcher_picker();
    EXPECT_TRUE(window.watcher_picker_open());
    EXPECT_EQ(picker_names(),
              (std::vector<QString>{"Иванов", "Петров", "Сергей Ивашов", "nobody"}));
    // Display name and username are searched, the email is not: "ivan" finds the first user by
    // username and leaves out Петров. The blank in " ив" counts as a character, so it matches
    // inside "Сергей Ивашов" but not at the start of "Иванов".
    const std::vector<std::pair<QString, std::vector<QString>>> cases = {
        {QStringLiteral("ИВА"), {"Иванов", "Сергей Ивашов"}},
        {QStringLiteral("ivan"), {"Иванов"}},
        {QStringLiteral("ivanov@example.ru"), {}},
        {QStringLiteral(" ив"), {"Сергей Ивашов"}},
        {QStringLiteral("NOBO"), {"nobody"}},
    };
    for (const auto& [filter, names] : cases) {
        window.set_watcher_filter(filter);
        // Setting the text alone is not the user's edit; this call is what the input makes after
        // it.
        window.watcher_filter_changed();
        EXPECT_EQ(picker_names(), names) << filter.toStdString();
    }
}

TEST_F(NewTicket, ChoosingWatchers) {
    const std::string all = R"([{"id":1,"username":"y","displayName":"Яков"},)"
                            R"({"id":2,"username":"a","displayName":"Антон"},)"
                            R"({"id":3,"username":"b","displayName":"антон"}])";
    serve_watchers(all);
    open_page();
    // Toggled in an order that differs from both the portal's and the expected one, so the check
    // below proves a sort.
    for (std::int64_t id : {3, 1, 2}) {
        window.toggle_watcher(id);
    }
    // Sorted by character code, not by alphabet: the capitals А and Я both come before the small
    // а, which puts "антон" last.
    EXPECT_EQ(chosen_names(), (std::vector<QString>{"Антон", "Яков", "антон"}));
    // Two toggles cancel out, and the watcher is chosen again.
    window.toggle_watcher(1);
    window.toggle_watcher(1);
    EXPECT_EQ(chosen_names().size(), 3u);

    window.remove_chosen_watcher(2);
    EXPECT_EQ(chosen_names(), (std::vector<QString>{"Яков", "антон"}));
    // Removing a watcher from the chosen list also clears the mark in the picker; ids 1 and 3 keep
    // theirs.
    for (const auto& row : window.watcher_candidate_rows_model().rows()) {
        EXPECT_EQ(row.selected, row.id != 2) << row.id;
    }

    // A watcher the portal no longer offers is neither shown nor sent, but
    // comes back with the next load that offers it.
    const std::string only_yakov = R"([{"id":1,"username":"y","displayName":"Яков"}])";
    serve_watchers(only_yakov);
    // Runs the watcher load by itself, without the other effects of opening the page.
    run_hook(ctx.hooks->start_watchers_load);
    settle();
    EXPECT_EQ(chosen_names(), (std::vector<QString>{"Яков"}));
    serve_watchers(all);
    run_hook(ctx.hooks->start_watchers_load);
    settle();
    // id 3 had stayed selected in the state while it had no row, so it returns without a new
    // click.
    EXPECT_EQ(chosen_names(), (std::vector<QString>{"Яков", "антон"}));
    serve_watchers(only_yakov);
    run_hook(ctx.hooks->start_watchers_load);
    settle();
    window.set_new_ticket_subject(QStringLiteral("Тема"));
    portal.set_reply("POST", "/api/tickets", Reply::json(200, R"({"id":5})"));
    // Ids 1 and 3 are selected, but the last load offered just 1, so 3 is left out of the request.
    EXPECT_EQ(create()["watcherIds"], json::array({1}));
    // The create clears the whole selection, id 3 included, although it was not sent; it won't
    // reappear on the next ticket.
    EXPECT_TRUE(snapshot(*ctx.state).selected_watcher_ids.empty());

    window.toggle_watcher(1);
    // Closing the picker keeps the choice; there is nothing to confirm.
    window.close_watcher_picker();
    EXPECT_FALSE(window.watcher_picker_open());
    EXPECT_EQ(chosen_names(), (std::vector<QString>{"Яков"}));
}

TEST_F(NewTicket, AGoodWatcherLoadClearsTheErrorOfAFailedOne) {
    portal.set_reply("GET", "/api/tickets/watchers",
                     Reply::json(500, R"({"message":"Сервер недоступен"})"));
    open_page();
    // Compares the beginning alone, as the reason after the colon is not what this test is about.
    EXPECT_TRUE(window.new_ticket_message().startsWith(
        QStringLiteral("Не удалось загрузить наблюдателей: ")))
        << window.new_ticket_message().toStdString();
    EXPECT_TRUE(window.new_ticket_message_is_error());
    serve_watchers(std::string("[") + test::kUserJson + "]");
    // Loads the watchers without opening the page, which clears the message itself and would hide
    // what the good load does.
    run_hook(ctx.hooks->start_watchers_load);
    settle();
    EXPECT_EQ(window.new_ticket_message(), QString());
    EXPECT_FALSE(window.new_ticket_message_is_error());
}

TEST_F(NewTicket, SubjectIsKeptToFiftyCharacters) {
    struct Case {
        QString typed;
        QString kept;
    };
    const QString fifty(50, QChar(u'ж'));
    // One character outside the basic plane, which QString stores as two QChars. Fifty of them
    // have size() 100 and must still fit, so the limit counts characters and not QChars.
    const QString astral = QString::fromUcs4(U"\U0001F600");
    QString fifty_astral;
    for (int i = 0; i < 50; ++i) {
        fifty_astral += astral;
    }
    // Sixty letters are cut to the first fifty. With fifty two-unit characters and an "x", the "x"
    // is the fifty-first and goes, and no pair is split.
    const std::vector<Case> cases = {
        {fifty, fifty},
        {QString(60, QChar(u'ж')), fifty},
        {fifty_astral, fifty_astral},
        {fifty_astral + QStringLiteral("x"), fifty_astral},
    };
    for (const Case& c : cases) {
        window.set_new_ticket_subject(c.typed);
        // Called after the field has its text, as an input would do; the handler then writes the
        // shortened text back to the field.
        window.subject_edited(c.typed);
        EXPECT_EQ(window.new_ticket_subject(), c.kept);
    }
}

}  // namespace
}  // namespace vozor::newticket_test
