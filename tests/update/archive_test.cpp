// Unpacking of hostile and ordinary ZIP packages into a payload folder.

#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/stat.h>

#include <clocale>

#include "everyday_packages.h"
#include "temp_folder.h"
#include "update/archive.h"
#include "update/zip_directory.h"
#include "zip_builder.h"

namespace vozor::update {
namespace {

using test::read_file;
using test::TempFolder;
using testzip::Entry;
using testzip::Method;

class Unpack : public ::testing::Test {
protected:
    std::expected<std::vector<PayloadItem>, std::string> unpack(const std::vector<Entry>& entries,
                                                                ExtractLimits limits = {}) {
        test::write_file(dir / "package.zip", testzip::zip(entries));
        std::filesystem::create_directories(payload());
        return extract_update_archive(dir / "package.zip", payload(), limits);
    }
    std::filesystem::path payload() const { return dir / "payload"; }
    std::filesystem::path tree_root() const { return dir / "tree"; }

    // Runs `command` by the shell in the folder "tree", with $PACKAGE a fresh "package.zip".
    int in_tree(const std::string& command) {
        std::filesystem::create_directories(payload());
        return testzip::run_in(tree_root(), dir / "package.zip", command);
    }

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

    // The files of tree(), without its folders.
    std::vector<std::string> files() const {
        std::vector<std::string> out = tree();
        std::erase_if(out, [](const std::string& path) { return path.ends_with('/'); });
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

TEST_F(Unpack, AStoredModeNeverReachesTheFile) {
    Entry setuid{"tool", "bin"};
    setuid.mode = 0104777;
    ASSERT_TRUE(unpack({setuid}));
    struct stat info {};
    ASSERT_EQ(::lstat((payload() / "tool").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// A release tree with a library link, zipped by the real tool.
TEST_F(Unpack, AZipOfATreeWithALibraryLink) {
    test::write_file(tree_root() / "client", "program");
    test::write_file(tree_root() / "lib" / "libvozor.so.1", "library");
    std::filesystem::create_symlink("libvozor.so.1", tree_root() / "lib" / "libvozor.so");
    const auto zip = [&](const std::string& options) {
        return in_tree("zip -q -r " + options + " \"$PACKAGE\" .");
    };

    // Links kept: refused whole, before anything is written.
    ASSERT_EQ(zip("-y"), 0);
    auto result = extract_update_archive(dir / "package.zip", payload());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "Ошибка распаковки: lib/libvozor.so: символическая ссылка, а не файл или каталог");
    EXPECT_TRUE(tree().empty());

    // Links followed, and forced to Zip64: the library twice.
    for (const char* options : {"", "-fz"}) {
        ASSERT_EQ(zip(options), 0) << options;
        result = extract_update_archive(dir / "package.zip", payload());
        ASSERT_TRUE(result) << options << ": " << result.error();
        EXPECT_EQ(read_file(payload() / "lib" / "libvozor.so"), "library") << options;
        EXPECT_EQ(read_file(payload() / "lib" / "libvozor.so.1"), "library") << options;
        EXPECT_EQ(read_file(payload() / "client"), "program") << options;
    }
}

// Each package an everyday tool makes unpacks whole.
TEST_F(Unpack, PackagesFromEverydayTools) {
    ASSERT_TRUE(testzip::write_everyday_tree(tree_root(), testzip::elf_program("new")));
    for (const auto& c : testzip::everyday_packages()) {
        SCOPED_TRACE(c.command);
        std::filesystem::remove_all(payload());
        ASSERT_EQ(in_tree(c.command), 0);
        const std::string package = read_file(dir / "package.zip");
        std::size_t end_records = 0;
        for (std::size_t at = package.find("PK\x05\x06"); at != std::string::npos;
             at = package.find("PK\x05\x06", at + 1)) {
            ++end_records;
        }
        ASSERT_EQ(end_records, c.end_records);
        ASSERT_GE(package.size() - package.rfind("PK\x05\x06") - 22, c.comment);

        const auto result = extract_update_archive(dir / "package.zip", payload());
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(files(), c.files);
        for (const std::string& file : c.files) {
            EXPECT_TRUE(read_file(payload() / file) == read_file(tree_root() / file)) << file;
        }
    }
}

// Each failure is told in the user's words, never in libarchive's.
TEST_F(Unpack, AnEntryThatCannotBeReadStopsWithWhatCameBefore) {
    Entry secret{"secret.txt", "hidden"};
    secret.method = Method::stored;
    secret.encrypted = true;
    Entry imploded{"imploded.txt"};
    imploded.raw_method = 6;
    imploded.raw = "\x01\x02\x03";
    imploded.declared_size = 10;
    Entry garbage{"garbage.bin"};
    garbage.raw = "\xff\xff\xff\xff";  // a deflate block of the reserved type
    garbage.declared_size = 10;
    Entry bad_crc{"bad-crc.txt"};
    bad_crc.method = Method::stored;
    bad_crc.raw = "data";
    bad_crc.crc = 1;
    bad_crc.declared_size = 4;
    const struct {
        Entry entry;
        std::string error;
        std::vector<std::string> tree;
    } cases[] = {
        {secret, "Ошибка чтения архива: secret.txt: файл в архиве зашифрован", {"first.txt"}},
        {imploded,
         "Ошибка чтения архива: imploded.txt: способ сжатия 6 не поддерживается",
         {"first.txt"}},
        {garbage,
         "Ошибка распаковки: garbage.bin: данные файла в архиве повреждены",
         {"first.txt", "garbage.bin"}},
        {bad_crc,
         "Ошибка распаковки: bad-crc.txt: данные файла в архиве повреждены",
         {"bad-crc.txt", "first.txt"}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(payload());
        auto result = unpack({{"first.txt", "1"}, c.entry, {"after.txt", "3"}});
        ASSERT_FALSE(result) << c.entry.name;
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(tree(), c.tree);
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
    // Unflagged UTF-8 bytes: a Unix name as they are, an MS-DOS one as CP437.
    Entry unix_name{"Новое/Что нового.txt", "unix"};
    Entry dos_name{"Что нового.txt", "dos"};
    dos_name.host = 0;
    const auto items = unpack({flagged, info_zip, stale, unix_name, dos_name});
    ASSERT_TRUE(items) << items.error();
    EXPECT_EQ(read_file(payload() / cyrillic), "utf-8 flag");
    EXPECT_EQ(read_file(payload() / "Обзор.txt"), "unicode path");
    EXPECT_EQ(read_file(payload() / "Ç¢.txt"), "cp437");
    EXPECT_EQ(read_file(payload() / "Новое" / "Что нового.txt"), "unix");
    EXPECT_EQ(read_file(payload() / "╨º╤é╨╛ ╨╜╨╛╨▓╨╛╨│╨╛.txt"), "dos");

    Entry broken{"bad\xff.txt", "x"};
    broken.flags = 0x800;
    Entry nameless{"..", "x"};
    for (const auto& [entry, error] :
         {std::pair{broken,
                    "Ошибка распаковки: bad\uFFFD.txt: имя файла в архиве не в кодировке UTF-8"},
          std::pair{nameless, "Ошибка распаковки: ..: у файла в архиве нет имени"}}) {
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
        EXPECT_EQ(entry_name(std::string(1, in), 0, 0, "")->utf8, std::string(out, out_at)) << byte;
    }
    iconv_close(to_utf8);
}

// An unflagged name is UTF-8 where a Unix-like host made it and its bytes are UTF-8, else
// CP437; the flag says UTF-8 whatever the host.
TEST(EntryNames, UnflaggedByTheHostThatMadeThem) {
    const std::string utf8 = "Что нового.txt";
    const std::string cp437 = "╨º╤é╨╛ ╨╜╨╛╨▓╨╛╨│╨╛.txt";  // the same bytes
    const struct {
        std::uint8_t host;
        std::uint16_t flags;
        std::string stored;
        std::string name;
    } cases[] = {
        {3, 0, utf8, utf8},                // Unix
        {16, 0, utf8, utf8},               // BeOS
        {19, 0, utf8, utf8},               // OS X
        {30, 0, utf8, utf8},               // AtheOS
        {0, 0, utf8, cp437},               // MS-DOS
        {10, 0, utf8, cp437},              // NTFS
        {11, 0, utf8, cp437},              // NTFS, as Info-ZIP numbers it
        {14, 0, utf8, cp437},              // VFAT
        {0, 0x800, utf8, utf8},            // flagged
        {3, 0, "\x80\x9b.txt", "Ç¢.txt"},  // not UTF-8
        {3, 0, "\xc0\xaf.txt", "└».txt"},  // an overlong "/"
    };
    for (const auto& c : cases) {
        const auto name = entry_name(c.stored, c.flags, c.host, "");
        ASSERT_TRUE(name) << int{c.host};
        EXPECT_EQ(name->utf8, c.name) << int{c.host};
    }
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
    test::write_file(dir / "package.zip", "#!/bin/sh stub\n" + testzip::zip({{"a.txt", "a"}}));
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

    Entry wrapping{"wrap.bin", "x"};
    wrapping.zip64_size = ~std::uint64_t{0} - 50;  // the declared total wraps past zero

    // Declared sizes or an entry count above the caps: refused before anything is written.
    for (const auto& entries :
         {std::vector<Entry>{{"small.txt", "s"}, honest}, many,
          std::vector<Entry>{{"small.txt", std::string(100, 's')}, wrapping}}) {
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

// Three bytes where 4 GiB and 3 bytes are declared: the low 32 bits of the two sizes agree,
// so only the whole size tells the entry is short.
TEST_F(Unpack, AnEntryShorterThanDeclaredFailsTheUnpack) {
    for (const Method method : {Method::stored, Method::deflate}) {
        Entry short_entry{"short.bin"};
        short_entry.method = method;
        short_entry.raw = testzip::compress(method, "abc");
        short_entry.crc =
            static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("abc"), 3));
        short_entry.zip64_size = (std::uint64_t{1} << 32) + 3;
        const auto result = unpack({short_entry}, ExtractLimits{std::uint64_t{8} << 30, 10});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(),
                  "Ошибка распаковки: short.bin: данные меньше заявленного размера");
    }
}

// Each entry is paired with the local header at its offset, and with what libarchive reads
// there: a name or size that differs refuses the package.
TEST_F(Unpack, EachEntryAsItsLocalHeaderGivesIt) {
    const std::string plain = testzip::zip({{"readme", "data", Method::stored}});
    std::string renamed = plain;
    renamed.replace(30, 6, "client");
    std::string resized = plain;
    resized[22] = 5;  // the uncompressed size
    Entry unicode{"readme", "data"};
    unicode.local_extra = testzip::unicode_path_field("readme", "client");
    const struct {
        std::string package;
        std::string error;
    } cases[] = {
        {renamed, "заголовок файла в архиве не совпадает с оглавлением"},
        {resized, "заголовок файла в архиве не совпадает с оглавлением"},
        {testzip::zip({unicode}), "оглавление не совпадает с файлами в архиве"},
    };
    std::filesystem::create_directories(payload());
    for (const auto& c : cases) {
        test::write_file(dir / "package.zip", c.package);
        const auto result = extract_update_archive(dir / "package.zip", payload());
        ASSERT_FALSE(result) << c.error;
        EXPECT_EQ(result.error(), "Не удалось прочитать архив: readme: " + c.error);
        EXPECT_TRUE(tree().empty());
    }
}

// Two directories over one run of local headers, each with its own "client": a package
// that two readers could read differently is refused whole.
TEST_F(Unpack, APackageWithTwoDirectories) {
    testzip::Writer writer;
    writer.add({"client", "program"});
    writer.add({"client", "hostile"});
    const std::string& local = writer.local();
    const std::string& first = writer.record(0);
    const std::string& second = writer.record(1);
    const auto u32 = [](std::size_t n) { return static_cast<std::uint32_t>(n); };

    // The comment holds the second directory and its end record, whose own comment runs
    // past the file's end (libarchive's pick) or ends there too.
    const auto commented = [&](std::uint16_t inner_comment) {
        const std::string comment =
            second + testzip::end_record(1, u32(second.size()),
                                         u32(local.size() + first.size() + 22), inner_comment);
        return local + first +
               testzip::end_record(1, u32(first.size()), u32(local.size()),
                                   static_cast<std::uint16_t>(comment.size())) +
               comment;
    };

    // A Zip64 locator leads to the second directory, while the end record's own directory
    // takes the locator in as its record's comment.
    std::string swallowing = first;
    swallowing[32] = 20;  // the record's comment size
    const std::size_t record_at = local.size() + second.size();
    const std::string located =
        local + second + testzip::zip64_end_record(1, second.size(), local.size()) + swallowing +
        testzip::zip64_locator(record_at) +
        testzip::end_record(1, u32(swallowing.size() + 20), u32(record_at + 56));

    std::filesystem::create_directories(payload());
    for (const std::string& package : {commented(100), commented(0), located}) {
        test::write_file(dir / "package.zip", package);
        const auto result = extract_update_archive(dir / "package.zip", payload());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Не удалось прочитать архив: в архиве больше одного оглавления");
        EXPECT_TRUE(tree().empty());
    }
}

// Python's zipfile and Info-ZIP take the last whole end record whatever its fields say:
// when it is not ours, the package is refused.
TEST_F(Unpack, TheLastEndRecordIsTakenWhateverItSays) {
    // The comment holds a directory of b.txt and its end record, whose offsets lie past the
    // record itself: libarchive passes over it to a.txt's, zipfile works the directory's
    // start out backwards and reads b.txt.
    testzip::Writer writer;
    const auto u32 = [](std::size_t n) { return static_cast<std::uint32_t>(n); };
    writer.add({"a.txt", "a"});
    const std::uint32_t b_at = u32(writer.local().size());
    writer.add({"b.txt", "b"});
    constexpr std::uint32_t kPast = 1000;
    std::string b_record = writer.record(1);
    std::string b_offset;
    testzip::put32(b_offset, b_at + kPast);
    b_record.replace(42, 4, b_offset);
    const std::string& a_record = writer.record(0);
    const std::string comment =
        b_record + testzip::end_record(1, u32(b_record.size()),
                                       u32(writer.local().size() + a_record.size() + 22 + kPast));
    const std::string forged =
        writer.local() + a_record +
        testzip::end_record(1, u32(a_record.size()), u32(writer.local().size()),
                            static_cast<std::uint16_t>(comment.size())) +
        comment;
    std::filesystem::create_directories(payload());
    test::write_file(dir / "package.zip", forged);
    auto result = extract_update_archive(dir / "package.zip", payload());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Не удалось прочитать архив: в архиве больше одного оглавления");
    EXPECT_TRUE(tree().empty());

    // Debian's zip with the signature in its comment: fewer than 22 bytes from the end it is
    // no record (zipfile reads nothing, Info-ZIP takes ours); with a whole record's room
    // after it, zipfile and Info-ZIP take it.
    test::write_file(tree_root() / "client", "program");
    const struct {
        std::string comment;
        bool unpacks;
    } cases[] = {
        {"Сборка PK\\005\\006 2.0", true},
        {"Сборка PK\\005\\006 2.0, подробности на сайте", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comment);
        std::filesystem::remove_all(payload());
        ASSERT_EQ(in_tree("zip -q \"$PACKAGE\" client && printf '" + c.comment +
                          "' | zip -q -z \"$PACKAGE\""),
                  0);
        result = extract_update_archive(dir / "package.zip", payload());
        if (c.unpacks) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(read_file(payload() / "client"), "program");
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(),
                      "Не удалось прочитать архив: в архиве больше одного оглавления");
            EXPECT_TRUE(tree().empty());
        }
    }
}

TEST_F(Unpack, BrokenArchivesAreReported) {
    test::write_file(dir / "junk.zip", "this is no zip file at all");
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
