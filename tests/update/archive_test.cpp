// Unpacking of hostile and ordinary ZIP packages into a payload folder.

#include <gtest/gtest.h>

#include <sys/stat.h>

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
    std::expected<void, std::string> unpack(const std::vector<Entry>& entries,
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

TEST_F(Unpack, EncryptedEntryStopsWithWhatCameBefore) {
    Entry secret{"secret.txt", "hidden"};
    secret.method = Method::stored;
    secret.encrypted = true;
    auto result = unpack({{"first.txt", "1"}, secret, {"after.txt", "3"}});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Ошибка чтения архива: ")) << result.error();
    EXPECT_EQ(tree(), std::vector<std::string>{"first.txt"});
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
