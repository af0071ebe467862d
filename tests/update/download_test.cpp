// The package on its way to disk, written and hashed beside the transfer: its answer is due
// within a minute of the request, a package of many buffers arrives whole with or without a
// length, and a write that fails ends the install with its own text.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include "clock_hold.h"
#include "install_setup.h"
#include "manual_clock.h"
#include "temp_folder.h"
#include "update/install.h"
#include "update_server.h"

namespace vozor::update {
namespace {

using fakeportal::Reply;
using test::read_file;
using test::sha256_hex;
using namespace std::chrono_literals;

class PackageDownload : public test::UpdateServer {
protected:
    void SetUp() override {
        test::UpdateServer::SetUp();
        setup = test::install_setup_in(dir.path());
        test::write_file(setup.executable, "old");
        // A program for this machine, padded past its segments to many buffers and not a
        // whole number of them.
        package = read_file(UPDATE_STANDIN);
        package.resize(std::max<std::size_t>(package.size(), 5u << 20) + 4321, '\0');
        ASSERT_GT(package.size(), 4u << 20);
    }

    std::expected<void, std::string> install() {
        UpdateOffer offer;
        offer.version = "2.0";
        offer.url = url("/dl/client-2.0");
        offer.sha256 = sha256_hex(package);
        return apply_update(offer, {}, setup);
    }

    // The script gives up at once: this process is the program it waits for.
    void wait_for_script() {
        const auto outcome = setup.updates_folder / kOutcomeName;
        for (int i = 0; i < 500 && !std::filesystem::exists(outcome); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        std::filesystem::remove(outcome);
    }

    test::TempFolder dir;
    InstallSetup setup;
    std::string package;
};

// The program's download of the package, on a clock the server moves while it waits: the
// answer's head within 60 s of the request, also when the package's address answers "302"
// on the way.
TEST_F(PackageDownload, TheAnswerIsDueWithinAMinuteOfTheRequest) {
    auto clock = std::make_shared<fakeportal::ManualClock>();
    // A hold left waiting by a failed check ends before the server goes.
    const struct EndWaits {
        fakeportal::ManualClock& clock;
        ~EndWaits() { clock.end_waits(); }
    } end_waits{*clock};
    DownloadSetup download = default_install_setup().download;
    download.http.clock = fakeportal::reader_of(clock);
    download.hand_over_delay = 0ms;
    Reply moved;
    moved.status = 302;
    moved.headers = {{"Location", "/dl/client-2.0"}};
    server.set_handler("GET", "/dl/moved", fakeportal::answered_after_moving(clock, 30s, moved));
    constexpr const char* kLate = "Ошибка скачивания обновления: сервер не ответил вовремя";
    const struct {
        const char* path;
        std::chrono::milliseconds head_after;  // of the request, or of the redirect
        const char* failure;                   // none: the package arrives
    } cases[] = {{"/dl/client-2.0", 59500ms, nullptr},
                 {"/dl/client-2.0", 60500ms, kLate},
                 {"/dl/moved", 29500ms, nullptr},
                 {"/dl/moved", 30500ms, kLate}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.head_after.count()));
        UpdateOffer offer;
        offer.url = url(c.path);
        offer.sha256 = sha256_hex(package);
        server.set_handler(
            "GET", "/dl/client-2.0",
            fakeportal::answered_after_moving(clock, c.head_after, Reply::bytes(package)));
        const auto file = dir / ("package-" + std::to_string(c.head_after.count()));
        const auto result = download_package(offer, file, {}, download);
        if (c.failure == nullptr) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_TRUE(read_file(file) == package);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), c.failure);
        }
    }
}

TEST_F(PackageDownload, ManyBuffersArriveWholeWithOrWithoutALength) {
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "Content-Length");
        Reply reply = Reply::bytes(package);
        reply.no_content_length = chunked;
        server.set_reply("GET", "/dl/client-2.0", reply);
        const auto result = install();
        ASSERT_TRUE(result) << result.error();
        wait_for_script();
        EXPECT_TRUE(read_file(setup.updates_folder / "client-2.0") == package);
    }
}

TEST_F(PackageDownload, AFailedWriteIsToldAsSuch) {
    server.set_reply("GET", "/dl/client-2.0", Reply::bytes(package));
    // Files of this process stop at 1 MiB, as on a full disk.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 1 << 20;
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto result = install();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Ошибка записи файла обновления: ")) << result.error();
    EXPECT_FALSE(std::filesystem::exists(setup.updates_folder / "payload-2.0"));
}

}  // namespace
}  // namespace vozor::update
