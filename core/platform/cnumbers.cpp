#include "core/platform/cnumbers.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace Quelmarsh::Core::Platform
{

namespace
{

locale_t cLocale()
{
    // Made once and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

} // namespace

float parseFloatC(const char* text, char** end)
{
    return strtof_l(text, end, cLocale());
}

double parseDoubleC(const char* text, char** end)
{
    return strtod_l(text, end, cLocale());
}

} // namespace Quelmarsh::Core::Platform
