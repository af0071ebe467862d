// The program's end through its own quit path (the stop signals' handlers and end_program, as
// main runs them) while downloads are under way: the unfinished file goes, and nothing is left
// under a file's name, also once the portal sends the rest, or a whole answer, after the end.

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "app/program_end.h"
#include "fake_portal.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "support/gate.h"
#include "support/temp_home.h"
#include "support/wait_until.h"
#include "workflows/flow_support.h"
#include "workflows/register.h"

namespace vozor {
namespace {

namespace fs = std::filesystem;
using fakeportal::Reply;

struct Ending {
    const char* name;
    int signal;  // 0: the tray's "Закрыть", a quit of the event loop

    friend void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }
};

// A signed-in window over the fake portal with the real workflows, and a Downloads folder.
class ProgramEnd : public test::FlowTest, public ::testing::WithParamInterface<Ending> {
protected:
    void SetUp() override {
        ASSERT_TRUE(portal.running());
        downloads = home.root() / "Downloads";
        fs::create_directories(downloads);
        store = test::portal_store(portal, 0x44);
        ctx = test::workflow_context(window, test::signed_in_client(portal, store));
        register_workflow_handlers(ctx);
        window.set_signed_in(true);
    }

    void TearDown() override {
        gate.open();
        settle();
    }

    std::set<std::string> listing() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(downloads)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Holds the rest of the body; opened before the portal goes.
    test::Gate gate;
    fakeportal::FakePortal portal;
    test::TempHome home;
    fs::path downloads;
    MainWindow window;
    AppContext ctx;
};

TEST_P(ProgramEnd, LeavesNothingOfTheDownloadsItCut) {
    constexpr std::size_t kFirst = 96 * 1024;
    Reply reply = Reply::bytes("");
    reply.pieces = {{.bytes = std::string(kFirst, 'a')},
                    {.bytes = std::string(200 * 1024, 'b'), .hold = [this] { gate.wait(); }}};
    portal.set_reply("GET", "/api/files/7/download", reply);
    // And one whose answer comes only after the end.
    portal.set_handler("GET", "/api/files/8/download", gate.hold(Reply::bytes("late")));
    window.download_file(7, QStringLiteral("report.pdf"));
    window.download_file(8, QStringLiteral("late.txt"));
    ASSERT_TRUE(test::wait_until([&] {
        for (const auto& entry : fs::directory_iterator(downloads)) {
            std::error_code error;
            if (fs::file_size(entry.path(), error) == kFirst) {
                return !portal.requests_to("GET", "/api/files/8/download").empty();
            }
        }
        return false;
    }));

    const int signal = GetParam().signal;
    if (signal != 0) {
        ::signal(signal, SIG_DFL);  // as a program started from a desktop finds it
    }
    install_stop_handlers(*QCoreApplication::instance());
    // Only keeps a broken quit path from hanging the test.
    bool loop_bounded_out = false;
    QTimer::singleShot(std::chrono::seconds(30), QCoreApplication::instance(), [&] {
        loop_bounded_out = true;
        QCoreApplication::quit();
    });
    if (signal != 0) {
        ::kill(::getpid(), signal);
    } else {
        QTimer::singleShot(0, &QCoreApplication::quit);
    }
    QCoreApplication::exec();
    ASSERT_FALSE(loop_bounded_out) << "the event loop went on";
    end_program(ctx);
    EXPECT_EQ(listing(), std::set<std::string>{});

    gate.open();
    settle();
    EXPECT_EQ(listing(), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Ends, ProgramEnd,
                         ::testing::Values(Ending{"SIGTERM", SIGTERM}, Ending{"SIGHUP", SIGHUP},
                                           Ending{"SIGINT", SIGINT}, Ending{"quit", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vozor
