/*
 * Gives a test the whole new-ticket form with the window's callbacks as the way in. SetUp puts a
 * real client in front of a portal of its own, hands the fakes to the hooks and then registers the
 * workflow handlers. A test calls the window, lets settle() drain the workers and the completions
 * they posted, and reads the outcome from the window, the shared state or the portal's recorded
 * requests. The time zone and runtime folder belong to the process, so TearDown settles before it
 * puts them back.
 */
#pragma once

// The new-ticket page through MainWindow's callbacks with no QML loaded: the
// fake portal behind the real client, a fake file chooser that answers when
// the test says so, a fake clipboard, a fixed clock and a private runtime
// folder per test.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QThread>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/api_client.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/worker_pool.h"
#include "fake_portal.h"
#include "flow_support.h"
#include "platform/data_protection.h"
#include "platform/registry.h"
#include "sample_answers.h"
#include "shell/app_context.h"
#include "shell/clipboard_image.h"
#include "shell/file_chooser.h"
#include "shell/mainwindow.h"
#include "support/run_posted.h"
#include "support/settle.h"
#include "workflows/attachment_intake.h"
#include "workflows/register.h"

namespace vozor::newticket_test {

using fakeportal::RecordedRequest;
using fakeportal::Reply;
using nlohmann::json;

// Keeps each request's answer until the test gives it.
class FakeChooser final : public FileChooser {
public:
    // Returns at once with the answer still open, so a test can act on the window while the
    // chooser is up.
    void choose(bool several, Answer answer) override {
        asked_for_several.push_back(several);
        pending.push_back(std::move(answer));
    }
    // Answers the oldest open request.
    void answer(std::vector<std::string> paths) {
        // A fatal assertion leaves just this helper; the calling test goes on with the failure
        // recorded.
        ASSERT_FALSE(pending.empty());
        // Taken off the list before it runs, so an answer that opens the chooser again appends to
        // a list that no longer holds it.
        Answer next = std::move(pending.front());
        pending.erase(pending.begin());
        next(std::move(paths));
    }

    // Grows with each request and is not cut by answer(), unlike pending.
    std::vector<bool> asked_for_several;
    std::vector<Answer> pending;
};

class FakeClipboard final : public ClipboardImageSource {
public:
    QImage read_image() override { return image; }
    QImage image;
};

// Local time of a wall-clock reading in the current TZ.
inline std::chrono::system_clock::time_point local_time(int year, int month, int day, int hour,
                                                        int minute, int second = 0) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0: 1 February 2026 is year 126, month 1.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime work out from the zone's rules whether summer time applies.
    tm.tm_isdst = -1;
    tzset();
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

inline void set_time_zone(const char* zone) {
    ::setenv("TZ", zone, 1);
    // Changing the variable is not enough by itself; tzset makes the C library read it again.
    tzset();
}

class NewTicketFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(portal.running());
        // Copied into a string, since the setenv below may invalidate the pointer from getenv. An
        // unset variable stays nullopt, which TearDown tells apart from an empty one.
        if (const char* kept = std::getenv("XDG_RUNTIME_DIR")) {
            kept_runtime_dir = kept;
        }
        runtime_dir = portal.scratch_folder() + "/run";
        ::mkdir(runtime_dir.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
        // Comes before local_time, which reads the zone: noon here is 09:00 UTC.
        set_time_zone("Europe/Moscow");
        now = local_time(2026, 2, 1, 12, 0);

        store = test::portal_store(portal, 0x21);
        AppSettings app;
        app.base_url = portal.base_url();
        AuthSession signed_in;
        signed_in.access_token = "access-1";
        signed_in.refresh_token = "refresh-1";
        // Takes a copy of the store; settle() waits on the writer of the one kept in the fixture.
        client = api_client_new(make_shared_locked(app), make_shared_locked(signed_in), store);

        ctx = test::workflow_context(window, client);
        ctx.hooks->file_chooser = chooser;
        ctx.hooks->clipboard = clipboard;
        // Reads the member at each call, so a test that adds an hour to `now` moves the workflows'
        // clock from 12:00 to 13:00.
        ctx.hooks->clock = [this] { return now; };
        register_workflow_handlers(ctx);
        window.set_signed_in(true);

        // Category index 0 stands for id 11 and index 1 for id 12.
        portal.set_reply("GET", "/api/meta/categories",
                         Reply::json(200, R"([{"id":11,"name":"Сеть"},{"id":12,"name":"Почта"}])"));
        portal.set_reply("GET", "/api/tickets/watchers",
                         Reply::json(200, std::string("[") + test::kUserJson + "]"));
        portal.set_reply("GET", "/api/tickets", Reply::json(200, "[]"));
        portal.set_reply("GET", "/api/notifications/unread-count",
                         Reply::json(200, R"({"count":0})"));
    }

    void TearDown() override {
        // Ends the workers first, while the environment and the members they use are still in
        // place.
        settle();
        ::unsetenv("TZ");
        tzset();
        if (kept_runtime_dir) {
            ::setenv("XDG_RUNTIME_DIR", kept_runtime_dir->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // Every worker has ended, every completion it posted has run and the store has what they
    // queued.
    void settle() { ASSERT_TRUE(test::settle(*store.writer, test::run_posted)); }

    // A file of `size` bytes in the test's scratch folder; gives its path.
    std::string make_file(const std::string& name, std::size_t size = 10) {
        const std::string path = portal.scratch_folder() + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            const std::string content(size, 'x');
            std::fwrite(content.data(), 1, content.size(), file);
            std::fclose(file);
        }
        return path;
    }

    // "Добавить файл" of the new-ticket form, answered with `paths`.
    void add_new_ticket_files(std::vector<std::string> paths) {
        // Must leave its request with the chooser before it returns, or answer() finds nothing
        // pending.
        window.add_new_ticket_file();
        chooser->answer(std::move(paths));
    }

    void reset_pending() { workflows::clear_new_ticket_attachments(window, ctx); }

    std::vector<PendingAttachment> pending_new_ticket_files() {
        return snapshot(*ctx.state).new_ticket_attachments;
    }

    std::vector<QString> row_names(const std::vector<AttachmentRowData>& rows) {
        std::vector<QString> names;
        for (const AttachmentRowData& row : rows) {
            names.push_back(row.name);
        }
        return names;
    }

    // The message dialog as "title / text / button".
    QString dialog() const {
        // No visible dialog gives an empty string, so comparing with a text also proves that the
        // dialog is shown.
        if (!window.dialog_visible()) {
            return {};
        }
        return window.dialog_title() + " / " + window.dialog_message() + " / " +
               window.dialog_confirm_text();
    }

    void close_dialog() { window.set_dialog_visible(false); }

    // Takes the state's mutex because workers may be using the same record.
    void set_policy(AttachmentPolicy policy) {
        std::lock_guard lock(ctx.state->mutex);
        ctx.state->value.attachment_policy = std::move(policy);
    }

    std::string clipboard_folder() const { return runtime_dir + "/duduvodavorar/clipboard-images"; }

    // Declared first and so destroyed last: the client, window and context go while the portal
    // still exists.
    fakeportal::FakePortal portal;
    std::string runtime_dir;
    std::optional<std::string> kept_runtime_dir;
    SettingsStore store;
    SharedApiClient client;
    MainWindow window;
    AppContext ctx;
    // Shared with the context's hooks, so the test and the workflows use the same object.
    std::shared_ptr<FakeChooser> chooser = std::make_shared<FakeChooser>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::chrono::system_clock::time_point now;
};

}  // namespace vozor::newticket_test
