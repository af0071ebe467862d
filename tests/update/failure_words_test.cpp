// Every kind of updater failure reaches the user as a notice in Russian, in the same words
// under a Russian desktop's locale and under a minimal system's C.UTF-8: no word of a
// library's or of the system's English, only names, paths and addresses besides.
//
// A full disk is the system's answer ENOSPC to a write into a chosen folder: the test is
// linked with --wrap=write, so every write of the client's code passes __wrap_write below.

#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/state.h"
#include "flow_support.h"
#include "install_setup.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "shell/message_flow.h"
#include "support/user_language.h"
#include "support/wait_until.h"
#include "temp_folder.h"
#include "test_ca.h"
#include "update/updater.h"
#include "update_server.h"
#include "zip_builder.h"

namespace {

// Guards refused_folder, which the test sets and clears while __wrap_write reads it on whichever
// thread happens to write.
std::mutex refusal_mutex;
std::string refused_folder;  // writes to files below it fail with ENOSPC; none when empty

}  // namespace

// The linker option binds this name to the system's own write. C linkage keeps both names
// unmangled, as the option expects them.
extern "C" ssize_t __real_write(int fd, const void* data, size_t size);

extern "C" ssize_t __wrap_write(int fd, const void* data, size_t size) {
    {
        std::lock_guard lock(refusal_mutex);
        // An empty folder has to be ruled out first: the prefix tested below would then be "/"
        // alone, and every file with an absolute path would be refused.
        if (!refused_folder.empty()) {
            char link[32];
            // write is given a descriptor and no path, so the path is read back from the link
            // under /proc. The prefix is 14 characters, and an int adds at most 11 and the closing
            // zero, so 32 bytes are enough.
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
            char path[4096];
            const ssize_t length = ::readlink(link, path, sizeof path);
            // readlink does not end its result with a zero, so the view takes its length from the
            // return value; a failed call gives -1 and the write goes through. The slash added to
            // the folder keeps a sibling out: "/a/updates" refused does not refuse
            // "/a/updates-old/x". Sockets and pipes have links such as "socket:[123]", which do
            // not match.
            if (length > 0 && std::string_view(path, static_cast<std::size_t>(length))
                                  .starts_with(refused_folder + "/")) {
                // The caller sees what the system call itself would give: -1, with the reason in
                // errno.
                errno = ENOSPC;
                return -1;
            }
        }
    }
    // Called after the lock is released, so a write that blocks does not hold up writes on other
    // threads.
    return __real_write(fd, data, size);
}

namespace vozor::update {
namespace {

using fakeportal::Reply;
using test::UserLanguage;
namespace fs = std::filesystem;

// The folder's files, while it stands, as on a full disk.
class DiskFullBelow {
public:
    // The folder is compared as text with the resolved paths from /proc, so it must be given
    // without symbolic links. It need not exist yet. There is one folder for the whole process, so
    // only one such object may stand at a time: a second would replace the first's folder and then
    // clear it.
    explicit DiskFullBelow(const fs::path& folder) {
        std::lock_guard lock(refusal_mutex);
        refused_folder = folder.string();
    }
    ~DiskFullBelow() {
        std::lock_guard lock(refusal_mutex);
        refused_folder.clear();
    }
    // A copy's destructor would end the refusal while the first object still stands.
    DiskFullBelow(const DiskFullBelow&) = delete;
    DiskFullBelow& operator=(const DiskFullBelow&) = delete;
};

// The words of `text` in Latin letters once `names` are taken out.
std::vector<std::string> latin_words(std::string text, const std::vector<std::string>& names) {
    // Each name is erased wherever it occurs, searching again from the start after each cut. A
    // name must not be empty: find would return 0 each time and the loop would not end.
    for (const std::string& name : names) {
        for (std::size_t at; (at = text.find(name)) != std::string::npos;) {
            text.erase(at, name.size());
        }
    }
    std::vector<std::string> words;
    std::string word;
    // The space added at the end closes a word that ends the text. Cyrillic letters in UTF-8
    // consist of bytes outside ASCII, so they count as separators: "нет поля «url»" gives just
    // "url".
    for (const char c : text + ' ') {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(std::exchange(word, {}));
        }
    }
    return words;
}

class FailureWords : public test::UpdateServer {
protected:
    void SetUp() override {
        test::UpdateServer::SetUp();
        // The temporary folder may be reached through a symbolic link. DiskFullBelow needs the
        // resolved path, and the expected text of the shared folder case is built from it too.
        base = fs::canonical(dir.path());
        ctx.window = &window;
        ctx.confirm = make_shared_locked(ConfirmState{});
        options.feed = {std::chrono::seconds(5), std::chrono::seconds(5)};
        // Does nothing, so a request to quit leaves the test process running.
        options.quit = [] {};
        // Reads setup at the time of the call, so fresh_install can replace it after the handlers
        // are registered.
        options.install_setup = [this] { return setup; };
        register_update_handlers(ctx, options, base / "outcome");
    }

    // An install into a folder of its own under `base`.
    void fresh_install(const std::string& name) {
        setup = test::install_setup_in(base / name);
        test::write_file(setup.executable, "old");
    }

    // The feed offers 1.2.0 as the package at `path`, whose bytes are `package`.
    void offer(const std::string& path, const std::string& package) {
        // The digest in the feed is taken from the very bytes served, so even a damaged package
        // matches it and the failure comes from the step the case has arranged.
        server.set_reply("GET", path, Reply::bytes(package));
        server.set_reply(
            "GET", "/updates/client/latest.json",
            Reply::json(200, R"({"version":"1.2.0","url":")" + url(path) + R"(","sha256":")" +
                                 test::sha256_hex(package) + R"("})"));
    }

    // The feed offers 1.2.0 as the package at the full address `address`.
    void offer_at(const std::string& address, const std::string& package) {
        // Nothing is served at the address here; the package only supplies a digest for the feed.
        server.set_reply(
            "GET", "/updates/client/latest.json",
            Reply::json(200, R"({"version":"1.2.0","url":")" + address + R"(","sha256":")" +
                                 test::sha256_hex(package) + R"("})"));
    }

    // The notice an interactive check ends with, and, after an offer, the install's.
    std::string notice(bool install) {
        // The outcome is awaited through the dialog. With install set, the first dialog must be
        // the offer; accepting it starts the install, and the same dialog then carries the error.
        ctx.hooks->check_for_updates(true);
        EXPECT_TRUE(test::wait_until([&] { return window.dialog_visible(); }));
        if (install) {
            EXPECT_EQ(window.dialog_title(), QStringLiteral("Доступно обновление"));
            confirm_dialog_accept(ctx);
            EXPECT_TRUE(test::wait_until([&] { return !window.dialog_progress_visible(); }));
        }
        EXPECT_EQ(window.dialog_title(), QStringLiteral("Ошибка обновления"));
        const std::string text = window.dialog_message().toStdString();
        // Closes the notice and waits until it is gone; otherwise the next case's wait for a
        // visible dialog could be met by this one.
        confirm_dialog_accept(ctx);
        EXPECT_TRUE(test::wait_until([&] { return !window.dialog_visible(); }));
        return text;
    }

    // Declared before the window and the context, so the folder is destroyed after them.
    test::TempFolder dir;
    fs::path base;
    MainWindow window;
    AppContext ctx;
    UpdaterOptions options;
    InstallSetup setup;
};

TEST_F(FailureWords, EveryFailureIsARussianNoticeInEveryLocale) {
    ASSERT_TRUE(UserLanguage::installed("ru_RU.UTF-8")) << "run scripts/setup.sh";
    const std::string server_address = server.base_url();
    // A DNS label holds at most 63 characters and this one has 70, and the ending .invalid is
    // reserved for names that do not exist, so the lookup fails whatever network the test runs on.
    const std::string unknown_host = "https://" + std::string(70, 'a') + ".invalid";
    // An authority that did not sign the server's certificate; trusting it alone makes the
    // certificate fail.
    const fakeportal::TestCa other_ca;
    ASSERT_TRUE(other_ca.valid());
    const std::string trusted_ca = server.ca_file();
    const std::string program = testzip::elf_program("new program");
    // The padding comes first in the archive, so it is the file that a full disk stops at and that
    // the notice names.
    const std::string unpackable =
        testzip::zip({{"lib/padding.bin", std::string(64 * 1024, 'p')}, {"client", program}});

    struct Case {
        const char* what;
        // Arranges the failure, runs it and returns the notice.
        std::function<std::string()> run;
        std::string text;
        std::vector<std::string> names;  // the words in Latin letters that may stay
    };
    // The address is copied because the returned function runs long after the argument is gone.
    // The fake server's address is put back afterwards, since later cases fetch their feed from
    // it.
    const auto check_at = [&](const std::string& address) {
        return [&, address] {
            window.set_update_server_address(QString::fromStdString(address));
            const std::string text = notice(false);
            window.set_update_server_address(QString::fromStdString(server_address));
            return text;
        };
    };
    const auto feed_reply = [&](Reply reply) {
        return [&, reply] {
            server.set_reply("GET", "/updates/client/latest.json", reply);
            return notice(false);
        };
    };
    // The table is run once for each locale, so a case must arrange everything it needs and put
    // back what it changes outside its folder. In the JSON cases the column is where reading
    // stopped: {"version":"2.0"} has 17 characters, and column 17 is its closing brace.
    const std::vector<Case> cases = {
        {"no network: the server's name is not found",
         check_at(unknown_host),
         "Ошибка запроса обновлений: сервер не найден, проверьте подключение к сети и поле "
         "«Сервер обновлений» в настройках",
         {}},
        {"a refused connection",
         check_at("https://127.0.0.1:1"),
         "Ошибка запроса обновлений: не удалось соединиться с сервером, проверьте подключение к "
         "сети",
         {}},
        {"a refused certificate",
         [&] {
             ::setenv("SSL_CERT_FILE", other_ca.ca_file().c_str(), 1);
             // Kept in a variable so the trusted authority can be restored before returning;
             // without that the following cases would fail on the certificate too.
             const std::string text = notice(false);
             ::setenv("SSL_CERT_FILE", trusted_ca.c_str(), 1);
             return text;
         },
         "Ошибка запроса обновлений: сертификат сервера не прошел проверку",
         {}},
        // The status is told with its standard reason phrase, the status's own name.
        {"a server error",
         feed_reply(Reply::json(500, "{}")),
         "Сервер обновлений вернул статус 500 Internal Server Error",
         {"Internal Server Error"}},
        {"a feed without the package's address",
         feed_reply(Reply::json(200, R"({"version":"2.0"})")),
         "Ошибка разбора JSON: нет поля «url» (строка 1, столбец 17)",
         {"JSON", "url"}},
        {"a feed that is not JSON",
         feed_reply(Reply::json(200, "<html>")),
         "Ошибка разбора JSON: текст не в формате JSON (строка 1, столбец 1)",
         {"JSON"}},
        // The package's address is the feed's, out of the user's hands.
        {"the package's server is not found",
         [&] {
             fresh_install("lost");
             offer_at(unknown_host + "/client-1.2.0", program);
             return notice(true);
         },
         "Ошибка скачивания обновления: сервер не найден, проверьте подключение к сети; адрес "
         "пакета задает сервер обновлений, в настройках его не изменить",
         {}},
        {"a package address not over https",
         [&] {
             fresh_install("plain");
             offer_at("ftp://127.0.0.1/client-1.2.0", program);
             return notice(true);
         },
         "Ошибка скачивания обновления: адрес пакета от сервера обновлений не начинается с "
         "https://",
         {"https"}},
        {"a full disk at the download",
         [&] {
             fresh_install("download");
             offer("/dl/client-1.2.0", program);
             // Stands until the function returns, after the notice has been read, and so covers
             // the whole install.
             const DiskFullBelow full(setup.updates_folder);
             return notice(true);
         },
         "Ошибка записи файла обновления: на диске не осталось места",
         {}},
        {"a full disk at the unpack",
         [&] {
             fresh_install("unpack");
             offer("/dl/client-1.2.0.zip", unpackable);
             // Only the payload folder is refused: the package itself lands in the updates folder
             // above it, so the download succeeds and the unpack fails.
             const DiskFullBelow full(setup.updates_folder / "payload-1.2.0");
             return notice(true);
         },
         "Ошибка распаковки: lib/padding.bin: на диске не осталось места",
         {"lib/padding.bin"}},
        {"a damaged package",
         [&] {
             fresh_install("damaged");
             offer("/dl/client-1.2.0.zip", std::string(100, 'x'));
             return notice(true);
         },
         "Не удалось прочитать архив: нет оглавления архива",
         {}},
        {"a folder others may write",
         [&] {
             fresh_install("shared");
             fs::create_directories(base / "shared" / "open");
             ::chmod((base / "shared" / "open").c_str(), 0777);
             // The updates folder lies two levels below the open one, and the notice must name the
             // open ancestor.
             setup.updates_folder = base / "shared" / "open" / "cache" / "updates";
             offer("/dl/client-1.2.0", program);
             return notice(true);
         },
         "Не удалось создать каталог обновлений: " + (base / "shared" / "open").string() +
             ": в каталог могут писать другие пользователи",
         {(base / "shared" / "open").string()}},
    };
    for (const char* locale : {"ru_RU.UTF-8", "C.UTF-8"}) {
        const UserLanguage language(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.what);
            const std::string text = c.run();
            EXPECT_EQ(text, c.text);
            // Also checks the table itself: a stray Latin word in an expected text would pass the
            // comparison above but not this one.
            EXPECT_EQ(latin_words(text, c.names), std::vector<std::string>{}) << text;
        }
        // The second locale uses the same folder names and must not find files left by the first.
        fs::remove_all(base / "lost");
        fs::remove_all(base / "plain");
        fs::remove_all(base / "download");
        fs::remove_all(base / "unpack");
        fs::remove_all(base / "damaged");
        fs::remove_all(base / "shared");
    }
}

}  // namespace
}  // namespace vozor::update
