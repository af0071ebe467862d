#pragma once

// A throwaway home for one test: HOME and XDG_CONFIG_HOME point into a fresh temporary
// folder, and the variables it touches are restored afterwards.

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/scoped_variables.h"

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
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path config() const { return root_ / ".config"; }

    // Sets (or with nullopt unsets) a variable until the end of the test.
    void set(const std::string& name, std::optional<std::string> value) {
        variables_.set(name, value);
    }

private:
    std::filesystem::path root_;
    ScopedVariables variables_;
};

}  // namespace vozor::test
