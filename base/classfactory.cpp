/*
 * Finds class records through two hash tables, one keyed by name and one by class id, and creates
 * objects from what it finds. Lookups build a local record holding just the key and hand it to the
 * table. The object-creating calls end in create, which turns a failed lookup into null.
 * getStorageClassName goes the other way, from an object to its stored text.
 */
#include "base/classfactory.h"

#include "base/fsingleton.h"
#include "base/iattributepersistence.h"
#include "base/iptr.h"
#include "base/istring.h"

namespace Quelmarsh
{

using MetaClasses::SorterByCID;
using MetaClasses::SorterByName;

namespace
{
// Constant-initialised, so records may register before or after any other static
// object of the program.
constinit ClassFactory* processFactory = nullptr;
} // namespace

ClassFactory* ClassFactory::instance(bool create)
{
    return Singletons::lazySingleton(processFactory, create);
}

ClassFactory::ClassFactory() : byName(50, &SorterByName::hash), byId(20, &SorterByCID::hash) {}

// A record lacking a name or a valid id enters only the other table, and one lacking both is not
// stored.
void ClassFactory::registerClass(const MetaClass* metaClass)
{
    if (!metaClass) return;
    if (metaClass->getName()) byName.add(metaClass);
    if (metaClass->getClassID().isValid()) byId.add(metaClass);
}

bool ClassFactory::unregisterClass(const MetaClass* metaClass)
{
    if (!metaClass) return false;
    if (metaClass->getName()) byName.remove(metaClass);
    // The outcome of the name removal is not reported, so a record without a valid id answers
    // false even if its name entry went.
    return metaClass->getClassID().isValid() && byId.remove(metaClass);
}

const MetaClass* ClassFactory::findClass(const char8* name)
{
    if (!name) return nullptr;
    MetaClass key(name, nullptr);
    return byName.lookup(&key).metaClass;
}

const MetaClass* ClassFactory::findClass(const FUID& classId)
{
    MetaClass key(nullptr, nullptr, &classId);
    return byId.lookup(&key).metaClass;
}

FUnknown* ClassFactory::create(const MetaClass* metaClass)
{
    if (!metaClass || !metaClass->getCreateFunction()) return nullptr;
    return metaClass->getCreateFunction()();
}

FUnknown* ClassFactory::createObject(const char8* name)
{
    const MetaClass* found = findClass(name);
    if (!found)
    {
        FUID classId;
        if (!name || !classId.fromString(name) || !classId.isValid()) return nullptr;
        found = findClass(classId);
    }
    return create(found);
}

FUnknown* ClassFactory::createObject(const FUID* classId)
{
    return create(findClass(classId ? *classId : FUID()));
}

bool ClassFactory::getStorageClassName(FUnknown* object, IString* result, bool persistent)
{
    if (!object || !result) return false;
    void* answer = nullptr;
    if (object->queryInterface(FObject::iid(), &answer) == kResultOk && answer)
    {
        // The void pointer is taken as an IDependent address first, so that the downcast can
        // adjust it to the start of the FObject.
        auto* framework = static_cast<FObject*>(static_cast<IDependent*>(answer));
        // Gives back the reference queryInterface added; the caller's own reference must keep the
        // object alive for the calls below.
        framework->release();
        if (!persistent)
        {
            result->setText8(framework->isA());
            return true;
        }
        // A framework class without a record falls through to the class id route.
        if (const MetaClass* found = findClass(framework->isA()))
        {
            result->setText8(found->getPersistentName());
            return true;
        }
    }

    IPtr<IAttributePersistence> persistence = owned(queryInterfaceOf<IAttributePersistence>(object));
    FUID classId;
    if (!persistence || persistence->getClassID(classId.bytes()) != kResultOk) return false;
    if (persistent && !findClass(classId)) return false;
    // Room for 32 digits and the terminator.
    char8 digits[33];
    classId.toString(digits);
    result->setText8(digits);
    return true;
}

} // namespace Quelmarsh
