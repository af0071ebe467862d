#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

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

// The file being written by one download, created exclusively in the chosen folder.
struct DownloadTarget {
    int folder_fd = -1;
    std::string folder;
    std::string base_name;
    platform::Fd file;
    std::string name;
    bool failed = false;

    // Takes the first free candidate name. False when none can be created.
    bool create() {
        for (int n = 0;; ++n) {
            std::string candidate = numbered_file_name(base_name, n);
            int fd = ::openat(folder_fd, candidate.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd >= 0) {
                file.fd = fd;
                name = std::move(candidate);
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
    }

    void discard() {
        if (file.fd >= 0) {
            (void)file.close();
            ::unlinkat(folder_fd, name.c_str(), 0);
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
    target.folder = folder;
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
    bool synced = ::fsync(target.file.fd) == 0;
    bool closed = target.file.close().has_value();
    if (!synced || !closed) {
        ::unlinkat(target.folder_fd, target.name.c_str(), 0);
        return std::unexpected(kSaveFailed);
    }
    return (std::filesystem::path(folder) / target.name).string();
}

}  // namespace vozor
