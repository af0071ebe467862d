#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "api/endpoints.h"
#include "api/error_texts.h"
#include "api/request_detail.h"
#include "api/text_util.h"
#include "platform/fd_io.h"
#include "platform/system_info.h"
#include "platform/utf8.h"

namespace vozor {

namespace {

constexpr const char* kUploadFailed = "Не удалось загрузить файл.";
constexpr const char* kDownloadFailed = "Не удалось скачать файл.";
constexpr const char* kSaveFailed = "Не удалось сохранить файл.";
constexpr std::size_t kMaxNameBytes = 200;

// Cuts UTF-8 text to at most `limit` bytes on a character boundary.
std::string cut_utf8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return std::string(text);
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(text.substr(0, end));
}

// Sends one transfer with the bearer token; after HTTP 401 refreshes once and sends again.
api::Sent send_transfer(ApiClient& client, const api::Call& call, const http::Request& prepared,
                        const char* failed_text) {
    api::Sent sent = api::send_once(client, call, true, failed_text, prepared);
    if (sent.answer && sent.answer->status == 401) {
        api::refresh_after_unauthorised(client, sent.token);
        sent = api::send_once(client, call, true, failed_text, prepared);
    }
    return sent;
}

struct DownloadTarget;

// The downloads whose files are being written, for the program's end. Never destroyed, so that
// the end's removal also runs after static destructors began.
struct Unfinished {
    std::mutex mutex;
    std::set<DownloadTarget*> targets;
    bool closed = false;  // the program is ending: no download writes a file any more
};

Unfinished& unfinished() {
    static auto* registry = new Unfinished;
    return *registry;
}

// "name.part", then "name.1.part" and so on: plainly unfinished by its name.
std::string unfinished_file_name(const std::string& name, int n) {
    return n == 0 ? name + ".part" : name + "." + std::to_string(n) + ".part";
}

// The file of one download: written under an unfinished name of its own in the chosen folder,
// given its free name once whole and synced, removed when the download fails or the program
// ends first.
struct DownloadTarget {
    int folder_fd = -1;
    std::string base_name;
    platform::Fd file;
    std::string unfinished_name;
    bool listed = false;  // in unfinished(); the program's end unlists it as it removes it
    bool failed = false;

    DownloadTarget() = default;
    DownloadTarget(const DownloadTarget&) = delete;
    DownloadTarget& operator=(const DownloadTarget&) = delete;
    ~DownloadTarget() { discard(); }

    // Creates the unfinished file under the first free unfinished name. False when none can
    // be created, or the program is ending.
    bool create() {
        Unfinished& registry = unfinished();
        std::lock_guard lock(registry.mutex);
        if (registry.closed) {
            return false;
        }
        for (int n = 0;; ++n) {
            std::string candidate = unfinished_file_name(base_name, n);
            int fd = ::openat(folder_fd, candidate.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd >= 0) {
                file.fd = fd;
                unfinished_name = std::move(candidate);
                listed = registry.targets.insert(this).second;
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
    }

    // Syncs the whole file and gives it the first free name; the saved name, or none when
    // that failed (the unfinished file is then gone).
    std::optional<std::string> finish() {
        bool synced = ::fsync(file.fd) == 0;
        bool closed = file.close().has_value();
        std::optional<std::string> saved;
        {
            Unfinished& registry = unfinished();
            std::lock_guard lock(registry.mutex);
            if (!listed) {
                return std::nullopt;  // removed by the program's end
            }
            if (synced && closed) {
                saved = take_free_name();
            }
            if (!saved) {
                ::unlinkat(folder_fd, unfinished_name.c_str(), 0);
            }
            registry.targets.erase(this);
            listed = false;
        }
        if (saved) {
            (void)::fsync(folder_fd);
        }
        return saved;
    }

    // Removes the unfinished file, if it is still there. Not after finish().
    void discard() {
        (void)file.close();
        Unfinished& registry = unfinished();
        std::lock_guard lock(registry.mutex);
        if (listed) {
            ::unlinkat(folder_fd, unfinished_name.c_str(), 0);
            registry.targets.erase(this);
            listed = false;
        }
    }

private:
    // The first free name taken with an empty file made only where nothing was, so no other
    // download takes it, then replaced by the finished file in one step. Under the registry's
    // lock.
    std::optional<std::string> take_free_name() {
        for (int n = 0;; ++n) {
            std::string candidate = numbered_file_name(base_name, n);
            int fd = ::openat(folder_fd, candidate.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0) {
                if (errno != EEXIST) {
                    return std::nullopt;
                }
                continue;
            }
            ::close(fd);
            if (::renameat(folder_fd, unfinished_name.c_str(), folder_fd, candidate.c_str()) != 0) {
                ::unlinkat(folder_fd, candidate.c_str(), 0);
                return std::nullopt;
            }
            return candidate;
        }
    }
};

}  // namespace

std::string safe_file_name(std::string_view file_name) {
    auto slash = file_name.find_last_of("/\\");
    std::string_view last =
        slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
    std::string clean;
    for (char c : platform::lossy_utf8(last)) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            continue;
        }
        clean.push_back(c);
    }
    // No hidden file: a name of dots alone is none.
    clean.erase(0, clean.find_first_not_of('.'));
    if (clean.empty()) {
        return "file";
    }
    if (clean.size() > kMaxNameBytes) {
        auto dot = clean.rfind('.');
        std::string extension;
        if (dot != std::string::npos && dot > 0 && clean.size() - dot <= 16) {
            extension = clean.substr(dot);
        }
        clean = cut_utf8(clean, kMaxNameBytes - extension.size()) + extension;
    }
    return clean;
}

std::string numbered_file_name(const std::string& name, int n) {
    if (n == 0) {
        return name;
    }
    std::string stem = name;
    std::string extension;
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        stem = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    if (stem.empty()) {
        stem = "file";
    }
    std::string numbered = stem + " (" + std::to_string(n) + ")";
    if (!extension.empty()) {
        numbered += " ." + extension;
    }
    return numbered;
}

ApiResult<void> api_upload_attachment(ApiClient& client, std::int64_t ticket_id,
                                      const std::string& local_path,
                                      std::optional<std::int64_t> comment_id) {
    api::Call call{.method = ApiMethod::Post,
                   .path = "/tickets/" + std::to_string(ticket_id) + "/attachments"};
    struct stat info {};
    if (::stat(local_path.c_str(), &info) != 0) {
        return std::unexpected("Файл не найден.");
    }
    platform::Fd file(::open(local_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::unexpected("Не удалось открыть файл для загрузки.");
    }
    std::string part_name =
        platform::lossy_utf8(std::filesystem::path(local_path).filename().string());
    http::Request prepared;
    prepared.transfer = true;
    prepared.form.push_back(http::FormPart{.name = "file",
                                           .fd = file.fd,
                                           .size = static_cast<std::int64_t>(info.st_size),
                                           .file_name = part_name,
                                           .content_type = api::guess_media_type(part_name)});
    if (comment_id) {
        prepared.form.push_back(
            http::FormPart{.name = "commentId", .text = std::to_string(*comment_id)});
    }
    api::Sent sent = send_transfer(client, call, prepared, kUploadFailed);
    if (!sent.answer) {
        return std::unexpected(sent.answer.error());
    }
    if (sent.answer->status >= 200 && sent.answer->status <= 299) {
        return {};
    }
    return std::unexpected(response_error_text(*sent.answer, true).value_or(kUploadFailed));
}

ApiResult<std::string> api_download_file(ApiClient& client, std::string_view path,
                                         std::string_view file_name) {
    std::filesystem::path folder = platform::downloads_dir();
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        folder = platform::home_dir();
    }
    return api_download_file_to(client, path, file_name, folder.string());
}

ApiResult<std::string> api_download_file_to(ApiClient& client, std::string_view path,
                                            std::string_view file_name, const std::string& folder) {
    api::Call call{.method = ApiMethod::Get, .path = std::string(path)};
    platform::Fd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder_fd.fd < 0) {
        return std::unexpected(kSaveFailed);
    }
    DownloadTarget target;
    target.folder_fd = folder_fd.fd;
    target.base_name = safe_file_name(file_name);

    http::Request prepared;
    prepared.transfer = true;
    prepared.sink = [&target](std::string_view piece) {
        if (target.failed) {
            return false;
        }
        if (target.file.fd < 0 && !target.create()) {
            target.failed = true;
            return false;
        }
        if (!platform::write_all(target.file.fd, piece)) {
            target.failed = true;
            return false;
        }
        return true;
    };
    api::Sent sent = send_transfer(client, call, prepared, kDownloadFailed);
    if (!sent.answer) {
        target.discard();
        return std::unexpected(sent.answer.error());
    }
    const http::Response& answer = *sent.answer;
    if (answer.status < 200 || answer.status > 299) {
        target.discard();
        return std::unexpected(response_error_text(answer, true).value_or(kDownloadFailed));
    }
    if (target.failed) {
        target.discard();
        return std::unexpected(kSaveFailed);
    }
    if (!answer.complete) {
        target.discard();
        return std::unexpected(kDownloadFailed);
    }
    if (target.file.fd < 0 && !target.create()) {
        return std::unexpected(kSaveFailed);  // an empty file
    }
    std::optional<std::string> saved = target.finish();
    if (!saved) {
        return std::unexpected(kSaveFailed);
    }
    return (std::filesystem::path(folder) / *saved).string();
}

void remove_unfinished_downloads() {
    Unfinished& registry = unfinished();
    std::lock_guard lock(registry.mutex);
    registry.closed = true;
    for (DownloadTarget* target : registry.targets) {
        ::unlinkat(target->folder_fd, target->unfinished_name.c_str(), 0);
        target->listed = false;
    }
    registry.targets.clear();
}

}  // namespace vozor
