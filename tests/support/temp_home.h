#pragma once

// A throwaway home for one test: HOME and XDG_CONFIG_HOME point into a fresh temporary
// folder, and the variables it touches are restored afterwards.

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vozor::test {

class TempHome {
public:
    TempHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vozor-home.XXXXXX");
        root_ = ::mkdtemp(pattern.data());
        set("HOME", root_.string());
        set("XDG_CONFIG_HOME", (root_ / ".config").string());
    }
    ~TempHome() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path config() const { return root_ / ".config"; }

    // Sets (or with nullopt unsets) a variable until the end of the test.
    void set(const std::string& name, std::optional<std::string> value) {
        if (!saved_.contains(name)) {
            const char* old = ::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

private:
    std::filesystem::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace vozor::test
