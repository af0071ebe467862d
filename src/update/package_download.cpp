#include "update/package_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "api/error_texts.h"
#include "core/server_address.h"
#include "platform/ascii.h"
#include "platform/fd_io.h"
#include "platform/sha256.h"
#include "update/feed.h"
#include "update/folders.h"

namespace vozor::update {
namespace {

constexpr std::string_view kDigestMismatch = "Контрольная сумма обновления не совпадает.";
constexpr std::string_view kSizeMismatch =
    "Ошибка скачивания обновления: размер файла не совпадает с заявленным";

bool is_sha256_hex(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

using platform::lower_ascii;

// Writes the package to its file and hashes it on a thread of its own, so that neither the
// disk nor the digest holds up the transfer: the transfer thread only copies each piece into
// a buffer, a full buffer goes to the writer thread and comes back empty. The buffers are
// few and made once, so a slow disk slows the transfer instead of filling memory.
class PackageWriter {
public:
    static constexpr std::size_t kBufferBytes = 256 * 1024;
    static constexpr std::size_t kBuffers = 4;

    // Borrows `fd`. Without libcrypto the digest stays empty, which matches no package.
    explicit PackageWriter(int fd) : fd_(fd), hashing_(digest_.start()) {
        thread_ = std::thread([this] { run(); });
    }
    ~PackageWriter() { (void)finish(); }
    PackageWriter(const PackageWriter&) = delete;
    PackageWriter& operator=(const PackageWriter&) = delete;

    // Transfer thread. False once a write has failed.
    bool add(std::string_view data) {
        while (!data.empty()) {
            if (error_ != 0) {
                return false;
            }
            if (filling_ == nullptr) {
                filling_ = take_empty();
                if (filling_ == nullptr) {
                    return false;
                }
            }
            const std::size_t n = std::min(data.size(), kBufferBytes - filling_->size());
            filling_->append(data.data(), n);
            data.remove_prefix(n);
            if (filling_->size() == kBufferBytes) {
                hand_over();
            }
        }
        return true;
    }

    // The error of the failed write; 0 while none failed.
    int error() const { return error_; }

    // Waits until every byte is written and hashed: the digest as lower-case hexadecimal, or
    // the error of the failed write.
    std::expected<std::string, int> finish() {
        if (thread_.joinable()) {
            if (filling_ != nullptr && !filling_->empty()) {
                hand_over();
            }
            {
                std::lock_guard lock(mutex_);
                closed_ = true;
            }
            full_ready_.notify_all();
            thread_.join();
            if (const auto digest = hashing_ ? digest_.finish() : std::nullopt) {
                hex_ = platform::to_hex(*digest);
            }
        }
        if (error_ != 0) {
            return std::unexpected(error_.load());
        }
        return hex_;
    }

private:
    using Buffer = std::unique_ptr<std::string>;

    // An empty buffer, made while fewer than kBuffers exist; null once a write failed.
    Buffer take_empty() {
        std::unique_lock lock(mutex_);
        if (empty_.empty() && made_ < kBuffers) {
            ++made_;
            lock.unlock();
            auto buffer = std::make_unique<std::string>();
            buffer->reserve(kBufferBytes);
            return buffer;
        }
        empty_ready_.wait(lock, [&] { return !empty_.empty() || error_ != 0; });
        if (error_ != 0) {
            return nullptr;
        }
        Buffer buffer = std::move(empty_.back());
        empty_.pop_back();
        return buffer;
    }

    void hand_over() {
        {
            std::lock_guard lock(mutex_);
            full_.push_back(std::move(filling_));
        }
        full_ready_.notify_one();
    }

    void run() {
        for (;;) {
            Buffer buffer;
            {
                std::unique_lock lock(mutex_);
                full_ready_.wait(lock, [&] { return !full_.empty() || closed_; });
                if (full_.empty()) {
                    return;
                }
                buffer = std::move(full_.front());
                full_.pop_front();
            }
            if (const auto written = platform::write_all(fd_, *buffer); !written) {
                {
                    std::lock_guard lock(mutex_);
                    error_ = written.error();
                }
                empty_ready_.notify_all();
                return;
            }
            if (hashing_) {
                hashing_ = digest_.add(*buffer);
            }
            buffer->clear();
            {
                std::lock_guard lock(mutex_);
                empty_.push_back(std::move(buffer));
            }
            empty_ready_.notify_one();
        }
    }

    const int fd_;
    platform::Sha256 digest_;
    bool hashing_;    // writer thread once started; false after a failed digest step
    Buffer filling_;  // transfer thread only
    std::mutex mutex_;
    std::condition_variable full_ready_;
    std::condition_variable empty_ready_;
    std::deque<Buffer> full_;
    std::vector<Buffer> empty_;
    std::size_t made_ = 0;
    bool closed_ = false;
    std::atomic<int> error_ = 0;  // set under the mutex
    std::string hex_;
    std::thread thread_;
};

// The package on its way to disk: counted, reported and handed to the writer as it arrives.
struct Download {
    const DownloadSetup* setup = nullptr;
    const ProgressCallback* progress = nullptr;
    std::filesystem::path file;
    std::optional<std::uint64_t> expected_size;  // the feed's
    std::uint64_t limit = 0;
    int fd = -1;
    std::unique_ptr<PackageWriter> writer;
    std::uint64_t total = 0;
    std::uint64_t received = 0;
    std::uint64_t reported = 0;
    std::string first_bytes;
    std::chrono::steady_clock::time_point last_report;
    std::optional<std::string> failure;  // why the transfer was stopped

    ~Download() {
        writer.reset();
        if (fd >= 0) {
            ::close(fd);
        }
    }

    bool on_head(const http::ResponseHead& head) {
        if (head.status < 200 || head.status > 299) {
            return true;  // the status is reported after the transfer
        }
        if (head.content_length) {
            if (expected_size && *head.content_length != *expected_size) {
                failure = std::string(kSizeMismatch);
                return false;
            }
            if (*head.content_length > limit) {
                failure = too_large();
                return false;
            }
            total = *head.content_length;
        }
        fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            failure = "Не удалось сохранить файл обновления: " + system_error_text(errno);
            return false;
        }
        writer = std::make_unique<PackageWriter>(fd);
        last_report = std::chrono::steady_clock::now();
        return true;
    }

    bool on_body(std::string_view data) {
        if (received + data.size() > limit) {
            failure = too_large();
            return false;
        }
        if (first_bytes.size() < 4) {
            first_bytes.append(data.substr(0, 4 - first_bytes.size()));
        }
        if (!writer->add(data)) {
            failure = write_failure(writer->error());
            return false;
        }
        received += data.size();
        if (std::chrono::steady_clock::now() - last_report >= setup->progress_interval) {
            report();
        }
        return true;
    }

    void report() {
        last_report = std::chrono::steady_clock::now();
        reported = received;
        if (*progress) {
            (*progress)(received, total);
        }
    }

    // The report of the whole package, still no sooner than one interval after the last.
    void report_total() {
        if (total == 0 || reported == received) {
            return;
        }
        std::this_thread::sleep_until(last_report + setup->progress_interval);
        report();
    }

    static std::string write_failure(int error) {
        return "Ошибка записи файла обновления: " + system_error_text(error);
    }

    std::string too_large() const {
        return expected_size ? std::string(kSizeMismatch)
                             : "Ошибка скачивания обновления: файл больше " +
                                   std::to_string(limit >> 20) + " МБ";
    }
};

}  // namespace

std::expected<DownloadedPackage, std::string> download_package(const UpdateOffer& offer,
                                                               const std::filesystem::path& file,
                                                               const ProgressCallback& progress,
                                                               const DownloadSetup& setup) {
    const std::string url = https_address(offer.url).value_or(std::string{});
    if (url.empty()) {
        return std::unexpected(std::string(
            "Ошибка скачивания обновления: адрес пакета от сервера обновлений не начинается с "
            "https://"));
    }
    // Nothing is fetched for a package that could never pass the check.
    if (!offer.sha256 || !is_sha256_hex(*offer.sha256)) {
        return std::unexpected(std::string(kDigestMismatch));
    }

    auto client = http::Client::create(setup.http);
    if (!client) {
        return std::unexpected("Ошибка клиента обновлений: " + client.error());
    }
    Download download;
    download.setup = &setup;
    download.progress = &progress;
    download.file = file;
    download.expected_size = offer.size;
    download.limit = offer.size ? *offer.size : setup.max_package_bytes;

    http::Request request;
    request.url = url;
    request.transfer = true;
    request.follow_redirects = true;
    request.on_head = [&download](const http::ResponseHead& head) {
        return download.on_head(head);
    };
    request.sink = [&download](std::string_view data) { return download.on_body(data); };
    auto response = (*client)->perform(request);
    if (!response) {
        return std::unexpected(
            "Ошибка скачивания обновления: " +
            transfer_failure_text(response.error().curl_code, AddressSource::update_feed));
    }
    if (download.failure) {
        return std::unexpected(*download.failure);
    }
    if (response->status < 200 || response->status > 299) {
        return std::unexpected("Сервер обновлений вернул статус " +
                               status_with_reason(response->status));
    }
    if (!response->complete) {
        return std::unexpected(
            "Ошибка чтения файла обновления: " +
            transfer_failure_text(response->curl_code, AddressSource::update_feed));
    }
    if (!download.writer) {
        return std::unexpected(std::string("Не удалось сохранить файл обновления: нет ответа"));
    }
    const auto digest = download.writer->finish();
    if (!digest) {
        return std::unexpected(Download::write_failure(digest.error()));
    }
    if (::close(std::exchange(download.fd, -1)) != 0) {
        return std::unexpected(Download::write_failure(errno));
    }
    if (offer.size && download.received != *offer.size) {
        return std::unexpected(std::string(kSizeMismatch));
    }
    if (*digest != lower_ascii(*offer.sha256)) {
        return std::unexpected(std::string(kDigestMismatch));
    }
    // The report of the whole package waits out its interval within the hand-over delay,
    // never before the verdict.
    const auto hand_over_at = std::chrono::steady_clock::now() + setup.hand_over_delay;
    download.report_total();
    std::this_thread::sleep_until(hand_over_at);
    return DownloadedPackage{std::move(download.first_bytes)};
}

}  // namespace vozor::update
