#pragma once

#include "base/fstring.h"

namespace Quelmarsh
{

// What a unique-name rule asks about a candidate: the base name and the extension
// (empty for none) of a name beside the path being renamed.
class IUniqueFilenameClient
{
public:
    virtual ~IUniqueFilenameClient() = default;

    // Whether a file or folder of that name exists already.
    virtual bool exists(const String& base, const String& extension) = 0;
    // Whether the path with that name stays within the path length limit.
    virtual bool fits(const String& base, const String& extension) = 0;
};

// Finds a name that does not exist yet. Every candidate is the base, "-" and a
// number of at least two digits ("-01", "-02", ..., "-100"). A rule that finds no
// name answers false and leaves "?" in the result.
class IUniqueFilenameAlgorithm
{
public:
    virtual ~IUniqueFilenameAlgorithm() = default;

    virtual bool makeUniqueName(IUniqueFilenameClient& client, const String& base, const String& extension,
                                String& result) = 0;
};

// The rule of this system. A base that does not exist is kept; otherwise numbers are
// probed 1, 2, 4, 8, ... and the gap is then bisected, so names numbered in a run
// from 1 are passed in about 2 log2(n) probes. With removeSuffix a trailing "-" and
// digits of the base are dropped first (take-3 is numbered as take).
class UniqueFilenameAlgorithm : public IUniqueFilenameAlgorithm
{
public:
    explicit UniqueFilenameAlgorithm(bool removeSuffix = true) : removeSuffix(removeSuffix) {}

    bool makeUniqueName(IUniqueFilenameClient& client, const String& base, const String& extension,
                        String& result) override;

private:
    bool removeSuffix;
};

// Counts up one by one from the base's own number plus one (from 1 without one);
// the result always carries a number: take-7 gives take-08, take gives take-01.
class IncrementFilenameAlgorithm : public IUniqueFilenameAlgorithm
{
public:
    bool makeUniqueName(IUniqueFilenameClient& client, const String& base, const String& extension,
                        String& result) override;
};

// result := base + "-%02u" of the number.
void formatNumberSuffix(const String& base, uint32 number, String& result);

// Drops a trailing "-" and digits from the text and answers their number (saturated
// at the largest 32-bit value); -1 and no change when there is no such suffix. Digits
// without a '-' before them, or a text of digits only, stay.
int64 removeNumberSuffix(String& text);

} // namespace Quelmarsh
