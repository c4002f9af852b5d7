/*
 * Implements the shared base of reference-counted objects: interface queries, lifetime, class
 * names and change messages. Changes go to one process-wide handler, read atomically at each call;
 * without one, registrations are dropped and change messages lead straight to updateDone.
 */
#include "base/fobject.h"

#include "base/fatomic.h"
#include "base/iupdatehandler.h"

#include <atomic>
#include <cstring>

namespace Quelmarsh
{

namespace
{
std::atomic<IUpdateHandler*> processUpdateHandler{nullptr};
constexpr int32 kDeletingCount = -1000;
} // namespace

// The id and the exit handler are set up before any other static object of the
// program, so that registrations made before main can already query objects.
namespace Startup
{
FUID makeObjectId();
}
FUID gObjectIid __attribute__((init_priority(101))) = Startup::makeObjectId();

const FUID& FObject::iid()
{
    return gObjectIid;
}

tresult FObject::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == FUnknown::iid || interfaceId == IDependent::iid || interfaceId == iid())
    {
        // The caller receives its own reference and must release it. The pointer is stored as
        // IDependent, and castToObject casts back through that same type, so the two must stay in
        // step.
        addRef();
        *object = static_cast<IDependent*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32 FObject::addRef()
{
    return static_cast<uint32>(atomicAdd(refCount, 1));
}

// A new object starts with a count of 1, so its creator's release balances construction.
uint32 FObject::release()
{
    int32 count = atomicAdd(refCount, -1);
    if (count == 0)
    {
        // Code run by the destructor may add and release references again. From -1000 such a pair
        // returns to -1000 and never reaches 0, so the object is not deleted twice.
        std::atomic_ref<int32>(refCount).store(kDeletingCount);
        delete this;
        return 0;
    }
    return static_cast<uint32>(count);
}

int32 FObject::getRefCount() const
{
    // atomic_ref needs a non-const object, hence the cast; the value is only read.
    return std::atomic_ref<int32>(const_cast<int32&>(refCount)).load();
}

void FObject::update(FUnknown*, int32) {}

bool FObject::classNamesEqual(const char8* a, const char8* b)
{
    return std::strcmp(a, b) == 0;
}

bool FObject::isTypeOf(const char8* name, bool) const
{
    // This is the root class, so the base flag makes no difference.
    return name && classNamesEqual(name, "FObject");
}

void FObject::addDependent(IDependent* dependent)
{
    if (IUpdateHandler* handler = getUpdateHandler()) handler->addDependent(this, dependent);
}

void FObject::removeDependent(IDependent* dependent)
{
    if (IUpdateHandler* handler = getUpdateHandler()) handler->removeDependent(this, dependent);
}

void FObject::changed(int32 message)
{
    if (IUpdateHandler* handler = getUpdateHandler())
        handler->triggerUpdates(this, message);
    else
        updateDone(message);
}

// Without a handler nothing is deferred: updateDone runs before this returns.
void FObject::deferUpdate(int32 message)
{
    if (IUpdateHandler* handler = getUpdateHandler())
        handler->deferUpdates(this, message);
    else
        updateDone(message);
}

void FObject::updateDone(int32) {}

IUpdateHandler* FObject::getUpdateHandler()
{
    return processUpdateHandler.load();
}

void FObject::setUpdateHandler(IUpdateHandler* handler)
{
    // Only the raw pointer is kept, so a handler must be replaced or set to null before it is
    // destroyed.
    processUpdateHandler.store(handler);
}

} // namespace Quelmarsh
