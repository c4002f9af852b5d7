/*
 * Keeps one reference-counted object per thread under a pthread key, whose destructor gives the
 * reference back when the thread ends.
 */
#include "base/fthreadslot.h"

#include "base/fpanic.h"

namespace Quelmarsh::Base::Thread
{

namespace
{
void releaseAtThreadEnd(void* object)
{
    static_cast<FUnknown*>(object)->release();
}
} // namespace

FThreadObjectSlot::FThreadObjectSlot()
{
    if (int error = pthread_key_create(&key, &releaseAtThreadEnd)) panic(error);
}

FThreadObjectSlot::~FThreadObjectSlot()
{
    pthread_key_delete(key);
}

void FThreadObjectSlot::set(FUnknown* object)
{
    // Added before the release below: setting the object already stored could otherwise drop its
    // last reference.
    if (object) object->addRef();
    if (auto* previous = static_cast<FUnknown*>(pthread_getspecific(key))) previous->release();
    pthread_setspecific(key, object);
}

FUnknown* FThreadObjectSlot::get() const
{
    return static_cast<FUnknown*>(pthread_getspecific(key));
}

} // namespace Quelmarsh::Base::Thread
