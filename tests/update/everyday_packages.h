#pragma once

// Packages as Debian's zip and Python's zipfile make them, over one release tree: a stored
// ZIP last, whose own end record lies just before the package's; a stored file that holds
// an end record's bytes; a comment longer than libarchive searches back; names in UTF-8
// from a Unix host with no flag to say so.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "zip_builder.h"

namespace vozor::testzip {

// Runs `command` by the shell in `folder`, with $PACKAGE the path `package` (not $ZIP: zip
// takes that for options), which is removed first.
inline int run_in(const std::filesystem::path& folder, const std::filesystem::path& package,
                  const std::string& command) {
    std::filesystem::remove(package);
    const std::string line =
        "cd '" + folder.string() + "' && PACKAGE='" + package.string() + "' && " + command;
    return std::system(line.c_str());
}

// Writes the release tree into `tree`, with `client` as its program, and beside the tree
// the two packages zipfile makes of it, "docx.zip" and "blob.zip"; false if a tool failed.
inline bool write_everyday_tree(const std::filesystem::path& tree, const std::string& client) {
    using test::write_file;
    const std::filesystem::path beside = tree.parent_path();
    write_file(tree / "client", client);
    ::chmod((tree / "client").c_str(), 0755);
    write_file(tree / "version.txt", "2.0");
    write_file(tree / "lib" / "data.txt", std::string(3000, 'd'));
    write_file(beside / "manual" / "index.html", "<p>руководство</p>");
    write_file(beside / "manual" / "logo.svg", std::string(2000, 's'));
    write_file(
        tree / "office" / "report.docx",
        zip({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", std::string(5000, 'w')}}));
    write_file(tree / "data" / "blob.bin",
               std::string(4000, '\x01') + end_record(0, 0, 0) + "tail");
    write_file(tree / "Справка" / "Что нового.txt", "новое");
    // zipfile's two packages at one go (Python starts slowly): the program and its version
    // deflated, then the file stored.
    write_file(beside / "store_last.py",
               "import zipfile\n"
               "for name, last in (('docx', 'office/report.docx'), ('blob', 'data/blob.bin')):\n"
               "    with zipfile.ZipFile('../' + name + '.zip', 'w') as package:\n"
               "        package.write('client', compress_type=zipfile.ZIP_DEFLATED)\n"
               "        package.write('version.txt', compress_type=zipfile.ZIP_DEFLATED)\n"
               "        package.write(last, compress_type=zipfile.ZIP_STORED)\n");
    // The system's own Python where there is one: a version manager's shim takes seconds.
    const std::string python =
        std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::filesystem::create_directories(tree / "docs");
    return run_in(tree, beside / "docx.zip", python + " ../store_last.py") == 0 &&
           run_in(beside / "manual", tree / "docs" / "manual.zip", "zip -q -r \"$PACKAGE\" .") == 0;
}

struct EverydayPackage {
    const char* command;             // run in the tree, writes $PACKAGE
    std::vector<std::string> files;  // in order
    std::size_t end_records;         // "PK\5\6" in the package: the tool's and any stored
    std::size_t comment = 0;         // at least
};

// A ZIP stored last, as zip stores it by default, and with -0.
inline std::vector<EverydayPackage> zip_stored_last_packages() {
    const std::vector<std::string> with_manual = {"client", "docs/manual.zip", "lib/data.txt",
                                                  "version.txt"};
    return {
        {"zip -q -r \"$PACKAGE\" client version.txt lib docs", with_manual, 2},
        {"zip -q -r -0 \"$PACKAGE\" client version.txt lib docs", with_manual, 2},
    };
}

// zipfile's: a .docx and a file with an end record's bytes stored last.
inline std::vector<EverydayPackage> zipfile_stored_last_packages() {
    return {
        {"cp ../docx.zip \"$PACKAGE\"", {"client", "office/report.docx", "version.txt"}, 2},
        {"cp ../blob.zip \"$PACKAGE\"", {"client", "data/blob.bin", "version.txt"}, 2},
    };
}

// A comment of 20 KiB, and Cyrillic names.
inline std::vector<EverydayPackage> commented_and_named_packages() {
    return {
        {"zip -q -r \"$PACKAGE\" client version.txt lib && yes 'Сборка 2.0: исправления' | "
         "head -c 20480 | zip -q -z \"$PACKAGE\"",
         {"client", "lib/data.txt", "version.txt"},
         1,
         20000},
        {"zip -q -r \"$PACKAGE\" client version.txt Справка",
         {"client", "version.txt", "Справка/Что нового.txt"},
         1},
    };
}

inline std::vector<EverydayPackage> everyday_packages() {
    std::vector<EverydayPackage> all = zip_stored_last_packages();
    for (auto more : {zipfile_stored_last_packages(), commented_and_named_packages()}) {
        std::move(more.begin(), more.end(), std::back_inserter(all));
    }
    return all;
}

}  // namespace vozor::testzip
