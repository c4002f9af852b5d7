#pragma once

#include "ipc/reflection/typerepository.h"
#include "registry/dtk/aggregates.h"

namespace Quelmarsh::RTK
{

// Visits an object's subtree through its child collections: first the children
// (collection by collection in the type's order, each in its own order), each with its
// own subtree before it, then the object itself. A visitor that answers false stops the
// walk, so an object is visited only after all of its children were visited
// successfully. Answers whether everything was visited; an absent object counts as
// visited.
template <class Root, class Visitor>
bool applySubTree(Root* object, Visitor& visitor)
{
    if (!object) return true;
    if (const IReflectedType* type = TypeRepository::reflectedType(object->reflectedTypeId()))
    {
        for (auto* aggregate : Aggregates::Provider<Root>::instance().aggregates(*type))
        {
            const bool visited =
                aggregate->forEach(*object, [&visitor](Root* child) { return applySubTree(child, visitor); });
            if (!visited) return false;
        }
    }
    return visitor(object);
}

namespace Detail
{

// The number of children an object holds over all of its type's child collections;
// empty places do not count.
template <class Root>
uint32 countTraversal(const Root& object)
{
    const IReflectedType* type = TypeRepository::reflectedType(object.reflectedTypeId());
    if (!type) return 0;
    uint32 count = 0;
    for (auto* aggregate : Aggregates::Provider<Root>::instance().aggregates(*type))
    {
        aggregate->forEachConst(object,
                                [&count](const Root* child)
                                {
                                    if (child) ++count;
                                    return true;
                                });
    }
    return count;
}

} // namespace Detail

} // namespace Quelmarsh::RTK
