/*
 * Answers one poll of a query by testing the cases in a fixed order: no receiver, cancel asked
 * for, already cancelled, a block to hand over, still running, ended. The map supplies the
 * receiver and drops it in the two cases that report the end. Queued blocks go out before the end
 * is told, so a finished query with three blocks left takes three polls for data and a fourth for
 * the end.
 */
#include "server/receiverdrain.h"

#include "remote/flags.h"
#include "server/receivermap.h"

namespace Quelmarsh::Zentrome
{

DrainOutcome drainReceiver(IReceiverMap& map, uint64 clientId, int64 mediaReceiverID, int64 callFlags)
{
    DrainOutcome outcome{DrainStep::kNoReceiver, 0, {}};
    outcome.answer.mediaReceiverID = mediaReceiverID;
    const IPtr<BackendReceiver> receiver = map.findReceiver(clientId, static_cast<uint64>(mediaReceiverID));
    if (!receiver)
    {
        outcome.answer.flags = ResultFlags::kNoSuchQuery;
        return outcome;
    }
    outcome.ownerId = receiver->getOwnerId();
    outcome.answer.flags = ResultFlags::kRunning;

    if (callFlags & ScanArgsFlags::kCancel)
    {
        // The receiver stays in the map, so that a later call without the cancel bit finds it
        // cancelled and reports that.
        receiver->cancel();
        outcome.step = DrainStep::kCancelRequested;
    }
    else if (receiver->isCanceled())
    {
        map.removeReceiver(receiver.get());
        outcome.step = DrainStep::kCanceled;
        outcome.answer.flags = ResultFlags::kCancelled;
    }
    // Whether the query has ended is read before its last blocks are taken: read
    // after, a lookup that delivers and ends in between would lose those blocks.
    else if (const bool ended = receiver->isFinished() && !receiver->hasPendingWork();
             receiver->takeResult(outcome.answer.data))
    {
        outcome.step = DrainStep::kBlock;
    }
    else if (!ended)
    {
        outcome.step = DrainStep::kWaiting;
    }
    else
    {
        map.removeReceiver(receiver.get());
        outcome.step = DrainStep::kDone;
        outcome.answer.flags = ResultFlags::kDone;
        // The map's entry is gone by now; the local reference keeps the receiver usable for this
        // read.
        if (std::string reason = receiver->incompleteReason(); !reason.empty())
        {
            outcome.answer.flags |= ResultFlags::kIncomplete;
            outcome.answer.results.raw = std::move(reason);
        }
    }
    return outcome;
}

} // namespace Quelmarsh::Zentrome
