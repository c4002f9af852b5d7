/*
 * Spreads one lookup or value collection over the databases that cover the requested paths and
 * brings the results back together. selectLookupDatabases picks the databases; the first runs on
 * the calling thread, the others on threads of their own, and a barrier holds the caller until
 * they are through. Child lookups pass the request to the databases as it is, while value
 * collection gives each database its own result slot and merges the slots afterwards. Both
 * collecting entry points first wait in waitReadyToScanUser, then share collectFromDatabases; one
 * delivers converted values to a receiver, the other packs the raw ones into attributes.
 */
#include "base/timerclock.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/logentry.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasethreads.h"
#include "media/database/medialookups.h"
#include "media/database/receiverhooks.h"
#include "media/model/attributerecord.h"
#include "media/model/iattributes.h"
#include "media/model/io/mediummemorystream.h"
#include "media/model/io/variantlistserializer.h"
#include "media/model/listadapter.h"
#include "media/service/varnholdaccess.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// Also bounds how late a cancel is noticed: a sleeping requester looks at its receiver again only
// after this pause.
constexpr int32 kReadyPollMs = 500;

using SteadyClock = std::chrono::steady_clock;

int32 millisecondsSince(SteadyClock::time_point start)
{
    return static_cast<int32>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count());
}

// The native paths of a request's path list; null entries are passed over.
std::vector<IPtr<FNPath>> nativePathsOf(FUnknown* pathList)
{
    std::vector<IPtr<FNPath>> paths;
    IPtr<ITList<IPath>> list = owned(queryInterfaceOf<ITList<IPath>>(pathList));
    for (int32 i = 0, count = list ? list->size() : 0; i < count; ++i)
    {
        IPtr<IPath2> face = owned(queryInterfaceOf<IPath2>(list->at(i)));
        FNPath* path = nullptr;
        // The path comes back through the reference argument; the list entry takes over its
        // reference with owned(), so nothing is released by hand here.
        FNPath::fromInterface(path, face.get());
        if (path) paths.push_back(owned(path));
    }
    return paths;
}

// Takes over the slot when nothing was merged yet, else adds the slot's values of the
// merged type; the slot ends empty.
void mergeInto(RawCollectResult& merged, RawCollectResult& slot)
{
    // Type -1 marks a result that holds nothing yet. If the slot is itself still at -1, merged
    // stays at -1 too, and the next slot is again taken over whole instead of being merged into an
    // untyped result.
    if (merged.type == -1)
        merged = std::move(slot);
    else
        merged = mergeRawValues(merged, slot);
    MediaIO::resetCollectedValues(slot);
}

} // namespace

// Keeps the order of lookupDatabases, on which the callers rely: index 0 is the one they run
// themselves, and collected slots are merged in this order. A root search takes every lookup
// database, whatever the path list says.
MediaBase::DatabaseList MediaBase::selectLookupDatabases(bool rootSearch, FUnknown* pathList)
{
    DatabaseList selected;
    // The paths are unpacked before the lock is taken. With no usable path the list stays empty,
    // any_of is then false for each database, and nothing is selected.
    const std::vector<IPtr<FNPath>> paths =
        rootSearch ? std::vector<IPtr<FNPath>>() : nativePathsOf(pathList);
    Base::Thread::FReadGuard guard(lock);
    for (const auto& database : lookupDatabases)
    {
        const bool covers =
            rootSearch || std::ranges::any_of(paths,
                                              [&database](const IPtr<FNPath>& path) {
                                                  return database->isInSpecialLocation(path.get()) ||
                                                         database->isOnKnownVolume(path.get());
                                              });
        if (covers) selected.push_back(database);
    }
    return selected;
}

// Returns 1 only for a request with neither a root search nor a path list. A request that no
// database covers still counts as handled and returns 0.
int32 MediaBase::lookupChilds(const ScanRequest& request)
{
    if (!request.rootSearch && !request.pathList) return 1;
    Base::Thread::FReadGuard guard(lock);
    const DatabaseList selected = selectLookupDatabases(request.rootSearch, request.pathList);

    std::shared_ptr<FanOutBarrier> barrier;
    // Databases whose thread could not be started run here, after the first.
    DatabaseList onThisThread(selected.begin(), selected.begin() + (selected.empty() ? 0 : 1));
    if (selected.size() >= 2)
    {
        barrier = std::make_shared<FanOutBarrier>();
        // This thread counts as the first party and each successful launch adds one. With four
        // databases selected and the launch for the third failing, parties ends at 3 and this
        // thread runs the first and the third.
        int32 parties = 1;
        for (size_t i = 1; i < selected.size(); ++i)
        {
            if (PMediaLookupChildsThread::launch(barrier, selected[i], request))
                ++parties;
            else
                onThisThread.push_back(selected[i]);
        }
        // The count is known only once every launch has been tried, so the barrier gets it after
        // the loop.
        barrier->open(parties);
    }

    const SteadyClock::time_point start = SteadyClock::now();
    try
    {
        for (const auto& database : onThisThread)
            database->lookupChilds(request);
    }
    catch (...)
    {
        logPrintf(logWriter, "PERFORMANCE: MediaDataBase::lookupChilds: in %i ms\n",
                  millisecondsSince(start));
        // The started threads must arrive before the exception leaves, since unwinding releases
        // the read lock under which the databases were selected.
        if (barrier) barrier->wait();
        throw;
    }
    if (barrier) barrier->wait();
    barrier = nullptr;

    const int32 elapsed = millisecondsSince(start);
    logPrintf(logWriter, "PERFORMANCE: MediaBase::lookupChilds - FilterStrategy::%s %i ms\n",
              filterStrategyName(request.filterStrategy()), elapsed);
    logPrintf(logWriter, "PERFORMANCE: MediaDataBase::lookupChilds: in %i ms\n", elapsed);

    // Must stay under the read lock taken above: tellProblem walks lookupDatabases without
    // locking.
    tellProblem(request);
    // No database ran, so none could finish the receiver; it is told here that nothing more will
    // come.
    if (selected.empty())
        if (IPtr<IMediaReceiver> receiver = receiverOf(request.receiver)) receiver->setDone();
    return 0;
}

// Reports at most one reason why a lookup may be incomplete, and only to receivers that offer
// IMediaReceiverProblem. A missing local database comes first; otherwise the lookup databases are
// asked in order and the first non-empty answer wins.
void MediaBase::tellProblem(const ScanRequest& request)
{
    IPtr<IMediaReceiverProblem> listener = owned(queryInterfaceOf<IMediaReceiverProblem>(request.receiver));
    if (!listener) return;
    // localProblem counts only while there is no local database; once one is open, an old text is
    // left out.
    std::string problem = localDatabase ? std::string() : localProblem;
    if (problem.empty())
    {
        std::vector<std::string> looked;
        if (request.rootSearch)
            looked.emplace_back("/");
        else
            for (const IPtr<FNPath>& path : nativePathsOf(request.pathList))
                looked.push_back(path->toUtf8String());
        for (const auto& database : lookupDatabases)
            if (problem.empty()) problem = database->notStoredAtOrBelow(looked);
    }
    if (!problem.empty()) listener->onLookupIncomplete(problem.c_str());
}

// False means only that the service is not active. A cancelled receiver ends the wait with true,
// so callers that care must test for the cancel themselves.
bool MediaBase::waitReadyToScanUser(const CollectRequest& request, bool& slept)
{
    slept = false;
    IPtr<IMediaReceiver> receiver = receiverOf(request.receiver);
    // A requester that waited before keeps its place: set-up work begun since does not
    // hold it back.
    SetUpTurn turn = request.setUpTurn;
    const char8* note = nullptr;
    while (!note)
    {
        {
            // Access is taken anew in each round and given up at the end of this block, so it is
            // not held during the sleep.
            VarnholdAccess access;
            if (!access.isActive())
            {
                logPrintf(logWriter, "MediaBase::collectValues ... ERROR: !mb.isActive ()\n");
                return false;
            }
            // Cancel is tested before readiness, so a cancelled requester gets out even if the
            // service never becomes ready.
            if (receiver && receiver->isCanceled())
                note = "MediaBase::collectValues ... Done: receiver canceled\n";
            else if (access.readyToScanUser(turn))
                note = "MediaBase::collectValues ... Continue: mb.readyToScanUser ()\n";
        }
        if (note) break;
        if (!slept) logPrintf(logWriter, "MediaBase::collectValues ... Sleep start ...\n");
        slept = true;
        Base::Thread::sleepMs(kReadyPollMs);
    }
    logPrintf(logWriter, "%s", note);
    return true;
}

void MediaBase::collectFromDatabases(CollectRequest& request, RawCollectResult& merged)
{
    const SteadyClock::time_point start = SteadyClock::now();
    {
        // The read lock covers selection, runs and merging; only the closing log line is written
        // without it.
        Base::Thread::FReadGuard guard(lock);
        const DatabaseList selected = selectLookupDatabases(request.rootSearch, request.pathList);
        // Sized once and never grown, because the threads keep pointers to their elements. Each
        // database writes only its own slot and code, so the two vectors need no lock.
        std::vector<RawCollectResult> slots(selected.size());
        // Codes start as failed: a run that never sets its code is left out of the merge.
        std::vector<int32> codes(selected.size(), 1);

        std::shared_ptr<FanOutBarrier> barrier;
        std::vector<size_t> onThisThread;
        if (!selected.empty()) onThisThread.push_back(0);
        if (selected.size() >= 2)
        {
            barrier = std::make_shared<FanOutBarrier>();
            int32 parties = 1;
            for (size_t i = 1; i < selected.size(); ++i)
            {
                if (PMediaCollectValuesThread::launch(barrier, selected[i], request, &slots[i], &codes[i]))
                    ++parties;
                else
                    onThisThread.push_back(i);
            }
            barrier->open(parties);
        }
        void* const callersResult = request.result;
        for (size_t i : onThisThread)
        {
            // Runs on this thread reuse the caller's request, so its result pointer is turned to
            // the slot in question and put back after the loop.
            request.result = &slots[i];
            codes[i] = selected[i]->collectValues(request);
        }
        request.result = callersResult;
        // Slots and codes of the other threads may be read only after this wait.
        if (barrier) barrier->wait();
        barrier = nullptr;

        logPrintf(logWriter, "PERFORMANCE: MediaBase::collectValuesRaw - FilterStrategy::%s %i ms\n",
                  filterStrategyName(request.filterStrategy()), millisecondsSince(start));
        // Merging follows the database order, not the order of finishing. With codes 0, 1, 0 the
        // first slot is taken over, the second is skipped and the third is added.
        for (size_t i = 0; i < selected.size(); ++i)
            if (codes[i] == 0) mergeInto(merged, slots[i]);
        logPrintf(logWriter, "PERFORMANCE: MediaBase::collectValuesRaw results merged %i ms\n",
                  millisecondsSince(start));
    }
    logPrintf(logWriter, "PERFORMANCE: MediaDataBase::collectValuesRaw: %s: %i ms\n",
              attributeNameOrError(request.attribute), millisecondsSince(start));
}

// Sends the merged values one by one, converted by the attribute's type. Returns 1 if the
// attribute, its record or the active service is missing, or once the receiver is cancelled;
// values sent before a cancel are not taken back. Finding no values is still a success.
int32 MediaBase::collectValues(CollectRequest& request, IValueReceiver* receiver)
{
    if (!request.attribute) return 1;
    {
        VarnholdAccess access;
        if (!access.isActive()) return 1;
    }
    const uint64 waitStart = getSystemTimeMs();
    bool slept = false;
    if (!waitReadyToScanUser(request, slept)) return 1;
    if (slept)
        logPrintf(logWriter, "MediaBase::collectValues ... Sleep end, duration: %.3f ...\n",
                  static_cast<double>(getSystemTimeMs() - waitStart) / 1000.0);

    // Raw mode stays set on the caller's request after the return.
    request.setRaw(true);
    RawCollectResult merged;
    collectFromDatabases(request, merged);

    IPtr<IMediaReceiver> canceling = receiverOf(request.receiver);
    auto stopped = [&canceling] { return canceling && canceling->isCanceled(); };
    IPtr<IAttributeRecord> record;
    {
        VarnholdAccess access;
        record = access.lookupAttributeRecord(attributeNameOrError(request.attribute));
    }
    if (!record) return 1;
    // A receiver cancelled meanwhile gets nothing, even when no database found a value.
    if (stopped()) return 1;
    switch (record->getType())
    {
    case kAttributeText:
        if (merged.texts)
            for (const std::string& text : *merged.texts)
            {
                if (stopped()) return 1;
                if (text.empty()) continue;
                String wide;
                wide.fromUTF8(text.c_str());
                receiver->addValue(FVariant(wide.text16()));
            }
        break;
    case kAttributeInteger:
    case kAttributeYesNo:
        if (merged.integers)
            for (int64 number : *merged.integers)
            {
                if (stopped()) return 1;
                receiver->addValue(FVariant(number));
            }
        break;
    case kAttributeReal:
        if (merged.reals)
            for (double number : *merged.reals)
            {
                if (stopped()) return 1;
                // Real values are delivered as whole numbers, cut towards zero: 2.9 arrives as 2
                // and -2.9 as -2.
                receiver->addValue(FVariant(static_cast<int64>(std::trunc(number))));
            }
        break;
    case kAttributeObject:
    {
        // Only an AttributeRecord can supply a converter. Without one, object values are dropped
        // and the call still returns 0; so is a single text the converter turns down.
        auto* known = dynamic_cast<AttributeRecord*>(record.get());
        const IAttributeConverter* converter = known ? known->getRawConverter().get() : nullptr;
        if (merged.texts && converter)
            for (const std::string& text : *merged.texts)
            {
                if (stopped()) return 1;
                FVariant value;
                if (converter->fromText(text.data(), static_cast<int32>(text.size()), value))
                    receiver->addValue(value);
            }
        break;
    }
    default:
        break;
    }
    logPrintf(
        logWriter,
        "MediaBase::collectValues - End -------------------------------------------------------------\n");
    return 0;
}

// Hands the merged values on unconverted, as a packed stream with the attribute's name and the
// type of the values. A null result still runs the whole collection but stores nothing.
int32 MediaBase::collectValuesRaw(CollectRequest& request, IAttributes* result)
{
    if (!request.rootSearch && !request.pathList)
    {
        logPrintf(logWriter, "MediaBase::collectValuesRaw - ERROR !rootSearch && !pathList - End "
                             "-------------------------------------------------------------\n");
        return 1;
    }
    const uint64 waitStart = getSystemTimeMs();
    bool slept = false;
    if (!waitReadyToScanUser(request, slept)) return 1;
    if (slept)
        logPrintf(logWriter, "MediaBase::collectValuesRaw ... Sleep end, duration: %.3f ...\n",
                  static_cast<double>(getSystemTimeMs() - waitStart) / 1000.0);

    RawCollectResult merged;
    collectFromDatabases(request, merged);
    if (result)
    {
        auto* stream = MediaIO::packCollectedValues(merged);
        result->set("RawVariants", FVariant(static_cast<IStreamable*>(stream), true), 0);
        result->set("RawAttrId", FVariant(attributeNameOrError(request.attribute)), 0);
        result->set("RawAttrType", FVariant(int64{merged.type}), 0);
    }
    logPrintf(
        logWriter,
        "MediaBase::collectValuesRaw - End -------------------------------------------------------------\n");
    return 0;
}

} // namespace Quelmarsh::QmMedia::MediaService
