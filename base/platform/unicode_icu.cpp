/*
 * Hands UTF-16 text to ICU without converting it, by viewing the units as UChar. Both case
 * directions share one path: mapText tries the whole text and falls back to mapUnit unit by unit,
 * with the ICU function passed as a pointer. Normalisation calls ICU twice, to measure and then to
 * write. Counts are narrowed to int32_t, so they must fit that type.
 */
#include "base/platform/unicode.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <cstring>
#include <vector>

namespace Quelmarsh::Platform
{

namespace
{

// The casts in icu below only reinterpret pointers, so the unit sizes must match.
static_assert(sizeof(UChar) == sizeof(char16));

const UChar* icu(const char16* units)
{
    return reinterpret_cast<const UChar*>(units);
}

UChar* icu(char16* units)
{
    return reinterpret_cast<UChar*>(units);
}

const UNormalizer2* normalizerOf(int32 form, UErrorCode* status)
{
    switch (form)
    {
    case 0:
        return unorm2_getNFCInstance(status);
    case 2:
        return unorm2_getNFKCInstance(status);
    case 3:
        return unorm2_getNFKDInstance(status);
    default:
        return unorm2_getNFDInstance(status);
    }
}

using CaseMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// The root locale: mappings do not depend on where the process runs.
constexpr const char* kRootLocale = "";

// A mapping to several units is dropped: upper-casing U+00DF gives "SS", count is 2, and the unit
// comes back unchanged.
char16 mapUnit(CaseMapping map, char16 unit)
{
    UChar mapped[4];
    UErrorCode status = U_ZERO_ERROR;
    int32_t count = map(mapped, 4, icu(&unit), 1, kRootLocale, &status);
    return U_SUCCESS(status) && count == 1 ? static_cast<char16>(mapped[0]) : unit;
}

void mapText(CaseMapping map, char16* units, size_t count)
{
    if (count == 0) return;
    std::vector<UChar> mapped(count);
    UErrorCode status = U_ZERO_ERROR;
    // The buffer has exactly count units, so a longer result fails with an overflow: upper-casing
    // "straße" needs 7 units where there are 6, and the loop below makes it "STRAßE".
    int32_t mappedCount = map(mapped.data(), static_cast<int32_t>(count), icu(units),
                              static_cast<int32_t>(count), kRootLocale, &status);
    // The whole-text mapping knows context (a final sigma); take it when it keeps the length.
    if (U_SUCCESS(status) && static_cast<size_t>(mappedCount) == count)
    {
        std::memcpy(units, mapped.data(), count * sizeof(char16));
        return;
    }
    for (size_t i = 0; i < count; ++i)
        units[i] = mapUnit(map, units[i]);
}

} // namespace

bool normalizeText(const char16* units, size_t count, int32 form, std::u16string& result)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = normalizerOf(form, &status);
    if (U_FAILURE(status)) return false;
    // With no buffer ICU only returns the length and reports an overflow, which is the expected
    // outcome here.
    int32_t needed =
        unorm2_normalize(normalizer, icu(units), static_cast<int32_t>(count), nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
    result.resize(static_cast<size_t>(needed));
    // ICU calls do nothing when handed a failed status, so the overflow must be cleared first.
    status = U_ZERO_ERROR;
    unorm2_normalize(normalizer, icu(units), static_cast<int32_t>(count), icu(result.data()), needed,
                     &status);
    return U_SUCCESS(status);
}

void lowerCaseText(char16* units, size_t count)
{
    mapText(u_strToLower, units, count);
}

void upperCaseText(char16* units, size_t count)
{
    mapText(u_strToUpper, units, count);
}

char16 lowerCaseUnit(char16 unit)
{
    return mapUnit(u_strToLower, unit);
}

char16 upperCaseUnit(char16 unit)
{
    return mapUnit(u_strToUpper, unit);
}

int32 compareFolded(const char16* a, size_t countA, const char16* b, size_t countB)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t result = u_strCaseCompare(icu(a), static_cast<int32_t>(countA), icu(b),
                                      static_cast<int32_t>(countB), U_FOLD_CASE_DEFAULT, &status);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

} // namespace Quelmarsh::Platform
