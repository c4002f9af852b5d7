/*
 * Two ways to find a free numbered name, both asking the client whether a candidate fits and
 * whether it exists. Each strips a number from a copy of the base, formats candidates from the
 * rest and writes the result only once the search is decided. One doubles and then bisects, the
 * other counts upwards; a candidate that does not fit ends either search.
 */
#include "framework/filesystem/paths/uniquefilename.h"

#include <algorithm>
#include <limits>

namespace Quelmarsh
{

namespace
{
constexpr char16 kNoName[] = u"?";
constexpr int64 kNumberLimit = std::numeric_limits<uint32>::max();

bool fail(String& result)
{
    result.assign(kNoName);
    return false;
}
} // namespace

void formatNumberSuffix(const String& base, uint32 number, String& result)
{
    String suffix;
    suffix.printf("-%02u", number);
    result.assign(base);
    result.append(suffix);
}

// For take-07 the digit run starts at 5 with '-' at 4, so the text becomes take and the answer is
// 7.
int64 removeNumberSuffix(String& text)
{
    int32 runStart = text.length();
    while (runStart > 0 && ConstString::isCharDigit16(text.getChar16(runStart - 1)))
        --runStart;
    if (runStart == text.length() || runStart == 0 || text.getChar16(runStart - 1) != u'-') return -1;
    int64 number = 0;
    for (int32 i = runStart; i < text.length(); ++i)
        number = std::min(kNumberLimit, number * 10 + (text.getChar16(i) - u'0'));
    text.remove(runStart - 1);
    return number;
}

bool UniqueFilenameAlgorithm::makeUniqueName(IUniqueFilenameClient& client, const String& base,
                                             const String& extension, String& result)
{
    if (!client.fits(base, extension)) return fail(result);
    if (!client.exists(base, extension))
    {
        result.assign(base);
        return true;
    }
    String text(base);
    if (removeSuffix) removeNumberSuffix(text);

    String candidate;
    // Answers whether the numbered name is free; a name that does not fit ends the search.
    bool tooLong = false;
    auto isFree = [&](uint32 number)
    {
        formatNumberSuffix(text, number, candidate);
        if (!client.fits(candidate, extension))
        {
            tooLong = true;
            return false;
        }
        return !client.exists(candidate, extension);
    };

    if (isFree(1))
    {
        result.assign(candidate);
        return true;
    }
    if (tooLong) return fail(result);
    uint32 low = 1;
    uint32 high = 2;
    // From here low is a taken number and high the next one to try. Doubling past 2^31 wraps to 0,
    // which ends the search.
    while (!isFree(high))
    {
        if (tooLong) return fail(result);
        low = high;
        high *= 2;
        if (high == 0) return fail(result);
    }
    // Low stays taken and high stays free until they are neighbours. With 1 to 5 taken, 8 is free,
    // then 6 is free and 5 taken, so 6 wins. If the numbers have gaps, the result is free but may
    // not be the lowest.
    while (high != low + 1)
    {
        const uint32 middle = uint32((uint64(low) + high) / 2);
        if (isFree(middle))
            high = middle;
        else if (tooLong)
            return fail(result);
        else
            low = middle;
    }
    // The candidate may hold the last taken number probed, so the name is built again from high.
    formatNumberSuffix(text, high, result);
    return true;
}

bool IncrementFilenameAlgorithm::makeUniqueName(IUniqueFilenameClient& client, const String& base,
                                                const String& extension, String& result)
{
    String text(base);
    const int64 number = removeNumberSuffix(text);
    String candidate;
    // A suffix of 0 starts at 1 like no suffix. A number of 2^31 - 1 or more leaves nothing to try
    // and fails.
    for (int64 i = number < 1 ? 1 : number + 1; i < (int64(1) << 31); ++i)
    {
        formatNumberSuffix(text, uint32(i), candidate);
        if (!client.fits(candidate, extension)) break;
        if (!client.exists(candidate, extension))
        {
            result.assign(candidate);
            return true;
        }
    }
    return fail(result);
}

} // namespace Quelmarsh
