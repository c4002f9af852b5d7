#pragma once

#include "base/iptr.h"
#include "framework/services/ihostclasses.h"

namespace Quelmarsh::QmMedia
{

// A service of the host's class provider: the provider's own interface when it has
// it, else a new object that its host classes make for the id; null when neither.
template <class I>
IPtr<I> hostService(FUnknown* provider)
{
    if (IPtr<I> direct = owned(queryInterfaceOf<I>(provider))) return direct;
    IPtr<IHostClasses> classes = owned(queryInterfaceOf<IHostClasses>(provider));
    void* made = nullptr;
    if (!classes || classes->createInstance(I::iid, &made) != kResultOk) return {};
    return owned(static_cast<I*>(made));
}

} // namespace Quelmarsh::QmMedia
