/*
 * Builds, copies and compares volume records by class name, keeping one reference on the root path
 * for as long as a record points at it.
 */
#include "media/service/volume.h"

#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fpath.h"

namespace Quelmarsh::QmMedia::MediaService
{

bool Volume::isTypeOf(const char8* name, bool askBaseClass) const
{
    if (!name) return false;
    if (classNamesEqual(name, kClassName)) return true;
    return askBaseClass && CmObject::isTypeOf(name, true);
}

// The clone's reference becomes the record's own; going through setRoot would add a second.
Volume::Volume(const FPath& rootPath) : root(rootPath.clone())
{
    FNFileSystem* native = FNFileSystem::instance();
    if (native) serial = static_cast<int32>(native->getVolumeFormat(root));
    if (!native || !native->getVolumeName(root, name)) root->getText(name);
}

Volume::Volume(const Volume& other)
    : CmObject(), name(other.name), id(other.id), serial(other.serial), flags(other.flags)
{
    setRoot(other.root);
}

Volume::~Volume()
{
    setRoot(nullptr);
}

Volume* Volume::clone() const
{
    return new Volume(*this);
}

void Volume::setRoot(FPath* path)
{
    // Adding before releasing keeps the path alive when the same root is set again.
    if (path) path->addRef();
    if (root) root->release();
    root = path;
}

} // namespace Quelmarsh::QmMedia::MediaService
