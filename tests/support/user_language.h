#pragma once

// The language of the user's environment for the span of a test, as a desktop session or a
// service account sets it: LC_ALL names the locale, and LC_MESSAGES, LANG and LANGUAGE are
// cleared, so nothing of the machine running the test leaks in. Restored afterwards.

#include <locale.h>
#include <stdlib.h>

#include <array>
#include <optional>
#include <string>

namespace vozor::test {

class UserLanguage {
public:
    explicit UserLanguage(const char* locale) {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            if (const char* value = ::getenv(kNames[i])) {
                saved_[i] = value;
            }
            ::unsetenv(kNames[i]);
        }
        ::setenv("LC_ALL", locale, 1);
    }
    ~UserLanguage() {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            if (saved_[i]) {
                ::setenv(kNames[i], saved_[i]->c_str(), 1);
            } else {
                ::unsetenv(kNames[i]);
            }
        }
    }
    UserLanguage(const UserLanguage&) = delete;
    UserLanguage& operator=(const UserLanguage&) = delete;

    // Whether the system has the locale at all (scripts/setup.sh makes ru_RU.UTF-8).
    static bool installed(const char* locale) {
        const locale_t made = ::newlocale(LC_ALL_MASK, locale, locale_t{});
        if (made == locale_t{}) {
            return false;
        }
        ::freelocale(made);
        return true;
    }

private:
    static constexpr std::array<const char*, 4> kNames = {"LC_ALL", "LC_MESSAGES", "LANG",
                                                          "LANGUAGE"};
    std::array<std::optional<std::string>, 4> saved_;
};

// Whether the text holds a Cyrillic letter (U+0400 to U+04FF in UTF-8).
inline bool has_cyrillic(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead == 0xD0 || lead == 0xD1 || lead == 0xD2 || lead == 0xD3) {
            return true;
        }
    }
    return false;
}

}  // namespace vozor::test
