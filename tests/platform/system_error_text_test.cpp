// The user's text of an errno, in Russian whatever the locale: words of our own for the errors
// the client meets, and for the rest the error's number with the system's text where the
// language of the user's environment translates it, also on a thread that runs in a C locale
// forced for another purpose.

#include <gtest/gtest.h>

#include <locale.h>
#include <string.h>

#include <cerrno>
#include <string>

#include "platform/fd_io.h"
#include "support/user_language.h"

namespace vozor::platform {
namespace {

using test::has_cyrillic;
using test::UserLanguage;

constexpr const char* kRussian = "ru_RU.UTF-8";

// The calling thread in the C locale, as the unpacking runs while it reads archive names.
class ThreadInC {
public:
    ThreadInC() : c_(::newlocale(LC_ALL_MASK, "C", locale_t{})), saved_(::uselocale(c_)) {}
    ~ThreadInC() {
        ::uselocale(saved_);
        ::freelocale(c_);
    }
    ThreadInC(const ThreadInC&) = delete;
    ThreadInC& operator=(const ThreadInC&) = delete;

private:
    locale_t c_;
    locale_t saved_;
};

TEST(SystemErrorText, TheErrorsAUserMeetsHaveWordsOfTheirOwnInEveryLocale) {
    ASSERT_TRUE(UserLanguage::installed(kRussian)) << "run scripts/setup.sh";
    const struct {
        int error;
        const char* text;
    } cases[] = {
        {ENOSPC, "на диске не осталось места"},
        {EDQUOT, "превышена дисковая квота"},
        {EROFS, "диск доступен только для чтения"},
        {EACCES, "нет доступа"},
        {EPERM, "нет доступа"},
        {EIO, "ошибка ввода-вывода"},
        {ENOENT, "файл или каталог не найден"},
        {ENOTDIR, "часть пути — файл, а не каталог"},
        {EMFILE, "открыто слишком много файлов"},
        {ENFILE, "открыто слишком много файлов"},
        {EAGAIN, "системе временно не хватает ресурсов, попробуйте позже"},
        {ENOTEMPTY, "каталог не пуст"},
        {EBUSY, "файл или каталог занят системой или другой программой"},
        {ETXTBSY, "файл программы занят: она сейчас запущена"},
        {EXDEV, "файл нельзя перенести с одного диска на другой"},
        {ENOEXEC, "файл не является программой для этой системы"},
        {E2BIG, "слишком длинная командная строка программы"},
        {ESTALE, "файл на сетевом диске больше недоступен"},
        {ETIMEDOUT, "истекло время ожидания ответа"},
        {ENOLCK, "файловая система не дает заблокировать файл"},
        {EMLINK, "слишком много ссылок на файл или каталог"},
        {ENOTSUP, "файловая система не поддерживает это действие"},
        {ENOSYS, "система не поддерживает это действие"},
    };
    for (const char* locale : {kRussian, "C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        const UserLanguage language(locale);
        const ThreadInC thread;
        for (const auto& c : cases) {
            EXPECT_EQ(system_error_text(c.error), c.text) << c.error;
        }
    }
}

TEST(SystemErrorText, OtherErrorsAreTheirNumberWithTheSystemsTranslation) {
    ASSERT_TRUE(UserLanguage::installed(kRussian)) << "run scripts/setup.sh";
    // An error the client's own files and processes do not meet.
    constexpr int kError = EPROTO;
    const locale_t russian = ::newlocale(LC_ALL_MASK, kRussian, locale_t{});
    const std::string in_russian = ::strerror_l(kError, russian);
    ::freelocale(russian);
    // The system's own translations are there (Debian's libc-l10n).
    ASSERT_TRUE(has_cyrillic(in_russian)) << in_russian;
    const std::string number = "системная ошибка " + std::to_string(kError);
    const std::string translated = number + " (" + in_russian + ")";

    const struct {
        const char* what;
        const char* lc_all;    // as UserLanguage sets it
        const char* lang;      // then set besides, when not null
        const char* messages;  // LC_MESSAGES, when not null
        const std::string* text;
    } cases[] = {
        {"LC_ALL Russian", kRussian, nullptr, nullptr, &translated},
        {"LANG Russian", "", kRussian, nullptr, &translated},
        {"messages Russian in a C.UTF-8 system", "", "C.UTF-8", kRussian, &translated},
        {"a minimal system", "C.UTF-8", nullptr, nullptr, &number},
        {"Russian, messages in C", "", kRussian, "C", &number},
        {"no locale at all", "C", nullptr, nullptr, &number},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const UserLanguage language(c.lc_all);
        if (c.lang != nullptr) {
            ::setenv("LANG", c.lang, 1);
        }
        if (c.messages != nullptr) {
            ::setenv("LC_MESSAGES", c.messages, 1);
        }
        EXPECT_EQ(system_error_text(kError), *c.text);
        // The thread's own locale plays no part.
        const ThreadInC thread;
        EXPECT_EQ(system_error_text(kError), *c.text);
    }
}

}  // namespace
}  // namespace vozor::platform
