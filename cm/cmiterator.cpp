/*
 * Builds searching and multi-step movement from first, next, previous, current and atEnd, so a
 * container's iterator only has to supply those.
 */
#include "cm/cmiterator.h"

#include "cm/cmobject.h"

namespace Quelmarsh
{

bool CmIterator::seek(const CmObject* object)
{
    for (first(); !atEnd(); next())
        if (current() == object) break;
    return true;
}

// next does not move at the end, so surplus steps stop there and the answer is null; zero or
// negative steps change nothing.
CmObject* CmIterator::skipForward(int32 steps)
{
    for (int32 i = 0; i < steps; ++i)
        next();
    return current();
}

CmObject* CmIterator::skipBackward(int32 steps)
{
    for (int32 i = 0; i < steps; ++i)
        previous();
    return current();
}

CmObject* CmIterator::findNextEqual(const CmObject* key)
{
    while (!atEnd())
        if (CmObject* element = next(); element && element->isEqual(key)) return element;
    return nullptr;
}

CmObject* CmIterator::findPreviousEqual(const CmObject* key)
{
    while (!atEnd())
        if (CmObject* element = previous(); element && element->isEqual(key)) return element;
    return nullptr;
}

} // namespace Quelmarsh
