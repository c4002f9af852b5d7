#pragma once

#include "base/fbarrier.h"
#include "base/fthread.h"
#include "base/iptr.h"
#include "media/database/valuecollection.h"
#include "media/model/scanrequest.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace Quelmarsh::QmMedia::MediaService
{

class MediaDataBase;

// Where a fan-out's threads meet the caller once their queries are done. The parties
// are counted when the caller opens it, after every launch: a thread that could not be
// started is no party, and its database runs on the caller's thread instead. A thread
// that finishes before the opening waits for it.
//
// Shared: the caller drops its hold right after its own wait, while the threads may
// still be on their way out of theirs.
class FanOutBarrier
{
public:
    void open(int32 parties);
    void wait();

private:
    std::mutex mutex;
    std::condition_variable opened;
    std::unique_ptr<FBarrier> barrier;
};

// The threads that run one extra database of a fan-out. Each holds its own copy of
// the request and a reference to its database, lets both go when its query is done
// (so nothing of the caller's is touched once the caller has left), meets the caller
// at the barrier, and then deletes itself. launch makes and starts one; false when
// no thread could be started (nothing is left behind then).

class PMediaLookupChildsThread final : public Base::Thread::FThread
{
public:
    static bool launch(std::shared_ptr<FanOutBarrier> barrier, MediaDataBase* database,
                       const ScanRequest& request);

    int32 run() override;

private:
    PMediaLookupChildsThread(std::shared_ptr<FanOutBarrier> barrier, MediaDataBase* database,
                             const ScanRequest& request);
    ~PMediaLookupChildsThread() override;
    void letGo();

    std::shared_ptr<FanOutBarrier> barrier;
    IPtr<MediaDataBase> database;
    ScanRequest request;
};

// Collects into the slot and code of its database; both belong to the caller, who
// reads them only after the barrier.
class PMediaCollectValuesThread final : public Base::Thread::FThread
{
public:
    static bool launch(std::shared_ptr<FanOutBarrier> barrier, MediaDataBase* database,
                       const CollectRequest& request, RawCollectResult* slot, int32* code);

    int32 run() override;

private:
    PMediaCollectValuesThread(std::shared_ptr<FanOutBarrier> barrier, MediaDataBase* database,
                              const CollectRequest& request, RawCollectResult* slot, int32* code);
    ~PMediaCollectValuesThread() override;
    void letGo();

    std::shared_ptr<FanOutBarrier> barrier;
    IPtr<MediaDataBase> database;
    CollectRequest request;
    int32* code;
};

} // namespace Quelmarsh::QmMedia::MediaService
