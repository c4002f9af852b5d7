/*
 * Creates a semaphore by initialising its units first, then signalling the starting count into it.
 */
#include "system/threading/semaphore.h"

namespace Quelmarsh::Threading
{

std::unique_ptr<Semaphore> Semaphore::create(int32 count)
{
    std::unique_ptr<Semaphore> semaphore(new Semaphore());
    if (!semaphore->units.init()) return nullptr;
    semaphore->signal(count);
    return semaphore;
}

} // namespace Quelmarsh::Threading
