#pragma once

#include "base/ftypes.h"

#include <string>

namespace Quelmarsh::Obrinet
{

// Combines the scan states of several paths into one: scanning wins; then "not
// scanned" or "completely scanned" when only that one of the two and no partial state
// occurred; excluded when only excluded paths occurred; otherwise partially scanned,
// which is also the answer for no states at all. kError and unknown values count for
// nothing. Excluded next to any other state marks the result partially excluded.
class ScanStateTally
{
public:
    void note(int32 state, bool partiallyExcluded);
    int32 combined() const;
    bool partiallyExcluded() const;

private:
    bool notScanned = false, scanning = false, complete = false, partial = false, excluded = false;
    bool flagged = false;
};

// The log name of a state ("kError" … "kExcluded", other values as their number), with
// " kPartiallyExcludedFlag" after it when the flag is set.
std::string scanStateLogName(int32 state, bool partiallyExcluded = false);

} // namespace Quelmarsh::Obrinet
