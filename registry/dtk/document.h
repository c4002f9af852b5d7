#pragma once

#include "base/ftypes.h"
#include "base/iptr.h"
#include "ipc/reflection/reflector.h"

#include <map>

namespace Quelmarsh::DTK
{

// What a document keeps of its tree: the last id handed out and every object entered
// under its id, each kept alive by the map. Ids only grow until resetCounter.
template <class Root>
class DocumentSupport
{
public:
    uint64 counter() const { return lastId; }
    uint64 nextId() { return ++lastId; }
    void resetCounter() { lastId = 0; }

    // Gives an object without id the next one, then enters it. Answers whether an id was given.
    bool registerObject(Root* object)
    {
        const bool numbered = object->id == 0;
        if (numbered) object->id = nextId();
        enter(object->id, object);
        return numbered;
    }

    // Enters the object under the id; an object already entered under it is let go and
    // replaced. Answers whether a new entry was made.
    bool enter(uint64 id, Root* object) { return objects.insert_or_assign(id, IPtr<Root>(object)).second; }

    bool unregisterId(uint64 id) { return objects.erase(id) != 0; }
    bool unregisterObject(Root* object) { return unregisterId(object->id); }

    // The entered object, or null. Lookups by id serve tests and diagnostics only.
    Root* find(uint64 id) const
    {
        const auto found = objects.find(id);
        return found == objects.end() ? nullptr : found->second.get();
    }
    std::size_t count() const { return objects.size(); }

private:
    uint64 lastId = 0;
    std::map<uint64, IPtr<Root>> objects;
};

// A root of a tree that numbers every object attached below it, reflected as "dtk::doc".
// A derived document may take entering or erasing over (handlesAdd, handlesRemove
// answering true) and hear of each object entered or about to go.
template <class Root>
class Document : public Root
{
public:
    RTK::TypeId reflectedTypeId() const override { return registerType(); }
    static RTK::TypeId registerType() { return RTK::registerReflectedClass<Document, Reflector>(); }

    DocumentSupport<Root>& support() { return documentSupport; }
    const DocumentSupport<Root>& support() const { return documentSupport; }

    virtual void onObjectAdded(Root*) {}
    virtual void onObjectRemoving(uint64) {}
    virtual bool handlesAdd(Root*) { return false; }
    virtual bool handlesRemove(uint64) { return false; }

private:
    struct Reflector final : RTK::DefaultReflectorImpl<Document>
    {
        void describe() override
        {
            this->reflected().setName("dtk::doc");
            Root::registerType();
            RTK::declareBase<Document, Root>(this->reflected());
        }
    };

    DocumentSupport<Root> documentSupport;
};

} // namespace Quelmarsh::DTK
