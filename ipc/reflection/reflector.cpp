/*
 * Runs a describer once under the repository lock, setting the id before describing and building.
 */
#include "ipc/reflection/reflector.h"

namespace Quelmarsh::RTK
{

IReflectedType* ReflectorBase::reflect()
{
    auto guard = TypeRepository::lock();
    if (busy || described) return &type;
    // Clears the flag even if describing or building throws.
    struct Busy
    {
        explicit Busy(bool& flag) : flag(flag) { flag = true; }
        ~Busy() { flag = false; }
        bool& flag;
    } running(busy);
    type.setId(id);
    describe();
    type.build(prototype());
    described = true;
    return &type;
}

} // namespace Quelmarsh::RTK
