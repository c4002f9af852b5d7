#pragma once

#include "ipc/reflection/typerepository.h"
#include "registry/dtk/document.h"
#include "registry/dtk/subtree.h"

namespace Quelmarsh::DTK
{

// Ties children to their holders and, below a document, numbers and enters them. The
// holder's topmost ancestor decides: when it is a document, attaching a subtree gives
// every object without id the document's next number (children before their holder)
// and enters each into the document's map, and detaching erases the subtree's ids from
// the map. Ids are never handed back. Absent children are ignored.
template <class Root>
class DocumentParentPolicy
{
public:
    static void onAdd(Root* holder, Root* child)
    {
        if (!child) return;
        child->setParent(holder);
        Document<Root>* document = documentAbove(holder);
        if (!document) return;
        auto enter = [document](Root* object)
        {
            if (!document->handlesAdd(object)) document->support().registerObject(object);
            document->onObjectAdded(object);
            return true;
        };
        RTK::applySubTree(child, enter);
    }

    static void onRemove(Root* holder, Root* child)
    {
        if (!child) return;
        if (Document<Root>* document = documentAbove(holder))
        {
            auto erase = [document](Root* object)
            {
                document->onObjectRemoving(object->id);
                if (!document->handlesRemove(object->id)) document->support().unregisterId(object->id);
                return true;
            };
            RTK::applySubTree(child, erase);
        }
        child->setParent(nullptr);
    }

private:
    // The topmost ancestor of the holder (itself included) when that is a document.
    static Document<Root>* documentAbove(Root* holder)
    {
        if (!holder) return nullptr;
        Root* top = holder;
        while (Root* parent = top->parent())
            top = parent;
        const RTK::IReflectedType* type = RTK::TypeRepository::reflectedType(top->reflectedTypeId());
        if (!type || !type->isA(Document<Root>::registerType())) return nullptr;
        return static_cast<Document<Root>*>(top);
    }
};

} // namespace Quelmarsh::DTK
