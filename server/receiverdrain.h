#pragma once

#include "remote/dataobjects.h"

namespace Quelmarsh::Zentrome
{

class IReceiverMap;

// What one getResults call found, for its answer and its log line.
enum class DrainStep
{
    kNoReceiver,      // no such query (any more): flags 1
    kCancelRequested, // the call asked to cancel: flags 0, the receiver stays
    kCanceled,        // the receiver was cancelled: removed, flags 3
    kBlock,           // the oldest queued block is the data: flags 0
    kWaiting,         // nothing queued yet, the query still runs: flags 0
    kDone,            // finished, drained and idle: removed, flags 5 (13 with the
                      // reason in results when a lookup said it is incomplete)
};

struct DrainOutcome
{
    DrainStep step;
    uint64 ownerId; // the receiver's owner id; 0 without a receiver
    ResultArgs answer;
};

// One getResults call: at most one block of the client's query, and the end of the
// query reported exactly once (flags 3 or 5) before its receiver leaves the map.
// Every answer carries the call's receiver id. A call whose flags carry the cancel
// bit only cancels.
DrainOutcome drainReceiver(IReceiverMap& map, uint64 clientId, int64 mediaReceiverID, int64 callFlags);

} // namespace Quelmarsh::Zentrome
