// The whole-file write, seen from outside the process that saves: the data is synced after
// its last write and before it takes the file's name, and the folder after; a write that
// fails leaves the old file whole and no temporary file behind.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/read_file.h"
#include "support/temp_home.h"

extern char** environ;

namespace vozor::platform {
namespace {

namespace fs = std::filesystem;

using test::read_file;

std::vector<std::string> lines_of(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

struct Conditions {
    fs::path call_log;                       // set: the calls recorded there, preloaded
    rlim_t file_size_limit = RLIM_INFINITY;  // RLIMIT_FSIZE of the saving process
};

// Saves `text` as `path` in a process of its own; its exit status (0 saved, 1 refused), or -1
// when it did not end by itself.
int save_in_child(const fs::path& path, const std::string& text, const Conditions& conditions) {
    std::vector<std::string> env;
    std::string asan_options;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable = *entry;
        if (variable.starts_with("ASAN_OPTIONS=")) {
            asan_options = variable.substr(std::string_view("ASAN_OPTIONS=").size());
        } else if (!variable.starts_with("LD_PRELOAD=") &&
                   !variable.starts_with("VOZOR_CALL_LOG=")) {
            env.emplace_back(variable);
        }
    }
    if (!conditions.call_log.empty()) {
        env.push_back(std::string("LD_PRELOAD=") + VOZOR_SLOW_CALLS);
        env.push_back("VOZOR_CALL_LOG=" + conditions.call_log.string());
        // In a sanitizer build the runtime then comes second, which it refuses unless told.
        asan_options += asan_options.empty() ? "" : ":";
        asan_options += "verify_asan_link_order=0";
    }
    if (!asan_options.empty()) {
        env.push_back("ASAN_OPTIONS=" + asan_options);
    }
    std::vector<char*> envp;
    for (std::string& variable : env) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::string program = VOZOR_ATOMIC_WRITE;
    std::string target = path.string();
    std::string bytes = text;
    char* argv[] = {program.data(), target.data(), bytes.data(), nullptr};

    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        if (conditions.file_size_limit != RLIM_INFINITY) {
            // Past the limit a write fails with EFBIG instead of a signal ending the process.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{conditions.file_size_limit, conditions.file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    int status = 0;
    pid_t waited = 0;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorder names a descriptor by its resolved path.
        folder = fs::canonical(home.root()) / "config";
        fs::create_directory(folder);
        file = folder / "settings";
        std::ofstream(file, std::ios::binary) << kOld;
    }

    static constexpr const char* kOld = "Url=https://old.example\n";
    test::TempHome home;
    fs::path folder;
    fs::path file;
};

TEST_F(AtomicFileTest, SyncsTheDataAfterItsLastWriteBeforeTheRenameAndTheFolderAfter) {
    const fs::path log = home.root() / "calls.log";
    const std::string text = "Url=https://new.example\n";
    ASSERT_EQ(save_in_child(file, text, {.call_log = log}), 0);
    EXPECT_EQ(read_file(file), text);

    const std::vector<std::string> calls = lines_of(log);
    const std::string_view renamed = "rename ";
    const std::string onto = " " + file.string();
    const auto rename = std::find_if(calls.begin(), calls.end(), [&](const std::string& call) {
        return call.starts_with(renamed) && call.ends_with(onto);
    });
    ASSERT_NE(rename, calls.end()) << "no rename onto the file was recorded";
    const std::string temp =
        rename->substr(renamed.size(), rename->size() - renamed.size() - onto.size());
    const auto last_write =
        std::find(std::make_reverse_iterator(rename), calls.rend(), "write " + temp);
    ASSERT_NE(last_write, calls.rend())
        << "no write of the data was recorded: " << ::testing::PrintToString(calls);
    const auto synced = [](const fs::path& what) {
        return [what](const std::string& call) {
            return call == "fsync " + what.string() || call == "fdatasync " + what.string();
        };
    };
    EXPECT_TRUE(std::any_of(last_write.base(), rename, synced(temp)))
        << "the data was not synced between its last write and the rename: "
        << ::testing::PrintToString(calls);
    EXPECT_TRUE(std::any_of(rename, calls.end(), synced(folder)))
        << "the folder was not synced after the rename: " << ::testing::PrintToString(calls);
}

TEST_F(AtomicFileTest, AWriteCutByTheFileSizeLimitLeavesTheOldFileWhole) {
    // Longer than the limit: the temporary file is cut after its first 8 bytes.
    const std::string text = "Url=https://new.example\nLanguage=ru\n";
    EXPECT_EQ(save_in_child(file, text, {.file_size_limit = 8}), 1);
    EXPECT_EQ(read_file(file), kOld);
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"settings"}) << "a temporary file was left";
}

}  // namespace
}  // namespace vozor::platform
