// The user's text of an errno: words of our own for the errors a user meets, whatever the
// locale, and the system's text for the rest in the language of the user's environment, also
// on a thread that runs in a C locale forced for another purpose.

#include <gtest/gtest.h>

#include <locale.h>
#include <string.h>

#include <cerrno>
#include <string>

#include "platform/fd_io.h"
#include "platform/user_language.h"

namespace vozor::platform {
namespace {

using testing::has_cyrillic;
using testing::UserLanguage;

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

TEST(SystemErrorText, OtherErrorsAreTheSystemsTextInTheUsersLanguage) {
    ASSERT_TRUE(UserLanguage::installed(kRussian)) << "run scripts/setup.sh";
    const locale_t russian = ::newlocale(LC_ALL_MASK, kRussian, locale_t{});
    const std::string in_russian = ::strerror_l(EXDEV, russian);
    ::freelocale(russian);
    // The system's own translations are there (Debian's libc-l10n).
    ASSERT_TRUE(has_cyrillic(in_russian)) << in_russian;
    const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string in_english = ::strerror_l(EXDEV, c);
    ::freelocale(c);

    const struct {
        const char* what;
        const char* lc_all;    // as UserLanguage sets it
        const char* lang;      // then set besides, when not null
        const char* messages;  // LC_MESSAGES, when not null
        const std::string* text;
    } cases[] = {
        {"LC_ALL Russian", kRussian, nullptr, nullptr, &in_russian},
        {"LANG Russian", "", kRussian, nullptr, &in_russian},
        {"messages Russian in a C.UTF-8 system", "", "C.UTF-8", kRussian, &in_russian},
        {"a minimal system", "C.UTF-8", nullptr, nullptr, &in_english},
        {"Russian, messages in C", "", kRussian, "C", &in_english},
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
        EXPECT_EQ(system_error_text(EXDEV), *c.text);
        // The thread's own locale plays no part.
        const ThreadInC thread;
        EXPECT_EQ(system_error_text(EXDEV), *c.text);
    }
}

}  // namespace
}  // namespace vozor::platform
