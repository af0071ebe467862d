#pragma once

// A fresh temporary folder for one test, removed with everything in it afterwards.

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/read_file.h"

namespace vozor::test {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vozor-update.XXXXXX");
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& rest) const {
        return path_ / rest;
    }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every path under `folder` with its type, mode and content (or link target), except
// `skip`: two equal snapshots are the same tree, byte for byte.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& folder,
                                                   const std::string& skip = {}) {
    std::map<std::string, std::string> out;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string relative = item.path().lexically_relative(folder).string();
        if (relative == skip) {
            continue;
        }
        struct stat info {};
        ::lstat(item.path().c_str(), &info);
        std::string& entry = out[relative];
        entry = std::to_string(info.st_mode) + " ";
        if (S_ISREG(info.st_mode)) {
            entry += read_file(item.path());
        } else if (S_ISLNK(info.st_mode)) {
            entry += std::filesystem::read_symlink(item.path()).string();
        }
    }
    return out;
}

}  // namespace vozor::test
