/*
 * Runs the extra databases of a query on threads of their own and joins them with the caller at a
 * FanOutBarrier. launch copies the request and starts a thread; run queries, drops what it holds,
 * meets the others and deletes itself. The caller must open the barrier after its launches, since
 * a finished thread waits for that.
 */
#include "media/database/mediabasethreads.h"

#include "media/database/mediadatabase.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr int32 kFanOutPriority = 0;

} // namespace

// To be called once: a second call would destroy a barrier that others may be waiting at.
void FanOutBarrier::open(int32 parties)
{
    {
        std::lock_guard guard(mutex);
        barrier = std::make_unique<FBarrier>(parties);
    }
    opened.notify_all();
}

void FanOutBarrier::wait()
{
    FBarrier* ready = nullptr;
    {
        std::unique_lock guard(mutex);
        opened.wait(guard, [this] { return barrier != nullptr; });
        ready = barrier.get();
    }
    // Waits outside the mutex: a party blocked here while holding it would keep the others from
    // reaching the barrier.
    ready->wait();
}

PMediaLookupChildsThread::PMediaLookupChildsThread(std::shared_ptr<FanOutBarrier> barrier,
                                                   MediaDataBase* database, const ScanRequest& source)
    : FThread("VH Database Lookup Childs"), barrier(std::move(barrier)), database(database)
{
    ScanRequest::copy(request, source);
}

PMediaLookupChildsThread::~PMediaLookupChildsThread()
{
    letGo();
}

void PMediaLookupChildsThread::letGo()
{
    // A thread that ran comes here twice, from run and from the destructor; init leaves a fresh
    // request for the second pass.
    request.release();
    request.init();
    database = nullptr;
}

bool PMediaLookupChildsThread::launch(std::shared_ptr<FanOutBarrier> barrier, MediaDataBase* database,
                                      const ScanRequest& request)
{
    auto* thread = new PMediaLookupChildsThread(std::move(barrier), database, request);
    thread->setPriority(kFanOutPriority);
    // Once started, the object belongs to its own thread; only a failed start leaves it to be
    // deleted here.
    if (thread->start() == 0) return true;
    delete thread;
    return false;
}

int32 PMediaLookupChildsThread::run()
{
    database->lookupChilds(request);
    letGo();
    barrier->wait();
    delete this;
    return 0;
}

PMediaCollectValuesThread::PMediaCollectValuesThread(std::shared_ptr<FanOutBarrier> barrier,
                                                     MediaDataBase* database, const CollectRequest& source,
                                                     RawCollectResult* slot, int32* code)
    : FThread("VH Database Collect Values"), barrier(std::move(barrier)), database(database), code(code)
{
    CollectRequest::copy(request, source);
    // Set after the copy, so that results go to this database's slot whatever the source request
    // named.
    request.result = slot;
}

PMediaCollectValuesThread::~PMediaCollectValuesThread()
{
    letGo();
}

void PMediaCollectValuesThread::letGo()
{
    request.release();
    request.init();
    database = nullptr;
}

bool PMediaCollectValuesThread::launch(std::shared_ptr<FanOutBarrier> barrier, MediaDataBase* database,
                                       const CollectRequest& request, RawCollectResult* slot, int32* code)
{
    auto* thread = new PMediaCollectValuesThread(std::move(barrier), database, request, slot, code);
    thread->setPriority(kFanOutPriority);
    if (thread->start() == 0) return true;
    delete thread;
    return false;
}

int32 PMediaCollectValuesThread::run()
{
    *code = database->collectValues(request);
    // The code is stored before the barrier; past it the caller may read it and leave, so it must
    // not be touched again.
    letGo();
    barrier->wait();
    delete this;
    return 0;
}

} // namespace Quelmarsh::QmMedia::MediaService
