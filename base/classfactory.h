#pragma once

#include "base/fobject.h"
#include "base/metaclass.h"
#include "base/thashtable.h"

namespace Quelmarsh
{

class IString;

// Creates objects from a stored class name or class id. The meta-class records
// register themselves before main; afterwards the tables are only read, from any
// thread, so the factory has no lock of its own.
class ClassFactory : public FObject
{
public:
    QM_DECLARE_CLASS(ClassFactory, FObject)

    // The process-wide factory, created on first request; null during shutdown.
    static ClassFactory* instance(bool create = true);

    ClassFactory();

    // Duplicates are accepted; lookups find the first one registered.
    void registerClass(const MetaClass* metaClass);
    // Removes the first record of the same name and the first of the same class id;
    // true when one went from the by-id table.
    bool unregisterClass(const MetaClass* metaClass);

    const MetaClass* findClass(const char8* name);
    const MetaClass* findClass(const FUID& classId);

    // A registered name wins; otherwise the text is read as the 32 digits of a class id.
    FUnknown* createObject(const char8* name);
    // A null id counts as the empty one.
    FUnknown* createObject(const FUID* classId);

    // Writes the text under which the object's class is stored: the persistent name
    // of a framework class, or the 32 digits of a component's class id.
    bool getStorageClassName(FUnknown* object, IString* result, bool persistent);

private:
    static FUnknown* create(const MetaClass* metaClass);

    THashTable<MetaClasses::SorterByName> byName;
    THashTable<MetaClasses::SorterByCID> byId;
};

} // namespace Quelmarsh
