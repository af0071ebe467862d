// Attachment uploads and file downloads against the fake portal.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "api/endpoints.h"
#include "clock_hold.h"
#include "manual_clock.h"
#include "portal_fixture.h"
#include "support/gate.h"
#include "support/portal_clock.h"
#include "support/read_file.h"
#include "support/wait_until.h"

namespace vozor {
namespace {

namespace fs = std::filesystem;
using fakeportal::RecordedRequest;
using fakeportal::Reply;

// Files to upload are written to the scratch folder and downloads go to a subfolder of it, so
// listing() shows what the downloads left and nothing else.
class TransferTest : public test::PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        folder = fs::path(portal.scratch_folder()) / "downloads";
        fs::create_directories(folder);
    }

    std::string write_file(const std::string& name, const std::string& content) {
        fs::path path = fs::path(portal.scratch_folder()) / name;
        // The stream is a temporary, so it is closed at the end of this statement and the content
        // is on disk before the path is used.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // A set, because the order in which a directory is read is not defined. Partly written files
    // are listed too.
    std::set<std::string> listing() {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    fs::path folder;
};

TEST_F(TransferTest, TicketAttachmentIsOneFilePart) {
    // The Cyrillic name has to reach the portal unchanged in the part's file name, while the
    // extension decides its content type.
    std::string path = write_file("отчёт.pdf", "%PDF-1.7 contents");
    portal.set_reply("POST", "/api/tickets/42/attachments", Reply::json(201, ""));
    auto sent = api_upload_attachment(*client, 42, path, std::nullopt);
    ASSERT_TRUE(sent.has_value()) << sent.error();
    auto requests = portal.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer access-1");
    // No User-Agent header is sent at all, which is different from an empty one.
    EXPECT_EQ(requests[0].header("User-Agent"), std::nullopt);
    ASSERT_EQ(requests[0].parts.size(), 1u);
    EXPECT_EQ(requests[0].parts[0].name, "file");
    EXPECT_EQ(requests[0].parts[0].file_name, "отчёт.pdf");
    EXPECT_EQ(requests[0].parts[0].content_type, "application/pdf");
    EXPECT_EQ(requests[0].parts[0].content, "%PDF-1.7 contents");
}

TEST_F(TransferTest, CommentAttachmentAddsCommentIdAfterTheFile) {
    // The extension is one the media type guess does not know, so the part falls back to the
    // general binary type.
    std::string path = write_file("trace.bin1", "xyz");
    portal.set_reply("POST", "/api/tickets/7/attachments", Reply::json(200, "{}"));
    // The comment's id travels as decimal text, and a negative one keeps its sign.
    ASSERT_TRUE(api_upload_attachment(*client, 7, path, -5).has_value());
    auto parts = portal.requests().at(0).parts;
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "file");
    EXPECT_EQ(parts[0].content_type, "application/octet-stream");
    EXPECT_EQ(parts[1].name, "commentId");
    EXPECT_EQ(parts[1].content, "-5");
}

TEST_F(TransferTest, UploadFailures) {
    std::string path = write_file("a.txt", "a");
    struct Case {
        std::string name;
        std::string file;
        Reply reply;
        std::string text;
    };
    // The first two rows fail on the local file, before anything is sent. The last two come from
    // the portal: a known code gives its own text, and an empty 500 gives the upload's text
    // instead of the general one for that status.
    const std::vector<Case> cases = {
        {"missing file", path + ".missing", Reply::json(200, ""), "Файл не найден."},
        {"folder", portal.scratch_folder(), Reply::json(200, ""),
         "Не удалось открыть файл для загрузки."},
        {"portal text", path, Reply::json(413, R"({"message":"attachment_max_size_exceeded"})"),
         "Превышен разрешенный максимальный размер файла"},
        {"blank error", path, Reply::json(500, ""), "Не удалось загрузить файл."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        portal.clear_requests();
        portal.set_reply("POST", "/api/tickets/1/attachments", c.reply);
        auto sent = api_upload_attachment(*client, 1, c.file, std::nullopt);
        ASSERT_FALSE(sent.has_value());
        EXPECT_EQ(sent.error(), c.text);
        // A 200 marks the rows that must fail without the portal. Had a request been sent, it
        // would have succeeded.
        if (c.reply.status == 200) {
            EXPECT_TRUE(portal.requests().empty());
        }
    }
    set_base_url("https://127.0.0.1:1");
    auto unreachable = api_upload_attachment(*client, 1, path, std::nullopt);
    ASSERT_FALSE(unreachable.has_value());
    EXPECT_EQ(unreachable.error(), "Не удалось загрузить файл.");
}

TEST_F(TransferTest, UnauthorisedTransfersRefreshOnce) {
    // Accepts just the refreshed token. The client starts with "access-1", so its first attempt
    // gets a 401 and has to go through the refresh.
    auto accept_a2 = [](const RecordedRequest& request) {
        if (request.header("Authorization") != "Bearer a2") {
            return Reply::json(401, "");
        }
        Reply ok = Reply::json(200, "file body");
        ok.content_type = "application/octet-stream";
        return ok;
    };
    portal.set_handler("POST", "/api/tickets/3/attachments", accept_a2);
    portal.set_handler("GET", "/api/attachments/9", accept_a2);
    portal.set_reply("POST", "/api/auth/refresh", Reply::json(200, test::auth_json("a2", "r2")));
    std::string path = write_file("b.txt", "second time whole");
    ASSERT_TRUE(api_upload_attachment(*client, 3, path, std::nullopt).has_value());
    auto uploads = portal.requests_to("POST", "/api/tickets/3/attachments");
    // The second attempt must send the file from its beginning again. A reader left at the end of
    // the file would send an empty part.
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[1].parts.at(0).content, "second time whole");

    auto saved = api_download_file_to(*client, "/attachments/9", "b.txt", folder.string());
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(test::read_file(*saved), "file body");
    // The download that follows already carries "a2", so one refresh serves both transfers.
    EXPECT_EQ(portal.requests_to("POST", "/api/auth/refresh").size(), 1u);
}

// `existing` lists the files put in the folder beforehand, and `saved_as` is the name expected for
// the new one.
struct NameCase {
    std::string name;
    std::vector<std::string> existing;
    std::string saved_as;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class DownloadNameTest : public TransferTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DownloadNameTest, TakesTheFirstFreeSafeName) {
    const NameCase& c = GetParam();
    for (const auto& name : c.existing) {
        // The old files hold "old" and the download brings "new", so an overwritten file shows up
        // in the checks at the end.
        std::ofstream(folder / name) << "old";
    }
    portal.set_reply("GET", "/api/files/5/download", Reply::json(200, "new"));
    auto saved = api_download_file_to(*client, "/files/5/download", c.name, folder.string());
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(fs::path(*saved), folder / c.saved_as);
    EXPECT_EQ(test::read_file(*saved), "new");
    for (const auto& name : c.existing) {
        EXPECT_EQ(test::read_file(folder / name), "old");
    }
}

// The part after the last slash of either kind is used; control characters and leading dots go,
// and if nothing is left the name is "file". A taken name gets a number before its last extension:
// "archive.tar.gz" becomes "archive.tar (1) .gz". "\x01.hidden" loses the control character first,
// and the dot then leads and goes too. The literal "a\x01" is split from "b" because b is a
// hexadecimal digit and would join the escape.
INSTANTIATE_TEST_SUITE_P(
    Names, DownloadNameTest,
    ::testing::Values(NameCase{"report.pdf", {}, "report.pdf"},
                      NameCase{"report.pdf", {"report.pdf"}, "report (1) .pdf"},
                      NameCase{"report.pdf", {"report.pdf", "report (1) .pdf"}, "report (2) .pdf"},
                      NameCase{"README", {"README"}, "README (1)"},
                      NameCase{"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (1) .gz"},
                      NameCase{".env", {".env"}, "env"},
                      NameCase{"notes.", {"notes."}, "notes (1)"},
                      NameCase{"..\\..\\evil.txt", {}, "evil.txt"},
                      NameCase{"../../.bashrc", {}, "bashrc"}, NameCase{"dir/", {}, "file"},
                      NameCase{"", {}, "file"}, NameCase{".", {}, "file"},
                      NameCase{"...", {}, "file"}, NameCase{"\x01.hidden", {}, "hidden"},
                      NameCase{"..", {"file"}, "file (1)"},
                      NameCase{"a\x01"
                               "b\nc\x7f.txt",
                               {},
                               "abc.txt"}));

// While the body comes it is written under "name.part" (the next free one: one left by a
// crash is the user's to remove), and nothing is under the real name; once whole it takes the
// free name.
TEST_F(TransferTest, AnUnfinishedDownloadHasANameOfItsOwn) {
    std::ofstream(folder / "report.pdf.part") << "left by a crash";
    test::Gate gate;
    Reply reply = Reply::bytes("");
    // The second piece waits for the gate, which keeps the download half done for as long as the
    // folder is being looked at.
    reply.pieces = {{.bytes = "first half, "},
                    {.bytes = "second half", .hold = [&gate] { gate.wait(); }}};
    portal.set_reply("GET", "/api/files/1/download", reply);
    ApiResult<std::string> saved;
    std::thread download([&] {
        saved = api_download_file_to(*client, "/files/1/download", "report.pdf", folder.string());
    });
    // "first half, " is 12 bytes. The overload with an error code does not throw while the file is
    // missing. This is EXPECT and not ASSERT because leaving here would destroy a running thread
    // and end the program.
    EXPECT_TRUE(test::wait_until([&] {
        std::error_code error;
        return fs::file_size(folder / "report.pdf.1.part", error) == 12;
    }));
    EXPECT_EQ(listing(), (std::set<std::string>{"report.pdf.1.part", "report.pdf.part"}));
    gate.open();
    // `saved` is written by the other thread, so it may be read only after the join.
    download.join();
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(fs::path(*saved), folder / "report.pdf");
    EXPECT_EQ(test::read_file(*saved), "first half, second half");
    EXPECT_EQ(listing(), (std::set<std::string>{"report.pdf", "report.pdf.part"}));
    EXPECT_EQ(test::read_file(folder / "report.pdf.part"), "left by a crash");
}

TEST_F(TransferTest, NeverFollowsALinkInTheWay) {
    fs::path outside = fs::path(portal.scratch_folder()) / "outside.txt";
    // The link's target does not exist. A check that follows links would call the name free, and
    // writing to it would create a file outside the folder.
    fs::create_symlink(outside, folder / "report.pdf");
    portal.set_reply("GET", "/api/files/1/download", Reply::json(200, "data"));
    auto saved = api_download_file_to(*client, "/files/1/download", "report.pdf", folder.string());
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(fs::path(*saved).filename(), "report (1) .pdf");
    EXPECT_FALSE(fs::exists(outside));
    // The link itself is left as it was, neither replaced nor removed.
    EXPECT_TRUE(fs::is_symlink(folder / "report.pdf"));
}

TEST_F(TransferTest, FailedDownloadLeavesNoFile) {
    Reply broken;
    // The reply is 4 MiB long but the connection breaks after 1 MiB, so the client has already
    // received a good part of it when the transfer fails.
    broken.generated_bytes = 4 << 20;
    broken.break_after = 1 << 20;
    struct Case {
        std::string name;
        Reply reply;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"cut off", broken, "Не удалось скачать файл."},
        {"portal text", Reply::json(404, R"({"message":"user_not_found"})"),
         "Пользователь не найден!"},
        {"blank error", Reply::json(404, ""), "Не удалось скачать файл."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        portal.set_reply("GET", "/api/files/2/download", c.reply);
        auto saved = api_download_file_to(*client, "/files/2/download", "big.iso", folder.string());
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error(), c.text);
        // The listing also covers ".part" files, so the partly written one must have been removed
        // as well.
        EXPECT_TRUE(listing().empty());
    }
    set_base_url("https://127.0.0.1:1");
    auto unreachable = api_download_file_to(*client, "/files/2/download", "a", folder.string());
    ASSERT_FALSE(unreachable.has_value());
    EXPECT_EQ(unreachable.error(), "Не удалось скачать файл.");
    // The server is still unreachable here, yet the text is about saving. The missing folder is
    // therefore noticed before the connection is, and it is not created.
    auto nowhere =
        api_download_file_to(*client, "/files/2/download", "a", (folder / "missing").string());
    ASSERT_FALSE(nowhere.has_value());
    EXPECT_EQ(nowhere.error(), "Не удалось сохранить файл.");
    EXPECT_TRUE(listing().empty());
}

TEST_F(TransferTest, LargeDownloadArrivesWhole) {
    Reply large;
    // 3145745 bytes, 17 more than 3 MiB, so the last block written is a partial one.
    large.generated_bytes = 3 * 1024 * 1024 + 17;
    portal.set_reply("GET", "/api/files/3/download", large);
    auto saved = api_download_file_to(*client, "/files/3/download", "big.bin", folder.string());
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(fs::file_size(*saved), large.generated_bytes);
}

TEST_F(TransferTest, ConcurrentDownloadsOfOneNameKeepEveryFile) {
    portal.set_reply("GET", "/api/files/6/download", Reply::json(200, "same"));
    constexpr int kWorkers = 4;
    std::vector<std::thread> workers;
    // Sized beforehand so that each thread writes to an element of its own without a lock. The
    // vector must not be resized while they run.
    std::vector<ApiResult<std::string>> saved(kWorkers);
    for (int i = 0; i < kWorkers; ++i) {
        // `i` is captured by value, since the loop changes it while the threads are running.
        workers.emplace_back([&, i] {
            saved[i] =
                api_download_file_to(*client, "/files/6/download", "same.txt", folder.string());
        });
    }
    // Every thread is joined before the first ASSERT, so a failed check cannot leave one running.
    for (auto& worker : workers) {
        worker.join();
    }
    std::set<std::string> paths;
    for (const auto& path : saved) {
        ASSERT_TRUE(path.has_value()) << path.error();
        paths.insert(*path);
    }
    // Four different paths mean that finding a free name and taking it is one step. If they were
    // separate, two downloads could settle on the same name.
    EXPECT_EQ(paths.size(), static_cast<std::size_t>(kWorkers));
    EXPECT_EQ(listing(), (std::set<std::string>{"same.txt", "same (1) .txt", "same (2) .txt",
                                                "same (3) .txt"}));
}

// The portal client as the program builds it, on a clock the portal moves: an exchange's head
// and then its body each within 20 s; a transfer's head within 20 s too, counted from the start
// of a download and from the end of an upload's body, and then only the stall time-out, so a
// long upload or a slow download goes on.
class SlowTransferTest : public TransferTest {
protected:
    // The client's limits and the portal's delays use the same clock, so the order of events does
    // not depend on the machine's speed.
    http::ClientOptions options() override { return test::portal_options_on(clock); }

    // A hold left waiting by a failed check ends before the portal goes.
    void TearDown() override {
        clock->end_waits();
        TransferTest::TearDown();
    }

    // "late but whole": its head and first bytes `head_after` after the request arrived, the
    // rest 21 s after the head, each move read by the client first.
    fakeportal::Handler late(std::chrono::milliseconds head_after) {
        // 21 s is just past the 20 s that the body of an ordinary exchange is allowed.
        return fakeportal::answered_in_two_moves(clock, head_after, std::chrono::seconds(21),
                                                 Reply::json(200, ""), "late ", "but whole");
    }

    // Shared with the client, which outlives this class's members.
    std::shared_ptr<fakeportal::ManualClock> clock = std::make_shared<fakeportal::ManualClock>();
};

// A download's head within 20 s, then a body that outlasts an exchange's bound; a body as late
// fails an exchange.
TEST_F(SlowTransferTest, ADownloadGetsItsHeadWithinTheBoundThenAllTheTimeItNeeds) {
    using namespace std::chrono_literals;
    // The whole takes 19.5 + 21 = 40.5 s by the clock and still succeeds, because the head's limit
    // is the last one counted on that clock.
    portal.set_handler("GET", "/api/files/8/download", late(19500ms));
    auto saved = api_download_file_to(*client, "/files/8/download", "late.txt", folder.string());
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(test::read_file(*saved), "late but whole");

    portal.set_handler("GET", "/api/files/9/download",
                       fakeportal::answered_after_moving(clock, 20500ms, Reply::bytes("too late")));
    auto unanswered =
        api_download_file_to(*client, "/files/9/download", "later.txt", folder.string());
    ASSERT_FALSE(unanswered.has_value());
    EXPECT_EQ(unanswered.error(), "Не удалось скачать файл.");
    // The unanswered download has left neither "later.txt" nor a partial file.
    EXPECT_EQ(listing(), std::set<std::string>{"late.txt"});

    // The same 21 s body on an ordinary exchange is the contrast: its head comes at once, and the
    // body's limit makes it fail.
    portal.set_handler("GET", "/api/notifications/unread-count",
                       fakeportal::answered_in_two_moves(clock, 0ms, 21s, Reply::json(200, ""),
                                                         R"({"count":)", "7}"));
    auto exchange = api_unread_count(*client);
    ASSERT_FALSE(exchange.has_value());
    EXPECT_EQ(exchange.error(), "Неверный ответ сервера.");
}

// An upload whose body takes 30 s to send by the clock: its head is due 20 s after the body's
// end, not after the start.
TEST_F(SlowTransferTest, AnUploadsHeadIsCountedFromTheEndOfItsBody) {
    using namespace std::chrono_literals;
    // Far larger than the connection's buffers, so the upload waits in its middle while the
    // portal holds its body.
    constexpr std::size_t kBytes = std::size_t{16} << 20;
    const std::string path = write_file("large.bin", std::string(kBytes, 'u'));
    // The lambda holds its own share of the clock, so it does not depend on the fixture. It is set
    // once and applies to the uploads of both rows.
    portal.set_body_hold([clock = clock] { clock->advance(30s); });
    // Counted from the start of the upload the heads come after 49.5 s and 50.5 s, both far beyond
    // 20 s. The first passes since just 19.5 s of that follow the end of the body.
    const struct {
        std::chrono::milliseconds head_after;  // of the body's end
        const char* failure;                   // none: sent
    } cases[] = {{19500ms, nullptr}, {20500ms, "Не удалось загрузить файл."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head_after.count());
        portal.set_handler(
            "POST", "/api/tickets/8/attachments",
            fakeportal::answered_after_moving(clock, c.head_after, Reply::json(201, "")));
        auto sent = api_upload_attachment(*client, 8, path, std::nullopt);
        if (c.failure == nullptr) {
            EXPECT_TRUE(sent.has_value()) << sent.error();
        } else {
            ASSERT_FALSE(sent.has_value());
            EXPECT_EQ(sent.error(), c.failure);
        }
        const auto uploads = portal.requests_to("POST", "/api/tickets/8/attachments");
        // Requests add up over the rows, so the last one belongs to this row. Its full size, in
        // the failed row too, shows that the late head was the cause and not an incomplete body.
        ASSERT_FALSE(uploads.empty());
        ASSERT_EQ(uploads.back().parts.size(), 1u);
        EXPECT_EQ(uploads.back().parts[0].size, kBytes);
    }
}

// The portal's options with the stall bound shortened: libcurl measures stalls by wall time,
// which no test clock moves.
class StallTest : public TransferTest {
protected:
    // Starts from the portal's usual options and changes one value, so the rest of the client's
    // behaviour stays as it is elsewhere.
    http::ClientOptions options() override {
        http::ClientOptions options = portal_http_options();
        options.stall_timeout = std::chrono::seconds(1);
        return options;
    }
};

TEST_F(StallTest, SilentTransferIsCutAndLeavesNoFile) {
    Reply silent = Reply::json(200, "too late");
    // The portal holds its answer until it is stopped, so the client's own stall limit has to end
    // the call, after about a second of real time.
    silent.delay = Reply::kUntilStopped;
    portal.set_reply("GET", "/api/files/9/download", silent);
    auto saved = api_download_file_to(*client, "/files/9/download", "late.txt", folder.string());
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "Не удалось скачать файл.");
    EXPECT_TRUE(listing().empty());
}

TEST_F(TransferTest, DownloadsFolderOrHome) {
    // The old values are copied into strings, because a pointer from getenv may no longer be valid
    // after setenv.
    std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* old_config = std::getenv("XDG_CONFIG_HOME");
    std::string saved_config = old_config ? old_config : "";
    fs::path home = fs::path(portal.scratch_folder()) / "home";
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    portal.set_reply("GET", "/api/files/4/download", Reply::json(200, "x"));

    // There is no Downloads folder yet, so the file goes to the home folder itself. It is there
    // before the second call, which still gets the plain name because "a.txt" is free in
    // Downloads.
    auto in_home = api_download_file(*client, "/files/4/download", "a.txt");
    fs::create_directories(home / "Downloads");
    auto in_downloads = api_download_file(*client, "/files/4/download", "a.txt");

    ::setenv("HOME", old_home.c_str(), 1);
    // The pointer is used just to tell whether the variable was set. The environment is put back
    // before the first ASSERT, so a failed check does not leave other tests with this home.
    if (old_config) {
        ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    ASSERT_TRUE(in_home.has_value()) << in_home.error();
    EXPECT_EQ(fs::path(*in_home), home / "a.txt");
    ASSERT_TRUE(in_downloads.has_value()) << in_downloads.error();
    EXPECT_EQ(fs::path(*in_downloads), home / "Downloads" / "a.txt");
}

}  // namespace
}  // namespace vozor
