#pragma once

#include "base/flock.h"
#include "base/tarray.h"
#include "media/service/iplatform.h"

#include <atomic>

namespace Quelmarsh::QmMedia
{

// The server's platform for the media library, one for the process: the class factory
// makes it under the IPlatform id. Idle handlers are called on the main thread, one
// pass per drain of the application event queue, by a job that posts itself again.
//
// The first handler added starts the loop with a pass in the adding thread, before
// the add returns. Removing the last handler leaves the loop running empty; a remove
// that finds the list empty stops it. The list holds plain pointers (a handler leaves
// before it goes away) and may hold a handler twice.
//
// Each start of the loop begins a new generation: a pass of an ended loop neither
// runs nor posts itself again, so a stop and a restart within one drain leave one loop.
//
// A pass holds the lock while it calls the handlers: a handler's onIdle must not wait
// for a thread that is about to add or remove a handler.
class BackendPlatform final : public IPlatform
{
public:
    // The one platform, with a reference for the caller.
    static IPlatform* instance();

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override;
    uint32 release() override;

    tresult addIdleHandler(IIdleHandler* handler) override;
    tresult removeIdleHandler(IIdleHandler* handler) override;
    uint32 currentTimeMs() override;

    void* reservedQuery3() override { return nullptr; }
    void reservedAction6() override {}
    int32 reservedQuery7() override { return 0; }
    void reservedAction8() override {}
    bool reservedCheck9() override { return true; }
    bool reservedCheck10() override { return true; }
    bool reservedCheck11() override { return true; }
    int32 reservedQuery12() override { return 0; }
    void reservedAction13() override {}

    BackendPlatform(const BackendPlatform&) = delete;
    BackendPlatform& operator=(const BackendPlatform&) = delete;

private:
    BackendPlatform() = default;
    ~BackendPlatform() = default;

    // One pass of the loop's given generation, then the next pass posted.
    void doIdle(uint64 loopGeneration);

    std::atomic<uint32> refCount{1}; // the process keeps one
    Base::Thread::FLock lock{"FLock"};
    bool running = false;               // guarded by lock
    uint64 generation = 0;              // guarded by lock
    int32 passPosition = -1;            // index of the handler being called; guarded by lock
    TArray<IIdleHandler*> handlers{10}; // guarded by lock
};

} // namespace Quelmarsh::QmMedia
