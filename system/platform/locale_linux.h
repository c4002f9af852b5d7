#pragma once

#include <string>
#include <vector>

// What the language and measurement functions read of the user's locale settings.
namespace Quelmarsh::System::Platform
{

enum class Measurement
{
    unknown, // no locale, or one that names neither system
    us,
    metric,
};

// The measurement system of the user's locale (LC_ALL, LC_MEASUREMENT, LANG).
Measurement userMeasurement();

// The user's languages, most wanted first: LANGUAGE (colon-separated), else the
// first of LC_ALL, LC_MESSAGES and LANG; each without encoding and modifier
// ("de_DE.UTF-8@euro" gives "de_DE"). The C and POSIX locales name no language.
std::vector<std::string> environmentLanguages();

} // namespace Quelmarsh::System::Platform
