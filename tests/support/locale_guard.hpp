#pragma once

#include <clocale>
#include <initializer_list>
#include <string>

namespace velkor::testing {

// Switches one category of the C locale to the first of `names` installed on
// this machine for the lifetime of the object, and back afterwards.
// `switched()` tells whether one was installed (a test then skips without).
class LocaleGuard {
public:
    LocaleGuard(int category, std::initializer_list<char const*> names)
        : category(category), saved(std::setlocale(category, nullptr)) {
        for (auto const* name : names) {
            if (std::setlocale(category, name) != nullptr) {
                found = true;
                break;
            }
        }
    }
    LocaleGuard(LocaleGuard const&) = delete;
    LocaleGuard& operator=(LocaleGuard const&) = delete;
    ~LocaleGuard() { std::setlocale(category, saved.c_str()); }

    bool switched() const { return found; }

private:
    int category;
    std::string saved;
    bool found = false;
};

// Locales whose numbers use a decimal comma, and Turkish ones (where the
// lower case of I is a dotless i).
inline constexpr std::initializer_list<char const*> decimal_comma_locales = {"de_DE.UTF-8", "de_DE.utf8",
                                                                               "fr_FR.UTF-8", "ru_RU.UTF-8", "de_DE"};
inline constexpr std::initializer_list<char const*> turkish_locales = {"tr_TR.UTF-8", "tr_TR.utf8", "tr_TR.ISO-8859-9",
                                                                         "tr_TR"};

}  // namespace velkor::testing
