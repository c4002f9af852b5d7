/*
 * Attribute sets are made here on first request and then kept, so later calls return the same set.
 * For a folder, the first call also fills the new set from the path copied at construction.
 */
#include "media/model/stdmedium.h"

#include "base/fvariant.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/pattributes.h"

#include <algorithm>
#include <iterator>

namespace Quelmarsh::QmMedia
{

namespace
{
constexpr uint32 kMediaTypeFlags = 2;
constexpr uint32 kFileNameFlags = 8;
constexpr uint32 kFilePathFlags = 10;
} // namespace

IAttributes* StdMedium::getAttributes()
{
    if (!attributes) createAttributes();
    return attributes;
}

void StdMedium::createAttributes()
{
    // Drops the medium's reference to an earlier set, which the next line would otherwise leak.
    if (attributes) attributes->release();
    attributes = new PAttributes;
}

StdFolderMedium::StdFolderMedium(IPath2* given)
{
    FNPath* native = nullptr;
    FNPath::fromInterface(native, given);
    if (native) path = native->asInterface();
}

StdFolderMedium::~StdFolderMedium()
{
    if (path) path->release();
}

IAttributes* StdFolderMedium::getAttributes()
{
    if (attributes) return attributes;
    createAttributes();
    // Without a usable path the new set stays empty, and later calls return it unfilled.
    if (!attributes || !path) return attributes;

    FVariant type("Folder");
    attributes->set("MediaType", type, kMediaTypeFlags);
    storeFilePath(*attributes, path, kFilePathFlags);

    char16 name[IPath::kPathBufferUnits] = {};
    if (path->getName(name) != kResultOk || name[0] == 0)
    {
        // A volume root has no name: its full text names it.
        std::fill(std::begin(name), std::end(name), char16(0));
        // The buffer was cleared first, so nothing a failed getName wrote remains.
        path->getFullText(name);
    }
    FVariant fileName(static_cast<const char16*>(name));
    attributes->set("FileName", fileName, kFileNameFlags);
    return attributes;
}

} // namespace Quelmarsh::QmMedia
