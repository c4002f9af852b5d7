/*
 * Reads the user's measurement system and languages from the locale settings. The measurement
 * comes from glibc's locale data, the languages directly from the environment variables, so a
 * language is listed even if its locale is not installed.
 */
#include "system/platform/locale_linux.h"

#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <string_view>

namespace Quelmarsh::System::Platform
{

namespace
{

// glibc's codes of LC_MEASUREMENT.
constexpr char kMetricCode = 1;
constexpr char kUsCode = 2;

std::string languageOfLocale(std::string_view locale)
{
    locale = locale.substr(0, locale.find_first_of(".@"));
    // The encoding is already cut off, so "C.UTF-8" also counts as "C" and names no language.
    if (locale == "C" || locale == "POSIX") return {};
    return std::string(locale);
}

const char* firstSet(std::initializer_list<const char*> names)
{
    // A variable that is set but empty counts as unset, and the next name is tried.
    for (const char* name : names)
        if (const char* value = std::getenv(name); value && *value) return value;
    return nullptr;
}

} // namespace

Measurement userMeasurement()
{
    // A locale object of its own: the process's global locale stays untouched.
    locale_t locale = newlocale(LC_MEASUREMENT_MASK, "", locale_t(0));
    // newlocale fails when the named locale is not installed.
    if (locale == locale_t(0)) return Measurement::unknown;
    // The item's first byte is the code itself as a number, not a digit. It is copied before
    // freelocale, as the pointer leads into the locale's data.
    const char code = nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, locale)[0];
    freelocale(locale);
    if (code == kUsCode) return Measurement::us;
    if (code == kMetricCode) return Measurement::metric;
    return Measurement::unknown;
}

std::vector<std::string> environmentLanguages()
{
    std::vector<std::string> languages;
    if (const char* list = firstSet({"LANGUAGE"}))
    {
        std::string_view rest = list;
        while (!rest.empty())
        {
            const std::size_t colon = rest.find(':');
            // An empty piece, as in "de::en", is skipped.
            if (std::string language = languageOfLocale(rest.substr(0, colon)); !language.empty())
                languages.push_back(std::move(language));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
        // A LANGUAGE that names no language, such as "C", falls through to the variables below.
        if (!languages.empty()) return languages;
    }
    // The first variable set decides alone: LC_ALL as "C" gives an empty list even when LANG is
    // "de_DE".
    if (const char* locale = firstSet({"LC_ALL", "LC_MESSAGES", "LANG"}))
        if (std::string language = languageOfLocale(locale); !language.empty())
            languages.push_back(std::move(language));
    return languages;
}

} // namespace Quelmarsh::System::Platform
