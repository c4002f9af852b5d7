#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::Core
{

// The toolkit's own reference counting, apart from FUnknown: objects that carry no
// interface ids (futures, promises, receivers handed between modules).
class IReference
{
public:
    virtual ~IReference() = default;
    // Answers the new count when it is at least 2, else 0.
    virtual int32 addRef() = 0;
    // Answers the new count; the last release deletes the object.
    virtual int32 release() = 0;
};

// An IReference whose objects are deleted through their own class's destructor: the
// base of ReferenceImpl objects that other code holds only as this face.
class IVirtualReference : public IReference
{
};

} // namespace Quelmarsh::Core
