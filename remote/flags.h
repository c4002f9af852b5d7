#pragma once

#include "base/ftypes.h"

#include <compare>

namespace Quelmarsh::Zentrome
{

// The flags value types of the remote media interface. The interface itself carries its
// flags as int64 or uint64 values; these types name the bits and travel, where they are
// sent at all, as one 64-bit word through their binary coders.

// One 64-bit word, compared and ordered as a signed number.
template <class Tag>
struct FlagsWord
{
    int64 word = 0;

    friend bool operator==(const FlagsWord&, const FlagsWord&) = default;
    friend auto operator<=>(const FlagsWord&, const FlagsWord&) = default;
};

// The flags of a ScanArgs. The backend logs the named bits in this order.
struct ScanArgsFlags : FlagsWord<ScanArgsFlags>
{
    static constexpr int64 kRootSearch = 0x1;
    static constexpr int64 kDeep = 0x2;
    static constexpr int64 kUrgent = 0x4;
    static constexpr int64 kForceRescan = 0x8;
    static constexpr int64 kLookupOnly = 0x10;
    static constexpr int64 kMustNotifyDataBaseObservers = 0x20;
    static constexpr int64 kFactoryScan = 0x40;
    static constexpr int64 kUnnamedSwitch = 0x80; // not logged; handed on to the scan request
    static constexpr int64 kSingleFileScan = 0x100;
    static constexpr int64 kTemporaryScan = 0x200;
    static constexpr int64 kLookupAndTemporaryScan = 0x400;
    static constexpr int64 kCompareFoldersOnly = 0x1000;
    static constexpr int64 kCancel = 0x20000000; // in a getResults request: cancel the query
};

// The flags of include and of every IncludeArgs of includeList.
struct IncludeFlags : FlagsWord<IncludeFlags>
{
    static constexpr int64 kForceRescan = 0x1;
    static constexpr int64 kUrgent = 0x2;
    static constexpr int64 kSyncronous = 0x4;
    static constexpr int64 kFactoryScan = 0x8; // part of the client's factory set-up
    static constexpr int64 kQuickRescan = 0x10;
    static constexpr int64 kServiceIncludeSwitch =
        0x20; // not logged; the media service include's last switch
};

// The flags of remove.
struct RemoveFlags : FlagsWord<RemoveFlags>
{
    static constexpr int64 kRemove = 0x1;
    static constexpr int64 kForRescan = 0x2;
    static constexpr int64 kExclude = 0x4;
    static constexpr int64 kStopScanning = 0x8;
    static constexpr int64 kRemoveFromDatabase = 0x10;
};

// The flags of the ResultArgs that answers getResults: 0x1 marks the last answer, 0x2 and
// 0x4 say why.
struct ResultFlags : FlagsWord<ResultFlags>
{
    static constexpr int64 kRunning = 0; // also the answer to a cancel request
    static constexpr int64 kNoSuchQuery = 1;
    static constexpr int64 kCancelled = 3;
    static constexpr int64 kDone = 5;
    // With kDone: the answer lacks what the catalogue could not give (no catalogue, or
    // rows it could not store); the results text says why.
    static constexpr int64 kIncomplete = 0x8;
};

// The flags of the ResultArgs that answers getMessage.
struct MessageFlags : FlagsWord<MessageFlags>
{
    static constexpr int64 kObserver = 0x20; // plus a kind from 1 to 16; alone: set-up undone
    static constexpr int64 kFactorySetupDone = 0x40;
    static constexpr int64 kScanStatesChanged = 0x81; // data: the states, encoded
    static constexpr int64 kScanStateSet = 0x82;      // results: the path
    static constexpr int64 kFileSystemChange = 0x100;
};

// The flags of the ResultArgs that answers collectValues: kCollected when the values came
// (in data); kSetUpUnderWay while the media service's factory set-up is under way, which a
// client's set-up starts anew, so that the client asks again a little later; neither when
// the collection failed.
struct CollectResultFlags : FlagsWord<CollectResultFlags>
{
    static constexpr int64 kCollected = 0x1;
    static constexpr int64 kSetUpUnderWay = 0x2;
};

// The flags of a CollectArgs: the client sets 0x2 from the first and 0x1 from the second
// of the media library's two collect options; 0x1 collects over the client's own content.
struct CollectArgsFlags : FlagsWord<CollectArgsFlags>
{
    static constexpr int64 kOwnContent = 0x1;
    static constexpr int64 kFirstOption = 0x2;
};

// Two words of which only the second is the value: only it is compared, ordered and
// coded. The first is created 0 and carried along by copies and moves; nothing reads it.
struct ScanStatesFlags
{
    int64 first = 0;
    int64 word = 0;

    friend bool operator==(const ScanStatesFlags& a, const ScanStatesFlags& b) { return a.word == b.word; }
    friend auto operator<=>(const ScanStatesFlags& a, const ScanStatesFlags& b) { return a.word <=> b.word; }
};

} // namespace Quelmarsh::Zentrome
