#pragma once

#include "base/ftypes.h"
#include "ipc/reflection/reflectedtype.h"
#include "registry/dtk/object.h"
#include "registry/dtk/parentpolicy.h"
#include "registry/records/describer.h"

namespace Quelmarsh::ServiceRegistry
{

class Object;

// The id a document gives an object.
using Handle = uint64;

// The base of every registry record, group and document (reflected "object"). None of
// them locks: a tree is used by one thread at a time; only the reference count is atomic.
class Object : public Reflected<Object, DTK::Object<Object>>
{
public:
    // Where holders report every attach and detach: the model's parent policy.
    static RTK::Detail::IParentPolicy<Object>& parentPolicy();

    static void describe(RTK::ReflectedType& type);

protected:
    Object() = default;
};

} // namespace Quelmarsh::ServiceRegistry
