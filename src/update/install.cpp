#include "update/install.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "core/server_address.h"
#include "platform/ascii.h"
#include "platform/sha256.h"
#include "update/feed.h"
#include "update/folders.h"
#include "update/script.h"

namespace vozor::update {
namespace {

constexpr std::string_view kDigestMismatch = "Контрольная сумма обновления не совпадает.";
constexpr std::string_view kSizeMismatch =
    "Ошибка скачивания обновления: размер файла не совпадает с заявленным.";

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

    bool write_all(std::string_view data) {
        while (!data.empty()) {
            const ssize_t n = ::write(fd_, data.data(), data.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                std::lock_guard lock(mutex_);
                error_ = n < 0 ? errno : EIO;
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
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
            if (!write_all(*buffer)) {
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
    const InstallSetup* setup = nullptr;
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
                                   std::to_string(limit >> 20) + " МиБ.";
    }
};

// The ELF identity of a program file: class, byte order and machine.
struct ElfIdentity {
    unsigned char elf_class = 0;
    unsigned char byte_order = 0;
    std::uint16_t machine = 0;

    bool operator==(const ElfIdentity&) const = default;
};

// The machine this build is for; 0 where it is not known here, which matches no program.
constexpr std::uint16_t kBuildMachine =
#if defined(__x86_64__)
    EM_X86_64;
#elif defined(__i386__)
    EM_386;
#elif defined(__aarch64__)
    EM_AARCH64;
#elif defined(__arm__)
    EM_ARM;
#elif defined(__riscv)
    EM_RISCV;
#elif defined(__powerpc64__) || defined(__powerpc__)
    sizeof(void*) == 8 ? EM_PPC64 : EM_PPC;
#elif defined(__s390x__)
    EM_S390;
#elif defined(__loongarch__)
    EM_LOONGARCH;
#else
    EM_NONE;
#endif

constexpr ElfIdentity kBuildIdentity{
    sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32,
    __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? ELFDATA2MSB : ELFDATA2LSB, kBuildMachine};

using ElfHeader = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);

bool read_at(int fd, void* out, std::size_t size, std::uint64_t offset) {
    auto* bytes = static_cast<char*>(out);
    while (size > 0) {
        const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The identity of the running program, read from its file; the build's when that cannot
// be read.
ElfIdentity own_identity(const std::filesystem::path& own_program) {
    Fd file{::open(own_program.c_str(), O_RDONLY | O_CLOEXEC)};
    ElfHeader header{};
    if (file.fd < 0 || !read_at(file.fd, &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return kBuildIdentity;
    }
    return {header.e_ident[EI_CLASS], header.e_ident[EI_DATA], header.e_machine};
}

// Whether [offset, offset + size) lies inside a file of `file_size` bytes.
bool inside(std::uint64_t offset, std::uint64_t size, std::uint64_t file_size) {
    return size <= file_size && offset <= file_size - size;
}

// Why the file is no program that runs here as `own` does; empty when it is one: an
// executable, or a position-independent one with an interpreter, whose program headers and
// loaded segments all lie inside the file, with an entry point.
std::string why_no_program(const std::filesystem::path& path, const ElfIdentity& own) {
    constexpr std::string_view kDamaged = "файл повреждён или обрезан";
    Fd file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return "это не файл ELF";
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size == 0) {
        return "файл пуст";
    }
    unsigned char ident[EI_NIDENT] = {};
    if (!read_at(file.fd, ident, sizeof ident, 0) || std::memcmp(ident, ELFMAG, SELFMAG) != 0 ||
        ident[EI_VERSION] != EV_CURRENT) {
        return "это не файл ELF";
    }
    // Only the build's own class and byte order can be read further; `own` has them unless
    // the running program is not what this build made.
    if (ident[EI_CLASS] != own.elf_class || ident[EI_DATA] != own.byte_order ||
        own.elf_class != kBuildIdentity.elf_class || own.byte_order != kBuildIdentity.byte_order) {
        return "программа для другой архитектуры";
    }
    ElfHeader header{};
    if (!read_at(file.fd, &header, sizeof header, 0)) {
        return std::string(kDamaged);
    }
    if (header.e_machine != own.machine || own.machine == EM_NONE) {
        return "программа для другой архитектуры";
    }
    if (header.e_type != ET_EXEC && header.e_type != ET_DYN) {
        return "это не исполняемый файл";
    }
    if (header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0 ||
        header.e_phnum == PN_XNUM ||
        !inside(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ProgramHeader), size)) {
        return std::string(kDamaged);
    }
    std::vector<ProgramHeader> segments(header.e_phnum);
    if (!read_at(file.fd, segments.data(), segments.size() * sizeof(ProgramHeader),
                 header.e_phoff)) {
        return std::string(kDamaged);
    }
    bool loaded = false;
    bool interpreter = false;
    for (const ProgramHeader& segment : segments) {
        if (segment.p_type != PT_LOAD && segment.p_type != PT_INTERP) {
            continue;
        }
        if ((segment.p_filesz > 0 && !inside(segment.p_offset, segment.p_filesz, size)) ||
            (segment.p_type == PT_LOAD && segment.p_filesz > segment.p_memsz)) {
            return std::string(kDamaged);
        }
        loaded = loaded || segment.p_type == PT_LOAD;
        interpreter = interpreter || segment.p_type == PT_INTERP;
    }
    if (!loaded) {
        return std::string(kDamaged);
    }
    if (header.e_type == ET_DYN && !interpreter) {
        return "это библиотека, а не программа";
    }
    if (header.e_entry == 0) {
        return "нет точки входа";
    }
    return {};
}

// Refuses a package executable that this machine cannot run.
std::expected<void, std::string> check_program(const std::filesystem::path& file,
                                               const std::string& executable_name,
                                               const std::filesystem::path& own_program) {
    const std::string why = why_no_program(file, own_identity(own_program));
    if (why.empty()) {
        return {};
    }
    return std::unexpected("Не удалось подготовить обновление: " + lossy_utf8(executable_name) +
                           " в пакете — не программа для этой системы: " + why);
}

// A download name that is one of the install's own files gets a prefix.
bool is_reserved_name(std::string_view name) {
    for (const std::string_view own : {kScriptName, kListName, kLockName, kOutcomeName, kBackupName,
                                       std::string_view("payload-")}) {
        if (name.starts_with(own)) {
            return true;
        }
    }
    return false;
}

std::expected<void, std::string> copy_package(const std::filesystem::path& from,
                                              const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        return std::unexpected("Не удалось подготовить обновление: " + ec.message());
    }
    return {};
}

}  // namespace

InstallSetup default_install_setup() {
    InstallSetup setup;
    std::error_code ec;
    setup.executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    setup.updates_folder = default_updates_folder();
    setup.program_pid = ::getpid();
    setup.http.head_timeout = std::chrono::seconds(60);
    setup.http.stall_timeout = std::chrono::seconds(60);
    return setup;
}

std::expected<void, std::string> apply_update(const UpdateOffer& offer,
                                              const ProgressCallback& progress,
                                              const InstallSetup& setup) {
    if (setup.executable.empty()) {
        return std::unexpected(
            std::string("Не удалось определить путь приложения: путь программы неизвестен"));
    }
    const std::string executable_name = setup.executable.filename().native();
    if (executable_name.empty()) {
        return std::unexpected(std::string("Не удалось определить имя приложения"));
    }
    const std::filesystem::path app_folder = setup.executable.parent_path();
    if (app_folder.empty()) {
        return std::unexpected(std::string("Не удалось определить каталог приложения"));
    }
    if (::access(app_folder.c_str(), W_OK) != 0) {
        return std::unexpected("Нет прав на запись в каталог приложения " +
                               lossy_utf8(app_folder.native()) + ": " + system_error_text(errno));
    }
    if (auto made = ensure_private_folder(setup.updates_folder); !made) {
        return std::unexpected("Не удалось создать каталог обновлений: " + made.error());
    }
    std::string name = download_name(offer.url);
    if (is_reserved_name(name)) {
        name.insert(0, "download-");
    }
    if (name.empty()) {
        return std::unexpected(
            std::string("Не удалось сохранить файл обновления: в адресе нет имени файла"));
    }
    const std::string url = https_address(offer.url).value_or(std::string{});
    if (url.empty()) {
        return std::unexpected(
            std::string("Ошибка скачивания обновления: адрес пакета должен начинаться с https://"));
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
    download.file = setup.updates_folder / name;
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
        return std::unexpected("Ошибка скачивания обновления: " +
                               http::describe_curl_code(response.error().curl_code));
    }
    if (download.failure) {
        return std::unexpected(*download.failure);
    }
    if (!response->complete && response->status >= 300 && response->status <= 399) {
        // A redirect that was not followed (to another scheme, or too many).
        return std::unexpected("Ошибка скачивания обновления: " +
                               http::describe_curl_code(response->curl_code));
    }
    if (response->status < 200 || response->status > 299) {
        return std::unexpected("Сервер обновлений вернул статус " +
                               status_with_reason(response->status));
    }
    if (!response->complete) {
        return std::unexpected("Ошибка чтения файла обновления: " +
                               http::describe_curl_code(response->curl_code));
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

    const std::filesystem::path payload = setup.updates_folder / payload_folder_name(offer.version);
    std::error_code ec;
    std::filesystem::remove_all(payload, ec);
    if (ec) {
        return std::unexpected("Не удалось подготовить каталог обновления: " + ec.message());
    }
    std::filesystem::create_directories(payload, ec);
    if (ec) {
        return std::unexpected("Не удалось подготовить каталог обновления: " + ec.message());
    }
    const bool zip = lower_ascii(name).ends_with(".zip") || download.first_bytes == "PK\x03\x04";
    std::vector<PayloadItem> items;
    if (zip) {
        auto unpacked = extract_update_archive(download.file, payload, setup.extract);
        if (!unpacked) {
            return std::unexpected(unpacked.error());
        }
        items = std::move(*unpacked);
    } else if (auto copied = copy_package(download.file, payload / executable_name); !copied) {
        return copied;
    } else {
        items.push_back({executable_name, false, EntryMode::executable});
    }
    if (!std::filesystem::is_regular_file(
            std::filesystem::symlink_status(payload / executable_name))) {
        return std::unexpected("Не удалось подготовить обновление: в пакете нет файла " +
                               lossy_utf8(executable_name));
    }
    if (auto runs = check_program(payload / executable_name, executable_name, setup.own_program);
        !runs) {
        return runs;
    }
    const auto list = script_list(std::move(items), executable_name);
    if (!list) {
        return std::unexpected(list.error());
    }

    ScriptRun run;
    run.script = setup.updates_folder / kScriptName;
    run.program_pid = setup.program_pid;
    run.payload = payload;
    run.app_folder = app_folder;
    run.executable_name = executable_name;
    run.download = download.file;
    run.outcome = setup.updates_folder / kOutcomeName;
    run.backup = setup.updates_folder / kBackupName;
    run.list = setup.updates_folder / kListName;
    run.lock = setup.updates_folder / kLockName;
    run.wait_seconds = setup.script_wait_seconds;
    if (auto written = write_update_script(run.list, *list); !written) {
        return written;
    }
    if (auto written = write_update_script(run.script, kUpdateScript); !written) {
        return written;
    }
    return start_update_script(run, setup.updates_folder);
}

}  // namespace vozor::update
