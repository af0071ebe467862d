// The install's own files on a home over NFS or under a quota, where the system takes every
// write and refuses the data only at close: this executable replaces close and fchmod for its
// process, and fails them (after the real call) for the one file a test names. Its own
// executable, so no other test runs with them replaced.

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "install_setup.h"
#include "temp_folder.h"
#include "update/install.h"
#include "update/script.h"
#include "update_server.h"
#include "zip_builder.h"

namespace {

enum class Call { none, close, fchmod };

std::atomic<Call> failing_call{Call::none};
// The end of the path whose call fails; set only while failing_call is none.
char failing_path[PATH_MAX];

bool fails(Call call, int fd) {
    if (failing_call.load() != call) {
        return false;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t size = ::readlink(link, target, sizeof target);
    return size > 0 && std::string_view(target, static_cast<std::size_t>(size))
                           .ends_with(std::string_view(failing_path));
}

template <class Function>
Function* next_definition(const char* name) {
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

// The descriptor is released as the system's own close does; only the answer is a failure.
extern "C" int close(int fd) {
    static auto* const real = next_definition<int(int)>("close");
    const bool fail = fails(Call::close, fd);
    const int result = real(fd);
    if (fail && result == 0) {
        errno = EDQUOT;
        return -1;
    }
    return result;
}

extern "C" int fchmod(int fd, mode_t mode) noexcept {
    static auto* const real = next_definition<int(int, mode_t)>("fchmod");
    if (fails(Call::fchmod, fd)) {
        errno = EDQUOT;
        return -1;
    }
    return real(fd, mode);
}

namespace vozor::update {
namespace {

using fakeportal::Reply;
using test::read_file;
using namespace std::chrono_literals;

// Fails `call` on the file whose path ends with `path` while it stands.
class FailingCall {
public:
    FailingCall(Call call, std::string_view path) {
        path.copy(failing_path, sizeof failing_path - 1);
        failing_path[std::min(path.size(), sizeof failing_path - 1)] = '\0';
        failing_call = call;
    }
    ~FailingCall() { failing_call = Call::none; }
    FailingCall(const FailingCall&) = delete;
    FailingCall& operator=(const FailingCall&) = delete;
};

class InstallClose : public test::UpdateServer {
protected:
    std::expected<void, std::string> install(const std::string& path, const std::string& bytes) {
        server.set_reply("GET", path, Reply::bytes(bytes));
        UpdateOffer offer;
        offer.version = "2.0";
        offer.url = url(path);
        offer.sha256 = test::sha256_hex(bytes);
        return apply_update(offer, {}, setup);
    }

    test::TempFolder dir;
    InstallSetup setup = test::install_setup_in(dir.path());
};

TEST_F(InstallClose, AFileRefusedAtItsCloseEndsTheInstallBeforeTheScript) {
    test::write_file(setup.executable, "old");
    const std::string zipped =
        testzip::zip({{"client", testzip::elf_program("new")}, {"lib/data.txt", "data"}});
    const std::string bare = testzip::elf_program("bare");
    const struct {
        const char* what;
        Call call;
        std::string path;  // its end
        std::string url_path;
        const std::string& package;
        std::string_view error;  // how the error begins
    } cases[] = {
        {"an unpacked file", Call::close, "/payload-2.0/lib/data.txt", "/dl/client.zip", zipped,
         "Ошибка распаковки: lib/data.txt: "},
        {"an unpacked file's mode", Call::fchmod, "/payload-2.0/lib/data.txt", "/dl/client.zip",
         zipped, "Ошибка распаковки: lib/data.txt: "},
        {"the unpacked program", Call::close, "/payload-2.0/client", "/dl/client.zip", zipped,
         "Ошибка распаковки: client: "},
        {"the copied program", Call::close, "/payload-2.0/client", "/dl/client-2.0", bare,
         "Не удалось подготовить обновление: "},
        {"the script's list", Call::close, std::string("/") + std::string(kListName),
         "/dl/client.zip", zipped, "Не удалось записать скрипт обновления: "},
        {"the script", Call::close, std::string("/") + std::string(kScriptName), "/dl/client.zip",
         zipped, "Не удалось записать скрипт обновления: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = [&] {
            const FailingCall failing(c.call, c.path);
            return install(c.url_path, c.package);
        }();
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
        // The script was never started: it writes its outcome first.
        EXPECT_FALSE(std::filesystem::exists(setup.updates_folder / kOutcomeName));
        EXPECT_EQ(read_file(setup.executable), "old");
    }

    // With every close answering well, the same package goes to the script.
    ASSERT_TRUE(install("/dl/client.zip", zipped));
    const auto outcome = setup.updates_folder / kOutcomeName;
    for (int i = 0; i < 500 && !std::filesystem::exists(outcome); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    // This process is the program the script waits for, 0 s: it gives up at once.
    EXPECT_EQ(read_file(outcome), "error wait\n");
    EXPECT_EQ(read_file(setup.updates_folder / "payload-2.0" / "lib" / "data.txt"), "data");
}

}  // namespace
}  // namespace vozor::update
