/*
 * Keeps the two root tables of an attribute archive, each created when something is first put in
 * it and released by the destructor. Lookups create nothing: without a table they answer null or
 * false.
 */
#include "framework/streams/archives/fattributearchivebase.h"

#include "framework/streams/archives/fattributes.h"

namespace Quelmarsh
{

FAttributeArchiveBase::~FAttributeArchiveBase()
{
    // Either table may never have been created, hence the tests.
    if (rootReferences) rootReferences->release();
    if (rootObjects) rootObjects->release();
}

FAttributes& FAttributeArchiveBase::rootReferenceTable()
{
    if (!rootReferences) rootReferences = new FAttributes;
    return *rootReferences;
}

FAttributes& FAttributeArchiveBase::rootObjectTable()
{
    if (!rootObjects) rootObjects = new FAttributes;
    return *rootObjects;
}

void FAttributeArchiveBase::addRootReference(const char8* name, CmObject* object)
{
    rootReferenceTable().storeObjectValue(name, object, FAttributes::kBorrowed);
}

void FAttributeArchiveBase::addRootObject(const char8* name, CmObject* object)
{
    rootObjectTable().storeObjectValue(name, object, FAttributes::kBorrowed);
}

CmObject* FAttributeArchiveBase::getRootReference(const char8* name, const char8* className)
{
    return rootReferences ? rootReferences->getObject(name, className) : nullptr;
}

// Also false when the name has no attribute list or the object is null, as restoreObject tests
// both.
bool FAttributeArchiveBase::restoreRootObject(const char8* name, CmObject* object)
{
    return rootObjects && rootObjects->restoreObject(name, object);
}

} // namespace Quelmarsh
