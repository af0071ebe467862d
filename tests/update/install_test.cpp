// apply_update against the fake update server, up to the hand-over to the script, which
// gives up at once (install_setup.h) and leaves the application folder alone.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <zlib.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <thread>

#include "install_setup.h"
#include "temp_folder.h"
#include "update/install.h"
#include "update/program_check.h"
#include "update/script.h"
#include "update_server.h"
#include "zip_builder.h"

namespace vozor::update {
namespace {

using fakeportal::Reply;
using test::read_file;
using test::sha256_hex;
using namespace std::chrono_literals;
using Report = std::pair<std::uint64_t, std::uint64_t>;

// Drives apply_update against a local server. A test sets the reply for a path, builds an offer
// whose digest is computed from given bytes, and calls install, which returns once the update is
// handed over or refused. After a success the script still runs by itself, so the test calls
// wait_for_script before it goes on, and removes the outcome file before installing again, or the
// old one would end the next wait at once. Refusals are checked by their message and by what was
// left untouched on disk. One test skips the server and gives check_program altered ELF files
// directly.
class Install : public test::UpdateServer {
protected:
    void SetUp() override {
        test::UpdateServer::SetUp();
        setup = test::install_setup_in(dir.path());
        test::write_file(setup.executable, "old");
        // Two levels the install makes private, as in the user's cache folder.
        setup.updates_folder = dir / "cache" / "DuduvOdavorarClient" / "updates";
    }

    UpdateOffer offer_for(const std::string& path, const std::string& bytes) {
        UpdateOffer offer;
        offer.version = "2.0";
        offer.url = url(path);
        // The digest covers exactly the bytes passed in, so a test that passes other bytes than it
        // serves gets an offer that cannot match.
        offer.sha256 = sha256_hex(bytes);
        return offer;
    }

    std::expected<void, std::string> install(const UpdateOffer& offer) {
        return apply_update(
            offer,
            [this](std::uint64_t downloaded, std::uint64_t total) {
                // Guards the append on whichever thread reports progress; the tests read the list
                // only after install has returned.
                std::lock_guard lock(mutex);
                reports.emplace_back(downloaded, total);
            },
            setup);
    }

    // The name ends in the version that offer_for sets, so the two must change together.
    std::filesystem::path payload() const { return setup.updates_folder / "payload-2.0"; }

    // Waits for the script to give up (it writes its outcome first).
    void wait_for_script() {
        const auto outcome = setup.updates_folder / kOutcomeName;
        // Gives up after 500 rounds of 10 ms, about 5 s, so a script that never reports fails the
        // comparison below instead of hanging the test.
        for (int i = 0; i < 500 && !std::filesystem::exists(outcome); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        // The script is told to wait 0 s for this very process, which is still running, so giving
        // up on the wait is the expected outcome.
        EXPECT_EQ(read_file(outcome), "error wait\n");
    }

    test::TempFolder dir;
    InstallSetup setup;
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
};

TEST_F(Install, ZipPackageBecomesThePayloadAndTheScriptStarts) {
    const std::string program = testzip::elf_program("new");
    // The third entry tries to climb out of the payload; the check on "stray.txt" below shows that
    // it lands inside, without its "..".
    const std::string package =
        testzip::zip({{"client", program}, {"lib/data.txt", "d"}, {"../stray.txt", "s"}});
    server.set_reply("GET", "/dl/client.zip", Reply::bytes(package));
    UpdateOffer offer = offer_for("/dl/client.zip", package);
    // An upper-case digest must be accepted as the same one.
    for (char& c : *offer.sha256) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // A leftover payload from an earlier attempt goes first.
    test::write_file(payload() / "leftover", "x");
    const auto result = install(offer);
    ASSERT_TRUE(result) << result.error();
    wait_for_script();
    EXPECT_EQ(read_file(payload() / "client"), program);
    EXPECT_EQ(read_file(payload() / "lib" / "data.txt"), "d");
    EXPECT_EQ(read_file(payload() / "stray.txt"), "s");
    EXPECT_FALSE(std::filesystem::exists(payload() / "leftover"));
    EXPECT_EQ(read_file(setup.executable), "old");
    // Both levels existed before the install, since the leftover lies beneath them, so the private
    // mode must hold for folders that were found as well as for new ones.
    EXPECT_EQ(std::filesystem::status(setup.updates_folder).permissions(),
              std::filesystem::perms::owner_all);
    EXPECT_EQ(std::filesystem::status(setup.updates_folder.parent_path()).permissions(),
              std::filesystem::perms::owner_all);
    ASSERT_FALSE(reports.empty());
    // The last report must show the whole package, whatever came before it.
    EXPECT_EQ(reports.back(), (Report{package.size(), package.size()}));
}

TEST_F(Install, BareExecutableAndZipByItsFirstBytes) {
    const std::string bare = testzip::elf_program("bare");
    server.set_reply("GET", "/dl/client-2.0", Reply::bytes(bare));
    // The query is no part of the file name: the download is kept as "client-2.0", while the
    // payload names it "client" after the installed executable.
    ASSERT_TRUE(install(offer_for("/dl/client-2.0?x=1", bare)));
    wait_for_script();
    EXPECT_EQ(read_file(payload() / "client"), bare);
    EXPECT_TRUE(std::filesystem::exists(setup.updates_folder / "client-2.0"));

    // A download named like one of the install's own files keeps clear of them.
    std::filesystem::remove(setup.updates_folder / kOutcomeName);
    // The last part of this address equals the payload folder's name, so the download is stored
    // with a "download-" prefix and both can exist side by side.
    const std::string named = testzip::elf_program("named");
    server.set_reply("GET", "/dl/payload-2.0", Reply::bytes(named));
    ASSERT_TRUE(install(offer_for("/dl/payload-2.0", named)));
    wait_for_script();
    EXPECT_EQ(read_file(payload() / "client"), named);
    EXPECT_TRUE(std::filesystem::exists(setup.updates_folder / "download-payload-2.0"));

    std::filesystem::remove(setup.updates_folder / kOutcomeName);
    // The address ends in ".bin", so only the content can show that this is an archive to unpack.
    const std::string zipped = testzip::zip({{"client", testzip::elf_program("zipped")}});
    server.set_reply("GET", "/dl/client.bin", Reply::bytes(zipped));
    ASSERT_TRUE(install(offer_for("/dl/client.bin", zipped)));
    wait_for_script();
    EXPECT_EQ(read_file(payload() / "client"), testzip::elf_program("zipped"));
}

// A shared library this test is linked with, read whole.
std::string shared_library() {
    // dladdr names the loaded object that holds the given address. If zlib were linked into the
    // test itself, that would be the test program, so any name without "libz" gives an empty
    // string, which the caller asserts against.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&zlibVersion), &info) == 0 || info.dli_fname == nullptr ||
        !std::string_view(info.dli_fname).contains("libz")) {
        return {};
    }
    return read_file(info.dli_fname);
}

TEST(ProgramCheck, AnExecutableThisMachineCannotRunIsRefused) {
    const std::string real = read_file(UPDATE_STANDIN);
    // One case below keeps only the first 64 KiB, which is a truncation only if the whole file is
    // longer.
    ASSERT_GT(real.size(), 64u * 1024);
    const std::string library = shared_library();
    ASSERT_FALSE(library.empty());
    std::string foreign = testzip::elf_program("");
    // Bytes 18 and 19 hold the machine in the ELF header, low byte first. The value is swapped for
    // whichever of the two this build does not use, so the file is foreign on either.
    foreign[18] = static_cast<char>(foreign[18] == '\xb7' ? 0x3e : 0xb7);  // another machine
    foreign[19] = 0;
    std::string relocatable = testzip::elf_program("");
    relocatable[16] = 1;  // an object file
    std::string no_entry = testzip::elf_program("");
    // An entry address of zero means that the file has no entry point; ElfW picks the header
    // layout of this build's word size.
    std::memset(no_entry.data() + offsetof(ElfW(Ehdr), e_entry), 0, sizeof(ElfW(Addr)));
    // A position-independent program without an interpreter is a library.
    std::string bare_dynamic = testzip::elf_program("");
    bare_dynamic[16] = ET_DYN;
    // The short inputs mark a boundary: the four magic bytes alone are not yet taken for ELF,
    // while a header one byte short is a damaged file, as is a whole header with nothing after it.
    // The magic is split into two literals because "\x7fE" would be read as one longer hex escape.
    const struct {
        std::string program;
        std::string_view why;
    } cases[] = {
        {"", "файл пуст"},
        {"#!/bin/sh\necho new\n", "это не файл ELF"},
        {"\x7f"
         "ELF",
         "это не файл ELF"},
        {foreign, "программа для другой архитектуры"},
        {relocatable, "это не исполняемый файл"},
        {real.substr(0, 64 * 1024), "файл поврежден или обрезан"},
        {real.substr(0, sizeof(ElfW(Ehdr))), "файл поврежден или обрезан"},
        {real.substr(0, sizeof(ElfW(Ehdr)) - 1), "файл поврежден или обрезан"},
        {library, "это библиотека, а не программа"},
        {bare_dynamic, "это библиотека, а не программа"},
        {no_entry, "нет точки входа"},
    };
    const test::TempFolder dir;
    const std::filesystem::path file = dir / "client";
    // With the running program's file unreadable, the build's own machine is the measure.
    for (const char* own : {"/proc/self/exe", "/nonexistent"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(own) + ": " + std::string(c.why));
            test::write_file(file, c.program);
            const auto result = check_program(file, "client", own);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(),
                      "Не удалось подготовить обновление: client в пакете — не программа для "
                      "этой системы: " +
                          std::string(c.why));
        }
        // Whole programs pass: an executable, and a position-independent one with an
        // interpreter.
        for (const std::string& program : {testzip::elf_program("new"), real}) {
            // The accepted files go through the same path as the refused ones, so a check that
            // refused everything would fail here.
            test::write_file(file, program);
            const auto result = check_program(file, "client", own);
            EXPECT_TRUE(result) << own << ": " << result.error();
        }
    }
}

// A package whose program this machine cannot run ends the install before the script.
TEST_F(Install, AProgramThisMachineCannotRunEndsTheInstall) {
    std::string foreign = testzip::elf_program("");
    foreign[18] = static_cast<char>(foreign[18] == '\xb7' ? 0x3e : 0xb7);  // another machine
    foreign[19] = 0;
    const std::string package =
        testzip::zip({{"client", foreign, testzip::Method::stored}, {"data.txt", "d"}});
    server.set_reply("GET", "/dl/client.zip", Reply::bytes(package));
    const auto result = install(offer_for("/dl/client.zip", package));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "Не удалось подготовить обновление: client в пакете — не программа для этой "
              "системы: программа для другой архитектуры");
    // The program is checked before the script is written, so there is no script to wait for in
    // this test.
    EXPECT_FALSE(std::filesystem::exists(setup.updates_folder / kScriptName));
    EXPECT_EQ(read_file(setup.executable), "old");
}

TEST_F(Install, RefusedBeforeAnythingIsUnpacked) {
    // The content is no real program, which does not matter: each case ends before the program
    // would be checked.
    const std::string package = testzip::zip({{"client", "new"}});
    server.set_reply("GET", "/dl/client.zip", Reply::bytes(package));
    Reply to_http;
    // The server itself is reached over https, but its redirect leads to a plain http address,
    // which ends the download.
    to_http.status = 302;
    to_http.headers = {
        {"Location", "http://127.0.0.1:" + std::to_string(server.port()) + "/dl/client.zip"}};
    server.set_reply("GET", "/dl/moved.zip", to_http);
    server.set_reply("GET", "/dl/missing.zip", Reply::json(404, "{}"));

    const auto offer = offer_for("/dl/client.zip", package);
    UpdateOffer blank = offer;
    *blank.sha256 += " ";
    UpdateOffer none = offer;
    // An offer without a digest is refused with the same message as a wrong one, not installed
    // unchecked.
    none.sha256.reset();
    UpdateOffer other = offer;
    other.sha256 = sha256_hex("other");
    // A plain http address is fetched over https: it comes as far as the digest.
    UpdateOffer plain = other;
    plain.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/dl/client.zip";
    UpdateOffer ftp = offer;
    ftp.url = "ftp://127.0.0.1:" + std::to_string(server.port()) + "/dl/client.zip";
    UpdateOffer moved = offer_for("/dl/moved.zip", package);
    UpdateOffer missing = offer_for("/dl/missing.zip", package);
    UpdateOffer sized = offer;
    // One byte more than the server announces, so the mismatch shows before the body is read.
    sized.size = package.size() + 1;
    // An address that ends in "/" leaves no file name to save under.
    UpdateOffer folder = offer_for("/dl/", package);

    const struct {
        const UpdateOffer* offer;
        std::string_view starts;
    } cases[] = {
        {&blank, "Контрольная сумма обновления не совпадает."},
        {&none, "Контрольная сумма обновления не совпадает."},
        {&other, "Контрольная сумма обновления не совпадает."},
        {&plain, "Контрольная сумма обновления не совпадает."},
        {&ftp,
         "Ошибка скачивания обновления: адрес пакета от сервера обновлений не начинается с "
         "https://"},
        {&moved, "Ошибка скачивания обновления: "},
        {&missing, "Сервер обновлений вернул статус 404 Not Found"},
        {&sized, "Ошибка скачивания обновления: размер файла"},
        {&folder, "Не удалось сохранить файл обновления: "},
    };
    for (const auto& c : cases) {
        const auto result = install(*c.offer);
        ASSERT_FALSE(result) << c.starts;
        EXPECT_TRUE(result.error().starts_with(c.starts)) << result.error();
        // The payload folder must not even have been created, unlike a refusal while unpacking,
        // which leaves it empty.
        EXPECT_FALSE(std::filesystem::exists(payload())) << c.starts;
    }
    // Only `other`, `plain` and `sized` were fetched, the last stopped at its head.
    EXPECT_EQ(server.requests_to("GET", "/dl/client.zip").size(), 3u);
    EXPECT_EQ(read_file(setup.executable), "old");
}

// A package holding something other than files and folders is refused whole: nothing is
// unpacked, no script is written, the program folder stays as it was.
TEST_F(Install, AnEntryThatIsNoFileOrFolderLeavesTheProgramAlone) {
    // Carries the name that the link entries below point at, so the snapshot also shows whether
    // that file was touched.
    test::write_file(dir / "app" / "lib" / "libvozor.so.1", "old library");
    const auto before = test::snapshot(dir / "app");
    const auto entry = [](std::string name, std::string data, std::uint32_t mode,
                          testzip::Method method = testzip::Method::stored) {
        testzip::Entry entry{std::move(name), std::move(data), method};
        entry.mode = mode;
        return entry;
    };
    // The entry's main mode says regular file and only the extra field of its local header says
    // link, so a check that read one place alone would miss it.
    testzip::Entry local_link = entry("lib/libvozor.so", "libvozor.so.1", 0100644);
    local_link.local_extra = testzip::local_mode_field(0120777);
    const std::string link = "символическая ссылка, а не файл или каталог";
    const std::string device = "устройство, а не файл или каталог";
    // The high octal digits of each mode give the file type: 0120000 a symbolic link, 0060000 a
    // block device, 0020000 a character device, 0010000 a FIFO, 0040000 a folder. The last row is
    // a folder whose name lacks the closing slash.
    const struct {
        testzip::Entry entry;
        std::string why;
    } cases[] = {
        {entry("lib/libvozor.so", "libvozor.so.1", 0120777), link},
        {entry("lib/libvozor.so", "libvozor.so.1", 0120777, testzip::Method::deflate), link},
        {local_link, link},
        {entry("disk", "", 0060660), device},
        {entry("tty", "", 0020620), device},
        {entry("pipe", "", 0010644), "канал FIFO, а не файл или каталог"},
        {entry("lib", "", 0040755), "каталог без «/» в конце имени"},
    };
    for (const auto& c : cases) {
        // The bad entry stands between two good ones. Unpacking in order would have written
        // "client" before meeting it, so an empty payload shows that the entries are all judged
        // first.
        const std::string package =
            testzip::zip({{"client", testzip::elf_program("new")}, c.entry, {"readme.txt", "new"}});
        server.set_reply("GET", "/dl/client.zip", Reply::bytes(package));
        const auto result = install(offer_for("/dl/client.zip", package));
        ASSERT_FALSE(result) << c.why;
        EXPECT_EQ(result.error(), "Ошибка распаковки: " + c.entry.name + ": " + c.why);
        EXPECT_TRUE(std::filesystem::is_empty(payload())) << c.why;
        EXPECT_FALSE(std::filesystem::exists(setup.updates_folder / kScriptName)) << c.why;
        EXPECT_EQ(test::snapshot(dir / "app"), before) << c.why;
    }
}

TEST_F(Install, PackageWithoutTheExecutableOrAboveTheCap) {
    // A "client" inside a subfolder does not count; the executable must lie at the top of the
    // package.
    const std::string package = testzip::zip({{"bin/client", "nested"}, {"other", "x"}});
    server.set_reply("GET", "/dl/client.zip", Reply::bytes(package));
    auto result = install(offer_for("/dl/client.zip", package));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Не удалось подготовить обновление: в пакете нет файла client");

    // Set after the first install, so the cap applies only to the downloads below.
    setup.download.max_package_bytes = 1000;
    // With a length the size is known from the headers; without one the excess over 1000 shows
    // only as the 5000 bytes arrive. Both must end in the same error, before the digest, which
    // does not match, is compared.
    for (bool length : {true, false}) {
        Reply big;
        big.generated_bytes = 5000;
        big.no_content_length = !length;
        server.set_reply("GET", "/dl/big.zip", big);
        result = install(offer_for("/dl/big.zip", "irrelevant"));
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().starts_with("Ошибка скачивания обновления: файл больше"))
            << result.error();
    }
}

TEST_F(Install, ProgressIsPacedAndEndsAtTheTotal) {
    // One byte after 250 ms, the rest later.
    const std::string package = testzip::elf_program("abcdefgh");
    const std::uint64_t size = package.size();
    Reply slow = Reply::bytes(package);
    // Each piece follows a pause, so the two arrive far enough apart to be reported separately:
    // first 1 byte of the total, then all of it.
    slow.pieces = {{250ms, package.substr(0, 1)}, {300ms, package.substr(1)}};
    server.set_reply("GET", "/dl/client", slow);
    auto result = install(offer_for("/dl/client", package));
    ASSERT_TRUE(result) << result.error();
    wait_for_script();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (Report{1, size}));
    EXPECT_EQ(reports[1], (Report{size, size}));

    // Without a length: paced too, total 0.
    reports.clear();
    std::filesystem::remove(setup.updates_folder / kOutcomeName);
    Reply chunked = slow;
    chunked.no_content_length = true;
    // Here the first byte comes at once and the second after 250 ms, so the earliest report covers
    // at least 2 bytes. How many reports follow is left open.
    chunked.pieces = {
        {0ms, package.substr(0, 1)}, {250ms, package.substr(1, 1)}, {0ms, package.substr(2)}};
    server.set_reply("GET", "/dl/client", chunked);
    result = install(offer_for("/dl/client", package));
    ASSERT_TRUE(result) << result.error();
    wait_for_script();
    ASSERT_FALSE(reports.empty());
    for (const auto& [downloaded, total] : reports) {
        EXPECT_EQ(total, 0u);
        EXPECT_GT(downloaded, 1u);  // the first byte came too soon to be reported
    }
}

TEST_F(Install, UpdatesFolderMustBeOurs) {
    std::filesystem::create_directories(dir / "elsewhere");
    // Makes only the folder two levels above the updates folder, leaving the level between free
    // for the link.
    std::filesystem::create_directories(setup.updates_folder.parent_path().parent_path());
    std::filesystem::create_directory_symlink(dir / "elsewhere",
                                              setup.updates_folder.parent_path());
    // No reply is set for this address, and the error still concerns the folder, which shows that
    // the folder is prepared before the download.
    const auto result = install(offer_for("/dl/client.zip", "x"));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Не удалось создать каталог обновлений: "))
        << result.error();
    // Nothing may be created through the link, even though this process could write to its target.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
}

}  // namespace
}  // namespace vozor::update
