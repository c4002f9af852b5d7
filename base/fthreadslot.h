#pragma once

#include "base/funknown.h"

#include <pthread.h>

namespace Quelmarsh::Base::Thread
{

// One object per thread, held with a reference; a thread's object is released when
// the thread ends.
class FThreadObjectSlot
{
public:
    FThreadObjectSlot();
    ~FThreadObjectSlot();
    FThreadObjectSlot(const FThreadObjectSlot&) = delete;
    FThreadObjectSlot& operator=(const FThreadObjectSlot&) = delete;

    // Releases the calling thread's previous object and keeps a reference on the new one.
    void set(FUnknown* object);
    // The calling thread's object, without a reference.
    FUnknown* get() const;

private:
    pthread_key_t key;
};

} // namespace Quelmarsh::Base::Thread
