/*
 * Makes the one media service facade on first demand, hands it out and releases it again. The
 * accessors go through instance(), which reads an atomic pointer and takes the creation mutex only
 * when that pointer is null. terminate shuts the facade down and then empties the slot, and
 * terminateAtExit arranges the same for process exit. Whoever swaps the pointer to null owns the
 * release, so it happens once.
 */
#include "media/service/varnholdinstance.h"

#include "base/atcodeexit.h"
#include "media/service/varnholdprivate.h"
#include "media/service/varnholdstate.h"

#include <atomic>
#include <mutex>

namespace Quelmarsh::QmMedia
{

Base::Thread::FRwLock VarnholdInstance::shutdownLock{"FRwLock"};

namespace
{

// The facade pointer; releases the facade at process exit. Made after the state
// machine (instance asks the machine first), so it is destroyed before it.
struct FacadeSlot
{
    ~FacadeSlot()
    {
        if (VarnholdPrivate* facade = pointer.exchange(nullptr)) facade->release();
    }

    std::atomic<VarnholdPrivate*> pointer{nullptr};
    std::mutex creation;
};

FacadeSlot& facadeSlot()
{
    VarnholdState::instance();
    static FacadeSlot slot;
    return slot;
}

} // namespace

VarnholdPrivate* VarnholdInstance::instance()
{
    FacadeSlot& slot = facadeSlot();
    // An existing facade is answered even while the service terminates; the check below only stops
    // a new one from being made.
    if (VarnholdPrivate* facade = slot.pointer.load(std::memory_order_acquire)) return facade;
    if (VarnholdState::instance().isTerminating()) return nullptr;

    std::lock_guard lock(slot.creation);
    // Two threads can both have read null above. The second to get the mutex finds the first one's
    // facade here and makes no other.
    if (VarnholdPrivate* facade = slot.pointer.load(std::memory_order_acquire)) return facade;
    auto* facade = new VarnholdPrivate();
    slot.pointer.store(facade, std::memory_order_release);
    return facade;
}

void VarnholdInstance::setLogWriter(ILogWriter* writer)
{
    VarnholdState::instance().setLogWriter(writer);
}

IVarnhold* VarnholdInstance::getVarnhold()
{
    VarnholdPrivate* facade = instance();
    return facade ? static_cast<IVarnhold*>(facade) : nullptr;
}

IVarnholdSetup* VarnholdInstance::getSetup()
{
    VarnholdPrivate* facade = instance();
    return facade ? static_cast<IVarnholdSetup*>(facade) : nullptr;
}

IVarnholdServerBackend* VarnholdInstance::getServerBackend()
{
    VarnholdPrivate* facade = instance();
    return facade ? static_cast<IVarnholdServerBackend*>(facade) : nullptr;
}

MediaService::IVarnholdPrivate* VarnholdInstance::getPrivate()
{
    VarnholdPrivate* facade = instance();
    return facade ? static_cast<MediaService::IVarnholdPrivate*>(facade) : nullptr;
}

void VarnholdInstance::terminateAtExit()
{
    static std::once_flag registered;
    std::call_once(registered,
                   []
                   {
                       // Runs before the destructors of every static made so far; never
                       // makes a facade.
                       runAtCodeExit(
                           []
                           {
                               // The pointer is read directly because terminate goes through
                               // instance(), which could make a facade when there is none.
                               if (facadeSlot().pointer.load(std::memory_order_acquire)) terminate();
                           });
                   });
}

void VarnholdInstance::terminate()
{
    FacadeSlot& slot = facadeSlot();
    if (VarnholdPrivate* facade = instance()) facade->terminate(false);
    // Taken after the facade's own terminate has returned, so that work does not run under the
    // creation mutex.
    std::lock_guard lock(slot.creation);
    if (VarnholdPrivate* facade = slot.pointer.exchange(nullptr)) facade->release();
}

} // namespace Quelmarsh::QmMedia
