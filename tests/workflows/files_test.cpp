// The files page's workflows through MainWindow with no QML loaded: the list
// load, "Обновить" and "Скачать" against the fake portal.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "app/init.h"
#include "app/wiring.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/worker_pool.h"
#include "fake_portal.h"
#include "flow_support.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "support/gate.h"
#include "support/wait_until.h"
#include "workflows/files.h"
#include "workflows/register.h"
#include "workflows/workflow_state.h"

namespace vozor {
namespace {

using fakeportal::RecordedRequest;
using fakeportal::Reply;
namespace fs = std::filesystem;

// A file that can't be opened gives an empty string, not an exception, so a missing download shows
// up as a failed comparison with the expected content.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A signed-in window over the fake portal, with HOME in a scratch folder that
// has a Downloads folder.
class FilesFlow : public test::FlowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(portal.running());
        // Kept as an optional because HOME may be unset, which differs from being set to an empty
        // value.
        if (const char* home = std::getenv("HOME")) {
            saved_home = home;
        }
        home = fs::path(portal.scratch_folder()) / "home";
        downloads = home / "Downloads";
        fs::create_directories(downloads);
        ::setenv("HOME", home.c_str(), 1);

        store = test::portal_store(portal, 0x33);
        client = test::signed_in_client(portal, store);
        ctx = test::workflow_context(window, client);
        // Connects the window's calls to the workflows, so it has to run before a test's first
        // refresh or download.
        register_workflow_handlers(ctx);
        window.set_signed_in(true);
    }

    void TearDown() override {
        // The gate opens first because a test that stopped at a failed ASSERT may have left routes
        // waiting on it, and settle would then wait for work that can't end. HOME is restored only
        // after settling, so a late download still lands in the scratch folder.
        gate.open();
        settle();
        if (saved_home) {
            ::setenv("HOME", saved_home->c_str(), 1);
        }
    }

    // Ids come back in display order, so comparing them checks the order of the rows as well as
    // their content.
    std::vector<qint64> row_ids() const {
        std::vector<qint64> ids;
        for (const FileRowData& row : window.file_rows_model().rows()) {
            ids.push_back(row.id);
        }
        return ids;
    }

    void serve_files(const std::string& body) {
        portal.set_reply("GET", "/api/files", Reply::json(200, body));
    }

    // Holds the routes that wait on it; opened before the portal goes.
    test::Gate gate;
    // Declared after the gate and so destroyed before it: the portal's routes may use the gate for
    // as long as the portal exists.
    fakeportal::FakePortal portal;
    std::optional<std::string> saved_home;
    fs::path home;
    fs::path downloads;
    MainWindow window;
    SharedApiClient client;
    AppContext ctx;
};

// The array is left open, and each use adds the closing bracket. The ids are in neither rising nor
// falling order, so sorting would show. The second entry has no size or description, and the third
// id is above 4294967295, so cutting it to 32 bits would show too.
constexpr const char* kThreeFiles =
    R"([{"id":30,"title":"Устав","fileName":"charter.pdf","size":1536,"description":"Редакция 2"},)"
    R"({"id":10,"title":"Инструкция","fileName":"manual.pdf"},)"
    R"({"id":5000000003,"title":"Отчёт","fileName":"report.pdf","size":10})";

TEST_F(FilesFlow, EachRefreshSendsItsRequestAndRowsKeepTheAnswersOrder) {
    serve_files(std::string(kThreeFiles) + "]");
    // Two refreshes with no settling between them: the second must send a request of its own and
    // not be merged with the one under way.
    window.refresh_files();
    window.refresh_files();
    settle();

    const auto requests = portal.requests_to("GET", "/api/files");
    ASSERT_EQ(requests.size(), 2u);
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.header("authorization"), "Bearer access-1");
    }
    EXPECT_EQ(row_ids(), (std::vector<qint64>{30, 10, 5000000003}));
    const auto& rows = window.file_rows_model().rows();
    EXPECT_EQ(rows[0].description, QStringLiteral("Редакция 2"));
    EXPECT_EQ(rows[0].file_name, QStringLiteral("charter.pdf"));
    EXPECT_EQ(rows[0].title, QStringLiteral("Устав"));
    EXPECT_EQ(rows[1].description, QString());
    // A size absent from the answer is shown as zero bytes, and the row is still listed.
    EXPECT_EQ(rows[1].size_text, QStringLiteral("0 Б"));
    EXPECT_EQ(window.files_message(), QString());
}

struct FailedLoad {
    const char* name;
    // Chooses the way in: true goes through the window's refresh, which reports a failure, and
    // false calls start_files_load directly, which keeps quiet about it.
    bool user_refresh;
    Reply reply;
    std::optional<QString> message;  // files_message afterwards; none: some reason

    // GoogleTest finds this through argument-dependent lookup and prints the case's name in place
    // of the struct's raw bytes.
    friend void PrintTo(const FailedLoad& c, std::ostream* os) { *os << c.name; }
};

class FailedFilesLoad : public FilesFlow, public ::testing::WithParamInterface<FailedLoad> {};

TEST_P(FailedFilesLoad, KeepsTheRowsShown) {
    const FailedLoad& c = GetParam();
    serve_files(std::string(kThreeFiles) + "]");
    // A good load comes first so that the failing one has rows it could lose.
    window.refresh_files();
    settle();
    // A marker text tells a message left alone from one that was cleared or replaced; an empty
    // start would hide the difference.
    window.set_files_message(QStringLiteral("до"));

    portal.set_reply("GET", "/api/files", c.reply);
    if (c.user_refresh) {
        window.refresh_files();
    } else {
        workflows::start_files_load(ctx);
    }
    settle();
    EXPECT_EQ(row_ids(), (std::vector<qint64>{30, 10, 5000000003}));
    if (c.message) {
        EXPECT_EQ(window.files_message(), *c.message);
    } else {
        // The exact wording is left open here, but the user must get some text, and it must not be
        // the old marker.
        EXPECT_FALSE(window.files_message().isEmpty());
        EXPECT_NE(window.files_message(), QStringLiteral("до"));
    }
}

// The unreadable list arrives with status 200, but its entry has only an id. The whole answer is
// then refused, and the rows already shown are not replaced by a partial one. The names become
// part of the test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, FailedFilesLoad,
    ::testing::Values(FailedLoad{"refresh_server_error", true, Reply::json(500, ""),
                                 QStringLiteral("Ошибка сервера.")},
                      FailedLoad{"refresh_unreadable_list", true, Reply::json(200, R"([{"id":1}])"),
                                 std::nullopt},
                      FailedLoad{"sign_in_load_says_nothing", false, Reply::json(500, ""),
                                 QStringLiteral("до")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilesFlow, DownloadsGoToFreeNamesAndReportTheSavedPath) {
    serve_files(std::string(kThreeFiles) + "]");
    window.refresh_files();
    settle();
    portal.set_reply("GET", "/api/files/5000000003/download",
                     Reply{.status = 200, .body = "%PDF-1.4", .content_type = "application/pdf"});

    // Copied out of the model, so the id and name don't depend on the row staying in place during
    // the downloads.
    const FileRowData third = window.file_rows_model().rows()[2];
    // A name already taken gets a counter between its stem and extension, starting at 1 and rising
    // until a free name is found.
    const std::vector<std::string> expected = {"report.pdf", "report (1) .pdf", "report (2) .pdf"};
    for (const std::string& name : expected) {
        window.download_file(third.id, third.file_name);
        // Each download must be on disk before the next starts, otherwise the name wouldn't be
        // taken yet and the expected order of names would not be certain.
        settle();
        const fs::path saved = downloads / name;
        EXPECT_EQ(read_all(saved), "%PDF-1.4") << name;
        EXPECT_EQ(window.files_message(),
                  QStringLiteral("Файл сохранен: ") + QString::fromStdString(saved.string()));
    }

    const auto requests = portal.requests_to("GET", "/api/files/5000000003/download");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer access-1");
    EXPECT_FALSE(requests[0].header("user-agent"));
}

// With no Downloads folder the home folder takes the file, and a name from the portal plants no
// hidden file there: a login shell would run ~/.bash_profile.
TEST_F(FilesFlow, ADownloadIntoTheHomeFolderIsNeverHidden) {
    // remove deletes a folder only when it is empty, which Downloads still is at this point.
    fs::remove(downloads);
    portal.set_reply("GET", "/api/files/3/download", Reply::bytes("echo planted"));
    // Only the last part of an offered path counts, and its leading dots go: "../../.profile"
    // becomes "profile" inside the home folder, not two levels above it. Nothing is left of "..",
    // so it falls back to "file".
    const struct {
        const char* offered;
        const char* saved;
    } cases[] = {{".bash_profile", "bash_profile"}, {"..", "file"}, {"../../.profile", "profile"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered);
        window.download_file(3, QString::fromUtf8(c.offered));
        settle();
        const fs::path saved = home / c.saved;
        EXPECT_EQ(window.files_message().toStdString(), "Файл сохранен: " + saved.string());
        EXPECT_EQ(read_all(saved), "echo planted");
    }
    std::vector<std::string> hidden;
    // Lists the whole folder and not just the expected names, so a hidden file left under some
    // other name is caught as well. Comparing lists makes a failure print the names.
    for (const auto& entry : fs::directory_iterator(home)) {
        if (entry.path().filename().string().starts_with('.')) {
            hidden.push_back(entry.path().filename().string());
        }
    }
    EXPECT_EQ(hidden, std::vector<std::string>{});
}

TEST_F(FilesFlow, AFailedDownloadWritesNoFileAndShowsItsError) {
    portal.set_reply("GET", "/api/files/4/download", Reply::json(403, ""));
    window.download_file(4, QStringLiteral("secret.docx"));
    settle();
    EXPECT_EQ(window.files_message(), QStringLiteral("Не удалось скачать файл."));
    // An empty folder also rules out a partly written or temporary file left behind by the failed
    // transfer.
    EXPECT_TRUE(fs::is_empty(downloads));
}

TEST_F(FilesFlow, ADownloadThatEndsAfterSignOutLeavesTheNextUsersPageAlone) {
    portal.set_handler("GET", "/api/files/4/download", [this](const RecordedRequest&) {
        gate.wait();
        return Reply{.status = 200, .body = "x"};
    });
    window.download_file(4, QStringLiteral("a.txt"));
    // Waits until the portal has the request, so the generation changes while the transfer is in
    // flight. Changing it earlier might test a download that had not begun.
    ASSERT_TRUE(test::wait_until(
        [&] { return !portal.requests_to("GET", "/api/files/4/download").empty(); }));
    // The download belongs to the earlier generation from here on, so its end must not write to
    // the page's message.
    workflows::begin_new_generation(ctx);
    gate.open();
    settle();
    EXPECT_EQ(window.files_message(), QString());
    // The file itself is the user's: it is saved all the same.
    EXPECT_TRUE(fs::exists(downloads / "a.txt"));
}

// Transfers run in a lane of their own: however many hang, the list tick and
// the sign-out still reach the portal, and the sign-out holds at once.
TEST_F(FilesFlow, HeldDownloadsHoldBackNeitherTheListNorTheSignOut) {
    for (int id = 1; id <= 8; ++id) {
        portal.set_handler("GET", "/api/files/" + std::to_string(id) + "/download",
                           [this](const RecordedRequest&) {
                               gate.wait();
                               return Reply::bytes("x");
                           });
    }
    portal.set_reply("GET", "/api/tickets", Reply::json(200, "[]"));
    portal.set_reply("POST", "/api/auth/logout", Reply::json(200, "{}"));
    // Counts by the end of the path, since the eight downloads differ in their ids.
    const auto downloads_seen = [&] {
        std::size_t seen = 0;
        for (const RecordedRequest& request : portal.requests()) {
            seen += request.path.ends_with("/download") ? 1 : 0;
        }
        return seen;
    };
    for (int id = 1; id <= 8; ++id) {
        window.download_file(id, QStringLiteral("file-%1.pdf").arg(id));
    }
    // Waits for one download, not eight: the held ones occupy their threads, so the rest may stay
    // queued until the gate opens.
    ASSERT_TRUE(test::wait_until([&] { return downloads_seen() > 0; }));

    window.set_current_page(MainWindow::TicketsPage);
    ticket_list_tick(ctx);
    // The gate is still closed, so a ticket request arriving now proves that the held downloads
    // don't use up the workers the list needs.
    ASSERT_TRUE(
        test::wait_until([&] { return !portal.requests_to("GET", "/api/tickets").empty(); }));

    window.sign_out();
    // Signed out at the click, before any worker has run.
    EXPECT_FALSE(snapshot(*client->session).access_token);
    // The stored session must be gone as well as the one in memory, or a restart would sign the
    // user in again.
    EXPECT_FALSE(load_session(store).access_token);
    EXPECT_FALSE(load_session(store).refresh_token);
    // Quitting now waits for the portal to hear of it, within its bound.
    EXPECT_TRUE(worker_pool().wait_exit_guards(std::chrono::seconds(1)));
    // Needs no wait of its own: the exit guards have been released, so the portal has already
    // recorded the logout.
    const auto logouts = portal.requests_to("POST", "/api/auth/logout");
    ASSERT_EQ(logouts.size(), 1u);
    // The request still carries the refresh token although the local copies are erased, so the
    // sign-out must take it before clearing the session.
    EXPECT_NE(logouts[0].body.find("refresh-1"), std::string::npos);
    EXPECT_FALSE(has_session(*init_app_state(store)));

    // No download can finish while the gate is closed, so the portal can have seen at most one for
    // each transfer thread.
    EXPECT_LE(downloads_seen(), worker_pool().thread_count(Lane::transfer));
    gate.open();
    settle();
    // The queued downloads run once the gate opens: signing out drops none of them.
    EXPECT_EQ(downloads_seen(), 8u);
}

}  // namespace
}  // namespace vozor
