/*
 * Maps scan states to their stored letters with a switch and back with a table. The two are not
 * exact inverses: kScanning is written as "P" and so comes back as kPartiallyScanned.
 */
#include "media/service/scanstateletters.h"

#include "media/service/scanstate.h"

#include <cstring>

namespace Quelmarsh::QmMedia::MediaService
{

const char8* scanStateLetters(int32 state, bool partiallyExcluded)
{
    switch (state)
    {
    case kCompletelyScanned:
        return partiallyExcluded ? "x" : "";
    case kScanning:
    case kPartiallyScanned:
        return partiallyExcluded ? "Px" : "P";
    case kExcluded:
        return "X";
    default:
        // Any state other than kNotScanned that lands here gives a plain "N", even with the flag
        // set.
        return partiallyExcluded && state == kNotScanned ? "Nx" : "N";
    }
}

int32 scanStateOfLetters(const char8* letters, bool* partiallyExcluded)
{
    struct Reading
    {
        const char8* letters;
        int32 state;
        bool flag;
    };
    static constexpr Reading kReadings[] = {{"N", kNotScanned, false},       {"Nx", kNotScanned, true},
                                            {"P", kPartiallyScanned, false}, {"Px", kPartiallyScanned, true},
                                            {"", kCompletelyScanned, false}, {"x", kCompletelyScanned, true},
                                            {"X", kExcluded, false}};
    // Cleared first, so that the early return and unknown letters leave a defined flag.
    if (partiallyExcluded) *partiallyExcluded = false;
    if (!letters) return kNotScanned;
    // The comparison minds case: "x" is a complete folder with the flag, "X" an excluded one.
    for (const Reading& reading : kReadings)
        if (std::strcmp(letters, reading.letters) == 0)
        {
            if (partiallyExcluded) *partiallyExcluded = reading.flag;
            return reading.state;
        }
    return kNotScanned;
}

} // namespace Quelmarsh::QmMedia::MediaService
