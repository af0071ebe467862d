/*
 * Moves whole blocks of bytes through a descriptor and turns errno values into text for the user.
 * write_all and read_all_at loop until the full size is done and hand back errno as the error
 * value, the same number system_error_text takes. That function looks in a fixed table first and
 * asks the C library only for codes the table lacks, through a UserMessages locale that lives for
 * one call. In Fd the value -1 means nothing is held, and its destructor, move and close all rest
 * on that.
 */
#include "platform/fd_io.h"

#include <locale.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace vozor::platform {

Fd::~Fd() {
    if (fd >= 0) {
        ::close(fd);
    }
}

// Closes what this object held, then takes the other's descriptor and leaves -1 there, so that
// only one of the two closes it. Without the self check the descriptor would be closed and then
// kept as if open.
Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

// The field becomes -1 before the system call, so the destructor finds nothing left to close. On
// an Fd that holds nothing this gives EBADF.
std::expected<void, int> Fd::close() {
    // Linux releases the descriptor even when close fails, so it is never retried.
    if (::close(std::exchange(fd, -1)) != 0) {
        return std::unexpected(errno);
    }
    return {};
}

std::expected<void, int> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // A write may take only part of the bytes: of 10 with 4 taken, the next turn starts at the
        // fifth with 6 left. Empty input succeeds without a call.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A count of zero sets no errno and could repeat forever, so it ends the loop as EIO.
        if (n <= 0) {
            return std::unexpected(n < 0 ? errno : EIO);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Uses pread, so the descriptor's own file position is neither used nor moved. After a failure the
// bytes read so far stay in `out`.
std::expected<void, int> read_all_at(int fd, void* out, std::size_t size, std::uint64_t offset) {
    auto* bytes = static_cast<char*>(out);
    while (size > 0) {
        const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::unexpected(n < 0 ? errno : EIO);
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return {};
}

std::expected<std::string, int> read_all_at(int fd, std::size_t size, std::uint64_t offset) {
    std::string out(size, '\0');
    if (auto read = read_all_at(fd, out.data(), size, offset); !read) {
        return std::unexpected(read.error());
    }
    return out;
}

namespace {

// nullptr sends system_error_text on to the system's message. On Linux EWOULDBLOCK equals EAGAIN
// and EOPNOTSUPP equals ENOTSUP, so a case for either twin would not compile.
const char* own_error_text(int error) {
    switch (error) {
        case ENOSPC:
            return "на диске не осталось места";
        case EDQUOT:
            return "превышена дисковая квота";
        case EROFS:
            return "диск доступен только для чтения";
        case EACCES:
        case EPERM:
            return "нет доступа";
        case EIO:
            return "ошибка ввода-вывода";
        case ENOENT:
            return "файл или каталог не найден";
        case ENOTDIR:
            return "часть пути — файл, а не каталог";
        case EISDIR:
            return "на месте файла каталог";
        case EMFILE:
        case ENFILE:
            return "открыто слишком много файлов";
        case ENAMETOOLONG:
            return "слишком длинное имя файла";
        case ELOOP:
            return "символическая ссылка на месте файла или цикл ссылок";
        case EEXIST:
            return "файл уже существует";
        case EFBIG:
            return "файл больше, чем позволяет система";
        case ENOMEM:
            return "не хватает памяти";
        case EAGAIN:
            return "системе временно не хватает ресурсов, попробуйте позже";
        case ENOTEMPTY:
            return "каталог не пуст";
        case EBUSY:
            return "файл или каталог занят системой или другой программой";
        case ETXTBSY:
            return "файл программы занят: она сейчас запущена";
        case EXDEV:
            return "файл нельзя перенести с одного диска на другой";
        case ENOEXEC:
            return "файл не является программой для этой системы";
        case E2BIG:
            return "слишком длинная командная строка программы";
        case ESTALE:
            return "файл на сетевом диске больше недоступен";
        case ETIMEDOUT:
            return "истекло время ожидания ответа";
        case ENOLCK:
            return "файловая система не дает заблокировать файл";
        case EMLINK:
            return "слишком много ссылок на файл или каталог";
        case ENOTSUP:
            return "файловая система не поддерживает это действие";
        case ENOSYS:
            return "система не поддерживает это действие";
        default:
            return nullptr;
    }
}

// The messages of the user's environment, in UTF-8: never the thread's locale, which may be
// one forced for another purpose (archive names are read in C.UTF-8).
class UserMessages {
public:
    UserMessages() {
        locale_t messages = ::newlocale(LC_MESSAGES_MASK, "", locale_t{});
        if (messages == locale_t{}) {
            messages = ::newlocale(LC_MESSAGES_MASK, "C", locale_t{});
        }
        if (messages == locale_t{}) {
            return;
        }
        // The system's texts are converted to this locale's character set.
        const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", messages);
        // A successful newlocale takes over `messages`, so only the new handle may be freed; after
        // a failure the old one is still valid and is kept. Either way one handle is left for the
        // destructor.
        locale_ = utf8 != locale_t{} ? utf8 : messages;
    }
    ~UserMessages() {
        if (locale_ != locale_t{}) {
            ::freelocale(locale_);
        }
    }
    UserMessages(const UserMessages&) = delete;
    UserMessages& operator=(const UserMessages&) = delete;

    locale_t get() const { return locale_; }

private:
    locale_t locale_{};
};

}  // namespace

std::string system_error_text(int error) {
    if (const char* own = own_error_text(error)) {
        return own;
    }
    std::string text = "системная ошибка " + std::to_string(error);
    // Made for each call, so a change of the environment counts; errors are rare.
    const UserMessages messages;
    const locale_t c = ::newlocale(LC_MESSAGES_MASK, "C", locale_t{});
    if (messages.get() != locale_t{} && c != locale_t{}) {
        // The system's text only where it is translated: its English adds nothing.
        const std::string users = ::strerror_l(error, messages.get());
        // The first text is copied into a string because the next strerror_l call may reuse its
        // buffer. Equal texts mean there is no translation, and the number stands alone.
        if (users != ::strerror_l(error, c)) {
            text += " (" + users + ")";
        }
    }
    if (c != locale_t{}) {
        ::freelocale(c);
    }
    return text;
}

}  // namespace vozor::platform
