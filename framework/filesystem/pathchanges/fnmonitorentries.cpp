/*
 * Implements the monitor's two records: a listener with the paths it registered, and a path whose
 * reference is held from construction to destruction.
 */
#include "framework/filesystem/pathchanges/fnmonitorentries.h"

#include "framework/filesystem/paths/fnpath.h"

namespace Quelmarsh
{

MetaClass FNListenerEntry::metaClassRecord("FNListenerEntry", &createCmObject<FNListenerEntry>, nullptr,
                                           &CmObject::metaClassRecord);
MetaClass FNPathEntry::metaClassRecord("FNPathEntry", &createCmObject<FNPathEntry>, nullptr,
                                       &CmObject::metaClassRecord);

FNListenerEntry::FNListenerEntry(IFileSystemListener* listener) : listener(listener)
{
    // Shared ownership is what gives the list its own reference to each path.
    paths.setOwnership(CmContainer::kShared);
}

bool FNListenerEntry::matches(const FPath* path) const
{
    for (int32 i = 0; i < paths.getCount(); ++i)
        if (paths.at(i)->isEqual(path)) return true;
    return false;
}

FNPathEntry::FNPathEntry(FNPath* path, int32 flags) : path(path), flags(flags)
{
    // A null path is accepted; the destructor makes the same test, so references stay balanced.
    if (path) path->addRef();
}

FNPathEntry::~FNPathEntry()
{
    if (path) path->release();
}

} // namespace Quelmarsh
