// Unpacking of hostile and ordinary ZIP packages into a payload folder.

#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/stat.h>

#include <clocale>

#include "temp_folder.h"
#include "update/archive.h"
#include "zip_builder.h"

namespace vozor::update {
namespace {

using testing::read_file;
using testing::TempFolder;
using testzip::Entry;
using testzip::Method;

class Unpack : public ::testing::Test {
protected:
    std::expected<std::vector<PayloadItem>, std::string> unpack(const std::vector<Entry>& entries,
                                                                ExtractLimits limits = {}) {
        testing::write_file(dir / "package.zip", testzip::zip(entries));
        std::filesystem::create_directories(payload());
        return extract_update_archive(dir / "package.zip", payload(), limits);
    }
    std::filesystem::path payload() const { return dir / "payload"; }

    // Every path under the payload, relative, in order.
    std::vector<std::string> tree() const {
        std::vector<std::string> out;
        for (const auto& item : std::filesystem::recursive_directory_iterator(payload())) {
            out.push_back(item.path().lexically_relative(payload()).string() +
                          (item.is_directory() ? "/" : ""));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    TempFolder dir;
};

TEST_F(Unpack, EveryMethodByteForByte) {
    std::string binary;
    for (int i = 0; i < 200000; ++i) {
        binary += static_cast<char>((i * 7919) % 251);
    }
    ASSERT_TRUE(unpack({{"stored.bin", binary, Method::stored},
                        {"deflate.bin", binary, Method::deflate},
                        {"bzip2.bin", binary, Method::bzip2},
                        {"zstd.bin", binary, Method::zstd},
                        {"empty.txt", "", Method::deflate}}));
    for (const char* name : {"stored.bin", "deflate.bin", "bzip2.bin", "zstd.bin"}) {
        EXPECT_EQ(read_file(payload() / name), binary) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(payload() / "empty.txt"));
}

TEST_F(Unpack, HostileNamesLandInsideThePayload) {
    ASSERT_TRUE(unpack({
        {"../../evil.txt", "1"},
        {"/abs.txt", "2"},
        {"C:\\w\\a.txt", "3"},
        {"\\\\srv\\share\\b.txt", "4"},
        {"d/./e.txt", "5"},
        {std::string("x\0y.txt", 7), "6"},
        {"empty/", ""},
        {"deep/er/f.txt", "7"},
    }));
    EXPECT_EQ(tree(), (std::vector<std::string>{"abs.txt", "b.txt", "d/", "d/e.txt", "deep/",
                                                "deep/er/", "deep/er/f.txt", "empty/", "evil.txt",
                                                "w/", "w/a.txt", "x"}));
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "evil.txt"));
    EXPECT_EQ(read_file(payload() / "x"), "6");
}

TEST_F(Unpack, LinksAndDevicesBecomeRegularFilesWithOurModes) {
    Entry link{"link", "/etc/passwd"};
    link.mode = 0120777;
    Entry device{"device", "data"};
    device.mode = 0020666;
    Entry setuid{"tool", "bin"};
    setuid.mode = 0104777;
    ASSERT_TRUE(unpack({link, device, setuid}));
    for (const char* name : {"link", "device", "tool"}) {
        struct stat info {};
        ASSERT_EQ(::lstat((payload() / name).c_str(), &info), 0) << name;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << name;
        EXPECT_EQ(info.st_mode & 07777, 0644u) << name;
    }
}

TEST_F(Unpack, AnEntryThatCannotBeReadStopsWithWhatCameBefore) {
    Entry secret{"secret.txt", "hidden"};
    secret.method = Method::stored;
    secret.encrypted = true;
    Entry imploded{"imploded.txt"};
    imploded.raw_method = 6;
    imploded.raw = "\x01\x02\x03";
    imploded.declared_size = 10;
    for (const Entry& unreadable : {secret, imploded}) {
        std::filesystem::remove_all(payload());
        auto result = unpack({{"first.txt", "1"}, unreadable, {"after.txt", "3"}});
        ASSERT_FALSE(result) << unreadable.name;
        EXPECT_TRUE(result.error().starts_with("Ошибка чтения архива: " + unreadable.name + ": "))
            << result.error();
        EXPECT_EQ(tree(), std::vector<std::string>{"first.txt"});
    }
}

// The locale must not matter: names are read as the archive says, never through it.
class CLocale {
public:
    CLocale() : saved_(std::setlocale(LC_ALL, nullptr)) { std::setlocale(LC_ALL, "C"); }
    ~CLocale() { std::setlocale(LC_ALL, saved_.c_str()); }

private:
    std::string saved_;
};

TEST_F(Unpack, NamesAsTheArchiveGivesThemInTheCLocale) {
    const CLocale c_locale;
    const std::string cyrillic = "Справка/Что нового.txt";
    Entry flagged{cyrillic, "utf-8 flag"};
    flagged.flags = 0x800;
    // Info-ZIP on Unix: the bytes as they were, and the UTF-8 name in an extra field.
    Entry info_zip{"\x8e\xa1\xa7\xae\xe0.txt", "unicode path"};
    info_zip.extra = testzip::unicode_path_field(info_zip.name, "Обзор.txt");
    // A field left from before a rename no longer matches the name and is ignored.
    Entry stale{"\x80\x9b.txt", "cp437"};
    stale.extra = testzip::unicode_path_field("old.txt", "Старое.txt");
    ASSERT_TRUE(unpack({flagged, info_zip, stale}));
    EXPECT_EQ(read_file(payload() / cyrillic), "utf-8 flag");
    EXPECT_EQ(read_file(payload() / "Обзор.txt"), "unicode path");
    EXPECT_EQ(read_file(payload() / "Ç¢.txt"), "cp437");

    Entry broken{"bad\xff.txt", "x"};
    broken.flags = 0x800;
    Entry nameless{"..", "x"};
    for (const auto& [entry, error] :
         {std::pair{broken, "Ошибка распаковки: bad\uFFFD.txt: имя записи не в UTF-8"},
          std::pair{nameless, "Ошибка распаковки: ..: у записи нет имени файла"}}) {
        auto result = unpack({entry});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), error);
    }
}

TEST(EntryNames, Cp437AsIconvReadsIt) {
    iconv_t to_utf8 = iconv_open("UTF-8", "CP437");
    ASSERT_NE(to_utf8, reinterpret_cast<iconv_t>(-1));
    for (int byte = 0; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        char out[8] = {};
        char* in_at = &in;
        char* out_at = out;
        std::size_t in_left = 1;
        std::size_t out_left = sizeof out;
        ASSERT_NE(iconv(to_utf8, &in_at, &in_left, &out_at, &out_left), static_cast<size_t>(-1));
        EXPECT_EQ(entry_name_utf8(std::string(1, in), 0, ""), std::string(out, out_at)) << byte;
    }
    iconv_close(to_utf8);
}

TEST_F(Unpack, ModesAsTheArchiveGivesThem) {
    const struct {
        std::string name;
        std::uint32_t mode;
        std::uint8_t host;
        EntryMode expected;
    } cases[] = {
        {"helper", 0100755, 3, EntryMode::executable},
        {"owner-only", 0100700, 3, EntryMode::executable},
        {"setuid", 0104755, 3, EntryMode::executable},
        {"data.txt", 0100644, 3, EntryMode::plain},
        {"link", 0120777, 3, EntryMode::plain},
        {"unix-no-mode", 0, 3, EntryMode::unspecified},
        {"from-windows.exe", 0100755, 0, EntryMode::unspecified},
    };
    std::vector<Entry> entries;
    std::vector<PayloadItem> expected;
    for (const auto& c : cases) {
        Entry entry{c.name, "x"};
        entry.mode = c.mode;
        entry.host = c.host;
        entries.push_back(entry);
        expected.push_back({c.name, false, c.expected});
    }
    entries.push_back({"empty/", ""});
    expected.push_back({"empty", true, EntryMode::unspecified});
    // A later entry of the same path wins, mode and all.
    Entry again{"data.txt", "y"};
    again.mode = 0100755;
    entries.push_back(again);
    expected[3].mode = EntryMode::executable;

    const auto items = unpack(entries);
    ASSERT_TRUE(items) << items.error();
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
    EXPECT_EQ(*items, expected);
    EXPECT_EQ(read_file(payload() / "data.txt"), "y");
    EXPECT_TRUE(std::filesystem::is_directory(payload() / "empty"));
}

TEST_F(Unpack, DataBeforeTheArchive) {
    testing::write_file(dir / "package.zip", "#!/bin/sh stub\n" + testzip::zip({{"a.txt", "a"}}));
    std::filesystem::create_directories(payload());
    ASSERT_TRUE(extract_update_archive(dir / "package.zip", payload()));
    EXPECT_EQ(read_file(payload() / "a.txt"), "a");
}

TEST_F(Unpack, BombsStopAtTheCaps) {
    const ExtractLimits limits{256 * 1024, 4};
    std::uint32_t crc = 0;
    const std::string megabyte = testzip::zeros_deflate(1, crc);
    Entry honest{"big.bin"};
    honest.raw = megabyte;
    honest.crc = crc;
    honest.declared_size = 1 << 20;
    Entry liar = honest;
    liar.name = "liar.bin";
    liar.declared_size = 10;
    std::vector<Entry> many(5, Entry{"n", "x"});
    for (std::size_t i = 0; i < many.size(); ++i) {
        many[i].name = "n" + std::to_string(i);
    }

    // Declared sizes or an entry count above the caps: refused before anything is written.
    for (const auto& entries : {std::vector<Entry>{{"small.txt", "s"}, honest}, many}) {
        auto result = unpack(entries, limits);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().starts_with("Ошибка распаковки: ")) << result.error();
        EXPECT_TRUE(tree().empty());
    }
    // Data beyond its declared size stops at once.
    auto result = unpack({liar}, limits);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Ошибка распаковки: liar.bin: данные больше заявленного размера");
    EXPECT_LE(std::filesystem::file_size(payload() / "liar.bin"), 10u);
}

TEST_F(Unpack, BrokenArchivesAreReported) {
    testing::write_file(dir / "junk.zip", "this is no zip file at all");
    std::filesystem::create_directories(payload());
    auto result = extract_update_archive(dir / "junk.zip", payload());
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Не удалось прочитать архив: ")) << result.error();

    result = extract_update_archive(dir / "missing.zip", payload());
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Не удалось открыть архив: ")) << result.error();
}

}  // namespace
}  // namespace vozor::update
