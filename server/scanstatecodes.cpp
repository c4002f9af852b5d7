/*
 * Turns numeric flags, states and codes into what a client reads and what the log shows. A scan
 * state has one function for each use, and they treat unknown input differently: the number falls
 * back to 0, while the text shows the raw low byte. No function keeps anything between calls.
 */
#include "server/scanstatecodes.h"

#include "media/model/ipathstate.h"
#include "remote/flags.h"

#include <array>

namespace Quelmarsh::Zentrome
{
namespace
{

struct NamedBit
{
    int64 bit;
    const char* name;
};

// The text follows the order of this table, so deep with cancel reads "[deep][cancel]". A bit
// without a row leaves no trace in the text.
constexpr std::array kScanFlagNames{
    NamedBit{ScanArgsFlags::kRootSearch, "rootSearch"},
    NamedBit{ScanArgsFlags::kDeep, "deep"},
    NamedBit{ScanArgsFlags::kUrgent, "urgent"},
    NamedBit{ScanArgsFlags::kForceRescan, "forceRescan"},
    NamedBit{ScanArgsFlags::kLookupOnly, "lookupOnly"},
    NamedBit{ScanArgsFlags::kMustNotifyDataBaseObservers, "mustNotifyDataBaseObservers"},
    NamedBit{ScanArgsFlags::kFactoryScan, "factoryScan"},
    NamedBit{ScanArgsFlags::kSingleFileScan, "singleFileScan"},
    NamedBit{ScanArgsFlags::kTemporaryScan, "temporaryScan"},
    NamedBit{ScanArgsFlags::kLookupAndTemporaryScan, "lookupAndTemporaryScan"},
    NamedBit{ScanArgsFlags::kCompareFoldersOnly, "compareFoldersOnly"},
    NamedBit{ScanArgsFlags::kCancel, "cancel"},
};

constexpr int64 kErrorAnswer = 15;

} // namespace

std::string scanFlagsToString(int64 flags)
{
    std::string text;
    for (const NamedBit& named : kScanFlagNames)
        if (flags & named.bit) text.append("[").append(named.name).append("]");
    return text;
}

int64 scanStateAnswer(int32 state, bool partiallyExcluded)
{
    int64 answer = 0;
    // The error needs a code of its own: -1 has every bit set, so adding the partial flag to it
    // would change nothing. With the flag, state 3 becomes 0x103 (259) and the error 0x10F (271).
    if (state == QmMedia::kError)
        answer = kErrorAnswer;
    else if (state >= QmMedia::kNotScanned && state <= QmMedia::kExcluded)
        answer = state;
    return partiallyExcluded ? answer | QmMedia::kPartiallyExcludedFlag : answer;
}

std::string scanStateText(int32 state, bool partiallyExcluded)
{
    static constexpr std::array<const char*, 5> kNames{"kNotScanned", "kScanning", "kCompletelyScanned",
                                                       "kPartiallyScanned", "kExcluded"};
    // The range check guards the array index, so the order of the names must follow the state
    // numbers. State 65, for example, has no name and is logged as "A".
    std::string text = state >= 0 && state < int32(kNames.size()) ? std::string(kNames[size_t(state)])
                                                                  : std::string(1, char(state & 0xFF));
    if (partiallyExcluded) text += " kPartiallyExcludedFlag";
    return text;
}

PartitionAnswer partitionAnswer(tresult code)
{
    switch (code)
    {
    case 0:
        return {0, "kNoError"};
    case 1:
        return {1, "kUnknownError"};
    case 100:
        return {2, "kTransferError"};
    case 101:
        return {3, "kWriteProtected"};
    // Gives the same flags as code 0; only the empty name tells the two apart.
    default:
        return {0, ""};
    }
}

} // namespace Quelmarsh::Zentrome
