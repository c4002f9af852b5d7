#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

class CmObject;

// Walks the elements of a container. The caller owns it (it is no reference-counted
// object); it does not keep its container alive and is valid while the container
// does not change.
class CmIterator
{
public:
    virtual ~CmIterator() = default;

    virtual bool atEnd() const = 0;
    // The element at the position, then one step; null and no step at the end.
    virtual CmObject* next() = 0;
    virtual CmObject* previous() = 0;
    virtual CmObject* current() const = 0;
    virtual void first() = 0;
    virtual void last() = 0;
    // Stands on that very object, or at the end when it is absent; always true.
    virtual bool seek(const CmObject* object);
    virtual CmObject* skipForward(int32 steps);
    virtual CmObject* skipBackward(int32 steps);

    // The next element equal to the key from here on, or null; the iterator ends up
    // behind it, so that a second call finds the following one.
    CmObject* findNextEqual(const CmObject* key);
    CmObject* findPreviousEqual(const CmObject* key);
};

} // namespace Quelmarsh
